#include "core/reports/ticketprints.h"

#include "core/store/recordset.h"
#include "core/texts/reportengine.h"

using namespace Qt::StringLiterals;

namespace TicketPrints {
namespace {

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The ticket's row alone, to read and write its count.
bool openTicket(RecordSet &row, const QString &connectionText, qint64 ticket, QString *error)
{
    if (!row.open(connectionText, SqlText("SELECT id, PrintCount FROM tblMain WHERE id = ", ticket)))
        return fail(error, row.errorString());
    if (row.isEmpty())
        return fail(error, u"There is no ticket %1"_s.arg(ticket));
    return true;
}

} // namespace

std::optional<int> printed(const QString &connectionText, qint64 ticket, QString *error)
{
    RecordSet row;
    if (!openTicket(row, connectionText, ticket, error))
        return std::nullopt;
    return row.value(u"PrintCount").toInt();
}

std::optional<int> addPrint(const QString &connectionText, qint64 ticket, QString *error, const Journal::Actor &actor)
{
    RecordSet row;
    row.setActor(actor);
    if (!openTicket(row, connectionText, ticket, error))
        return std::nullopt;
    const int number = row.value(u"PrintCount").toInt() + 1;
    if (!row.setValue(u"PrintCount", number) || !row.update()) {
        fail(error, row.errorString());
        row.cancelUpdate();
        return std::nullopt;
    }
    return row.value(u"PrintCount").toInt();
}

QString copyMark(int printNumber)
{
    return printNumber <= 1 ? QString() : Texts::ReportEngine::CopyMark.str().arg(printNumber - 1);
}

} // namespace TicketPrints
