/*
 * Turns what happens in the text box into signals for the chat room: typed edits, a send request,
 * and a picture pasted without text. The _quiet flag mutes the edit signal while the program
 * itself replaces the text. _everPlaced records that the caret has had a place, through focus, an
 * edit or an explicit position, and selectionBase() answers -1 until then.
 */
#include "screens/chat/chat_input_field.h"

#include "platform/ui/forms/plain_paste.h"
#include "platform/ui/input/submit_keys.h"

#include <QMimeData>
#include <QTextBlock>

#include <algorithm>

ChatInputField::ChatInputField(QWidget *parent) : GrowingTextField(parent)
{
    setMaxBoxHeight(maxBoxHeight);
    setPlaceholderText(QStringLiteral("发一条私信"));
    SubmitKeys::bind(this, SubmitKeys::Key::Enter, [this] { Q_EMIT sendRequested(); });
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!_quiet) {
            _everPlaced = true;
            Q_EMIT userEdited();
        }
    });
}

// Reads no further than the first character that is not white space: a long text costs a typed key
// no more than a short one.
bool ChatInputField::holdsText() const
{
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        if (std::any_of(line.cbegin(), line.cend(), [](QChar c) { return !c.isSpace(); }))
            return true;
    }
    return false;
}

void ChatInputField::setTextQuietly(const QString &text, int cursorPosition)
{
    // setPlainText fires textChanged before it returns, so the flag has to surround the call for
    // the handler to see it.
    _quiet = true;
    setPlainText(text);
    _quiet = false;
    if (cursorPosition >= 0) {
        QTextCursor cursor = textCursor();
        // A position past the end is clamped: 5 in a text of 2 characters becomes 2.
        cursor.setPosition(std::min<int>(cursorPosition, int(text.size())));
        setTextCursor(cursor);
        _everPlaced = true;
    }
}

void ChatInputField::focusInEvent(QFocusEvent *event)
{
    _everPlaced = true;
    GrowingTextField::focusInEvent(event);
}

bool ChatInputField::canInsertFromMimeData(const QMimeData *source) const
{
    // Images are accepted although the field holds none, because insertFromMimeData passes a lone
    // picture on as a signal.
    return GrowingTextField::canInsertFromMimeData(source) || (source && source->hasImage());
}

void ChatInputField::insertFromMimeData(const QMimeData *source)
{
    const QImage picture = PlainPaste::pictureWithoutText(source);
    if (picture.isNull())
        GrowingTextField::insertFromMimeData(source);
    else
        Q_EMIT picturePasted(picture);
}
