/*
 * Builds a titled card and fills it one row at a time. The constructor lays out heading, optional
 * subtitle and an empty card, and addRow then appends to the layout inside that card. Colouring
 * finds labels and dividers again by object name, so it runs both on a theme change and after each
 * added row.
 */
#include "screens/profile/settings/settings_section.h"

#include "config/theme_palette.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {

// The 1 px line between two rows of a card, inset 16 px on both sides.
QWidget *settingsDivider()
{
    // The holder's layout supplies the inset, and the line inside carries the name that the
    // colouring looks up.
    auto *holder = new QWidget;
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(16, 0, 16, 0);
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("settingsDivider"));
    line->setFixedHeight(1);
    layout->addWidget(line);
    return holder;
}

} // namespace

SettingsSection::SettingsSection(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), _card(new QFrame), _rows(new QVBoxLayout(_card))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *heading = new PlainLabel(title);
    heading->setObjectName(QStringLiteral("settingsSectionTitle"));
    setFontStyle(heading, 14, QFont::DemiBold);
    heading->setContentsMargins(4, 0, 4, 0);
    column->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto *sub = new PlainLabel(subtitle);
        sub->setObjectName(QStringLiteral("settingsSectionSubtitle"));
        setFontStyle(sub, 12);
        sub->setContentsMargins(4, 2, 4, 0);
        sub->setWordWrap(true);
        column->addWidget(sub);
    }
    column->addSpacing(8);
    _card->setObjectName(QStringLiteral("settingsCard"));
    _rows->setContentsMargins(0, 4, 0, 4);
    _rows->setSpacing(0);
    column->addWidget(_card);
    followTheme(this, [this] { applyColours(); });
}

void SettingsSection::addRow(QWidget *row)
{
    // The count is tested before it grows, so three rows get two dividers.
    if (_rowCount++ > 0)
        _rows->addWidget(settingsDivider());
    _rows->addWidget(row);
    applyColours();
}

void SettingsSection::applyColours()
{
    // Direct children only: the labels inside the rows keep their own colours.
    for (auto *label : findChildren<PlainLabel *>(QString(), Qt::FindDirectChildrenOnly))
        setTextColor(label, label->objectName() == QLatin1String("settingsSectionTitle") ? AppColors::textSecondary()
                                                                                         : AppColors::textTertiary());
    // The id selector keeps the border off the widgets inside the card.
    _card->setStyleSheet(QStringLiteral("QFrame#settingsCard { background: %1; border: 1px solid %2;"
                                        " border-radius: 16px; }")
                             .arg(AppColors::background().name(), AppColors::borderLight().name()));
    const QString line = QStringLiteral("background: %1; border: none;").arg(AppColors::borderLight().name());
    // The search is recursive because each line sits inside its holder, not directly in the card.
    for (auto *divider : _card->findChildren<QFrame *>(QStringLiteral("settingsDivider")))
        divider->setStyleSheet(line);
}
