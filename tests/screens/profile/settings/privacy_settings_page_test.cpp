/*
 * Drives the privacy settings page against the fake backend, from reading the stored values to the
 * body that a save sends. Tests route a reply for the GET before the page opens, change values
 * through picker sheets and switches, and then compare the PUT request, the snack bar and the
 * session. Choices live on the page until the save button sends them. Two tests hold back or
 * refuse the reading and saving requests, so that the states in between can be seen.
 */
#include "screens/profile/settings/privacy_settings_page.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/forms/toggle_switch.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "screens/profile/settings/option_picker_sheet.h"
#include "screens/profile/settings/settings_fixture.h"
#include "screens/profile/settings/settings_tile.h"
#include "support/fake_backend/wait_until.h"
#include "widgets/states/error_state_widget.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

// Saves the settings as a change of a picker does.
class PrivacySettingsPageTestAccess {
public:
    // A disabled button ignores click(), so tests that attempt a save while the button is off call
    // the page's own save directly.
    static QCoro::Task<> saveSettings(PrivacySettingsPage &page) { return page._saveSettings(); }
};

namespace {

class PrivacySettingsPageTest : public SettingsFixture {
protected:
    // The reply has to be routed before the page opens, because opening is what starts the read.
    // The wait ends when loading ends, whether or not the read succeeded, so a caller that needs
    // the list checks bodyKind() itself.
    PrivacySettingsPage *openWith(const QJsonObject &stored)
    {
        backend.route("GET", "/auth/privacy", FakeReply::json(stored));
        auto *page = open<PrivacySettingsPage>();
        EXPECT_TRUE(waitUntil([page] { return !page->isLoading(); }));
        return page;
    }

    // Opens the row's picker and answers the sheet that shows.
    OptionPickerSheet *pickerOf(PrivacySettingsPage *page, const QString &row)
    {
        QTest::mouseClick(page->tile(row), Qt::LeftButton, {}, QPoint(4, 10));
        OptionPickerSheet *sheet = nullptr;
        // The sheet may take some turns of the event loop to appear. On a timeout the result stays
        // null, which the callers assert against before using it.
        waitUntil([&] { return (sheet = openSheet()) != nullptr; });
        return sheet;
    }

    // Presses the save button, waits for the save to finish and returns the JSON body that was
    // sent.
    QJsonObject saved(PrivacySettingsPage *page)
    {
        // Counting first keeps an earlier save of the same test from satisfying the wait below.
        const qsizetype before = backend.requestsTo("PUT", "/auth/privacy").size();
        page->saveButton()->click();
        // Both conditions are needed: the request is recorded before its reply is handled, and the
        // snack bar and the session are only settled once isSaving() is false again.
        waitUntil([&] { return backend.requestsTo("PUT", "/auth/privacy").size() > before && !page->isSaving(); });
        return backend.requestsTo("PUT", "/auth/privacy").last().json();
    }
};

TEST_F(PrivacySettingsPageTest, UnknownValuesShowTheFirstLabelMarkNothingAndGoBackUnchanged)
{
    // Here "friends" is not a known profile visibility and "mutuals" is not a known request rule,
    // while "friends_only" is understood as the posts' friends option. allow_search is left out to
    // show its default.
    PrivacySettingsPage *page = openWith({{"profile_visibility", "friends"},
                                          {"post_default_visibility", "friends_only"},
                                          {"allow_friend_requests", "mutuals"},
                                          {"show_email", true}});
    ASSERT_EQ(page->bodyKind(), QStringLiteral("list"));
    EXPECT_EQ(page->tile("谁可以查看你的主页")->subtitle(), QStringLiteral("所有人"));
    EXPECT_EQ(page->tile("默认帖子可见范围")->subtitle(), QStringLiteral("仅好友"));
    EXPECT_EQ(page->tile("谁可以向你发送好友请求")->subtitle(), QStringLiteral("所有人"));
    EXPECT_TRUE(page->switchOf("show_email")->isChecked());
    EXPECT_TRUE(page->switchOf("allow_search")->isChecked()) << "a missing key keeps its default";

    OptionPickerSheet *profile = pickerOf(page, "谁可以查看你的主页");
    ASSERT_NE(profile, nullptr);
    // The row shows the first label for an unknown value, but the sheet marks no option, so the
    // user is not told that the first one is in force.
    EXPECT_EQ(profile->markedIndex(), -1);
    QTest::keyClick(BottomSheet::of(profile), Qt::Key_Escape);
    // The first sheet has to be gone before the next row is tapped, since openSheet() returns the
    // first visible one and could hand back the old sheet.
    ASSERT_TRUE(waitUntil([this] { return !openSheet(); }));
    OptionPickerSheet *posts = pickerOf(page, "默认帖子可见范围");
    ASSERT_NE(posts, nullptr);
    EXPECT_EQ(posts->markedIndex(), 1);
    QTest::keyClick(BottomSheet::of(posts), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([this] { return !openSheet(); }));

    // The unknown values return as they came, "friends_only" is sent as "friends", and
    // allow_search is sent although the server never gave it.
    EXPECT_EQ(saved(page), (QJsonObject{{"profile_visibility", "friends"},
                                        {"post_default_visibility", "friends"},
                                        {"show_email", true},
                                        {"allow_search", true},
                                        {"allow_friend_requests", "mutuals"}}));
    EXPECT_EQ(snackText(), QStringLiteral("隐私设置已保存"));
}

TEST_F(PrivacySettingsPageTest, ChoicesStayOnThePageUntilSavedAndTheEmailChoiceReachesTheSession)
{
    PrivacySettingsPage *page = openWith({{"profile_visibility", "public"}});
    OptionPickerSheet *sheet = pickerOf(page, "谁可以查看你的主页");
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->markedIndex(), 0);
    // Option 2 is the third one, labelled 仅自己, and it is sent as "private" further down.
    sheet->optionButtons().at(2)->click();
    ASSERT_TRUE(waitUntil([page] { return page->tile("谁可以查看你的主页")->subtitle() == QStringLiteral("仅自己"); }));
    QTest::mouseClick(page->tile("在主页展示邮箱"), Qt::LeftButton, {}, QPoint(4, 10));
    page->switchOf("allow_search")->click();
    // Three values have changed by now, through a picker, a tap on a row and a switch, and none of
    // them may cause a request by itself.
    EXPECT_TRUE(backend.requestsTo("PUT", "/auth/privacy").isEmpty());

    const QJsonObject body = saved(page);
    EXPECT_EQ(body.value("profile_visibility"), "private");
    EXPECT_EQ(body.value("show_email"), true);
    EXPECT_EQ(body.value("allow_search"), false);
    const AuthState session = container->read(authProvider);
    ASSERT_TRUE(session.user);
    EXPECT_EQ(session.user->showEmail, true);
    // The match is on compact JSON text without a space after the colon, so it also depends on how
    // the user record is written out.
    EXPECT_TRUE(preferences->getString("current_user_json")->contains(QLatin1String("\"show_email\":true")));
}

TEST_F(PrivacySettingsPageTest, ARefusedSaveSaysWhyKeepsTheChoicesAndLeavesTheSessionAlone)
{
    PrivacySettingsPage *page = openWith({{"show_email", false}});
    backend.route("PUT", "/auth/privacy",
                  FakeReply::json(FakeRecords::errorBody("FORBIDDEN", "暂不能修改隐私设置"), 403));
    page->switchOf("show_email")->click();
    saved(page);
    EXPECT_EQ(snackText(), QStringLiteral("暂不能修改隐私设置"));
    EXPECT_TRUE(page->switchOf("show_email")->isChecked());
    // The restored user record has no show_email, so the check is for anything but true instead of
    // for false.
    EXPECT_NE(container->read(authProvider).user->showEmail, true);
    EXPECT_TRUE(page->saveButton()->isEnabled());
}

TEST_F(PrivacySettingsPageTest, ASecondSaveWhileOneRunsSendsNothing)
{
    PrivacySettingsPage *page = openWith({});
    // Holding the reply keeps the first save running for as long as the test needs.
    backend.route("PUT", "/auth/privacy", FakeReply::json(QJsonObject{}).held());
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([this] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(page->isSaving());
    EXPECT_FALSE(page->saveButton()->isEnabled());
    startDetached(PrivacySettingsPageTestAccess::saveSettings(*page));
    // Gives a wrongly started second request the chance to reach the backend before the count is
    // taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.requestsTo("PUT", "/auth/privacy").size(), 1);
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([page] { return !page->isSaving(); }));
    // Counted again after the release, so that a second save that was merely queued behind the
    // first would show up too.
    EXPECT_EQ(backend.requestsTo("PUT", "/auth/privacy").size(), 1);
}

TEST_F(PrivacySettingsPageTest, UntilAReadSucceedsNothingCanBeSavedAndARetryAsksAgain)
{
    // Three ways for a read to fail: an HTTP error, an object whose show_email is a string instead
    // of a boolean, and an array where an object is expected. The last two arrive with a
    // successful reply, so the content has to be checked as well.
    for (const FakeReply &failure :
         {FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "服务繁忙"), 500),
          FakeReply::json(QJsonObject{{"show_email", "yes"}}), FakeReply::json(QJsonArray{})}) {
        backend.route("GET", "/auth/privacy", failure);
        // Each round repeats the same GET, so the request manager is emptied to keep the rounds
        // apart.
        ApiClient::requestManager().clearAll();
        auto *page = open<PrivacySettingsPage>();
        ASSERT_TRUE(waitUntil([page] { return page->bodyKind() == QLatin1String("error"); }));
        EXPECT_FALSE(page->saveButton()->isEnabled());
        startDetached(PrivacySettingsPageTestAccess::saveSettings(*page));
        QCoreApplication::processEvents();
        EXPECT_TRUE(backend.requestsTo("PUT", "/auth/privacy").isEmpty());

        // The route is replaced before the retry button is pressed, so only a new request can
        // bring the value "private" to the page.
        backend.route("GET", "/auth/privacy", FakeReply::json(QJsonObject{{"profile_visibility", "private"}}));
        qobject_cast<ErrorStateWidget *>(page->body())->retryButton()->click();
        ASSERT_TRUE(waitUntil([page] { return page->bodyKind() == QLatin1String("list"); }));
        EXPECT_TRUE(page->saveButton()->isEnabled());
        EXPECT_EQ(page->settings().profileVisibility, QStringLiteral("private"));
        // Takes the page off the stack so that the next round starts from the same place.
        navigator->pop();
    }
}

} // namespace
