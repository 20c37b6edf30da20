#include "screens/chat/chat_input_field.h"

#include "platform/ui/input/submit_keys.h"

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
            Q_EMIT userEdited(toPlainText());
        }
    });
}

void ChatInputField::setTextQuietly(const QString &text, int cursorPosition)
{
    _quiet = true;
    setPlainText(text);
    _quiet = false;
    if (cursorPosition >= 0) {
        QTextCursor cursor = textCursor();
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
