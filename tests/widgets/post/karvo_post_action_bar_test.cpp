/*
 * Checks the row of five buttons below a post: its count texts, tap callbacks, like animation and
 * colours, together with the count formatter and the icon renderer. The fixture's bar() builds a
 * row in a visible host and gives each button a callback that appends a word to a shared list, so
 * clicks can be read back in order. Later changes go through setValues(), where a switch from not
 * liked to liked starts the heart's pulse, while an unchanged or withdrawn like doesn't.
 */
#include "widgets/post/karvo_post_action_bar.h"

#include "config/theme_palette.h"
#include "widgets/post/karvo_animated_like_icon.h"
#include "widgets/post/karvo_compact_count.h"
#include "widgets/post/karvo_like_button.h"
#include "widgets/post/karvo_post_action_button.h"
#include "widgets/post/karvo_svg_icon.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

TEST(KarvoCompactCountTest, FormatsEveryRangeWithoutRoundingUp)
{
    // Counts below 1 give no text, those below 1000 are written out, those below 10,000 use K, and
    // larger ones use 万, which is 10,000. One decimal is kept by cutting: 1999 gives "1.9K" and
    // 99999 gives "9.9万". A zero decimal is dropped, so 1099 reads "1K". No larger unit follows,
    // hence "12345.6万".
    const QList<std::pair<qint64, QString>> cases{
        {-5, ""},         {0, ""},          {1, "1"},         {999, "999"},
        {1000, "1K"},     {1099, "1K"},     {1100, "1.1K"},   {1999, "1.9K"},
        {9999, "9.9K"},   {10000, "1万"},   {10999, "1万"},   {11000, "1.1万"},
        {15500, "1.5万"}, {99999, "9.9万"}, {100000, "10万"}, {123456789, "12345.6万"},
    };
    for (const auto &[count, text] : cases)
        EXPECT_EQ(formatKarvoCompactCount(count), text) << count;
}

class KarvoPostActionBarTest : public ::testing::Test {
protected:
    // The theme mode is static, so it is put back even when a test that switched to dark fails.
    ~KarvoPostActionBarTest() override { AppColors::syncThemeMode(ThemeMode::Light); }

    // The host becomes the row's parent and deletes it with the fixture. It is sized and shown
    // here because the position, size and click checks need a laid-out row.
    KarvoPostActionBar *bar(qint64 comments, qint64 likes, qint64 views, bool liked)
    {
        KarvoPostActionBar::Actions actions{[this] { taps << "comment"; }, [this] { taps << "like"; },
                                            [this] { taps << "views"; }, [this] { taps << "repost"; },
                                            [this] { taps << "share"; }};
        auto *row = new KarvoPostActionBar(comments, likes, views, liked, actions, QMargins(0, 6, 0, 10), &host);
        host.resize(400, 80);
        host.show();
        return row;
    }

    QWidget host;
    QStringList taps;
};

TEST_F(KarvoPostActionBarTest, CountsShowOnlyFromOneAndRepostAndShareNeverShowOne)
{
    // 12345 / 10,000 is 1.2345, cut to "1.2万". The zero counts leave their buttons without text.
    KarvoPostActionBar *row = bar(0, 12345, 0, false);
    EXPECT_EQ(row->commentButton()->countText(), "");
    EXPECT_EQ(row->likeButton()->countText(), "1.2万");
    EXPECT_EQ(row->viewsButton()->countText(), "");
    EXPECT_EQ(row->repostButton()->countText(), "");
    EXPECT_EQ(row->shareButton()->countText(), "");

    row->setValues(3, 12345, 1500, false);
    EXPECT_EQ(row->commentButton()->countText(), "3");
    EXPECT_EQ(row->viewsButton()->countText(), "1.5K");
}

TEST_F(KarvoPostActionBarTest, EachButtonReportsItsOwnTapInRowOrder)
{
    KarvoPostActionBar *row = bar(1, 2, 3, false);
    // The like button has a type of its own, so all five are widened to QWidget to fit in one
    // list.
    for (QWidget *button : {static_cast<QWidget *>(row->commentButton()), static_cast<QWidget *>(row->likeButton()),
                            static_cast<QWidget *>(row->viewsButton()), static_cast<QWidget *>(row->repostButton()),
                            static_cast<QWidget *>(row->shareButton())})
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(taps, (QStringList{"comment", "like", "views", "repost", "share"}));
    EXPECT_LT(row->commentButton()->x(), row->likeButton()->x());
    EXPECT_LT(row->repostButton()->x(), row->shareButton()->x());
    // Measured on a button that never shows a count, so no text can help it reach the minimum tap
    // size of 44 by 40.
    EXPECT_GE(row->repostButton()->width(), 44);
    EXPECT_GE(row->repostButton()->height(), 40);
}

TEST_F(KarvoPostActionBarTest, LikingPulsesOnceAndTurnsPinkWhileUnlikingSwitchesAtOnce)
{
    KarvoPostActionBar *row = bar(0, 4, 0, false);
    KarvoLikeButton *like = row->likeButton();
    const QColor pink = QColor::fromRgba(0xFFF91880);
    EXPECT_EQ(like->color(), AppColors::textSecondary());
    EXPECT_EQ(like->heart()->pulse()->state(), QAbstractAnimation::Stopped);

    row->setValues(0, 5, 0, true);
    EXPECT_EQ(like->color(), pink);
    EXPECT_EQ(like->countText(), "5");
    EXPECT_TRUE(like->heart()->isLiked());
    EXPECT_EQ(like->heart()->pulse()->state(), QAbstractAnimation::Running);

    // Moves the pulse to its end, which stops it. Otherwise the check after the next setValues()
    // would find the first pulse still running and couldn't tell it from a new one.
    like->heart()->pulse()->setCurrentTime(KarvoAnimatedLikeIcon::pulseMs);
    row->setValues(0, 5, 0, true); // still liked: nothing plays
    EXPECT_EQ(like->heart()->pulse()->state(), QAbstractAnimation::Stopped);

    row->setValues(0, 4, 0, false);
    EXPECT_EQ(like->heart()->pulse()->state(), QAbstractAnimation::Stopped);
    EXPECT_FALSE(like->heart()->isLiked());
    EXPECT_EQ(like->color(), AppColors::textSecondary());
}

TEST_F(KarvoPostActionBarTest, AButtonBuiltLikedDoesNotPulse)
{
    KarvoPostActionBar *row = bar(0, 1, 0, true);
    // The pulse belongs to a change made by setValues(); a row created as liked starts pink and at
    // rest.
    EXPECT_EQ(row->likeButton()->heart()->pulse()->state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(row->likeButton()->color(), QColor::fromRgba(0xFFF91880));
}

TEST_F(KarvoPostActionBarTest, TheNeutralColourFollowsTheThemeAndThePinkStays)
{
    KarvoPostActionBar *row = bar(2, 1, 0, true);
    // Copied while the light theme is active, to have something to compare with after the switch.
    const QColor lightNeutral = row->commentButton()->color();
    AppColors::syncThemeMode(ThemeMode::Dark);
    QApplication::setPalette(QApplication::palette()); // what applying the app's look does
    EXPECT_NE(row->commentButton()->color(), lightNeutral);
    EXPECT_EQ(row->commentButton()->color(), AppColors::textSecondary());
    EXPECT_EQ(row->likeButton()->color(), QColor::fromRgba(0xFFF91880));
}

TEST(KarvoSvgIconTest, ThePathIsDrawnOnlyInTheGivenColour)
{
    const QColor blue = QColor::fromRgba(0xFF1D9BF0);
    const QImage drawn = KarvoSvgIcon::render(KarvoSvgIcon::viewsPath, 24, blue, 1.0).toImage();
    ASSERT_EQ(drawn.size(), QSize(24, 24));
    int painted = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            // Only fully opaque pixels are compared. Smoothed edges are partly transparent, and
            // rounding in their stored colour could make an exact comparison fail.
            if (pixel.alpha() == 255) {
                ++painted;
                EXPECT_EQ(pixel.rgb(), blue.rgb());
            }
        }
    }
    EXPECT_GT(painted, 50); // four bars, not an empty or failed rendering
    // Passing 18 leaves the viewBox at 24 by 24, the grid that the path coordinates use. The fill
    // stays "currentColor", so the text itself fixes no colour.
    EXPECT_TRUE(KarvoSvgIcon::svgText("M0 0Z", 18).contains(R"(viewBox="0 0 24 24")"));
    EXPECT_TRUE(KarvoSvgIcon::svgText("M0 0Z", 18).contains(R"(fill="currentColor")"));
}

} // namespace
