/*
 * Shows the RptGhabz.rpt report for one ticket and counts its prints. The constructor fills the
 * dialog with a ReportViewer and opens the request; when opening fails and the viewer reports it
 * was cancelled, print counting is skipped. Otherwise it reads how often the ticket was printed,
 * taking 0 when that lookup fails, and gives the viewer that count with a callback that records
 * one more print.
 */
#include "screens/reports/frmghabzprint.h"

#include "core/texts/reports.h"

#include "core/base/words.h"
#include "core/config/apppaths.h"
#include "core/reports/ticketprints.h"
#include "core/station/station.h"
#include "core/tickets/ticketrules.h"
#include "screens/reports/reportviewer.h"

using namespace Qt::StringLiterals;

FrmGhabzPrint::FrmGhabzPrint(Station &station, const User &user, const TicketPrintRequest &ticket, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"FrmGhabzPrint"_s);
    setWindowTitle(Texts::Reports::TicketViewerTitle.str());
    CrystalReport = ReportViewer::fill(this, 900);
    if (!CrystalReport->open(request(station, ticket)) && CrystalReport->cancelled())
        return;
    // Every print of the ticket is counted with it; the prints after the first say
    // they are copies.
    const QString connection = station.DbConnectionString;
    const Result<int> printed = TicketPrints::printed(connection, ticket.ticketId);
    if (!printed)
        qWarning("Ticket print: %s", qPrintable(printed.failure().logText()));
    // The callback holds its own copies of the connection, ticket id and actor, so it needs
    // neither the station nor the user later.
    CrystalReport->countPrints([connection, id = ticket.ticketId, actor = station.actor(user)] {
        return TicketPrints::addPrint(connection, id, actor);
    },
                               printed.valueOr(0));
}

ReportRequest FrmGhabzPrint::request(const Station &station, const TicketPrintRequest &ticket)
{
    ReportRequest request;
    request.templateFile = AppPaths::reportsFolder() + u"/RptGhabz.rpt"_s;
    request.selection = Tickets::ticketSelection(ticket.ticketId);
    // The net weight in words plus the kilograms text, wrapped in single quotes as the report
    // formula's string value.
    request.formulaValues.append(
        {u"harf"_s, u"'"_s + AdadBeHoroof::AmountToWords(ticket.netWeight) + Texts::Reports::TicketKilograms.str() + u"'"_s});
    request.connectionText = station.DbConnectionString;
    return request;
}
