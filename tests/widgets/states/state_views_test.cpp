/*
 * Tests the empty, error and skeleton views for their texts, colours, heights and retry callback.
 * The theme mode is shared state behind `AppColors`, so tests that depend on it set it before
 * building views or reading expected colours, and the fixture resets it afterwards. The skeleton
 * tests run over one table of factories and heights. The last test differs in keeping its views
 * alive while the look changes under them.
 */
#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "support/screenshot.h"
#include "widgets/states/conversation_skeleton.h"
#include "widgets/states/empty_state_widget.h"
#include "widgets/states/error_state_widget.h"
#include "widgets/states/feed_skeleton.h"
#include "widgets/states/friend_skeleton.h"
#include "widgets/states/notification_skeleton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace {

const QString inboxIcon = QStringLiteral("assets/icons/inbox_outlined.svg");

class StateViewsTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early, so a dark mode does not leak into the
    // next test.
    ~StateViewsTest() override { AppColors::syncThemeMode(ThemeMode::Light); }
};

TEST_F(StateViewsTest, EmptyStateShowsTheSubtitleOnlyWhenItHasText)
{
    // A missing subtitle and a null string held in the optional must both give no label; only real
    // text gives one.
    struct Case {
        std::optional<QString> subtitle;
        bool shown;
    };
    // Built without a subtitle argument, this view supplies the reference height for the cases
    // that show none.
    const EmptyStateWidget bare(inboxIcon, QStringLiteral("暂无内容"));
    for (const Case &c :
         {Case{std::nullopt, false}, Case{QString(), false}, Case{QStringLiteral("去关注一些人吧"), true}}) {
        EmptyStateWidget view(inboxIcon, QStringLiteral("暂无内容"), c.subtitle);
        EXPECT_EQ(view.title()->text(), QStringLiteral("暂无内容"));
        // Has to be an ASSERT, because the text check below dereferences `subtitle()`.
        ASSERT_EQ(view.subtitle() != nullptr, c.shown) << c.subtitle.value_or(QStringLiteral("<none>")).toStdString();
        if (c.shown)
            EXPECT_EQ(view.subtitle()->text(), *c.subtitle);
        else // no subtitle line and no gap for it either
            EXPECT_EQ(view.sizeHint().height(), bare.sizeHint().height());
    }
}

TEST_F(StateViewsTest, EmptyStateIconIsAFaintOutlineOfTheGivenSize)
{
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppColors::syncThemeMode(mode);
        EmptyStateWidget view(inboxIcon, QStringLiteral("暂无消息"), std::nullopt, 36);
        EXPECT_EQ(view.icon()->sizeHint(), QSize(36, 36));
        EXPECT_EQ(view.icon()->tint(), AppColors::borderLight());
        EXPECT_EQ(view.icon()->asset(), inboxIcon);
    }
}

TEST_F(StateViewsTest, ErrorStateRetryIsDisabledWithoutAnActionAndCallsItOncePerClick)
{
    ErrorStateWidget withoutAction(QStringLiteral("网络错误"));
    EXPECT_EQ(withoutAction.retryButton()->text(), QStringLiteral("重试"));
    EXPECT_FALSE(withoutAction.retryButton()->isEnabled());
    EXPECT_EQ(withoutAction.message()->text(), QStringLiteral("网络错误"));

    // Declared before the widget whose callback refers to it, so it is destroyed after that
    // widget.
    int retries = 0;
    ErrorStateWidget withAction(QStringLiteral("加载失败"), [&retries] { ++retries; });
    withAction.show();
    ASSERT_TRUE(withAction.retryButton()->isEnabled());
    QTest::mouseClick(withAction.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);
    // A second click must count again: the button stays usable after the first retry.
    QTest::mouseClick(withAction.retryButton(), Qt::LeftButton);
    EXPECT_EQ(retries, 2);
}

struct SkeletonCase {
    const char *name;
    // Returns a new skeleton without a parent, which the caller has to own, through a smart
    // pointer or by adding it to a layout.
    std::function<Shimmer *()> make;
    int height; // the sum of its rows
};

// Row heights: margins plus the tallest of avatar and bar column, or for a
// post the avatar row, two text lines, the media block and the action bars.
const SkeletonCase skeletons[] = {
    {"feed", [] { return new FeedSkeleton; }, 4 * (12 + 44 + 10 + 14 + 6 + 14 + 10 + 200 + 12 + 12 + 10)},
    {"conversation", [] { return new ConversationSkeleton; }, 6 * (10 + 48 + 10)},
    {"notification", [] { return new NotificationSkeleton; }, 5 * (14 + (14 + 8 + 50) + 14)},
    {"friend", [] { return new FriendSkeleton; }, 8 * (10 + 48 + 10)},
};

TEST_F(StateViewsTest, SkeletonsShimmerInTheThemeColours)
{
    // The colours are spelled out rather than read from the palette, so a change to either shimmer
    // colour shows up here. They are written as 0xAARRGGBB, which means alpha is compared too.
    struct Theme {
        ThemeMode mode;
        QRgb base;
        QRgb highlight;
    };
    for (const Theme &theme :
         {Theme{ThemeMode::Light, 0xFFE8ECEE, 0xFFF9FAFB}, Theme{ThemeMode::Dark, 0xFF2A2D31, 0xFF3A3E43}}) {
        AppColors::syncThemeMode(theme.mode);
        for (const SkeletonCase &c : skeletons) {
            std::unique_ptr<Shimmer> skeleton(c.make());
            EXPECT_EQ(skeleton->base().rgba(), theme.base) << c.name;
            EXPECT_EQ(skeleton->highlight().rgba(), theme.highlight) << c.name;
        }
    }
}

TEST_F(StateViewsTest, SkeletonInsideAScrollingPageIsExactlyAsTallAsItsRows)
{
    for (const SkeletonCase &c : skeletons) {
        QScrollArea page;
        page.setWidgetResizable(true);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        Shimmer *skeleton = c.make();
        column->addWidget(skeleton);
        // The content widget grows to fill the viewport; the stretch absorbs the spare height,
        // which would otherwise go to the skeleton.
        column->addStretch();
        // The layout has to be in place before this call, which also hands ownership of `content`
        // to the scroll area.
        page.setWidget(content);
        // Taller than the tallest skeleton: a feed row adds up to 344, and four of them make 1376.
        page.resize(400, 3000);
        page.show();
        // Lets the pending show and layout events run before the height and animation state are
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(skeleton->height(), c.height) << c.name;
        EXPECT_TRUE(skeleton->isAnimating()) << c.name;
    }
}

TEST_F(StateViewsTest, Screenshots)
{
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppColors::syncThemeMode(mode);
        const QString theme = mode == ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        QWidget board;
        // Without this a child widget need not paint its Window colour; here it makes the board
        // fill itself with the palette set below.
        board.setAutoFillBackground(true);
        QPalette palette = board.palette();
        palette.setColor(QPalette::Window, AppColors::background());
        board.setPalette(palette);
        auto *row = new QHBoxLayout(&board);
        row->addWidget(
            new EmptyStateWidget(inboxIcon, QStringLiteral("暂无通知"), QStringLiteral("有新动态时会显示在这里")));
        row->addWidget(new ErrorStateWidget(QStringLiteral("加载失败，请检查网络"), [] {}));
        // Top alignment keeps the skeletons at their own height instead of stretching them down
        // the 1400 pixel board.
        row->addWidget(new FeedSkeleton, 0, Qt::AlignTop);
        row->addWidget(new ConversationSkeleton, 0, Qt::AlignTop);
        // An empty result counts as failure. The theme is part of the name, giving for instance
        // widgets/state_views_dark.png, so the second pass does not overwrite the first.
        EXPECT_FALSE(
            testing_support::saveScreenshot(
                board, QStringLiteral("widgets/state_views_") + theme + QStringLiteral(".png"), QSize(1400, 1400))
                .isEmpty());
    }
}

// The views are built in the light look and must take the dark one, and back,
// when it is installed while they exist.
TEST_F(StateViewsTest, StateViewsTakeALookInstalledAfterTheyWereBuilt)
{
    const auto install = [](ThemeMode mode) {
        AppColors::syncThemeMode(mode);
        installAppLook();
    };
    install(ThemeMode::Light);
    const EmptyStateWidget empty(inboxIcon, QStringLiteral("暂无内容"), QStringLiteral("去关注一些人吧"));
    const ErrorStateWidget error(QStringLiteral("加载失败"), [] {});
    const FeedSkeleton skeleton;

    // Both sides are functions, not stored colours, because they must be read again after each
    // install; a stored value would stay at the light look.
    struct Probe {
        const char *what;
        std::function<QColor()> shown;
        std::function<QColor()> expected;
    };
    const Probe probes[] = {
        {"empty icon", [&] { return empty.icon()->tint(); }, &AppColors::borderLight},
        {"empty title", [&] { return empty.title()->palette().color(QPalette::WindowText); },
         &AppColors::textSecondary},
        {"empty subtitle", [&] { return empty.subtitle()->palette().color(QPalette::WindowText); },
         &AppColors::textTertiary},
        {"error icon", [&] { return error.icon()->tint(); }, &AppColors::textSecondary},
        {"error message", [&] { return error.message()->palette().color(QPalette::WindowText); },
         &AppColors::textSecondary},
        {"skeleton base", [&] { return skeleton.base(); }, [] { return ShimmerColors::current().base; }},
    };
    // Dark comes first because the views start out light. Installing light first would leave
    // `textSecondary` unchanged and trip the ASSERT below.
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
        const QColor before = AppColors::textSecondary();
        install(mode);
        ASSERT_NE(AppColors::textSecondary(), before) << "the two looks differ";
        // Comparing names in the form #aarrggbb ignores how a QColor stores its value and makes a
        // failure print readable colours.
        for (const Probe &probe : probes)
            EXPECT_EQ(probe.shown().name(QColor::HexArgb), probe.expected().name(QColor::HexArgb))
                << probe.what << (mode == ThemeMode::Dark ? " after dark" : " after light");
    }
}

} // namespace
