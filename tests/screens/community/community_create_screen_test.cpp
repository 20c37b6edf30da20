/*
 * Drives the community creation form on a fake backend, from typed text and picked or dropped
 * pictures to the request that creates the community. A picker double supplies the picture, the
 * form reads and shrinks it, asks the backend where to upload, stores it and keeps the resulting
 * address for the create request. The fixture, the form and the tests share that picker, so a test
 * changes its fields between clicks to steer the next pick. Uploads and requests finish later, so
 * the tests wait for an address or message together with the matching busy flag before they check
 * results.
 */
#include "screens/community/community_create_screen.h"

#include "community_screen_fixture.h"
#include "platform/ui/forms/image_picker.h"
#include "support/encoded_image.h"
#include "support/fake_backend/upload_routes.h"
#include "support/window_input.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::waitUntil;

namespace {

// Hands back one prepared picture, or throws when told to.
class OnePicturePicker : public ImagePicker {
public:
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int) override { co_return QList<PickedFile>(); }
    // Both arguments are ignored, including the optional number, so the picture arrives at its
    // full size and the shrinking seen in the tests happens after the pick. The failure flag wins
    // over prepared bytes, and those win over a drawn picture.
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *, std::optional<int>) override
    {
        // Thrown inside a coroutine, so the error is kept in the task and reaches the form where
        // it awaits the pick.
        if (fail)
            throw std::runtime_error("photos unavailable");
        // Without a media type, the form has just the bytes and the file name to go by.
        if (!bytes.isEmpty())
            co_return PickedFile::fromBytes(bytes, std::nullopt, name);
        co_return PickedFile::fromBytes(testing_support::encodedImage(size, "png", QColor(20, 120, 200)),
                                        QStringLiteral("image/png"), QStringLiteral("cover.png"));
    }

    // Wider than the form keeps for an avatar, so the default picture also exercises the
    // shrinking.
    QSize size{2400, 900};
    bool fail = false;
    QByteArray bytes; // handed back instead of a drawn picture when set
    QString name;
};

class CommunityCreateScreenTest : public testing_support::CommunityScreenFixture {
protected:
    // The base fixture comes first, so the upload routes are added to a backend it has already set
    // up.
    void SetUp() override
    {
        CommunityScreenFixture::SetUp();
        installUploadRoutes(backend);
    }

    // The form gets the same picker object the fixture holds, so changes made after opening still
    // affect later picks.
    CommunityCreateScreen *openForm()
    {
        return open(new CommunityCreateScreen(nullptr, picker), QStringLiteral("/communities/create"));
    }

    // GoogleTest builds a new fixture for each test, so a failure flag or a size set in one does
    // not carry over.
    std::shared_ptr<OnePicturePicker> picker = std::make_shared<OnePicturePicker>();
};

TEST_F(CommunityCreateScreenTest, ABlankNameKeepsBothWaysOnClosedAndFieldsStopAtTheirLimits)
{
    CommunityCreateScreen *screen = openForm();
    EXPECT_FALSE(screen->barAction()->isEnabled());
    EXPECT_FALSE(screen->continueButton()->isEnabled());
    QTest::keyClicks(screen->nameField(), QStringLiteral("   "));
    EXPECT_FALSE(screen->barAction()->isEnabled());
    // Inserts at the cursor behind the three typed spaces. The name still begins with blanks, yet
    // one visible character is enough to open both buttons.
    screen->nameField()->insert(QStringLiteral("咖"));
    EXPECT_TRUE(screen->barAction()->isEnabled());
    EXPECT_TRUE(screen->continueButton()->isEnabled());
    // Setting the text from code emits textChanged but not textEdited, so the buttons have to
    // follow the former.
    screen->nameField()->setText(QStringLiteral("  "));
    EXPECT_FALSE(screen->continueButton()->isEnabled());

    // Each of these characters is one UTF-16 unit, so 70 of them are cut to exactly 64.
    screen->nameField()->setText(QString(70, QChar(u'名')));
    EXPECT_EQ(screen->nameField()->text().size(), 64);
    // QPlainTextEdit has no length limit of its own, so the cut from 210 to 200 has to come from
    // code around it.
    screen->descriptionField()->setPlainText(QString(210, QChar(u'介')));
    EXPECT_EQ(screen->descriptionField()->toPlainText().size(), 200);
}

TEST_F(CommunityCreateScreenTest, TwoStepsWithAnUploadedCoverCreateTheCommunityAndReplaceTheForm)
{
    CommunityCreateScreen *screen = openForm();
    screen->coverButton()->click();
    // Waits for the address and the cleared flag together, since continuing during an upload would
    // test a half-finished form.
    ASSERT_TRUE(waitUntil([&] { return screen->bannerUrl().has_value() && !screen->isCoverUploading(); }));
    EXPECT_TRUE(screen->bannerUrl()->startsWith(backend.origin() + QStringLiteral("/media/")));
    // Copied now, because the form is replaced once the community exists and should not be asked
    // afterwards.
    const QString banner = *screen->bannerUrl();

    // The blanks at both ends must be gone from the name that is sent.
    screen->nameField()->setText(QStringLiteral(" 独立开发者咖啡馆 "));
    screen->continueButton()->click();
    EXPECT_EQ(screen->step(), 2);
    EXPECT_EQ(screen->barAction()->text(), QStringLiteral("上一步"));
    screen->choosePolicy(QStringLiteral("open"));
    screen->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return currentRoute().startsWith(QLatin1String("/communities/9")); }));
    const QJsonObject sent = backend.requestsTo("POST", "/communities").last().json();
    EXPECT_EQ(sent.value("name"), "独立开发者咖啡馆");
    // Texts left empty go out as empty strings, while a missing avatar goes out as an explicit
    // null. Leaving the key out would give an undefined value, for which isNull() is false.
    EXPECT_EQ(sent.value("description"), "");
    EXPECT_EQ(sent.value("rules"), "");
    EXPECT_EQ(sent.value("join_policy"), "open");
    EXPECT_TRUE(sent.value("avatar_url").isNull());
    EXPECT_EQ(sent.value("banner_url").toString(), banner);
    EXPECT_EQ(RecordingPages::kindOf(navigator.currentPage()), QStringLiteral("communityDetail"));
    EXPECT_EQ(conversationReloads, 1);
    // A single pop has to reach the base page. Had the detail page been put on top of the form,
    // the form would show up here.
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == base; }));
}

TEST_F(CommunityCreateScreenTest, AnAnswerWithoutTheCommunityFailsAndKeepsTheForm)
{
    // The request itself succeeds, but the object holds nothing besides an id, so the form cannot
    // build a community from it and has to treat the answer as a failure.
    backend.route("POST", "/communities", FakeReply::json(QJsonObject{{"id", 12}}));
    CommunityCreateScreen *screen = openForm();
    screen->nameField()->setText(QStringLiteral("周末读书会"));
    // Goes straight to the second step without the continue button.
    screen->setStep(2);
    screen->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty() && !screen->isSubmitting(); }));
    EXPECT_EQ(snackText(), QStringLiteral("创建失败，请重试"));
    // No policy was chosen in this test, so this is the form's default.
    EXPECT_EQ(backend.requestsTo("POST", "/communities").last().json().value("join_policy"), "approval");
    // The form stays on its second step with the button enabled, so the user can try again without
    // retyping.
    EXPECT_EQ(screen->step(), 2);
    EXPECT_TRUE(screen->createButton()->isEnabled());
    EXPECT_EQ(navigator.currentPage(), screen);
}

TEST_F(CommunityCreateScreenTest, AFailedUploadKeepsThePreviewAndTheEarlierAddress)
{
    CommunityCreateScreen *screen = openForm();
    screen->avatarButton()->click(); // wider than an avatar needs
    ASSERT_TRUE(waitUntil([&] { return screen->avatarUrl().has_value() && !screen->isAvatarUploading(); }));
    // The width goes from 2400 to 720, a factor of 0.3, and the height follows from 900 to 270.
    EXPECT_EQ(QImage::fromData(*screen->avatarPreview()).size(), QSize(720, 270));
    const QString first = *screen->avatarUrl();

    // Refusing this first request stops the upload before a file is stored, and the server's own
    // text is what the user sees.
    backend.route("POST", "/upload/presign",
                  FakeReply::json(FakeRecords::errorBody("QUOTA", "今日上传次数已用完"), 429));
    picker->size = QSize(200, 200);
    screen->avatarButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty() && !screen->isAvatarUploading(); }));
    EXPECT_EQ(snackText(), QStringLiteral("今日上传次数已用完"));
    EXPECT_EQ(screen->avatarUrl(), first);
    // The preview already shows the new picture while the address is still that of the first one.
    // At 200 pixels it is below the 720 limit and is not enlarged.
    EXPECT_EQ(QImage::fromData(*screen->avatarPreview()).size(), QSize(200, 200));

    picker->fail = true;
    screen->avatarButton()->click();
    // The quota message may still be showing, so waiting for a non-empty text would succeed too
    // early.
    ASSERT_TRUE(waitUntil([&] { return snackText() != QStringLiteral("今日上传次数已用完"); }));
    EXPECT_EQ(screen->avatarUrl(), first);
}

TEST_F(CommunityCreateScreenTest, APickedFileIsReadBeforeItGoesUpAndOneThatIsNoPictureIsRefusedByName)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        QString name;
        bool avatar;
        QSize uploaded; // invalid: nothing may go up
    };
    // A fixed formula instead of a random source keeps the bytes the same on each run: the first
    // is 13, the second (7919 + 13) % 251 = 151. They do not begin with the PNG signature,
    // whatever the file name says.
    QByteArray noise(50 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    // Sixty bytes still cover the PNG signature and header, 33 bytes together, so a check of the
    // header alone would let the cut file through. The photo shrinks by 0.09 to 720x540 as an
    // avatar and by 0.2 to 1600x1200 as a cover.
    const QList<Case> cases{
        {"random bytes named .png", noise, QStringLiteral("broken.png"), true, QSize()},
        {"a truncated PNG", testing_support::encodedImage({600, 400}, "png", Qt::red).left(60),
         QStringLiteral("cut.png"), false, QSize()},
        {"a camera's full-size photo as the avatar", testing_support::cameraJpeg({8000, 6000}, 1),
         QStringLiteral("camera.jpg"), true, QSize(720, 540)},
        {"a camera's full-size photo as the cover", testing_support::cameraJpeg({8000, 6000}, 1),
         QStringLiteral("camera.jpg"), false, QSize(1600, 1200)},
    };
    // Gathers the bodies put into storage since the requests were last cleared, which are the
    // bytes that really went up rather than the preview.
    const auto stored = [&] {
        QList<QByteArray> bodies;
        for (const RecordedRequest &request : backend.requests())
            if (request.method == "PUT" && request.path.startsWith(QLatin1String("/storage/")))
                bodies << request.body;
        return bodies;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CommunityCreateScreen *screen = openForm();
        picker->bytes = c.bytes;
        picker->name = c.name;
        // Clears what earlier cases sent, so the counts below belong to this case.
        backend.clearRequests();
        testing_support::clickThroughWindow(c.avatar ? screen->avatarButton() : screen->coverButton());
        if (!c.uploaded.isValid()) {
            // The two refused files have different names, so a message left from the previous case
            // cannot satisfy this wait.
            ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("无法读取该图片：") + c.name; }));
            EXPECT_FALSE(screen->isAvatarUploading() || screen->isCoverUploading());
            EXPECT_FALSE(screen->avatarPreview().has_value());
            EXPECT_FALSE(screen->avatarUrl().has_value() || screen->bannerUrl().has_value());
            // The refusal comes before an upload address is even requested.
            EXPECT_TRUE(backend.requestsTo("POST", "/upload/presign").isEmpty());
            EXPECT_TRUE(stored().isEmpty());
        } else {
            ASSERT_TRUE(waitUntil([&] {
                return (c.avatar ? screen->avatarUrl() : screen->bannerUrl()).has_value()
                       && !screen->isAvatarUploading() && !screen->isCoverUploading();
            }));
            // An assertion rather than an expectation, because the next line reads the first
            // element and the list must not be empty.
            ASSERT_EQ(stored().size(), 1);
            EXPECT_EQ(QImage::fromData(stored().constFirst()).size(), c.uploaded);
        }
        // The next case needs a form without previews or addresses, so this one has to be gone
        // first.
        navigator.pop();
        ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() != screen; }));
    }
}

// Files dragged from a file manager onto the avatar or the cover are taken as a picked picture is,
// read first (one that is no picture is refused by name, nothing goes up); dragged onto a text field
// they leave no address behind as text.
TEST_F(CommunityCreateScreenTest, FilesDroppedOnTheAvatarOrTheCoverAreTakenAsPicturesAndNeverAsText)
{
    // The folder and its files are deleted when this object goes out of scope, so it has to
    // outlive the drops that read them.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto [photo, broken] = testing_support::droppedPictureFiles(folder);
    ASSERT_FALSE(photo.isEmpty());
    CommunityCreateScreen *screen = openForm();
    // Drops are delivered through the window, so the three targets must be laid out and reachable
    // before the first one.
    for (QWidget *target :
         {static_cast<QWidget *>(screen->descriptionField()), static_cast<QWidget *>(screen->avatarButton()),
          static_cast<QWidget *>(screen->coverButton())})
        ASSERT_TRUE(waitUntil([&] { return testing_support::reachableAtCentre(target); }));
    backend.clearRequests();

    EXPECT_FALSE(testing_support::dropFilesThroughWindow(screen->descriptionField(), {photo}));
    EXPECT_TRUE(screen->descriptionField()->toPlainText().isEmpty()) << "no address as text";

    EXPECT_TRUE(testing_support::dropFilesThroughWindow(screen->coverButton(), {broken}));
    ASSERT_TRUE(waitUntil([&] { return snackText() == QStringLiteral("无法读取该图片：broken.png"); }));
    EXPECT_FALSE(screen->isCoverUploading());
    EXPECT_TRUE(backend.requestsTo("POST", "/upload/presign").isEmpty());

    // The count of one covers both drops, since the broken file asked for no upload address.
    EXPECT_TRUE(testing_support::dropFilesThroughWindow(screen->avatarButton(), {photo}));
    ASSERT_TRUE(waitUntil([&] { return screen->avatarUrl().has_value() && !screen->isAvatarUploading(); }));
    EXPECT_EQ(backend.requestsTo("POST", "/upload/presign").size(), 1);
    EXPECT_EQ(QImage::fromData(*screen->avatarPreview()).size(), QSize(720, 480));
    // Neither the refused cover nor the avatar's upload may fill in the cover's address.
    EXPECT_FALSE(screen->bannerUrl().has_value());
}

} // namespace
