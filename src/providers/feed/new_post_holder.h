#pragma once

#include "models/post.h"

#include <QObject>

#include <optional>

// Hands a post the user has just written from the composer to the feed: the
// composer sets it, the feed takes it out and empties the holder. Listeners
// hear of every change of the value (emptying included), on the UI thread.
class NewPostHolder : public QObject {
    Q_OBJECT
public:
    const std::optional<Post> &value() const { return _value; }
    void setValue(std::optional<Post> value);

Q_SIGNALS:
    void changed();

private:
    std::optional<Post> _value;
};
