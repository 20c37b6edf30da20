/*
 * Drives the identity application form against a fake backend: loading roles, collecting proof
 * pictures, uploading them and sending the application. The fixture registers the routes, then
 * openScreen builds the form inside a host widget and waits until the role request has settled, so
 * a test that needs another reply must replace the route before opening. Pictures come from a
 * scripted picker that the tests load with batches, and uploads go through either a function the
 * test supplies or the form's own path to the backend. Since the work is asynchronous, tests act
 * on a control and then wait for a visible state of the form before checking results.
 */
#include "screens/profile/identity/identity_application_screen.h"

#include "platform/ui/forms/image_picker.h"
#include "platform/ui/forms/primary_button.h"
#include "platform/ui/forms/text_button.h"
#include "support/api_backend_fixture.h"
#include "support/await_task.h"
#include "support/encoded_image.h"
#include "support/fake_backend/account_routes.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/upload_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/window_input.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPromise>
#include <QTemporaryDir>

#include <qcorofuture.h>

#include <gtest/gtest.h>

using testing_support::waitUntil;

// Reaches the reader of a multi-line field.
class IdentityApplicationScreenTestAccess {
public:
    static QStringList splitLines(const QString &text) { return IdentityApplicationScreen::_splitLines(text); }
};

namespace {

// The number goes into the file name, so a test can tell which pictures were kept and in what
// order they were uploaded. At 40 by 30 pixels the picture is small enough to pass through the
// form without being reduced.
PickedFile picture(int number)
{
    return PickedFile::fromBytes(testing_support::encodedImage(QSize(40, 30), "png", QColor(200, 40, 40)),
                                 QStringLiteral("image/png"), QStringLiteral("proof-%1.png").arg(number));
}

// Hands back the next prepared batch of pictures, or throws when told to.
class ScriptedPicker : public ImagePicker {
public:
    // Because this is a coroutine, the exception does not leave the call itself: it is kept in the
    // task and rethrown where the caller awaits it. The counter and quality are recorded before
    // that point, so a failed opening is counted too.
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int imageQuality) override
    {
        ++opened;
        lastQuality = imageQuality;
        if (fail)
            throw std::runtime_error("no access to pictures");
        // With no batch left the answer is an empty list, as if nothing had been chosen. Taking
        // the first batch out makes successive openings return successive batches.
        co_return batches.isEmpty() ? QList<PickedFile>() : batches.takeFirst();
    }
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *, std::optional<int>) override { co_return std::nullopt; }

    QList<QList<PickedFile>> batches;
    bool fail = false;
    int opened = 0;
    int lastQuality = 0;
};

// Numbering restarts at 1 for every batch, so two batches contain equal file names: pictures(7)
// and pictures(5) both begin with proof-1.png.
QList<PickedFile> pictures(int count)
{
    QList<PickedFile> files;
    for (int i = 1; i <= count; ++i)
        files.append(picture(i));
    return files;
}

class IdentityApplicationScreenTest : public testing_support::ApiBackendFixture {
protected:
    void SetUp() override
    {
        ApiBackendFixture::SetUp();
        installAccountRoutes(backend);
        installUploadRoutes(backend);
        // Three roles are sent but two are expected in the menu, since the one with an empty label
        // is left out. The order matters as well: creator comes first and is therefore the
        // fallback choice.
        backend.route("GET", "/roles",
                      FakeReply::json(
                          QJsonObject{{"roles", QJsonArray{QJsonObject{{"name", "creator"}, {"label", "画师"}},
                                                           QJsonObject{{"name", "ghost"}, {"label", ""}},
                                                           QJsonObject{{"name", "organizer"}, {"label", "主办方"}}}}}));
        host.resize(400, 800);
    }

    // The host owns the returned screen, so a test need not delete it. Leaving the upload function
    // empty makes the form send pictures through the backend's upload routes. A timeout here is
    // recorded as a failure but does not stop the calling test.
    IdentityApplicationScreen *openScreen(std::optional<QString> role = std::nullopt,
                                          IdentityApplicationScreen::UploadImage upload = {})
    {
        auto *screen = new IdentityApplicationScreen(std::move(role), picker, std::move(upload), &host);
        screen->resize(400, 800);
        host.show();
        screen->show();
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoadingRoles(); }));
        return screen;
    }

    // Members are destroyed in reverse order, so the host and the screens in it go before the
    // picker, and both go before the backend in the base fixture.
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    QWidget host;
};

TEST_F(IdentityApplicationScreenTest, OffersOnlyNamedAndLabelledRolesAndPreselectsTheAskedOneOrTheFirst)
{
    struct Case {
        std::optional<QString> asked;
        QString selected;
    };
    // The middle case asks for a role that exists in the reply but is dropped for its empty label,
    // so the selection falls back to creator, just as when no role is asked for.
    for (const Case &c : QList<Case>{{QStringLiteral("organizer"), "organizer"},
                                     {QStringLiteral("ghost"), "creator"},
                                     {std::nullopt, "creator"}}) {
        IdentityApplicationScreen *screen = openScreen(c.asked);
        ASSERT_EQ(screen->roles().size(), 2);
        EXPECT_EQ(screen->roleMenu()->count(), 2);
        EXPECT_EQ(screen->selectedRoleName(), c.selected);
        EXPECT_EQ(screen->roleMenu()->currentData().toString(), c.selected);
        EXPECT_TRUE(screen->roleMenu()->isEnabled());
        // Removed at once so that the next case opens its screen in an empty host.
        delete screen;
    }
}

TEST_F(IdentityApplicationScreenTest, WithoutRolesTheMenuIsEmptyAndSubmittingAsksForOne)
{
    backend.route("GET", "/roles", FakeReply::json(FakeRecords::errorBody("BOOM", "服务暂不可用"), 503));
    IdentityApplicationScreen *screen = openScreen();
    EXPECT_EQ(screen->error(), QStringLiteral("服务暂不可用"));
    EXPECT_FALSE(screen->roleMenu()->isEnabled());

    // The statement is filled in so that the missing role is the one thing left to refuse.
    screen->applicationField()->setPlainText(QStringLiteral("我是画师"));
    screen->submitButton()->click();
    EXPECT_EQ(screen->error(), QStringLiteral("请选择要认证的身份"));
    // Gives a request that was wrongly queued the chance to go out before the backend's record is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requestsTo("POST", "/roles/apply").isEmpty());
}

TEST_F(IdentityApplicationScreenTest, ABlankStatementIsRefusedBeforeAnythingIsSent)
{
    IdentityApplicationScreen *screen = openScreen();
    // Spaces and a line break count as no statement, so a check for an empty string alone would
    // not be enough.
    screen->applicationField()->setPlainText(QStringLiteral("   \n  "));
    screen->submitButton()->click();
    EXPECT_EQ(screen->error(), QStringLiteral("请填写认证说明"));
    EXPECT_FALSE(screen->isSubmitting());
    QCoreApplication::processEvents();
    EXPECT_TRUE(backend.requestsTo("POST", "/roles/apply").isEmpty());
}

TEST_F(IdentityApplicationScreenTest, PicturesStopAtNineAndAFullListOpensNoPicker)
{
    // Seven and five make twelve, three more than fit. The second batch is cut to its first two
    // pictures, and this happens without an error message.
    picker->batches = {pictures(7), pictures(5)};
    IdentityApplicationScreen *screen = openScreen();
    screen->addImagesButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->proofImages().size() == 7; }));
    EXPECT_EQ(picker->lastQuality, 92);
    screen->addImagesButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->proofImages().size() == 9; }));
    EXPECT_EQ(screen->proofImages().at(8).name(), QStringLiteral("proof-2.png")); // the first two of the five
    EXPECT_FALSE(screen->error().has_value());

    screen->addImagesButton()->click();
    EXPECT_EQ(screen->error(), QStringLiteral("最多只能上传 9 张证明图片"));
    // Still two openings after three clicks: the limit is checked before the picker is asked.
    EXPECT_EQ(picker->opened, 2);

    // Dropping to eight pictures makes room again. With nine, the next click would stop at the
    // limit and never reach the failing picker.
    ASSERT_NE(screen->removeControl(0), nullptr);
    static_cast<QAbstractButton *>(screen->removeControl(0))->click();
    EXPECT_EQ(screen->proofImages().size(), 8);

    picker->fail = true;
    screen->addImagesButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->error() == QStringLiteral("选择图片失败，请重试"); }));
    // A failed opening leaves the pictures already collected in place.
    EXPECT_EQ(screen->proofImages().size(), 8);
}

TEST_F(IdentityApplicationScreenTest, PicturesUploadOneAfterAnotherAndTheFirstFailureStopsTheApplication)
{
    QStringList uploaded;
    QList<std::shared_ptr<QPromise<UploadResponse>>> pending;
    // Each call records the file name and then hangs on its own promise until the test finishes
    // it, which lets the test look at the form halfway through an upload. The promise is held by a
    // shared pointer because QPromise can only be moved, while both the list and the suspended
    // coroutine need it.
    const auto upload = [&](PickedFile file) -> QCoro::Task<UploadResponse> {
        uploaded.append(file.name());
        auto promise = std::make_shared<QPromise<UploadResponse>>();
        promise->start();
        pending.append(promise);
        QFuture<UploadResponse> answer = promise->future();
        co_return co_await answer;
    };
    picker->batches = {pictures(3)};
    IdentityApplicationScreen *screen = openScreen(std::nullopt, upload);
    screen->addImagesButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->proofImages().size() == 3; }));
    screen->applicationField()->setPlainText(QStringLiteral("  原创插画作者  "));
    screen->submitButton()->click();

    ASSERT_TRUE(waitUntil([&] { return pending.size() == 1; }));
    EXPECT_TRUE(screen->isSubmitting());
    EXPECT_FALSE(screen->applicationField()->isEnabled());
    EXPECT_FALSE(screen->addImagesButton()->isEnabled());
    UploadResponse stored;
    stored.success = true;
    stored.data = QJsonObject{{"url", "https://cdn.example/1.png"}};
    pending.at(0)->addResult(stored);
    pending.at(0)->finish();
    ASSERT_TRUE(waitUntil([&] { return pending.size() == 2; })); // the second starts only after the first
    // This answer carries a message but never sets success, and the form shows that message after
    // the picture's position.
    UploadResponse refused;
    refused.message = QStringLiteral("图片太大");
    pending.at(1)->addResult(refused);
    pending.at(1)->finish();
    ASSERT_TRUE(waitUntil([&] { return !screen->isSubmitting(); }));

    // The third picture is never handed over. The position in the error counts from 1, so the
    // failure at index 1 is reported as picture 2.
    EXPECT_EQ(uploaded, QStringList({"proof-1.png", "proof-2.png"}));
    EXPECT_EQ(screen->error(), QStringLiteral("第 2 张证明图片上传失败：图片太大"));
    EXPECT_TRUE(backend.requestsTo("POST", "/roles/apply").isEmpty());
    // The fields open again after the failure, so the user can correct the pictures and submit
    // once more.
    EXPECT_TRUE(screen->applicationField()->isEnabled());
    EXPECT_FALSE(screen->isSubmitted());
}

TEST_F(IdentityApplicationScreenTest, PicturesAreReadAndReducedWhenPickedAndOneThatIsNoPictureIsRefusedByName)
{
    QList<QByteArray> uploaded;
    // Keeps the bytes exactly as the form hands them over, so the sizes checked below show what
    // was done to the pictures when they were picked.
    const auto upload = [&](PickedFile file) -> QCoro::Task<UploadResponse> {
        QCoro::Task<QByteArray> reading = file.readAsBytes();
        uploaded.append(co_await std::move(reading));
        UploadResponse stored;
        stored.success = true;
        stored.data = QJsonObject{{"url", QStringLiteral("https://cdn.example/%1.jpg").arg(uploaded.size())}};
        co_return stored;
    };
    // The unreadable file stands in the middle on purpose: the camera picture after it must still
    // be taken, which leaves two of three.
    picker->batches = {
        {picture(1), PickedFile::fromBytes(QByteArray(2048, '\x7f'), std::nullopt, "broken.png"),
         PickedFile::fromBytes(testing_support::cameraJpeg({8000, 6000}, 6), std::nullopt, "camera.jpg")}};
    IdentityApplicationScreen *screen = openScreen(std::nullopt, upload);
    ASSERT_TRUE(waitUntil([&] { return testing_support::reachableAtCentre(screen->addImagesButton()); }));
    testing_support::clickThroughWindow(screen->addImagesButton());
    // The count is checked directly after this wait, so the form has to have added the readable
    // pictures by the time the error appears.
    ASSERT_TRUE(waitUntil([&] { return screen->error().has_value(); }));
    EXPECT_EQ(screen->error(), QStringLiteral("无法读取该图片：broken.png"));
    ASSERT_EQ(screen->proofImages().size(), 2);
    EXPECT_EQ(screen->proofImages().at(1).name(), QStringLiteral("camera.jpg"));

    screen->applicationField()->setPlainText(QStringLiteral("原创插画作者"));
    screen->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->isSubmitted() && !screen->isSubmitting(); }));
    ASSERT_EQ(uploaded.size(), 2);
    EXPECT_EQ(QImage::fromData(uploaded.at(0)).size(), QSize(40, 30)) << "a small picture goes as it is";
    const QImage photo = QImage::fromData(uploaded.at(1));
    // The 8000 by 6000 photo becomes 6000 by 8000 once turned upright. Scaling the width to 1920
    // is a factor of 0.32, which gives a height of 2560.
    EXPECT_EQ(photo.size(), QSize(1920, 2560)) << "1920 px wide at most, and upright";
    EXPECT_TRUE(testing_support::reddish(photo.pixelColor(960, 100))) << "the left half, turned to the top";
}

// Files dragged from a file manager onto the form join the proof pictures as picked ones do; the
// statement they were dropped on keeps no address as text.
TEST_F(IdentityApplicationScreenTest, FilesDroppedOnTheFormJoinTheProofPicturesAndNeverGoInAsText)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto [photo, broken] = testing_support::droppedPictureFiles(folder);
    ASSERT_FALSE(photo.isEmpty());
    IdentityApplicationScreen *screen = openScreen();
    ASSERT_TRUE(waitUntil([&] { return testing_support::reachableAtCentre(screen->applicationField()); }));
    EXPECT_TRUE(testing_support::dropFilesThroughWindow(screen->applicationField(), {photo, broken}));
    // The refusal is checked right after this wait, so the error for the broken file must be set
    // by the time the good photo is in the list.
    ASSERT_TRUE(waitUntil([&] { return screen->proofImages().size() == 1; }));
    EXPECT_EQ(screen->error(), QStringLiteral("无法读取该图片：broken.png"));
    EXPECT_TRUE(screen->applicationField()->toPlainText().isEmpty()) << "no address as text";
    QCoro::Task<QByteArray> reading = screen->proofImages().constFirst().readAsBytes();
    EXPECT_EQ(QImage::fromData(testing_support::await(std::move(reading))).size(), QSize(1920, 1280));
}

TEST_F(IdentityApplicationScreenTest, SendsTheApplicationWithTheUploadedPicturesAndStaysFilledIn)
{
    picker->batches = {pictures(2)};
    IdentityApplicationScreen *screen = openScreen(QStringLiteral("organizer"));
    // Set by the form's signal, so the test also covers what a surrounding page would be told.
    bool told = false;
    QObject::connect(screen, &IdentityApplicationScreen::submitted, screen, [&] { told = true; });
    screen->addImagesButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->proofImages().size() == 2; }));
    screen->applicationField()->setPlainText(QStringLiteral("  主办过两届校园漫展  "));
    // Mixes an ASCII comma, a full-width comma and trailing line breaks. Three links must come
    // out, with no blank entry from the empty lines.
    screen->linksField()->setPlainText(QStringLiteral("https://a.example, https://b.example，https://c.example\n\n"));
    screen->submitButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->isSubmitted() && !screen->isSubmitting(); }));

    // No upload function was given, so each of the two pictures asks the backend for its own
    // upload address.
    EXPECT_EQ(backend.requestsTo("POST", "/upload/presign").size(), 2);
    const QList<RecordedRequest> sent = backend.requestsTo("POST", "/roles/apply");
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.first().json();
    EXPECT_EQ(body.value("role_name").toString(), QStringLiteral("organizer"));
    EXPECT_EQ(body.value("application_text").toString(), QStringLiteral("主办过两届校园漫展"));
    // The trimmed statement is sent under both keys, while the field itself keeps its surrounding
    // spaces, as checked further down.
    EXPECT_EQ(body.value("reason"), body.value("application_text"));
    EXPECT_EQ(body.value("proof_images").toArray().size(), 2);
    EXPECT_TRUE(body.value("proof_images").toArray().first().toString().startsWith("http"));
    EXPECT_EQ(body.value("portfolio_links").toArray(),
              QJsonArray({"https://a.example", "https://b.example", "https://c.example"}));
    // Comparing with a string value also proves that the key is present: a missing key yields an
    // undefined value, which toString() would turn into the same empty text.
    EXPECT_EQ(body.value("contact_info"), QJsonValue(QString()));
    EXPECT_EQ(body.value("extra_note"), QJsonValue(QString()));
    EXPECT_TRUE(told);
    EXPECT_EQ(screen->applicationField()->toPlainText(), QStringLiteral("  主办过两届校园漫展  "));
    EXPECT_EQ(screen->proofImages().size(), 2);
}

TEST_F(IdentityApplicationScreenTest, LinksSplitAtLineBreaksAndBothCommas)
{
    // The text breaks into " a ", "b", "c", an empty piece, " d " and another empty piece.
    // Trimming and dropping the empty ones leaves four entries.
    EXPECT_EQ(IdentityApplicationScreenTestAccess::splitLines(QStringLiteral(" a ,b，c\n\n d \n")),
              QStringList({"a", "b", "c", "d"}));
    EXPECT_TRUE(IdentityApplicationScreenTestAccess::splitLines(QString()).isEmpty());
}

} // namespace
