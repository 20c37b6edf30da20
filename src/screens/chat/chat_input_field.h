#pragma once

#include "platform/ui/forms/growing_text_field.h"

#include <QImage>

// The chat room's text field: grows with its visual lines up to a box of 120
// pixels and then scrolls; Enter sends (Shift+Enter breaks the line); a paste
// brings plain text only, and a paste that holds a picture and no text (a
// screenshot) is handed to the room as picturePasted instead. It tells typed
// changes apart from the program's own (an inserted emoji, clearing after
// sending): only the former are reported as userEdited.
class ChatInputField : public GrowingTextField {
    Q_OBJECT
public:
    static constexpr int maxBoxHeight = 120;

    explicit ChatInputField(QWidget *parent = nullptr);

    // Whether the field holds anything but white space.
    bool holdsText() const;
    // Changes the text without reporting it as typed.
    void setTextQuietly(const QString &text, int cursorPosition = -1);
    // Where the caret was last placed; -1 while the field was never focused or edited.
    int selectionBase() const { return _everPlaced ? textCursor().anchor() : -1; }

Q_SIGNALS:
    void userEdited();
    void sendRequested();
    void picturePasted(const QImage &picture);

protected:
    void focusInEvent(QFocusEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool _quiet = false;
    bool _everPlaced = false;
};
