#pragma once

#include "platform/ui/forms/plain_paste.h"

#include <QElapsedTimer>

// The text of a post being written: plain text only, no frame, growing with
// its content instead of scrolling. Typing and pasting stop at the character
// limit (UTF-16 code units, a pair never split); text set by the composer
// itself (a draft, an edited post, an insertion) is never cut.
//
// A pasted or dropped picture without text is handed to the composer as
// picturePasted.
//
// It knows whether the user has placed the caret: after the composer sets the
// text, there is none until the user clicks or types.
class ComposerTextField : public PlainRichTextEdit {
    Q_OBJECT
public:
    explicit ComposerTextField(int maxTypedLength, QWidget *parent = nullptr);

    // Replaces the text; the caret lands at `caret` when it is 0 or more,
    // else there is none.
    void setComposerText(const QString &text, int caret = -1);
    QString text() const { return toPlainText(); }
    // The selection's base, or -1 without a caret.
    int caret() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void composerTextChanged(const QString &text);
    // A paste or drop that holds a picture and no text (a screenshot).
    void picturePasted(const QImage &picture);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void onContentsChange(int position, int removed, int added);
    void onTextChanged();
    void fitHeight();
    bool isHeldPicturePaste(const QKeyEvent *event);

    static constexpr qint64 heldPasteMs = 1000;

    int _maxTypedLength;
    bool _settingText = false;
    bool _caretPlaced = true;
    // The part of the last user edit beyond the limit, cut once the edit is done.
    int _cutFrom = -1;
    int _cutLength = 0;
    QElapsedTimer _lastPicturePaste; // since the last Ctrl+V of a picture
};
