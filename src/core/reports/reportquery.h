#pragma once

#include "core/reports/reporttemplate.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

struct ReportRequest;

namespace ReportParts {

// The rows a template reads, asked of the database: the selection and order it
// names, and only the columns behind the names it shows.
struct ReportQuery
{
    QSqlDatabase db;
    QStringList columns;      // QrMain's, as the database spells them
    QString groupColumn;      // empty: no groups
    QStringList totalColumns; // the columns summed
    QSet<QString> used;       // the names the rows carry
    QSqlQuery query;          // run, forward only
    // The same selection counted, for progress.
    QString countSql;
    QVariantList values;
};

// Opens the request's database and runs the template's query. Refused on an unknown
// column or a bad selection, Io on a database error.
Result<ReportQuery> runQuery(const Template &t, const ReportRequest &request);

} // namespace ReportParts
