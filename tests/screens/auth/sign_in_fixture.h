#pragma once

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/async/clock.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "services/api/api_client.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/wait_until.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

// A window with a navigator whose pages are built by `pages` (a plain label
// for any other name), the API pointed at a fresh fake backend, and a manual
// clock for the code button's cool-down and the login page's wait.
class SignInFixture : public ::testing::Test {
protected:
    using PageFactory = std::function<QWidget *(const QString &name)>;

    void SetUp() override
    {
        AppColors::syncThemeMode(ThemeMode::Light);
        installAppLook();
        ASSERT_NE(backend.start(), 0);
        ApiClient::resetForTesting(backend.baseUrl());
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator([this](const RouteSettings &settings) { return routeFor(settings); }, &window);
        layout->addWidget(navigator);
        window.resize(420, 900);
        window.show();
    }

    void TearDown() override
    {
        delete navigator;
        ApiClient::resetForTesting(QString());
    }

    std::unique_ptr<PageRoute> routeFor(const RouteSettings &settings)
    {
        const QString name = settings.name.value_or(QString());
        return std::make_unique<PageRoute>(settings, [this, name]() -> QWidget * {
            if (QWidget *page = pages ? pages(name) : nullptr)
                return page;
            return new QLabel(name);
        });
    }

    // Opens `first` and then `second` on top of it; answers the top page.
    template<typename Page>
    Page *open(const QString &first, const QString &second = QString())
    {
        navigator->pushNamed(first);
        if (!second.isEmpty())
            navigator->pushNamed(second);
        return qobject_cast<Page *>(navigator->currentPage());
    }

    QString snackText() const
    {
        SnackBar *bar = SnackBarHost::of(const_cast<QWidget *>(&window)).current();
        return bar ? bar->text() : QString();
    }
    QColor snackColor() const
    {
        SnackBar *bar = SnackBarHost::of(const_cast<QWidget *>(&window)).current();
        return bar ? bar->background() : QColor();
    }
    void dismissSnack() { SnackBarHost::of(&window).dismiss(); }

    QList<RecordedRequest> posts(const QString &path) const { return backend.requestsTo("POST", path); }
    bool waitForPosts(const QString &path, int count)
    {
        return testing_support::waitUntil([this, path, count] { return posts(path).size() >= count; });
    }
    bool waitForSnack()
    {
        return testing_support::waitUntil([this] { return !snackText().isEmpty(); });
    }
    // Lets queued replies and resumed coroutines run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    FakeBackend backend;
    ManualClock clock;
    QWidget window;
    Navigator *navigator = nullptr;
    PageFactory pages;
};
