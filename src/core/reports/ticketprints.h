#pragma once

#include "core/base/result.h"
#include "core/store/journal.h"

#include <QString>

// How many times a ticket has left the program, printed or saved as a file. The
// count is kept with the ticket and every print goes through the ticket's row, so
// the audit trail says who printed it and when.
namespace TicketPrints {

// The prints of a ticket so far. Io when they cannot be read, Changed when there is
// no such ticket (any more).
Result<int> printed(const QString &connectionText, qint64 ticket);

// Counts one more print of the ticket and returns its number (the first print is 1).
Result<int> addPrint(const QString &connectionText, qint64 ticket,
                     const Journal::Actor &actor = Journal::programActor());

// What print number n carries on its page: nothing for the first, "رونوشت 1" for the second.
QString copyMark(int printNumber);

} // namespace TicketPrints
