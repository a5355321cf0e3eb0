#include "screens/reports/frmwaiting.h"

#include "core/station/sessionstate.h"
#include "core/tickets/ticketrules.h"
#include "core/base/words.h"
#include "screens/reports/frmghabzprint.h"
#include "screens/reports/frmtotalreport.h"
#include "screens/reports/reportviewer.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

std::function<void(QWidget *)> &runner()
{
    static std::function<void(QWidget *)> current;
    return current;
}

} // namespace

FrmWaiting::FrmWaiting(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmWaiting"_s);
    setLayoutDirection(Qt::RightToLeft);
    setWindowTitle(u" "_s);
    auto *label = new QLabel(u"لطفا كمي صبر كنيد"_s, this);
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
    Timer1->setInterval(500);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &FrmWaiting::openViewer);
}

void FrmWaiting::run(QWidget *parent)
{
    if (runner())
        return runner()(parent);
    FrmWaiting waiting(parent);
    waiting.exec();
}

void FrmWaiting::printTicket(QWidget *parent, Station &, const User &, const TicketPrintRequest &request)
{
    session().ReportSelection = Tickets::ticketSelection(request.ticketId);
    session().NetWeightInWords = AdadBeHoroof::AmountToWords(request.netWeight);
    session().PrintTicketMode = true;
    run(parent);
}

std::function<void(QWidget *)> FrmWaiting::setRunner(std::function<void(QWidget *)> replacement)
{
    return std::exchange(runner(), std::move(replacement));
}

void FrmWaiting::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_viewerOpened)
        Timer1->start();
}

void FrmWaiting::openViewer()
{
    if (m_viewerOpened || !isVisible())
        return;
    m_viewerOpened = true;
    // A report the user cancelled while it was built is not shown empty.
    if (session().PrintTicketMode) {
        FrmGhabzPrint viewer(this);
        if (!viewer.CrystalReport->cancelled())
            viewer.exec();
    } else {
        FrmTotalReport viewer(this);
        if (!viewer.CrystalReport->cancelled())
            viewer.exec();
    }
    accept();
}
