#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>
#include <memory>

// Where backups go and how they are chosen.
namespace BackupFiles {

// Backups/ beside Data/, made owner-only when missing (a backup holds every
// ticket and account); an existing folder is left as its administrator set it.
// Empty with *error when it cannot be made.
QString folder(QString *error);

// The file type the dialogs offer.
QString filter();

enum class Choice { SaveBackup, OpenBackup };
// Asks for a backup file name; empty when none is chosen.
using Chooser = std::function<QString(QWidget *parent, Choice kind)>;
// The dialog a chooser shows: in the backups folder, with Shamsi dates.
std::unique_ptr<QFileDialog> dialog(QWidget *parent, Choice kind);
// Shows dialog() and gives the file chosen.
QString choose(QWidget *parent, Choice kind);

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
