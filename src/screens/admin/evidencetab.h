#pragma once

#include "core/station/station.h"
#include "core/store/verify.h"

#include <QWidget>

#include <atomic>
#include <functional>

class QDialog;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// The settings screen's weighing log: the audit screen opened, and the whole log
// checked against its seals on a thread of its own.
class EvidenceTab : public QWidget
{
    Q_OBJECT

public:
    // runAudit is the screen's, which tests replace after the tab is made.
    EvidenceTab(Station &station, const User &user, const std::function<void(QDialog *)> &runAudit,
                QWidget *parent = nullptr);

    bool isVerifying() const { return m_verifying; }
    // Asks a running check to stop; it ends with checked() as usual.
    void cancelVerify() { m_cancelVerify = true; }

Q_SIGNALS:
    // A check starts or ends: the screen's other tabs wait for it.
    void verifyingChanged(bool verifying);
    // A check the administrator started has finished.
    void checked(const Verify::Report &report);

private:
    void openAudit();
    void runVerify();
    void setVerifying(bool verifying);

    Station &m_station;
    const User m_user;
    const std::function<void(QDialog *)> &m_runAudit;
    QPushButton *Btn_Audit = nullptr;
    QPushButton *Btn_Verify = nullptr;
    QPushButton *Btn_VerifyCancel = nullptr;
    QProgressBar *PBar_Verify = nullptr;
    QLabel *Lbl_VerifySummary = nullptr;
    QLabel *Lbl_SealStanding = nullptr;
    QListWidget *Lst_Findings = nullptr;
    bool m_verifying = false;
    std::atomic_bool m_cancelVerify = false; // set here, read by the check's thread
};
