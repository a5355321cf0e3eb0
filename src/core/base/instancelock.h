#pragma once

#include "core/base/result.h"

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

    // Takes the lock on `path` (made if missing, owner only) without waiting. Fails
    // as Cancelled when another holder has it, as Refused when the system denies this
    // account the file, else as Io.
    Result<void> tryLock(const QString &path);
    // Takes it, waiting for another holder to let go.
    Result<void> lock(const QString &path);
    void unlock();
    bool isLocked() const;

private:
    Result<void> take(const QString &path, bool wait);
    int m_fd = -1;
};

// The one program working on a data folder: a second one started on the same folder
// is told that one is running, instead of both writing.
namespace Instance {

// The lock file of a program folder.
QString lockPath(const QString &home);
enum class Claim { Claimed, Held };
// Holds the folder for the rest of the run. Held when another program has it; a
// failure naming the lock file when it cannot be opened (Refused when this account
// may not open it).
Result<Claim> claim(const QString &home);
// "the program is already running on this folder", with the folder.
QString runningText(const QString &home);

} // namespace Instance
