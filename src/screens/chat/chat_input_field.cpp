#include "screens/chat/chat_input_field.h"

#include "platform/ui/input/submit_keys.h"

#include <QTextBlock>

ChatInputField::ChatInputField(QWidget *parent) : PlainTextField(parent)
{
    setPlaceholderText(QStringLiteral("发一条私信"));
    SubmitKeys::bind(this, SubmitKeys::Key::Enter, [this] { Q_EMIT sendRequested(); });
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (!_quiet) {
            _everPlaced = true;
            Q_EMIT userEdited(toPlainText());
        }
    });
    fitHeight();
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

QSize ChatInputField::sizeHint() const
{
    const int line = fontMetrics().lineSpacing();
    const int lines = std::max(1, int(document()->size().height()));
    const int height = std::min(maxBoxHeight, lines * line + 2 * int(document()->documentMargin()) + 4);
    return QSize(200, height);
}

void ChatInputField::fitHeight()
{
    setFixedHeight(sizeHint().height());
}

void ChatInputField::focusInEvent(QFocusEvent *event)
{
    _everPlaced = true;
    PlainTextField::focusInEvent(event);
}
