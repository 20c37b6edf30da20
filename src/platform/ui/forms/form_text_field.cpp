/*
 * Stacks a caption, a line edit and a line of text below it that shows either the help or the
 * error. Setters and validate() store their state, and showBelow() derives the lower line from it.
 * Colours come from the palette, so applyColours() sets them again when the theme calls for it.
 */
#include "platform/ui/forms/form_text_field.h"

#include "platform/ui/images/svg_icon.h"
#include "platform/ui/text/plain_label.h"
#include "platform/ui/theme/theme_follower.h"

#include <QAction>
#include <QIcon>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {
constexpr int iconSize = 20;
constexpr int belowPixelSize = 12;
} // namespace

FormTextField::FormTextField(QWidget *parent)
    : QWidget(parent), _caption(new PlainLabel(this)), _edit(new QLineEdit(this)), _below(new PlainLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(_caption);
    layout->addWidget(_edit);
    layout->addWidget(_below);

    setFontStyle(_caption, 13, QFont::Medium);
    _caption->hide();
    // A dynamic property that style sheet selectors can match.
    _edit->setProperty("role", QStringLiteral("field"));
    setFontStyle(_below, belowPixelSize);
    _below->setWordWrap(true);
    _below->setContentsMargins(16, 0, 16, 0);
    followTheme(this, [this] { applyColours(); });
}

QString FormTextField::text() const
{
    return _edit->text();
}

void FormTextField::setText(const QString &text)
{
    _edit->setText(text);
}

void FormTextField::setLabel(const QString &label)
{
    _caption->setText(label);
    _caption->setVisible(!label.isEmpty());
}

void FormTextField::setHint(const QString &hint)
{
    _edit->setPlaceholderText(hint);
}

void FormTextField::setHelperText(const QString &text)
{
    _helper = text;
    // While an error stands, the new help is kept but not shown; it appears once validate()
    // passes.
    showBelow();
}

void FormTextField::setLeadingIcon(const QString &asset)
{
    // The action is made once, with an empty icon that the tinting below fills; a later call only
    // swaps the picture.
    if (!_leadingIcon)
        _leadingIcon = _edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    _leadingAsset = asset;
    tintLeadingIcon();
}

void FormTextField::tintLeadingIcon()
{
    // Needs _leadingIcon to exist, which is why applyColours() checks it first.
    _leadingIcon->setIcon(QIcon(SvgIcon::pixmap(_leadingAsset, {iconSize, iconSize},
                                                palette().color(QPalette::PlaceholderText), devicePixelRatioF())));
}

void FormTextField::applyColours()
{
    if (_leadingIcon)
        tintLeadingIcon();
    showBelow();
}

void FormTextField::setValidator(Validator validator)
{
    _validator = std::move(validator);
}

bool FormTextField::validate()
{
    // No value means the text passed, as it does without a validator. An error is cleared only
    // here, so it stays while the user edits until the next check.
    _error = _validator ? _validator(_edit->text()) : std::nullopt;
    showBelow();
    return !_error.has_value();
}

QColor FormTextField::errorColor()
{
    return QColor::fromRgba(0xFFE53935);
}

// The error takes the help text's place while it stands.
void FormTextField::showBelow()
{
    // Having an error is what counts, not its text: an empty error still hides the help and keeps
    // the line shown. With neither error nor help the line is hidden and takes no room.
    _below->setText(_error.value_or(_helper));
    setTextColor(_below, _error ? errorColor() : palette().color(QPalette::PlaceholderText));
    _below->setVisible(_error.has_value() || !_helper.isEmpty());
}
