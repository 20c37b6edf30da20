/*
 * Builds the community chat's input bar and keeps the user's edits apart from text the program
 * writes into the field. Edits leave as textEdited; Enter and the send button both raise
 * sendRequested, which carries no text, so the receiver has to read text() itself. Programmatic
 * writes go through setTextAndCursor, which holds _settingText up so that the field's own signals
 * are ignored meanwhile. cursorBase and insertedAt then work out where inserted text lands.
 */
#include "screens/community/community_chat_composer.h"

#include "config/theme_palette.h"
#include "platform/ui/forms/growing_text_field.h"
#include "platform/ui/images/svg_icon.h"
#include "platform/ui/input/pointer_menus.h"
#include "platform/ui/input/submit_keys.h"
#include "platform/ui/theme/theme_follower.h"

#include <QHBoxLayout>
#include <QTextCursor>
#include <QToolButton>

namespace {

constexpr int maxLines = 4;

QToolButton *composerIconButton(const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CommunityChatComposer::CommunityChatComposer(QWidget *parent)
    : QWidget(parent), _emoji(composerIconButton(QStringLiteral("表情"))),
      _media(composerIconButton(QStringLiteral("图片/视频"))), _field(new GrowingTextField),
      _send(composerIconButton(QStringLiteral("发送")))
{
    setObjectName(QStringLiteral("communityChatComposer"));
    _field->setPlaceholderText(QStringLiteral("说点有用、有温度的话..."));
    _field->setObjectName(QStringLiteral("composerField"));
    // Tab moves the focus on to the next widget instead of typing a tab character into the
    // message.
    _field->setTabChangesFocus(true);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->setMaxLines(maxLines);
    SubmitKeys::bind(_field, SubmitKeys::Key::Enter, [this] { Q_EMIT sendRequested(); });
    _send->setFixedSize(40, 40);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    row->addWidget(_emoji, 0, Qt::AlignBottom);
    row->addWidget(_media, 0, Qt::AlignBottom);
    row->addWidget(_field, 1);
    row->addSpacing(8);
    row->addWidget(_send, 0, Qt::AlignBottom);

    connect(_emoji, &QToolButton::clicked, this, &CommunityChatComposer::emojiClicked);
    PointerMenus::bindMenuButton(_media);
    connect(_media, &QToolButton::clicked, this, &CommunityChatComposer::mediaClicked);
    connect(_send, &QToolButton::clicked, this, &CommunityChatComposer::sendRequested);
    // setPlainText raises textChanged as well; without the flag, a programmatic write would be
    // reported as an edit by the user.
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        if (!_settingText)
            Q_EMIT textEdited(text());
    });
    // Typing moves the cursor too, so the first typed character is enough to mark it as placed.
    connect(_field, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!_settingText)
            _cursorPlaced = true;
    });
    followTheme(this, [this] { applyColours(); });
}

QString CommunityChatComposer::text() const
{
    return _field->toPlainText();
}

void CommunityChatComposer::clear()
{
    // This leaves a placed cursor at 0, so cursorBase then returns 0 rather than -1, and
    // textEdited is not emitted.
    setTextAndCursor(QString(), 0);
}

void CommunityChatComposer::setMediaEnabled(bool enabled)
{
    _media->setEnabled(enabled);
}

int CommunityChatComposer::cursorBase() const
{
    // The focus or an earlier placement is enough for a real offset. anchor() is where the
    // selection began: dragging from 2 to 5 gives 2, dragging from 5 back to 2 gives 5.
    return _cursorPlaced || _field->hasFocus() ? _field->textCursor().anchor() : -1;
}

void CommunityChatComposer::setTextAndCursor(const QString &text, int cursor)
{
    _settingText = true;
    _field->setPlainText(text);
    // textCursor() hands out a copy, so the move takes effect only through setTextCursor. It has
    // to follow setPlainText, which resets the cursor.
    QTextCursor place = _field->textCursor();
    // Clamping keeps the offset inside the text: 9 in a text of three units becomes 3.
    place.setPosition(std::clamp(cursor, 0, int(text.size())));
    _field->setTextCursor(place);
    _cursorPlaced = true;
    _settingText = false;
}

std::pair<QString, int> CommunityChatComposer::insertedAt(const QString &text, int base, const QString &inserted)
{
    // An unplaced or out-of-range base appends: "ab", -1 and "x" give "abx" with the cursor at 3.
    // With base 1 the result is "axb" and 2.
    if (base < 0 || base > text.size())
        return {text + inserted, int(text.size() + inserted.size())};
    return {text.left(base) + inserted + text.mid(base), int(base + inserted.size())};
}

// Selected text is kept, not replaced: with offsets 1 to 3 of "hello" selected from the left,
// inserting "X" gives "hXello" and the cursor at 2.
void CommunityChatComposer::insertTextAtCursor(const QString &inserted)
{
    const auto [text, cursor] = insertedAt(this->text(), cursorBase(), inserted);
    setTextAndCursor(text, cursor);
}

// The tint is baked into the pixmaps and the colours into the style sheet, so both have to be made
// again on a theme change.
void CommunityChatComposer::applyColours()
{
    const QColor tint = AppColors::textSecondary();
    _emoji->setIcon(QIcon(
        SvgIcon::pixmap(QStringLiteral("assets/icons/emoji_outlined.svg"), QSize(24, 24), tint, devicePixelRatioF())));
    _media->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/add_photo_alternate.svg"), QSize(24, 24), tint,
                                          devicePixelRatioF())));
    _send->setIcon(
        QIcon(SvgIcon::pixmap(QStringLiteral("assets/icons/send.svg"), QSize(20, 20), Qt::white, devicePixelRatioF())));
    _send->setStyleSheet(QStringLiteral("QToolButton { background: #1D9BF0; border-radius: 20px; border: none; }"));
    _field->setStyleSheet(
        QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 18px; padding: 4px 10px;"
                       " background: %2; color: %3; }")
            .arg(AppColors::borderLight().name(), AppColors::background().name(), AppColors::textPrimary().name()));
    // A child widget does not paint its palette's Window colour unless this is on.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::background());
    setPalette(palette);
}
