/*
 * Runs the signed-in user's own profile tab against a fake backend, with a scripted picture
 * picker, cropper and real-time channel in place of the platform ones. The fixture registers
 * default replies, and a test that needs a different reply registers the same route again, before
 * or after opening the tab. Opening the tab waits until posts and counters have loaded, so tests
 * can check rows and header texts straight away. Later changes are awaited by polling the widgets,
 * the notifier or the backend's request log. The data cache is one shared instance, so it is
 * emptied before and after each test of the fixture.
 */
#include "screens/profile/profile_tab.h"

#include "platform/async/task_helpers.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/images/byte_picture_view.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/navigation/badge.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/auth/auth_provider.h"
#include "providers/blocking/block_coordinator.h"
#include "providers/blocking/blocking_providers.h"
#include "providers/notifications/notifications_notifier.h"
#include "providers/profile/new_post_flag.h"
#include "providers/profile/profile_tab_notifier.h"
#include "screens/home/home_drawer.h"
#include "screens/profile/own_profile_header.h"
#include "screens/profile/user_profile_action_row.h"
#include "screens/profile/user_profile_screen.h"
#include "services/cache/cache_keys.h"
#include "services/cache/data_layer.h"
#include "services/chat/chat_message_channel.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/encoded_image.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/upload_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/session_container.h"
#include "support/test_image_cache.h"
#include "support/window_input.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_card.h"
#include "widgets/post/post_card_row.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

// Picks the same 64 by 36 PNG whenever a single picture is asked for, and an empty list when
// several are. The order of the two fields matters: the initializer of the picture reads the
// bytes, and members are initialized in the order they are declared.
class ProfileTabPicturePicker : public ImagePicker {
public:
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int) override { co_return QList<PickedFile>(); }
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *, std::optional<int>) override { co_return picture; }

    QByteArray bytes = testing_support::encodedImage(QSize(64, 36), "png", QColor(20, 120, 200));
    std::optional<PickedFile> picture =
        PickedFile::fromBytes(bytes, QStringLiteral("image/png"), QStringLiteral("me.png"));
};

// Answers what the test completes, and remembers the ratios it was asked for.
class ScriptedCropper : public ProfilePictureCropper {
public:
    // The ratio is recorded before the coroutine waits for its answer, so a test can take a filled
    // list as the sign that cropping has started and is still open.
    QCoro::Task<std::optional<QByteArray>> crop(QWidget *, QByteArray, CropShape,
                                                std::optional<double> aspectRatio) override
    {
        ratios.append(aspectRatio);
        co_return co_await answer.wait();
    }

    // Can be completed before the crop is asked for, as the avatar test does, or while it is
    // waiting, as the cover test does. An empty optional stands for a crop that was given up.
    Pending<std::optional<QByteArray>> answer;
    QList<std::optional<double>> ratios;
};

// A channel that reports itself disconnected and answers a send with an empty string, so the only
// thing a test can drive through it is the connection signal.
class ScriptedChannel final : public ChatMessageChannel {
public:
    bool isConnected() const override { return false; }
    QCoro::Task<QString> sendMessage(qint64, QString, std::optional<QString>, QString, std::optional<qint64>,
                                     std::optional<QString>, std::optional<qint64>, QString) override
    {
        co_return QString();
    }
    // Only the signal carries the new state, as isConnected() goes on returning false. A listener
    // therefore has to use the emitted value and not ask the channel again.
    void announce(bool connected) { Q_EMIT connectionStream(connected); }
};

// Builds a post by user 1 whose picture list is set here: post(10, 2) gets posts/10-1.jpg and
// posts/10-2.jpg, while the default of 0 gives an empty list.
QJsonObject post(qint64 id, int pictures = 0)
{
    QJsonObject json = FakeRecords::post(id, 1);
    QJsonArray images;
    for (int i = 1; i <= pictures; ++i)
        images.append(QStringLiteral("posts/%1-%2.jpg").arg(id).arg(i));
    json.insert("images", images);
    return json;
}

// The post lists are answered as a map with a "posts" key. A bare array in its place counts as a
// failed load, which the counter test below relies on.
QJsonObject page(const QJsonArray &posts)
{
    return {{"posts", posts}};
}

class ProfileTabTest : public testing_support::ApiBackendFixture {
protected:
    testing_support::TestImageCache images;
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        // The upload routes go in first, so that a test can replace a single step, such as a
        // confirm request, with its own reply.
        installUploadRoutes(backend);
        DataLayer::instance().clearAll();
        // Posts 10 and 12 have pictures and 11 has none, which lets the photo wall test tell a
        // skipped post from a shown one.
        backend.route("GET", "/posts/user/1", FakeReply::json(page({post(10, 2), post(11), post(12, 1)})));
        backend.route("GET", "/posts/user/1/liked", FakeReply::json(page({post(30)})));
        backend.route("GET", "/friends/", FakeReply::json(QJsonObject{{"total", 3}}));
        // Replaces the opening of a post by a note of its id, so a click can be checked without
        // another screen appearing.
        services.openPost = [this](QWidget *, const Post &p) { opened.append(p.id); };
    }
    void TearDown() override
    {
        // The tab goes before the session, while the container it was opened under still exists.
        // If a test never made a tab the pointer is null, and deleting null does nothing.
        delete tab;
        session.reset();
        DataLayer::instance().clearAll();
        ApiBackendFixture::TearDown();
    }

    void open(QJsonObject user = FakeRecords::user(1))
    {
        session = std::make_unique<testing_support::SessionContainer>(user);
        // The container is attached to the host before the tab is built as the host's child, the
        // same order as in the signed-out test.
        session->container->attachTo(&host);
        tab = new ProfileTab(&host, picker, cropper, services, &channel);
        tab->resize(400, 800);
        host.resize(400, 800);
        host.show();
        tab->show();
        // Posts and counters load separately, so both flags must be down and the header must exist
        // before a test looks at either. The notifier is tested for null first because the other
        // conditions read through it.
        ASSERT_TRUE(waitUntil([&] {
            return tab->notifier() && !tab->notifier()->state().postsLoading && !tab->notifier()->state().statsLoading
                   && tab->header();
        }));
    }

    // Reads the user anew at each call, so a check after an upload sees what the session holds by
    // then. It needs a signed-in session, since the optional is dereferenced without a test.
    User signedIn() { return *session->container->read(authProvider).user; }

    // Opens the user's profile over the tab and clicks its "接受" once it is
    // laid out where the user sees it; null when it never shows.
    UserProfileScreen *acceptOnProfileOf(qint64 userId)
    {
        // On success the caller deletes the profile; on a timeout it is deleted here, so that it
        // does not stay lying over the tab.
        auto *profile = new UserProfileScreen(User::fromJson(FakeRecords::user(userId)), &host);
        profile->resize(400, 800);
        profile->show();
        QPushButton *accept = nullptr;
        // The button is looked up again in each round, since the action row may change while the
        // profile loads. The click is aimed at a place in the window, so the wait also requires
        // that loading is over, that the button has a width and that its centre lies inside the
        // profile.
        const bool shown = waitUntil([&] {
            accept = profile->actionRow()->button(QStringLiteral("接受"));
            return profile->friendStatusChecked() && !profile->isLoadingStats()
                   && !profile->isLoading(UserProfileScreen::Tab::posts) && accept && accept->isVisible()
                   && accept->width() > 0 && profile->rect().contains(accept->mapTo(profile, accept->rect().center()));
        });
        if (!shown) {
            delete profile;
            return nullptr;
        }
        testing_support::clickThroughWindow(accept);
        return profile;
    }
    // An empty string means that no snack bar is showing, which lets tests wait for the first
    // message by waiting for a text.
    QString snackText()
    {
        SnackBar *bar = SnackBarHost::of(tab).current();
        return bar ? bar->text() : QString();
    }
    // Null while the cover shows a network picture or the dark band.
    BytePictureView *coverPicture()
    {
        return dynamic_cast<BytePictureView *>(
            tab->header()->coverArea()->findChild<QWidget *>(QStringLiteral("ownCoverPicture")));
    }
    // Gives -1 when the row is not built, is not a post row or holds no card, so it can be polled
    // while a list is still changing. The first post sits at row 2.
    qint64 cardPostAt(int row)
    {
        auto *cardRow = qobject_cast<PostCardRow *>(tab->list()->rowWidget(row));
        return cardRow && cardRow->card() ? cardRow->card()->post().id : -1;
    }

    PostCardServices services = PostCardServices::app();
    QList<qint64> opened;
    std::shared_ptr<ProfileTabPicturePicker> picker = std::make_shared<ProfileTabPicturePicker>();
    std::shared_ptr<ScriptedCropper> cropper = std::make_shared<ScriptedCropper>();
    ScriptedChannel channel;
    std::unique_ptr<testing_support::SessionContainer> session;
    // Declared after the channel and the services, so it is destroyed before them, together with
    // any child widgets still under it.
    QWidget host;
    // A child of the host, but deleted early in TearDown because it must not outlive the session.
    ProfileTab *tab = nullptr;
};

// The first case shows the lower bound of 460. The cases of 534 and 498 differ by the e-mail line
// and the badges, which together take 36.
TEST(OwnProfileHeaderTest, TheHeightFollowsTheEmailLineBadgesAndBioButNotTheBioLength)
{
    struct Case {
        const char *what;
        QString email;
        bool showEmail;
        QStringList labels;
        QString bio;
        int height;
    };
    // The two cases of 534 differ only in the bio, two characters against 400, so the height may
    // depend on whether there is a bio but not on how long it is.
    const Case cases[] = {
        {"nothing extra, raised to the minimum", {}, false, {}, {}, 460},
        {"all three", "me@example.com", true, {"画师"}, "你好", 534},
        {"a long bio counts the same", "me@example.com", true, {"画师"}, QString(400, u'长'), 534},
        {"a hidden e-mail is not counted", "me@example.com", false, {}, "你好", 498},
    };
    for (const Case &c : cases) {
        User user;
        user.email = c.email;
        user.showEmail = c.showEmail;
        user.verifiedRoleLabels = c.labels;
        // An empty bio in the table means that the field is left as a new User has it, so the
        // first case covers a user without a bio and not one with an empty text.
        if (!c.bio.isEmpty())
            user.bio = c.bio;
        EXPECT_EQ(OwnProfileHeader::expandedHeight(user), c.height) << c.what;
    }
}

TEST_F(ProfileTabTest, TheTabsShowTheOwnPostsTheLikedPostsAndAPhotoWallOfFirstPictures)
{
    open();
    EXPECT_TRUE(tab->header()->texts().contains(QStringLiteral("3 位好友")));
    // Posts 10, 11 and 12 take rows 2, 3 and 4, so checking the first and the last also fixes the
    // order.
    EXPECT_EQ(cardPostAt(2), 10);
    EXPECT_EQ(cardPostAt(4), 12);

    tab->selectTab(ProfileTab::Tab::likes);
    ASSERT_TRUE(waitUntil([&] { return cardPostAt(2) == 30; }));

    tab->selectTab(ProfileTab::Tab::photos);
    ASSERT_TRUE(waitUntil([&] { return tab->list()->rowWidget(2) != nullptr; }));
    QWidget *wall = tab->list()->rowWidget(2);
    EXPECT_EQ(wall->objectName(), QStringLiteral("photoWallRow"));
    const QList<QWidget *> tiles = wall->findChildren<QWidget *>(QStringLiteral("photoTile"));
    ASSERT_EQ(tiles.size(), 2); // one per post with pictures
    // Both tiles share one row of the wall, so there must be no further row after it.
    EXPECT_EQ(tab->list()->rowWidget(3), nullptr);
    // The second tile belongs to post 12 because post 11 has no picture and gets no tile. The
    // click has to lead to the post itself, not to a position in the unfiltered list.
    QTest::mouseClick(tiles.at(1), Qt::LeftButton);
    EXPECT_EQ(opened, QList<qint64>{12});
}

// The friend count loads well here, yet it is not shown either: one failed counter turns the whole
// line into the retry text. The posts come from another request and must stay.
TEST_F(ProfileTabTest, AFailedCounterKeepsThePostsAndOffersARetryOnTheCounterLine)
{
    backend.route("GET", "/posts/user/1/liked", FakeReply::json(QJsonArray{post(30)})); // not a page map
    open();
    EXPECT_EQ(cardPostAt(2), 10);
    EXPECT_TRUE(tab->header()->texts().contains(QStringLiteral("加载失败，点击重试")));
    EXPECT_FALSE(tab->header()->texts().contains(QStringLiteral("3 位好友")));
}

TEST_F(ProfileTabTest, ACoverChangeShowsThePickedThenTheCroppedPictureAndEndsOnTheStampedCover)
{
    // The held reply keeps the upload unfinished until the test releases it, which leaves time to
    // look at the progress layer and the temporary file.
    backend.route("POST", "/upload/cover/confirm", FakeReply::json(QJsonObject{{"ok", true}}).held());
    open();
    QTest::mouseClick(tab->header()->coverEditBadge(), Qt::LeftButton);
    // From here the cropper is waiting, so the next checks see the picked picture before any
    // cropping. At this stage the local path is just the name of the picked file.
    ASSERT_TRUE(waitUntil([&] { return cropper->ratios.size() == 1; }));
    EXPECT_EQ(cropper->ratios.first(), 16.0 / 9.0);
    EXPECT_EQ(tab->localCoverPath(), QStringLiteral("me.png"));
    EXPECT_NE(coverPicture(), nullptr);

    // The red picture is smaller than the picked one but also 16 to 9, as 32 / 18 equals 64 / 36.
    cropper->answer.complete(testing_support::encodedImage(QSize(32, 18), "png", Qt::red));
    ASSERT_TRUE(waitUntil([&] { return tab->isUploadingCover(); }));
    // The path is copied now because the tab forgets it when the upload ends, and the last check
    // still needs it to see that the file was removed.
    const QString temporary = tab->localCoverPath().value_or(QString());
    EXPECT_TRUE(temporary.startsWith(QDir::tempPath() + QStringLiteral("/cropped_")));
    EXPECT_TRUE(QFile::exists(temporary));
    EXPECT_TRUE(tab->header()->coverUploadLayer()->isVisible());

    // The reply can only be released once the confirm request has reached the backend, so the test
    // waits for that request first.
    ASSERT_TRUE(waitUntil([&] { return !backend.requestsTo("POST", "/upload/cover/confirm").isEmpty(); }));
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !tab->isUploadingCover(); }));
    EXPECT_EQ(snackText(), QStringLiteral("背景图更新成功"));
    // Read after the upload, as the session's user only then carries the new cover. The stamp ends
    // the address as t= and its value, so a new cover gets an address of its own.
    const User user = signedIn();
    ASSERT_TRUE(user.coverPhotoUrl.has_value());
    ASSERT_TRUE(user.coverCacheTs.has_value());
    EXPECT_TRUE(OwnProfileHeader::coverUrl(user).endsWith(QStringLiteral("t=%1").arg(*user.coverCacheTs)));
    EXPECT_FALSE(tab->localCoverPath().has_value());
    // No local picture may remain: with the upload confirmed, the header shows the cover from the
    // network again.
    EXPECT_EQ(coverPicture(), nullptr);
    EXPECT_FALSE(tab->header()->coverUploadLayer()->isVisible());
    EXPECT_FALSE(QFile::exists(temporary));
}

// Giving up the crop does not cancel the change: the picked picture is sent uncropped. The refusal
// then comes at the confirm step, after the presign request, and its message reaches the user
// unchanged.
TEST_F(ProfileTabTest, ARefusedAvatarUploadOfTheUncroppedPictureLeavesTheUserAlone)
{
    backend.route("POST", "/upload/avatar/confirm",
                  FakeReply::json(FakeRecords::errorBody("BOOM", "头像审核未通过"), 400));
    cropper->answer.complete(std::nullopt); // the crop sheet was closed
    open();
    QTest::mouseClick(tab->header()->avatarEditBadge(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    // An avatar is cropped to a square, whereas the cover asks for 16 to 9.
    EXPECT_EQ(cropper->ratios, QList<std::optional<double>>{1.0});
    EXPECT_EQ(snackText(), QStringLiteral("头像审核未通过"));
    EXPECT_FALSE(tab->isUploadingAvatar());
    // The stamp is still missing, which shows that the session's user was not touched by the
    // refused upload.
    EXPECT_FALSE(signedIn().avatarCacheTs.has_value());
    const QList<RecordedRequest> presigned = backend.requestsTo("POST", "/upload/presign");
    ASSERT_EQ(presigned.size(), 1);
    // Only the start of the name is checked, which ties the upload to the picked me.png and leaves
    // the extension open.
    EXPECT_TRUE(presigned.first().json().value("filename").toString().startsWith(QLatin1String("me.")));
}

TEST_F(ProfileTabTest, TheOnlineDotFollowsTheRealTimeChannelWithoutARebuild)
{
    open();
    // The pointer is kept to compare it at the end: the same widget must change its tip, and a
    // header built anew would have another dot.
    QWidget *dot = tab->header()->onlineDot();
    EXPECT_EQ(dot->toolTip(), QStringLiteral("离线"));
    // The next check follows without a wait, so the tab has to update the dot while the signal is
    // being emitted.
    channel.announce(true);
    EXPECT_EQ(dot->toolTip(), QStringLiteral("在线"));
    EXPECT_EQ(tab->header()->onlineDot(), dot);
}

TEST_F(ProfileTabTest, APublishedPostReloadsTheOwnPostsOnceFromTheServer)
{
    open();
    // Replaced only after the tab has loaded, so post 13 can appear at row 2 only through a second
    // request.
    backend.route("GET", "/posts/user/1", FakeReply::json(page({post(13), post(10, 2), post(11), post(12, 1)})));
    clock.advance(std::chrono::seconds(31)); // past the shared answer of the first load
    const qsizetype before = backend.requestsTo("GET", "/posts/user/1").size();
    // The flag belongs to the class and not to one tab, so it would carry over into later tests if
    // the tab did not lower it after taking the news.
    ProfileTab::newPostNotifier().setValue(true);
    ASSERT_TRUE(waitUntil([&] { return cardPostAt(2) == 13; }));
    EXPECT_FALSE(ProfileTab::newPostNotifier().value());
    // Exactly one more request: raising and lowering the flag must not each cause a load.
    EXPECT_EQ(backend.requestsTo("GET", "/posts/user/1").size(), before + 1);
}

// Accepting a request on another user's profile adds a friend on the server:
// the own profile's count follows without a refresh.
TEST_F(ProfileTabTest, TheFriendCountFollowsARequestAcceptedOnAnotherProfile)
{
    // Shared between the test and the route handlers, which keep their own copies of the pointer,
    // so the number stays valid for as long as the backend holds the handlers.
    auto friends = std::make_shared<int>(3);
    // A handler and not a fixed reply, since the total has to be read at each request: 3 at first
    // and 4 after the accept.
    backend.route("GET", "/friends/", [friends](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"total", *friends}});
    });
    // The sender is user 7, the owner of the opened profile, so the request is one the signed-in
    // user can accept there.
    backend.route(
        "GET", "/friends/status/7",
        FakeReply::json(QJsonObject{{"status", "pending"}, {"friendship", QJsonObject{{"id", 32}, {"sender_id", 7}}}}));
    backend.route("POST", "/friends/request/32/accept", [friends](const RecordedRequest &) {
        ++*friends;
        return FakeReply::json(QJsonObject{{"id", 32}});
    });
    open();
    ASSERT_TRUE(tab->header()->texts().contains(QStringLiteral("3 位好友")));

    UserProfileScreen *profile = acceptOnProfileOf(7);
    ASSERT_NE(profile, nullptr);
    // Waits for both the server's change and the end of the action, so that a count still at 3
    // afterwards is the tab's doing and not a request under way.
    ASSERT_TRUE(waitUntil([&] { return *friends == 4 && !profile->isActionLoading(); }));
    EXPECT_TRUE(waitUntil([&] { return tab->header()->texts().contains(QStringLiteral("4 位好友")); }))
        << tab->header()->texts().join(u'|').toStdString();
    delete profile;
}

// Blocking a friend ends the friendship on the server: the own profile's count
// follows without a refresh.
TEST_F(ProfileTabTest, TheFriendCountFollowsABlockOfAFriend)
{
    auto friends = std::make_shared<int>(3);
    backend.route("GET", "/friends/", [friends](const RecordedRequest &) {
        return FakeReply::json(QJsonObject{{"total", *friends}});
    });
    // The server side of the block: the total drops from 3 to 2, and the tab can only learn this
    // by asking for the friends again.
    backend.route("POST", "/blocks", [friends](const RecordedRequest &) {
        --*friends;
        return FakeReply::json(QJsonObject{{"message", QStringLiteral("已拉黑")}});
    });
    open();
    ASSERT_TRUE(tab->header()->texts().contains(QStringLiteral("3 位好友")));

    // The block goes straight through the coordinator with no profile screen open, so the count
    // must follow the block itself and not a button on some screen.
    const BlockActionResult blocked =
        testing_support::await(session->container->read(blockCoordinatorProvider)->blockUser(7));
    ASSERT_TRUE(blocked.success) << blocked.message.value_or(QString()).toStdString();
    EXPECT_TRUE(waitUntil([&] { return tab->header()->texts().contains(QStringLiteral("2 位好友")); }))
        << tab->header()->texts().join(u'|').toStdString();
}

// The liked count a refresh shows is the length of the liked list the server
// holds, not of an older list kept in the cache.
TEST_F(ProfileTabTest, ARefreshCountsTheLikedPostsTheServerHolds)
{
    // The kept list takes ids 30 to 36, which makes 7 posts, and the server's list 30 to 39, which
    // makes 10. The header text thus tells which list was counted.
    QJsonArray kept;
    QJsonArray held;
    for (int id = 30; id < 40; ++id) {
        if (id < 37)
            kept.append(post(id));
        held.append(post(id));
    }
    // Written before the tab opens, so that the first count comes from the cache and shows 7
    // although the server already holds 10.
    testing_support::await(DataLayer::instance().write(QStringLiteral("user:1:liked:1"), kept));
    backend.route("GET", "/posts/user/1/liked", FakeReply::json(page(held)));
    open();
    ASSERT_TRUE(tab->header()->texts().contains(QStringLiteral("7 个喜欢")));

    testing_support::keyThroughWindow(tab, Qt::Key_F5);
    // Checked directly after the key press, with no wait between. This proves that the refresh has
    // begun, so the wait below cannot pass on a flag that was never raised.
    ASSERT_TRUE(tab->notifier()->state().refreshing);
    ASSERT_TRUE(waitUntil([&] { return !tab->notifier()->state().refreshing; }));
    EXPECT_TRUE(tab->header()->texts().contains(QStringLiteral("10 个喜欢")))
        << tab->header()->texts().join(u'|').toStdString();
}

// The server's unanswered requests to the signed-in user (request id to sender)
// and a notice of a request answered long ago, still unread: the drawer's
// friend-request entry counts the requests, before and after one is accepted
// on its sender's profile.
TEST_F(ProfileTabTest, TheFriendRequestBadgeCountsTheRequestsTheServerHoldsUnanswered)
{
    // The single source for the three handlers below: accepting removes request 32, and from then
    // on the request list and the friend status both answer accordingly.
    auto pending = std::make_shared<QMap<qint64, qint64>>(QMap<qint64, qint64>{{32, 7}, {33, 8}});
    backend.route("GET", "/friends/requests/received", [pending](const RecordedRequest &) {
        QJsonArray requests;
        for (auto it = pending->cbegin(); it != pending->cend(); ++it)
            requests.append(QJsonObject{{"id", it.key()},
                                        {"sender_id", it.value()},
                                        {"receiver_id", 1},
                                        {"status", "pending"},
                                        {"user", FakeRecords::user(it.value())}});
        return FakeReply::json(QJsonObject{{"requests", requests}});
    });
    backend.route("GET", "/friends/status/7", [pending](const RecordedRequest &) {
        if (!pending->contains(32))
            return FakeReply::json(QJsonObject{{"status", "accepted"}});
        const QJsonObject friendship{{"id", 32}, {"sender_id", 7}, {"receiver_id", 1}};
        return FakeReply::json(QJsonObject{{"status", "pending"}, {"friendship", friendship}});
    });
    backend.route("POST", "/friends/request/32/accept", [pending](const RecordedRequest &) {
        pending->remove(32);
        return FakeReply::json(QJsonObject{{"id", 32}, {"status", "accepted"}});
    });
    // The notice comes from user 9, who has no open request. There are two requests and one unread
    // notice, so counting notices would give 1 and adding both would give 3, while the badge must
    // say 2.
    QJsonObject notice = FakeRecords::notification(900);
    notice.insert("type", "friend_request");
    notice.insert("sender_id", 9);
    backend.route("GET", "/notifications/",
                  FakeReply::json(QJsonObject{{"notifications", QJsonArray{notice}}, {"unread_count", 1}}));
    open();
    ProviderContainer &container = *session->container;
    // The notices are loaded before the drawer exists, so the stale one is already in the state
    // when the badge is first worked out.
    testing_support::await(container.readNotifier(notificationsProvider).loadNotifications(true));
    auto *drawer = new HomeDrawer(container, &host);
    drawer->resize(300, 800);
    drawer->show();
    // A hidden badge reads as an empty text, so an old number left in it does not count.
    // Visibility is asked relative to the drawer, which leaves out whether the widgets above it
    // are shown.
    const auto badge = [drawer] {
        return drawer->friendRequestBadge()->isVisibleTo(drawer) ? drawer->friendRequestBadge()->text() : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return badge() == QStringLiteral("2"); })) << badge().toStdString();

    UserProfileScreen *profile = acceptOnProfileOf(7);
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !pending->contains(32) && !profile->isActionLoading(); }));
    EXPECT_TRUE(waitUntil([&] { return badge() == QStringLiteral("1"); })) << badge().toStdString();
    delete profile;
    // The drawer was given a reference to the container, so it has to go before TearDown resets
    // the session.
    delete drawer;
}

// Renamed on the server since the own posts were kept: at the next start the
// kept list shows the name the session now holds, and the liked posts of
// others keep their authors' names.
TEST_F(ProfileTabTest, AKeptOwnListShowsTheNameTheUserHasNow)
{
    // The author as stored with the kept posts: the same id as the signed-in user, but with the
    // old display name.
    const QJsonObject before{{"id", 1}, {"username", "demo"}, {"display_name", "旧名"}};
    QJsonArray kept;
    for (const qint64 id : {10, 11}) {
        QJsonObject own = post(id);
        own.insert("author", before);
        kept.append(own);
    }
    testing_support::await(DataLayer::instance().write(CacheKeys::userPosts(QStringLiteral("1")), kept));
    // A liked post by user 2, to show that the session's name is put only on the user's own posts.
    backend.route("GET", "/posts/user/1/liked", FakeReply::json(page({FakeRecords::post(30, 2)})));
    QJsonObject now = before;
    now.insert("display_name", "新名字");
    open(now);
    QStringList shown;
    // The two kept posts take rows 2 and 3, and both must show the new name, not just the first.
    for (int row = 2; row < 4; ++row) {
        auto *cardRow = qobject_cast<PostCardRow *>(tab->list()->rowWidget(row));
        ASSERT_TRUE(cardRow && cardRow->card()) << row;
        shown.append(cardRow->card()->authorLine()->shownName());
    }
    EXPECT_EQ(shown, QStringList({"新名字", "新名字"}));
    // With no request for the own posts, the new name cannot have come from a fresh list; it must
    // have been taken from the session.
    EXPECT_EQ(backend.requestsTo("GET", "/posts/user/1").size(), 0);

    tab->selectTab(ProfileTab::Tab::likes);
    ASSERT_TRUE(waitUntil([&] { return cardPostAt(2) == 30; }));
    auto *liked = qobject_cast<PostCardRow *>(tab->list()->rowWidget(2));
    EXPECT_EQ(liked->card()->authorLine()->shownName(), QStringLiteral("用户2"));
}

// Sets the tab up by hand, because open() waits for a loaded notifier and a header. The prompt has
// to be visible at once, and not merely exist, while the list stays hidden.
TEST_F(ProfileTabTest, SignedOutItOnlyAsksToSignIn)
{
    session = std::make_unique<testing_support::SessionContainer>(std::nullopt);
    session->container->attachTo(&host);
    tab = new ProfileTab(&host, picker, cropper, services, &channel);
    host.show();
    tab->show();
    const QList<QLabel *> labels = tab->findChildren<QLabel *>();
    const bool asks = std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
        return label->isVisible() && label->text() == QStringLiteral("请先登录");
    });
    EXPECT_TRUE(asks);
    EXPECT_FALSE(tab->list()->isVisible());
}

} // namespace
