/*
 * Plays the profile editor against a fake backend and checks where an edit ends up: in the
 * signed-in user, the cached profile, the request sent, and other widgets already on show. The
 * fixture's open() writes a session to a preferences store, builds the provider container around
 * it and then creates the screen in host. A save changes the user at once and is put back if the
 * server refuses, so some tests hold the reply to look at the time in between. Special routes are
 * set before open(); after it, tests click, type and wait, because answers arrive through the
 * event loop.
 */
#include "screens/profile/edit_profile_screen.h"

#include "platform/prefs/preferences_store.h"
#include "platform/providers/provider_container.h"
#include "platform/secrets/file_secret_store.h"
#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/navigation/page_route.h"
#include "platform/ui/overlays/snack_bar.h"
#include "platform/ui/overlays/snack_bar_host.h"
#include "providers/auth/auth_provider.h"
#include "providers/preferences_provider.h"
#include "routes/app_routes.h"
#include "screens/home/authenticated_shell.h"
#include "screens/home/home_drawer.h"
#include "screens/home/shell_route_observer.h"
#include "screens/home/wide_navigation_column.h"
#include "screens/post/plindor_detail_post_card.h"
#include "screens/post/post_detail_screen.h"
#include "screens/profile/crop/image_crop_screen.h"
#include "screens/profile/user_profile_screen.h"
#include "services/cache/data_layer.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/encoded_image.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/upload_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/offline_auth_services.h"
#include "support/tab_walk.h"
#include "support/test_image_cache.h"
#include "support/window_input.h"
#include "widgets/comments/comment_input_bar.h"
#include "widgets/comments/comment_item.h"
#include "widgets/comments/comment_section.h"
#include "widgets/post/post_author_meta_line.h"
#include "widgets/post/post_card.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

#include <gtest/gtest.h>

using testing_support::await;
using testing_support::waitUntil;

namespace {

// Hands back one prepared picture, or throws a set number of times first.
class OnePicturePicker : public ImagePicker {
public:
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int) override { co_return QList<PickedFile>(); }
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *, std::optional<int> quality) override
    {
        // Noted before the throw, so failed attempts count too; an empty entry means the picker
        // was called without a quality.
        qualities.append(quality);
        if (failures > 0) {
            --failures;
            throw std::runtime_error("photos unavailable");
        }
        co_return picture;
    }

    std::optional<PickedFile> picture =
        PickedFile::fromBytes(testing_support::encodedImage(QSize(64, 64), "png", QColor(20, 120, 200)),
                              QStringLiteral("image/png"), QStringLiteral("me.png"));
    int failures = 0;
    QList<std::optional<int>> qualities;
};

class EditProfileScreenTest : public testing_support::ApiBackendFixture {
protected:
    testing_support::TestImageCache images;
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        // Stock answers for the account and upload calls; a test that needs a refusal or a held
        // reply routes the same path again afterwards.
        installAccountRoutes(backend);
        installUploadRoutes(backend);
        // The data layer is one object for the whole process, so a profile cached by an earlier
        // test could otherwise be read here.
        DataLayer::instance().clearAll();
        host.resize(400, 800);
    }
    void TearDown() override
    {
        // The screen goes first, since it works on the container's state. A test that has deleted
        // it or given it away sets the pointer to null, which makes this line do nothing.
        delete screen;
        container.reset();
        DataLayer::instance().clearAll();
        ApiBackendFixture::TearDown();
    }

    // Signs in as the user of `json` and opens the screen.
    void open(const QJsonObject &json)
    {
        // Preferences and their secret live in a temporary folder, so each test signs in from
        // scratch.
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret"))));
        // The session has to be stored before the container is built, as nothing later tells the
        // auth state who is signed in. The id is kept as text.
        await(preferences->setString("access_token", token));
        await(preferences->setString("current_user_id", QString::number(json.value("id").toInteger())));
        await(preferences->setString("current_user_json",
                                     QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact))));
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{preferencesProvider.overrideWithValue(preferences),
                                          authServicesProvider.overrideWithValue(auth.services())});
        // Attached to the window before the screen is made as its child, so the container is in
        // place when the screen looks for it.
        container->attachTo(&host);
        screen = new EditProfileScreen(&host, picker);
        screen->resize(400, 800);
        host.show();
        screen->show();
    }

    // Reads the user afresh at each call and returns a copy, so it shows the state of that moment.
    // It needs a signed-in user and must not be called before open().
    User signedIn() { return *container->read(authProvider).user; }

    QJsonObject cachedProfile()
    {
        // The fetch function answers null without a network call, so an uncached profile gives an
        // empty object. The key names user 1, the id these tests sign in with.
        const QueryResult result = await(DataLayer::instance().query(
            QStringLiteral("user:1:profile"), []() -> QCoro::Task<QJsonValue> { co_return QJsonValue(); }));
        return result.data.toObject();
    }

    // Empty text stands for no bar, which lets tests wait for the first message with isEmpty().
    QString snackText()
    {
        SnackBar *bar = SnackBarHost::of(screen).current();
        return bar ? bar->text() : QString();
    }

    QTemporaryDir dir;
    OfflineAuthServices auth;
    std::shared_ptr<PreferencesStore> preferences;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<OnePicturePicker> picker = std::make_shared<OnePicturePicker>();
    QWidget host;
    EditProfileScreen *screen = nullptr;
};

TEST_F(EditProfileScreenTest, ANewNameShowsAtOnceAndStaysWhenTheServerAgrees)
{
    // Held, so the test can look at the screen after the save began and before the server answers.
    backend.route("PUT", "/auth/profile", FakeReply::json(FakeRecords::user(1)).held());
    open({{"id", 1}, {"username", "demo"}, {"display_name", "旧名"}, {"bio", "你好"}, {"avatar_url", "/a.png"}});
    screen->editButton(false)->click();
    ASSERT_TRUE(screen->isEditingName());
    // The spaces around the name are dropped on saving, as the checks below show.
    screen->nameField()->setText(QStringLiteral("  新名字  "));
    screen->saveButton(false)->click();

    EXPECT_EQ(signedIn().displayName, QStringLiteral("新名字")); // before the server answered
    EXPECT_TRUE(screen->isSavingName());
    EXPECT_TRUE(screen->saveButton(false)->isBusy());
    EXPECT_FALSE(screen->cancelButton(false)->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return cachedProfile().value("display_name") == QStringLiteral("新名字"); }));
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("PUT", "/auth/profile").size() == 1; }));
    const QJsonObject body = backend.requestsTo("PUT", "/auth/profile").first().json();
    EXPECT_EQ(body, (QJsonObject{{"display_name", "新名字"}, {"bio", "你好"}})); // never the avatar

    backend.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return !screen->isSavingName(); }));
    EXPECT_FALSE(screen->isEditingName());
    EXPECT_EQ(signedIn().displayName, QStringLiteral("新名字"));
    EXPECT_EQ(screen->nameView()->text(), QStringLiteral("新名字"));
    EXPECT_EQ(snackText(), QStringLiteral("名称已更新"));
}

TEST_F(EditProfileScreenTest, ASavedNameShowsInTheDrawerAndTheWideColumn)
{
    open({{"id", 1}, {"username", "demo"}, {"display_name", "旧名"}});
    HomeDrawer drawer(*container);
    ShellRouteObserver routes;
    auto *navigator = new Navigator([](const RouteSettings &settings) {
        return std::make_unique<PageRoute>(settings, [] { return new QWidget; });
    });
    // The observer is added before the first push, or it would miss the home page.
    navigator->addObserver(&routes);
    AuthenticatedShell shell(*container, navigator, routes);
    // At 1200 wide the shell uses the layout with the column; the check below waits for it.
    shell.resize(1200, 800);
    shell.show();
    navigator->pushNamed(AppRoutes::home);
    ASSERT_TRUE(waitUntil([&] { return shell.column() != nullptr; })) << "the wide layout of the home page";
    EXPECT_EQ(drawer.nameLabel()->text(), QStringLiteral("旧名"));
    EXPECT_EQ(shell.column()->userName()->text(), QStringLiteral("旧名"));

    screen->editButton(false)->click();
    screen->nameField()->setText(QStringLiteral("新名字"));
    screen->saveButton(false)->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isSavingName(); }));
    EXPECT_EQ(drawer.nameLabel()->text(), QStringLiteral("新名字"));
    EXPECT_EQ(shell.column()->userName()->text(), QStringLiteral("新名字"));
}

// Posts shown before the rename carry the name they were read with; once the
// name is saved they show the new one, with no reload.
TEST_F(EditProfileScreenTest, ASavedNameReachesThePostsAlreadyShown)
{
    const QJsonObject me{{"id", 1}, {"username", "demo"}, {"display_name", "旧名"}};
    QJsonObject post = FakeRecords::post(501, 1);
    // The post carries its own copy of the author, so changing the signed-in user alone would not
    // alter it.
    post.insert("author", me);
    backend.route("GET", "/posts/user/1", FakeReply::json(QJsonObject{{"posts", QJsonArray{post}}}));
    open(me);
    auto *profile = new UserProfileScreen(User::fromJson(me), &host);
    profile->resize(400, 800);
    profile->show();
    // The profile was made later and covers the editor; raising the editor lets clicks through the
    // window reach it.
    screen->raise();
    ASSERT_TRUE(waitUntil([&] { return profile->cards().size() == 1; }));
    EXPECT_EQ(profile->cards().at(0)->authorLine()->shownName(), QStringLiteral("旧名"));
    // Counted now and compared at the end: an equal number means the new name came without another
    // read.
    const qsizetype reads = backend.requestsTo("GET", "/posts/user/1").size();

    testing_support::clickThroughWindow(screen->editButton(false));
    ASSERT_TRUE(screen->isEditingName());
    screen->nameField()->setText(QStringLiteral("新名字"));
    testing_support::clickThroughWindow(screen->saveButton(false));
    ASSERT_TRUE(waitUntil([&] { return !screen->isSavingName(); }));
    EXPECT_EQ(signedIn().displayName, QStringLiteral("新名字"));
    // Waits for the card again and reads it anew, as the list may have been rebuilt by the change.
    ASSERT_TRUE(waitUntil([&] { return profile->cards().size() == 1; })) << profile->tabContentKind().toStdString();
    EXPECT_EQ(profile->cards().at(0)->authorLine()->shownName(), QStringLiteral("新名字"));
    EXPECT_EQ(backend.requestsTo("GET", "/posts/user/1").size(), reads);
    // Deleted here because host would keep it alive until after TearDown has dropped the
    // container.
    delete profile;
}

// The texts of the comment rows on screen: names, addressed users, ages and words.
QStringList commentTexts(CommentSection *comments)
{
    QStringList texts;
    // Rows that exist but are hidden are left out, so absence here does not prove absence from the
    // state.
    for (CommentItem *item : comments->findChildren<CommentItem *>()) {
        if (item->isVisible()) {
            for (QLabel *label : item->findChildren<QLabel *>())
                texts.append(label->text());
        }
    }
    return texts;
}

// A post page below the profile editor, with the user's comment, a comment
// addressed to the user and one of the user's replies: once the name is saved,
// the post, every comment and a comment written next carry it, with no reload.
TEST_F(EditProfileScreenTest, ASavedNameReachesThePostPageAndItsComments)
{
    const QJsonObject me{{"id", 1}, {"username", "demo"}, {"display_name", "旧名"}};
    QJsonObject post = FakeRecords::post(501, 1);
    post.insert("author", me);
    QJsonObject mine = FakeRecords::comment(61, 501, 1);
    mine.insert("author", me);
    QJsonObject myReply = FakeRecords::comment(63, 501, 1);
    myReply.insert("author", me);
    // The reply belongs to comment 62, the one addressed to the user, and reaches the page inside
    // it instead of in the list of comments.
    myReply.insert("parent_id", 62);
    QJsonObject toMe = FakeRecords::comment(62, 501, 2);
    toMe.insert("reply_to_user_id", 1);
    // The addressed user's name is a second copy, shown with @ in front; it has to change apart
    // from the author names.
    toMe.insert("reply_to_user", me);
    toMe.insert("reply_count", 1);
    toMe.insert("replies", QJsonArray{myReply});
    backend.route("GET", "/posts/501", FakeReply::json(post));
    backend.route("GET", "/posts/501/comments",
                  FakeReply::json(QJsonObject{{"comments", QJsonArray{mine, toMe}}, {"total", 2}}));
    backend.route("POST", "/posts/501/comments", FakeReply::json(QJsonObject{}).held());
    open(me);
    auto *page = new PostDetailScreen(501, Post::fromJson(post), PostCardServices{}, nullptr, &host);
    page->resize(400, 800);
    page->show();
    screen->raise();
    CommentSection *comments = page->content();
    // Two and not three, as the reply is counted under its parent.
    ASSERT_TRUE(waitUntil([&] { return comments->shownState().comments.size() == 2; }));
    ASSERT_TRUE(commentTexts(comments).contains(QStringLiteral("旧名")));
    ASSERT_TRUE(commentTexts(comments).contains(QStringLiteral("@旧名")));
    const qsizetype reads = backend.requestsTo("GET", "/posts/501/comments").size();

    testing_support::clickThroughWindow(screen->editButton(false));
    screen->nameField()->setText(QStringLiteral("新名字"));
    testing_support::clickThroughWindow(screen->saveButton(false));
    ASSERT_TRUE(waitUntil([&] { return !screen->isSavingName(); }));
    ASSERT_EQ(signedIn().displayName, QStringLiteral("新名字"));
    // contains() wants a whole label, while filter() finds the old name inside longer texts as
    // well, so a leftover in the middle of a line is noticed.
    EXPECT_TRUE(waitUntil([&] {
        const QStringList texts = commentTexts(comments);
        return texts.contains(QStringLiteral("新名字")) && texts.contains(QStringLiteral("@新名字"))
               && texts.filter(QStringLiteral("旧名")).isEmpty();
    })) << commentTexts(comments).join(u'|').toStdString();
    EXPECT_EQ(page->detailCard()->authorLine()->shownName(), QStringLiteral("新名字"));
    // The second comment is the one addressed to the user. Its reply is read from the state, as
    // commentTexts would pass over a hidden row.
    const Comment &thread = comments->shownState().comments.at(1);
    ASSERT_EQ(thread.replies.size(), 1u);
    EXPECT_EQ(CommentItem::authorName(thread.replies.front().user), QStringLiteral("新名字"));
    EXPECT_EQ(backend.requestsTo("GET", "/posts/501/comments").size(), reads);

    // Written after the rename, under the new name from the moment it shows.
    page->raise();
    comments->inputBar()->field()->insertPlainText(QStringLiteral("改名之后"));
    testing_support::clickThroughWindow(comments->inputBar()->sendButton());
    ASSERT_TRUE(waitUntil([&] { return comments->shownState().comments.size() == 3; }));
    // The two exact matches are the user's first comment and the new one; the addressed form with
    // @ is a different text.
    EXPECT_TRUE(waitUntil([&] { return commentTexts(comments).count(QStringLiteral("新名字")) == 2; }))
        << commentTexts(comments).join(u'|').toStdString();
    EXPECT_TRUE(commentTexts(comments).filter(QStringLiteral("旧名")).isEmpty());
    backend.releaseHeld();
    delete page;
}

TEST_F(EditProfileScreenTest, ARefusedNamePutsBackEvenAnAbsentOneAndKeepsTheFieldOpen)
{
    backend.route("PUT", "/auth/profile", FakeReply::json(FakeRecords::errorBody("NAME_TAKEN", "该名称已被使用"), 400));
    // There is no display_name at all: putting the old value back must restore its absence, not an
    // empty name.
    open({{"id", 1}, {"username", "demo"}, {"bio", "你好"}});
    screen->editButton(false)->click();
    screen->nameField()->setText(QStringLiteral("占用的名字"));
    screen->saveButton(false)->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->isSavingName(); }));

    EXPECT_FALSE(signedIn().displayName.has_value());
    EXPECT_EQ(signedIn().bio, QStringLiteral("你好"));
    // The cache counts as restored whether the name is missing or null; isString() is false for
    // both.
    ASSERT_TRUE(waitUntil([&] {
        const QJsonObject cached = cachedProfile();
        return cached.value("bio") == QStringLiteral("你好") && !cached.value("display_name").isString();
    }));
    EXPECT_TRUE(screen->isEditingName());
    EXPECT_EQ(screen->nameField()->text(), QStringLiteral("占用的名字"));
    EXPECT_EQ(snackText(), QStringLiteral("该名称已被使用"));
}

// The page closes while the save runs: the refusal still puts the old values back.
TEST_F(EditProfileScreenTest, ARefusalAfterThePageClosedStillPutsTheOldValueBack)
{
    backend.route("PUT", "/auth/profile",
                  FakeReply::json(FakeRecords::errorBody("NAME_TAKEN", "该名称已被使用"), 400).held());
    open({{"id", 1}, {"username", "demo"}, {"display_name", "旧名"}, {"bio", "你好"}});
    screen->editButton(false)->click();
    screen->nameField()->setText(QStringLiteral("占用的名字"));
    screen->saveButton(false)->click();
    EXPECT_EQ(signedIn().displayName, QStringLiteral("占用的名字"));
    // Waits until the request has reached the server, so the page is deleted in the middle of a
    // save and not before it.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    delete screen;
    // Keeps TearDown from deleting the screen twice.
    screen = nullptr;

    backend.releaseHeld();
    // The container is still alive; the old value has to return without the page that began the
    // save.
    ASSERT_TRUE(waitUntil([&] { return signedIn().displayName == QStringLiteral("旧名"); }));
    ASSERT_TRUE(waitUntil([&] { return cachedProfile().value("display_name") == QStringLiteral("旧名"); }));
}

// Enter in an open field saves it as "保存" does; in the bio Shift+Enter adds a
// line first, and the line stays in what is sent.
TEST_F(EditProfileScreenTest, EnterInAnOpenFieldSavesItAndShiftEnterGivesTheBioANewLine)
{
    using testing_support::clickThroughWindow;
    using testing_support::keyThroughWindow;
    using testing_support::typeThroughWindow;
    open({{"id", 1}, {"username", "demo"}, {"display_name", "旧名"}, {"bio", "你好"}});
    // Keys sent through the window go to its focused widget, which needs an active window.
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

    // The bio first: the name section above it stays where it is while the bio closes.
    clickThroughWindow(screen->editButton(true));
    // Focus comes with the event loop after the click; typing sooner could miss the field.
    ASSERT_TRUE(waitUntil([&] { return screen->bioField()->hasFocus(); }));
    // Selected text is replaced by what is typed, so the old bio is gone from the result.
    screen->bioField()->selectAll();
    typeThroughWindow(&host, QStringLiteral("第一行"));
    keyThroughWindow(&host, Qt::Key_Return, Qt::ShiftModifier);
    typeThroughWindow(&host, QStringLiteral("第二行"));
    EXPECT_TRUE(screen->isEditingBio());
    // The keypad's Enter is a different key from Return in Qt and carries its own modifier; the
    // name below is saved with Return, so both are covered.
    keyThroughWindow(&host, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitUntil([&] { return !screen->isEditingBio(); }));
    EXPECT_EQ(signedIn().bio, QStringLiteral("第一行\n第二行"));

    clickThroughWindow(screen->editButton(false));
    ASSERT_TRUE(waitUntil([&] { return screen->nameField()->hasFocus(); }));
    screen->nameField()->selectAll();
    typeThroughWindow(&host, QStringLiteral("新名字"));
    keyThroughWindow(&host, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !screen->isEditingName(); }));
    EXPECT_EQ(signedIn().displayName, QStringLiteral("新名字"));
    // Two requests in order: the bio was saved first, so first() is the one with the line break.
    ASSERT_TRUE(waitUntil([&] { return backend.requestsTo("PUT", "/auth/profile").size() == 2; }));
    EXPECT_EQ(backend.requestsTo("PUT", "/auth/profile").first().json().value("bio"), QStringLiteral("第一行\n第二行"));
}

// With the name open, Tab goes from its field to its buttons and on to the
// bio's 编辑 below, round the page in reading order, and every button shows
// a ring while it holds the focus.
TEST_F(EditProfileScreenTest, TabWalksTheOpenEditorInReadingOrderWithARingOnEveryButton)
{
    open({{"id", 1}, {"username", "demo"}, {"display_name", "旧名"}, {"bio", "你好"}});
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    testing_support::clickThroughWindow(screen->editButton(false));
    ASSERT_TRUE(waitUntil([&] { return screen->nameField()->hasFocus(); }));

    const testing_support::TabWalk walk = testing_support::walkTab(screen);
    // The walk begins in the name field, so that field is not among the expected stops.
    const QList<QWidget *> expected{screen->cancelButton(false), screen->saveButton(false), screen->editButton(true)};
    testing_support::expectRingedStopsInReadingOrder(walk, expected);
}

// An open edit is a layer: Escape cancels it (the old name is back, nothing
// is sent) and the page stays; the next Escape leaves the page.
TEST_F(EditProfileScreenTest, EscapeCancelsAnOpenEditBeforeItLeavesThePage)
{
    open({{"id", 1}, {"username", "demo"}, {"display_name", "旧名"}, {"bio", "你好"}});
    auto *navigator = new Navigator([](const RouteSettings &settings) {
        return std::make_unique<PageRoute>(settings, [] { return new QLabel(QStringLiteral("我的")); });
    });
    navigator->setParent(&host);
    // Placed over the whole host, so that the editor pushed below lies where window clicks reach
    // it.
    navigator->setGeometry(host.rect());
    navigator->show();
    navigator->pushNamed(QStringLiteral("/"));
    EditProfileScreen *page = std::exchange(screen, nullptr); // the navigator owns it now
    navigator->push(
        std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/edit-profile")}, [page] { return page; }));
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));

    // Name and bio take turns on the same page, so cancelling the first must leave it fit for the
    // second.
    for (const bool bio : {false, true}) {
        SCOPED_TRACE(bio ? "bio" : "name");
        testing_support::clickThroughWindow(page->editButton(bio));
        // The two fields are different widget classes, so one branch is cast to give the
        // expression a common type.
        QWidget *field = bio ? static_cast<QWidget *>(page->bioField()) : page->nameField();
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        // Half-typed text, which must not be in the view once Escape has cancelled.
        testing_support::typeThroughWindow(&host, QStringLiteral("半截"));
        testing_support::keyThroughWindow(&host, Qt::Key_Escape);
        EXPECT_FALSE(bio ? page->isEditingBio() : page->isEditingName());
        EXPECT_EQ((bio ? page->bioView() : page->nameView())->text(),
                  bio ? QStringLiteral("你好") : QStringLiteral("旧名"));
        EXPECT_EQ(navigator->depth(), 2) << "Escape left the page with the edit open";
    }
    EXPECT_TRUE(backend.requestsTo("PUT", "/auth/profile").isEmpty());
    testing_support::keyThroughWindow(&host, Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1);
    delete navigator; // its pages go before the application state they read
}

TEST_F(EditProfileScreenTest, AnUnchangedNameOrBioSendsNothing)
{
    open({{"id", 1}, {"username", "demo"}, {"display_name", "梅"}});
    screen->editButton(false)->click();
    // Trimmed, this equals the stored name, so the editor closes right away with nothing to wait
    // for.
    screen->nameField()->setText(QStringLiteral(" 梅 "));
    screen->saveButton(false)->click();
    EXPECT_FALSE(screen->isEditingName());
    screen->editButton(true)->click();
    screen->saveButton(true)->click(); // no bio, an empty field
    EXPECT_FALSE(screen->isEditingBio());
    // A request sent by mistake could still be queued; this turn gives it the chance to show.
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requestsTo("PUT", "/auth/profile").isEmpty());
}

TEST_F(EditProfileScreenTest, TheFieldsStopAtTheirLimits)
{
    open({{"id", 1}, {"username", "demo"}});
    EXPECT_EQ(screen->nameField()->maxLength(), 50);
    screen->editButton(true)->click();
    screen->bioField()->setPlainText(QString(200, QLatin1Char('a')));
    EXPECT_EQ(screen->bioField()->toPlainText().size(), 160);
}

TEST_F(EditProfileScreenTest, AnAcceptedAvatarReachesTheUserWithAFreshStamp)
{
    open({{"id", 1}, {"username", "demo"}, {"avatar_url", "/storage/avatars/old.png"}});
    // This editor stands in host and not in a navigator, so no crop page comes in between and the
    // picked file is sent as it is.
    QTest::mouseClick(screen->avatarCircle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("头像更新成功"); }));
    EXPECT_FALSE(screen->isUploadingAvatar());
    const User user = signedIn();
    ASSERT_TRUE(user.avatarUrl.has_value());
    EXPECT_NE(*user.avatarUrl, QStringLiteral("/storage/avatars/old.png"));
    EXPECT_TRUE(user.avatarCacheTs.has_value());
    EXPECT_EQ(picker->qualities, QList<std::optional<int>>{85});
    EXPECT_EQ(backend.requestsTo("POST", "/upload/avatar/confirm").size(), 1); // the uncropped picture went up
}

TEST_F(EditProfileScreenTest, APictureIsFramedOnTheCropScreenAndTheFramedPartGoesUp)
{
    open({{"id", 1}, {"username", "demo"}});
    Navigator navigator{[](const RouteSettings &) { return std::unique_ptr<PageRoute>(); }};
    // A separate top-level window, so the container attached to host does not cover it and has to
    // be attached again.
    container->attachTo(&navigator);
    // A second editor, handed to the navigator through its route. Both go at the end of the test,
    // before TearDown resets the container; the one from open() stays idle.
    auto *framing = new EditProfileScreen(nullptr, picker);
    navigator.resize(400, 800);
    navigator.push(std::make_unique<PageRoute>(RouteSettings{QStringLiteral("/edit-profile")},
                                               [framing] { return static_cast<QWidget *>(framing); }));
    navigator.show();
    QCoreApplication::processEvents();

    QTest::mouseClick(framing->avatarCircle(), Qt::LeftButton);
    ImageCropScreen *crop = nullptr;
    // The crop page opens and decodes in the event loop, and it must be done loading before
    // confirm is clicked.
    ASSERT_TRUE(waitUntil([&] {
        crop = qobject_cast<ImageCropScreen *>(navigator.currentPage());
        return crop && !crop->isLoading();
    }));
    crop->confirmButton()->click();
    // The user given to open() has no stamp, so its appearance marks the end of the upload.
    ASSERT_TRUE(waitUntil([&] { return signedIn().avatarCacheTs.has_value(); }));
    const QList<RecordedRequest> presigned = backend.requestsTo("POST", "/upload/presign");
    ASSERT_EQ(presigned.size(), 1);
    // The framed picture, not the picked file, went up.
    EXPECT_TRUE(presigned.first().json().value("filename").toString().startsWith(QLatin1String("avatar.")));
}

TEST_F(EditProfileScreenTest, ARefusedCoverLeavesTheUserAsItWas)
{
    // The confirming step is the one that fails, so the upload gets under way before it is
    // refused.
    backend.route("POST", "/upload/cover/confirm", FakeReply::json(FakeRecords::errorBody("BOOM", "服务器错误"), 500));
    open({{"id", 1}, {"username", "demo"}});
    QTest::mouseClick(screen->coverBand(), Qt::LeftButton);
    // Waits for a message and for the upload flag to fall, so the checks do not depend on which
    // comes first.
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty() && !screen->isUploadingCover(); }));
    EXPECT_NE(snackText(), QStringLiteral("背景图更新成功"));
    EXPECT_FALSE(signedIn().coverPhotoUrl.has_value());
}

TEST_F(EditProfileScreenTest, APickerThatFailsTwiceIsReportedAndChangesNothing)
{
    // Two failures use up both attempts: the first asks for quality 85, the second for none. One
    // failure would leave the second attempt to succeed.
    picker->failures = 2;
    open({{"id", 1}, {"username", "demo"}});
    QTest::mouseClick(screen->avatarCircle(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_EQ(picker->qualities, (QList<std::optional<int>>{85, std::nullopt}));
    EXPECT_TRUE(backend.requestsTo("POST", "/upload/presign").isEmpty());
    EXPECT_FALSE(screen->isUploadingAvatar());
}

} // namespace
