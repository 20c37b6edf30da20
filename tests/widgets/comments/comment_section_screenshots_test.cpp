/*
 * Renders the comment section with demo data and saves two pictures for each combination of theme
 * and window size. A run opens a thread, picks a reply to answer, types a text and takes the first
 * picture, then opens the emoji picker and takes the second. The steps wait for the state they
 * need, because comments and pictures arrive asynchronously. Theme, look and API client are
 * process-wide, so the test puts them back at the end.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/lists/lazy_list_view.h"
#include "platform/ui/overlays/bottom_sheet.h"
#include "providers/comments/comment_notifier.h"
#include "services/api/api_client.h"
#include "support/fake_backend/demo_data.h"
#include "support/fake_backend/fake_backend.h"
#include "support/fake_backend/fake_records.h"
#include "support/fake_backend/post_routes.h"
#include "support/fake_backend/wait_until.h"
#include "support/image_view_wait.h"
#include "support/scoped_env.h"
#include "support/screenshot.h"
#include "support/session_container.h"
#include "support/test_image_cache.h"
#include "support/window_input.h"
#include "widgets/comments/comment_input_bar.h"
#include "widgets/comments/comment_item.h"
#include "widgets/comments/comment_section.h"
#include "widgets/comments/comment_thread_row.h"
#include "widgets/viewer_harness.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using testing_support::waitUntil;

namespace {

struct Look {
    ThemeMode mode;
    QSize size;
};

class CommentSectionScreenshots : public ::testing::TestWithParam<Look> {};

// The demo post's comments with its longest thread open and a reply being
// written, then the emoji picker, in one look and size, for a look by eye.
TEST_P(CommentSectionScreenshots, ThreadsReplyAndEmojiPicker)
{
    FakeBackend backend;
    // The backend must be listening before its address is read for the environment and the client
    // below.
    ASSERT_NE(backend.start(), 0);
    installPostRoutes(backend);
    DemoData::install(backend);
    testing_support::ScopedEnv base("KARVO_API_BASE_URL", backend.baseUrl().toUtf8());
    ApiClient::resetForTesting(backend.baseUrl());
    testing_support::TestImageCache images;
    AppColors::syncThemeMode(GetParam().mode);
    installAppLook();
    // Gives tags such as light_400 for the file names, so the four runs do not overwrite one
    // another.
    const QString tag = QStringLiteral("%1_%2")
                            .arg(GetParam().mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark"))
                            .arg(GetParam().size.width());
    {
        // The inner scope destroys the widgets and the session before the look and the client they
        // use are reset.
        ViewerHarness harness(GetParam().size);
        testing_support::SessionContainer session(FakeRecords::user(1));
        session.container->attachTo(&harness.navigator);
        auto *section = new CommentSection(QStringLiteral("post"), 101);
        auto *column = new QVBoxLayout(harness.root);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(section);
        harness.root->setAutoFillBackground(true);
        harness.settle();
        ASSERT_TRUE(waitUntil([&] { return section->shownState().comments.size() == 20; }));
        QCoreApplication::processEvents();
        const qint64 first = section->shownState().comments.front().id;
        CommentThreadRow *thread = section->threadRow(first);
        ASSERT_TRUE(thread && thread->toggle());
        QTest::mouseClick(thread->toggle(), Qt::LeftButton);
        // The row is looked up again by id after the click, as the section may have rebuilt it;
        // the earlier pointer is not used any more.
        ASSERT_TRUE(waitUntil([&] { return section->threadRow(first)->replies().size() == 10; }));
        QCoreApplication::processEvents();
        QLabel *reply = section->threadRow(first)->replies().at(1)->text();
        QTest::mouseClick(reply, Qt::LeftButton, {}, reply->rect().center());
        ASSERT_TRUE(section->inputBar()->replyStrip()->isVisible());
        section->inputBar()->field()->insertPlainText(QStringLiteral("谢谢，周六见 😊"));
        // Without this wait the screenshot could be taken with pictures still missing.
        ASSERT_TRUE(testing_support::picturesSettled(*section, 3));
        harness.settle();
        const QString shot =
            testing_support::saveScreenshot(harness.navigator, QStringLiteral("comments/thread_%1.png").arg(tag));
        // Loading the saved file back proves that a readable image was written.
        EXPECT_FALSE(QImage(shot).isNull());

        testing_support::clickThroughWindow(section->inputBar()->emojiButton());
        harness.settle();
        testing_support::saveScreenshot(harness.navigator, QStringLiteral("comments/emoji_%1.png").arg(tag));
        // The picker's sheet is closed while the harness still lives, then open requests get time
        // to end.
        for (BottomSheet *sheet : harness.navigator.findChildren<BottomSheet *>())
            sheet->dismiss();
        harness.settle();
        EXPECT_TRUE(waitForApiIdle());
    }
    AppColors::syncThemeMode(ThemeMode::Light);
    installAppLook();
    ApiClient::resetForTesting(QString());
}

INSTANTIATE_TEST_SUITE_P(Looks, CommentSectionScreenshots,
                         ::testing::Values(Look{ThemeMode::Light, {400, 800}}, Look{ThemeMode::Dark, {400, 800}},
                                           Look{ThemeMode::Light, {1200, 800}}, Look{ThemeMode::Dark, {1200, 800}}));

} // namespace
