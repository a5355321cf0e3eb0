#pragma once

#include <QFileDialog>
#include <QString>

// Where backups go and how they are chosen.
namespace BackupFiles {

// Backups/ beside Data/, made owner-only when missing (a backup holds every
// ticket and account); an existing folder is left as its administrator set it.
// Empty with *error when it cannot be made.
QString folder(QString *error);

// The file type the dialogs offer.
QString filter();

} // namespace BackupFiles

// Qt's own file dialog (never the desktop's), whose date column reads in the
// Shamsi calendar like every other date of the program.
class ShamsiFileDialog : public QFileDialog
{
    Q_OBJECT

public:
    ShamsiFileDialog(QWidget *parent, const QString &caption);

    static constexpr int dateColumn = 3; // of QFileSystemModel
};
