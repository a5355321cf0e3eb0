#include "core/reports/reportengine.h"

#include "core/texts/reportengine.h"

#include "core/config/identity.h"
#include "core/reports/reportchart.h"
#include "core/reports/reportdocument.h"
#include "core/reports/reportquery.h"
#include "core/reports/reportrow.h"
#include "core/reports/reportrowplan.h"
#include "core/reports/reporttemplate.h"
#include "core/store/journal.h"
#include "core/store/sealauthority.h"
#include "core/base/shamsi.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <iterator>
#include <vector>

using namespace Qt::StringLiterals;
using namespace ReportParts;
using ReportEngine::cancelled;

namespace {

// Past this many rows a report keeps its rows on disk, and its HTML and csvRows no
// longer hold them: the long table paints them from there.
constexpr qsizetype kKeptRows = 2000;

// The kinds of rows in the table's spool, as the table's shapes are listed.
enum RowKind : quint8 { MemberRow, HeadRow, TailRow };

// A group's members on the fast path, kept until every row is read: groups show in
// the order their first row comes.
struct Group
{
    QString key;
    QStringList first;
    bool firstOpen = false;
    qsizetype count = 0;
    QList<double> sums;
    QString html;              // while the report is short
    std::vector<qint64> rows;  // in the table's spool
};

// How the rows are read: the row plan (none: every row kept as a map for mustache)
// and where the values it needs stand in the reader's values.
struct RowSetup
{
    explicit RowSetup(RowReader r) : reader(std::move(r)) {}

    RowReader reader;
    std::optional<RowPlan> plan;
    int groupIndex = -1;
    int dayIndex = -1;
    int netField = -1;
    QList<int> sumIndexes, sumFields, csvIndexes;
    bool longTable = false; // the rows go into a marked table, painted from the spool
};

// What one pass over the rows gathers. With a plan the rows are not kept: their
// sums, CSV lines, HTML and table rows are made as they are read.
struct RowsRead
{
    QList<QVariantMap> rows;
    qsizetype rowCount = 0;
    QList<double> sums;
    std::vector<Group> groups;
    QList<std::pair<QString, double>> days; // the daily chart's bars
    // The rows' HTML and CSV lines while the report is short; once streamed, the long
    // table's rows and the CSV lines only in their spools.
    bool streamed = false;
    QString rowsHtml;
    QList<QStringList> csvRows;
    std::shared_ptr<RowSpool> tableSpool = std::make_shared<RowSpool>();
    std::vector<qint64> order; // the table's rows in the spool, in the order they show
    std::shared_ptr<RowSpool> csvSpool = std::make_shared<RowSpool>();
};

// The template's row plan, when every name it shows is one the reader has; a group's
// own names are its number, key and count, its first row's values and its totals.
std::optional<RowPlan> checkedPlan(const Template &t, const ReportQuery &q, const RowReader &reader,
                                   int groupIndex, QList<int> *firstIndexes)
{
    std::optional<RowPlan> plan = planRows(t);
    if (plan) {
        for (const QString &name : std::as_const(plan->names)) {
            plan->indexes << reader.indexOf(name);
            if (plan->indexes.back() < 0)
                plan.reset(); // a name from outside the row: the general way finds it
            if (!plan)
                break;
        }
    }
    QStringList totalNames;
    for (const QString &column : q.totalColumns)
        totalNames << column << column + u"_f"_s << column + u"_t"_s;
    auto groupNameKnown = [&](const QString &name) {
        if (name == u"n" || name == u"key" || name == u"count")
            return true;
        if (name.startsWith(u"first."_s)) {
            *firstIndexes << reader.indexOf(name.mid(6));
            return firstIndexes->back() >= 0;
        }
        return name.startsWith(u"total."_s) && totalNames.contains(name.mid(6));
    };
    if (plan && plan->grouped) {
        bool known = groupIndex >= 0;
        for (const auto &piece : {plan->head, plan->tail}) {
            for (const QString &name : piece ? piece->names : QStringList())
                known = known && groupNameKnown(name);
        }
        if (!known)
            plan.reset();
    }
    return plan;
}

RowSetup setUpRows(const Template &t, const ReportQuery &q)
{
    const QString netColumn = columnIn(q.columns, u"NetW"_s);
    RowSetup s(RowReader(q.query.record(), q.columns));
    s.groupIndex = q.groupColumn.isEmpty() ? -1 : s.reader.indexOf(q.groupColumn);
    QList<int> firstIndexes;
    s.plan = checkedPlan(t, q, s.reader, s.groupIndex, &firstIndexes);
    s.dayIndex = s.reader.indexOf(u"StrTarikh"_s);
    s.netField = s.reader.fieldOf(s.reader.indexOf(netColumn));
    for (const QString &column : q.totalColumns) {
        s.sumIndexes << s.reader.indexOf(column);
        s.sumFields << s.reader.fieldOf(s.sumIndexes.back());
    }
    for (const auto &[field, heading] : t.csv)
        s.csvIndexes << (field == u"isOpen" && s.reader.hasOpen() ? -2 : s.reader.indexOf(field));
    s.longTable = s.plan && RowTable::marks(s.plan->body);
    if (s.plan) {
        s.reader.readOnly(s.plan->indexes + s.sumIndexes + s.csvIndexes + firstIndexes
                          + QList<int>{s.groupIndex, s.dayIndex});
    }
    return s;
}

// How many rows the query selects, for a progress to count against; 0 when unknown.
qint64 selectedRows(const ReportQuery &q)
{
    QSqlQuery count(q.db);
    if (!count.prepare(q.countSql))
        return 0;
    for (const QVariant &v : std::as_const(q.values))
        count.addBindValue(v);
    return count.exec() && count.next() ? count.value(0).toLongLong() : 0;
}

// Past kKeptRows a long table's rows live only in the spools.
void startStreaming(RowsRead *r)
{
    r->streamed = true;
    r->rowsHtml.clear();
    r->rowsHtml.squeeze();
    r->csvRows.clear();
    for (Group &g : r->groups)
        g.html = QString();
}

// The group a row belongs to, begun with this row when it is the first of its key.
Group *groupOf(RowsRead *r, QHash<QString, size_t> *groupAt, const QString &key, const QStringList &rowValues,
               bool isOpen, qsizetype sumCount)
{
    const auto found = groupAt->constFind(key);
    if (found != groupAt->cend())
        return &r->groups[*found];
    groupAt->insert(key, r->groups.size());
    r->groups.push_back(Group{key, rowValues, isOpen, 0, QList<double>(sumCount, 0.0), {}, {}});
    return &r->groups.back();
}

// Adds the row to the report's totals, its group's, and the daily chart's.
void addToTotals(const Template &t, const RowSetup &s, const QSqlQuery &query, const QStringList &rowValues,
                 Group *group, QHash<QString, qsizetype> *dayAt, RowsRead *r)
{
    for (qsizetype i = 0; i < r->sums.size(); ++i) {
        const double value = s.sumFields[i] >= 0 ? query.value(s.sumFields[i]).toDouble()
                            : s.sumIndexes[i] < 0 ? 0.0
                                                  : rowValues.at(s.sumIndexes[i]).toDouble();
        r->sums[i] += value;
        if (group)
            group->sums[i] += value;
    }
    if (t.chart != u"daily" || s.dayIndex < 0)
        return;
    const QString &day = rowValues.at(s.dayIndex);
    qsizetype at = dayAt->value(day, -1);
    if (at < 0) {
        at = r->days.size();
        r->days.append({day, 0.0});
        dayAt->insert(day, at);
    }
    r->days[at].second += s.netField >= 0 ? query.value(s.netField).toDouble() : 0.0;
}

// Reads every row of the query once, keeping what the report shows of it.
Result<void> readRows(const Template &t, ReportQuery &q, const RowSetup &s, RowsRead *r,
                      const ReportProgress &progress)
{
    QSqlQuery &query = q.query;
    const RowReader &reader = s.reader;
    const std::optional<RowPlan> &plan = s.plan;
    r->sums = QList<double>(q.totalColumns.size(), 0.0);
    QHash<QString, size_t> groupAt;
    QHash<QString, qsizetype> dayAt;
    QStringList rowValues, escaped(plan ? plan->names.size() : 0);
    QStringList csvLine(s.csvIndexes.size());
    // The log is asked only for templates that show what it holds: a query per ticket.
    const bool sealUsed = std::any_of(RowReader::sealNames().cbegin(), RowReader::sealNames().cend(),
                                      [&](const QString &name) { return q.used.contains(name); });
    const qint64 selected = progress ? selectedRows(q) : 0;
    QStringList texts;
    while (query.next()) {
        if (progress && (r->rowCount & 1023) == 0 && !progress(r->rowCount, selected))
            return cancelled();
        if (!r->streamed && r->rowCount >= kKeptRows && s.longTable)
            startStreaming(r);
        bool isOpen = false;
        reader.read(query, ++r->rowCount, &rowValues, &isOpen);
        if (sealUsed) {
            const auto seal = Journal::ticketSeal(q.db, reader.ticketOf(rowValues));
            if (!seal)
                return Failure::io(u"The weighing log cannot be read: "_s + seal.failure().text);
            reader.placeSeal(&rowValues, *seal);
        }
        if (!plan) {
            r->rows.append(reader.map(rowValues, isOpen, q.used));
            continue;
        }
        Group *group = plan->grouped ? groupOf(r, &groupAt, rowValues.at(s.groupIndex), rowValues, isOpen,
                                               q.totalColumns.size())
                                     : nullptr;
        if (group)
            ++group->count;
        addToTotals(t, s, query, rowValues, group, &dayAt, r);
        for (qsizetype i = 0; i < s.csvIndexes.size(); ++i)
            csvLine[i] = s.csvIndexes[i] == -2 ? QVariant(isOpen).toString()
                       : s.csvIndexes[i] < 0   ? QString()
                                               : rowValues.at(s.csvIndexes[i]);
        if (!t.csvOfGroups) {
            if (s.longTable && r->csvSpool->append(0, csvLine) < 0)
                return Failure::io(u"Cannot keep the report's rows: "_s + r->csvSpool->error());
            if (!r->streamed)
                r->csvRows << csvLine;
        }
        if (!plan->hasRows)
            continue;
        QString &html = group ? group->html : r->rowsHtml;
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            escaped[i] = escapedHtml(rowValues.at(plan->indexes[i]));
            if (!r->streamed) {
                html += plan->pieces[i];
                html += escaped[i];
            }
        }
        if (!r->streamed)
            html += plan->pieces.back();
        if (!s.longTable)
            continue;
        RowTable::textsOf(plan->shape, escaped, &texts);
        const qint64 at = r->tableSpool->append(MemberRow, texts);
        if (at < 0)
            return Failure::io(u"Cannot keep the report's rows: "_s + r->tableSpool->error());
        (group ? group->rows : r->order).push_back(at);
    }
    if (query.lastError().isValid())
        return Failure::io(query.lastError().text());
    if (progress && !progress(r->rowCount, selected))
        return cancelled();
    return {};
}

struct Company
{
    QString name, detail;
};

Result<Company> companyOf(const QSqlDatabase &db)
{
    QSqlQuery settings(db);
    Company company;
    if (!settings.exec(u"SELECT CompanyName, CompanyDetail FROM tblseting"_s))
        return Failure::io(settings.lastError().text());
    if (settings.next()) {
        company.name = settings.value(0).toString();
        company.detail = settings.value(1).toString();
    }
    return company;
}

// The groups of rows kept as maps, in the order their first row comes.
void groupKeptRows(const ReportQuery &q, const QList<QVariantMap> &rows, QVariantList *groups,
                   QList<QVariantMap> *summaries)
{
    if (q.groupColumn.isEmpty())
        return;
    const bool groupRowsUsed = q.used.contains(u"groupRows"_s);
    QStringList keys;
    QList<QList<QVariantMap>> members;
    for (const QVariantMap &row : rows) {
        const QString key = row.value(q.groupColumn).toString();
        qsizetype at = keys.indexOf(key);
        if (at < 0) {
            keys << key;
            members.append(QList<QVariantMap>());
            at = keys.size() - 1;
        }
        members[at].append(row);
    }
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QVariantMap group;
        group[u"n"_s] = QString::number(i + 1);
        group[u"key"_s] = keys[i];
        group[u"first"_s] = members[i].front();
        QVariantList list;
        if (groupRowsUsed) {
            for (const QVariantMap &row : members[i])
                list << row;
        }
        group[u"rows"_s] = list;
        group[u"count"_s] = QString::number(members[i].size());
        group[u"total"_s] = totalsOf(members[i], q.totalColumns);
        *groups << group;
        *summaries << group;
    }
}

// The groups read on the fast path: each group's rows between its head and tail rows
// go into the rows' HTML and table, and its summary into the groups.
Result<void> placePlannedGroups(const ReportQuery &q, const RowSetup &s, RowsRead *r, QVariantList *groups,
                                QList<QVariantMap> *summaries)
{
    const RowPlan &plan = *s.plan;
    QStringList cells, texts;
    bool kept = true;
    for (size_t i = 0; i < r->groups.size(); ++i) {
        Group &g = r->groups[i];
        const QVariantMap total = totalsFrom(g.sums, q.totalColumns);
        auto value = [&](const QString &name) -> QString {
            if (name == u"n")
                return QString::number(i + 1);
            if (name == u"key")
                return g.key;
            if (name == u"count")
                return QString::number(g.count);
            if (name.startsWith(u"first."_s))
                return g.first.at(s.reader.indexOf(name.mid(6)));
            return total.value(name.mid(6)).toString();
        };
        auto place = [&](const std::optional<RowPiece> &piece, RowKind kind) {
            if (!piece)
                return;
            cells.clear();
            for (qsizetype k = 0; k < piece->names.size(); ++k) {
                cells << escapedHtml(value(piece->names[k]));
                if (!r->streamed) {
                    r->rowsHtml += piece->pieces[k];
                    r->rowsHtml += cells.back();
                }
            }
            if (!r->streamed)
                r->rowsHtml += piece->pieces.back();
            if (!s.longTable)
                return;
            RowTable::textsOf(piece->shape, cells, &texts);
            const qint64 at = r->tableSpool->append(kind, texts);
            kept = kept && at >= 0;
            r->order.push_back(at);
        };
        place(plan.head, HeadRow);
        r->rowsHtml += g.html;
        r->order.insert(r->order.end(), g.rows.begin(), g.rows.end());
        place(plan.tail, TailRow);
        QVariantMap group;
        group[u"n"_s] = QString::number(i + 1);
        group[u"key"_s] = g.key;
        group[u"first"_s] = s.reader.map(g.first, g.firstOpen, q.used);
        group[u"rows"_s] = QVariantList();
        group[u"count"_s] = QString::number(g.count);
        group[u"total"_s] = total;
        *groups << group;
        *summaries << group;
        g = Group{};
    }
    if (!kept)
        return Failure::io(u"Cannot keep the report's rows: "_s + r->tableSpool->error());
    return {};
}

std::unique_ptr<RenderedReport> newReport(const Template &t)
{
    auto report = std::make_unique<RenderedReport>();
    report->title = t.title;
    report->pageLayout = QPageLayout(QPageSize(t.pageSize), t.orientation,
                                     QMarginsF(t.marginMm, t.marginMm, t.marginMm, t.marginMm),
                                     QPageLayout::Millimeter);
    report->pageNumbers = t.pageNumbers;
    report->printDate = ShamsiFuction::ShamsiTodayText();
    return report;
}

// The weighing log's last row as the paper names it ("1234-89ABCDEF"): what the log
// held when this was printed, so a log cut short later is shorter than its paper.
// Empty for a database without a log.
QString chainHeadOf(const QSqlDatabase &db)
{
    QSqlDatabase handle = db;
    const auto head = Seal::storedHead(handle, Seal::Book::Log);
    return head && head->seq > 0 ? head->code() : QString();
}

// The names the template's tags read, beside the rows and groups.
QVariantMap templateData(const Template &t, const QList<std::pair<QString, QString>> &values, const ReportQuery &q,
                         const RowSetup &s, const RowsRead &r, const Company &company, const QVariantList &groups,
                         const QString &printDate)
{
    QVariantMap data;
    data[u"title"_s] = t.title;
    data[u"company"_s] = QVariantMap{{u"name"_s, company.name}, {u"detail"_s, company.detail},
                                     {u"hasName"_s, !company.name.trimmed().isEmpty()}};
    bool hasRange = false;
    for (const auto &[name, value] : values) {
        data[name] = value;
        if ((name == u"Stdate" || name == u"Eddate") && !value.trimmed().isEmpty())
            hasRange = true;
    }
    data[u"hasRange"_s] = hasRange;
    QVariantList rowList;
    if (q.used.contains(u"rows"_s)) {
        for (const QVariantMap &row : r.rows)
            rowList << row;
    }
    data[u"rows"_s] = rowList;
    data[u"hasRows"_s] = r.rowCount > 0;
    data[u"noRows"_s] = r.rowCount == 0;
    data[u"count"_s] = QString::number(r.rowCount);
    data[u"total"_s] = s.plan ? totalsFrom(r.sums, q.totalColumns) : totalsOf(r.rows, q.totalColumns);
    data[u"groups"_s] = groups;
    data[u"groupCount"_s] = QString::number(groups.size());
    data[u"printDate"_s] = printDate;
    data[u"hasChart"_s] = !t.chart.isEmpty();
    if (q.used.contains(u"identity"_s))
        data[u"identity"_s] = Identity::text();
    if (q.used.contains(u"chainHead"_s))
        data[u"chainHead"_s] = chainHeadOf(q.db);
    return data;
}

// The daily chart's bars: those read on the fast path, then those of the kept rows.
QImage chartOf(const ReportQuery &q, RowsRead *r)
{
    const QString netColumn = columnIn(q.columns, u"NetW"_s);
    QStringList dayKeys;
    for (const QVariantMap &row : std::as_const(r->rows)) {
        const QString day = row.value(u"StrTarikh"_s).toString();
        qsizetype at = dayKeys.indexOf(day);
        if (at < 0) {
            dayKeys << day;
            r->days.append({day, 0.0});
            at = r->days.size() - 1;
        }
        r->days[at].second += row.value(netColumn).toString().toDouble();
    }
    return dailyChart(r->days);
}

// The body filled in; on the fast path the rows go where the marker row stands, and
// the long table is kept beside the HTML for painting.
Result<void> fillBody(const Template &t, const RowSetup &s, const mustache::data &context, RowsRead *r,
                      RenderedReport *report)
{
    const auto html = renderMustache(s.plan ? s.plan->body : t.body, context, true);
    if (!html)
        return html.failure();
    report->html = *html;
    if (s.plan) {
        auto longTable = std::make_shared<RenderedReport::LongTable>();
        longTable->table = RowTable::take(report->html, &longTable->before, &longTable->after);
        std::vector<RowTable::Row> shapes{s.plan->shape.row};
        for (const auto &piece : {s.plan->head, s.plan->tail})
            shapes.push_back(piece ? piece->shape.row : RowTable::Row());
        if (s.longTable && longTable->table
            && longTable->table->place(kMarker, r->tableSpool, std::move(r->order), std::move(shapes)))
            report->longTable = longTable;
        else if (r->streamed)
            return Failure::io(u"The report's long table was not found in its HTML"_s);
        // A long report's rows are only in the table: its HTML would take as much
        // memory again, and only the rich-text reading of a short report needs them.
        report->html.replace(kMarkerRow, r->rowsHtml);
        r->rowsHtml.clear();
        if (report->longTable)
            report->longTable->html = report->html;
    }
    return {};
}

// The CSV: the lines read on the fast path, then one per kept row or per group.
void fillCsv(const Template &t, const QList<QVariantMap> &rows, const QList<QVariantMap> &groupSummaries,
             RowsRead *r, RenderedReport *report)
{
    for (const auto &[field, heading] : t.csv)
        report->csvHeader << heading;
    report->csvRows = std::move(r->csvRows);
    if (r->streamed)
        report->csvSpool = r->csvSpool;
    const QList<QVariantMap> &csvSource = t.csvOfGroups ? groupSummaries : rows;
    for (const QVariantMap &item : csvSource) {
        QStringList line;
        for (const auto &[field, heading] : t.csv)
            line << lookup(item, field).toString();
        report->csvRows << line;
    }
}

} // namespace

namespace ReportEngine {

QString failureText()
{
    return Texts::ReportEngine::Failed.str();
}

QString cancelledText()
{
    return Texts::ReportEngine::Cancelled.str();
}

Failure cancelled()
{
    return Failure::cancelled(cancelledText());
}

namespace {

// Every failure in the engine's own words: run() puts them under failureText().
Result<std::unique_ptr<RenderedReport>> renderOrFail(const ReportRequest &request, const ReportProgress &progress)
{
    const auto t = readTemplate(request.templateFile);
    if (!t)
        return t.failure();
    const auto values = namedValues(*t, request);
    if (!values)
        return values.failure();
    auto q = runQuery(*t, request);
    if (!q)
        return q.failure();
    const RowSetup setup = setUpRows(*t, *q);
    RowsRead read;
    if (auto rows = readRows(*t, *q, setup, &read, progress); !rows)
        return rows.failure();
    const auto company = companyOf(q->db);
    if (!company)
        return company.failure();

    QVariantList groups;
    QList<QVariantMap> groupSummaries;
    groupKeptRows(*q, read.rows, &groups, &groupSummaries);
    if (setup.plan && setup.plan->grouped) {
        if (auto placed = placePlannedGroups(*q, setup, &read, &groups, &groupSummaries); !placed)
            return placed.failure();
    }

    auto report = newReport(*t);
    const QVariantMap data = templateData(*t, *values, *q, setup, read, *company, groups, report->printDate);
    if (t->chart == u"daily")
        report->images.insert(u"chart.png"_s, chartOf(*q, &read));

    const mustache::data context = toMustache(data);
    if (auto body = fillBody(*t, setup, context, &read, report.get()); !body)
        return body.failure();
    if (!t->runningHeader.isEmpty()) {
        const auto header = renderMustache(t->runningHeader, context, false);
        if (!header)
            return header.failure();
        report->runningHeader = *header;
    }
    fillCsv(*t, read.rows, groupSummaries, &read, report.get());
    return report;
}

} // namespace

Result<std::unique_ptr<RenderedReport>> run(const ReportRequest &request, const ReportProgress &progress)
{
    auto report = renderOrFail(request, progress);
    if (report || report.failure().kind == Failure::Kind::Cancelled)
        return report;
    return Failure::io(failureText(), report.failure().logText());
}

} // namespace ReportEngine
