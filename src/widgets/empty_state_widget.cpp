/*
 * Stacks an icon, a title and an optional subtitle in one centred column, with both texts styled
 * by the same helper.
 */
#include "widgets/empty_state_widget.h"

#include "config/theme_palette.h"
#include "platform/ui/svg_icon_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *textLine(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // Plain text keeps characters such as "<" in a caption from being read as markup.
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

EmptyStateWidget::EmptyStateWidget(const QString &iconAsset, const QString &title, std::optional<QString> subtitle,
                                   double iconSize, QWidget *parent)
    : QWidget(parent)
{
    // The icon is square and needs whole pixels, so a size of 47.5 becomes 48.
    const int side = qRound(iconSize);
    _icon = new SvgIconView(iconAsset, QSize(side, side), AppColors::borderLight());
    _title = textLine(title, 16, QFont::Medium, AppColors::textSecondary());

    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    // This stretch and the one at the end share the spare height equally, which centres the
    // content vertically.
    column->addStretch();
    column->addWidget(_icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(_title);
    // A missing and an empty subtitle are treated alike: neither label nor gap is added.
    if (subtitle && !subtitle->isEmpty()) {
        _subtitle = textLine(*subtitle, 14, QFont::Normal, AppColors::textTertiary());
        column->addSpacing(6);
        column->addWidget(_subtitle);
    }
    column->addStretch();
}
