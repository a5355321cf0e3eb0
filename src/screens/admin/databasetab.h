#pragma once

#include "core/station/station.h"
#include "core/store/databasefile.h"
#include "screens/admin/backupfiles.h"

#include <QWidget>

#include <functional>

class QProgressBar;
class QPushButton;

// The settings screen's backup and restore of the business database.
class DatabaseTab : public QWidget
{
    Q_OBJECT

public:
    // chooseFile is the screen's, which tests replace after the tab is made.
    DatabaseTab(Station &station, const User &user, const BackupFiles::Chooser &chooseFile, QWidget *parent = nullptr);

Q_SIGNALS:
    // The screen closes: accepted after a backup or a restore, not when declined.
    void closeScreen(bool accepted);
    // A restore failed while the screen's rows were held: they are read again.
    void rowsToRefresh();

private:
    void runBackup();
    void runRestore();
    // Backup and restore on the job's thread, their progress in the tab's bar too.
    void runFileJob(const QString &text, const std::function<void(const DatabaseFile::Progress &)> &work);

    Station &m_station;
    const User m_user;
    const BackupFiles::Chooser &m_chooseFile;
    QPushButton *Cmd_RunBackup = nullptr;
    QPushButton *Cmd_RunRestore = nullptr;
    QProgressBar *PBar = nullptr; // shown only while a job runs
};
