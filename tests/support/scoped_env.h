#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace testing_support {

// Sets an environment variable for the life of the object, then puts back
// what was there (or removes it).
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : _name(name), _old(qgetenv(name)), _had(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *_name;
    QByteArray _old;
    bool _had;
};

} // namespace testing_support
