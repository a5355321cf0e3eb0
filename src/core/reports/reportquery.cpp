#include "core/reports/reportquery.h"

#include "core/reports/reportengine.h"
#include "core/reports/reportrow.h"
#include "core/reports/selectionformula.h"
#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/schema.h"

#include <QSqlError>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace ReportParts {

namespace {

// The ORDER BY terms of the template's order; Refused on an unknown column.
Result<QStringList> orderTerms(const Template &t, const QStringList &columns)
{
    QStringList orderBy;
    for (const auto &[name, ascending] : t.order) {
        const QString column = columnIn(columns, name);
        if (column.isEmpty())
            return Failure::refused(u"Report template orders by an unknown column \"%1\""_s.arg(name));
        orderBy << quoted(column) + (ascending ? u" ASC"_s : u" DESC"_s);
    }
    return orderBy;
}

// Rows carry only the names the template, its header, CSV, groups, totals and
// chart read: every column of every row, 100,000 times over, would be most of a
// grouped report's time.
QSet<QString> namesRead(const Template &t, const QStringList &columns, const QString &groupColumn,
                        const QStringList &totalColumns)
{
    QSet<QString> used = namesUsed({t.body, t.runningHeader});
    for (const auto &[field, heading] : t.csv) {
        for (const QString &part : field.split(u'.'))
            used << part;
    }
    used << groupColumn << u"StrTarikh"_s << columnIn(columns, u"NetW"_s);
    for (const QString &column : totalColumns)
        used << column;
    return used;
}

// Only the columns behind those names are read: the view then leaves out the
// joins nobody reads, and no unused column is converted.
QString selectList(const QSqlRecord &record, const QStringList &columns, const QSet<QString> &used)
{
    RowReader probe(record, columns);
    QList<int> needed;
    for (const QString &name : used) {
        if (const int at = probe.indexOf(name); at >= 0)
            needed << at;
    }
    probe.readOnly(needed);
    QStringList names;
    for (const QString &name : probe.fieldsRead(record))
        names << quoted(name);
    return names.isEmpty() ? u"*"_s : names.join(u", "_s);
}

} // namespace

Result<ReportQuery> runQuery(const Template &t, const ReportRequest &request)
{
    QString dbError;
    QSqlDatabase db = Store::database(request.connectionText, &dbError);
    if (!db.isValid() || !db.isOpen())
        return Failure::io(u"The database cannot be opened: "_s + dbError);
    QStringList columns;
    // The server's catalogue holds the name folded to lower case.
    const QSqlRecord record = db.record(Store::Dialect::of(db).folded(u"QrMain"_s));
    for (int i = 0; i < record.count(); ++i)
        columns << Schema::spelling(u"QrMain"_s, record.fieldName(i));
    if (columns.isEmpty())
        return Failure::io(u"The database has no QrMain: "_s + db.lastError().text());

    std::optional<QString> formula = t.selection;
    if (t.requestSelection && request.selection)
        formula = request.selection;
    SelectionFormula::Where where;
    if (formula) {
        auto read = SelectionFormula::toWhere(*formula, columns);
        if (!read)
            return read.failure();
        where = *read;
    }

    const auto orderBy = orderTerms(t, columns);
    if (!orderBy)
        return orderBy.failure();
    const QString groupColumn = t.group.isEmpty() ? QString() : columnIn(columns, t.group);
    if (!t.group.isEmpty() && groupColumn.isEmpty())
        return Failure::refused(u"Report template groups by an unknown column \"%1\""_s.arg(t.group));
    QStringList totalColumns;
    for (const QString &name : t.totals) {
        const QString column = columnIn(columns, name);
        if (column.isEmpty())
            return Failure::refused(u"Report template sums an unknown column \"%1\""_s.arg(name));
        totalColumns << column;
    }

    const QSet<QString> used = namesRead(t, columns, groupColumn, totalColumns);
    QString sql = u"SELECT "_s + selectList(record, columns, used) + u" FROM QrMain"_s;
    if (!where.clause.isEmpty())
        sql += u" WHERE "_s + where.clause;
    if (!orderBy->isEmpty())
        sql += u" ORDER BY "_s + orderBy->join(u", "_s);
    // A server drops a forward-only result, unread, at the next statement on its
    // connection (the count, a ticket's seal): the rows are read on one of their own.
    QSqlDatabase rowsDb = db;
    if (!Store::Dialect::of(db).keepsOpenResults()) {
        rowsDb = Store::database(request.connectionText + u"Purpose=rows;"_s, &dbError);
        if (!rowsDb.isOpen())
            return Failure::io(u"The database cannot be opened: "_s + dbError);
    }
    QSqlQuery query(rowsDb);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        return Failure::io(query.lastError().text());
    for (const QVariant &v : where.values)
        query.addBindValue(v);
    if (!query.exec())
        return Failure::io(query.lastError().text());
    QString countSql = u"SELECT count(*) FROM QrMain"_s;
    if (!where.clause.isEmpty())
        countSql += u" WHERE "_s + where.clause;
    return ReportQuery{db, columns, groupColumn, totalColumns, used, std::move(query), countSql, where.values};
}

} // namespace ReportParts
