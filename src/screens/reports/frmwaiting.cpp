/*
 * Runs a ticket or summary print through a small modal waiting dialog. run shows the dialog and
 * blocks, unless a test has installed a Runner, which then takes the request instead. Once shown,
 * the dialog's single-shot timer calls openViewer, which builds the matching viewer, shows it
 * modally unless its rendering was cancelled, and then accepts the waiting dialog so run returns.
 */
#include "screens/reports/frmwaiting.h"

#include "core/texts/reports.h"

#include "screens/reports/frmghabzprint.h"
#include "screens/reports/frmtotalreport.h"
#include "screens/reports/reportviewer.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

FrmWaiting::Runner &runner()
{
    // Empty until setRunner installs a replacement; shared by every call of run.
    static FrmWaiting::Runner current;
    return current;
}

} // namespace

FrmWaiting::FrmWaiting(Station &station, const User &user, Request request, QWidget *parent)
    : QDialog(parent), m_station(station), m_user(user), m_request(std::move(request))
{
    setObjectName(u"FrmWaiting"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(u" "_s);
    auto *label = new QLabel(Texts::Reports::PleaseWait.str(), this);
    label->setObjectName(u"Label1"_s);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    label->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->addWidget(label);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    // Single shot, half a second after showing: the waiting text is on screen before the viewer is
    // built.
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &FrmWaiting::openViewer);
}

void FrmWaiting::run(QWidget *parent, Station &station, const User &user, const Request &request)
{
    // A test runner gets the request and no dialog or viewer is built.
    if (runner())
        return runner()(parent, request);
    FrmWaiting waiting(station, user, request, parent);
    // Blocks until openViewer accepts the dialog.
    waiting.exec();
}

void FrmWaiting::printTicket(QWidget *parent, Station &station, const User &user, const TicketPrintRequest &request)
{
    run(parent, station, user, request);
}

void FrmWaiting::printSummary(QWidget *parent, Station &station, const User &user, const SummaryRequest &request)
{
    run(parent, station, user, request);
}

FrmWaiting::Runner FrmWaiting::setRunner(Runner replacement)
{
    // Hands back the runner it replaces, so a test can put it back when done.
    return std::exchange(runner(), std::move(replacement));
}

void FrmWaiting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A second show after the viewer was opened does not start the timer again.
    if (!m_viewerOpened)
        Timer1->start();
}

void FrmWaiting::openViewer()
{
    // Does nothing if the dialog was already closed before the tick, or if a viewer was already
    // opened.
    if (m_viewerOpened || !isVisible())
        return;
    // Set before the viewer runs its own modal loop, so the viewer can be opened only once.
    m_viewerOpened = true;
    // A report the user cancelled while it was built is not shown empty.
    if (const auto *ticket = std::get_if<TicketPrintRequest>(&m_request)) {
        FrmGhabzPrint viewer(m_station, m_user, *ticket, this);
        if (!viewer.CrystalReport->cancelled())
            viewer.exec();
    } else {
        FrmTotalReport viewer(m_station, std::get<SummaryRequest>(m_request), this);
        if (!viewer.CrystalReport->cancelled())
            viewer.exec();
    }
    // Ends the waiting dialog's exec in run, whether or not a viewer was shown.
    accept();
}
