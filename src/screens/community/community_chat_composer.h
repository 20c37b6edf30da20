#pragma once

#include <QString>
#include <QWidget>

#include <utility>

class GrowingTextField;
class QToolButton;

// The bar under the community chat's messages: emoji button, media button, a
// text field of one to four lines (it grows with its wrapped lines, then
// scrolls; a paste brings plain text only) and the send button. Enter sends (as the
// keyboard's send action would), Shift+Enter starts a new line. Text goes in
// at the cursor through insertTextAtCursor, which the emoji panel and the
// mentions share.
class CommunityChatComposer : public QWidget {
    Q_OBJECT
public:
    explicit CommunityChatComposer(QWidget *parent = nullptr);

    GrowingTextField *field() const { return _field; }
    QToolButton *emojiButton() const { return _emoji; }
    QToolButton *mediaButton() const { return _media; }
    QToolButton *sendButton() const { return _send; }

    QString text() const;
    void clear();
    void setMediaEnabled(bool enabled);
    // The base of the selection, or -1 while no cursor was ever placed.
    int cursorBase() const;
    // Sets the text and a collapsed cursor in one step.
    void setTextAndCursor(const QString &text, int cursor);
    // Inserts at the base of the selection (at the end when no cursor was
    // placed yet) and collapses the cursor after the inserted text.
    void insertTextAtCursor(const QString &text);
    // The same on plain values: offsets count UTF-16 code units.
    static std::pair<QString, int> insertedAt(const QString &text, int base, const QString &inserted);

Q_SIGNALS:
    void emojiClicked();
    void mediaClicked();
    void sendRequested();
    // Every change of the text the user made.
    void textEdited(const QString &text);

private:
    void applyColours();

    QToolButton *_emoji;
    QToolButton *_media;
    GrowingTextField *_field;
    QToolButton *_send;
    bool _cursorPlaced = false;
    bool _settingText = false;
};
