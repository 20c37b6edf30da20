#include "app/app_look.h"
#include "config/theme_palette.h"
#include "widgets/comments/comment_input_bar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QImage>

#include <memory>

#include <gtest/gtest.h>

namespace {

void installLook(ThemeMode mode)
{
    AppColors::syncThemeMode(mode);
    installAppLook();
    QCoreApplication::processEvents();
}

// A comment bar replying to someone, shown in its own window.
std::unique_ptr<CommentInputBar> replyingBar()
{
    auto bar = std::make_unique<CommentInputBar>();
    bar->resize(400, bar->sizeHint().height());
    bar->setReplyingTo(QStringLiteral("小雨"));
    bar->show();
    QCoreApplication::processEvents();
    return bar;
}

// The reply strip's close button as it is drawn.
QImage closeButtonPixels(const CommentInputBar &bar)
{
    for (QAbstractButton *button : bar.findChildren<QAbstractButton *>())
        if (button->toolTip() == QStringLiteral("取消回复") && button->isVisible())
            return button->grab().toImage();
    return {};
}

class CommentInputBarLookTest : public ::testing::Test {
protected:
    ~CommentInputBarLookTest() override { installLook(ThemeMode::Light); }
};

// The close button of a reply strip built before the theme is switched is
// drawn as the one of a bar built in the new theme, in both directions.
TEST_F(CommentInputBarLookTest, TheReplyStripsCloseButtonTakesTheNewLook)
{
    for (const ThemeMode builtIn : {ThemeMode::Light, ThemeMode::Dark}) {
        const ThemeMode shownIn = builtIn == ThemeMode::Light ? ThemeMode::Dark : ThemeMode::Light;
        installLook(builtIn);
        const std::unique_ptr<CommentInputBar> switched = replyingBar();
        const QImage before = closeButtonPixels(*switched);
        ASSERT_FALSE(before.isNull());

        installLook(shownIn);
        const QImage after = closeButtonPixels(*switched);
        const std::unique_ptr<CommentInputBar> fresh = replyingBar();
        EXPECT_EQ(after, closeButtonPixels(*fresh))
            << (builtIn == ThemeMode::Light ? "light to dark" : "dark to light");
        EXPECT_NE(after, before) << "the two looks draw the cross in different colours";
    }
}

} // namespace
