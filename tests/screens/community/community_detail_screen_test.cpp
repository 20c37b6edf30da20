/*
 * Tests the community page on a fake backend: what it shows for each membership, and how joining,
 * leaving, disbanding, liking, sorting and publishing change it. A test opens the page through the
 * navigator, waits for its load to settle, then acts through buttons or through an access class
 * that calls the screen's own methods. It then checks the screen's state, the requests that were
 * sent, and the message or page that follows. Replies can be replaced per route or held back,
 * which lets a test look at the page while a request is still under way. Routes a page needs for
 * its first load have to be set before it is opened.
 */
#include "screens/community/community_detail_screen.h"

#include "community_screen_fixture.h"
#include "platform/ui/images/avatar_view.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/text/elided_label.h"
#include "platform/ui/text/plain_label.h"
#include "providers/community/community_detail_notifier.h"
#include "providers/feed/post_interaction_notifier.h"
#include "routes/app_routes.h"
#include "routes/karvo_page_transitions_builder.h"
#include "screens/community/community_chat_screen.h"
#include "screens/community/community_join_dialog.h"
#include "screens/community/community_members_sheet.h"
#include "support/window_click.h"
#include "support/window_input.h"
#include "widgets/states/list_page_body.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using testing_support::waitUntil;

// Reaches the screen's menu and its actions.
class CommunityDetailScreenTestAccess {
public:
    // The coroutine works on the screen by reference, so the screen has to stay alive until the
    // returned task is done.
    static QCoro::Task<> togglePostLike(CommunityDetailScreen &screen, Post post)
    {
        return screen._togglePostLike(std::move(post));
    }
    static QList<CommunityDetailScreen::MenuEntry> buildMenuItems(const CommunityDetailScreen &screen,
                                                                  const Community &community)
    {
        return screen._buildMenuItems(community);
    }
    static QCoro::Task<> handleMenuAction(CommunityDetailScreen &screen, QString value)
    {
        return screen._handleMenuAction(std::move(value));
    }
    static QCoro::Task<> confirmDisband(CommunityDetailScreen &screen) { return screen._confirmDisband(); }
    static QCoro::Task<> navigateToCreatePost(CommunityDetailScreen &screen) { return screen._navigateToCreatePost(); }
    static void showMembers(CommunityDetailScreen &screen) { screen._showMembers(); }
};

namespace {

// Keeps the order of the buttons, so comparing the result with a list checks their order as well
// as their texts.
QStringList labelsOf(const QList<QAbstractButton *> &buttons)
{
    QStringList labels;
    for (const QAbstractButton *button : buttons)
        labels << button->text();
    return labels;
}

class CommunityDetailScreenTest : public testing_support::CommunityScreenFixture {
protected:
    // Opens the page and waits until its own load has been answered and shown.
    CommunityDetailScreen *openCommunity(qint64 id)
    {
        const QString path = QStringLiteral("/communities/%1").arg(id);
        // Counted before opening, because a test may open the same community several times and an
        // older request would otherwise end the wait at once.
        const qsizetype asked = backend.requestsTo("GET", path).size();
        auto *screen = open(new CommunityDetailScreen(id), path);
        // Expectations are used here because GoogleTest's fatal assertions need a function that
        // returns void. On a failure the screen is still returned.
        EXPECT_TRUE(waitUntil([&] { return backend.requestsTo("GET", path).size() > asked; }));
        EXPECT_TRUE(settled(screen));
        return screen;
    }

    // True once the community and its posts are loaded and the list is showing with its action
    // buttons. Checking the state alone would be too early, since the widgets may follow it later.
    bool settled(CommunityDetailScreen *screen)
    {
        const bool done = waitUntil([&] {
            const CommunityDetailState &state = screen->state();
            return state.community && !state.isLoading && !state.isPostsLoading
                   && screen->mainViewKind() == QLatin1String("list");
        });
        // Lets events queued by the state change run, so the buttons looked at next belong to the
        // new state.
        QCoreApplication::processEvents();
        // If the first wait failed, the second is skipped and does not add its own timeout.
        return done && waitUntil([&] { return !screen->actionButtons().isEmpty(); });
    }

    QStringList actions(CommunityDetailScreen *screen) { return labelsOf(screen->actionButtons()); }

    // Finds a button by its exact text, or returns null if the current membership offers no such
    // action. Tests look the button up again after a change instead of keeping the pointer,
    // because the set of buttons changes with the membership.
    QAbstractButton *action(CommunityDetailScreen *screen, const QString &text)
    {
        for (QAbstractButton *button : screen->actionButtons()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // The header is the first row of the list. The sort chips sit in the row below it.
    QWidget *header(CommunityDetailScreen *screen) { return screen->body()->list()->rowWidget(0); }

    // A missing label gives a marker text, so the comparison fails with a readable message instead
    // of a crash on a null pointer.
    QString headerText(CommunityDetailScreen *screen, const QString &name)
    {
        auto *label = header(screen)->findChild<PlainLabel *>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    // A community 5 whose membership is as given.
    void answerCommunity(const QJsonValue &role, const QJsonValue &status)
    {
        // A default QJsonValue is null, not undefined, so the key stays in the record with a null
        // value, as for someone who is no member. Call this before opening the page, which reads
        // the answer while loading.
        QJsonObject record = FakeRecords::community(5);
        record.insert("my_role", role);
        record.insert("my_status", status);
        backend.route("GET", "/communities/5", FakeReply::json(record));
    }
};

TEST_F(CommunityDetailScreenTest, AFounderSeesTheHeaderTheMemberActionsAndTheFullMenu)
{
    CommunityDetailScreen *screen = openCommunity(1);
    // The two banners exclude each other: with a picture present, the gradient must not be built.
    EXPECT_NE(header(screen)->findChild<QWidget *>(QStringLiteral("bannerImage")), nullptr);
    EXPECT_EQ(header(screen)->findChild<QWidget *>(QStringLiteral("gradientBanner")), nullptr);
    // The name sits in an eliding label, which the header text helper does not look for.
    EXPECT_EQ(header(screen)->findChild<ElidedLabel *>(QStringLiteral("communityName"))->text(),
              QStringLiteral("上海漫展同好会"));
    EXPECT_EQ(headerText(screen, "communityCounts"), QStringLiteral("130 成员 · 4 条社群动态"));
    EXPECT_TRUE(headerText(screen, "communityRules").startsWith(QStringLiteral("1. 禁止倒卖黄牛票")));
    EXPECT_EQ(actions(screen), (QStringList{"群聊", "已加入", "发动态"}));
    EXPECT_EQ(screen->state().posts.size(), 4);
    EXPECT_TRUE(screen->overlay()->isVisible());
    EXPECT_TRUE(screen->moreButton()->isVisible());

    QAbstractButton *chat = action(screen, QStringLiteral("群聊"));
    testing_support::clickOnWindow(chat);
    ASSERT_TRUE(waitUntil([&] { return currentRoute() == QLatin1String("/communities/1/chat"); }));
    // The chat is opened as the real screen, so its title and avatar can be read. The manage page
    // further down is checked by its recorded kind.
    auto *chatScreen = qobject_cast<CommunityChatScreen *>(navigator.currentPage());
    ASSERT_NE(chatScreen, nullptr);
    EXPECT_EQ(chatScreen->titleLabel()->text(), QStringLiteral("上海漫展同好会")) << "the community's own name";
    auto *avatar = qobject_cast<AvatarView *>(chatScreen->communityAvatar());
    ASSERT_NE(avatar, nullptr);
    EXPECT_TRUE(avatar->url().path().endsWith(QStringLiteral("/storage/avatars/community-1.png")))
        << avatar->url().toString().toStdString();
    // The menu action below has to start from this page, so the chat must have left first.
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == screen; }));
    startDetached(CommunityDetailScreenTestAccess::handleMenuAction(*screen, QStringLiteral("manage")));
    ASSERT_TRUE(waitUntil([&] { return currentRoute() == QLatin1String("/communities/1/manage"); }));
    EXPECT_EQ(RecordingPages::kindOf(navigator.currentPage()), QStringLiteral("communityManage"));
}

// With the app's sliding pages, the page still shows while the next one
// slides in: a double click on "群聊" or "发动态" opens one page.
TEST_F(CommunityDetailScreenTest, ADoubleClickOnAMemberActionOpensOnePage)
{
    // Set before the page is opened, so that its own opening and the later ones slide.
    navigator.setTransitionsBuilder(KarvoPageTransitionsBuilder::build);
    CommunityDetailScreen *screen = openCommunity(1);
    // The clicks land where the buttons are drawn: once the window shows the page at its place.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen->window()));
    // While a page is still sliding its buttons are not yet at their final place, and a click sent
    // through the window could miss them.
    ASSERT_TRUE(waitUntil([&] { return !navigator.runningTransition(); }));
    // Taken with the community page on top, so one opened page means exactly one more.
    const int depth = navigator.depth();
    for (const auto &[text, route] : {std::pair{QStringLiteral("群聊"), QStringLiteral("/communities/1/chat")},
                                      std::pair{QStringLiteral("发动态"), AppRoutes::createPost}}) {
        SCOPED_TRACE(text.toStdString());
        QAbstractButton *button = action(screen, text);
        ASSERT_TRUE(button);
        testing_support::doubleClickInWindow(button);
        // The current page changes before the slide has ended, so both conditions are needed.
        ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() != screen && !navigator.runningTransition(); }));
        // Gives a second opening that might still be queued the chance to happen before the pages
        // are counted.
        QCoreApplication::processEvents();
        // Two chat pages on top of each other would have the same route, so it is the depth that
        // reveals a double opening.
        EXPECT_EQ(navigator.depth(), depth + 1);
        EXPECT_EQ(currentRoute(), route);
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == screen && !navigator.runningTransition(); }));
        // Back on the page, the action works again.
        testing_support::clickInWindow(action(screen, text));
        ASSERT_TRUE(waitUntil([&] { return currentRoute() == route && !navigator.runningTransition(); }));
        EXPECT_EQ(navigator.depth(), depth + 1);
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == screen && !navigator.runningTransition(); }));
    }
}

TEST_F(CommunityDetailScreenTest, MenusAndActionsFollowTheRoleAndStatus)
{
    // One membership as the server reports it, with the menu and the buttons the page must derive
    // from it.
    struct Case {
        QJsonValue role;
        QJsonValue status;
        QStringList menu; // empty: no more button
        QStringList actions;
    };
    // Owners and admins can manage, but just the owner can disband, and the owner is not offered
    // leaving. A pending applicant and a stranger get one button and no menu.
    const QList<Case> cases{
        {"owner", "active", {"manage", "members", "", "disband"}, {"群聊", "已加入", "发动态"}},
        {"admin", "active", {"manage", "members", "leave"}, {"群聊", "已加入", "发动态"}},
        {"member", "active", {"members", "leave"}, {"群聊", "已加入", "发动态"}},
        {QJsonValue(), "pending", {}, {"已申请\n等待管理员审核"}},
        {QJsonValue(), QJsonValue(), {}, {"加入社群"}},
    };
    for (const Case &c : cases) {
        // Replaces the answer before the page asks for it. Community 5 serves in all five cases,
        // with just the role and status changed.
        answerCommunity(c.role, c.status);
        auto *screen = openCommunity(5);
        SCOPED_TRACE(c.actions.join('|').toStdString());
        EXPECT_EQ(actions(screen), c.actions);
        EXPECT_EQ(screen->moreButton()->isVisible(), !c.menu.isEmpty());
        QStringList menu;
        for (const auto &entry : CommunityDetailScreenTestAccess::buildMenuItems(*screen, *screen->state().community))
            menu << entry.value;
        // Without a menu it is enough that its button is hidden, so the entries built for that
        // case are not compared.
        if (!c.menu.isEmpty()) {
            EXPECT_EQ(menu, c.menu);
        }
        // An application under review leaves nothing to press, so its single button only informs.
        if (c.status == QJsonValue("pending")) {
            EXPECT_FALSE(screen->actionButtons().at(0)->isEnabled());
        }
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == base; }));
    }
}

// The server refuses the founder's leaving, so the menu does not offer it.
TEST_F(CommunityDetailScreenTest, TheFoundersMenuOffersNoLeaving)
{
    CommunityDetailScreen *screen = openCommunity(1);
    testing_support::clickOnWindow(screen->moreButton());
    QMenu *menu = nullptr;
    // The menu is looked up on each try, because it may not exist yet right after the click.
    ASSERT_TRUE(waitUntil([&] {
        menu = screen->findChild<QMenu *>(QStringLiteral("communityMenu"));
        return menu && menu->isVisible();
    }));
    QStringList entries;
    // A separator has no text of its own, so it is written as a dash to make its position part of
    // the comparison.
    for (const QAction *entry : menu->actions())
        entries << (entry->isSeparator() ? QStringLiteral("—") : entry->text());
    EXPECT_EQ(entries, (QStringList{"管理社群", "查看成员", "—", "解散社群"}));
    menu->close();
}

TEST_F(CommunityDetailScreenTest, TheMenuButtonStaysClearOfTheScrollBar)
{
    CommunityDetailScreen *screen = openCommunity(1);
    const QScrollBar *bar = screen->body()->list()->verticalScrollBar();
    QWidget *window = navigator.window();
    // Converts a widget's rectangle to window coordinates. The button and the scroll bar have
    // different parents, so their own positions could not be compared.
    const auto onWindow = [window](const QWidget *w) { return QRect(w->mapTo(window, QPoint()), w->size()); };
    // A narrow, a wide and a low window, since the positions of both widgets follow from the size.
    for (const QSize size : {QSize(400, 800), QSize(1280, 800), QSize(400, 600)}) {
        navigator.resize(size);
        QCoreApplication::processEvents();
        // With a hidden bar the next two checks would prove nothing, so the test stops here.
        ASSERT_TRUE(bar->isVisible()) << "the page scrolls at " << size.width() << "x" << size.height();
        EXPECT_FALSE(onWindow(screen->moreButton()).intersects(onWindow(bar))) << size.width() << "x" << size.height();
        // Keeps the button from clearing the bar by moving far inwards. With a bar starting at x =
        // 390, the button's right edge must lie beyond 366.
        EXPECT_GT(onWindow(screen->moreButton()).right(), onWindow(bar).left() - 24) << "still at the right edge";
    }
}

TEST_F(CommunityDetailScreenTest, AnApprovalJoinAsksForAReasonAndWaitsWithoutReloading)
{
    CommunityDetailScreen *screen = openCommunity(3);
    // Both numbers are taken before joining, to show later that an application neither counts as a
    // member nor triggers a new load.
    const qint64 members = screen->state().community->memberCount;
    const qsizetype loads = backend.requestsTo("GET", "/communities/3").size();

    action(screen, QStringLiteral("加入社群"))->click();
    CommunityJoinDialog *dialog = openDialog<CommunityJoinDialog>();
    ASSERT_NE(dialog, nullptr);
    // The join counts as running while its dialog is open, which keeps a second click from opening
    // another one.
    EXPECT_FALSE(action(screen, QStringLiteral("加入社群"))->isEnabled());
    // Cancelling ends the join without a request and makes the button usable again.
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isJoinOrLeaveRunning(); }));
    EXPECT_TRUE(backend.requestsTo("POST", "/communities/3/join").isEmpty());
    EXPECT_TRUE(action(screen, QStringLiteral("加入社群"))->isEnabled());

    action(screen, QStringLiteral("加入社群"))->click();
    dialog = openDialog<CommunityJoinDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->submitButton()->click(); // an empty reason
    // The page marks the application as pending by itself. The unchanged number of loads at the
    // end proves that it did not ask the server again.
    ASSERT_TRUE(waitUntil([&] { return screen->state().community->isPending(); }));
    ASSERT_EQ(backend.requestsTo("POST", "/communities/3/join").size(), 1);
    // An empty reason is left out of the request altogether, not sent as an empty text.
    EXPECT_TRUE(backend.requestsTo("POST", "/communities/3/join").at(0).json().isEmpty());
    EXPECT_EQ(snackText(), QStringLiteral("申请已提交，等待审核"));
    ASSERT_TRUE(waitUntil([&] { return !screen->isJoinOrLeaveRunning(); }));
    // The running flag can clear before the buttons are rebuilt, so queued events get their turn
    // before the texts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(actions(screen), (QStringList{"已申请\n等待管理员审核"}));
    EXPECT_EQ(screen->state().community->memberCount, members);
    EXPECT_EQ(backend.requestsTo("GET", "/communities/3").size(), loads);
}

TEST_F(CommunityDetailScreenTest, JoiningAnOpenCommunityReloadsItAsAMemberAndARefusalChangesNothing)
{
    CommunityDetailScreen *screen = openCommunity(5);
    action(screen, QStringLiteral("加入社群"))->click();
    // The new count may show up while the load is still going on, so the end of loading is awaited
    // as well.
    ASSERT_TRUE(waitUntil([&] { return screen->state().community->memberCount == 563 && !screen->state().isLoading; }));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(actions(screen), (QStringList{"群聊", "已加入", "发动态"}));
    // A direct join shows itself through the new buttons and needs no message.
    EXPECT_TRUE(snackText().isEmpty());

    navigator.pop();
    screen = openCommunity(6); // invite only
    action(screen, QStringLiteral("加入社群"))->click();
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("该社群仅限邀请加入"));
    // The status is optional and stays unset after the refusal, so the page still treats the user
    // as a stranger.
    EXPECT_FALSE(screen->state().community->myStatus);
    // After a refusal the join action has to come back, which happens once the running flag is
    // cleared.
    ASSERT_TRUE(waitUntil([&] { return action(screen, QStringLiteral("加入社群"))->isEnabled(); }));
}

TEST_F(CommunityDetailScreenTest, LeavingRunsOnceAndARefusedLeaveKeepsTheMembership)
{
    // Holding the answer keeps the first leave under way while the second is tried. With an
    // immediate reply the two might simply run one after the other.
    backend.route("DELETE", "/communities/2/members/me",
                  FakeReply::json(QJsonObject{{"message", "已退出社群"}}).held());
    CommunityDetailScreen *screen = openCommunity(2);
    action(screen, QStringLiteral("已加入"))->click();
    // This await returns although the server has not answered, because a second leave is dropped
    // while one is running rather than queued behind it.
    testing_support::await(CommunityDetailScreenTestAccess::handleMenuAction(*screen, QStringLiteral("leave")));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    EXPECT_EQ(backend.requestsTo("DELETE", "/communities/2/members/me").size(), 1);
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !screen->isJoinOrLeaveRunning(); }));

    navigator.pop();
    screen = openCommunity(1);
    // The founder's menu has no such entry, so the action is called directly to reach the refusal
    // and show that the membership survives it.
    testing_support::await(CommunityDetailScreenTestAccess::handleMenuAction(*screen, QStringLiteral("leave")));
    EXPECT_EQ(snackText(), QStringLiteral("创始人不能退出社群，请先解散社群"));
    EXPECT_TRUE(screen->state().community->isOwner());
    EXPECT_EQ(actions(screen), (QStringList{"群聊", "已加入", "发动态"}));
}

TEST_F(CommunityDetailScreenTest, DisbandingAsksFirstAndARefusalKeepsThePage)
{
    CommunityDetailScreen *screen = openCommunity(1);
    // Started without waiting, because the method goes on when its dialog is answered, and it is
    // this test that answers it. Awaiting it here would block.
    startDetached(CommunityDetailScreenTestAccess::confirmDisband(*screen));
    ConfirmDialog *dialog = openDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("确认解散"));
    dialog->cancelButton()->click();
    QCoreApplication::processEvents();
    // Cancelling must end the method before anything is sent.
    EXPECT_TRUE(backend.requestsTo("DELETE", "/communities/1").isEmpty());

    // The second attempt is confirmed but refused by the server, whose text is shown while the
    // page stays open.
    backend.route("DELETE", "/communities/1",
                  FakeReply::json(FakeRecords::errorBody("FORBIDDEN", "社群还有未处理的举报"), 403));
    startDetached(CommunityDetailScreenTestAccess::confirmDisband(*screen));
    ASSERT_TRUE(waitUntil([&] {
        dialog = openDialog<ConfirmDialog>();
        return dialog != nullptr;
    }));
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(snackText(), QStringLiteral("社群还有未处理的举报"));
    EXPECT_EQ(navigator.currentPage(), screen);

    // Installs the demo routes again in place of the refusal above, so the third attempt goes
    // through.
    installDemoCommunities(backend, 1, [](qint64 id) { return FakeRecords::user(id); });
    startDetached(CommunityDetailScreenTestAccess::confirmDisband(*screen));
    dialog = openDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->confirmButton()->click();
    // After a successful disbanding the page closes itself and the test does not pop it.
    ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == base; }));
}

TEST_F(CommunityDetailScreenTest, TheMembersSheetListsFiftyWithRolesAndTheFoundersStar)
{
    // Member i ends up in row i - 1. The third one, in row 2, has no user record and, like those
    // after it, a role the sheet has no name for, so it tests both fallbacks at once.
    QJsonArray members;
    for (int i = 1; i <= 50; ++i)
        members.append(QJsonObject{{"user_id", i},
                                   {"role", i == 1 ? "owner" : (i == 2 ? "admin" : "guest")},
                                   {"user", i == 3 ? QJsonValue() : QJsonValue(FakeRecords::user(i))}});
    CommunityDetailScreen *screen = openCommunity(1);
    // Set after the page has loaded but before the sheet opens, since it is the sheet that asks
    // for the members.
    backend.route("GET", "/communities/1/members", FakeReply::json(QJsonObject{{"members", members}}));
    CommunityDetailScreenTestAccess::showMembers(*screen);
    CommunityMembersSheet *sheet = nullptr;
    // The sheet is searched for under the window rather than the page, and it exists before its
    // members have arrived.
    ASSERT_TRUE(waitUntil([&] {
        sheet = navigator.window()->findChild<CommunityMembersSheet *>();
        return sheet && !sheet->isLoading();
    }));
    EXPECT_EQ(sheet->heading(), QStringLiteral("成员 (50)"));
    // The number of members asked for matches the fifty rows expected below.
    EXPECT_EQ(backend.requestsTo("GET", "/communities/1/members").last().queryValue("limit"), "50");
    const QList<QWidget *> rows = sheet->findChildren<QWidget *>(QStringLiteral("memberRow"));
    ASSERT_EQ(rows.size(), 50);
    const auto roleOf = [&](int row) {
        return rows.at(row)->findChild<PlainLabel *>(QStringLiteral("memberRole"))->text();
    };
    EXPECT_EQ(roleOf(0), QStringLiteral("创始人"));
    EXPECT_EQ(roleOf(1), QStringLiteral("管理员"));
    // The role "guest" falls back to the plain member label.
    EXPECT_EQ(roleOf(2), QStringLiteral("成员"));
    const auto nameOf = [&](int row) {
        return rows.at(row)->findChild<PlainLabel *>(QStringLiteral("memberName"))->text();
    };
    EXPECT_EQ(nameOf(0), QStringLiteral("用户1")) << "the display name, not the login name";
    EXPECT_EQ(nameOf(2), QStringLiteral("用户")) << "a member without user data";
    // The star marks the founder's row, and the admin in the next row must not get one.
    EXPECT_NE(rows.at(0)->findChild<QWidget *>(QStringLiteral("ownerStar")), nullptr);
    EXPECT_EQ(rows.at(1)->findChild<QWidget *>(QStringLiteral("ownerStar")), nullptr);
}

TEST_F(CommunityDetailScreenTest, SortChipsAndPullToRefreshKeepTheChosenOrder)
{
    CommunityDetailScreen *screen = openCommunity(1);
    // The latest order puts 901 first and the hot order 903, so the first id tells which order is
    // shown.
    EXPECT_EQ(screen->state().posts.at(0).id, 901);
    screen->body()->list()->rowWidget(1)->findChild<QPushButton *>(QStringLiteral("hotChip"))->click();
    // The chosen order may change before its posts arrive, so the end of loading is part of the
    // condition.
    ASSERT_TRUE(
        waitUntil([&] { return screen->state().sortBy == QLatin1String("hot") && !screen->state().isPostsLoading; }));
    EXPECT_EQ(screen->state().posts.at(0).id, 903); // the most liked first
    // Counted after the switch, so the refresh has to add exactly one more request to the hot
    // list. Falling back to the latest order would leave this count unchanged.
    const qsizetype hot = backend.requestsTo("GET", "/communities/1/hot-posts").size();
    screen->body()->list()->refresh();
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("GET", "/communities/1/hot-posts").size() == hot + 1; }));
    ASSERT_TRUE(settled(screen));
    EXPECT_EQ(screen->state().sortBy, QStringLiteral("hot"));
}

TEST_F(CommunityDetailScreenTest, PublishingFromThePageReloadsTheLatestPostsOnlyWhenAPostWasMade)
{
    CommunityDetailScreen *screen = openCommunity(1);
    // Started without waiting, because the method continues once the opened page is closed and
    // hands back its result.
    startDetached(CommunityDetailScreenTestAccess::navigateToCreatePost(*screen));
    ASSERT_TRUE(waitUntil([&] { return currentRoute() == QLatin1String("/create-post"); }));
    EXPECT_EQ(RecordingPages::detailOf(navigator.currentPage()), QStringLiteral("1/上海漫展同好会/-"));
    // Counted while the publishing page is open, so the loads of the community page itself are
    // already included.
    const qsizetype loads = backend.requestsTo("GET", "/posts/").size();
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == screen; }));
    // A wrongly started reload would be sent from queued events, so they run before the count is
    // compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(backend.requestsTo("GET", "/posts/").size(), loads);

    startDetached(CommunityDetailScreenTestAccess::navigateToCreatePost(*screen));
    ASSERT_TRUE(waitUntil([&] { return currentRoute() == QLatin1String("/create-post"); }));
    // The value true passed back by the pop reports that a post was made. The plain pop above
    // carries no result and causes no reload.
    navigator.pop(QVariant(true));
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("GET", "/posts/").size() == loads + 1; }));
}

TEST_F(CommunityDetailScreenTest, ALikeRunsOncePerPostAndARefusalIsUndoneOnlyWhileStillShown)
{
    // The held refusal leaves time to see the count raised in advance and to try a second like
    // meanwhile.
    backend.route("POST", "/posts/901/like",
                  FakeReply::json(FakeRecords::errorBody("LIKE_LIMIT", "点赞太频繁"), 429).held());
    CommunityDetailScreen *screen = openCommunity(1);
    const Post post = screen->state().posts.at(0);
    ASSERT_EQ(post.id, 901);
    startDetached(CommunityDetailScreenTestAccess::togglePostLike(*screen, post));
    // A second like for the same post, started while the first waits for its answer, is dropped.
    // The single request counted below shows this.
    startDetached(CommunityDetailScreenTestAccess::togglePostLike(*screen, post));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // The page raises the count before the server has answered.
    EXPECT_EQ(screen->state().posts.at(0).likeCount, post.likeCount + 1);
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLikeRunning(901); }));
    EXPECT_EQ(backend.requestsTo("POST", "/posts/901/like").size(), 1);
    // The refusal takes the raised count back to the value copied before the like.
    EXPECT_EQ(screen->state().posts.at(0).likeCount, post.likeCount);
    // The liked mark is optional, and an unset one counts as not liked.
    EXPECT_FALSE(screen->state().posts.at(0).isLiked.value_or(false));
    EXPECT_EQ(snackText(), QStringLiteral("点赞太频繁"));

    // A like accepted elsewhere reaches the page; a refusal arriving later leaves it.
    backend.route("POST", "/posts/902/like", FakeReply::json(FakeRecords::errorBody("SERVER_ERROR", "忙"), 500).held());
    startDetached(CommunityDetailScreenTestAccess::togglePostLike(*screen, screen->state().posts.at(1)));
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    // Reports a newer count for the post while the page's own request is still held, so the page
    // no longer shows the value its like had set.
    PostInteractionNotifier::instance().notifyLikeChanged(902, false, 30);
    ASSERT_TRUE(waitUntil([&] { return screen->state().posts.at(1).likeCount == 30; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !screen->isLikeRunning(902); }));
    // Undoing the like here would overwrite the newer count of 30 with an older one, so the late
    // refusal must leave it alone.
    EXPECT_EQ(screen->state().posts.at(1).likeCount, 30);
}

TEST_F(CommunityDetailScreenTest, AFailedFirstLoadShowsTheFailureTextAndOnlyTheWayBack)
{
    // Valid JSON with a number in place of the community, so the request succeeds and the failure
    // arises when the answer is read.
    backend.route("GET", "/communities/3", FakeReply::json(QJsonObject{{"community", 7}}));
    // Opened directly, because the fixture's helper waits for a loaded list that cannot appear
    // here.
    auto *screen = open(new CommunityDetailScreen(3), QStringLiteral("/communities/3"));
    ASSERT_TRUE(waitUntil([&] { return screen->mainViewKind() == QLatin1String("error"); }));
    EXPECT_EQ(screen->mainView()->findChild<PlainLabel *>(QStringLiteral("failureText"))->text(),
              QStringLiteral("加载失败: 社群加载失败，请重试"));
    EXPECT_TRUE(screen->overlay()->isVisible()) << "no system back on the desktop: the page keeps its own";
    // Without a community there is no role to build a menu from, so just the way back remains.
    EXPECT_FALSE(screen->moreButton()->isVisible());
}

TEST_F(CommunityDetailScreenTest, StackedPagesOfTwoCommunitiesKeepTheirOwnStateAndActOnTheirOwnId)
{
    CommunityDetailScreen *first = openCommunity(2);
    // Opened on top without closing the first, so both pages are alive and could disturb each
    // other if they shared state.
    auto *second = open(new CommunityDetailScreen(5), QStringLiteral("/communities/5"));
    ASSERT_TRUE(settled(second));
    action(second, QStringLiteral("加入社群"))->click();
    ASSERT_TRUE(waitUntil([&] { return second->state().community->isMember() && !second->state().isLoading; }));
    // The first page must still hold its own community after the join and reload above it.
    EXPECT_EQ(first->state().community->id, 2);
    EXPECT_EQ(first->state().community->name, QStringLiteral("手办交流群"));
    EXPECT_EQ(backend.requestsTo("POST", "/communities/5/join").size(), 1);
    EXPECT_TRUE(backend.requestsTo("POST", "/communities/2/join").isEmpty());

    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == first; }));
    // Run after the upper page has gone, to show that the first page still acts on community 2 and
    // not on the one visited last.
    testing_support::await(CommunityDetailScreenTestAccess::handleMenuAction(*first, QStringLiteral("leave")));
    EXPECT_EQ(backend.requestsTo("DELETE", "/communities/2/members/me").size(), 1);
    EXPECT_TRUE(backend.requestsTo("DELETE", "/communities/5/members/me").isEmpty());
}

} // namespace
