/*
 * Finds or makes an owner-only Backups folder in the program folder, gives the backup file filter,
 * and provides a file dialog whose date column shows Shamsi dates. The dialog uses Qt's own widget
 * dialog so that a ShamsiDates proxy can sit between the file-system model and the view. The proxy
 * replaces only the display text of the date column, through dateText, and passes every other cell
 * through from the source model.
 */
#include "admin/backupfiles.h"

#include "app/apppaths.h"
#include "util/shamsi.h"

#include <QDateTime>
#include <QDir>
#include <QFileSystemModel>
#include <QIdentityProxyModel>

using namespace Qt::StringLiterals;

namespace BackupFiles {

// Returns the path, or an empty string with *error set only when the folder is missing and cannot
// be made, so error must be non-null in that case.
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

namespace {

class ShamsiDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only DisplayRole is replaced, so every other role of the date column still comes from
        // the file-system model.
        if (index.column() == ShamsiFileDialog::dateColumn && role == Qt::DisplayRole) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
                return ShamsiFileDialog::dateText(files->lastModified(mapToSource(index)));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

ShamsiFileDialog::ShamsiFileDialog(QWidget *parent, const QString &caption) : QFileDialog(parent, caption)
{
    // Only Qt's own dialog takes a model in between.
    setOption(QFileDialog::DontUseNativeDialog);
    setProxyModel(new ShamsiDates(this));
    setViewMode(QFileDialog::Detail);
}

QString ShamsiFileDialog::dateText(const QDateTime &time)
{
    if (!time.isValid())
        return {};
    // The date is taken after converting to local time, so a file modified near midnight UTC shows
    // the local calendar day.
    const QDateTime local = time.toLocalTime();
    return ShamsiFuction::ShamsiText(ShamsiFuction::ShamsiFromDate(local.date())) + u' '
        + local.time().toString(u"HH:mm"_s);
}
