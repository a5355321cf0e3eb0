#pragma once

#include "core/reports/summaryselection.h"

#include <QString>
#include <QtGlobal>

// A ticket's printout as the screen that saved or chose the ticket asks for it: the
// ticket, and its net weight as the list or the save read it (the printout spells it).
struct TicketPrintRequest
{
    qint64 ticketId = 0;
    double netWeight = 0;
};

// A summary as the report screen asks for it: the template in Reports/, the rows it
// selects and the dates as the operator typed them (the printout shows those).
struct SummaryRequest
{
    QString templateName;
    SummarySelection::Selection selection;
    QString fromText;
    QString toText;
};
