/*
 * Works out the text and caret that follow an insertion; the caller's string stays as it was.
 */
#include "providers/composer/composer_text_edit.h"

ComposerTextEdit ComposerTextEdit::insertAtCaret(const QString &text, int caret, const QString &inserted)
{
    // A caret past the end counts as none: "ab", caret 5 and "x" give "abx", caret 3.
    if (caret < 0 || caret > text.size())
        return {text + inserted, int(text.size() + inserted.size())};
    QString result = text;
    result.insert(caret, inserted);
    return {result, int(caret + inserted.size())};
}

ComposerTextEdit ComposerTextEdit::insertCancelledTopic(const QString &text, int caret, const QString &typed)
{
    const QString topic = typed.trimmed();
    // Leaving here keeps a lone "#" out of the text.
    if (topic.isEmpty())
        return {text, caret};
    return insertAtCaret(text, caret, QLatin1Char('#') + topic);
}
