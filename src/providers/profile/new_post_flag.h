#pragma once

#include <QObject>

// A process-wide yes/no that the post composer raises after publishing and
// the own profile tab lowers once it reloaded its posts. Announces every
// change of value. UI thread only.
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
