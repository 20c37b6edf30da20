/*
 * Drives the post composer through its own widgets in a real window and checks what follows in its
 * state, in the recorded requests and in the stored preferences. The fixture signs user 1 in, puts
 * a feed page in a navigator and pushes the composer over it. That push yields a task which ends
 * with the composer's result, so a test starts it first, works the screen, and awaits it only
 * after submitting or closing. Data cache, new-post flags and theme are shared by the whole
 * process and have to be put back between tests. The last suite repeats the setup per theme and
 * window size to save screenshots.
 */
#include "screens/post/create_post_screen.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/forms/focus_ring.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "support/screenshot.h"
#include "support/test_image_cache.h"
#include "widgets/sheets/picker_sheet_content.h"

#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/progress_ring.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "providers/auth/auth_provider.h"
#include "providers/feed/feed_notifier.h"
#include "providers/preferences_provider.h"
#include "providers/profile/new_post_flag.h"
#include "screens/home/feed/feed_tab.h"
#include "screens/home/session_fixture.h"
#include "screens/post/composer_image_strip.h"
#include "screens/post/composer_post_options.h"
#include "screens/post/composer_text_field.h"
#include "screens/post/composer_toolbar_button.h"
#include "screens/post/selector_chip.h"
#include "screens/profile/profile_tab.h"
#include "screens/search/search_tab.h"
#include "screens/search/topic_follow_button.h"
#include "screens/search/topic_row.h"
#include "services/api/api_client.h"
#include "services/api/posts/topic_service.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/encoded_image.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/demo_composer.h"
#include "support/fake_backend/demo_discovery.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/upload_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/offline_auth_services.h"
#include "support/window_input.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVariantAnimation>

#include <cstdlib>
#include <tuple>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

// Opens the topic picker as its toolbar button does.
class CreatePostScreenTestAccess {
public:
    // These forward straight to the screen's own methods, so the screenshot test can open a sheet
    // without a click and without depending on where the toolbar lies at each window size.
    static void showEmojiPicker(CreatePostScreen &screen) { screen._showEmojiPicker(); }
    static void showTopicPicker(CreatePostScreen &screen) { screen._showTopicPicker(); }
};

namespace {

// Hands back the files it was given, as the file dialog would.
class FilesPicker : public ImagePicker {
public:
    // Finishes without suspending and hands out a copy of the list, so a second click would yield
    // the same files until a test assigns others. The quality asked for is recorded per call,
    // which lets a test check both its value and how often the dialog was opened.
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int quality) override
    {
        qualities.append(quality);
        co_return files;
    }
    // A single pick yields no file, as when the user cancels the dialog.
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *, std::optional<int>) override { co_return std::nullopt; }

    QList<PickedFile> files;
    QList<int> qualities;
};

// The composer over the fake backend, signed in as user 1 from a real
// preferences store, beside a feed tab showing the recommended timeline.
class CreatePostScreenTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        installPostRoutes(backend);
        installUploadRoutes(backend);
        // The timeline is three posts by user 2 with ids 1 to 3 and nothing further to load.
        // openComposer() waits for exactly three, and the publishing test expects four afterwards,
        // so a change here has to be carried to both.
        backend.route("GET", "/posts/", [](const RecordedRequest &) {
            QJsonArray posts;
            for (qint64 id = 1; id <= 3; ++id)
                posts.append(FakeRecords::post(id, 2));
            return FakeReply::json(QJsonObject{{"posts", posts}, {"has_more", false}});
        });
        // The cache is one instance for the process. It is emptied here and again in TearDown, so
        // that no answer kept by one test is served to another.
        DataLayer::instance().clearAll();
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret"))));
        QJsonObject user = FakeRecords::user(1);
        user.insert("display_name", "演示用户");
        // The session is stored before the container is built, so that the providers find a
        // signed-in user when they first read the preferences. Nobody logs in through the
        // interface here.
        await(preferences->setString("access_token", token));
        await(preferences->setString("current_user_id", "1"));
        await(preferences->setString("current_user_json",
                                     QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact))));
        std::vector<ProviderOverride> overrides = session::overrides();
        overrides.push_back(preferencesProvider.overrideWithValue(preferences));
        overrides.push_back(authServicesProvider.overrideWithValue(auth.services()));
        // The feed runs on the fixture's own data layer and clock instead of the shared instance.
        // The lambda captures the fixture, so the container must not outlive it; TearDown resets
        // it in time.
        overrides.push_back(
            feedProvider.overrideWith([this](Ref &) { return std::make_unique<FeedNotifier>(layer, clock); }));
        container = std::make_unique<ProviderContainer>(overrides);
        window.resize(400, 800);
        container->attachTo(&window);
        // The window owns the navigator as its child. Whatever route name is pushed, the page
        // built is a feed tab.
        navigator = new Navigator(
            [](const RouteSettings &settings) {
            return std::make_unique<PageRoute>(settings, [] { return new FeedTab(PostCardServices{}); });
            },
            &window);
        // No layout manages the window, so the navigator is sized by hand, and a test that resizes
        // the window has to do this again.
        navigator->setGeometry(window.rect());
        // The user arrives only after the event loop has run. A failed assertion leaves SetUp
        // here, which keeps the next line from dereferencing a null user.
        ASSERT_TRUE(waitUntil([this] { return container->read(authProvider).user != nullptr; }));
        session::signIn(*container, *container->read(authProvider).user);
    }

    void TearDown() override
    {
        // Both notifiers are static and keep their value after the screens are gone. Without this
        // reset a published post would still be announced to the feed and profile of a later test.
        FeedTab::newPostNotifier().setValue(std::nullopt);
        ProfileTab::newPostNotifier().setValue(false);
        // The pages go before the container, because their widgets work with its providers.
        // Deleting the navigator by hand also removes it from the window, which is destroyed later
        // with the fixture.
        delete navigator;
        container.reset();
        DataLayer::instance().clearAll();
        ApiBackendFixture::TearDown();
    }

    // Opens the composer over the feed; the returned task ends with its result.
    QCoro::Task<QVariant> openComposer(std::function<CreatePostScreen *()> build = [] { return new CreatePostScreen; })
    {
        // This is an ordinary function and no coroutine, so its body runs at once and the composer
        // is already pushed when it returns.
        navigator->pushNamed(QStringLiteral("/home"));
        window.show();
        // The first load must be over before the composer covers the feed; otherwise a late answer
        // could mix with the counts a test takes after publishing.
        EXPECT_TRUE(waitUntil([&] { return container->read(feedProvider).posts.size() == 3; }));
        // The builder is captured by value, since the route keeps the lambda. The fake picker is
        // set before the page is handed over, so that no click can reach a real file dialog.
        QCoro::Task<QVariant> closed = navigator->push(std::make_unique<PageRoute>(RouteSettings{}, [this, build] {
            screen = build();
            screen->setImagePicker(picker);
            return static_cast<QWidget *>(screen);
        }));
        // Nothing is waited for between the push and this check, so the page has to be built
        // during the push itself. The callers use the pointer straight away.
        EXPECT_TRUE(screen);
        return closed;
    }

    // Writes a real, decodable PNG of 64 by 48 into the temporary directory. The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value.
    PickedFile picture(const QString &name)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testing_support::encodedImage(QSize(64, 48), "png", QColor(30, 140, 220)));
        file.close();
        return PickedFile::fromPath(file.fileName());
    }

    // Holds the preferences, the secret and the pictures, and is removed with its contents at the
    // end of each test. Being declared first, it is destroyed after the other members.
    QTemporaryDir dir;
    OfflineAuthServices auth;
    std::shared_ptr<PreferencesStore> preferences;
    DataLayer layer{clock};
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<FilesPicker> picker = std::make_shared<FilesPicker>();
    QWidget window;
    Navigator *navigator = nullptr;
    // Turns null by itself when the navigator destroys the composer, so it has to be checked
    // wherever the page may not exist yet or may already be gone.
    QPointer<CreatePostScreen> screen;
};

TEST_F(CreatePostScreenTest, ThreePicturesArePublishedAndTheNewPostLeadsTheFeed)
{
    QCoro::Task<QVariant> closed = openComposer();
    picker->files = {picture("one.png"), picture("two.png"), picture("three.png")};
    screen->imageButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->notifier()->state().pickedFiles.size() == 3; }));
    // One entry in the list means that the dialog was opened once, with quality 92.
    EXPECT_EQ(picker->qualities, QList<int>{92});
    EXPECT_EQ(screen->imageButton()->text(), QStringLiteral("图片 (3/9)"));
    EXPECT_TRUE(screen->imageStrip()->isVisible());
    // Thumbnails are numbered from zero, so index 2 is the third picture.
    EXPECT_EQ(screen->imageStrip()->thumbnailAt(2)->objectName(), QStringLiteral("img_grid_2"));
    screen->textField()->insertPlainText(QStringLiteral("漫展返图"));
    ASSERT_TRUE(screen->submitButton()->isEnabled());

    screen->submitButton()->click();
    // Checked directly after the click, before the event loop runs again: the progress bar and the
    // disabled button must be set by the click itself, so that a second press cannot send the post
    // twice.
    EXPECT_TRUE(screen->progressBar()->isVisible());
    EXPECT_FALSE(screen->submitButton()->isEnabled());

    // Awaiting runs the event loop through the uploads, the post and the closing of the page. A
    // published post gives true, while closing without publishing gives an invalid value.
    EXPECT_EQ(await(std::move(closed)).toBool(), true);
    int storagePuts = 0;
    for (const RecordedRequest &request : backend.requests())
        storagePuts += request.method == "PUT" && request.path.startsWith("/storage/") ? 1 : 0;
    EXPECT_EQ(storagePuts, 3);
    ASSERT_EQ(backend.requestsTo("POST", "/posts").size(), 1);
    const QList<Post> posts = container->read(feedProvider).posts;
    // Three posts from the backend and the new one make four, without the feed being reloaded by
    // the test.
    ASSERT_EQ(posts.size(), 4);
    EXPECT_EQ(posts.first().id, 1001) << "the server's new post heads the timeline";
    EXPECT_EQ(posts.first().content, QStringLiteral("漫展返图"));
    EXPECT_TRUE(ProfileTab::newPostNotifier().value());
    // Once the post is out its draft must be gone, or the next composer would start with text
    // already published.
    EXPECT_FALSE(preferences->contains("create_post_draft_text_1"));
}

// A pasted screenshot joins the pictures once however long Ctrl+V is held, and every picture is read
// before the first goes up: a picked file that is no picture stops the post by name, nothing uploaded.
TEST_F(CreatePostScreenTest, APastedPictureJoinsThePicturesAndOneThatIsNoPictureStopsThePostBeforeAnyUpload)
{
    QCoro::Task<QVariant> closed = openComposer();
    // Key events and focus need an active window; without this the hasFocus() check below could
    // fail for reasons outside the composer.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QFile broken(dir.filePath(QStringLiteral("broken.png")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // 40 KB of the letter x under a .png name, so only looking at the content can tell that this
    // is no picture.
    broken.write(QByteArray(40 * 1024, 'x'));
    broken.close();
    picker->files = {picture("one.png"), PickedFile::fromPath(broken.fileName())};
    screen->imageButton()->click();
    // Picking takes both files, the unreadable one included. It is refused only when the post is
    // submitted, unlike a dropped file, which is refused at once.
    ASSERT_TRUE(waitUntil([&] { return screen->notifier()->state().pickedFiles.size() == 2; }));

    testing_support::clickThroughWindow(screen->textField());
    ASSERT_TRUE(screen->textField()->hasFocus());
    // One plain colour makes the pasted picture easy to recognise: its middle pixel at (320, 180)
    // is read back below.
    QImage screenshot(640, 360, QImage::Format_RGB32);
    screenshot.fill(QColor(0x27, 0xAE, 0x60));
    QGuiApplication::clipboard()->setImage(screenshot);
    QTest::sendKeyEvent(QTest::Press, window.windowHandle(), Qt::Key_V, QString(), Qt::ControlModifier);
    // Held down, the key repeats; a window busy with the picture sees some repeats as new presses.
    for (int repeat = 0; repeat < 6; ++repeat) {
        // Rounds 0, 2 and 4 are marked as key repeats, rounds 1, 3 and 5 are not. Each sends a
        // release and then a press, so three of the six look like fresh presses and must still add
        // no picture.
        const bool marked = repeat % 2 == 0;
        QTest::simulateEvent(window.windowHandle(), false, Qt::Key_V, Qt::ControlModifier, QString(), marked);
        QTest::simulateEvent(window.windowHandle(), true, Qt::Key_V, Qt::ControlModifier, QString(), marked);
        // Gives the composer a chance to handle each round before the next, so the repeats arrive
        // while the paste is in progress and not in one burst.
        QCoreApplication::processEvents();
    }
    QTest::sendKeyEvent(QTest::Release, window.windowHandle(), Qt::Key_V, QString(), Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return screen->notifier()->state().pickedFiles.size() == 3; }));
    // The wait above ends as soon as the count reaches three, which would also hold for a moment
    // if a fourth picture were on its way. Only the pause makes the next check meaningful.
    QTest::qWait(300); // a second copy would have joined by now
    const CreatePostState pasted = screen->notifier()->state();
    ASSERT_EQ(pasted.pickedFiles.size(), 3) << "one picture for one held key";
    EXPECT_EQ(QImage::fromData(pasted.imageBytes.last()).pixelColor(320, 180), QColor(0x27, 0xAE, 0x60));
    EXPECT_TRUE(screen->textField()->text().isEmpty()) << "nothing typed";
    EXPECT_EQ(screen->imageButton()->text(), QStringLiteral("图片 (3/9)"));

    screen->textField()->insertPlainText(QStringLiteral("返图"));
    testing_support::clickThroughWindow(screen->submitButton());
    ASSERT_TRUE(waitUntil([&] { return screen->errorLabel()->isVisible(); }));
    EXPECT_EQ(screen->errorLabel()->text(), QStringLiteral("无法读取该图片：broken.png（草稿已保存）"));
    EXPECT_TRUE(screen->submitButton()->isEnabled()) << "ready to try again";
    // The readable one.png comes first in the list, so a composer that read and uploaded picture
    // by picture would have sent it before reaching the broken one. No upload or storage request
    // at all shows that reading comes first for the whole list.
    for (const RecordedRequest &request : backend.requests())
        EXPECT_FALSE(request.path.startsWith(QLatin1String("/upload"))
                     || request.path.startsWith(QLatin1String("/storage")))
            << request.method.toStdString() << ' ' << request.path.toStdString();
    EXPECT_TRUE(backend.requestsTo("POST", "/posts").isEmpty());
}

// A camera's full-size photo shows in the strip (decoded reduced; whole it would not decode at all).
TEST_F(CreatePostScreenTest, ACameraSizedPicturePickedShowsInTheStrip)
{
    QCoro::Task<QVariant> closed = openComposer();
    QFile photo(dir.filePath(QStringLiteral("camera.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    // 8000 by 6000 is 48 million pixels, far more than the thumbnail needs.
    photo.write(testing_support::cameraJpeg(QSize(8000, 6000), 1));
    photo.close();
    picker->files = {PickedFile::fromPath(photo.fileName())};
    screen->imageButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->notifier()->state().pickedFiles.size() == 1; }));
    QWidget *thumbnail = screen->imageStrip()->thumbnailAt(0);
    ASSERT_NE(thumbnail, nullptr);
    // The state holds the file before the strip has something to show, so visibility is waited for
    // separately.
    ASSERT_TRUE(waitUntil([thumbnail] { return thumbnail->isVisible(); }));
    const QImage shown = thumbnail->grab().toImage();
    // One sample is taken in the left half and one in the right, both a third of the way down. Red
    // on one side and blue on the other prove that the photo itself is drawn; a blank tile or a
    // placeholder of one colour would fail one of the two.
    EXPECT_TRUE(testing_support::reddish(shown.pixelColor(shown.width() / 4, shown.height() / 3)));
    EXPECT_TRUE(testing_support::bluish(shown.pixelColor(shown.width() * 3 / 4, shown.height() / 3)));
}

// Files dragged from a file manager onto the composer's text join its pictures, reduced as picked
// ones are; one that is no picture is refused by name at once, and no address goes in as text.
TEST_F(CreatePostScreenTest, FilesDroppedOnTheTextJoinThePicturesAndOneThatIsNoPictureIsRefused)
{
    QCoro::Task<QVariant> closed = openComposer();
    const QString camera = dir.filePath(QStringLiteral("camera.jpg"));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    // The file object closes at the end of each round, so both files are completely written before
    // they are dropped.
    for (const auto &[path, bytes] : {std::pair{camera, testing_support::cameraJpeg(QSize(8000, 6000), 1)},
                                      std::pair{broken, QByteArray(4096, 'q')}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The page may still be moving in. A drop goes to whatever lies under the point, so the text
    // field has to be reachable there first.
    ASSERT_TRUE(waitUntil([&] { return testing_support::reachableAtCentre(screen->textField()); }));
    // The broken file is dropped first on purpose: refusing it must not keep the camera photo
    // behind it from joining.
    EXPECT_TRUE(testing_support::dropFilesThroughWindow(screen->textField(), {broken, camera}));
    ASSERT_TRUE(waitUntil([&] { return screen->notifier()->state().pickedFiles.size() == 1; }));
    SnackBar *notice = SnackBarHost::of(screen).current();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("无法读取该图片：broken.png"));
    EXPECT_TRUE(screen->textField()->text().isEmpty()) << "no address as text";
    const CreatePostState state = screen->notifier()->state();
    // 8000 by 6000 reduced to 1920 by 1440 is a factor of 0.24 on both sides, so the 4:3 shape is
    // kept.
    EXPECT_EQ(QImage::fromData(state.imageBytes.constFirst()).size(), QSize(1920, 1440));
    EXPECT_EQ(screen->imageButton()->text(), QStringLiteral("图片 (1/9)"));
}

// A post written with a trending topic counts in that topic's row as the
// server counts it: the search tab the composer was opened over shows the
// server's new count once the composer closes.
TEST_F(CreatePostScreenTest, APostWithATrendingTopicCountsInItsRowAsTheServerCountsIt)
{
    // What the discovery routes return is handed to the composer routes, so a post written through
    // one raises the topic count served by the other. Without that link the count would stay the
    // same and the test could not pass.
    const auto countWritten = installDemoDiscovery(backend, [](qint64 id) { return FakeRecords::user(id); });
    installDemoComposer(
        backend, 1, [](qint64 id) { return FakeRecords::user(id); }, countWritten);
    // Looks the topic up among the eight trending ones. A topic missing there comes back as a
    // default Topic, and the comparisons below then fail instead of crashing.
    const auto serversTopic = [](qint64 topicId) {
        ApiClient::forgetReadsUnder(QStringLiteral("/topics/")); // the server's answer now, not a kept one
        for (const Topic &topic : TopicService::topicsFrom(await(TopicService::instance().getTrending(8))))
            if (topic.id == topicId)
                return topic;
        return Topic{};
    };
    // Reads the text of the visible row for the topic. Rows that are hidden are passed over, and
    // with no such row the result is empty, which matches no count and keeps waitUntil() waiting.
    const auto shownCounts = [this](qint64 topicId) {
        for (TopicRow *row : window.findChildren<TopicRow *>())
            if (row->isVisible() && row->followButton()->topic().id == topicId)
                return row->countsText();
        return QString();
    };
    // Builds the text a row is expected to show, so that server and row are compared as the user
    // reads them.
    const auto countsOf = [](const Topic &topic) {
        return QStringLiteral("%1 条帖子 · %2 人关注").arg(topic.postCount).arg(topic.followerCount);
    };
    navigator->push(std::make_unique<PageRoute>(RouteSettings{}, [] { return new SearchTab; }));
    window.show();
    const Topic before = serversTopic(1); // 漫展
    // The row must show the old count first; only then does the new number at the end prove that
    // the open tab was updated.
    ASSERT_TRUE(waitUntil([&] { return shownCounts(1) == countsOf(before); })) << shownCounts(1).toStdString();

    // Pushed directly and not through openComposer(), which would put a feed page underneath
    // instead of the search tab this test is about.
    QCoro::Task<QVariant> closed = navigator->push(std::make_unique<PageRoute>(RouteSettings{}, [this] {
        screen = new CreatePostScreen;
        return static_cast<QWidget *>(screen);
    }));
    ASSERT_TRUE(waitUntil([&] { return screen && screen->isVisible(); }));
    screen->textField()->insertPlainText(QStringLiteral("#漫展 今天的返图"));
    ASSERT_TRUE(screen->submitButton()->isEnabled());
    testing_support::clickInWindow(screen->submitButton());
    EXPECT_EQ(await(std::move(closed)).toBool(), true);
    QTest::mouseMove(window.windowHandle(), QPoint(1, 1)); // the pointer leaves where the button was

    // Asked again after the post, so the row is compared with what the server says now and not
    // with the old count plus one.
    const Topic after = serversTopic(1);
    ASSERT_EQ(after.postCount, before.postCount + 1) << "the server counted the post";
    EXPECT_TRUE(waitUntil([&] { return shownCounts(1) == countsOf(after); })) << shownCounts(1).toStdString();
}

TEST_F(CreatePostScreenTest, TheToolbarCountsAndTheLimitBlocksPublishing)
{
    QCoro::Task<QVariant> closed = openComposer();
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("0/500"));
    QPushButton *submit = screen->submitButton();
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(submit->text(), QStringLiteral("发布"));
    // The pointer resting on the disabled button learns why it cannot be pressed. It comes from
    // elsewhere (a test before may have left it there), once the page's layout put the button in place.
    QTest::mouseMove(window.windowHandle(), QPoint(1, 1));
    ASSERT_TRUE(waitUntil([&] { return testing_support::reachableAtCentre(submit); }));
    const QPoint overSubmit = submit->mapTo(&window, submit->rect().center());
    QTest::mouseMove(&window, overSubmit);
    QTest::mouseMove(window.windowHandle(), overSubmit);
    EXPECT_TRUE(waitUntil([] { return QToolTip::isVisible(); })) << "no tooltip over the disabled button";
    EXPECT_EQ(QToolTip::text(), QStringLiteral("帖子内容、媒体或引用不能为空"));
    // A tooltip belongs to the application, not to this window, and would otherwise stay up over
    // the steps that follow.
    QToolTip::hideText();

    // Typing stops at the limit, an insertion does not.
    screen->textField()->setComposerText(QString(499, QLatin1Char('a')), 499);
    QTest::keyClicks(screen->textField(), QStringLiteral("bcd"));
    EXPECT_EQ(screen->textField()->text().size(), 500);
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("500/500"));
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->toolTip(), QString()) << "its text says what it does";
    // The count is in UTF-16 units, as QString measures. This emoji lies outside the basic plane
    // and takes two of them, so 500 becomes 502.
    screen->insertAtCaret(QStringLiteral("😀"));
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("502/500"));
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(submit->toolTip(), QStringLiteral("内容不能超过 500 字"));
    EXPECT_NE(screen->counter()->styleSheet().indexOf(QStringLiteral("#f4212e")), -1) << "the count turns red";

    QList<PickedFile> nine;
    // The contents are just the digits 0 to 8, which are no pictures. That is enough here, because
    // picking does not refuse them, and it makes each file recognisable by its bytes.
    for (int i = 0; i < 9; ++i)
        nine.append(PickedFile::fromBytes(QByteArray::number(i), std::nullopt, QStringLiteral("%1.png").arg(i)));
    picker->files = nine;
    screen->imageButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->notifier()->state().pickedFiles.size() == 9; }));
    EXPECT_EQ(screen->imageButton()->text(), QStringLiteral("图片 (9/9)"));
    // Nine is the most a post takes, so the button that adds more is switched off.
    EXPECT_FALSE(screen->imageButton()->isEnabled());

    // The hint row switches delete mode on; a badge removes its picture.
    QTest::mouseClick(screen->imageStrip()->hintRow(), Qt::LeftButton);
    ASSERT_TRUE(screen->notifier()->state().deleteMode);
    ASSERT_TRUE(screen->imageStrip()->deleteBar()->isVisible());
    // Removing the first of nine moves the others up: the picture with the content 1 is now first,
    // eight remain and the image button works again.
    static_cast<QAbstractButton *>(screen->imageStrip()->deleteBadgeAt(0))->click();
    EXPECT_EQ(screen->notifier()->state().imageBytes.first(), QByteArray("1"));
    EXPECT_TRUE(screen->imageButton()->isEnabled());
    screen->closeButton()->click();
    // Closing without publishing gives an invalid value, and the eight remaining pictures are kept
    // with the draft. A missing list would count as zero and fail the check.
    EXPECT_FALSE(await(std::move(closed)).isValid());
    EXPECT_EQ(preferences->getStringList("create_post_draft_image_paths_1").value_or(QStringList()).size(), 8);
}

// From the text, Tab goes through the tools in their order, each drawing
// the ring while the keyboard is on it, and Enter or Space presses one: "@好友"
// opens its sheet with the search field ready.
TEST_F(CreatePostScreenTest, TabWalksTheToolsWithARingAndEnterOrSpacePressesThem)
{
    QCoro::Task<QVariant> closed = openComposer();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The composer gives its text the focus by itself; the count of Tab presses below starts from
    // there.
    ASSERT_TRUE(waitUntil([&] { return screen->textField()->hasFocus(); }));
    QStringList stops;
    for (int press = 0; press < 4; ++press) {
        testing_support::keyThroughWindow(&window, Qt::Key_Tab);
        auto *tool = qobject_cast<ComposerToolbarButton *>(QApplication::focusWidget());
        ASSERT_NE(tool, nullptr) << "stop " << press << " is not a tool";
        EXPECT_TRUE(FocusRing::isShown(tool)) << tool->text().toStdString();
        stops << tool->text();
    }
    ASSERT_EQ(stops.size(), 4);
    // Only the beginning is compared, since this label also carries the number of pictures.
    EXPECT_TRUE(stops.first().startsWith(QStringLiteral("图片"))) << stops.first().toStdString();
    EXPECT_EQ(stops.mid(1), (QStringList{"@好友", "#话题", "表情"}));

    // The focus is on the fourth tool, the emoji button. Two steps back pass the topic button and
    // end on the mention button.
    testing_support::keyThroughWindow(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    testing_support::keyThroughWindow(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(qobject_cast<ComposerToolbarButton *>(QApplication::focusWidget())->text(), QStringLiteral("@好友"));
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    BottomSheet *sheet = nullptr;
    // The sheet is looked up afresh in each round and kept in the outer pointer, which is valid
    // once the wait has succeeded.
    ASSERT_TRUE(waitUntil([&] { return (sheet = window.findChild<BottomSheet *>()) && sheet->isVisible(); }));
    auto *search = sheet->findChild<QLineEdit *>();
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(waitUntil([&] { return search->hasFocus(); })) << "the sheet's search field takes the typing";
    testing_support::keyThroughWindow(&window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !window.findChild<BottomSheet *>(); }));

    // One Tab leads to the topic button only if closing the sheet gave the focus back to the
    // mention button, so this step checks that return as well.
    testing_support::keyThroughWindow(&window, Qt::Key_Tab);
    auto *topic = qobject_cast<ComposerToolbarButton *>(QApplication::focusWidget());
    ASSERT_NE(topic, nullptr);
    ASSERT_EQ(topic->text(), QStringLiteral("#话题"));
    testing_support::keyThroughWindow(&window, Qt::Key_Space);
    EXPECT_TRUE(waitUntil([&] { return window.findChild<BottomSheet *>() != nullptr; })) << "Space presses it";
}

// The pixels of a control drawn in the accent colour (only its focus ring uses it on the chips).
int accentPixels(QWidget *control)
{
    // Grabbing draws the control as it is at this moment, focus ring included, without reading the
    // screen.
    const QImage face = control->grab().toImage();
    const QColor accent = AppColors::accent();
    int count = 0;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x) {
            const QColor pixel = face.pixelColor(x, y);
            // Blended edge pixels are near the accent but not equal to it, so the three channel
            // differences are added and must stay below 60. Differences of 20, 20 and 19 count as
            // accent; 20 in each channel do not.
            if (std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green())
                    + std::abs(pixel.blue() - accent.blue())
                < 60)
                ++count;
        }
    return count;
}

// Above the text, Shift+Tab reaches the identity chip and then the audience
// chip, each drawing its ring while the keyboard is on it (and none after a
// click); Enter or Space opens the chip's menu, and what is chosen there shows on the chip.
TEST_F(CreatePostScreenTest, TheOptionChipsTakeTheKeyboardWithARingAndOpenTheirMenusOnEnterOrSpace)
{
    QCoro::Task<QVariant> closed = openComposer();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] { return screen->textField()->hasFocus(); }));
    SelectorChip *audience = screen->postOptions()->audienceChip();
    SelectorChip *identity = screen->postOptions()->identityChip();
    ASSERT_TRUE(identity);
    // Measured while the text still has the focus, this is the amount of accent on a chip without
    // a ring. It serves as the baseline for both chips, and a ring has to add more than 20 pixels
    // to it.
    const int unfocusedAccent = accentPixels(audience);

    testing_support::keyThroughWindow(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), identity);
    EXPECT_GT(accentPixels(identity), unfocusedAccent + 20) << "the identity chip draws its ring";
    testing_support::keyThroughWindow(&window, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), audience);
    EXPECT_GT(accentPixels(audience), unfocusedAccent + 20) << "the audience chip draws its ring";

    // Waits for the open popup menu, clicks the middle of the entry with this text and then waits
    // until the popup is gone, so that the next key reaches the window again. Gives false if no
    // menu opens or it has no such entry.
    const auto chooseFromMenu = [&](const QString &label) {
        QMenu *menu = nullptr;
        if (!waitUntil([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }))
            return false;
        for (QAction *action : menu->actions())
            if (action->text() == label) {
                testing_support::clickThroughWindow(menu, menu->actionGeometry(action).center());
                return waitUntil([] { return !QApplication::activePopupWidget(); });
            }
        return false;
    };
    // The focus is not set again between the rounds, so the second one works only if the audience
    // chip keeps the keyboard after its menu has closed.
    for (const auto &[key, label, value] : {std::tuple{Qt::Key_Return, QStringLiteral("仅好友"), "friends"},
                                            std::tuple{Qt::Key_Space, QStringLiteral("公开"), "public"}}) {
        SCOPED_TRACE(label.toStdString());
        testing_support::keyThroughWindow(&window, key);
        ASSERT_TRUE(chooseFromMenu(label));
        EXPECT_EQ(screen->notifier()->state().visibility, value);
        EXPECT_EQ(audience->label(), label);
    }

    // The chip has the focus after the click as it had after Shift+Tab, yet no ring may show: what
    // counts is how the focus came, not merely that it is there.
    testing_support::clickThroughWindow(identity);
    ASSERT_TRUE(chooseFromMenu(QStringLiteral("不展示身份")));
    QCoreApplication::processEvents();
    EXPECT_TRUE(identity->hasFocus());
    EXPECT_LE(accentPixels(identity), unfocusedAccent) << "a click draws no ring";
}

// The @ and # sheets pick by keys from their search field: ↓ and ↑ move the
// marked row (the first as the rows come, stopping at either end), Enter puts
// the marked name in at the caret and gives the text its focus back. With no
// row shown Enter picks nothing and the sheet stays; with no sheet open,
// Enter in the text still starts a new line.
TEST_F(CreatePostScreenTest, TheMentionAndTopicSheetsPickByKeysAndEnterInTheTextStillBreaksTheLine)
{
    QJsonObject akira = FakeRecords::user(3);
    akira.insert("username", "akira");
    QJsonObject mio = FakeRecords::user(4);
    mio.insert("username", "mio");
    // Two friends fill the mention sheet as it opens, while the user search finds nobody. This is
    // what lets the typed "zz" lead to an empty list later on.
    backend.route("GET", "/friends/", FakeReply::json(QJsonArray{akira, mio}));
    backend.route("GET", "/search/users", FakeReply::json(QJsonObject{{"users", QJsonArray{}}}));
    QJsonObject comic = FakeRecords::topic(1);
    comic.insert("name", "漫展");
    QJsonObject cos = FakeRecords::topic(2);
    cos.insert("name", "cosplay");
    backend.route("GET", "/topics/trending", FakeReply::json(QJsonObject{{"topics", QJsonArray{comic, cos}}}));
    QCoro::Task<QVariant> closed = openComposer();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] { return screen->textField()->hasFocus(); }));

    testing_support::typeThroughWindow(&window, QStringLiteral("hi"));
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    testing_support::typeThroughWindow(&window, QStringLiteral("yo "));
    ASSERT_EQ(screen->textField()->text(), QStringLiteral("hi\nyo "));

    // Clicks the tool and waits until the sheet has the expected rows and its search field has the
    // focus. Keys sent earlier would go to the text or find no row to mark. Gives null when that
    // does not happen in time.
    const auto openSheet = [&](QWidget *tool, int rows) -> PickerSheetContent * {
        testing_support::clickThroughWindow(tool);
        PickerSheetContent *content = nullptr;
        const bool shown = waitUntil([&] {
            content = window.findChild<PickerSheetContent *>();
            return content && content->rows().size() == rows && content->searchField()->hasFocus();
        });
        return shown ? content : nullptr;
    };
    ASSERT_TRUE(openSheet(screen->mentionButton(), 2));
    // With two rows, stopping at the ends marks row 0, then 1, 1, 0 and 1, so Enter picks mio. A
    // mark that wrapped around would go 1, 0, 1, 0 and pick akira.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Down})
        testing_support::keyThroughWindow(&window, key);
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !window.findChild<PickerSheetContent *>(); }));
    EXPECT_EQ(screen->textField()->text(), QStringLiteral("hi\nyo @mio "));
    EXPECT_TRUE(waitUntil([&] { return screen->textField()->hasFocus(); }));

    ASSERT_TRUE(openSheet(screen->topicButton(), 2));
    // Up on the first row must leave the mark where it is; wrapping around would pick cosplay
    // instead.
    testing_support::keyThroughWindow(&window, Qt::Key_Up);
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !window.findChild<PickerSheetContent *>(); }));
    EXPECT_EQ(screen->textField()->text(), QStringLiteral("hi\nyo @mio #漫展 ")) << "the first row, marked at once";

    PickerSheetContent *content = openSheet(screen->mentionButton(), 2);
    ASSERT_TRUE(content);
    testing_support::typeThroughWindow(&window, QStringLiteral("zz"));
    // The list may also be empty while the search is still running, so the spinner has to be gone
    // before Enter is tried.
    ASSERT_TRUE(waitUntil([&] { return content->rows().isEmpty() && !content->spinner()->isVisible(); }));
    testing_support::keyThroughWindow(&window, Qt::Key_Return);
    QCoreApplication::processEvents();
    // The same object is expected, not just some sheet, so one that closed and opened again would
    // be noticed.
    EXPECT_EQ(window.findChild<PickerSheetContent *>(), content) << "nothing to pick: the sheet stays";
    EXPECT_EQ(screen->textField()->text(), QStringLiteral("hi\nyo @mio #漫展 "));
    testing_support::keyThroughWindow(&window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !window.findChild<PickerSheetContent *>(); }));
    EXPECT_EQ(screen->textField()->text(), QStringLiteral("hi\nyo @mio #漫展 "));
}

TEST_F(CreatePostScreenTest, AnEditShowsOnlyTheAudienceAndClosesWithTheSavedPost)
{
    QJsonObject json = FakeRecords::post(55, 1);
    json.insert("content", "旧的文字");
    const Post original = Post::fromJson(json);
    // The post is captured by value because the builder is kept in the route.
    QCoro::Task<QVariant> closed = openComposer([original] { return CreatePostScreen::forEditing(original); });

    // An edit has no toolbar, quote or identity chip at all, so these getters give null and
    // callers have to expect that. The identity hint does exist and is only hidden.
    EXPECT_EQ(screen->toolbar(), nullptr);
    EXPECT_EQ(screen->quotedPreview(), nullptr);
    EXPECT_EQ(screen->postOptions()->identityChip(), nullptr);
    EXPECT_FALSE(screen->postOptions()->identityHint()->isVisible());
    EXPECT_TRUE(screen->postOptions()->audienceChip()->isVisible());
    EXPECT_EQ(screen->submitButton()->text(), QStringLiteral("保存"));
    EXPECT_EQ(screen->textField()->text(), QStringLiteral("旧的文字"));

    screen->textField()->setComposerText(QStringLiteral("新的文字"), 4);
    screen->submitButton()->click();
    const QVariant result = await(std::move(closed));
    // An edit ends with the saved post as its result, where a new post ends with true, so whoever
    // opened the composer has to tell the two apart.
    ASSERT_TRUE(result.canConvert<Post>());
    EXPECT_EQ(result.value<Post>().content, QStringLiteral("新的文字"));
    EXPECT_EQ(backend.requestsTo("PUT", "/posts/55").size(), 1);
}

TEST_F(CreatePostScreenTest, ARestoredDraftHasNoCaretSoAnEmojiGoesAtTheEnd)
{
    // Stored before the composer is opened, since the draft is read when the screen starts.
    await(preferences->setString("create_post_draft_text_1", QStringLiteral("草稿")));
    QCoro::Task<QVariant> closed = openComposer();
    ASSERT_TRUE(waitUntil([&] { return screen->textField()->text() == QStringLiteral("草稿"); }));
    // A caret of -1 stands for none. Inserting then appends to the text and sets a real caret
    // behind what was added.
    EXPECT_EQ(screen->textField()->caret(), -1);
    screen->insertAtCaret(QStringLiteral("🧑\u200d💻"));
    EXPECT_EQ(screen->textField()->text(), QStringLiteral("草稿🧑\u200d💻"));
    // The emoji is two symbols of two UTF-16 units each with a joiner of one between them, five in
    // all. With the two characters of the draft this makes 7, for the caret as for the counter.
    EXPECT_EQ(screen->textField()->caret(), 7);
    EXPECT_EQ(screen->counter()->text(), QStringLiteral("7/500"));
    screen->closeButton()->click();
    await(std::move(closed));
}

// Closing the window (or quitting) with the composer open keeps what was written.
TEST_F(CreatePostScreenTest, ClosingTheWindowKeepsTheDraft)
{
    QCoro::Task<QVariant> closed = openComposer();
    ASSERT_TRUE(waitUntil([&] { return screen && screen->isVisible(); }));
    screen->insertAtCaret(QStringLiteral("还没写完的帖子"));
    // Inserting alone has stored nothing at this point, so the draft found after the window closes
    // was not already there.
    EXPECT_FALSE(preferences->contains("create_post_draft_text_1"));
    window.close();
    ASSERT_TRUE(waitUntil([&] { return preferences->contains("create_post_draft_text_1"); }));
    EXPECT_EQ(preferences->getString("create_post_draft_text_1"), QStringLiteral("还没写完的帖子"));
    // Closing only hid the window, which the fixture still owns. It is shown again so that the
    // composer can be left by its button and its task can end.
    window.show();
    screen->closeButton()->click();
    await(std::move(closed));
}

// One run of the screenshot test: the colour theme and the window size to draw in.
struct Look {
    ThemeMode mode;
    QSize size;
};

class CreatePostScreenshots : public CreatePostScreenTest, public ::testing::WithParamInterface<Look> {};

// A post being written with three pictures and a quote, then the topic sheet
// and the emoji panel over it, for a look by eye.
TEST_P(CreatePostScreenshots, ComposerTopicSheetAndEmojiPanel)
{
    testing_support::TestImageCache images;
    // The theme is chosen before the look is installed, so that the look is built from its
    // colours.
    AppColors::syncThemeMode(GetParam().mode);
    installAppLook();
    window.resize(GetParam().size);
    navigator->setGeometry(window.rect());
    // Goes into the file names, such as light_400. It holds the theme and the width but not the
    // height, so two looks differing only in height would write to the same files.
    const QString tag = QStringLiteral("%1_%2")
                            .arg(GetParam().mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark"))
                            .arg(GetParam().size.width());
    QJsonObject quotedJson = FakeRecords::post(42, 2);
    quotedJson.insert("content", "下个月的广州场有人一起吗？");
    const Post quoted = Post::fromJson(quotedJson);
    QCoro::Task<QVariant> closed =
        openComposer([quoted] { return new CreatePostScreen(7, QStringLiteral("上海漫展同好会"), quoted); });
    picker->files = {picture("one.png"), picture("two.png"), picture("three.png")};
    screen->imageButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->notifier()->state().pickedFiles.size() == 3; }));
    screen->textField()->setComposerText(QStringLiteral("周末漫展返图来啦！感谢摄影老师 @akira #漫展 "), 10);
    QCoreApplication::processEvents();
    // Moves each running page transition to its end, so that the picture does not show the
    // composer halfway in. The loop goes on until the navigator reports none.
    while (QVariantAnimation *transition = navigator->runningTransition())
        transition->setCurrentTime(transition->duration());
    QCoreApplication::processEvents();
    EXPECT_FALSE(
        QImage(testing_support::saveScreenshot(window, QStringLiteral("composer/compose_%1.png").arg(tag))).isNull());

    QJsonObject comic = FakeRecords::topic(1);
    comic.insert("name", "漫展");
    comic.insert("post_count", 12);
    QJsonObject cos = FakeRecords::topic(2);
    cos.insert("name", "cosplay");
    cos.insert("post_count", 0);
    // The composer is already open, but the route only has to be in place before the topic sheet
    // asks for it. One topic has 12 posts and one has none, so both kinds of row can be looked at.
    backend.route("GET", "/topics/trending", FakeReply::json(QJsonObject{{"topics", QJsonArray{comic, cos}}}));
    CreatePostScreenTestAccess::showTopicPicker(*screen);
    ASSERT_TRUE(waitUntil([&] {
        auto *content = window.findChild<PickerSheetContent *>();
        return content && content->rows().size() == 2;
    }));
    QCoreApplication::processEvents();
    testing_support::saveScreenshot(window, QStringLiteral("composer/topics_%1.png").arg(tag));
    // The topic sheet has to be gone before the emoji panel opens, or both would be in the next
    // picture.
    for (BottomSheet *sheet : window.findChildren<BottomSheet *>())
        sheet->dismiss();
    QCoreApplication::processEvents();

    CreatePostScreenTestAccess::showEmojiPicker(*screen);
    QCoreApplication::processEvents();
    testing_support::saveScreenshot(window, QStringLiteral("composer/emoji_%1.png").arg(tag));
    for (BottomSheet *sheet : window.findChildren<BottomSheet *>())
        sheet->dismiss();
    QCoreApplication::processEvents();
    screen->closeButton()->click();
    await(std::move(closed));
    // The theme holds for the whole process, so the light look is put back for the tests that run
    // later.
    AppColors::syncThemeMode(ThemeMode::Light);
    installAppLook();
}

// Two themes at a narrow and a wide window make four runs, each saving its own three pictures.
INSTANTIATE_TEST_SUITE_P(Looks, CreatePostScreenshots,
                         ::testing::Values(Look{ThemeMode::Light, {400, 800}}, Look{ThemeMode::Dark, {400, 800}},
                                           Look{ThemeMode::Light, {1200, 800}}, Look{ThemeMode::Dark, {1200, 800}}));

} // namespace
