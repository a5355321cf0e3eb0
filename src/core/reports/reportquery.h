#pragma once

#include "core/reports/reporttemplate.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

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

// Opens the request's database and runs the template's query. nullopt with *error
// set on an unknown column, a bad selection or a database error.
std::optional<ReportQuery> runQuery(const Template &t, const ReportRequest &request, QString *error);

} // namespace ReportParts
