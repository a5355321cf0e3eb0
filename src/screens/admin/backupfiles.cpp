#include "screens/admin/backupfiles.h"

#include "core/base/shamsi.h"
#include "core/config/apppaths.h"
#include "core/texts/admin.h"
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
    return Texts::Admin::BackupFilter.str();
}

std::unique_ptr<QFileDialog> dialog(QWidget *parent, Choice kind)
{
    const bool save = kind == Choice::SaveBackup;
    auto dialog = std::make_unique<ShamsiFileDialog>(
        parent, save ? Texts::Admin::RunBackup.str() : Texts::Admin::RunRestore.str());
    dialog->setNameFilter(filter());
    // Its patterns would read jumbled inside the right-to-left box.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(u"BDB"_s);
    // Beside the data, never inside the live folder; a backup named by its day.
    QString error;
    QString where = folder(&error);
    if (where.isEmpty()) {
        qWarning("Backups: %s", qPrintable(error));
        where = AppPaths::home();
    }
    dialog->setDirectory(where);
    if (save)
        dialog->selectFile(u"Backup %1.BDB"_s.arg(ShamsiFuction::ShamsiTodayText().replace(u'/', u'-')));
    dialog->resize(880, 520);
    // An existing name gets the screen's own warning: nothing is ever overwritten.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

QString choose(QWidget *parent, Choice kind)
{
    const std::unique_ptr<QFileDialog> shown = dialog(parent, kind);
    if (shown->exec() != QDialog::Accepted || shown->selectedFiles().isEmpty())
        return QString();
    return shown->selectedFiles().constFirst();
}

} // namespace BackupFiles

ShamsiFileDialog::ShamsiFileDialog(QWidget *parent, const QString &caption) : QFileDialog(parent, caption)
{
    // Only Qt's own dialog takes a model in between.
    setOption(QFileDialog::DontUseNativeDialog);
    setProxyModel(AppLocale::shamsiFileDates(this));
    setViewMode(QFileDialog::Detail);
}
