/*
 * Finds topics and mentions with one shared pattern and collects the topic names from its matches.
 */
#include "models/post_text_tags.h"

namespace PostTextTags {

const QRegularExpression &pattern()
{
    // Compiled on the first call and reused by later ones.
    static const QRegularExpression tag(QStringLiteral("[#@][A-Za-z0-9_\\x{4e00}-\\x{9fa5}]+"));
    return tag;
}

QStringList topicNames(const QString &text)
{
    QStringList names;
    QRegularExpressionMatchIterator matches = pattern().globalMatch(text);
    while (matches.hasNext()) {
        const QString found = matches.next().captured();
        // Mentions match too and are skipped here. Duplicates are compared case-sensitively: "#a
        // @b #a #A" gives "a" and "A".
        if (found.startsWith(u'#') && !names.contains(found.mid(1)))
            names.append(found.mid(1));
    }
    return names;
}

} // namespace PostTextTags
