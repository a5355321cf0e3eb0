/*
 * Lets an administrator open the audit screen and check the whole log against its seals. runVerify
 * first opens the station's connection on the window's thread to see that the database can be
 * reached. It then runs Verify::run on a QThread with that thread's own connection, while a local
 * QEventLoop keeps the window responsive. Progress goes to the bar, and a stop request arrives
 * through m_cancelVerify, which cancelVerify sets. setVerifying marks the start and end of a run,
 * toggling the buttons and emitting verifyingChanged. The findings then fill the list, and
 * checked() hands the report on.
 */
#include "screens/admin/evidencetab.h"

#include "core/texts/admin.h"
#include "core/store/connection.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"
#include "screens/admin/frmaudit.h"
#include "screens/admin/settingtab.h"
#include "screens/widgets/namedwidgets.h"

#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

EvidenceTab::EvidenceTab(Station &station, const User &user, const std::function<void(QDialog *)> &runAudit,
                         QWidget *parent)
    : QWidget(parent), m_station(station), m_user(user), m_runAudit(runAudit)
{
    Btn_Audit = namedButton(this, "Btn_Audit", Texts::Admin::OpenBooks.str(), SettingTab::buttonSize);
    Btn_Verify = namedButton(this, "Btn_Verify", Texts::Admin::VerifyBooks.str(), SettingTab::buttonSize);
    Btn_VerifyCancel = namedButton(this, "Btn_VerifyCancel", Texts::Admin::StopVerify.str(), SettingTab::buttonSize);
    for (QPushButton *button : {Btn_Audit, Btn_Verify})
        button->setMinimumWidth(button->sizeHint().width() + 24);
    // Stop stays disabled until setVerifying(true) turns it on for a running check.
    Btn_VerifyCancel->setEnabled(false);
    PBar_Verify = new QProgressBar(this);
    PBar_Verify->setObjectName(u"PBar_Verify"_s);
    PBar_Verify->setRange(0, 1000);
    PBar_Verify->setTextVisible(false);
    PBar_Verify->hide();
    // Who could re-seal these books, said before anyone trusts a clean check.
    Lbl_SealStanding = namedLabel(this, "Lbl_SealStanding", m_station.sealStanding().text);
    Lbl_SealStanding->setWordWrap(true);
    Lbl_VerifySummary = namedLabel(this, "Lbl_VerifySummary", {});
    Lbl_VerifySummary->setWordWrap(true);
    Lst_Findings = new QListWidget(this);
    Lst_Findings->setObjectName(u"Lst_Findings"_s);
    Lst_Findings->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Btn_Verify);
    buttons->addWidget(Btn_VerifyCancel);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Audit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(buttons);
    layout->addWidget(Lbl_SealStanding);
    layout->addWidget(PBar_Verify);
    layout->addWidget(Lbl_VerifySummary);
    layout->addWidget(Lst_Findings, 1);

    connect(Btn_Audit, &QPushButton::clicked, this, &EvidenceTab::openAudit);
    connect(Btn_Verify, &QPushButton::clicked, this, &EvidenceTab::runVerify);
    connect(Btn_VerifyCancel, &QPushButton::clicked, this, &EvidenceTab::cancelVerify);
}

void EvidenceTab::openAudit()
{
    // A user who is not an administrator gets nothing here, although the button itself is not
    // disabled.
    if (!m_user.IsAdmin)
        return;
    // The screen lives on this stack frame and is destroyed when openAudit returns, so m_runAudit
    // has it only for the length of the call.
    FrmAudit screen(m_station, m_user, window());
    m_runAudit(&screen);
}

void EvidenceTab::setVerifying(bool verifying)
{
    m_verifying = verifying;
    Q_EMIT verifyingChanged(verifying);
    Btn_Verify->setEnabled(!verifying);
    Btn_Audit->setEnabled(!verifying);
    Btn_VerifyCancel->setEnabled(verifying);
    // The bar is reset to zero both when a check starts and when it ends.
    PBar_Verify->setValue(0);
    PBar_Verify->setVisible(verifying);
}

void EvidenceTab::runVerify()
{
    // The m_verifying guard matters because waiting.exec() below keeps handling events, so a click
    // could otherwise start a second check inside the first.
    if (!m_user.IsAdmin || m_verifying)
        return;
    Lst_Findings->clear();
    QString error;
    const QString connection = m_station.DbConnectionString;
    // Only a test open: on failure, the summary shows the engine's error and no thread is started.
    if (!Store::database(connection, &error).isOpen()) {
        qWarning("Verify: %s", qPrintable(error));
        Lbl_VerifySummary->setText(SettingTab::followedBy(Texts::Admin::VerifyNotRun, error));
        return;
    }
    // Cleared before each run, so a Stop pressed during an earlier check does not end this one at
    // once.
    m_cancelVerify = false;
    setVerifying(true);
    // The check reads on a thread of its own, through that thread's own connection, so
    // the window and the live weight go on while it reads a million rows.
    Verify::Report report;
    QEventLoop waiting;
    QPointer<QProgressBar> bar = PBar_Verify;
    // The thread captures report and connection by reference; both outlive it because this
    // function does not return before worker->wait().
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QString openError;
        QSqlDatabase own = Store::database(connection, &openError);
        report = Verify::run(own, Seal::authorityOf(own),
                             [this, bar](qint64 done, qint64 total) {
                                 SettingTab::showProgress(bar, done, total);
                                 return !m_cancelVerify.load();
                             });
    }));
    // finished is emitted on the worker thread and delivered to this thread's loop, which ends the
    // exec() below.
    connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    worker->start();
    waiting.exec();
    // Waiting for the thread to end fully comes before report is read and before the unique_ptr
    // destroys the QThread.
    worker->wait();
    setVerifying(false);
    const QString note = report.sealNote();
    Lbl_VerifySummary->setText(note.isEmpty() ? report.summary() : report.summary() + u'\n' + note);
    for (const Verify::Finding &finding : report.findings) {
        auto *item = new QListWidgetItem(finding.text, Lst_Findings);
        item->setData(Qt::UserRole, finding.ticket);
    }
    // The report may list fewer findings than it counted, so one extra line gives the remainder:
    // 150 counted with 100 listed adds a line for 50.
    if (report.findingCount > report.findings.size())
        Lst_Findings->addItem(say(Texts::Admin::FindingsMore, report.findingCount - report.findings.size()));
    Q_EMIT checked(report);
}
