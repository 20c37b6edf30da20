/*
 * Covers the settings screen and the dialogs it opens: notification switches, update check,
 * appearance, password change, sign-out and account deletion. The switches have two stores, the
 * server and local mirrors in the preferences, and several tests follow a value through both.
 * Replies are often held back so that the state during a request can be examined, then released. A
 * derived fixture adds a real database for the channel's outbox and an image cache, to check what
 * a deleted account leaves on disk.
 */
#include "screens/profile/settings/settings_screen.h"

#include "platform/ui/forms/form_text_field.h"
#include "platform/ui/forms/toggle_switch.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar.h"
#include "providers/composer/composer_draft_store.h"
#include "providers/theme/theme_notifier.h"
#include "realtime/database/app_database.h"
#include "screens/profile/settings/account_deletion_dialog.h"
#include "screens/profile/settings/change_password_dialog.h"
#include "screens/profile/settings/option_picker_sheet.h"
#include "screens/profile/settings/push_diagnostics_screen.h"
#include "screens/profile/settings/settings_fixture.h"
#include "screens/profile/settings/settings_tile.h"
#include "support/fake_backend/media_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/tab_walk.h"
#include "support/test_image_cache.h"
#include "support/window_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::clickThroughWindow;
using testing_support::waitUntil;

namespace {

class SettingsScreenTest : public SettingsFixture {
protected:
    // Waits until the switches have their values, whether those came from the server or from the
    // mirrors. The mirrors may still be being written at that point.
    SettingsScreen *openLoaded()
    {
        auto *screen = open<SettingsScreen>(AppRoutes::settings);
        EXPECT_TRUE(waitUntil([screen] { return screen->settingsLoaded(); }));
        return screen;
    }

    // Clicks near the left edge at half the height, so a row 56 pixels high is hit at (4, 28).
    // This presses the row itself instead of a control further along it.
    static void tap(QWidget *widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2)); }

    // Gives an empty object when no such request was sent, so comparing with a filled body also
    // fails if the request is missing.
    QJsonObject lastBody(const QByteArray &method, const QString &path) const
    {
        const auto sent = backend.requestsTo(method, path);
        return sent.isEmpty() ? QJsonObject() : sent.last().json();
    }

    // An unset mirror is nullopt, which equals neither true nor false, so comparisons also tell a
    // missing entry from a stored false.
    std::optional<bool> mirror(const char *key) const { return preferences->getBool(QString::fromLatin1(key)); }
};

TEST_F(SettingsScreenTest, TheServersSwitchesComeFromEitherAnswerShapeAndOverwriteTheMirrors)
{
    // notify_message is the string "true", not a boolean, and counts as off. The expected settings
    // are therefore push on, message off and sound on.
    const QJsonObject values{{"notify_push", true}, {"notify_message", "true"}, {"notify_sound", true}};
    for (const QJsonObject &answer : {QJsonObject{{"settings", values}}, values}) {
        // Starts from the opposite of the expected value, so the false found later can only come
        // from the load overwriting it.
        await(preferences->setBool("pref_message_alerts", true));
        backend.route("GET", "/notifications/settings", FakeReply::json(answer));
        ApiClient::requestManager().clearAll();
        SettingsScreen *screen = openLoaded();
        EXPECT_EQ(screen->notificationSettings(), (NotificationSettings{true, false, true}));
        EXPECT_TRUE(screen->switchOf("notify_push")->isChecked());
        EXPECT_FALSE(screen->switchOf("notify_message")->isChecked());
        EXPECT_TRUE(screen->switchOf("notify_push")->isEnabled());
        // The mirrors are written one after the other, sound last.
        ASSERT_TRUE(waitUntil([this] { return mirror("pref_sound_enabled") == true; }));
        EXPECT_EQ(mirror("pref_push_notifications"), true);
        EXPECT_EQ(mirror("pref_message_alerts"), false);
        // The wait above uses this mirror as its signal. Left in place, it would let the second
        // round pass before its own writes were done.
        await(preferences->remove("pref_sound_enabled"));
        navigator->pop();
    }
}

TEST_F(SettingsScreenTest, WithoutAnAnswerTheMirrorsServeAndMissingOnesGiveSoundOnly)
{
    backend.route("GET", "/notifications/settings",
                  FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "服务繁忙"), 500));
    SettingsScreen *first = openLoaded();
    // No mirror exists yet, so this shows the built-in defaults: push off, message off, sound on.
    EXPECT_EQ(first->notificationSettings(), (NotificationSettings{false, false, true}));
    navigator->pop();

    // Only two mirrors are set, both against their defaults. The message mirror stays missing and
    // still gives off.
    await(preferences->setBool("pref_push_notifications", true));
    await(preferences->setBool("pref_sound_enabled", false));
    ApiClient::requestManager().clearAll();
    SettingsScreen *second = openLoaded();
    EXPECT_EQ(second->notificationSettings(), (NotificationSettings{true, false, false}));
}

TEST_F(SettingsScreenTest, BeforeTheLoadSettlesSwitchesIgnoreInputButALongPressOpensTheDiagnostics)
{
    backend.route("GET", "/notifications/settings",
                  FakeReply::json(QJsonObject{{"settings", QJsonObject{{"notify_push", true}}}}).held());
    auto *screen = open<SettingsScreen>(AppRoutes::settings);
    ASSERT_TRUE(waitUntil([this] { return backend.heldCount() == 1; }));
    EXPECT_FALSE(screen->switchOf("notify_sound")->isEnabled());
    // The row is tapped as well as the switch examined, since a tap on the row also changes the
    // value once loading is over.
    tap(screen->tile("声音"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen->switchOf("notify_sound")->isChecked());
    EXPECT_TRUE(backend.requestsTo("PUT", "/notifications/settings").isEmpty());

    SettingsTile *push = screen->tile("推送通知");
    // The right-click is sent as a context menu event straight to the row. It opens the
    // diagnostics page even though the row's switch does not accept input yet.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(4, 4), push->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(push, &rightClick);
    EXPECT_TRUE(qobject_cast<PushDiagnosticsScreen *>(navigator->currentPage()));
    navigator->pop();

    // The load was held while another page lay on top; the settings screen still receives its
    // answer.
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([screen] { return screen->settingsLoaded(); }));
    EXPECT_TRUE(screen->switchOf("notify_push")->isChecked());
}

// The handset makers' push settings and their guide have nothing to set on
// the desktop: the notification card goes from the push switch to the message switch.
TEST_F(SettingsScreenTest, TheDesktopBuildOffersNoHandsetMakersPushSettings)
{
    SettingsScreen *screen = openLoaded();
    QStringList titles;
    // isVisibleTo(screen) is also true for rows that are scrolled out of sight; only those that
    // are hidden are left out.
    for (const SettingsTile *tile : screen->findChildren<SettingsTile *>())
        if (tile->isVisibleTo(screen))
            titles << tile->title();
    // The comparison covers the order of the rows too, so a new or moved row has to be entered
    // here.
    EXPECT_EQ(titles, QStringList({"修改密码", "隐私设置", "已屏蔽用户", "我的身份", "账号注销", "推送通知", "消息提醒",
                                   "声音", "外观模式", "版本号", "检查更新", "用户协议", "隐私政策", "开源许可"}));
    for (const QLabel *label : screen->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("厂商"))) << label->text().toStdString();
}

TEST_F(SettingsScreenTest, AChangeWritesItsMirrorSendsOnlyItsKeyAndARefusalPutsBothBack)
{
    SettingsScreen *screen = openLoaded();
    // The demo settings start with sound off, so the click below turns it on and a refusal has to
    // turn it off again.
    ASSERT_FALSE(screen->switchOf("notify_sound")->isChecked());
    backend.route("PUT", "/notifications/settings",
                  FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "服务繁忙"), 500).held());

    screen->switchOf("notify_sound")->click();
    // The switch moves at once, without waiting for the server.
    EXPECT_TRUE(screen->switchOf("notify_sound")->isChecked());
    ASSERT_TRUE(waitUntil([this] { return backend.heldCount() == 1; }));
    EXPECT_EQ(mirror("pref_sound_enabled"), true) << "the mirror is written before the server is asked";
    // Only the changed key is sent, so the server's other settings are not overwritten with this
    // screen's values.
    EXPECT_EQ(lastBody("PUT", "/notifications/settings"), (QJsonObject{{"notify_sound", true}}));

    backend.releaseHeld();
    // The mirror had been true, as checked above, so false here shows the old value was written
    // back.
    ASSERT_TRUE(waitUntil([this] { return mirror("pref_sound_enabled") == false; }));
    EXPECT_FALSE(screen->switchOf("notify_sound")->isChecked()) << "the refused change is undone";
    EXPECT_EQ(snackText(), "服务繁忙");
}

// Reopened at once after a change, the screen reads what was written.
TEST_F(SettingsScreenTest, AnAcceptedChangeStaysOnReopeningAndKeepsItsMirror)
{
    SettingsScreen *screen = openLoaded();
    tap(screen->tile("消息提醒")); // a tap on the row asks for the opposite of the shown value
    ASSERT_TRUE(waitUntil([this] { return backend.requestsTo("PUT", "/notifications/settings").size() == 1; }));
    EXPECT_EQ(lastBody("PUT", "/notifications/settings"), (QJsonObject{{"notify_message", false}}));
    // The request has to be finished before the screen is closed; otherwise the reopened one might
    // be read while the change is still under way.
    ASSERT_TRUE(waitUntil([] { return ApiClient::requestManager().running() == 0; }));
    EXPECT_EQ(snackText(), QString());
    navigator->pop();
    await(preferences->remove("pref_sound_enabled")); // written last by the next load

    SettingsScreen *again = openLoaded();
    EXPECT_FALSE(again->switchOf("notify_message")->isChecked());
    // The second GET shows that the reopened screen asks the server again and does not only rely
    // on its mirror.
    EXPECT_EQ(backend.requestsTo("GET", "/notifications/settings").size(), 2);
    // Since the sound mirror was removed, its return means the new load has written all its
    // mirrors, and the message mirror can be checked.
    ASSERT_TRUE(waitUntil([this] { return mirror("pref_sound_enabled").has_value(); }));
    EXPECT_EQ(mirror("pref_message_alerts"), false);
}

TEST_F(SettingsScreenTest, AManualUpdateCheckShowsCheckingThenItsOutcome)
{
    SettingsScreen *screen = openLoaded();
    SettingsTile *row = screen->tile("检查更新");
    tap(row);
    ASSERT_TRUE(waitUntil([this] { return snackText() == QStringLiteral("当前已是最新版本"); }));

    // The second check is held and then fails, so both the busy state and the error message can be
    // seen.
    backend.route("GET", "/app/version",
                  FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "服务繁忙"), 500).held());
    ApiClient::requestManager().clearAll();
    tap(row);
    ASSERT_TRUE(waitUntil([this] { return backend.heldCount() == 1; }));
    EXPECT_EQ(row->subtitle(), QStringLiteral("正在检查最新版本"));
    // While a check runs the row cannot be tapped, so a second check cannot be started from it.
    EXPECT_FALSE(row->isTappable());
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([this] { return snackText() == QStringLiteral("暂时无法检查更新，请稍后重试"); }));
    EXPECT_TRUE(row->isTappable());
    EXPECT_EQ(row->subtitle(), QStringLiteral("获取最新版本和发布说明"));
}

TEST_F(SettingsScreenTest, TheAppearanceSheetMarksTheModeOfTheMomentAndStoresTheChoice)
{
    // Set before the screen opens, so the row and the sheet have to take the mode from the
    // provider.
    await(container->readNotifier(themeProvider).setThemeMode(ThemeMode::Dark));
    SettingsScreen *screen = openLoaded();
    SettingsTile *row = screen->tile("外观模式");
    EXPECT_EQ(row->findChild<QLabel *>("trailingText")->text(), QStringLiteral("深色"));

    tap(row);
    OptionPickerSheet *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = openSheet()) != nullptr; }));
    ASSERT_EQ(sheet->optionButtons().size(), 3);
    // The options are light, dark and a third one, so the dark mode is index 1 and the click on
    // index 0 chooses light.
    EXPECT_EQ(sheet->markedIndex(), 1);
    sheet->optionButtons().at(0)->click();
    ASSERT_TRUE(waitUntil([this] { return preferences->getString("theme_mode") == QLatin1String("light"); }));
    EXPECT_EQ(container->read(themeProvider), ThemeMode::Light);
    EXPECT_EQ(row->findChild<QLabel *>("trailingText")->text(), QStringLiteral("浅色"));
}

// In a wide window the appearance choices open as a menu next to their row,
// the mode in force checked, and a click on another mode takes it; a narrow
// window keeps the sheet.
TEST_F(SettingsScreenTest, TheAppearanceChoicesOpenAsAMenuNextToTheirRowInAWideWindow)
{
    await(container->readNotifier(themeProvider).setThemeMode(ThemeMode::Dark));
    // Has to happen before the row is tapped, because the width decides between the menu and the
    // sheet.
    navigator->resize(900, 700);
    SettingsScreen *screen = openLoaded();
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    SettingsTile *row = screen->tile("外观模式");
    // Climbs from the row to the scroll area around it and scrolls the row into sight. A click
    // sent through the window goes to whatever lies at that point, so the row must really be
    // visible there.
    const auto bringIntoView = [&] {
        QWidget *area = row;
        while (area && !qobject_cast<QScrollArea *>(area))
            area = area->parentWidget();
        // An ASSERT leaves only the function it stands in, so here it ends the lambda, not the
        // test.
        ASSERT_NE(area, nullptr);
        static_cast<QScrollArea *>(area)->ensureWidgetVisible(row);
        QCoreApplication::processEvents();
    };
    bringIntoView();

    clickThroughWindow(row);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    const QRect place(row->mapToGlobal(QPoint()), row->size());
    EXPECT_EQ(menu->x(), place.left());
    // The menu opens directly below the row or, alternatively, directly above it. QRect::bottom()
    // is the last row of pixels inside: a row at y 100 with height 56 has bottom 155, so the menu
    // starts at 156 or ends at 99.
    EXPECT_TRUE(menu->y() == place.bottom() + 1 || menu->geometry().bottom() == place.top() - 1) << menu->y();
    QStringList labels, checked;
    for (const QAction *action : menu->actions()) {
        labels << action->text();
        if (action->isChecked())
            checked << action->text();
    }
    EXPECT_EQ(labels.size(), 3);
    // value(1) gives an empty string if the menu is too short, so the check then fails instead of
    // reading past the end.
    EXPECT_EQ(checked, QStringList{labels.value(1)}) << labels.join('|').toStdString();
    EXPECT_EQ(openSheet(), nullptr);
    // The menu has to be on screen before a click at the position of one of its actions can reach
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    clickThroughWindow(menu, menu->actionGeometry(menu->actions().at(0)).center());
    ASSERT_TRUE(waitUntil([this] { return preferences->getString("theme_mode") == QLatin1String("light"); }));
    EXPECT_EQ(row->findChild<QLabel *>("trailingText")->text(), QStringLiteral("浅色"));

    // The same screen is narrowed instead of reopened, which shows that the choice between menu
    // and sheet is made at each tap.
    navigator->resize(400, 800);
    QCoreApplication::processEvents();
    // The resize lays the page out again, so the row may have moved out of sight.
    bringIntoView();
    clickThroughWindow(row);
    ASSERT_TRUE(waitUntil([&] { return openSheet() != nullptr; }));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(ChangePasswordRules, LengthIsCheckedBeforeAgreement)
{
    // A problem of nullopt means that the pair is accepted.
    struct Case {
        QString newPassword;
        QString confirmation;
        std::optional<QString> problem;
    };
    // "12345" with "abcdef" breaks both rules and reports the length. Six spaces are accepted, so
    // the input is not trimmed, and six Chinese characters are as good as six letters or digits.
    const Case cases[] = {
        {"12345", "abcdef", QStringLiteral("新密码至少需要6个字符")},
        {"", "", QStringLiteral("新密码至少需要6个字符")},
        {"123456", "123457", QStringLiteral("两次输入的新密码不一致")},
        {"123456", "123456", std::nullopt},
        {"      ", "      ", std::nullopt},
        {"密码密码密码", "密码密码密码", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChangePasswordDialog::newPasswordProblem(c.newPassword, c.confirmation), c.problem)
            << c.newPassword.toStdString();
}

TEST_F(SettingsScreenTest, ThePasswordDialogSendsExactlyWhatWasTypedAndClosesOnlyOnSuccess)
{
    SettingsScreen *screen = openLoaded();
    tap(screen->tile("修改密码"));
    // A QPointer turns null if the dialog is deleted, so it can still be examined after a
    // successful change.
    QPointer<ChangePasswordDialog> dialog = screen->findChild<ChangePasswordDialog *>();
    ASSERT_TRUE(dialog && dialog->isVisible());

    // Five characters and a confirmation that differs: the length is the problem reported.
    dialog->newField()->setText("12345");
    dialog->confirmationField()->setText("54321");
    dialog->confirmButton()->click();
    EXPECT_EQ(snackText(), QStringLiteral("新密码至少需要6个字符"));

    // Six spaces satisfy the local rules, so this attempt reaches the server, which refuses it
    // because the current password was left empty.
    dialog->newField()->setText("      ");
    dialog->confirmationField()->setText("      ");
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([this] { return snackText().startsWith(QStringLiteral("密码修改失败")); }));
    EXPECT_EQ(snackText(), QStringLiteral("密码修改失败: 当前密码错误"));
    // Neither the empty old password nor the spaces are altered on the way to the server.
    EXPECT_EQ(lastBody("POST", "/auth/change-password"),
              (QJsonObject{{"old_password", ""}, {"new_password", "      "}}));
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_EQ(dialog->newField()->text(), QStringLiteral("      ")) << "the inputs stay for another try";

    // Only the current password is corrected; the new one is still in its fields from the refused
    // attempt.
    dialog->currentField()->setText(password);
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([this] { return snackText() == QStringLiteral("密码修改成功"); }));
    // On success the dialog may be hidden or already deleted, and both count as closed.
    EXPECT_TRUE(!dialog || !dialog->isVisible());
    EXPECT_TRUE(container->read(authProvider).isSignedIn());
}

// The dialog opens with the caret in its first field, Enter presses its
// button reached with Tab, and its refusal shows on top of it, where the user
// is looking, not on the page it covers.
TEST_F(SettingsScreenTest, ThePasswordDialogTakesTheTypingAndShowsItsRefusalOnTopOfItself)
{
    SettingsScreen *screen = openLoaded();
    clickThroughWindow(screen->tile("修改密码"));
    QPointer<ChangePasswordDialog> dialog = screen->findChild<ChangePasswordDialog *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    EXPECT_TRUE(dialog->currentField()->lineEdit()->hasFocus());

    // The keys go to the window, not to a chosen field, so the text arrives in the right place
    // only if that field holds the focus.
    testing_support::typeThroughWindow(dialog, QStringLiteral("wrong-one"));
    EXPECT_EQ(dialog->currentField()->text(), QStringLiteral("wrong-one"));
    dialog->newField()->setText("new-secret");
    dialog->confirmationField()->setText("new-secret");
    // Sent from the keyboard: Tab on to the button, then Enter.
    for (int i = 0; i < 10 && !dialog->confirmButton()->hasFocus(); ++i)
        testing_support::keyThroughWindow(dialog, Qt::Key_Tab);
    // The loop above gives up after ten presses, so this tells a reached button from one that Tab
    // never gets to.
    ASSERT_TRUE(dialog->confirmButton()->hasFocus());
    testing_support::keyThroughWindow(dialog, Qt::Key_Return);
    SnackBar *shown = nullptr;
    // The search starts at the dialog, so a snack bar on the page beneath it would not be found.
    ASSERT_TRUE(waitUntil([&] { return (shown = dialog->findChild<SnackBar *>()) && shown->isVisible(); }));
    EXPECT_EQ(shown->text(), QStringLiteral("密码修改失败: 当前密码错误"));
    EXPECT_TRUE(dialog->isVisible());
    // The centre of the bar is converted to screen coordinates, in which the dialog's own geometry
    // is given.
    EXPECT_TRUE(dialog->geometry().contains(shown->mapToGlobal(shown->rect().center())));
}

// Tab goes down the dialog's fields and then along its buttons, each button
// showing a ring while it holds the focus.
TEST_F(SettingsScreenTest, TabWalksThePasswordDialogInReadingOrder)
{
    SettingsScreen *screen = openLoaded();
    clickThroughWindow(screen->tile("修改密码"));
    QPointer<ChangePasswordDialog> dialog = screen->findChild<ChangePasswordDialog *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    ASSERT_TRUE(dialog->currentField()->lineEdit()->hasFocus());

    const testing_support::TabWalk walk = testing_support::walkTab(dialog);
    // The names of the stops are printed on failure, since a list of pointers would say little
    // about which step is out of order.
    EXPECT_EQ(walk.stops, (QList<QWidget *>{dialog->currentField()->lineEdit(), dialog->newField()->lineEdit(),
                                            dialog->confirmationField()->lineEdit(), dialog->cancelButton(),
                                            dialog->confirmButton()}))
        << testing_support::namesOf(walk.stops).join(" > ").toStdString();
    EXPECT_TRUE(walk.unringed.isEmpty()) << testing_support::namesOf(walk.unringed).join(", ").toStdString();
    dialog->reject();
}

TEST_F(SettingsScreenTest, APasswordDialogClosedWhileItsRequestRunsLetsItFinishQuietlyAndForgetsTheInput)
{
    // The reply is a success, so the silence checked below is not simply a matter of having
    // nothing good to report.
    backend.route("POST", "/auth/change-password", FakeReply::json(QJsonObject{{"message", "ok"}}).held());
    SettingsScreen *screen = openLoaded();
    tap(screen->tile("修改密码"));
    auto *dialog = screen->findChild<ChangePasswordDialog *>();
    ASSERT_NE(dialog, nullptr);
    dialog->currentField()->setText(password);
    dialog->newField()->setText("new-secret");
    dialog->confirmationField()->setText("new-secret");
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([this] { return backend.heldCount() == 1; }));

    // Unlike the deletion dialog, this one may be closed while its request runs.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    // The passwords are cleared on closing, while the request that carries them is still
    // unanswered.
    for (FormTextField *field : {dialog->currentField(), dialog->newField(), dialog->confirmationField()})
        EXPECT_TRUE(field->text().isEmpty());
    backend.releaseHeld();
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([this] { return ApiClient::requestManager().running() == 0; }));
    // With the dialog gone the outcome is dropped, and not even the success is announced on the
    // page.
    EXPECT_EQ(snackText(), QString());
    EXPECT_EQ(backend.requestsTo("POST", "/auth/change-password").size(), 1);
}

TEST_F(SettingsScreenTest, DeletionWaitsForTheDialogsConfirmationCannotBeInterruptedAndEndsAtTheLoginPageAlone)
{
    SettingsScreen *screen = openLoaded();
    tap(screen->tile("账号注销"));
    auto *dialog = screen->findChild<AccountDeletionDialog *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    EXPECT_TRUE(backend.requestsTo("DELETE", "/auth/account").isEmpty()) << "the row alone deletes nothing";

    // Replaces the demo route with a held refusal, so the busy dialog can be examined first and
    // the error after it.
    backend.route("DELETE", "/auth/account",
                  FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "服务暂时不可用"), 503).held());
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([this] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(dialog->isDeleting());
    EXPECT_FALSE(dialog->confirmButton()->isVisible());
    // Escape and close() are two separate ways to dismiss a dialog, and both have to be ignored
    // during the deletion.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    EXPECT_TRUE(dialog->isVisible()) << "nothing closes the dialog while the deletion runs";

    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !dialog->isDeleting(); }));
    EXPECT_TRUE(dialog->confirmButton()->isVisible());
    EXPECT_EQ(snackText(), QStringLiteral("注销失败: 服务暂时不可用"));
    EXPECT_TRUE(container->read(authProvider).isSignedIn())
        << "nothing of the session changes before the server agrees";

    // Puts the demo routes back, so the second attempt from the same dialog is accepted.
    installDemoSettings(backend, password);
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([this] { return onlyLoginLeft(); }));
    ASSERT_TRUE(waitUntil([this] { return snackText() == QStringLiteral("账号已注销"); }));
    // One request for the refused attempt and one for the accepted one.
    EXPECT_EQ(backend.requestsTo("DELETE", "/auth/account").size(), 2);
    EXPECT_FALSE(container->read(authProvider).isSignedIn());
    EXPECT_FALSE(preferences->contains("access_token"));
}

TEST_F(SettingsScreenTest, SigningOutAsksFirstAndLeavesOnlyTheLoginPage)
{
    SettingsScreen *screen = openLoaded();
    screen->signOutButton()->click();
    auto *dialog = screen->findChild<ConfirmDialog *>();
    ASSERT_TRUE(dialog && dialog->isVisible());
    // Escape declines, so the session and the page have to be just as they were.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(container->read(authProvider).isSignedIn());
    EXPECT_EQ(navigator->currentPage(), screen);

    screen->signOutButton()->click();
    dialog = nullptr;
    // The dismissed dialog may still be among the screen's children, so the search takes the one
    // that is visible.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *candidate : screen->findChildren<ConfirmDialog *>())
            if (candidate->isVisible())
                dialog = candidate;
        return dialog != nullptr;
    }));
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([this] { return onlyLoginLeft(); }));
    EXPECT_FALSE(container->read(authProvider).isSignedIn());
    // The clean-up goes on behind the sign-in page.
    EXPECT_TRUE(waitUntil([this] { return !preferences->contains("current_user_json"); }));
}

// The settings over a session whose real-time channel keeps its outbox in a
// real file beside the preferences, so that a new start can read what the
// deletion of the account left on disk.
class AccountDeletionTest : public SettingsScreenTest {
protected:
    // SetUp calls this while it builds the container. The members of this class exist by then, so
    // the store can be used here.
    AuthNotifier::Services sessionServices() override
    {
        AuthNotifier::Services services = auth.services();
        // The callbacks keep the bare pointer, so channelStore has to live as long as the session
        // does.
        realtime::AppDatabase *store = channelStore.get();
        services.claimRealtimeStore = [store](QString userId) { return store->claimFor(userId); };
        services.eraseRealtimeStore = [store](QString userId) { return store->eraseAccount(userId); };
        return services;
    }

    QString channelStorePath() const { return dir.filePath(QStringLiteral("ws_cache.db")); }

    // The path depends on dir, which belongs to the base class and is therefore constructed before
    // this member.
    std::unique_ptr<realtime::AppDatabase> channelStore = std::make_unique<realtime::AppDatabase>(channelStorePath());
    testing_support::TestImageCache images;
};

TEST_F(AccountDeletionTest, ADeletedAccountLeavesNothingOfItsOwnForTheNextStart)
{
    // What user 1 leaves on this machine: an unfinished post, an unsent message,
    // its cache database, a picture it saw and, once the screen has loaded, the
    // switches' mirrors. The draft of user 2, who also signs in here, is not
    // theirs to lose.
    await(preferences->setString(ComposerDraftStore::textKey(1), QStringLiteral("写了一半")));
    await(preferences->setStringList(ComposerDraftStore::imagePathsKey(1), {QStringLiteral("/home/me/a.jpg")}));
    await(preferences->setString(ComposerDraftStore::textKey(2), QStringLiteral("别人的草稿")));
    // The store is claimed for user 1 before anything is put in it, so the message and the
    // sequence number below belong to the account that will be deleted.
    await(channelStore->claimFor(QStringLiteral("1")));
    await(channelStore->insertPending(QStringLiteral("c-1"), QStringLiteral(R"({"content":"还在吗"})"), 1000));
    // Any number but 0 would do, since 0 is what the store is expected to report after the
    // deletion.
    await(channelStore->updateLastReceivedSeq(9));
    const QString database = QDir(auth.databaseFolder()).filePath(QStringLiteral("chat_1.db"));
    // The test does not create this file itself; it waits for the session to do so, otherwise its
    // absence at the end would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(database); }));
    installMediaRoutes(backend);
    const QUrl picture(backend.origin() + QStringLiteral("/storage/chat/1/photo.jpg"));
    EXPECT_FALSE(await(images.cache().load(picture)).isNull());
    const auto picturesOnDisk = [this] { return QDir(images.diskFolder()).entryList(QDir::Files).size(); };
    // Confirms that loading the picture left exactly one file, so the later count of 0 is a real
    // change.
    ASSERT_EQ(picturesOnDisk(), 1);

    SettingsScreen *screen = openLoaded();
    // Sound is the last mirror to be written, so from here on all three exist and the deletion has
    // something to remove.
    ASSERT_TRUE(waitUntil([this] { return mirror("pref_sound_enabled").has_value(); }));
    SettingsTile *row = screen->tile("账号注销");
    // The click goes through the window, so the middle of the row must not be scrolled away or
    // covered.
    ASSERT_TRUE(row->visibleRegion().contains(row->rect().center()));
    clickThroughWindow(row);
    AccountDeletionDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = screen->findChild<AccountDeletionDialog *>();
        return dialog && dialog->isVisible();
    }));
    clickThroughWindow(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([this] { return onlyLoginLeft(); }));
    ASSERT_TRUE(waitUntil([this] { return snackText() == QStringLiteral("账号已注销"); }));
    EXPECT_EQ(backend.requestsTo("DELETE", "/auth/account").size(), 1);
    EXPECT_EQ(picturesOnDisk(), 0) << "the pictures it saw are forgotten";
    EXPECT_FALSE(images.cache().cached(picture).has_value());

    // A new start on the same folder.
    navigator.reset();
    // The session's callbacks point into channelStore, so the container is released before the
    // store. Releasing the store also gives up its hold on the file that is opened again below.
    container.reset();
    channelStore.reset();
    // A second store on the same files has to read them from disk, so leftovers that the first one
    // merely dropped from memory would be found.
    const std::shared_ptr<PreferencesStore> fresh =
        await(PreferencesStore::open(dir.filePath(QStringLiteral("prefs.json")),
                                     std::make_shared<FileSecretStore>(dir.filePath(QStringLiteral("secret"))),
                                     testing_support::promptPreferenceWrites()));
    for (const QString &key : {QStringLiteral("access_token"), QStringLiteral("current_user_id"),
                               QStringLiteral("current_user_json"), ComposerDraftStore::textKey(1),
                               ComposerDraftStore::imagePathsKey(1), QStringLiteral("pref_push_notifications"),
                               QStringLiteral("pref_message_alerts"), QStringLiteral("pref_sound_enabled")})
        EXPECT_FALSE(fresh->contains(key)) << key.toStdString();
    // The erasing has to go by user id: the draft of user 2 lies in the same preferences and must
    // survive.
    EXPECT_EQ(fresh->getString(ComposerDraftStore::textKey(2)), QStringLiteral("别人的草稿"));
    realtime::AppDatabase channel(channelStorePath());
    EXPECT_EQ(await(channel.getPendingCount()), 0) << "the unsent message is gone";
    // The number stored earlier was 9, so 0 shows that the account's position in the channel was
    // reset along with its messages.
    EXPECT_EQ(await(channel.getLastReceivedSeq()), 0);
    EXPECT_FALSE(QFile::exists(database));

    // Starts a session on the reopened preferences, the way a new run would, and finds neither a
    // token nor a user to restore.
    ProviderContainer next(
        {preferencesProvider.overrideWithValue(fresh), authServicesProvider.overrideWithValue(auth.services())});
    EXPECT_FALSE(next.read(authProvider).token.has_value());
    EXPECT_FALSE(next.read(authProvider).user);
}

} // namespace
