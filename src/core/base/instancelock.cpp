/*
 * FileLock wraps flock on a descriptor it opens itself, and holds the lock exactly as long as that
 * descriptor stays open. take is the common path for tryLock and lock, and it first drops any lock
 * already held. Instance::claim keeps one static FileLock for the whole run and reads its
 * Cancelled failure as Held.
 */
#include "core/base/instancelock.h"

#include "core/texts/base.h"

#include "core/base/filerights.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

FileLock::FileLock() = default;

FileLock::~FileLock()
{
    unlock();
}

Result<void> FileLock::take(const QString &path, bool wait)
{
    unlock();
    const QByteArray name = QFile::encodeName(path);
    // O_CLOEXEC keeps a program started from this one from inheriting the descriptor, and with it
    // the lock.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, FileRights::fileMode());
    if (fd < 0) {
        const bool refused = errno == EACCES;
        const QString text = u"%1: %2"_s.arg(QString::fromLocal8Bit(std::strerror(errno)), path);
        return refused ? Failure::refused(text) : Failure::io(text);
    }
    // Made by this account: the rights every account sharing the folder needs (the
    // umask may have narrowed them).
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid()
        && (info.st_mode & 07777) != FileRights::fileMode()) {
        if (const auto fitted = FileRights::apply(path, false); !fitted)
            qWarning("%s", qPrintable(fitted.failure().text));
    }
    int result;
    // A flock interrupted by a signal is retried, so an interruption is never reported as a
    // failure.
    do {
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // EWOULDBLOCK only arises with LOCK_NB, that is from tryLock. It becomes Cancelled, which
        // claim reads as another holder.
        const bool held = errno == EWOULDBLOCK;
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        if (held)
            return Failure::cancelled(u"%1: held by another program"_s.arg(path));
        return Failure::io(u"%1: %2"_s.arg(path, reason));
    }
    m_fd = fd;
    return {};
}

Result<void> FileLock::tryLock(const QString &path)
{
    return take(path, false);
}

Result<void> FileLock::lock(const QString &path)
{
    return take(path, true);
}

void FileLock::unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing lets the lock go
        m_fd = -1;
    }
}

bool FileLock::isLocked() const
{
    return m_fd >= 0;
}

namespace Instance {

QString lockPath(const QString &home)
{
    return home + u"/.weighbridge.lock"_s;
}

Result<Claim> claim(const QString &home)
{
    // Static so the lock outlives this call; a local would close the descriptor and let the folder
    // go on return.
    static FileLock held;
    const auto taken = held.tryLock(lockPath(home));
    if (taken)
        return Claim::Claimed;
    if (taken.failure().kind == Failure::Kind::Cancelled)
        return Claim::Held;
    return taken.failure();
}

QString runningText(const QString &home)
{
    return say(Texts::Base::AlreadyRunning, home).words;
}

} // namespace Instance
