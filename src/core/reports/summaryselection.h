#pragma once

#include "core/reports/reportengine.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

struct SummaryRequest;

// The selection a summary report reads, as the report screen and the command line
// both build it: a date range, then optional filters.
namespace SummarySelection {

enum class Filter { Plate, Goods, Customer, Driver, Origin, Destination };

// Days as numbers (14030101); each filter's value is a plate's digits or a bound id.
struct Selection
{
    int32_t from = 0;
    int32_t to = 0;
    QList<std::pair<Filter, qint64>> filters;
};

// The record selection formula the engine reads:
// " {QrMain.Tarikh} >= from and {QrMain.Tarikh} <= to and  {QrMain.kalaid} = 3".
QString formula(const Selection &selection);

// A date typed as "YYYY/MM/DD" that is a day of the calendar; nullopt for anything else.
std::optional<int32_t> parseDate(const QString &text);

// The viewer's request for a summary: the template in Reports/, the selection and
// the dates as the template shows them (the review report takes neither).
ReportRequest request(const SummaryRequest &summary, const QString &connectionText);

// A template name that stays inside Reports/: a plain .rpt file name, no folder part.
bool isPlainTemplateName(const QString &name);

} // namespace SummarySelection
