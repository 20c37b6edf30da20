/*
 * Checks the profile page of user 7 as signed-in user 1 sees it: header, friend actions, blocking,
 * post tabs, likes and the friend counter. A test scripts the fake server's routes, opens the
 * screen under host, acts on it, and compares what the screen shows with the requests the server
 * recorded. Setting a route again replaces its answer, which is how tests change the server
 * midway. Answers are shared for a while, so tests move the fixture's clock 31 seconds on where a
 * fresh read is wanted. Requests finish through the event loop, so results are awaited with
 * waitUntil.
 */
#include "screens/profile/user_profile_screen.h"

#include "config/theme_palette.h"
#include "platform/providers/provider_container.h"
#include "platform/ui/overlays/confirm_dialog.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/auth/account_scope.h"
#include "providers/conversations/conversation_list_reload.h"
#include "providers/feed/post_interaction_notifier.h"
#include "providers/profile/friendship_notifier.h"
#include "screens/profile/user_profile_action_row.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/social_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"
#include "widgets/post/karvo_like_button.h"
#include "widgets/post/karvo_post_action_bar.h"
#include "widgets/post/post_card.h"
#include "widgets/post/rich_text_content.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::waitUntil;
using Tab = UserProfileScreen::Tab;

// Retries the counters as their error row does.
class UserProfileScreenTestAccess {
public:
    // The class stands outside the unnamed namespace so that a header can name it as a friend;
    // inside, it would be a type of this file alone.
    static void retryStats(UserProfileScreen &screen) { screen._retryStats(); }
};

namespace {

// The routes below spell this id out as /7, so the constant and the paths have to change together.
constexpr qint64 kViewedId = 7;

// A post by the viewed user. The two like fields are overwritten so that a test starts from an
// exact count and state instead of the record's defaults.
QJsonObject postJson(qint64 id, qint64 likeCount, bool liked)
{
    QJsonObject post = FakeRecords::post(id, kViewedId);
    post.insert("like_count", likeCount);
    post.insert("is_liked", liked);
    return post;
}

class UserProfileScreenTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        installSocialRoutes(backend);
        installPostRoutes(backend);
        // The base the friend count assertions start from: accepting a request gives 6,
        // unfriending gives 4, and a sent, withdrawn or rejected request leaves 5.
        backend.route("GET", "/friends/count/7", FakeReply::json(QJsonObject{{"friend_count", 5}}));
        host.resize(400, 800);
        // Screens are created as children of host, so the container with its overrides is attached
        // here before the first of them exists.
        container.attachTo(&host);
    }

    // What the opener holds: an e-mail the user chose to show and a join date.
    static User opener()
    {
        // There is no display_name here. The header therefore starts with the username, and a
        // display name appearing later shows that the server's detail has arrived.
        return User::fromJson(QJsonObject{{"id", kViewedId},
                                          {"username", "linxi"},
                                          {"email", "linxi@karvo.test"},
                                          {"show_email", true},
                                          {"created_at", "2026-01-02T03:04:05"}});
    }

    UserProfileScreen *openScreen(const User &user = opener())
    {
        // host owns the screen and would delete it at the end of the test; the tests that open
        // several in a loop delete each one themselves.
        auto *screen = new UserProfileScreen(user, &host);
        screen->resize(400, 800);
        host.show();
        screen->show();
        return screen;
    }

    // Returns once the status check, the counters and the posts tab have finished loading. The
    // user detail and the block list are not waited for, so tests that depend on those wait again
    // themselves.
    UserProfileScreen *openSettled()
    {
        UserProfileScreen *screen = openScreen();
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and can't
        // be used in a function that returns a pointer.
        EXPECT_TRUE(waitUntil([&] {
            return screen->friendStatusChecked() && !screen->isLoadingStats() && !screen->isLoading(Tab::posts);
        }));
        return screen;
    }

    void answerStatus(const QJsonObject &status) { backend.route("GET", "/friends/status/7", FakeReply::json(status)); }

    // The action row is rebuilt for each status read: its button is clicked once it is laid out where
    // the user sees it.
    static void clickActionOnceShown(UserProfileScreen *screen, const char *label)
    {
        QPushButton *button = nullptr;
        // The button is looked up again on each poll, since a rebuild of the row can replace the
        // one found before. Callers wrap this helper in ASSERT_NO_FATAL_FAILURE, as a failed
        // ASSERT here leaves just the helper and not the test.
        ASSERT_TRUE(waitUntil([&] {
            button = screen->actionRow()->button(QString::fromUtf8(label));
            return button && testing_support::reachableAtCentre(button);
        }));
        testing_support::clickThroughWindow(button);
    }

    QString snackText(QWidget *screen)
    {
        // With no bar on screen the result is an empty string, so a comparison fails with readable
        // text instead of a null pointer.
        SnackBar *bar = SnackBarHost::of(screen).current();
        return bar ? bar->text() : QString();
    }

    QWidget host;
    // Counts the calls the screen's code makes to reload the conversation list; the override below
    // replaces the reload itself.
    int conversationReloads = 0;
    // User 1 is the signed-in user throughout. Requests with sender_id 1 are therefore outgoing,
    // and those with sender_id 7 are incoming.
    ProviderContainer container{{signedInUserIdProvider.overrideWithValue(std::optional<qint64>(1)),
                                 conversationListReloadProvider.overrideWithValue([this] { ++conversationReloads; })}};
};

TEST_F(UserProfileScreenTest, ShowsNoEmailOrJoinDateOfTheOpenersRecordUntilTheServerSendsThem)
{
    // The detail answer is held back so the test can look at the page while it has nothing but the
    // opener's record.
    backend.route("GET", "/auth/users/7",
                  FakeReply::json(QJsonObject{{"id", kViewedId},
                                              {"username", "linxi"},
                                              {"display_name", "林溪"},
                                              {"email", "linxi@karvo.test"},
                                              {"show_email", true},
                                              {"created_at", "2026-01-02T03:04:05"}})
                      .held());
    UserProfileScreen *screen = openSettled();
    // The opener's record said show_email true, yet the screen holds no value at all: the setting
    // counts as unknown until the server has answered.
    EXPECT_FALSE(screen->user().showEmail.has_value());
    EXPECT_EQ(screen->headerTexts(),
              QStringList({"linxi", "@linxi", "已加入", "5 位好友"})); // named by the username, no e-mail

    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return screen->user().displayName.has_value(); }));
    const QStringList shown = screen->headerTexts();
    // The display name takes the first place from the username, and the e-mail slips in as the
    // third entry, which moves the join line to index 3.
    EXPECT_EQ(shown.mid(0, 3), QStringList({"林溪", "@linxi", "linxi@karvo.test"}));
    // Checking the ending alone leaves the form of the date out of the test. Before the detail
    // came, the entry was the bare "已加入" without a date.
    EXPECT_TRUE(shown.at(3).endsWith(QStringLiteral(" 加入"))) << shown.at(3).toStdString();
}

TEST_F(UserProfileScreenTest, IgnoresADetailOfAnotherUser)
{
    // The request asks for user 7 but the answer describes user 8. Taking it over would turn the
    // open page into another person's profile.
    backend.route("GET", "/auth/users/7", FakeReply::json(FakeRecords::user(8)));
    UserProfileScreen *screen = openSettled();
    ASSERT_TRUE(waitUntil([&] { return !backend.requestsTo("GET", "/auth/users/7").isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->user().id, kViewedId);
    EXPECT_EQ(screen->user().username, QStringLiteral("linxi"));
}

// Each relation the status check can report, the row it offers, and what its
// main button does once the server agreed.
TEST_F(UserProfileScreenTest, EachFriendStatusOffersItsRowAndItsActionChangesItOnlyAfterTheServerAgreed)
{
    struct Case {
        // Shown through SCOPED_TRACE, so a failure inside the loop says which case it belongs to.
        const char *name;
        QJsonObject status;
        // What the page makes of the server's answer. It need not be the server's word: an
        // incoming request is sent as "pending" but shown as received.
        UserFriendStatus shown;
        std::optional<qint64> requestId;
        const char *button;
        QByteArray method;
        QString path;
        UserFriendStatus after;
        qint64 friendsAfter;
        // An empty string means that the case makes no check of the snack bar.
        const char *snack;
    };
    // Who sent a pending request decides its reading: sender 1 is the signed-in user, so it can be
    // withdrawn, while sender 7 makes it one to accept or reject. That is why received appears
    // twice, once for each of its buttons.
    const QList<Case> cases{
        {"none",
         {{"status", "none"}},
         UserFriendStatus::none,
         std::nullopt,
         "添加好友",
         "POST",
         "/friends/request",
         UserFriendStatus::pending,
         5,
         "好友请求已发送"},
        {"pending out",
         {{"status", "pending"}, {"friendship", QJsonObject{{"id", 31}, {"sender_id", 1}}}},
         UserFriendStatus::pending,
         31,
         "撤销请求",
         "DELETE",
         "/friends/request/31",
         UserFriendStatus::none,
         5,
         ""},
        {"pending in, accepted",
         {{"status", "pending"}, {"friendship", QJsonObject{{"id", 32}, {"sender_id", kViewedId}}}},
         UserFriendStatus::received,
         32,
         "接受",
         "POST",
         "/friends/request/32/accept",
         UserFriendStatus::friends,
         6,
         "你们已成为好友！"},
        {"pending in, rejected",
         {{"status", "pending"}, {"friendship", QJsonObject{{"id", 33}, {"sender_id", kViewedId}}}},
         UserFriendStatus::received,
         33,
         "拒绝",
         "POST",
         "/friends/request/33/reject",
         UserFriendStatus::none,
         5,
         ""},
        {"friends",
         {{"status", "accepted"}},
         UserFriendStatus::friends,
         std::nullopt,
         "已互为好友",
         "DELETE",
         "/friends/7",
         UserFriendStatus::none,
         4,
         ""},
    };
    // Id 77 occurs nowhere else, so finding it on the screen afterwards proves that the id came
    // from this answer.
    backend.route("POST", "/friends/request",
                  FakeReply::json(QJsonObject{{"friendship", QJsonObject{{"id", 77}, {"status", "pending"}}}}));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answerStatus(c.status);
        clock.advance(std::chrono::seconds(31)); // past the shared answer of the last screen's status check
        UserProfileScreen *screen = openSettled();
        EXPECT_EQ(screen->friendStatus(), c.shown);
        EXPECT_EQ(screen->friendRequestId(), c.requestId);
        EXPECT_FALSE(screen->actionRow()->isWaiting());
        QPushButton *button = screen->actionRow()->button(QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr);

        // Taken before the click, so that the check below is for exactly one more request,
        // whatever the server has recorded so far.
        const qsizetype before = backend.requestsTo(c.method, c.path).size();
        button->click();
        // Unfriending is the one case that asks first. The request goes out after the dialog is
        // confirmed, so the test has to find and answer the dialog.
        if (c.after == UserFriendStatus::none && c.shown == UserFriendStatus::friends) {
            ConfirmDialog *dialog = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                const QList<ConfirmDialog *> open = screen->findChildren<ConfirmDialog *>();
                dialog = open.isEmpty() ? nullptr : open.first();
                return dialog != nullptr;
            }));
            EXPECT_EQ(screen->friendStatus(), UserFriendStatus::friends); // nothing asked before the answer
            dialog->confirmButton()->click();
        }
        if (c.shown != UserFriendStatus::friends) { // the unfriend answer comes back through the dialog's event
            EXPECT_TRUE(screen->actionRow()->isWaiting());
        }
        EXPECT_EQ(screen->friendStatus(), c.shown); // unchanged until the server agreed
        // Both conditions are needed. The request is recorded before its answer is handled, and
        // after unfriending the loading flag may not be set yet when the wait begins.
        ASSERT_TRUE(waitUntil(
            [&] { return backend.requestsTo(c.method, c.path).size() == before + 1 && !screen->isActionLoading(); }));

        EXPECT_EQ(screen->friendStatus(), c.after);
        EXPECT_EQ(screen->friendCount(), c.friendsAfter);
        // Only a newly sent request leaves an id to act on later. In the other cases the request
        // has been answered or withdrawn or there was none, and an id left behind would point at
        // nothing.
        if (c.after == UserFriendStatus::pending) {
            EXPECT_EQ(screen->friendRequestId(), 77);
        } else {
            EXPECT_FALSE(screen->friendRequestId().has_value());
        }
        if (*c.snack) {
            EXPECT_EQ(snackText(screen), QString::fromUtf8(c.snack));
        }
        // Removed before the next case changes the status route, so one screen at a time lives
        // under host and reacts to the answers.
        delete screen;
    }
    EXPECT_EQ(conversationReloads, 1); // only accepting opens a conversation
}

// A profile shown to friends only says so instead of "还没有发布帖子"; a
// user the signed-in user blocked is offered "取消屏蔽" and no friend actions.
// Withdrawing a request is the quiet choice: its outlined button reads in the
// secondary text colour, other outlined buttons in the primary one.
TEST(UserProfileActionRowTest, OnlyTheWithdrawButtonReadsInTheSecondaryColour)
{
    // The row is tested by itself, with no fixture, server or screen around it, since the style
    // follows from the status passed to show().
    UserProfileActionRow row;
    for (const auto &[status, text, colour] :
         {std::tuple{UserFriendStatus::pending, "撤销请求", AppColors::textSecondary()},
          std::tuple{UserFriendStatus::friends, "已互为好友", AppColors::textPrimary()}}) {
        SCOPED_TRACE(text);
        row.show(status, false);
        QPushButton *button = row.button(QString::fromUtf8(text));
        ASSERT_NE(button, nullptr);
        // QColor::name() gives the form #rrggbb, so the button's style sheet has to spell its text
        // colour the same way for this to match.
        EXPECT_TRUE(button->styleSheet().contains(QStringLiteral("color: ") + colour.name()))
            << button->styleSheet().toStdString();
    }
}

TEST_F(UserProfileScreenTest, AFriendsOnlyProfileSaysSoAndABlockedUserIsOfferedOnlyUnblock)
{
    // Two reasons to show no posts hold at once here: the server refuses them to non-friends, and
    // the viewer has blocked the user. The block is the one shown first; the refusal surfaces
    // after the unblock.
    backend.route("GET", "/posts/user/7",
                  FakeReply::json(FakeRecords::errorBody("PROFILE_NOT_VISIBLE", "该用户仅对好友可见"), 403));
    // This answer goes on listing user 7 after the unblock, so the change of the action row
    // further down can't come from reading the list again.
    backend.route(
        "GET", "/blocks",
        FakeReply::json(QJsonObject{{"blocked_users", QJsonArray{FakeRecords::user(kViewedId)}}, {"total", 1}}));
    answerStatus({{"status", "none"}});
    UserProfileScreen *screen = openSettled();
    const auto shownTexts = [screen] {
        QStringList texts;
        // Labels that are hidden, or sit in a hidden parent, are skipped, because the question is
        // what the user can read right now.
        for (QLabel *label : screen->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        return texts;
    };
    // The block says why nothing shows; a view added to the shown page shows on the next turn of the loop.
    ASSERT_TRUE(waitUntil([&] { return shownTexts().contains(QStringLiteral("已屏蔽该用户")); }));
    EXPECT_EQ(screen->tabContentKind(), QStringLiteral("blocked"));
    EXPECT_FALSE(shownTexts().contains(QStringLiteral("还没有发布帖子")));

    ASSERT_TRUE(waitUntil([&] { return screen->actionRow()->button(QStringLiteral("取消屏蔽")) != nullptr; }));
    EXPECT_EQ(screen->actionRow()->button(QStringLiteral("添加好友")), nullptr);
    // The second press must not send another unblock; the number of DELETE requests is checked to
    // be 1 below.
    testing_support::doubleClickInWindow(screen->actionRow()->button(QStringLiteral("取消屏蔽")));
    ASSERT_TRUE(waitUntil([&] { return screen->actionRow()->button(QStringLiteral("添加好友")) != nullptr; }));
    // Unblocked, the profile shows only to friends.
    ASSERT_TRUE(waitUntil([&] { return shownTexts().contains(QStringLiteral("仅好友可见")); }));
    EXPECT_EQ(screen->tabContentKind(), QStringLiteral("hidden"));
    EXPECT_EQ(backend.requestsTo("DELETE", "/blocks/7").size(), 1);
    // Only the beginning is compared, which leaves the name that follows it out of the test.
    EXPECT_TRUE(snackText(screen).startsWith(QStringLiteral("已取消屏蔽 "))) << snackText(screen).toStdString();
}

// The server's block of the viewed user: while it stands, the user's posts are
// withheld; the block list and the posts follow the unblock.
TEST_F(UserProfileScreenTest, ABlockedProfilesMenuOffersUnblockAfterWhichThePostsShow)
{
    // The handlers are stored in the backend, which outlives this test's body, so the flag they
    // share is held by a shared_ptr and not taken by reference to a local.
    auto blocked = std::make_shared<bool>(true);
    backend.route("GET", "/blocks", [blocked](const RecordedRequest &) {
        // One flag drives all three routes: while it is set the list holds user 7 with a total of
        // 1 and there are no posts; after the DELETE the list is empty with a total of 0 and posts
        // 801 and 802 appear.
        const QJsonArray users = *blocked ? QJsonArray{FakeRecords::user(kViewedId)} : QJsonArray{};
        return FakeReply::json(QJsonObject{{"blocked_users", users}, {"total", users.size()}});
    });
    backend.route("DELETE", "/blocks/7", [blocked](const RecordedRequest &) {
        *blocked = false;
        return FakeReply::json(QJsonObject{});
    });
    backend.route("GET", "/posts/user/7", [blocked](const RecordedRequest &) {
        const QJsonArray posts = *blocked ? QJsonArray{} : QJsonArray{postJson(801, 0, false), postJson(802, 0, false)};
        return FakeReply::json(QJsonObject{{"posts", posts}});
    });
    answerStatus({{"status", "none"}});
    UserProfileScreen *screen = openSettled();
    ASSERT_TRUE(waitUntil([&] { return screen->actionRow()->button(QStringLiteral("取消屏蔽")) != nullptr; }));
    EXPECT_EQ(screen->tabContentKind(), QStringLiteral("blocked")) << "a blocked profile says so, not \"no posts\"";

    testing_support::clickThroughWindow(screen->findChild<QPushButton *>(QStringLiteral("profileMoreButton")));
    QStringList offered;
    QWidget *unblockRow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // Cleared on each poll, so that texts gathered in an earlier round don't pile up with
        // those of the current one.
        offered.clear();
        // The search starts at host and not at the screen, because the sheet's rows need not be
        // children of the page.
        for (QWidget *row : host.findChildren<QWidget *>(QStringLiteral("plindorOption"))) {
            if (!row->isVisible())
                continue;
            for (QLabel *label : row->findChildren<QLabel *>()) {
                offered << label->text();
                if (label->text() == QStringLiteral("取消屏蔽"))
                    unblockRow = row;
            }
        }
        return !offered.isEmpty();
    }));
    // QStringList::contains compares whole entries, so "取消屏蔽" in the list does not count as a
    // match for "屏蔽".
    EXPECT_FALSE(offered.contains(QStringLiteral("屏蔽"))) << offered.join(u'|').toStdString();
    ASSERT_NE(unblockRow, nullptr) << offered.join(u'|').toStdString();
    testing_support::clickThroughWindow(unblockRow);

    ASSERT_TRUE(waitUntil([&] { return screen->actionRow()->button(QStringLiteral("添加好友")) != nullptr; }));
    EXPECT_FALSE(*blocked);
    // Nothing has reloaded the page by hand: the unblock itself has to bring the posts in, and the
    // wait covers that further request.
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 2; })) << screen->tabContentKind().toStdString();
    EXPECT_EQ(screen->cards().at(0)->post().id, 801);
}

// Both "⋯" of a profile open its choices where the user looks: in a wide
// window as a menu just below the button (above it where the window has no
// room below), in a narrow one as the sheet from
// the window's foot.
TEST_F(UserProfileScreenTest, TheDotsOpenAMenuBesideThemInAWideWindowAndTheSheetInANarrowOne)
{
    answerStatus({{"status", "accepted"}});
    UserProfileScreen *screen = openSettled();
    // The test looks for an active popup and sends keys through the window, so the window is made
    // active first.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_TRUE(waitUntil([&] { return screen->findChild<QPushButton *>(QStringLiteral("profileRowMore")); }));
    // The texts of the sheet's visible rows, in order. An empty list doubles as the sign that no
    // sheet is open.
    const auto sheetChoices = [&] {
        QStringList offered;
        for (QWidget *row : host.findChildren<QWidget *>(QStringLiteral("plindorOption")))
            if (row->isVisible())
                for (QLabel *label : row->findChildren<QLabel *>())
                    offered << label->text();
        return offered;
    };
    struct Case {
        const char *button;
        QStringList offered;
    };
    // The two buttons offer different lists, and the order of the entries counts, as both lists
    // are compared whole.
    const Case cases[] = {{"profileMoreButton", {"举报用户", "屏蔽"}},
                          {"profileRowMore", {"举报用户", "屏蔽用户", "取消关注"}}};
    // The same screen is resized between the rounds, so the form of the choices has to follow the
    // window's size at the moment of the click, not the size at which the page was built.
    for (const QSize size : {QSize(700, 500), QSize(400, 800)}) {
        host.resize(size);
        screen->resize(size);
        // Lets the new size reach the layouts, so the buttons are clicked where they now are.
        QCoreApplication::processEvents();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.button) + (size.width() == 700 ? " wide" : " narrow"));
            auto *button = screen->findChild<QPushButton *>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            testing_support::clickThroughWindow(button);
            if (size.width() == 700) {
                ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                // Below the dots where the window has room for it, else just above them.
                const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
                // In window coordinates, with a height of 500: dots ending at y 460 and a menu 80
                // high would reach 540, so it doesn't fit below. With dots ending at 100 it
                // reaches 180 and does fit.
                const bool fitsBelow = below.y() + menu->height() <= host.mapToGlobal(QPoint(0, host.height())).y();
                // In the second case the menu's own height is taken off the button's top edge, so
                // that the menu's foot touches the dots.
                EXPECT_EQ(menu->pos(), fitsBelow ? below : button->mapToGlobal(QPoint(0, -menu->height())));
                QStringList offered;
                for (const QAction *action : menu->actions())
                    offered << action->text();
                EXPECT_EQ(offered, c.offered);
                EXPECT_TRUE(sheetChoices().isEmpty());
                menu->close();
                // The popup has to be gone before the next case, or its wait would find this menu
                // and compare the wrong entries.
                ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
            } else {
                ASSERT_TRUE(waitUntil([&] { return sheetChoices() == c.offered; }))
                    << sheetChoices().join(u'|').toStdString();
                EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
                // Escape closes the sheet, and the wait for an empty list keeps its rows out of
                // the next case's reading.
                testing_support::keyThroughWindow(&host, Qt::Key_Escape);
                ASSERT_TRUE(waitUntil([&] { return sheetChoices().isEmpty(); }));
            }
        }
    }
}

TEST_F(UserProfileScreenTest, ARefusedFriendActionLeavesTheRelationAndSaysWhy)
{
    answerStatus({{"status", "pending"}, {"friendship", QJsonObject{{"id", 32}, {"sender_id", kViewedId}}}});
    // A 400 with a reason: the request still stands as far as the page knows, so relation, id,
    // count and button all stay as they were and the server's text is shown.
    backend.route("POST", "/friends/request/32/accept",
                  FakeReply::json(FakeRecords::errorBody("REQUEST_GONE", "好友申请已失效"), 400));
    UserProfileScreen *screen = openSettled();
    screen->actionRow()->button(QStringLiteral("接受"))->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isActionLoading(); }));
    EXPECT_EQ(screen->friendStatus(), UserFriendStatus::received);
    EXPECT_EQ(screen->friendRequestId(), 32);
    EXPECT_EQ(screen->friendCount(), 5);
    EXPECT_EQ(snackText(screen), QStringLiteral("好友申请已失效"));
    EXPECT_NE(screen->actionRow()->button(QStringLiteral("接受")), nullptr);
    // Accepting is what reloads the conversations, and a refused accept must not do so.
    EXPECT_EQ(conversationReloads, 0);
}

// A request answered elsewhere since the page read it: the server refuses the
// page's action with a 404 and its reason, which the page shows, and the row
// then offers what the server holds.
TEST_F(UserProfileScreenTest, AFriendActionOnARequestAnsweredElsewhereSaysWhyAndShowsTheServersRelation)
{
    struct Case {
        const char *button;
        // 7 makes the request an incoming one, with accept and reject; 1 makes it the signed-in
        // user's own, with withdraw.
        qint64 senderId;
        QByteArray method;
        QString path;
        // The status the server reports once the action has been refused, as left by whoever
        // answered the request elsewhere.
        const char *heldAfter;
        const char *buttonAfter;
        UserFriendStatus after;
    };
    const Case cases[] = {
        {"接受", kViewedId, "POST", "/friends/request/32/accept", "accepted", "已互为好友", UserFriendStatus::friends},
        {"拒绝", kViewedId, "POST", "/friends/request/32/reject", "none", "添加好友", UserFriendStatus::none},
        {"撤销请求", 1, "DELETE", "/friends/request/32", "accepted", "已互为好友", UserFriendStatus::friends},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        // The server's current status, shared by the read and the action route. It starts as
        // pending, so the page opens with a button that is about to be out of date.
        auto held = std::make_shared<QString>(QStringLiteral("pending"));
        const qint64 sender = c.senderId;
        backend.route("GET", "/friends/status/7", [held, sender](const RecordedRequest &) {
            if (*held != QLatin1String("pending"))
                return FakeReply::json(QJsonObject{{"status", *held}});
            return FakeReply::json(
                QJsonObject{{"status", "pending"}, {"friendship", QJsonObject{{"id", 32}, {"sender_id", sender}}}});
        });
        const QString answeredElsewhere = QString::fromUtf8(c.heldAfter);
        // The change happens inside the refusal. The page has thus certainly read "pending"
        // before, and it can learn the new status only by asking again after the 404.
        backend.route(c.method, c.path, [held, answeredElsewhere](const RecordedRequest &) {
            *held = answeredElsewhere;
            return FakeReply::json(QJsonObject{{"detail", QStringLiteral("好友申请不存在")}}, 404);
        });
        clock.advance(std::chrono::seconds(31)); // past the status kept for the last case's page
        UserProfileScreen *screen = openSettled();
        ASSERT_NO_FATAL_FAILURE(clickActionOnceShown(screen, c.button));
        ASSERT_TRUE(waitUntil([&] { return backend.requestsTo(c.method, c.path).size() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return !screen->isActionLoading(); }));
        EXPECT_EQ(snackText(screen), QStringLiteral("好友申请不存在"));
        // The new relation comes from a further read after the refusal, so status and button are
        // awaited together and not checked right after the action ends.
        EXPECT_TRUE(waitUntil([&] {
            return screen->friendStatus() == c.after
                   && screen->actionRow()->button(QString::fromUtf8(c.buttonAfter)) != nullptr;
        }));
        delete screen;
        // Empties the record so that each case counts its own requests from zero.
        backend.clearRequests();
    }
}

// The server's side of one relation: what the status and count reads answer,
// changed by the friend writes as the server changes it.
struct ServerRelation {
    QString status; // "none", "received" (request 32 from the viewed user) or "accepted"
    qint64 friends = 5;

    // self must own the very object this is called on. The handlers capture it and so keep the
    // state alive for as long as the backend holds them.
    void install(FakeBackend &backend, const std::shared_ptr<ServerRelation> &self)
    {
        backend.route("GET", "/friends/status/7", [self](const RecordedRequest &) {
            // "received" exists only in this struct. To the client it goes out as "pending" with
            // sender 7, and the page works out the direction from that.
            if (self->status != QLatin1String("received"))
                return FakeReply::json(QJsonObject{{"status", self->status}});
            const QJsonObject friendship{{"id", 32}, {"sender_id", kViewedId}, {"receiver_id", 1}};
            return FakeReply::json(QJsonObject{{"status", "pending"}, {"friendship", friendship}});
        });
        backend.route("GET", "/friends/count/7", [self](const RecordedRequest &) {
            return FakeReply::json(QJsonObject{{"friend_count", self->friends}});
        });
        // Builds the handler for either answer. From "received" with 5 friends, accepting gives
        // "accepted" and 6, rejecting gives "none" and 5. A second answer meets a status that is
        // no longer "received" and gets the 404.
        const auto answerRequest = [self](bool accepted) {
            return [self, accepted](const RecordedRequest &) {
                if (self->status != QLatin1String("received"))
                    return FakeReply::json(QJsonObject{{"detail", QStringLiteral("好友申请不存在")}}, 404);
                self->status = accepted ? QStringLiteral("accepted") : QStringLiteral("none");
                self->friends += accepted ? 1 : 0;
                return FakeReply::json(QJsonObject{{"id", 32}});
            };
        };
        backend.route("POST", "/friends/request/32/accept", answerRequest(true));
        backend.route("POST", "/friends/request/32/reject", answerRequest(false));
        backend.route("DELETE", "/friends/7", [self](const RecordedRequest &) {
            self->status = QStringLiteral("none");
            self->friends -= 1;
            return FakeReply::json(QJsonObject{});
        });
        // The viewed user shows posts to friends only.
        backend.route("GET", "/posts/user/7", [self](const RecordedRequest &) {
            // The posts depend on the same status as the friend actions, so a test can see whether
            // the page reads them again after a change.
            if (self->status != QLatin1String("accepted"))
                return FakeReply::json(FakeRecords::errorBody("PROFILE_NOT_VISIBLE", "该用户仅对好友可见"), 403);
            return FakeReply::json(
                QJsonObject{{"posts", QJsonArray{postJson(801, 0, false), postJson(802, 0, false)}}});
        });
    }
};

// A friendship begun or ended shows on the profile at once: the posts only
// friends see and the friend count, whether the change was made on this page
// or elsewhere in the session (the friend requests page).
TEST_F(UserProfileScreenTest, AFriendChangeShowsWhatItOpensOrClosesAtOnce)
{
    auto server = std::make_shared<ServerRelation>();
    server->status = QStringLiteral("received");
    server->install(backend, server);
    UserProfileScreen *screen = openSettled();
    ASSERT_EQ(screen->tabContentKind(), QStringLiteral("hidden"));
    // Looks for the whole header entry, such as "5 位好友", so a count of 15 would not pass for 5.
    const auto counted = [screen](qint64 friends) {
        return screen->headerTexts().contains(QString::number(friends) + QStringLiteral(" 位好友"));
    };
    ASSERT_TRUE(counted(5));

    ASSERT_NO_FATAL_FAILURE(clickActionOnceShown(screen, "接受"));
    // The page has gone from the 403 to two posts without a reload by the user. The clock is not
    // moved in this test, so the change can't be owed to an earlier answer having aged.
    ASSERT_TRUE(waitUntil([&] { return screen->cards().size() == 2; })) << screen->tabContentKind().toStdString();
    EXPECT_TRUE(waitUntil([&] { return counted(6); })) << screen->headerTexts().join(u'|').toStdString();

    // The button that states the friendship is also the one that ends it, after a confirmation.
    ASSERT_NO_FATAL_FAILURE(clickActionOnceShown(screen, "已互为好友"));
    ConfirmDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const QList<ConfirmDialog *> open = screen->findChildren<ConfirmDialog *>();
        dialog = open.isEmpty() ? nullptr : open.first();
        return dialog != nullptr;
    }));
    testing_support::clickThroughWindow(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return screen->tabContentKind() == QLatin1String("hidden"); }));
    EXPECT_TRUE(screen->cards().isEmpty()) << "the friends-only posts no longer show";
    EXPECT_TRUE(waitUntil([&] { return counted(5); })) << screen->headerTexts().join(u'|').toStdString();

    // Accepted on the friend requests page of the same session.
    server->status = QStringLiteral("received");
    // The removal left the server at "none", where an accept would get the 404, hence the reset to
    // "received" just above. The call goes through the container's shared notifier and not a
    // button of this page, and takes the count from 5 to 6 again.
    testing_support::await(container.readNotifier(friendshipProvider).acceptRequest(32, kViewedId));
    EXPECT_TRUE(waitUntil([&] { return screen->cards().size() == 2 && counted(6); }))
        << screen->tabContentKind().toStdString();
    EXPECT_EQ(screen->friendStatus(), UserFriendStatus::friends);
}

// After a friend action, F5 shows what the server holds: no answer kept from
// before the action brings back the old relation or the old count.
TEST_F(UserProfileScreenTest, AfterAFriendActionARefreshShowsTheServersRelationAndCount)
{
    struct Case {
        const char *name;
        const char *before;
        const char *button;
        const char *buttonAfter;
        UserFriendStatus after;
    };
    const Case cases[] = {
        {"accept", "received", "接受", "已互为好友", UserFriendStatus::friends},
        {"reject", "received", "拒绝", "添加好友", UserFriendStatus::none},
        {"remove", "accepted", "已互为好友", "添加好友", UserFriendStatus::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto server = std::make_shared<ServerRelation>();
        server->status = QString::fromUtf8(c.before);
        server->install(backend, server);
        clock.advance(std::chrono::seconds(31)); // past the answers kept for the last case's screen
        UserProfileScreen *screen = openSettled();
        ASSERT_NO_FATAL_FAILURE(clickActionOnceShown(screen, c.button));
        // Turning one side into a std::string makes this compare the text; two const char pointers
        // would compare addresses.
        if (c.before == std::string("accepted")) {
            ConfirmDialog *dialog = nullptr;
            ASSERT_TRUE(waitUntil([&] {
                const QList<ConfirmDialog *> open = screen->findChildren<ConfirmDialog *>();
                dialog = open.isEmpty() ? nullptr : open.first();
                return dialog != nullptr;
            }));
            dialog->confirmButton()->click();
        }
        // The action has to be finished before F5, so that the refresh reads the server's state
        // from after the change.
        ASSERT_TRUE(waitUntil([&] { return !screen->isActionLoading() && screen->friendStatus() == c.after; }));

        testing_support::keyThroughWindow(screen, Qt::Key_F5);
        // Checked straight after the key press: it proves that F5 started a refresh, without which
        // the wait below would pass at once and show nothing.
        ASSERT_TRUE(screen->isRefreshing());
        ASSERT_TRUE(waitUntil([&] { return !screen->isRefreshing(); }));
        EXPECT_EQ(screen->friendStatus(), c.after);
        EXPECT_NE(screen->actionRow()->button(QString::fromUtf8(c.buttonAfter)), nullptr);
        // The expected number is read from the server's own state: 6 after accept, 5 after reject
        // and 4 after remove.
        EXPECT_TRUE(screen->headerTexts().contains(QString::number(server->friends) + QStringLiteral(" 位好友")))
            << screen->headerTexts().join(u'|').toStdString();
        delete screen;
    }
}

TEST_F(UserProfileScreenTest, AFailedStatusCheckOffersTheAddRow)
{
    // openSettled() still returns here, so a failed check counts as checked. The page falls back
    // to offering a request instead of waiting for a status.
    backend.route("GET", "/friends/status/7", FakeReply::json(FakeRecords::errorBody("BOOM", "服务器错误"), 500));
    UserProfileScreen *screen = openSettled();
    EXPECT_EQ(screen->friendStatus(), UserFriendStatus::none);
    EXPECT_NE(screen->actionRow()->button(QStringLiteral("添加好友")), nullptr);
}

// Tests the reading by itself, without a screen: the server's data, the signed-in user's id and
// the previous reading go in, the new reading comes out.
TEST_F(UserProfileScreenTest, StatusAnswersAreReadByWhoSentTheRequest)
{
    struct Case {
        QJsonObject data;
        std::optional<qint64> me;
        UserFriendStatus status;
        std::optional<qint64> requestId;
    };
    // Id 9 marks what was known before, so the results show where the old id is kept and where it
    // is replaced.
    const UserFriendStatusReading earlier{UserFriendStatus::pending, 9};
    const QJsonObject fromMe{{"id", 3}, {"sender_id", 1}};
    const QJsonObject fromThem{{"id", 4}, {"sender_id", 7}};
    // A pending answer sets the id from its friendship, and to none if it has no friendship; the
    // other answers leave the earlier 9. With no signed-in id the sender can't be compared, so
    // even a request from user 7 reads as pending. Missing or unlisted statuses give none.
    const QList<Case> cases{
        {{{"status", "pending"}, {"friendship", fromMe}}, 1, UserFriendStatus::pending, 3},
        {{{"status", "pending"}, {"friendship", fromThem}}, 1, UserFriendStatus::received, 4},
        {{{"status", "pending"}, {"friendship", fromThem}}, std::nullopt, UserFriendStatus::pending, 4},
        {{{"status", "pending"}}, 1, UserFriendStatus::pending, std::nullopt},
        {{{"status", "accepted"}}, 1, UserFriendStatus::friends, 9},
        {{{"status", "rejected"}}, 1, UserFriendStatus::none, 9},
        {{}, 1, UserFriendStatus::none, 9},
    };
    for (const Case &c : cases) {
        const UserFriendStatusReading read = UserFriendStatusReading::read(c.data, c.me, earlier);
        EXPECT_EQ(read.status, c.status) << QJsonDocument(c.data).toJson().toStdString();
        EXPECT_EQ(read.requestId, c.requestId) << QJsonDocument(c.data).toJson().toStdString();
    }
}

// A refused like or unlike puts the post back as it was before the tap, a
// count of 0 included; a second tap while the request runs sends nothing.
TEST_F(UserProfileScreenTest, ARefusedLikeRollsBackToWhatThePostShowedBefore)
{
    struct Case {
        qint64 postId;
        bool liked;
        qint64 count;
        // The count between tap and answer. Liking 0 shows 1 and unliking 4 shows 3, but unliking
        // 0 stays at 0 and does not go to -1.
        qint64 countShown;
        QByteArray method;
    };
    // The order has to match the posts in the route below, as one index picks both the case and
    // the card.
    const QList<Case> cases{{901, false, 0, 1, "POST"}, {902, true, 0, 0, "DELETE"}, {903, true, 4, 3, "DELETE"}};
    backend.route("GET", "/posts/user/7",
                  FakeReply::json(QJsonObject{
                      {"posts", QJsonArray{postJson(901, 0, false), postJson(902, 0, true), postJson(903, 4, true)}}}));
    // Both writes are held, so the test can look at the page while the like is shown but not yet
    // answered.
    backend.route("POST", "/posts/*",
                  FakeReply::json(FakeRecords::errorBody("RATE_LIMITED", "操作太频繁"), 429).held());
    backend.route("DELETE", "/posts/*",
                  FakeReply::json(FakeRecords::errorBody("RATE_LIMITED", "操作太频繁"), 429).held());
    UserProfileScreen *screen = openSettled();
    ASSERT_EQ(screen->cards().size(), 3);
    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases.at(i);
        SCOPED_TRACE(c.postId);
        // The card is fetched anew for each click and check, because the tap may redraw it.
        QTest::mouseClick(screen->cards().at(i)->actionBar()->likeButton(), Qt::LeftButton);
        EXPECT_EQ(screen->posts(Tab::posts).at(i).isLiked, !c.liked);
        EXPECT_EQ(screen->posts(Tab::posts).at(i).likeCount, c.countShown);
        EXPECT_EQ(screen->cards().at(i)->post().likeCount, c.countShown); // the card was redrawn
        QTest::mouseClick(screen->cards().at(i)->actionBar()->likeButton(),
                          Qt::LeftButton); // ignored while the request runs
        const QString path = QStringLiteral("/posts/%1/like").arg(c.postId);
        ASSERT_TRUE(waitUntil([&] { return backend.requestsTo(c.method, path).size() == 1; }));
        backend.releaseHeld();
        // The id leaves this set once the answer has been dealt with, so an empty set means that
        // the rollback is done.
        ASSERT_TRUE(waitUntil([&] { return screen->likingPostIds().isEmpty(); }));
        EXPECT_EQ(screen->posts(Tab::posts).at(i).isLiked, c.liked);
        // Post 902 is the telling one: it showed 0 both before and after the tap, so adding one
        // back would give 1. The count from before the tap has to be restored instead.
        EXPECT_EQ(screen->posts(Tab::posts).at(i).likeCount, c.count);
        // Still one request after everything has finished, so the second tap was dropped and not
        // merely put off.
        EXPECT_EQ(backend.requestsTo(c.method, path).size(), 1);
        EXPECT_EQ(snackText(screen), QStringLiteral("操作太频繁"));
    }
}

TEST_F(UserProfileScreenTest, ARollbackLeavesAPostThatAReloadAlreadyChanged)
{
    QList<Post> posts{Post::fromJson(postJson(901, 3, false))};
    // The tap turns a count of 3 into 4 and marks the post as liked; the return value says that
    // the post was found and changed.
    ASSERT_TRUE(UserProfileScreen::applyLike(posts, 901, true, 1));
    posts[0] = Post::fromJson(postJson(901, 8, false)); // a reload that knows nothing of the tap
    // The rollback passes on what the tap left, liked with 4, and the earlier count of 3. The
    // reloaded post is not liked and has 8, so it doesn't match and stays untouched; putting 3
    // back would throw away newer data.
    EXPECT_FALSE(UserProfileScreen::applyLike(posts, 901, false, -1, true, 4, 3));
    EXPECT_EQ(posts.at(0).likeCount, 8);
    // An id that isn't in the list changes nothing and returns false.
    EXPECT_FALSE(UserProfileScreen::applyLike(posts, 999, true, 1));
}

TEST_F(UserProfileScreenTest, LikedPostsLoadWhenTheirTabIsShownAndAgainWhileTheyAreEmpty)
{
    backend.route("GET", "/posts/user/7/liked", FakeReply::json(QJsonObject{{"posts", QJsonArray()}}));
    UserProfileScreen *screen = openSettled();
    // The first tab's loading must not fetch the liked posts too; they wait until their tab is
    // chosen.
    EXPECT_TRUE(backend.requestsTo("GET", "/posts/user/7/liked").isEmpty());
    screen->tabBar()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(Tab::liked) && screen->tabContentKind() == "empty"; }));
    EXPECT_EQ(backend.requestsTo("GET", "/posts/user/7/liked").size(), 1);

    backend.route("GET", "/posts/user/7/liked",
                  FakeReply::json(QJsonObject{{"posts", QJsonArray{postJson(950, 2, false)}}}));
    // Moves past the answer shared from the first load, which would otherwise serve the empty list
    // again without a request.
    clock.advance(std::chrono::seconds(31));
    // Leaving the tab and coming back is what triggers the second load, since the tab had nothing
    // to show. The total of 2 requests counts the first one as well.
    screen->tabBar()->setCurrentIndex(0);
    screen->tabBar()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return screen->tabContentKind() == "list"; }));
    EXPECT_EQ(backend.requestsTo("GET", "/posts/user/7/liked").size(), 2);
    EXPECT_EQ(screen->cards().size(), 1);
}

// The texts of the cards the shown tab holds, top first.
QStringList cardTexts(UserProfileScreen *screen)
{
    QStringList texts;
    // Cards that are in the list but hidden are left out, so the result is what the user sees.
    for (PostCard *card : screen->cards())
        if (card->isVisible())
            texts.append(card->text()->shownText());
    return texts;
}

// A post deleted or edited anywhere (the signed-in user's own, liked here)
// and an author blocked anywhere reach both tabs: the shown one at once, the
// other when it is shown. (Users 9 and 10 are on the server's block list from
// the start: the author blocked here is user 8.)
TEST_F(UserProfileScreenTest, BlocksDeletionsAndEditsMadeElsewhereReachBothTabs)
{
    backend.route(
        "GET", "/posts/user/7",
        FakeReply::json(QJsonObject{{"posts", QJsonArray{postJson(901, 0, false), postJson(902, 0, false)}}}));
    // Posts 951 and 953 are by user 1 and 952 is by user 8, so the edit, the block and the
    // deletion below each hit a different post.
    backend.route("GET", "/posts/user/7/liked",
                  FakeReply::json(QJsonObject{{"posts", QJsonArray{FakeRecords::post(951, 1), FakeRecords::post(952, 8),
                                                                   FakeRecords::post(953, 1)}}}));
    UserProfileScreen *screen = openSettled();
    screen->tabBar()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return screen->tabContentKind() == "list" && cardTexts(screen).size() == 3; }));
    Post edited = screen->posts(Tab::liked).at(0);
    edited.content = QStringLiteral("改过的正文");

    // The hub is one instance for the whole process. Calling it directly plays the part of another
    // page reporting a change, without any request to the server.
    PostInteractionNotifier &hub = PostInteractionNotifier::instance();
    hub.notifyPostEdited(edited);
    hub.notifyAuthorBlocked(8);
    hub.notifyPostDeleted(953);
    // Of the three posts, 952 goes with its author and 953 is deleted, which leaves 951 with its
    // new text.
    ASSERT_TRUE(waitUntil([&] { return cardTexts(screen) == QStringList{*edited.content}; }))
        << cardTexts(screen).join('|').toStdString();

    // Post 902 belongs to the tab that isn't shown. Its list shrinks while the liked tab is still
    // in front, and the cards are checked after switching back.
    hub.notifyPostDeleted(902);
    ASSERT_TRUE(waitUntil([&] { return screen->posts(Tab::posts).size() == 1; }));
    screen->tabBar()->setCurrentIndex(0);
    ASSERT_EQ(screen->cards().size(), 1);
    EXPECT_EQ(screen->cards().at(0)->post().id, 901);
    // The viewed user wrote the one post left in this tab, 901, so blocking that author leaves it
    // empty.
    hub.notifyAuthorBlocked(kViewedId);
    ASSERT_TRUE(waitUntil([&] { return screen->tabContentKind() == "empty"; }));
}

TEST_F(UserProfileScreenTest, AFriendCountThatCannotBeReadOffersARetryThatLoadsItAgain)
{
    // The status is a success but the body is an array where an object with friend_count is
    // expected, so the failure lies in reading the answer.
    backend.route("GET", "/friends/count/7", FakeReply::json(QJsonArray{1, 2}));
    UserProfileScreen *screen = openSettled();
    EXPECT_EQ(screen->statsError(), QStringLiteral("加载失败，请下拉重试"));
    EXPECT_TRUE(logged(QStringLiteral("UserProfile loadStats error: ")));

    backend.route("GET", "/friends/count/7", FakeReply::json(QJsonObject{{"friend_count", 12}}));
    // The unreadable answer may still be shared, so the clock moves on before the retry asks for
    // the mended one.
    clock.advance(std::chrono::seconds(31));
    UserProfileScreenTestAccess::retryStats(*screen);
    EXPECT_TRUE(screen->isLoadingStats());
    // The error goes away as the retry starts, not when its answer arrives, so the message and the
    // loading state don't show together.
    EXPECT_FALSE(screen->statsError().has_value());
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoadingStats(); }));
    EXPECT_EQ(screen->friendCount(), 12);
    EXPECT_TRUE(screen->headerTexts().contains(QStringLiteral("12 位好友")));
}

} // namespace
