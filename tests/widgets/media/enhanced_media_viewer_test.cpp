/*
 * Runs the full-screen viewer against a fake backend and checks paging, view counting, likes,
 * comments, mentions, keys and captions. The fixture starts the backend, points the API address at
 * it and keeps a navigator in which the viewer opens as a page. Tests that need session state call
 * attachSession() before open(), then act through real mouse and key events or the page views.
 * Results are read from three places: the viewer's state per post, the requests the backend
 * received and the notice on screen. Replies arrive through the event loop, so tests wait for a
 * condition, or hold a reply back to look at the state in between.
 */
#include "widgets/media/enhanced_media_viewer.h"

#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/lists/page_view.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/auth/auth_provider.h"
#include "providers/feed/post_interaction_notifier.h"
#include "providers/preferences_provider.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/media_routes.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/offline_auth_services.h"
#include "support/scoped_env.h"
#include "support/test_image_cache.h"
#include "widgets/comments/comment_section.h"
#include "widgets/media/enhanced_media_post_page.h"
#include "widgets/media/enhanced_viewer_test_access.h"
#include "widgets/media/viewer_counter_plate.h"
#include "widgets/post/karvo_animated_like_icon.h"
#include "widgets/post/post_content_text.h"
#include "widgets/post/rich_text_content.h"
#include "widgets/post/vertical_stat_button.h"
#include "widgets/viewer_harness.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

// Reaches the button's count format.
class VerticalStatButtonTestAccess {
public:
    static QString formatCount(qint64 count) { return VerticalStatButton::_formatCount(count); }
};

namespace {

// The post goes through the JSON parser, as one from the server would. Count and liked flag are
// set independently, which allows a post that is liked yet has zero likes.
Post post(qint64 id, int pictures, qint64 likes = 0, bool liked = false)
{
    QJsonObject json = FakeRecords::post(id, 2);
    QJsonArray images;
    // Post id and index make the names distinct, for example "posts/91-0.jpg" to "posts/91-3.jpg"
    // for four pictures.
    for (int i = 0; i < pictures; ++i)
        images.append(QStringLiteral("posts/%1-%2.jpg").arg(id).arg(i));
    json.insert("images", images);
    json.insert("like_count", likes);
    json.insert("is_liked", liked);
    return Post::fromJson(json);
}

// The post's picture list is optional. A missing one becomes an empty list of media.
PostMediaItem item(const Post &p)
{
    return {p, p.images.value_or(QStringList())};
}

// Each test gets its own backend state, preferences folder and navigator. The provider container
// is absent until attachSession() is called.
class EnhancedViewerTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installPostRoutes(backend);
        installMediaRoutes(backend);
        // The address is known only once the base fixture has set up the backend, which is why the
        // override is an optional filled in here.
        base.emplace("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret"))));
    }

    void TearDown() override
    {
        // Held replies are released first, since a request still waiting for its answer would keep
        // the API from becoming idle. The widgets then go before the container whose providers
        // they use.
        backend.releaseHeld();
        EXPECT_TRUE(waitForApiIdle());
        harness.reset();
        container.reset();
        ApiBackendFixture::TearDown();
    }

    // The application state around the viewer, with or without a signed-in user.
    void attachSession(bool signedIn)
    {
        // The user is written to the preferences before the container exists, so the auth provider
        // finds the session when it first reads them. User 1 is the one signed in.
        if (signedIn) {
            await(preferences->setString("access_token", token));
            await(preferences->setString("current_user_id", "1"));
            await(preferences->setString("current_user_json", R"({"id":1,"username":"demo"})"));
        }
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{preferencesProvider.overrideWithValue(preferences),
                                          authServicesProvider.overrideWithValue(auth.services())});
        container->attachTo(&harness->navigator);
    }

    // Opens the viewer the way the application does and then fetches it from the top of the
    // navigator. postIndex may lie outside the list, as the clamping test uses.
    EnhancedImageViewerScreen *open(const QList<PostMediaItem> &items, int postIndex, int mediaIndex = 0)
    {
        EnhancedImageViewerScreen::show(harness->root, items, postIndex, mediaIndex);
        return harness->top<EnhancedImageViewerScreen>();
    }

    // Counts requests that have reached the backend, so a request still on its way is not
    // included.
    int sent(const QByteArray &method, const QString &path) const
    {
        return int(backend.requestsTo(method, path).size());
    }

    // Looks the button up again at each tap, so the tap goes to the post being shown at that
    // moment.
    void tapLike(EnhancedImageViewerScreen *viewer)
    {
        VerticalStatButton *like = viewer->pageAt(viewer->currentPostIndex())->likeButton();
        QTest::mouseClick(like, Qt::LeftButton, {}, like->rect().center());
    }

    // Without a bar the result is an empty string, so isEmpty() also answers whether a notice is
    // showing.
    QString notice() const
    {
        SnackBar *bar = SnackBarHost::of(&harness->navigator).current();
        return bar ? bar->text() : QString();
    }

    std::optional<testing_support::ScopedEnv> base;
    testing_support::TestImageCache images;
    QTemporaryDir dir;
    OfflineAuthServices auth;
    std::shared_ptr<PreferencesStore> preferences;
    // Declared before the container, so plain member destruction would drop the container first.
    // TearDown() resets both by hand to get the opposite order.
    std::unique_ptr<ViewerHarness> harness = std::make_unique<ViewerHarness>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(EnhancedViewerTest, OpensOnlyForItemsAndClampsTheFirstPost)
{
    // An empty list opens nothing: the depth stays at 1, the root page alone.
    EnhancedImageViewerScreen::show(harness->root, {}, 0);
    harness->settle();
    EXPECT_EQ(harness->navigator.depth(), 1);

    // Index 7 with two posts is clamped to the last one, index 1, in both the viewer's state and
    // the page view.
    EnhancedImageViewerScreen *viewer = open({item(post(1, 2)), item(post(2, 3))}, 7);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->currentPostIndex(), 1);
    EXPECT_EQ(viewer->posts()->currentPage(), 1);
}

TEST_F(EnhancedViewerTest, EachPostCountsOneViewPerViewer)
{
    EnhancedImageViewerScreen *viewer = open({item(post(11, 1)), item(post(12, 1))}, 0);
    // The shown count rises only with the backend's answer, so this waits on the state and not
    // merely on the request.
    ASSERT_TRUE(waitUntil([&] { return viewer->postState(11)->viewCount == 1; }));
    viewer->posts()->jumpToPage(1);
    ASSERT_TRUE(waitUntil([&] { return viewer->postState(12)->viewCount == 1; }));
    // Visits both posts a second time. The event loop then gets a turn, so that a repeated request
    // would have a chance to go out before the counts are read.
    viewer->posts()->jumpToPage(0);
    viewer->posts()->jumpToPage(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent("POST", "/posts/11/view"), 1);
    EXPECT_EQ(sent("POST", "/posts/12/view"), 1);
    EXPECT_EQ(viewer->pageAt(1)->viewButton()->countText(), "1");
}

TEST_F(EnhancedViewerTest, AFailedViewIsNeitherShownNorSentAgain)
{
    // Set after the fixture's routes, this one takes over and makes the view requests fail with a
    // 500.
    backend.route("POST", "/posts/*", FakeReply::json(FakeRecords::errorBody("SERVER", "busy"), 500));
    EnhancedImageViewerScreen *viewer = open({item(post(21, 1)), item(post(22, 1))}, 0);
    ASSERT_TRUE(waitUntil([&] { return sent("POST", "/posts/21/view") == 1; }));
    viewer->posts()->jumpToPage(1);
    // Returning to post 21 is the moment a retry would be sent. The failed attempt must still
    // count as its one attempt.
    viewer->posts()->jumpToPage(0);
    ASSERT_TRUE(waitUntil([&] { return sent("POST", "/posts/22/view") == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(sent("POST", "/posts/21/view"), 1);
    EXPECT_EQ(viewer->postState(21)->viewCount, 0);
}

TEST_F(EnhancedViewerTest, LikeShowsAtOnceOneRequestAtATimeAndARefusalRollsBack)
{
    attachSession(true);
    // The held reply keeps the request in flight for as long as the test needs, so the state
    // before and after the refusal can be told apart.
    backend.route("POST", "/posts/31/like",
                  FakeReply::json(FakeRecords::errorBody("FORBIDDEN", "今日点赞次数已用完"), 403).held());
    EnhancedImageViewerScreen *viewer = open({item(post(31, 2))}, 0);
    tapLike(viewer);
    // No answer has come yet, so flag, count and icon show the viewer's own assumption: 0 likes
    // become 1.
    EXPECT_TRUE(viewer->postState(31)->isLiked.value_or(false));
    EXPECT_EQ(viewer->pageAt(0)->likeButton()->countText(), "1");
    EXPECT_TRUE(viewer->pageAt(0)->likeIcon()->isLiked());
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    tapLike(viewer); // dropped while the first request runs
    QCoreApplication::processEvents();
    EXPECT_EQ(sent("POST", "/posts/31/like"), 1);

    // The refusal undoes the assumed like. Its message is meant for users, so it is shown word for
    // word.
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !viewer->isLikeInFlight(); }));
    EXPECT_FALSE(viewer->postState(31)->isLiked.value_or(false));
    EXPECT_EQ(viewer->pageAt(0)->likeButton()->countText(), "0");
    EXPECT_EQ(notice(), "今日点赞次数已用完");
}

TEST_F(EnhancedViewerTest, AnAcceptedLikeIsAnnouncedWithTheShownCount)
{
    attachSession(true);
    // The notifier is a shared instance, and the spy must listen before the tap or it could miss
    // the signal.
    QSignalSpy announced(&PostInteractionNotifier::instance(), &PostInteractionNotifier::onLikeChanged);
    EnhancedImageViewerScreen *viewer = open({item(post(41, 1, 5))}, 0);
    tapLike(viewer);
    ASSERT_TRUE(announced.wait(5000));
    const auto event = announced.first().first().value<PostLikeEvent>();
    EXPECT_EQ(event.postId, 41);
    EXPECT_TRUE(event.isLiked);
    // The post began with 5 likes, and the event carries the count after the tap.
    EXPECT_EQ(event.likeCount, 6);
    EXPECT_FALSE(viewer->isLikeInFlight());
}

TEST_F(EnhancedViewerTest, UnlikeNeverGoesBelowZeroAndARefusalRestoresTheCountBeforeTheTap)
{
    attachSession(true);
    // A server failure whose message is technical, unlike the readable refusal in the like test.
    // The user gets a general text instead.
    backend.route("DELETE", "/posts/51/like",
                  FakeReply::json(FakeRecords::errorBody("X", "Traceback: KeyError at likes"), 500).held());
    // Liked but with 0 likes: taking one away would give -1, so the count stops at 0.
    EnhancedImageViewerScreen *viewer = open({item(post(51, 1, 0, true))}, 0);
    tapLike(viewer);
    EXPECT_FALSE(viewer->postState(51)->isLiked.value_or(true));
    EXPECT_EQ(viewer->postState(51)->likeCount, 0);
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !viewer->isLikeInFlight(); }));
    EXPECT_TRUE(viewer->postState(51)->isLiked.value_or(false));
    // Adding one back to the clamped 0 would give 1. Expecting 0 shows that the values from before
    // the tap are restored, not recalculated.
    EXPECT_EQ(viewer->postState(51)->likeCount, 0);
    EXPECT_EQ(notice(), "操作失败，请重试"); // a technical message is not shown
}

TEST_F(EnhancedViewerTest, NobodySignedInSendsNoLike)
{
    attachSession(false);
    EnhancedImageViewerScreen *viewer = open({item(post(61, 1, 3))}, 0);
    tapLike(viewer);
    QCoreApplication::processEvents();
    // The check for a user comes before anything changes: there is a notice, no request, and the
    // count stays at 3.
    EXPECT_EQ(notice(), "请先登录后再点赞");
    EXPECT_EQ(sent("POST", "/posts/61/like"), 0);
    EXPECT_EQ(viewer->postState(61)->likeCount, 3);
}

TEST_F(EnhancedViewerTest, TheCommentCounterKeepsThePostsCountWhenTheSectionLoads)
{
    QJsonArray seven;
    for (int i = 1; i <= 7; ++i)
        seven.append(FakeRecords::comment(900 + i, 71, 3));
    backend.route("GET", "/posts/71/comments", FakeReply::json(QJsonObject{{"comments", seven}, {"total", 7}}));
    attachSession(true);
    EnhancedImageViewerScreen *viewer = open({item(post(71, 1))}, 0);
    const int postsCount = viewer->postState(71)->commentCount;
    // Guards the test itself. If the post's own count were also 7, the last check could not tell
    // whether the loaded total had replaced it.
    ASSERT_NE(postsCount, 7);
    VerticalStatButton *comments = viewer->pageAt(0)->commentButton();
    QTest::mouseClick(comments, Qt::LeftButton, {}, comments->rect().center());

    // The sheet lists the page it loaded; the counter still shows the post's own count.
    CommentSection *section = nullptr;
    // The section is searched for in the navigator's window, since the sheet lies outside the
    // viewer. It is null until the sheet is built and has no comments until the reply arrives, so
    // both are part of the condition.
    ASSERT_TRUE(waitUntil([&] {
        section = harness->navigator.window()->findChild<CommentSection *>();
        return section && section->shownState().comments.size() == 7u;
    }));
    EXPECT_TRUE(section->threadRow(901));
    EXPECT_EQ(viewer->postState(71)->commentCount, postsCount) << "a loaded page is not the post's count";
}

TEST_F(EnhancedViewerTest, MentionsOpenTheMatchingUserOrSayNobodyWasFound)
{
    // User 8 stands first and user 3 is the one named "akira", so picking the first hit can be
    // told from picking the matching one.
    const QJsonObject other = FakeRecords::user(8), akira = [] {
        QJsonObject user = FakeRecords::user(3);
        user.insert("username", "akira");
        return user;
    }();
    struct Case {
        QJsonValue answer;
        QString shown; // "userProfile <id>" or the notice
    };
    // The answer may be a bare array or an object with "users" or "items". Searching for "AKIRA"
    // finds "akira" regardless of case and position. Without a matching name the first user is
    // taken, which gives 8 in the third case, and an empty list leads to the notice.
    const Case cases[] = {
        {QJsonObject{{"users", QJsonArray{other, akira}}}, "userProfile 3"},
        {QJsonArray{other, akira}, "userProfile 3"},
        {QJsonObject{{"items", QJsonArray{other}}}, "userProfile 8"},
        {QJsonObject{{"users", QJsonArray{}}}, "未找到用户 @AKIRA"},
    };
    EnhancedImageViewerScreen *viewer = open({item(post(81, 1))}, 0);
    for (const Case &c : cases) {
        backend.route("GET", "/search/users",
                      c.answer.isArray() ? FakeReply::json(c.answer.toArray()) : FakeReply::json(c.answer.toObject()));
        // All cases ask for the same name, so a cached answer would repeat the first case's
        // result.
        ApiClient::instance().invalidateRequestsWhere([](const QString &) { return true; }); // no remembered answer
        EnhancedImageViewerScreenTestAccess::navigateToProfileByUsername(*viewer, QStringLiteral("AKIRA"));
        // Either outcome ends the wait: another page on top of the viewer, or a notice.
        ASSERT_TRUE(waitUntil([&] {
            QWidget *top = harness->navigator.currentPage();
            return top != viewer || !notice().isEmpty();
        }));
        harness->settle();
        QWidget *top = harness->navigator.currentPage();
        const QString shown =
            top != viewer ? RecordingPages::kindOf(top) + u' ' + RecordingPages::detailOf(top) : notice();
        EXPECT_EQ(shown, c.shown);
        // Removes the page and the notice, since either one left over would end the next case's
        // wait at once.
        if (top != viewer)
            harness->navigator.pop();
        SnackBarHost::of(&harness->navigator).dismiss();
        harness->settle();
    }
}

TEST_F(EnhancedViewerTest, TheCounterFollowsThePictureEachPostShows)
{
    // Opens the first post on picture index 3. The counter is one-based, so that reads "4 / 4".
    EnhancedImageViewerScreen *viewer = open({item(post(91, 4)), item(post(92, 3)), item(post(93, 1))}, 0, 3);
    ViewerCounterPlate *counter = viewer->counter();
    EXPECT_EQ(counter->text(), "4 / 4");
    EXPECT_TRUE(counter->isVisibleTo(viewer));
    EXPECT_EQ(viewer->pageAt(0)->pictures()->currentPage(), 3);

    viewer->posts()->jumpToPage(1);
    EXPECT_EQ(counter->text(), "1 / 3");
    // Turning a picture inside a post must update the shared counter just as changing posts does.
    viewer->pageAt(1)->pictures()->jumpToPage(2);
    EXPECT_EQ(counter->text(), "3 / 3");

    viewer->posts()->jumpToPage(0); // back on the first post, still on its fourth picture
    EXPECT_EQ(counter->text(), "4 / 4");
    viewer->posts()->jumpToPage(1);
    EXPECT_EQ(counter->text(), "3 / 3");
    viewer->posts()->jumpToPage(2);
    EXPECT_FALSE(counter->isVisibleTo(viewer)); // a single picture has no counter
}

TEST_F(EnhancedViewerTest, KeysPageThePicturesAndThePostsAndEscapeCloses)
{
    EnhancedImageViewerScreen *viewer = open({item(post(95, 3)), item(post(96, 2))}, 0);
    // Sends the key to whatever has focus, as the window would, then runs the page animations to
    // their end so the index can be read at once. The posts are finished first, because the key
    // may have changed which post's pictures come next. A failed assertion in here leaves only the
    // lambda, not the test.
    const auto press = [&](Qt::Key key) {
        QWidget *focused = viewer->window()->focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key);
        while (QVariantAnimation *turn = viewer->posts()->runningAnimation())
            turn->setCurrentTime(turn->duration());
        if (PageView *pictures = viewer->pageAt(viewer->currentPostIndex())->pictures())
            while (QVariantAnimation *turn = pictures->runningAnimation())
                turn->setCurrentTime(turn->duration());
    };
    press(Qt::Key_Right);
    EXPECT_EQ(viewer->currentMediaIndex(), 1);
    press(Qt::Key_Down);
    EXPECT_EQ(viewer->currentPostIndex(), 1);
    // The new post starts at its own first picture; index 1 of the previous post is not carried
    // over.
    EXPECT_EQ(viewer->currentMediaIndex(), 0);
    press(Qt::Key_Right);
    EXPECT_EQ(viewer->currentMediaIndex(), 1);
    press(Qt::Key_Escape);
    harness->settle();
    EXPECT_EQ(harness->navigator.depth(), 1);
}

TEST_F(EnhancedViewerTest, PostsWithoutPicturesOrAuthorStillShowTheirText)
{
    Post bare = post(97, 0);
    // Leaves a post with neither pictures nor author. The video address alone must not create a
    // picture view.
    bare.author.reset();
    bare.videoUrl = QStringLiteral("videos/97.mp4");
    EnhancedImageViewerScreen *viewer = open({item(bare)}, 0);
    EnhancedMediaPostPage *page = viewer->pageAt(0);
    EXPECT_EQ(page->pictures(), nullptr);
    EXPECT_EQ(page->authorName(), "未知用户");
    EXPECT_FALSE(viewer->counter()->isVisibleTo(viewer));
    // Without an author there is no profile to open, so the tap must leave the viewer on top.
    QTest::mouseClick(page->avatar(), Qt::LeftButton, {}, page->avatar()->rect().center());
    harness->settle();
    EXPECT_EQ(harness->navigator.currentPage(), viewer);
}

TEST(EnhancedViewerFormat, CountsUseTenthsWithKAndWan)
{
    // The unit is chosen before rounding: 9999 is below 10000 and so becomes "10.0k", while 10000
    // is "1.0万". One decimal is kept and rounded, so 1250 gives 1.25 and then "1.3k", and 123456
    // gives 12.3456 and then "12.3万".
    const std::pair<qint64, QString> cases[] = {{0, "0"},           {999, "999"},      {1000, "1.0k"},
                                                {1250, "1.3k"},     {9999, "10.0k"},   {10000, "1.0万"},
                                                {120000, "12.0万"}, {123456, "12.3万"}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(VerticalStatButtonTestAccess::formatCount(count), text) << count;
}

TEST(EnhancedViewerCaption, LongTextsOfferToOpenAndAnyClickOutsideALinkToggles)
{
    QStringList topics;
    // Builds a visible caption of a fixed size, because the clicks below need real coordinates.
    // Tapped topics are collected in the list outside, which outlives the widgets.
    const auto caption = [&topics](const QString &text) {
        auto *widget = new PostContentText(text, [&topics](const QString &t) { topics << t; }, {});
        widget->resize(300, 400);
        widget->show();
        return std::unique_ptr<PostContentText>(widget);
    };
    // Exactly 100 characters still fit without a toggle. The next text has 4 characters in "#漫展 "
    // plus 97, so 101, and is the shortest that is cut.
    const QString hundred = QStringLiteral("字").repeated(100);
    EXPECT_EQ(caption(hundred)->toggleLine(), nullptr);

    auto text = caption(QStringLiteral("#漫展 ") + QStringLiteral("长").repeated(97));
    ASSERT_NE(text->toggleLine(), nullptr);
    EXPECT_EQ(text->toggleLine()->text(), "展开更多");
    EXPECT_TRUE(text->shownText()->isCut());
    EXPECT_TRUE(text->shownText()->shownText().endsWith(QStringLiteral("…")));

    RichTextContent *shown = text->shownText();
    // The bottom right corner lies away from the link at the start of the text, so this click
    // expands the caption.
    QTest::mouseClick(shown, Qt::LeftButton, {}, QPoint(shown->width() - 2, shown->height() - 2));
    EXPECT_TRUE(text->isExpanded());
    EXPECT_EQ(text->toggleLine()->text(), "收起");
    EXPECT_FALSE(text->shownText()->isCut());

    // A click on the link reports the topic without its "#" and is used up by that: the caption
    // stays expanded.
    QTest::mouseClick(text->shownText(), Qt::LeftButton, {}, QPoint(4, 6)); // on "#漫展"
    EXPECT_EQ(topics, QStringList{"漫展"});
    EXPECT_TRUE(text->isExpanded());
}

} // namespace
