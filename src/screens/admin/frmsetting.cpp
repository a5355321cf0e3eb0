/*
 * Builds the settings dialog from six tab widgets that share the record sets this screen owns,
 * then opens those sets in order and has each tab show its rows. applyTabRule touches only tabs 2
 * to 5, enabling them from the user's IsAdmin flag. While the evidence tab's check runs,
 * setVerifying disables every other tab. Closing always passes through done: if a check is
 * running, done cancels it and stores the result, and verified finishes the close once the check
 * reports. DatabaseTab can close the screen itself, and it can ask refreshRows to re-read the
 * business record sets.
 */
#include "screens/admin/frmsetting.h"

#include "core/texts/admin.h"
#include "screens/admin/companytab.h"
#include "screens/admin/databasetab.h"
#include "screens/admin/evidencetab.h"
#include "screens/admin/passwordtab.h"
#include "screens/admin/porttab.h"
#include "screens/admin/settingtab.h"
#include "screens/admin/userstab.h"
#include "screens/widgets/messages.h"
#include "screens/widgets/namedwidgets.h"
#include "screens/widgets/shell.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FrmSetting::FrmSetting(Station &station, const User &user, QWidget *parent)
    : QDialog(parent), m_station(station), m_user(user)
{
    setObjectName(u"FrmSetting"_s);
    setWindowTitle(Texts::Admin::SettingsTitle.str());
    setLayoutDirection(Qt::RightToLeft);
    // The default runners show the wizard and the audit screen modally. They are set before
    // buildUi, which hands them to the port and evidence tabs.
    runWizard = [](QDialog *wizard) { wizard->exec(); };
    runAudit = [](QDialog *screen) { screen->exec(); };
    buildUi();
    // Before anything is read, so a failed load never leaves an ordinary user the
    // administrators' tabs.
    applyTabRule();
    load();
}

FrmSetting::~FrmSetting() = default;

// Maps the users tab's own state onto this screen's enum. Browsing breaks out of the switch, so
// the final return covers it.
FrmSetting::UserState FrmSetting::userState() const
{
    switch (m_users->state()) {
    case UsersTab::State::Adding:
        return UserState::Adding;
    case UsersTab::State::Editing:
        return UserState::Editing;
    case UsersTab::State::Browsing:
        break;
    }
    return UserState::Browsing;
}

void FrmSetting::buildUi()
{
    // Each tab is built around the record set it reads. Adodc1 to Adodc3 are still closed at this
    // point; load opens them once the tabs exist and then tells each tab to show its row.
    m_password = new PasswordTab(m_station, m_user, Adodc1);
    m_database = new DatabaseTab(m_station, m_user, chooseFile);
    m_port = new PortTab(m_station, m_user, Adodc4, Adodc5, runWizard);
    m_users = new UsersTab(m_station, m_user, Adodc3);
    m_company = new CompanyTab(m_station, m_user, Adodc2);
    m_evidence = new EvidenceTab(m_station, m_user, runAudit);
    XTab1 = new QTabWidget(this);
    XTab1->setObjectName(u"XTab1"_s);
    // The order of these addTab calls must match the index constants passwordTab to evidenceTab,
    // because applyTabRule and setVerifying enable tabs by index.
    XTab1->addTab(m_password, Texts::Admin::PasswordTab.str());
    XTab1->addTab(m_database, Texts::Admin::DatabaseTab.str());
    XTab1->addTab(m_port, Texts::Admin::PortTab.str());
    XTab1->addTab(m_users, Texts::Admin::UsersTab.str());
    XTab1->addTab(m_company, Texts::Admin::CompanyTab.str());
    XTab1->addTab(m_evidence, Texts::Admin::EvidenceTab.str());

    auto *buttons = new QHBoxLayout;
    auto *help = namedButton(this, "XPButton1", Texts::Admin::Help.str(), SettingTab::buttonSize);
    auto *exit = namedButton(this, "Btn_Exit", Texts::Admin::Exit.str(), SettingTab::buttonSize);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(exit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(XTab1, 1);
    layout->addLayout(buttons);
    // Every tab's caption in sight, whatever the font, and every tab's rows at full
    // height: a minimum set by hand stands in for the layout's own.
    setMinimumSize(std::max(720, XTab1->tabBar()->sizeHint().width() + 48),
                   std::max(500, layout->totalMinimumSize().height()));

    connect(help, &QPushButton::clicked, this, [] { Shell::openHelpPage(u"Setting.htm"_s); });
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
    // DatabaseTab asks to close with a flag: true ends the dialog as accepted, and false as a
    // plain close.
    connect(m_database, &DatabaseTab::closeScreen, this, [this](bool accepted) {
        if (accepted)
            accept();
        else
            close();
    });
    connect(m_database, &DatabaseTab::rowsToRefresh, this, &FrmSetting::refreshRows);
    connect(m_evidence, &EvidenceTab::verifyingChanged, this, &FrmSetting::setVerifying);
    connect(m_evidence, &EvidenceTab::checked, this, &FrmSetting::verified);
}

void FrmSetting::applyTabRule()
{
    // The password and database tabs are never touched here, so they stay enabled for every user.
    for (int tab : {portTab, usersTab, companyTab, evidenceTab})
        XTab1->setTabEnabled(tab, m_user.IsAdmin);
}

void FrmSetting::load()
{
    // Logs the set's error and shows a single notice. Each use is paired with return, so the first
    // set that fails stops every later open; for example, a failing settings read means the
    // accounts and the port tab are never read.
    auto failed = [this](const RecordSet &recordSet) {
        qWarning("Settings screen: %s", qPrintable(recordSet.errorString()));
        Messages::show(this, Texts::Admin::Notice, Texts::Admin::LoadFailed, Messages::Icon::Information);
    };
    const QString &business = m_station.DbConnectionString;
    if (!Adodc1.open(business, SqlText("select * from tblkarbar where karbarid=", m_user.CurrentUserId)))
        return failed(Adodc1);
    m_password->showUser();
    if (!Adodc2.open(business, SqlText("select * from tblseting ")))
        return failed(Adodc2);
    m_company->showCompany();
    // Administrators too: an office sees every account it has.
    if (!Adodc3.open(business, SqlText("select * from tblkarbar order by karbarid")))
        return failed(Adodc3);
    // The port tab reports failure through the same notice. loadProfiles runs only when
    // showStationLine succeeded.
    if (!m_port->showStationLine() || !m_port->loadProfiles())
        Messages::show(this, Texts::Admin::Notice, Texts::Admin::LoadFailed, Messages::Icon::Information);
}

void FrmSetting::refreshRows()
{
    // Only sets that are already open are refreshed, and Adodc4 and Adodc5 are left alone. A
    // failed refresh is ignored.
    for (RecordSet *recordSet : {&Adodc1, &Adodc2, &Adodc3}) {
        if (recordSet->isOpen())
            (void)recordSet->refresh();
    }
}

void FrmSetting::done(int result)
{
    // Closed while a check runs: the check stops first, then the screen closes.
    if (m_evidence->isVerifying()) {
        m_evidence->cancelVerify();
        // The result is kept so that verified can finish the close with the same accept or reject
        // value once the check reports.
        m_closeAfterVerify = result;
        return;
    }
    // A failed re-read of the account list is only logged; the dialog still closes.
    if (Adodc3.isOpen() && !Adodc3.refresh())
        qWarning("Settings screen: %s", qPrintable(Adodc3.errorString()));
    QDialog::done(result);
}

void FrmSetting::setVerifying(bool verifying)
{
    // While a check runs only its own stop button and this tab are live.
    for (int tab = 0; tab < XTab1->count(); ++tab) {
        if (tab != evidenceTab)
            XTab1->setTabEnabled(tab, !verifying);
    }
    // When a check ends, the loop has just enabled every tab, so applyTabRule turns the
    // administrators' tabs back off for an ordinary user.
    if (!verifying)
        applyTabRule();
}

void FrmSetting::verified(const Verify::Report &report)
{
    // The report is passed on first; a close requested during the check is replayed after it. The
    // optional is cleared before done runs, so a later report cannot replay the same close.
    Q_EMIT evidenceChecked(report);
    if (m_closeAfterVerify) {
        const int result = *m_closeAfterVerify;
        m_closeAfterVerify.reset();
        done(result);
    }
}
