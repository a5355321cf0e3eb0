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

bool PartFile::open(QString *error)
{
    if (!m_part.open()) {
        *error = u"Cannot write %1: %2"_s.arg(m_target, m_part.errorString());
        return false;
    }
    m_part.close();
    return true;
}

bool PartFile::commit(QString *error)
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QByteArray part = QFile::encodeName(m_part.fileName());
    ::chmod(part.constData(), 0666 & ~mask);
    if (std::rename(part.constData(), QFile::encodeName(m_target).constData()) != 0) {
        *error = u"Cannot write %1: %2"_s.arg(m_target, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_part.setAutoRemove(false);
    return true;
}
