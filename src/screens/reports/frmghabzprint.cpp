#include "screens/reports/frmghabzprint.h"

#include "core/config/apppaths.h"
#include "core/station/login.h"
#include "core/station/sessionstate.h"
#include "screens/reports/reportviewer.h"
#include "core/reports/ticketprints.h"

using namespace Qt::StringLiterals;

FrmGhabzPrint::FrmGhabzPrint(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmGhabzPrint"_s);
    setWindowTitle(u"فرم نمايش و چاپ قبض"_s);
    CrystalReport = ReportViewer::fill(this, 900);
    if (!CrystalReport->open(request()) && CrystalReport->cancelled())
        return;
    // Every print of the ticket is counted with it; the prints after the first say
    // they are copies.
    const std::optional<qint64> ticket = TicketPrints::ticketOf(session().ReportSelection);
    if (!ticket) {
        qWarning("Ticket print: the selection names no single ticket");
        return;
    }
    const QString connection = session().DbConnectionString;
    QString error;
    const std::optional<int> printed = TicketPrints::printed(connection, *ticket, &error);
    if (!printed)
        qWarning("Ticket print: %s", qPrintable(error));
    CrystalReport->countPrints([connection, id = *ticket, actor = Login::actor(session())](QString *why) {
        return TicketPrints::addPrint(connection, id, why, actor);
    },
                               printed.value_or(0));
}

ReportRequest FrmGhabzPrint::request()
{
    const SessionState &s = session();
    ReportRequest request;
    request.templateFile = AppPaths::reportsFolder() + u"/RptGhabz.rpt"_s;
    request.selection = s.ReportSelection;
    request.formulaValues.append({u"harf"_s, u"'"_s + s.NetWeightInWords + u" کيلوگرم "_s + u"'"_s});
    request.connectionText = s.DbConnectionString;
    return request;
}
