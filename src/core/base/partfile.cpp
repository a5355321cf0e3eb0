/*
 * The part is a hidden QTemporaryFile beside the target, which keeps the rename within one folder.
 * open only creates it for the writer, and commit renames it over the target.
 */
#include "core/base/partfile.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

PartFile::PartFile(const QString &target)
    : m_target(target),
      m_part(QFileInfo(target).absolutePath() + u"/."_s + QFileInfo(target).fileName() + u".XXXXXX"_s)
{
}

Result<void> PartFile::open()
{
    if (!m_part.open())
        return Failure::io(u"Cannot write %1: %2"_s.arg(m_target, m_part.errorString()));
    m_part.close();
    return {};
}

Result<void> PartFile::commit()
{
    // umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QByteArray part = QFile::encodeName(m_part.fileName());
    ::chmod(part.constData(), 0666 & ~mask);
    if (std::rename(part.constData(), QFile::encodeName(m_target).constData()) != 0)
        return Failure::io(u"Cannot write %1: %2"_s.arg(m_target, QString::fromLocal8Bit(std::strerror(errno))));
    m_part.setAutoRemove(false);
    return {};
}
