#pragma once

#include <QList>
#include <QString>

// One audience a post can be written for: the value sent with the post and
// the label the composer shows.
struct PostVisibilityOption {
    QString value;
    QString label;

    // "public" (公开), then "friends" (仅好友).
    static const QList<PostVisibilityOption> &all();
    // The label of the option with that value; the first option's for an unknown one.
    static QString labelFor(const QString &value);
};
