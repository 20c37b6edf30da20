#pragma once

#include "platform/async/task_helpers.h"
#include "platform/navigation/route_settings.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/auth/account_scope.h"
#include "providers/conversations/conversation_list_reload.h"
#include "routes/route_generator.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/community_routes.h"
#include "support/fake_backend/demo_communities.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/wait_until.h"
#include "support/recording_pages.h"

#include <QApplication>
#include <QDialog>

#include <memory>

namespace testing_support {

// A signed-in window whose navigator builds the screen under test for its
// own route and recording pages for every other one, over the fake backend
// with the demo communities (user 1 founded "上海漫展同好会", id 1; is a member of
// 2; waits for approval in 4; 3 and 5 are open to join, 6 is invite-only).
class CommunityScreenFixture : public ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installCommunityRoutes(backend);
        installDemoCommunities(backend, 1, [](qint64 id) { return FakeRecords::user(id); });
        navigator.resize(400, 800);
        container.attachTo(&navigator);
        navigator.show();
        startDetached([](QCoro::Task<QVariant> push) -> QCoro::Task<> {
            co_await std::move(push);
        }(navigator.push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/base")},
                                                     [this] { return base; }))));
        waitUntil([&] { return navigator.currentPage() == base; });
    }

    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog *>(window))
                window->deleteLater();
        }
        ApiBackendFixture::TearDown();
    }

    // Pushes `page` as the first page under `name` and waits until it is shown.
    template<typename Page>
    Page *open(Page *page, const QString &name)
    {
        startDetached([](QCoro::Task<QVariant> push) -> QCoro::Task<> {
            co_await std::move(push);
        }(navigator.push(std::make_unique<PageRoute>(RouteSettings{name}, [page] { return page; }))));
        EXPECT_TRUE(waitUntil([&] { return navigator.currentPage() == page && page->isVisible(); }));
        return page;
    }

    QString snackText()
    {
        SnackBar *bar = SnackBarHost::of(navigator.currentPage()).current();
        return bar ? bar->text() : QString();
    }

    template<typename D>
    D *openDialog()
    {
        D *found = nullptr;
        waitUntil([&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (auto *dialog = qobject_cast<D *>(window); dialog && dialog->isVisible())
                    found = dialog;
            }
            return found != nullptr;
        });
        return found;
    }

    QString currentRoute() const { return navigator.currentRouteName().value_or(QString()); }

    QWidget *base = new QWidget; // the page under every pushed one
    RecordingPages pages;
    RouteGenerator generator{pages, [] { return true; }};
    Navigator navigator{generator.factory()};
    int conversationReloads = 0;
    ProviderContainer container{{signedInUserIdProvider.overrideWithValue(std::optional<qint64>(1)),
                                 conversationListReloadProvider.overrideWithValue([this] { ++conversationReloads; })}};
};

} // namespace testing_support
