/*
 * Drives the post composer from text and pictures to the request that creates or edits a post,
 * against a fake backend with account, post and upload routes. Submitting a new post presigns and
 * stores its pictures, then sends one form whose image_urls name them, and the created post goes
 * to the announce callback. A failure instead leaves an error text and a draft in the preferences,
 * under keys that carry the user's id. The composers of one test share the backend, the clock and
 * the preferences, so a draft saved by one can be restored by the next.
 */
#include "providers/composer/create_post_notifier.h"

#include "platform/prefs/preferences_store.h"
#include "platform/secrets/file_secret_store.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/encoded_image.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/multipart_fields.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/upload_routes.h"
#include "support/fake_backend/wait_until.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

namespace {

// Past the request manager's reuse window, so the same read is asked of the server again.
constexpr auto pastReuseWindow = 31s;

// Two roles but a single label: "artist" is shown as "画师", while "cosplayer" has none. The tests
// use the first to see a label reach the post and the second to see it stay unset.
User userWithRoles(qint64 id)
{
    User user = User::fromJson(FakeRecords::user(id));
    user.verifiedRoles = {QStringLiteral("artist"), QStringLiteral("cosplayer")};
    user.verifiedRoleLabels = {QStringLiteral("画师")};
    return user;
}

// Gives the value of the first form field with this name. A missing field gives a null string,
// which compares equal to an empty one, so a check against QString() holds whether the field was
// left out or sent empty.
QString formField(const RecordedRequest &request, const QString &name)
{
    for (const auto &[key, value] : multipartFields(request)) {
        if (key == name)
            return value;
    }
    return QString();
}

// Each composer comes from composer(), which wires it to this fixture's preferences, clock and
// announced list. The callbacks capture the fixture, so a composer must not outlive the test that
// made it.
class CreatePostNotifierTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        installPostRoutes(backend);
        installUploadRoutes(backend);
        preferences = await(PreferencesStore::open(dir.filePath("prefs.json"),
                                                   std::make_shared<FileSecretStore>(dir.filePath("secret"))));
        // A fixed time in milliseconds, since the id of a locally made post is derived from it:
        // the negative of this number is expected below.
        clock.setNow(1'800'000'000'000);
    }

    // A composer of the signed-in `user` (none: signed out).
    std::unique_ptr<CreatePostNotifier> composer(CreatePostNotifier::Target target = {},
                                                 std::optional<User> user = userWithRoles(1))
    {
        CreatePostNotifier::Environment environment;
        environment.preferences = [this] { return preferences; };
        // The user is captured by value, so each composer keeps the account it was made for, even
        // beside a composer of another account. A null pointer stands for signed out.
        environment.currentUser = [user]() -> std::shared_ptr<const User> {
            return user ? std::make_shared<const User>(*user) : nullptr;
        };
        environment.announceCreated = [this](const Post &post) { announced.append(post); };
        environment.clock = &clock;
        return std::make_unique<CreatePostNotifier>(std::move(target), std::move(environment));
    }

    // A picture file on disk, named as given.
    PickedFile picture(const QString &name, const QByteArray &bytes = {})
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Without bytes the file holds a real 40 by 30 PNG that can be compressed. Passing bytes
        // of one's own makes a file that is no picture.
        file.write(bytes.isEmpty() ? testing_support::encodedImage(QSize(40, 30), "png", Qt::red) : bytes);
        file.close();
        return PickedFile::fromPath(file.fileName());
    }

    // Reads the files one by one in their order, because appendImages takes two parallel lists in
    // which the bytes at an index belong to the file at that index.
    void pick(CreatePostNotifier &notifier, const QList<PickedFile> &files)
    {
        QList<QByteArray> bytes;
        for (const PickedFile &file : files)
            bytes.append(await(file.readAsBytes()));
        notifier.appendImages(files, bytes);
    }

    // Counts the uploads themselves, not their presigns: a picture takes a POST to /upload/presign
    // and then a PUT below /storage/.
    int storagePuts() const
    {
        int count = 0;
        for (const RecordedRequest &request : backend.requests())
            count += request.method == "PUT" && request.path.startsWith("/storage/") ? 1 : 0;
        return count;
    }

    // Declared before the preferences, so it is destroyed after them and the folder is still there
    // when the store is let go.
    QTemporaryDir dir;
    std::shared_ptr<PreferencesStore> preferences;
    QList<Post> announced;
};

// The whole path of a successful post. The text has blanks at both ends to show that they are
// trimmed, and the three file names differ so that the order can be followed from the presigns to
// image_urls.
TEST_F(CreatePostNotifierTest, ThreePicturesArePresignedUploadedAndPostedInOrder)
{
    auto notifier = composer({.communityId = 7});
    notifier->setText(QStringLiteral("  周末漫展返图 #漫展  "));
    pick(*notifier, {picture("a.png"), picture("b.png"), picture("c.png")});
    notifier->setDisplayRoleType(QStringLiteral("artist"));
    QList<CreatePostState> seen;
    // Connected only after the text, pictures and role are set, so the list holds just the states
    // of the submission and its first entry is the start of it.
    QObject::connect(notifier.get(), &StateNotifierBase::stateChanged, [&] { seen.append(notifier->state()); });

    const CreatePostNotifier::SubmitResult result = await(notifier->submitPost());

    ASSERT_EQ(result.outcome, CreatePostNotifier::Outcome::Created);
    const QList<RecordedRequest> presigns = backend.requestsTo("POST", "/upload/presign");
    ASSERT_EQ(presigns.size(), 3);
    QStringList names;
    for (const RecordedRequest &presign : presigns)
        names.append(presign.json().value("filename").toString());
    // The picked files are .png, yet the presigns ask for .jpg: the name keeps its base and takes
    // the extension of the compressed picture.
    EXPECT_EQ(names, (QStringList{"a.jpg", "b.jpg", "c.jpg"})) << "the picture's own name, never its folder";
    EXPECT_EQ(storagePuts(), 3);

    const QList<RecordedRequest> creates = backend.requestsTo("POST", "/posts");
    ASSERT_EQ(creates.size(), 1);
    EXPECT_EQ(formField(creates.first(), "content"), QStringLiteral("周末漫展返图 #漫展"));
    EXPECT_EQ(formField(creates.first(), "community_id"), QStringLiteral("7"));
    EXPECT_EQ(formField(creates.first(), "display_role_type"), QStringLiteral("artist"));
    const QJsonArray urls = QJsonDocument::fromJson(formField(creates.first(), "image_urls").toUtf8()).array();
    ASSERT_EQ(urls.size(), 3);
    EXPECT_TRUE(urls.at(0).toString().endsWith("a.jpg")) << urls.at(0).toString().toStdString();
    EXPECT_TRUE(urls.at(2).toString().endsWith("c.jpg"));

    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.first().id, result.post->id);
    EXPECT_EQ(announced.first().displayRoleLabel, QStringLiteral("画师")) << "the label of the chosen role";

    // The progress counts the pictures done and the share of the one in flight.
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first().imageTotal, 3);
    double last = 0;
    // Progress may stand still between two states but must not fall back, also where one picture
    // ends and the next begins. The small tolerance absorbs rounding in the sums of fractions.
    for (const CreatePostState &state : seen) {
        EXPECT_GE(state.uploadProgress, last - 1e-9);
        EXPECT_LE(state.uploadProgress, 1.0 + 1e-9);
        last = state.uploadProgress;
    }
    EXPECT_EQ(seen.last().uploadedCount, 3);
    EXPECT_TRUE(seen.last().submitting) << "it stays busy until the screen is gone";
    EXPECT_TRUE(notifier->state().uploadStatusText().startsWith(QStringLiteral("上传中 3/3 (")));
}

// The second PUT fails among three. Nothing may be posted with part of the pictures, and text and
// paths must be in the draft by the time submitPost ends.
TEST_F(CreatePostNotifierTest, ASecondPictureFailingKeepsTheDraftAndCreatesNothing)
{
    // The counter is shared with the route's handler, so it lives as long as the handler does.
    // Just the second PUT gets 503; a repeat of it would be the third and get 200, so the expected
    // error also shows that the failed upload is not tried again.
    auto puts = std::make_shared<int>(0);
    backend.route("PUT", "/storage/*", [puts](const RecordedRequest &) {
        return ++*puts == 2 ? FakeReply::json(FakeRecords::errorBody("UPLOAD_FAILED", "存储暂时不可用"), 503)
                            : FakeReply::empty(200);
    });
    auto notifier = composer();
    notifier->setText(QStringLiteral("三张图"));
    const QList<PickedFile> files{picture("a.png"), picture("b.png"), picture("c.png")};
    pick(*notifier, files);

    const CreatePostNotifier::SubmitResult result = await(notifier->submitPost());

    EXPECT_EQ(result.outcome, CreatePostNotifier::Outcome::None);
    EXPECT_FALSE(notifier->state().submitting);
    const QString error = notifier->state().errorText.value_or(QString());
    EXPECT_TRUE(error.startsWith(QStringLiteral("第 2 张图片上传失败："))) << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("（草稿已保存）"))) << error.toStdString();
    EXPECT_TRUE(backend.requestsTo("POST", "/posts").isEmpty());
    EXPECT_TRUE(announced.isEmpty());
    EXPECT_EQ(preferences->getString(ComposerDraftStore::textKey(1)), QStringLiteral("三张图"));
    EXPECT_EQ(preferences->getStringList(ComposerDraftStore::imagePathsKey(1)),
              (QStringList{files.at(0).path(), files.at(1).path(), files.at(2).path()}));
    EXPECT_EQ(notifier->state().pickedFiles.size(), 3) << "a new attempt repeats every upload";
}

// The bytes are not an image, so the submission stops before the first presign. The error names
// the file, and its path is still kept in the draft.
TEST_F(CreatePostNotifierTest, APictureTheCompressorCannotReadIsRefusedBeforeAnyUpload)
{
    auto notifier = composer();
    pick(*notifier, {picture("broken.png", QByteArray("not a picture at all"))});

    await(notifier->submitPost());

    EXPECT_EQ(notifier->state().errorText, QStringLiteral("无法读取该图片：broken.png（草稿已保存）"));
    EXPECT_TRUE(backend.requestsTo("POST", "/upload/presign").isEmpty());
    EXPECT_EQ(storagePuts(), 0);
    EXPECT_EQ(preferences->getStringList(ComposerDraftStore::imagePathsKey(1))->size(), 1);
}

// The created post may come as {"post": {...}} or as the bare object. An answer that is neither
// still counts as created, and the composer then builds the post itself with a negative id, here
// minus the clock's milliseconds.
TEST_F(CreatePostNotifierTest, CreateAnswersOfEitherShapeGiveTheServerPostElseALocalOne)
{
    Post quoted = Post::fromJson(FakeRecords::post(42, 3));
    struct Case {
        const char *name;
        QJsonObject answer;
        qint64 expectedId;
    };
    // The label and the quoted id are taken out of the server's answer, so the quote seen in the
    // result must come from the composer's own target and the missing label cannot come from the
    // record.
    QJsonObject bare = FakeRecords::post(900, 1);
    bare.remove("display_role_label");
    bare.remove("quoted_post_id");
    const Case cases[] = {
        {"wrapped", QJsonObject{{"post", bare}}, 900},
        {"bare", bare, 900},
        {"neither", QJsonObject{{"ok", true}}, -1'800'000'000'000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend.route("POST", "/posts", FakeReply::json(c.answer));
        announced.clear();
        // A new composer for each case, as one that has created its post stays busy.
        auto notifier = composer({.quotedPost = quoted});
        notifier->setDisplayRoleType(QStringLiteral("cosplayer")); // a role without a label
        const CreatePostNotifier::SubmitResult result = await(notifier->submitPost());

        ASSERT_EQ(result.outcome, CreatePostNotifier::Outcome::Created);
        EXPECT_EQ(result.post->id, c.expectedId);
        EXPECT_EQ(result.post->quotedPostId, 42);
        ASSERT_TRUE(result.post->quotedPost);
        EXPECT_EQ(result.post->quotedPost->id, 42);
        EXPECT_FALSE(result.post->displayRoleLabel);
        // Relies on the create being the last request of the submission; a request sent after it
        // would make last() the wrong one.
        EXPECT_EQ(formField(backend.requests().last(), "content"), QString()) << "a quote needs no text";
        EXPECT_EQ(formField(backend.requests().last(), "quoted_post_id"), QStringLiteral("42"));
    }
    // The list is cleared at the start of each case, so after the loop it holds the post of the
    // last one, "neither", which was built locally.
    EXPECT_EQ(announced.first().author->id, 1) << "the local post is the signed-in user's";
}

// Three ways to get no post: nothing to send, nobody signed in, and a refusal by the server. The
// first two must not reach /posts, which is checked before the third sends its request there.
TEST_F(CreatePostNotifierTest, RefusalsAndMissingContentSayWhy)
{
    auto empty = composer();
    await(empty->submitPost());
    EXPECT_EQ(empty->state().errorText, QStringLiteral("帖子内容、媒体或引用不能为空"));

    auto signedOut = composer({}, std::nullopt);
    signedOut->setText(QStringLiteral("你好"));
    await(signedOut->submitPost());
    EXPECT_EQ(signedOut->state().errorText, QStringLiteral("请先登录"));
    EXPECT_TRUE(backend.requestsTo("POST", "/posts").isEmpty());

    backend.route("POST", "/posts", FakeReply::json(FakeRecords::errorBody("RATE_LIMITED", "发帖太频繁"), 429));
    auto refused = composer();
    refused->setText(QStringLiteral("被拒绝的帖子"));
    await(refused->submitPost());
    // A refusal by the server keeps the draft just as a failed upload does, and the error ends
    // with the same note.
    EXPECT_TRUE(refused->state().errorText->endsWith(QStringLiteral("（草稿已保存）")));
    EXPECT_FALSE(refused->state().submitting);
    EXPECT_EQ(preferences->getString(ComposerDraftStore::textKey(1)), QStringLiteral("被拒绝的帖子"));
}

// The count is in UTF-16 units, not visible characters: 498 letters and an emoji of two units make
// exactly 500, which may be sent. One more letter makes 501, which blocks sending but stays in the
// text.
TEST_F(CreatePostNotifierTest, TheLimitIsFiveHundredUtf16UnitsAndNothingIsCut)
{
    auto notifier = composer();
    notifier->setText(QString(498, QLatin1Char('a')) + QStringLiteral("😀"));
    EXPECT_EQ(notifier->state().characterCount(), 500);
    EXPECT_TRUE(notifier->canSubmitPost());

    notifier->setText(notifier->state().text + QLatin1Char('b'));
    EXPECT_EQ(notifier->state().characterCount(), 501);
    EXPECT_FALSE(notifier->canSubmitPost());
    EXPECT_EQ(notifier->state().text.size(), 501) << "the text is kept whole";
}

// Nine pictures at most. Each file's bytes are the number in its name, so a file parted from its
// bytes by a move or a removal shows up at once.
TEST_F(CreatePostNotifierTest, PicturesTakeTheRoomLeftAndMoveWithTheirBytes)
{
    auto notifier = composer();
    auto files = [](int from, int count) {
        QList<PickedFile> list;
        for (int i = from; i < from + count; ++i)
            list.append(PickedFile::fromBytes(QByteArray::number(i), std::nullopt, QStringLiteral("%1.png").arg(i)));
        return list;
    };
    // Takes the part of the name before the dot, so "7.png" gives "7", the same bytes the file was
    // made from.
    auto bytesOf = [](const QList<PickedFile> &list) {
        QList<QByteArray> bytes;
        for (const PickedFile &file : list)
            bytes.append(file.name().section('.', 0, 0).toUtf8());
        return bytes;
    };
    // Seven are in, which leaves room for two: of 7 to 11 only 7 and 8 are taken, and the last is
    // "8.png".
    notifier->appendImages(files(0, 7), bytesOf(files(0, 7)));
    notifier->appendImages(files(7, 5), bytesOf(files(7, 5)));
    ASSERT_EQ(notifier->state().pickedFiles.size(), 9);
    EXPECT_EQ(notifier->state().pickedFiles.last().name(), QStringLiteral("8.png")) << "the first two of the five";

    // The target counts slots in the list before the move. Taking 0 out of 0,1,2,3 and dropping it
    // in slot 3 gives 1,2,0,3, so it ends at index 2.
    notifier->reorderImage(0, 3); // dropped into the slot after position 2
    EXPECT_EQ(notifier->state().pickedFiles.at(2).name(), QStringLiteral("0.png"));
    EXPECT_EQ(notifier->state().imageBytes.at(2), QByteArray("0"));
    EXPECT_EQ(notifier->state().pickedFiles.at(0).name(), QStringLiteral("1.png"));
    EXPECT_EQ(notifier->state().imageBytes.at(0), QByteArray("1"));

    notifier->setDeleteMode(true);
    // The order begins 1,2,0, so removing the first leaves 2 in front, in the bytes as well.
    // Delete mode stays on, so that several can be removed in a row.
    notifier->removeImageAt(0);
    EXPECT_EQ(notifier->state().imageBytes.first(), QByteArray("2"));
    EXPECT_TRUE(notifier->state().deleteMode);
}

// A draft stores the paths of its pictures, not their bytes, so a picture deleted from disk
// between saving and restoring has to drop out while the rest come back.
TEST_F(CreatePostNotifierTest, TheDraftBelongsToItsUserAndLosesPicturesThatAreGone)
{
    const PickedFile kept = picture("kept.png");
    const PickedFile gone = picture("gone.png");
    {
        auto first = composer();
        first->setText(QStringLiteral("  未完成的草稿  "));
        pick(*first, {kept, gone});
        await(first->saveDraft());
    }
    // Removed after the draft was saved, so its path is in the draft but no longer leads to a
    // file.
    ASSERT_TRUE(QFile::remove(gone.path()));

    auto other = composer({}, userWithRoles(2));
    await(other->restoreDraft());
    EXPECT_TRUE(other->state().text.isEmpty()) << "another account sees nothing";
    EXPECT_TRUE(other->state().pickedFiles.isEmpty());

    auto again = composer();
    // This picture has no path and is added before the restore. The restored one is appended
    // behind it, giving two: "new.png" and the kept file.
    again->appendImages({PickedFile::fromBytes("x", std::nullopt, "new.png")}, {"x"});
    await(again->restoreDraft());
    EXPECT_EQ(again->state().text, QStringLiteral("未完成的草稿"));
    ASSERT_EQ(again->state().pickedFiles.size(), 2);
    EXPECT_EQ(again->state().pickedFiles.at(0).name(), QStringLiteral("new.png")) << "picked meanwhile stays first";
    EXPECT_EQ(again->state().pickedFiles.at(1).path(), kept.path());

    // Closing with only blanks and no pictures removes the draft.
    auto blank = composer();
    // The draft saved by the first composer is still stored here, so both keys exist until this
    // save removes them.
    blank->setText(QStringLiteral("   "));
    await(blank->saveDraft());
    EXPECT_FALSE(preferences->contains(ComposerDraftStore::textKey(1)));
    EXPECT_FALSE(preferences->contains(ComposerDraftStore::imagePathsKey(1)));
}

// The server's default fills the audience only while the user has not chosen. Its "friends_only"
// is turned into the composer's own "friends".
TEST_F(CreatePostNotifierTest, TheDefaultAudienceYieldsToTheUsersChoice)
{
    backend.route("GET", "/auth/privacy", FakeReply::json(QJsonObject{{"post_default_visibility", "friends_only"}}));
    auto notifier = composer();
    await(notifier->loadDefaultVisibility());
    EXPECT_EQ(notifier->state().visibility, QStringLiteral("friends"));

    // Held back, so that the user's choice falls between the request and its answer. The answer
    // says "friends" and the choice is "public", so a late overwrite would be seen.
    backend.route("GET", "/auth/privacy", FakeReply::json(QJsonObject{{"post_default_visibility", "friends"}}).held());
    // Without this step the second read could be served from the first one's answer, and the held
    // route would never be asked.
    clock.advance(pastReuseWindow);
    auto chosen = composer();
    auto loading = chosen->loadDefaultVisibility();
    // The choice must come after the request has reached the server; otherwise the test would not
    // cover an answer that arrives late.
    ASSERT_TRUE(waitUntil([&] { return backend.heldCount() == 1; }));
    chosen->chooseVisibility(QStringLiteral("public"));
    backend.releaseHeld();
    await(std::move(loading));
    EXPECT_EQ(chosen->state().visibility, QStringLiteral("public"));
}

// An edit starts from the post, not from the stored draft, and leaves that draft as it was. It
// sends a PUT with two fields, reads no default audience and announces nothing.
TEST_F(CreatePostNotifierTest, AnEditSendsOnlyTheTextAndTheAudience)
{
    QJsonObject json = FakeRecords::post(55, 1);
    json.insert("content", "旧的文字");
    json.insert("visibility", "friends");
    json.insert("images", QJsonArray{"https://cdn.example/1.jpg"});
    const Post original = Post::fromJson(json);
    // The server answers with the fields it changed.
    backend.route("PUT", "/posts/55", [](const RecordedRequest &request) {
        // The answer holds just the sent fields and the id, without the pictures. The result must
        // still have them, so the changes have to be laid over the original post.
        QJsonObject changed = request.json();
        changed.insert("id", 55);
        return FakeReply::json(QJsonObject{{"post", changed}});
    });
    // A draft of the same user, there to be neither loaded into the edit nor overwritten by it.
    await(preferences->setString(ComposerDraftStore::textKey(1), QStringLiteral("草稿")));

    auto notifier = composer({.editingPost = original});
    notifier->start();
    EXPECT_EQ(notifier->state().text, QStringLiteral("旧的文字"));
    EXPECT_EQ(notifier->state().visibility, QStringLiteral("friends"));
    notifier->setText(QString());
    EXPECT_TRUE(notifier->canSubmitPost()) << "a post with pictures may lose its text";
    notifier->setText(QStringLiteral("新的文字"));

    const CreatePostNotifier::SubmitResult result = await(notifier->submitPost());

    ASSERT_EQ(result.outcome, CreatePostNotifier::Outcome::Saved);
    const QList<RecordedRequest> puts = backend.requestsTo("PUT", "/posts/55");
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts.first().json(), (QJsonObject{{"content", "新的文字"}, {"visibility", "friends"}}));
    EXPECT_EQ(result.post->content, QStringLiteral("新的文字"));
    EXPECT_EQ(result.post->images, original.images);
    EXPECT_TRUE(backend.requestsTo("GET", "/auth/privacy").isEmpty());
    EXPECT_TRUE(backend.requestsTo("POST", "/posts").isEmpty());
    EXPECT_EQ(preferences->getString(ComposerDraftStore::textKey(1)), QStringLiteral("草稿"));
    EXPECT_TRUE(announced.isEmpty());

    // A refused edit must free the composer again and give a reason.
    backend.route("PUT", "/posts/55", FakeReply::json(FakeRecords::errorBody("FORBIDDEN", "无权编辑"), 403));
    await(notifier->submitPost());
    EXPECT_FALSE(notifier->state().submitting);
    EXPECT_TRUE(notifier->state().errorText.has_value());
}

TEST(CreatePostNotifierHelpers, UploadUrlsAndStatusLines)
{
    EXPECT_EQ(CreatePostNotifier::extractUrl(std::nullopt), std::nullopt);
    // With both keys present image_url wins over file_url. In the next check a null "url" is
    // passed over and file_url is used.
    EXPECT_EQ(CreatePostNotifier::extractUrl(QJsonObject{{"image_url", "i"}, {"file_url", "f"}}), QStringLiteral("i"));
    EXPECT_EQ(CreatePostNotifier::extractUrl(QJsonObject{{"url", QJsonValue()}, {"file_url", "f"}}),
              QStringLiteral("f"));
    EXPECT_EQ(CreatePostNotifier::extractUrl(QJsonObject{{"name", "x"}}), std::nullopt);
    EXPECT_EQ(CreatePostNotifier::extractUrl(QJsonValue("plain")), QStringLiteral("plain"));

    CreatePostState state;
    EXPECT_EQ(state.uploadStatusText(), QStringLiteral("发布中..."));
    state.imageTotal = 1;
    state.uploadProgress = 0.427;
    // The percentage is cut, not rounded: 0.427 gives 42, where rounding would give 43. A single
    // picture shows no count; from the case of three on, the pictures done stand before the share.
    EXPECT_EQ(state.uploadStatusText(), QStringLiteral("上传中 42%"));
    state.imageTotal = 3;
    state.uploadedCount = 1;
    state.uploadProgress = 0.5;
    EXPECT_EQ(state.uploadStatusText(), QStringLiteral("上传中 1/3 (50%)"));
}

} // namespace
