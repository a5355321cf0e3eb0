#pragma once

#include "core/indicator/stationsettings.h"
#include "core/store/databasefile.h"
#include "core/store/recordset.h"
#include "core/store/verify.h"

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PasswordRecogniser;
class QCheckBox;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class RecordSetModel;

// The settings screen: password, backup and restore, users, port and indicator,
// company details. Tabs past the first two are for administrators only.
class Station;
struct User;
class FrmSetting : public QDialog
{
    Q_OBJECT

public:
    explicit FrmSetting(QWidget *parent = nullptr);
    FrmSetting(Station &station, const User &user, QWidget *parent = nullptr);
    ~FrmSetting() override;

Q_SIGNALS:
    // A check of the evidence the administrator started has finished.
    void evidenceChecked(const Verify::Report &report);

public:

    enum class FileDialog { SaveBackup, OpenBackup };
    // Asks for a backup file name; empty when none is chosen. Tests replace it.
    std::function<QString(QWidget *parent, FileDialog kind)> chooseFile;
    // The dialog chooseFile shows: in the backups folder, with Shamsi dates.
    static std::unique_ptr<QFileDialog> backupDialog(QWidget *parent, FileDialog kind);
    // Runs the indicator wizard modally. Tests replace it.
    std::function<void(QDialog *wizard)> runWizard;
    // Runs the screen of the weighing log and the audit trail modally. Tests replace it.
    std::function<void(QDialog *screen)> runAudit;

    RecordSet Adodc1; // the logged-in user's row
    RecordSet Adodc2; // the settings row: the company's details
    RecordSet Adodc3; // accounts that are not administrators
    RecordSet Adodc4; // indicator profiles, for DataCombo1
    RecordSet Adodc5; // the chosen profile

    // The user tab's states.
    enum class UserState { Browsing, Adding, Editing };
    UserState userState() const { return m_userState; }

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
    QWidget *buildPasswordTab();
    QWidget *buildDatabaseTab();
    QWidget *buildPortTab();
    QWidget *buildUsersTab();
    QWidget *buildCompanyTab();
    QWidget *buildEvidenceTab();
    void applyTabRule();
    void load();

    void passwordRecognised();
    void saveNewPassword();

    void runBackup();
    void runRestore();
    // Backup and restore on the job's thread, their progress in the tab's bar too.
    void runFileJob(const QString &text, const std::function<void(const DatabaseFile::Progress &)> &work);

    // The station's line settings into Label14; false when they cannot be read.
    bool showStationLine();
    void savePortSettings();
    void saveScaleSettings();
    void openWizard();
    void profilesAdded();

    void addUser();
    void editUser();
    void saveUser();
    void cancelUser();
    void showCurrentUser();
    bool currentIsAdministrator() const;
    void setUserState(UserState state);

    void saveCompany();

    void openAudit();
    void runVerify();
    void setVerifying(bool verifying);

    QTabWidget *XTab1 = nullptr;

    QLabel *Lbl_karbar = nullptr;
    QLineEdit *Txt_OldPass = nullptr;
    QLineEdit *Txt_NewPass = nullptr;
    QPushButton *Btn_NewPassSave = nullptr;
    PasswordRecogniser *m_recogniser = nullptr;

    QPushButton *Cmd_RunBackup = nullptr;
    QPushButton *Cmd_RunRestore = nullptr;

    QComboBox *DataCombo1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QComboBox *Combo3 = nullptr;
    QComboBox *Combo4 = nullptr;
    QComboBox *Combo5 = nullptr;
    QLabel *Label14 = nullptr;
    QLabel *Lbl_Station = nullptr;
    QPushButton *Btn_PortSetting = nullptr;
    QPushButton *Btn_AddIndicator = nullptr;
    RecordSetModel *m_profiles = nullptr;
    StationSettings::Values m_line; // the station's values the lists started on
    QSpinBox *Spin_StableMs = nullptr;
    QSpinBox *Spin_StableBand = nullptr;
    QSpinBox *Spin_StableWaitMs = nullptr;
    QCheckBox *Chk_RequireStable = nullptr;
    QPushButton *Btn_ScaleSetting = nullptr;

    QTableView *DataGrid1 = nullptr;
    QLineEdit *user = nullptr;
    QLineEdit *pass = nullptr;
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr;
    QCheckBox *Check3 = nullptr;
    QPushButton *add = nullptr;
    QPushButton *Edit = nullptr;
    QPushButton *Save = nullptr;
    QPushButton *Cancel = nullptr;
    RecordSetModel *m_users = nullptr;
    UserState m_userState = UserState::Browsing;

    QLineEdit *Text3 = nullptr;
    QPlainTextEdit *Text4 = nullptr;
    QPushButton *Btn_InfoCoSave = nullptr;

    QPushButton *Btn_Audit = nullptr;
    QPushButton *Btn_Verify = nullptr;
    QPushButton *Btn_VerifyCancel = nullptr;
    QProgressBar *PBar_Verify = nullptr;
    QProgressBar *PBar = nullptr; // backup and restore, shown only while one runs
    QLabel *Lbl_VerifySummary = nullptr;
    QListWidget *Lst_Findings = nullptr;
    bool m_verifying = false;
    std::atomic_bool m_cancelVerify = false; // set here, read by the check's thread
    std::optional<int> m_closeAfterVerify; // closed while a check ran
};
