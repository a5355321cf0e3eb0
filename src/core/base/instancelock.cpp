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

bool FileLock::take(const QString &path, bool wait, QString *error)
{
    unlock();
    m_refused = false;
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, FileRights::fileMode());
    if (fd < 0) {
        m_refused = errno == EACCES;
        *error = u"%1: %2"_s.arg(QString::fromLocal8Bit(std::strerror(errno)), path);
        return false;
    }
    // Made by this account: the rights every account sharing the folder needs (the
    // umask may have narrowed them).
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid()
        && (info.st_mode & 07777) != FileRights::fileMode()) {
        QString reason;
        if (!FileRights::apply(path, false, &reason))
            qWarning("%s", qPrintable(reason));
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        *error = errno == EWOULDBLOCK ? u"%1: held by another program"_s.arg(path)
                                      : u"%1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool FileLock::tryLock(const QString &path, QString *error)
{
    return take(path, false, error);
}

bool FileLock::lock(const QString &path, QString *error)
{
    return take(path, true, error);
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

Claim claim(const QString &home, QString *error)
{
    static FileLock held;
    QString reason;
    if (held.tryLock(lockPath(home), &reason))
        return Claim::Claimed;
    *error = reason;
    return held.wasRefused() ? Claim::Refused : Claim::Held;
}

QString runningText(const QString &home)
{
    return say(Texts::Base::AlreadyRunning, home).words;
}

} // namespace Instance
