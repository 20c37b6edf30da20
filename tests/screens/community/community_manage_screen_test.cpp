/*
 * Exercises the management page of community 1: its four tabs of requests, announcements, members
 * and bans, and the dialogs opened from them. openManage() waits until no tab is loading, then the
 * tests act through buttons, menus or the access class and check the requests sent, the tab titles
 * and the lists the screen holds. Held replies keep a request in flight so that overlapping
 * actions can be observed. Lists change only after a reply has been handled, so most checks on
 * them poll with waitUntil rather than read at once.
 */
#include "screens/community/community_manage_screen.h"

#include "community_screen_fixture.h"
#include "platform/ui/forms/toggle_switch.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/text/plain_label.h"
#include "screens/community/community_announcement_dialog.h"
#include "screens/community/community_ban_dialog.h"
#include "support/window_click.h"
#include "support/window_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using testing_support::waitUntil;
using Tab = CommunityManageScreen::Tab;

// Reaches the screen's request, role and time steps.
class CommunityManageScreenTestAccess {
public:
    // Calling the step directly goes past the button, so a test can start a second decision even
    // when the button for it is disabled.
    static QCoro::Task<> handleApprove(CommunityManageScreen &screen, qint64 requestId)
    {
        return screen._handleApprove(requestId);
    }
    static QCoro::Task<> handleReject(CommunityManageScreen &screen, qint64 requestId)
    {
        return screen._handleReject(requestId);
    }
    static QCoro::Task<> handleSetRole(CommunityManageScreen &screen, qint64 userId, QString role)
    {
        return screen._handleSetRole(userId, std::move(role));
    }
    static QString formatTime(const std::optional<QDateTime> &time) { return CommunityManageScreen::_formatTime(time); }
};

namespace {

class CommunityManageScreenTest : public testing_support::CommunityScreenFixture {
protected:
    CommunityManageScreen *openManage()
    {
        auto *screen = open(new CommunityManageScreen(1), QStringLiteral("/communities/1/manage"));
        EXPECT_TRUE(waitUntil([&] { return settledTabs(screen); }));
        return screen;
    }

    // True once none of the four tabs is loading. It says nothing about whether a load succeeded,
    // so tests that depend on the content check counts or titles themselves.
    static bool settledTabs(CommunityManageScreen *screen)
    {
        for (const Tab tab : {Tab::requests, Tab::announcements, Tab::members, Tab::bans}) {
            if (screen->isLoading(tab))
                return false;
        }
        return true;
    }

    // Titles come in tab order: 0 requests, 1 announcements, 2 members, 3 bans. Tests index the
    // result by these positions.
    QStringList tabTitles(CommunityManageScreen *screen)
    {
        QStringList titles;
        for (int i = 0; i < screen->tabBar()->count(); ++i)
            titles << screen->tabBar()->tabText(i);
        return titles;
    }

    // Looks the widgets up at the time of the call. Tests ask again after a list has changed
    // instead of keeping earlier pointers.
    QList<QWidget *> rows(CommunityManageScreen *screen, Tab tab, const QString &name)
    {
        return screen->tabPage(tab)->findChildren<QWidget *>(name);
    }

    template<typename T>
    T *in(QWidget *row, const QString &name)
    {
        // Gives null when the row has no such child, which is how a member row without a menu
        // button is recognised. The row itself must not be null.
        return row->findChild<T *>(name);
    }
};

TEST_F(CommunityManageScreenTest, TheFourTabsLoadSideBySideWithTheirCounts)
{
    CommunityManageScreen *screen = openManage();
    EXPECT_EQ(tabTitles(screen), (QStringList{"待审核 (3)", "公告 (2)", "成员 (6)", "黑名单 (1)"}));
    EXPECT_EQ(backend.requestsTo("GET", "/communities/1/members").last().queryValue("limit"), "100");
    EXPECT_EQ(backend.requestsTo("GET", "/communities/1/join-requests").last().queryValue("limit"), "50");
    const QList<QWidget *> requests = rows(screen, Tab::requests, "requestCard");
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(in<PlainLabel>(requests.at(0), "cardTitle")->text(), QStringLiteral("用户7")) << "the display name";
    QStringList lastTexts;
    // The third request's label ends right after the colon, which matches the empty string
    // _formatTime gives for an absent time.
    for (const PlainLabel *label : requests.at(2)->findChildren<PlainLabel *>())
        lastTexts << label->text();
    EXPECT_TRUE(lastTexts.contains(QStringLiteral("申请时间: "))) << lastTexts.join('|').toStdString();
    EXPECT_EQ(rows(screen, Tab::announcements, "pinIcon").size(), 1);
    QStringList bylines;
    for (const PlainLabel *label : screen->tabPage(Tab::announcements)->findChildren<PlainLabel *>()) {
        // Bylines are picked out by their prefix because the page holds other plain labels too,
        // such as titles.
        if (label->text().startsWith(QStringLiteral("由 ")))
            bylines << label->text();
    }
    EXPECT_EQ(bylines, (QStringList{"由 用户1 发布", "由 用户3 发布"}));
}

TEST_F(CommunityManageScreenTest, ADecisionRunsOnceAndAnApprovalReloadsTheRequestsAndTheMembers)
{
    // Holding the reply keeps request 801 in flight, so the second approval below overlaps the
    // first.
    backend.route("POST", "/communities/1/join-requests/801/approve",
                  FakeReply::json(QJsonObject{{"message", "已通过"}}).held());
    CommunityManageScreen *screen = openManage();
    // Counted before the click, so that the reload caused by the approval shows up as exactly one
    // more.
    const qsizetype memberLoads = backend.requestsTo("GET", "/communities/1/members").size();
    QToolButton *approve = in<QToolButton>(rows(screen, Tab::requests, "requestCard").at(0), "approveButton");
    approve->click();
    // Starts a second approval of the same request without waiting for it. It must send nothing,
    // which the single POST counted below confirms.
    startDetached(CommunityManageScreenTestAccess::handleApprove(*screen, 801));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_TRUE(screen->requestsInFlight().contains(801));
    // While one decision is pending, the opposite one on the same card is blocked as well.
    EXPECT_FALSE(in<QToolButton>(rows(screen, Tab::requests, "requestCard").at(0), "rejectButton")->isEnabled());
    backend.releaseHeld();
    // Two loads are the one made on opening and the one after the approval. The members are waited
    // for separately, as their request may go out later.
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("GET", "/communities/1/join-requests").size() == 2; }));
    EXPECT_EQ(backend.requestsTo("POST", "/communities/1/join-requests/801/approve").size(), 1);
    EXPECT_TRUE(screen->requestsInFlight().isEmpty());
    EXPECT_TRUE(
        waitUntil([&] { return backend.requestsTo("GET", "/communities/1/members").size() == memberLoads + 1; }));
}

// The approved applicant shows up among the members while the page stays open.
TEST_F(CommunityManageScreenTest, AnApprovedApplicantAppearsInTheMembersTab)
{
    CommunityManageScreen *screen = openManage();
    ASSERT_EQ(tabTitles(screen).at(2), QStringLiteral("成员 (6)"));
    QToolButton *approve = in<QToolButton>(rows(screen, Tab::requests, "requestCard").at(0), "approveButton");
    // The click lands where the button is drawn: wait until the window shows it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(approve->window()));
    ASSERT_TRUE(waitUntil([&] { return approve->isVisible() && approve->isEnabled(); }));
    testing_support::clickOnWindow(approve);
    ASSERT_TRUE(waitUntil([&] { return tabTitles(screen).at(0) == QStringLiteral("待审核 (2)"); }));
    EXPECT_TRUE(waitUntil([&] { return tabTitles(screen).at(2) == QStringLiteral("成员 (7)"); }))
        << tabTitles(screen).join('|').toStdString();

    // Read only after the members title has reached 7, so the approval's own reload is already in
    // the count and any further load would come from the rejection.
    const qsizetype memberLoads = backend.requestsTo("GET", "/communities/1/members").size();
    QToolButton *reject = in<QToolButton>(rows(screen, Tab::requests, "requestCard").at(0), "rejectButton");
    // The cards below the approved one moved up: click once the next one is shown where it now is.
    ASSERT_TRUE(waitUntil([&] { return reject->isVisible() && reject->isEnabled(); }));
    QCoreApplication::processEvents();
    testing_support::clickOnWindow(reject);
    ASSERT_TRUE(waitUntil([&] { return tabTitles(screen).at(0) == QStringLiteral("待审核 (1)"); }));
    // Gives a wrongly triggered reload the chance to be sent before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.requestsTo("GET", "/communities/1/members").size(), memberLoads) << "a rejection adds nobody";
    EXPECT_EQ(tabTitles(screen).at(2), QStringLiteral("成员 (7)"));
}

TEST_F(CommunityManageScreenTest, ARefusedActionSaysWhyAndKeepsTheList)
{
    // The route answers 403 with a message, and that message has to reach the snack bar word for
    // word.
    backend.route("POST", "/communities/1/join-requests/802/reject",
                  FakeReply::json(FakeRecords::errorBody("FORBIDDEN", "只有管理员可以审核"), 403));
    CommunityManageScreen *screen = openManage();
    // Awaiting the step runs it to its end, so the checks that follow need no polling.
    testing_support::await(CommunityManageScreenTestAccess::handleReject(*screen, 802));
    EXPECT_EQ(snackText(), QStringLiteral("只有管理员可以审核"));
    EXPECT_EQ(screen->requests().size(), 3);
    // One request is the load made on opening: a refusal does not fetch the list again.
    EXPECT_EQ(backend.requestsTo("GET", "/communities/1/join-requests").size(), 1);
}

// A member's "⋮" opens its menu just below the dots, which show no menu
// arrow beside them, and a click on an item of the menu acts on that member.
TEST_F(CommunityManageScreenTest, AMembersDotsOpenItsMenuBelowThemAndAClickedItemActs)
{
    CommunityManageScreen *screen = openManage();
    // The clicks and keys below go through the window, and key input needs it to be active.
    navigator.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&navigator));
    testing_support::clickThroughWindow(screen->tabBar(), screen->tabBar()->tabRect(2).center());
    ASSERT_TRUE(waitUntil([&] { return screen->tabPage(Tab::members)->isVisible(); }));
    // Position in the list is not the user id: index 2 happens to be user 2, but index 1 is user
    // 3.
    auto *more = in<QToolButton>(rows(screen, Tab::members, "memberRow").at(2), "memberMenuButton");
    ASSERT_NE(more, nullptr);
    ASSERT_TRUE(waitUntil([&] { return more->isVisible(); }));
    EXPECT_EQ(more->menu(), nullptr) << "a menu set on the button draws an arrow beside its dots";

    testing_support::clickThroughWindow(more);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // The menu's top left corner meets the button's bottom left one. For a button 32 pixels high,
    // that is the point (0, 32) of the button turned into screen coordinates.
    EXPECT_EQ(menu->pos(), more->mapToGlobal(QPoint(0, more->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // Entry 1 removes the member only in a plain member's menu; in an administrator's menu the
    // same position bans. The text check guards against clicking the wrong one.
    QAction *kick = menu->actions().at(1);
    ASSERT_EQ(kick->text(), QStringLiteral("踢出"));
    testing_support::clickThroughWindow(menu, menu->actionGeometry(kick).center());

    // Removing a member asks first, and Enter there keeps the member.
    QPointer<ConfirmDialog> asked = openDialog<ConfirmDialog>();
    ASSERT_NE(asked, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(asked));
    EXPECT_TRUE(asked->findChild<PlainLabel *>(QStringLiteral("dialogTitle"))->text() == QStringLiteral("踢出成员"));
    testing_support::keyThroughWindow(asked, Qt::Key_Return);
    // QPointer turns null when the dialog is destroyed, so this waits for it to be gone, not just
    // hidden.
    ASSERT_TRUE(waitUntil([&] { return !asked; }));
    EXPECT_TRUE(backend.requestsTo("DELETE", "/communities/1/members/2").isEmpty());
    EXPECT_EQ(screen->members().size(), 6);

    testing_support::clickThroughWindow(more);
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
    // Fetched again from the active popup, because the earlier pointer belongs to a menu that has
    // closed.
    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    testing_support::clickThroughWindow(menu, menu->actionGeometry(menu->actions().at(1)).center());
    asked = openDialog<ConfirmDialog>();
    ASSERT_NE(asked, nullptr);
    testing_support::clickThroughWindow(asked->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("DELETE", "/communities/1/members/2").size() == 1; }));
    // The DELETE is seen first and the list shrinks from 6 to 5 only after its reply, hence the
    // second wait.
    EXPECT_TRUE(waitUntil([&] { return screen->members().size() == 5; }));
}

TEST_F(CommunityManageScreenTest, MemberRowsOfferWhatEachRoleAllows)
{
    CommunityManageScreen *screen = openManage();
    const QList<QWidget *> members = rows(screen, Tab::members, "memberRow");
    ASSERT_EQ(members.size(), 6);
    // A row without a menu button yields an empty list, so the owner's row can be checked with the
    // same helper as the others.
    const auto menuOf = [&](int row) {
        QStringList entries;
        if (auto *button = in<QToolButton>(members.at(row), "memberMenuButton"))
            for (const QAction *action : button->findChild<QMenu *>()->actions())
                entries << action->text();
        return entries;
    };
    EXPECT_NE(in<QWidget>(members.at(0), "ownerStar"), nullptr);
    EXPECT_TRUE(menuOf(0).isEmpty());
    EXPECT_EQ(in<PlainLabel>(members.at(1), "memberRole")->text(), QStringLiteral("管理员"));
    // An administrator can be demoted or banned but gets no kick entry; only the plain member
    // below has all three.
    EXPECT_EQ(menuOf(1), (QStringList{"撤销管理员", "拉黑"}));
    EXPECT_EQ(in<PlainLabel>(members.at(2), "memberRole")->text(), QStringLiteral("成员"));
    EXPECT_EQ(menuOf(2), (QStringList{"设为管理员", "踢出", "拉黑"}));

    // Triggering the action directly skips opening the menu; what matters here is the question
    // asked before anything is sent.
    in<QToolButton>(members.at(2), "memberMenuButton")->findChild<QMenu *>()->actions().at(1)->trigger();
    QPointer<ConfirmDialog> asked = openDialog<ConfirmDialog>();
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(backend.requestsTo("DELETE", "/communities/1/members/2").isEmpty()) << "kicked without asking";
    asked->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->members().size() == 5; }));
    EXPECT_EQ(backend.requestsTo("DELETE", "/communities/1/members/2").size(), 1);
    EXPECT_EQ(tabTitles(screen).at(2), QStringLiteral("成员 (5)"));

    // User 3 is the administrator at index 1, so the change to "member" is looked for at that
    // position.
    testing_support::await(CommunityManageScreenTestAccess::handleSetRole(*screen, 3, QStringLiteral("member")));
    ASSERT_TRUE(waitUntil([&] { return screen->members().at(1).role == QLatin1String("member"); }));
    EXPECT_EQ(backend.requestsTo("PUT", "/communities/1/members/3").last().json().value("role"), "member");

    // "拉黑" on a member's menu bans that member: the dialog comes with the id filled in.
    const QList<QWidget *> shown = rows(screen, Tab::members, "memberRow");
    // The ban entry comes last in both kinds of menu, so it is found whichever role the row was
    // drawn with.
    in<QToolButton>(shown.at(1), "memberMenuButton")->findChild<QMenu *>()->actions().last()->trigger();
    QPointer<CommunityBanDialog> dialog = openDialog<CommunityBanDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->userIdField()->text(), QStringLiteral("3"));
    dialog->banButton()->click();
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("POST", "/communities/1/bans").size() == 1; }));
    // toInteger() gives 0 for a value that is not a number, so this also shows that the id is sent
    // as a number and not as text.
    EXPECT_EQ(backend.requestsTo("POST", "/communities/1/bans").first().json().value("user_id").toInteger(), 3);
}

TEST_F(CommunityManageScreenTest, AnAnnouncementNeedsATitleAndARefusalKeepsTheDialogOpen)
{
    CommunityManageScreen *screen = openManage();
    screen->tabPage(Tab::announcements)->findChild<QPushButton *>(QStringLiteral("createAnnouncement"))->click();
    QPointer<CommunityAnnouncementDialog> dialog = openDialog<CommunityAnnouncementDialog>();
    ASSERT_NE(dialog, nullptr);
    // A title of spaces counts as empty, so publishing sends no request.
    dialog->titleField()->setText(QStringLiteral("   "));
    dialog->publishButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requestsTo("POST", "/communities/1/announcements").isEmpty());
    // The field cuts the text at 200 characters even when it is set from code: 201 go in and 200
    // remain.
    dialog->titleField()->setText(QString(201, QLatin1Char('a')));
    EXPECT_EQ(dialog->titleField()->text().size(), 200);

    // Routed only now, after the blank title has been tried, so the refusal meets the first
    // announcement actually sent.
    backend.route("POST", "/communities/1/announcements",
                  FakeReply::json(FakeRecords::errorBody("TITLE_TAKEN", "已有同名公告"), 400));
    dialog->titleField()->setText(QStringLiteral(" 本周集合 "));
    dialog->contentField()->setPlainText(QStringLiteral(" 九点二号门 "));
    dialog->pinSwitch()->click();
    dialog->publishButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("已有同名公告"));
    EXPECT_TRUE(dialog->isVisible());
    // Comparing the whole object checks that title and content were trimmed and also that no other
    // field was sent.
    const QJsonObject sent = backend.requestsTo("POST", "/communities/1/announcements").last().json();
    EXPECT_EQ(sent, (QJsonObject{{"title", "本周集合"}, {"content", "九点二号门"}, {"is_pinned", true}}));

    // With the normal routes back, the same dialog is published again without retyping, which
    // works only if the refusal left its fields filled.
    installDemoCommunities(backend, 1, [](qint64 id) { return FakeRecords::user(id); });
    dialog->publishButton()->click();
    // The list grows from 2 to 3 with the new announcement first.
    ASSERT_TRUE(waitUntil([&] { return screen->announcements().size() == 3; }));
    EXPECT_EQ(screen->announcements().at(0).title, QStringLiteral("本周集合"));
    // The dialog may be hidden or already destroyed by now, so the pointer is tested before it is
    // used.
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
}

TEST_F(CommunityManageScreenTest, ADoubleClickOnPublishCreatesOneAnnouncement)
{
    CommunityManageScreen *screen = openManage();
    screen->tabPage(Tab::announcements)->findChild<QPushButton *>(QStringLiteral("createAnnouncement"))->click();
    QPointer<CommunityAnnouncementDialog> dialog = openDialog<CommunityAnnouncementDialog>();
    ASSERT_NE(dialog, nullptr);
    // The held reply leaves the first publish unfinished while the second click of the double
    // click arrives.
    backend.route("POST", "/communities/1/announcements",
                  FakeReply::json(QJsonObject{{"id", 77}, {"title", "本周集合"}}).held());
    dialog->titleField()->setText(QStringLiteral("本周集合"));
    testing_support::doubleClickInWindow(dialog->publishButton());
    // Waiting for at least one lets a duplicate through to the exact count below, where it fails
    // as a wrong number and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.requestsTo("POST", "/communities/1/announcements").size(), 1);
    backend.releaseHeld();
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    // Counted again after the release, to catch a second publish that was only waiting for the
    // first to finish.
    EXPECT_EQ(backend.requestsTo("POST", "/communities/1/announcements").size(), 1);
}

TEST_F(CommunityManageScreenTest, BanningNeedsANumericIdAndUnbanningReloadsTheList)
{
    CommunityManageScreen *screen = openManage();
    screen->tabPage(Tab::bans)->findChild<QPushButton *>(QStringLiteral("banUser"))->click();
    auto *dialog = openDialog<CommunityBanDialog>();
    ASSERT_NE(dialog, nullptr);
    // An id that merely starts with digits is refused as a whole; it is not read as 12.
    dialog->userIdField()->setText(QStringLiteral("12a"));
    dialog->banButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requestsTo("POST", "/communities/1/bans").isEmpty());

    // Spaces around the id are ignored, so " 5 " is sent as the number 5. A reason left blank goes
    // out as an empty string and is not left out.
    dialog->userIdField()->setText(QStringLiteral(" 5 "));
    dialog->banButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->bans().size() == 2; }));
    EXPECT_EQ(backend.requestsTo("POST", "/communities/1/bans").last().json(),
              (QJsonObject{{"user_id", 5}, {"reason", ""}}));
    EXPECT_EQ(rows(screen, Tab::bans, "banCard").size(), 2);

    in<QToolButton>(rows(screen, Tab::bans, "banCard").at(0), "unbanButton")->click();
    // The list goes from 2 entries back to 1, showing that the page follows the removal without
    // being reopened.
    ASSERT_TRUE(waitUntil([&] { return screen->bans().size() == 1; }));
    EXPECT_EQ(backend.requestsTo("DELETE", "/communities/1/bans/11").size(), 1);
}

TEST(CommunityManageTime, ReadsTheValuesOwnFields)
{
    EXPECT_EQ(CommunityManageScreenTestAccess::formatTime(std::nullopt), QString());
    // The hour printed is the value's own 9, not one converted to the machine's time zone. Month,
    // day and hour carry no leading zero, but minutes keep two digits, giving "3/7 9:05".
    EXPECT_EQ(CommunityManageScreenTestAccess::formatTime(QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::UTC)),
              QStringLiteral("3/7 9:05"));
    // Built without a time spec, this value is in local time, and it too prints the fields it was
    // given.
    EXPECT_EQ(CommunityManageScreenTestAccess::formatTime(QDateTime(QDate(2026, 12, 14), QTime(21, 40))),
              QStringLiteral("12/14 21:40"));
}

} // namespace
