/*
 * Stacks rows made by a subclass's builder function inside one shimmer, and supplies the avatar
 * row and bar that such builders put together. The shimmer's two colours are looked up again
 * whenever the theme callback runs.
 */
#include "widgets/states/skeleton_list.h"

#include "config/theme_palette.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

ShimmerColors ShimmerColors::current()
{
    if (AppColors::isDark())
        return {QColor::fromRgba(0xFF2A2D31), QColor::fromRgba(0xFF3A3E43)};
    return {QColor::fromRgba(0xFFE8ECEE), QColor::fromRgba(0xFFF9FAFB)};
}

SkeletonList::SkeletonList(int rows, QMargins rowMargins, RowBuilder buildRowContent, QWidget *parent) : Shimmer(parent)
{
    followTheme(this, [this] {
        const ShimmerColors colors = ShimmerColors::current();
        setColors(colors.base, colors.highlight);
    });
    // Together with the layout's minimum-size constraint below, this keeps a parent layout from
    // stretching or squeezing the rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto *list = new QVBoxLayout(this);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    list->setSizeConstraint(QLayout::SetMinimumSize);
    for (int i = 0; i < rows; ++i) {
        auto *row = new QWidget;
        auto *rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(rowMargins);
        // The builder runs once per row because a widget can sit in only one place.
        rowLayout->addWidget(buildRowContent());
        list->addWidget(row);
    }
}

QWidget *SkeletonList::avatarRow(int avatarSize, const QList<Bar> &bars, int gap, Qt::Alignment barsAlignment,
                                 std::optional<Bar> trailing)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new ShimmerShape(ShimmerShape::Form::Circle, avatarSize, avatarSize), 0, Qt::AlignVCenter);
    layout->addSpacing(12);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(gap);
    // An aligned widget keeps its own width, while one without alignment fills its cell. So a bar
    // 140 wide stays 140 at the left, and a bar of width 0 spans the column.
    for (const Bar &each : bars)
        texts->addWidget(bar(each), 0, each.width > 0 ? Qt::Alignment(Qt::AlignLeft) : Qt::Alignment());
    layout->addLayout(texts, 1);
    // Works only once the column has been added to the layout.
    layout->setAlignment(texts, barsAlignment);
    if (trailing)
        layout->addWidget(bar(*trailing), 0, Qt::AlignVCenter);
    return row;
}

ShimmerShape *SkeletonList::bar(Bar bar, int radius)
{
    return new ShimmerShape(ShimmerShape::Form::Bar, bar.width, bar.height, nullptr, radius);
}
