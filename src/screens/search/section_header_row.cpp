/*
 * Keeps one click connection for the life of the row and forwards it to whatever callback bind()
 * stored last, so a recycled row changes its title, label and action together without connecting
 * again.
 */
#include "screens/search/section_header_row.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/text_button.h"
#include "platform/ui/text/look_text_colour.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>

SectionHeaderRow::SectionHeaderRow(QWidget *parent)
    : QWidget(parent), _title(new PlainLabel), _action(new TextButton(QString()))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 8);
    setFontStyle(_title, 16, QFont::Bold);
    _action->setTextStyle(14, QFont::Normal);
    row->addWidget(_title, 1);
    row->addWidget(_action);
    connect(_action, &TextButton::clicked, this, [this] {
        if (_onAction)
            _onAction();
    });
    followTheme(this, [this] { applyColours(); });
}

void SectionHeaderRow::bind(const QString &title, const QString &actionLabel, std::function<void()> onAction)
{
    _title->setText(title);
    _action->setText(actionLabel);
    // With an empty label the button is hidden, so a click cannot reach the callback; a later
    // bind() with a label shows it again.
    _action->setVisible(!actionLabel.isEmpty());
    _onAction = std::move(onAction);
}

void SectionHeaderRow::applyColours()
{
    setTextColor(_title, &AppColors::textPrimary);
}
