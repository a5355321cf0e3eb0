/*
 * Reads and raises a ticket's print count through a RecordSet opened on that ticket's row alone,
 * so every change goes through the row's update with the acting user attached. copyMark() turns a
 * print number into the mark its page carries.
 */
#include "core/reports/ticketprints.h"

#include "core/store/recordset.h"
#include "core/texts/reportengine.h"

using namespace Qt::StringLiterals;

namespace TicketPrints {
namespace {

// The ticket's row alone, to read and write its count.
Result<void> openTicket(RecordSet &row, const QString &connectionText, qint64 ticket)
{
    if (!row.open(connectionText, SqlText("SELECT id, PrintCount FROM tblMain WHERE id = ", ticket)))
        return Failure::io(row.errorString());
    if (row.isEmpty())
        return Failure::changed(u"There is no ticket %1"_s.arg(ticket));
    return {};
}

} // namespace

Result<int> printed(const QString &connectionText, qint64 ticket)
{
    RecordSet row;
    if (auto opened = openTicket(row, connectionText, ticket); !opened)
        return opened.failure();
    return row.value(u"PrintCount").toInt();
}

Result<int> addPrint(const QString &connectionText, qint64 ticket, const Journal::Actor &actor)
{
    RecordSet row;
    row.setActor(actor);
    if (auto opened = openTicket(row, connectionText, ticket); !opened)
        return opened.failure();
    const int number = row.value(u"PrintCount").toInt() + 1;
    // The error text is taken before the pending change is cancelled, so a failed write leaves the
    // stored count as it was; a count of 2 becomes 3 only when update() succeeds.
    if (!row.setValue(u"PrintCount", number) || !row.update()) {
        Failure failure = Failure::io(row.errorString());
        row.cancelUpdate();
        return failure;
    }
    return row.value(u"PrintCount").toInt();
}

QString copyMark(int printNumber)
{
    // Print 1 carries no mark; print 3 carries copy number 2.
    return printNumber <= 1 ? QString() : Texts::ReportEngine::CopyMark.str().arg(printNumber - 1);
}

} // namespace TicketPrints
