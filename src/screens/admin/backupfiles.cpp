#include "screens/admin/backupfiles.h"

#include "core/config/apppaths.h"
#include "screens/widgets/shell.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace BackupFiles {

QString folder(QString *error)
{
    const QString path = QDir(AppPaths::home()).filePath(u"Backups"_s);
    QDir dir;
    if (dir.exists(path))
        return path;
    // Made with its mode at once, so no other account can look in meanwhile.
    if (!dir.mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = u"The folder %1 could not be made"_s.arg(path);
        return {};
    }
    return path;
}

QString filter()
{
    return u"فايل پشتيبان بانک اطلاعات (*.BDB *.bdb)"_s;
}

} // namespace BackupFiles

ShamsiFileDialog::ShamsiFileDialog(QWidget *parent, const QString &caption) : QFileDialog(parent, caption)
{
    // Only Qt's own dialog takes a model in between.
    setOption(QFileDialog::DontUseNativeDialog);
    setProxyModel(AppLocale::shamsiFileDates(this));
    setViewMode(QFileDialog::Detail);
}
