/*
 * Builds a centred column of icon, title and optional subtitle, held in the middle by equal
 * stretches above and below. Colours are kept apart from the layout in applyColours, which the
 * theme callback runs.
 */
#include "widgets/states/empty_state_widget.h"

#include "config/theme_palette.h"
#include "platform/ui/images/svg_icon_view.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *textLine(const QString &text, int pixelSize, QFont::Weight weight)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    // QLabel would otherwise guess the format and render text that looks like markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

EmptyStateWidget::EmptyStateWidget(const QString &iconAsset, const QString &title, std::optional<QString> subtitle,
                                   double iconSize, QWidget *parent)
    : QWidget(parent)
{
    const int side = qRound(iconSize);
    _icon = new SvgIconView(iconAsset, QSize(side, side));
    _title = textLine(title, 16, QFont::Medium);

    auto *column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->addStretch();
    column->addWidget(_icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    column->addWidget(_title);
    // Without a subtitle the 6 gap is left out too and _subtitle stays null, which applyColours
    // checks.
    if (subtitle && !subtitle->isEmpty()) {
        _subtitle = textLine(*subtitle, 14, QFont::Normal);
        column->addSpacing(6);
        column->addWidget(_subtitle);
    }
    column->addStretch();
    // Comes last because applyColours uses the icon and labels created above.
    followTheme(this, [this] { applyColours(); });
}

void EmptyStateWidget::applyColours()
{
    _icon->setTint(AppColors::borderLight());
    setTextColor(_title, &AppColors::textSecondary);
    if (_subtitle)
        setTextColor(_subtitle, &AppColors::textTertiary);
}
