/*
 * Checks the identity widgets from the smallest up: the badge, the profile section that holds
 * badges, the grid of roles to apply for, and the card for one application. The widgets are built
 * from plain values and callbacks, so the tests read their labels and count or record what the
 * callbacks receive. The application() helper supplies the data for the grid and the cards. The
 * last test renders the section, grid and cards in both themes and changes the application-wide
 * look, which it puts back at its end.
 */
#include "widgets/identity/identity_badge.h"
#include "widgets/identity/identity_role_grid.h"
#include "widgets/identity/identity_status_card.h"
#include "widgets/identity/profile_identity_section.h"

#include "app/app_look.h"
#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "support/screenshot.h"
#include "widgets/identity/identity_role_cell.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// Reaches the card's status colour.
class IdentityStatusCardTestAccess {
public:
    // The colour can be asked for without building a card. An invalid colour is passed on as it
    // is, which lets a test tell "no colour of its own" from a real one.
    static QColor statusColor(const IdentityApplication &application)
    {
        return IdentityStatusCard::_statusColor(application);
    }
};

namespace {

// The role is fixed to "artist" and only status and comment vary. A missing comment and an empty
// one are different inputs: the card replaces the first with a default text but shows the second
// as an empty line.
IdentityApplication application(const QString &status, std::optional<QString> comment = std::nullopt)
{
    IdentityApplication result;
    result.roleName = QStringLiteral("artist");
    result.roleLabel = QStringLiteral("画师");
    result.status = status;
    result.reviewComment = std::move(comment);
    return result;
}

TEST(IdentityBadgeTest, ShowsTheTrimmedLabelOrNothing)
{
    struct Case {
        std::optional<QString> label;
        QString shown;
    };
    // The label is trimmed before it is judged, so " 普通用户 " with spaces is hidden just like the
    // bare word. That label, blank text and no label all end as an empty shownLabel().
    const Case cases[] = {
        {QStringLiteral("  官方认证 "), QStringLiteral("官方认证")},
        {QStringLiteral("普通用户"), QString()},
        {QStringLiteral(" 普通用户 "), QString()},
        {QStringLiteral("   "), QString()},
        {std::nullopt, QString()},
    };
    for (const Case &c : cases) {
        QWidget row;
        auto *badge = new IdentityBadge(c.label, IdentityBadge::defaultPadding, {}, &row);
        row.show();
        EXPECT_EQ(badge->shownLabel(), c.shown);
        EXPECT_EQ(badge->isVisible(), !c.shown.isEmpty());
        // A hidden badge must also ask for no room, otherwise a row would keep a gap for it.
        if (c.shown.isEmpty())
            EXPECT_EQ(badge->sizeHint(), QSize(0, 0));
        else
            EXPECT_GT(badge->sizeHint().width(), 0);
    }
}

// Badges made before the row that takes them (comment headers, the profile's
// identity section) never appear as windows of their own.
TEST(IdentityBadgeTest, ABadgeWithoutAParentIsNoWindowOnScreen)
{
    IdentityBadge alone(QStringLiteral("版主"));
    EXPECT_FALSE(alone.isVisible());
    QWidget row;
    (new QVBoxLayout(&row))->addWidget(&alone);
    row.show();
    EXPECT_TRUE(alone.isVisible());
    EXPECT_FALSE(alone.isWindow());
    // The row is declared after the badge and so is destroyed first, deleting its children. The
    // badge lives on the stack, so it has to leave the row before that or it would be destroyed
    // twice.
    row.layout()->removeWidget(&alone);
    alone.setParent(nullptr);
}

TEST(ProfileIdentitySectionTest, ShowsBadgesAndTheManageActionOnlyWhereTheyBelong)
{
    int managed = 0;
    const auto manage = [&managed] { ++managed; };

    // A stranger's profile without labels collapses completely, even though a manage callback was
    // given.
    ProfileIdentitySection othersEmpty({}, false, manage);
    EXPECT_EQ(othersEmpty.maximumSize(), QSize(0, 0)); // takes no space
    EXPECT_TRUE(othersEmpty.findChildren<QWidget *>().isEmpty());

    // On the user's own profile an empty list still has a purpose: it shows a hint and a button
    // worded as an application, and the click reaches the callback.
    ProfileIdentitySection ownEmpty({}, true, manage);
    ASSERT_NE(ownEmpty.emptyText(), nullptr);
    EXPECT_EQ(ownEmpty.emptyText()->text(), QStringLiteral("还没有认证身份"));
    ASSERT_NE(ownEmpty.manageButton(), nullptr);
    EXPECT_EQ(ownEmpty.manageButton()->text(), QStringLiteral("申请身份"));
    ownEmpty.manageButton()->click();
    EXPECT_EQ(managed, 1);

    ProfileIdentitySection ownWithLabels({QStringLiteral("画师"), QStringLiteral("普通用户")}, true, manage);
    EXPECT_EQ(ownWithLabels.emptyText(), nullptr);
    ASSERT_NE(ownWithLabels.manageButton(), nullptr);
    EXPECT_EQ(ownWithLabels.manageButton()->text(), QStringLiteral("管理"));
    // The section is never shown, so isVisible() would be false for both badges. isHidden() tells
    // the one that was hidden explicitly, and index 1 is the second label because children are
    // listed in creation order.
    const QList<IdentityBadge *> badges = ownWithLabels.findChildren<IdentityBadge *>();
    ASSERT_EQ(badges.size(), 2); // "普通用户" keeps its place but shows nothing
    EXPECT_TRUE(badges.at(1)->isHidden());

    // The button needs both conditions: the user's own profile and a callback. This section lacks
    // the callback, the next one the ownership.
    ProfileIdentitySection ownWithoutAction({QStringLiteral("画师")}, true);
    EXPECT_EQ(ownWithoutAction.manageButton(), nullptr);
    ProfileIdentitySection others({QStringLiteral("画师")}, false, manage);
    EXPECT_EQ(others.manageButton(), nullptr);
    EXPECT_NE(others.maximumSize(), QSize(0, 0));
    EXPECT_EQ(others.findChildren<IdentityBadge *>().size(), 1);
}

TEST(IdentityRoleGridTest, CellsApplyOrOpenTheApplication)
{
    const QList<BusinessIdentityRole> roles{
        {QStringLiteral("artist"), QStringLiteral("画师"), QString()},
        {QStringLiteral("cos"), QStringLiteral("Coser"), QStringLiteral("展会常客")},
        {QStringLiteral("shop"), QStringLiteral("商家"), QString()}};
    QString applied;
    QString viewed;
    // The application is found by its key, "cos". The helper gives it the role name "artist", so
    // matching on that name would mark the first cell as pending instead of the second.
    IdentityRoleGrid grid(
        roles, {{QStringLiteral("cos"), application(QStringLiteral("pending"))}},
        [&applied](const BusinessIdentityRole &role) { applied = role.name; },
        [&viewed](const IdentityApplication &a) { viewed = a.status; });

    auto *bare = qobject_cast<IdentityRoleCell *>(grid.cell(0));
    auto *pending = qobject_cast<IdentityRoleCell *>(grid.cell(1));
    ASSERT_TRUE(bare && pending);
    // A role without a description falls back to the general invitation. For the pending role the
    // status takes the place of its description "展会常客".
    EXPECT_EQ(bare->subtitle()->text(), QStringLiteral("申请认证身份"));
    EXPECT_EQ(bare->action()->text(), QStringLiteral("申请"));
    EXPECT_EQ(pending->subtitle()->text(), QStringLiteral("审核中"));
    EXPECT_EQ(pending->action()->text(), QStringLiteral("查看"));

    // The cells need a laid-out, visible grid before a mouse click can land on them.
    grid.resize(360, 300);
    grid.show();
    // The same gesture goes to different callbacks: a cell with an application passes that
    // application to the view callback, a cell without one passes its role to the apply callback.
    QTest::mouseClick(pending, Qt::LeftButton);
    EXPECT_EQ(viewed, QStringLiteral("pending"));
    QTest::mouseClick(bare, Qt::LeftButton);
    EXPECT_EQ(applied, QStringLiteral("artist"));

    IdentityRoleGrid none(
        {}, {}, [](const BusinessIdentityRole &) {}, [](const IdentityApplication &) {});
    const QList<QLabel *> labels = none.findChildren<QLabel *>();
    // With no roles the single label is the empty notice, so no cell texts may be left in the
    // grid.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), QStringLiteral("暂无可申请身份"));
}

TEST(IdentityStatusCardTest, ColourIconAndTextsFollowTheStatus)
{
    struct Case {
        IdentityApplication application;
        QColor colour; // invalid: the secondary text colour
        const char *icon;
        QString title;
        QString subtitle;
    };
    // "Approved " with a capital and a trailing space must still count as approved, so the status
    // is normalised before the lookup. The subtitle is the reviewer's comment where there is one,
    // as for "needs_more_info", and otherwise a text chosen by status. The suspended case passes
    // an empty comment and expects an empty subtitle, not the default.
    const Case cases[] = {
        {application(QStringLiteral("Approved ")), QColor(0x1D, 0x9B, 0xF0), "verified_outlined", "画师 已认证",
         "可在主页和帖子中展示"},
        {application(QStringLiteral("pending")), QColor(0xFF, 0x98, 0x00), "hourglass_empty", "画师 审核中",
         "已提交申请，等待管理员审核"},
        {application(QStringLiteral("needs_more_info"), QStringLiteral("请补充作品链接")), QColor(0x9C, 0x27, 0xB0),
         "error_outline", "画师 需补充材料", "请补充作品链接"},
        {application(QStringLiteral("rejected")), QColor(0xF4, 0x43, 0x36), "cancel_outlined", "画师 未通过",
         "查看认证状态和提交材料"},
        {application(QStringLiteral("suspended"), QString()), QColor(), "pause_circle_outlined", "画师 已暂停", ""},
    };
    for (const Case &c : cases) {
        int taps = 0;
        IdentityStatusCard card(c.application, [&taps] { ++taps; });
        EXPECT_EQ(IdentityStatusCardTestAccess::statusColor(c.application), c.colour) << c.title.toStdString();
        // The asset path is only searched for the icon's name, so its folder and extension may
        // change without breaking this check.
        EXPECT_TRUE(card.icon()->asset().contains(QLatin1String(c.icon))) << c.title.toStdString();
        EXPECT_EQ(card.title()->text(), c.title);
        EXPECT_EQ(card.subtitle()->text(), c.subtitle);
        card.resize(360, 100);
        card.show();
        QTest::mouseClick(&card, Qt::LeftButton);
        EXPECT_EQ(taps, 1);
    }
    // The suspended status yields an invalid colour in the table above. Here the card itself must
    // turn that into the theme's secondary text colour.
    IdentityStatusCard suspended(application(QStringLiteral("suspended")), [] {});
    EXPECT_EQ(suspended.icon()->tint(), AppColors::textSecondary());
}

TEST(IdentityWidgetsScreenshots, LightAndDark)
{
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // The palette is switched first, then the look is installed, and only then are the widgets
        // built, so that anything they read from the theme while being constructed belongs to this
        // mode.
        AppColors::syncThemeMode(mode);
        installAppLook();
        QWidget board;
        board.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&board);
        column->addWidget(new ProfileIdentitySection(
            {QStringLiteral("画师"), QStringLiteral("官方认证"), QStringLiteral("Coser")}, true, [] {}));
        column->addWidget(new ProfileIdentitySection({}, true, [] {}));
        column->addWidget(new IdentityRoleGrid(
            {{QStringLiteral("artist"), QStringLiteral("画师"), QStringLiteral("原创插画与同人创作")},
             {QStringLiteral("cos"), QStringLiteral("Coser"), QString()},
             {QStringLiteral("shop"), QStringLiteral("商家"), QStringLiteral("周边与场贩")},
             {QStringLiteral("photo"), QStringLiteral("摄影"), QString()}},
            {{QStringLiteral("cos"), application(QStringLiteral("pending"))}}, [](const BusinessIdentityRole &) {},
            [](const IdentityApplication &) {}));
        // One card per status, so that the differing colours and icons can be compared in a single
        // picture.
        for (const char *status : {"verified", "pending", "needs_more_info", "rejected", "suspended"})
            column->addWidget(new IdentityStatusCard(application(QString::fromLatin1(status)), [] {}));
        column->addStretch();
        const QString theme = mode == ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The test checks that a picture was written, not what it looks like. The theme is part of
        // the file name, so the dark run does not overwrite the light one.
        EXPECT_FALSE(testing_support::saveScreenshot(board, QStringLiteral("widgets/identity_") + theme + ".png",
                                                     QSize(400, 900))
                         .isEmpty());
    }
    // The theme is shared by the whole process, so later tests would otherwise start in dark mode.
    AppColors::syncThemeMode(ThemeMode::Light);
    installAppLook();
}

} // namespace
