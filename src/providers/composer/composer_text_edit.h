#pragma once

#include <QString>

// A change of the composer's text together with where the caret lands. The
// caret is an offset in UTF-16 code units; a negative caret means the text
// has none (the field was never clicked since its text was set).
struct ComposerTextEdit {
    QString text;
    int caret = -1;

    bool operator==(const ComposerTextEdit &) const = default;

    // `inserted` goes in at the caret (appended when there is no caret) and the
    // caret moves right after it. A selection is never replaced: the caret is
    // the selection's base.
    static ComposerTextEdit insertAtCaret(const QString &text, int caret, const QString &inserted);

    // The topic sheet was dismissed with `typed` in its search field: the
    // remembered text gets "#" and the trimmed search text, without a
    // trailing space, at the remembered caret. Nothing changes for a blank search.
    static ComposerTextEdit insertCancelledTopic(const QString &text, int caret, const QString &typed);
};
