#pragma once

#include "platform/async/clock.h"
#include "platform/providers/provider_container.h"
#include "providers/auth/account_scope.h"
#include "providers/explore/explore_notifier.h"
#include "screens/home/session_fixture.h"
#include "screens/search/search_tab.h"
#include "services/api/api_client.h"
#include "services/cache/data_layer.h"
#include "support/fake_backend/comic_routes.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/post_routes.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

// The search tab in a window of its own over the fake backend's default
// answers, with the explore state on a data layer of the test's and the
// suggestions' wait on a manual clock.
class SearchTabFixture : public ::testing::Test {
protected:
    // The tab's search and like steps, reached as its field, its history rows, its back button and a card's heart
    // reach them.
    static QCoro::Task<> doSearch(SearchTab &tab, QString query) { return tab._doSearch(std::move(query)); }
    static void focusSearch(SearchTab &tab) { tab._focusSearch(); }
    static void exitSearchMode(SearchTab &tab) { tab._exitSearchMode(); }
    static void removeHistoryItem(SearchTab &tab, int index) { tab._removeHistoryItem(index); }
    static QCoro::Task<> clearHistory(SearchTab &tab) { return tab._clearHistory(); }
    static QCoro::Task<> togglePostLike(SearchTab &tab, Post post) { return tab._togglePostLike(std::move(post)); }

    SearchTabFixture()
    {
        backend.start();
        installPostRoutes(backend);
        installComicRoutes(backend);
        ApiClient::resetForTesting(backend.baseUrl());
        ApiClient::setToken(QStringLiteral("tok"));
        window.resize(400, 800);
        container.attachTo(&window);
        session::signIn(container, session::user(1, QStringLiteral("demo"), QStringLiteral("演示用户")));
    }

    ~SearchTabFixture() override
    {
        delete tab;
        backend.releaseHeld();
        ApiClient::resetForTesting(QString());
    }

    std::vector<ProviderOverride> overrides()
    {
        std::vector<ProviderOverride> all = session::overrides();
        all.push_back(exploreProvider.overrideWith([this](Ref &ref) {
            auto explore = std::make_unique<ExploreNotifier>(layer);
            explore->followBlockedAuthors(ref.container());
            return explore;
        }));
        all.push_back(signedInUserIdProvider.overrideWithValue(std::optional<qint64>(1))); // the account's state
        return all;
    }

    SearchTab *open()
    {
        tab = new SearchTab(clock);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(tab);
        window.show();
        window.activateWindow();
        settle();
        return tab;
    }

    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents();
    }

    FakeBackend backend;
    ManualClock clock;
    DataLayer layer;
    ProviderContainer container{overrides()};
    QWidget window;
    SearchTab *tab = nullptr;
};
