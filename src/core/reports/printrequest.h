#pragma once

#include <QtGlobal>

// A ticket's printout as the screen that saved or chose the ticket asks for it: the
// ticket, and its net weight as the list or the save read it (the printout spells it).
struct TicketPrintRequest
{
    qint64 ticketId = 0;
    double netWeight = 0;
};
