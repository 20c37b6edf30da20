#include "screens/community/community_create_screen.h"

#include "community_screen_fixture.h"
#include "platform/ui/forms/image_picker.h"
#include "support/encoded_image.h"
#include "support/fake_backend/upload_routes.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::waitUntil;

namespace {

// Hands back one prepared picture, or throws when told to.
class OnePicturePicker : public ImagePicker {
public:
    QCoro::Task<QList<PickedFile>> pickMultiImage(QWidget *, int) override { co_return QList<PickedFile>(); }
    QCoro::Task<std::optional<PickedFile>> pickImage(QWidget *, std::optional<int>) override
    {
        if (fail)
            throw std::runtime_error("photos unavailable");
        co_return PickedFile::fromBytes(testing_support::encodedImage(size, "png", QColor(20, 120, 200)),
                                        QStringLiteral("image/png"), QStringLiteral("cover.png"));
    }

    QSize size{2400, 900};
    bool fail = false;
};

class CommunityCreateScreenTest : public testing_support::CommunityScreenFixture {
protected:
    void SetUp() override
    {
        CommunityScreenFixture::SetUp();
        installUploadRoutes(backend);
    }

    CommunityCreateScreen *openForm()
    {
        return open(new CommunityCreateScreen(nullptr, picker), QStringLiteral("/communities/create"));
    }

    std::shared_ptr<OnePicturePicker> picker = std::make_shared<OnePicturePicker>();
};

TEST_F(CommunityCreateScreenTest, ABlankNameKeepsBothWaysOnClosedAndFieldsStopAtTheirLimits)
{
    CommunityCreateScreen *screen = openForm();
    EXPECT_FALSE(screen->barAction()->isEnabled());
    EXPECT_FALSE(screen->continueButton()->isEnabled());
    QTest::keyClicks(screen->nameField(), QStringLiteral("   "));
    EXPECT_FALSE(screen->barAction()->isEnabled());
    screen->nameField()->insert(QStringLiteral("咖"));
    EXPECT_TRUE(screen->barAction()->isEnabled());
    EXPECT_TRUE(screen->continueButton()->isEnabled());
    screen->nameField()->setText(QStringLiteral("  "));
    EXPECT_FALSE(screen->continueButton()->isEnabled());

    screen->nameField()->setText(QString(70, QChar(u'名')));
    EXPECT_EQ(screen->nameField()->text().size(), 64);
    screen->descriptionField()->setPlainText(QString(210, QChar(u'介')));
    EXPECT_EQ(screen->descriptionField()->toPlainText().size(), 200);
}

TEST_F(CommunityCreateScreenTest, TwoStepsWithAnUploadedCoverCreateTheCommunityAndReplaceTheForm)
{
    CommunityCreateScreen *screen = openForm();
    screen->coverButton()->click();
    ASSERT_TRUE(waitUntil([&] { return screen->bannerUrl().has_value() && !screen->isCoverUploading(); }));
    EXPECT_TRUE(screen->bannerUrl()->startsWith(backend.origin() + QStringLiteral("/media/")));
    const QString banner = *screen->bannerUrl();

    screen->nameField()->setText(QStringLiteral(" 独立开发者咖啡馆 "));
    screen->continueButton()->click();
    EXPECT_EQ(screen->step(), 2);
    EXPECT_EQ(screen->barAction()->text(), QStringLiteral("上一步"));
    screen->choosePolicy(QStringLiteral("open"));
    screen->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return currentRoute().startsWith(QLatin1String("/communities/9")); }));
    const QJsonObject sent = backend.requestsTo("POST", "/communities").last().json();
    EXPECT_EQ(sent.value("name"), "独立开发者咖啡馆");
    EXPECT_EQ(sent.value("description"), "");
    EXPECT_EQ(sent.value("rules"), "");
    EXPECT_EQ(sent.value("join_policy"), "open");
    EXPECT_TRUE(sent.value("avatar_url").isNull());
    EXPECT_EQ(sent.value("banner_url").toString(), banner);
    EXPECT_EQ(RecordingPages::kindOf(navigator.currentPage()), QStringLiteral("communityDetail"));
    EXPECT_EQ(conversationReloads, 1);
    navigator.pop();
    ASSERT_TRUE(waitUntil([&] { return navigator.currentPage() == base; }));
}

TEST_F(CommunityCreateScreenTest, AnAnswerWithoutTheCommunityFailsAndKeepsTheForm)
{
    backend.route("POST", "/communities", FakeReply::json(QJsonObject{{"id", 12}}));
    CommunityCreateScreen *screen = openForm();
    screen->nameField()->setText(QStringLiteral("周末读书会"));
    screen->setStep(2);
    screen->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty() && !screen->isSubmitting(); }));
    EXPECT_EQ(snackText(), QStringLiteral("创建失败，请重试"));
    EXPECT_EQ(backend.requestsTo("POST", "/communities").last().json().value("join_policy"), "approval");
    EXPECT_EQ(screen->step(), 2);
    EXPECT_TRUE(screen->createButton()->isEnabled());
    EXPECT_EQ(navigator.currentPage(), screen);
}

TEST_F(CommunityCreateScreenTest, AFailedUploadKeepsThePreviewAndTheEarlierAddress)
{
    CommunityCreateScreen *screen = openForm();
    screen->avatarButton()->click(); // wider than an avatar needs
    ASSERT_TRUE(waitUntil([&] { return screen->avatarUrl().has_value() && !screen->isAvatarUploading(); }));
    EXPECT_EQ(QImage::fromData(*screen->avatarPreview()).size(), QSize(720, 270));
    const QString first = *screen->avatarUrl();

    backend.route("POST", "/upload/presign",
                  FakeReply::json(FakeRecords::errorBody("QUOTA", "今日上传次数已用完"), 429));
    picker->size = QSize(200, 200);
    screen->avatarButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !snackText().isEmpty() && !screen->isAvatarUploading(); }));
    EXPECT_EQ(snackText(), QStringLiteral("今日上传次数已用完"));
    EXPECT_EQ(screen->avatarUrl(), first);
    EXPECT_EQ(QImage::fromData(*screen->avatarPreview()).size(), QSize(200, 200));

    picker->fail = true;
    screen->avatarButton()->click();
    ASSERT_TRUE(waitUntil([&] { return snackText() != QStringLiteral("今日上传次数已用完"); }));
    EXPECT_EQ(screen->avatarUrl(), first);
}

} // namespace
