#pragma once

#include <QString>

#include <memory>

// A lock on a file that the system lets go the moment its holder ends, however it
// ends: a crash leaves nothing stale behind for the next start to wait on.
class FileLock
{
public:
    FileLock();
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Takes the lock on `path` (made if missing, owner only) without waiting; false
    // with *error when another holder has it or the file cannot be made.
    [[nodiscard]] bool tryLock(const QString &path, QString *error);
    // Takes it, waiting for another holder to let go.
    [[nodiscard]] bool lock(const QString &path, QString *error);
    void unlock();
    bool isLocked() const;
    // Whether the last try failed because the system denied this account the file.
    bool wasRefused() const { return m_refused; }

private:
    bool take(const QString &path, bool wait, QString *error);
    int m_fd = -1;
    bool m_refused = false;
};

// The one program working on a data folder: a second one started on the same folder
// is told that one is running, instead of both writing.
namespace Instance {

// The lock file of a program folder.
QString lockPath(const QString &home);
enum class Claim { Claimed, Held, Refused };
// Holds the folder for the rest of the run. Held when another program has it;
// Refused (with *error naming the lock file) when this account may not open it.
[[nodiscard]] Claim claim(const QString &home, QString *error);
// "the program is already running on this folder", with the folder.
QString runningText(const QString &home);

} // namespace Instance
