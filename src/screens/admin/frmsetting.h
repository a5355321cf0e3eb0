#pragma once

#include "core/station/station.h"
#include "core/store/recordset.h"
#include "core/store/verify.h"
#include "screens/admin/backupfiles.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class CompanyTab;
class DatabaseTab;
class EvidenceTab;
class PasswordTab;
class PortTab;
class QFileDialog;
class QTabWidget;
class UsersTab;

// The settings screen: password, backup and restore, users, port and indicator,
// company details, the weighing log. Tabs past the first two are for administrators
// only. Each tab is a widget of its own; the screen holds the rows they share.
class FrmSetting : public QDialog
{
    Q_OBJECT

public:
    FrmSetting(Station &station, const User &user, QWidget *parent = nullptr);
    ~FrmSetting() override;

Q_SIGNALS:
    // A check of the evidence the administrator started has finished.
    void evidenceChecked(const Verify::Report &report);

public:
    using FileDialog = BackupFiles::Choice;
    // Asks for a backup file name; empty when none is chosen. Tests replace it.
    BackupFiles::Chooser chooseFile = BackupFiles::choose;
    // The dialog chooseFile shows: in the backups folder, with Shamsi dates.
    static std::unique_ptr<QFileDialog> backupDialog(QWidget *parent, FileDialog kind)
    {
        return BackupFiles::dialog(parent, kind);
    }
    // Runs the indicator wizard modally. Tests replace it.
    std::function<void(QDialog *wizard)> runWizard;
    // Runs the screen of the weighing log and the audit trail modally. Tests replace it.
    std::function<void(QDialog *screen)> runAudit;

    RecordSet Adodc1; // the logged-in user's row
    RecordSet Adodc2; // the settings row: the company's details
    RecordSet Adodc3; // every account
    RecordSet Adodc4; // indicator profiles, for DataCombo1
    RecordSet Adodc5; // the chosen profile

    // The user tab's states.
    enum class UserState { Browsing, Adding, Editing };
    UserState userState() const;

    static constexpr int passwordTab = 0;
    static constexpr int databaseTab = 1;
    static constexpr int portTab = 2;
    static constexpr int usersTab = 3;
    static constexpr int companyTab = 4;
    static constexpr int evidenceTab = 5;

    // Closing re-reads the account list (the main window re-reads its own list).
    void done(int result) override;

private:
    void buildUi();
    void applyTabRule();
    void load();
    void refreshRows();
    void setVerifying(bool verifying);
    void verified(const Verify::Report &report);

    Station &m_station;
    const User m_user;
    QTabWidget *XTab1 = nullptr;
    PasswordTab *m_password = nullptr;
    DatabaseTab *m_database = nullptr;
    PortTab *m_port = nullptr;
    UsersTab *m_users = nullptr;
    CompanyTab *m_company = nullptr;
    EvidenceTab *m_evidence = nullptr;
    std::optional<int> m_closeAfterVerify; // closed while a check ran
};
