#include "util/instancelock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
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
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = u"%1: %2"_s.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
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

bool claim(const QString &home, QString *error)
{
    static FileLock held;
    QString reason;
    if (held.tryLock(lockPath(home), &reason))
        return true;
    *error = reason;
    return false;
}

QString runningText(const QString &home)
{
    return u"برنامه باسكول روي اين پوشه در حال اجراست و دوباره باز نمي شود:\n%1"_s.arg(home);
}

} // namespace Instance
