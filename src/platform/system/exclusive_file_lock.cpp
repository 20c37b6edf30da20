/*
 * Takes a non-blocking flock on a file and holds it through the open descriptor, whose closing
 * releases it.
 */
#include "platform/system/exclusive_file_lock.h"

#include <QFile>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ExclusiveFileLock::ExclusiveFileLock(const QString &path)
    : _descriptor(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
{
    if (_descriptor < 0)
        return;
    int locked = 0;
    // A signal can interrupt the call; that says nothing about the lock, so it is retried.
    do
        locked = ::flock(_descriptor, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        _state = State::held;
        return;
    }
    // errno is read before close(), which may overwrite it.
    _state = errno == EWOULDBLOCK ? State::heldByAnother : State::unavailable;
    ::close(std::exchange(_descriptor, -1));
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (_descriptor >= 0)
        ::close(_descriptor);
}
