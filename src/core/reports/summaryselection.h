#pragma once

#include "core/reports/reportengine.h"

#include <QString>

#include <cstdint>
#include <optional>

// The selection a summary report reads, as the report screen and the command line
// both build it: a date range, then optional filters, as a record selection formula.
namespace SummarySelection {

enum class Filter { Plate, Goods, Customer, Driver, Origin, Destination };

// " and  {QrMain.kalaid} = 3" for (Goods, "3"); value is a plate or a bound id.
QString term(Filter filter, const QString &value);

// " {QrMain.Tarikh} >= from and {QrMain.Tarikh} <= to" followed by the terms.
QString formula(int32_t from, int32_t to, const QString &terms = {});

// A date typed as "YYYY/MM/DD" that is a day of the calendar; nullopt for anything else.
std::optional<int32_t> parseDate(const QString &text);

// The viewer's request for a summary: the template in Reports/, the selection and
// the dates as the template shows them (the review report takes neither).
ReportRequest request(const QString &templateName, const QString &selection, const QString &fromText,
                      const QString &toText, const QString &connectionText);

// A template name that stays inside Reports/: a plain .rpt file name, no folder part.
bool isPlainTemplateName(const QString &name);

} // namespace SummarySelection
