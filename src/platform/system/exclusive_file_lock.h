#pragma once

#include <QString>

// An advisory lock on a file, held while this object lives. The system drops
// it with the process that holds it, however that process ends (a crash, a
// kill), so no lock outlives its holder, whatever process id it had and in
// whichever process namespace it ran. The file itself stays: removing it
// would let a process that opened it just before lock a file nobody else
// sees. Any thread; not shared between threads.
class ExclusiveFileLock {
public:
    enum class State { held, heldByAnother, unavailable };

    // Tries once, without waiting; the file is made (owner-only) when missing.
    explicit ExclusiveFileLock(const QString &path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock &) = delete;
    ExclusiveFileLock &operator=(const ExclusiveFileLock &) = delete;

    // held: this object holds the lock; heldByAnother: a running process (or another
    // object of this one) holds it; unavailable: the file cannot be opened or locked here.
    State state() const { return _state; }

private:
    int _descriptor = -1;
    State _state = State::unavailable;
};
