#pragma once

#include <QObject>

// Set when the signed-in user has published a post, so that the own profile
// reloads its posts; whoever reloads sets it back. UI thread only.
class NewPostFlag : public QObject {
    Q_OBJECT
public:
    bool value() const { return _value; }
    void setValue(bool value);

Q_SIGNALS:
    void changed();

private:
    bool _value = false;
};
