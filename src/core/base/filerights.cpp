/*
 * The shared group name lives in one function-local static, and every mode and permission set
 * follows from whether it is empty. apply fits an existing path's group and mode to that, and
 * accessError reports only a permission refusal.
 */
#include "core/base/filerights.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace FileRights {
namespace {

QString &group()
{
    static QString name;
    return name;
}

Failure systemError(const QString &path)
{
    const bool denied = errno == EACCES || errno == EPERM;
    const QString text = u"%1: %2"_s.arg(QString::fromLocal8Bit(std::strerror(errno)), path);
    return denied ? Failure::refused(text) : Failure::io(text);
}

} // namespace

void setSharedGroup(const QString &name)
{
    group() = name.trimmed();
}

QString sharedGroup()
{
    return group();
}

mode_t fileMode()
{
    return group().isEmpty() ? 0600 : 0660;
}

mode_t folderMode()
{
    return group().isEmpty() ? 0700 : 02770;
}

QFile::Permissions filePermissions()
{
    QFile::Permissions rights = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    if (!group().isEmpty())
        rights |= QFile::ReadGroup | QFile::WriteGroup;
    return rights;
}

Result<void> apply(const QString &path, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0)
        return systemError(path);
    if (!group().isEmpty()) {
        const struct group *entry = ::getgrnam(group().toLocal8Bit().constData());
        if (!entry)
            return Failure::io(u"No group %1 (SharedGroup in /etc/weighbridge.conf) for %2"_s.arg(group(), path));
        // A uid of -1 leaves the owner as it is. The chown is skipped when the group already
        // matches, so an account that may not chown still passes when nothing needs changing.
        if (info.st_gid != entry->gr_gid && ::chown(name.constData(), uid_t(-1), entry->gr_gid) != 0)
            return systemError(path);
    }
    // The owner's own bits stay as they are (a file made read-only stays so).
    mode_t mode = info.st_mode & (S_IRWXU | S_ISVTX);
    if (!group().isEmpty())
        mode |= folder ? (S_IRWXG | S_ISGID) : (S_IRGRP | S_IWGRP);
    // Masking with 07777 compares only the permission, setgid, setuid and sticky bits, not the
    // file type bits, and chmod runs only on a difference. Example: a folder at 0755 with a group
    // gives 0700 | 02070 = 02770.
    if ((info.st_mode & 07777) != mode && ::chmod(name.constData(), mode) != 0)
        return systemError(path);
    return {};
}

QString accessError(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    if (::stat(name.constData(), &info) != 0)
        return errno == EACCES ? u"Permission denied: %1"_s.arg(path) : QString();
    const int wanted = R_OK | W_OK | (S_ISDIR(info.st_mode) ? X_OK : 0);
    if (::access(name.constData(), wanted) != 0 && errno == EACCES)
        return u"Permission denied: %1"_s.arg(path);
    return {};
}

} // namespace FileRights
