#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The topics ("#" and a name) and mentions ("@" and a user name) a post's
// text carries as the user typed them. A name runs over ASCII letters,
// digits, "_" and the basic CJK ideographs.
namespace PostTextTags {

// Matches one topic or mention, its sign included.
const QRegularExpression &pattern();
// The topic names of the text, without the sign, each once, in the order they first appear.
QStringList topicNames(const QString &text);

} // namespace PostTextTags
