#pragma once

#include <QFile>
#include <QString>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testing_support {

// A local socket bound at the path and not yet listening (closing it leaves the
// file that refuses every connection, as a listener that crashed does); -1 when
// it could not be bound.
inline int boundSocket(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    if (size_t(name.size()) >= sizeof address.sun_path)
        return -1;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int bound = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (bound >= 0 && ::bind(bound, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return bound;
    if (bound >= 0)
        ::close(bound);
    return -1;
}

} // namespace testing_support
