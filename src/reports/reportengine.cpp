#include "reports/reportengine.h"

#include "app/identity.h"
#include "reports/reporterror.h"
#include "reports/reporttemplate.h"
#include "reports/reportrow.h"
#include "reports/reportchart.h"
#include "reports/reportrowplan.h"
#include "reports/reportmirror.h"
#include "reports/reportdocument.h"
#include "reports/reportquery.h"
#include "reports/pdfdevice.h"
#include "reports/persianfont.h"
#include "reports/reporttable.h"
#include "reports/selectionformula.h"
#include "store/connection.h"
#include "store/journal.h"
#include "util/shamsi.h"

#include <kainjow/mustache.hpp>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextOption>
#include <QUrl>

#include <algorithm>
#include <tuple>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace ReportParts;

namespace {













} // namespace


namespace {


} // namespace

namespace ReportEngine {

QString failureText()
{
    return u"خطايي در نرم افزار گزارش گيري رخ داده است "_s;
}

std::unique_ptr<RenderedReport> render(const ReportRequest &request, QString *error)
{
    const auto t = readTemplate(request.templateFile, error);
    if (!t)
        return nullptr;
    const auto values = namedValues(*t, request, error);
    if (!values)
        return nullptr;

    auto q = runQuery(*t, request, error);
    if (!q)
        return nullptr;
    QSqlDatabase &db = q->db;
    const QStringList &columns = q->columns;
    const QString &groupColumn = q->groupColumn;
    const QStringList &totalColumns = q->totalColumns;
    const QSet<QString> &used = q->used;
    QSqlQuery &query = q->query;
    const QString netColumn = columnIn(columns, u"NetW"_s);
    RowReader reader(query.record(), columns);
    std::optional<RowPlan> plan = planRows(*t);
    if (plan) {
        for (const QString &name : std::as_const(plan->names)) {
            plan->indexes << reader.indexOf(name);
            if (plan->indexes.back() < 0)
                plan.reset(); // a name from outside the row: the general way finds it
            if (!plan)
                break;
        }
    }
    // A group's own names: its number, key and count, its first row's values, its totals.
    QStringList totalNames;
    for (const QString &column : std::as_const(totalColumns))
        totalNames << column << column + u"_f"_s << column + u"_t"_s;
    const int groupIndex = groupColumn.isEmpty() ? -1 : reader.indexOf(groupColumn);
    QList<int> firstIndexes;
    auto groupNameKnown = [&](const QString &name) {
        if (name == u"n" || name == u"key" || name == u"count")
            return true;
        if (name.startsWith(u"first."_s)) {
            firstIndexes << reader.indexOf(name.mid(6));
            return firstIndexes.back() >= 0;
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
    const int dayIndex = reader.indexOf(u"StrTarikh"_s);
    const int netField = reader.fieldOf(reader.indexOf(netColumn));
    // With a plan the rows are not kept: their sums, CSV lines, HTML and table rows
    // are made as they are read.
    const bool rowsUsed = used.contains(u"rows"_s);
    const bool groupRowsUsed = used.contains(u"groupRows"_s);
    QList<QVariantMap> rows;
    qsizetype rowCount = 0;
    QList<double> sums(totalColumns.size(), 0.0);
    QList<int> sumIndexes, csvIndexes;
    QList<int> sumFields;
    for (const QString &column : std::as_const(totalColumns)) {
        sumIndexes << reader.indexOf(column);
        sumFields << reader.fieldOf(sumIndexes.back());
    }
    for (const auto &[field, heading] : t->csv)
        csvIndexes << (field == u"isOpen" && reader.hasOpen() ? -2 : reader.indexOf(field));
    if (plan)
        reader.readOnly(plan->indexes + sumIndexes + csvIndexes + firstIndexes + QList<int>{groupIndex, dayIndex});
    // The members of each group, kept until every row is read: groups show in the order
    // their first row comes.
    struct Group
    {
        QString key;
        QStringList first;
        bool firstOpen = false;
        qsizetype count = 0;
        QList<double> sums;
        QString html;
        std::vector<RowTable::Row> rows;
    };
    std::vector<Group> planGroups;
    QHash<QString, size_t> groupAt;
    QList<std::pair<QString, double>> days; // the daily chart's bars
    QHash<QString, qsizetype> dayAt;
    QString rowsHtml;
    std::vector<RowTable::Row> tableRows;
    QStringList rowValues, escaped(plan ? plan->names.size() : 0);
    QStringList csvLine(csvIndexes.size());
    QList<QStringList> csvRows;
    // The log is asked only for templates that show what it holds: a query per ticket.
    const bool sealUsed = std::any_of(RowReader::sealNames().cbegin(), RowReader::sealNames().cend(),
                                      [&](const QString &name) { return used.contains(name); });
    while (query.next()) {
        bool isOpen = false;
        reader.read(query, ++rowCount, &rowValues, &isOpen);
        if (sealUsed) {
            QString sealError;
            const auto seal = Journal::ticketSeal(db, reader.ticketOf(rowValues), &sealError);
            if (!seal) {
                fail(error, u"The weighing log cannot be read: "_s + sealError);
                return nullptr;
            }
            reader.placeSeal(&rowValues, *seal);
        }
        if (!plan) {
            rows.append(reader.map(rowValues, isOpen, used));
            continue;
        }
        Group *group = nullptr;
        if (plan->grouped) {
            const QString &key = rowValues.at(groupIndex);
            const auto found = groupAt.constFind(key);
            if (found == groupAt.cend()) {
                groupAt.insert(key, planGroups.size());
                planGroups.push_back(Group{key, rowValues, isOpen, 0, QList<double>(totalColumns.size(), 0.0), {}, {}});
                group = &planGroups.back();
            } else {
                group = &planGroups[*found];
            }
            ++group->count;
        }
        for (qsizetype i = 0; i < sums.size(); ++i) {
            const double value = sumFields[i] >= 0 ? query.value(sumFields[i]).toDouble()
                                : sumIndexes[i] < 0 ? 0.0
                                                    : rowValues.at(sumIndexes[i]).toDouble();
            sums[i] += value;
            if (group)
                group->sums[i] += value;
        }
        if (t->chart == u"daily" && dayIndex >= 0) {
            const QString &day = rowValues.at(dayIndex);
            qsizetype at = dayAt.value(day, -1);
            if (at < 0) {
                at = days.size();
                days.append({day, 0.0});
                dayAt.insert(day, at);
            }
            days[at].second += netField >= 0 ? query.value(netField).toDouble() : 0.0;
        }
        for (qsizetype i = 0; i < csvIndexes.size(); ++i)
            csvLine[i] = csvIndexes[i] == -2 ? QVariant(isOpen).toString()
                       : csvIndexes[i] < 0   ? QString()
                                             : rowValues.at(csvIndexes[i]);
        if (!t->csvOfGroups)
            csvRows << csvLine;
        if (!plan->hasRows)
            continue;
        QString &html = group ? group->html : rowsHtml;
        for (qsizetype i = 0; i < escaped.size(); ++i) {
            escaped[i] = escapedHtml(rowValues.at(plan->indexes[i]));
            html += plan->pieces[i];
            html += escaped[i];
        }
        html += plan->pieces.back();
        (group ? group->rows : tableRows).push_back(RowTable::rowOf(plan->shape, escaped));
    }
    if (query.lastError().isValid()) {
        fail(error, query.lastError().text());
        return nullptr;
    }

    QSqlQuery settings(db);
    QString companyName, companyDetail;
    if (!settings.exec(u"SELECT CompanyName, CompanyDetail FROM tblseting"_s)) {
        fail(error, settings.lastError().text());
        return nullptr;
    }
    if (settings.next()) {
        companyName = settings.value(0).toString();
        companyDetail = settings.value(1).toString();
    }

    // Groups in the order their first row comes.
    QVariantList groups;
    QList<QVariantMap> groupSummaries;
    if (!groupColumn.isEmpty()) {
        QStringList keys;
        QList<QList<QVariantMap>> members;
        for (const QVariantMap &row : rows) {
            const QString key = row.value(groupColumn).toString();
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
            group[u"total"_s] = totalsOf(members[i], totalColumns);
            groups << group;
            groupSummaries << group;
        }
    }

    if (plan && plan->grouped) {
        QStringList cells;
        for (size_t i = 0; i < planGroups.size(); ++i) {
            Group &g = planGroups[i];
            const QVariantMap total = totalsFrom(g.sums, totalColumns);
            auto value = [&](const QString &name) -> QString {
                if (name == u"n")
                    return QString::number(i + 1);
                if (name == u"key")
                    return g.key;
                if (name == u"count")
                    return QString::number(g.count);
                if (name.startsWith(u"first."_s))
                    return g.first.at(reader.indexOf(name.mid(6)));
                return total.value(name.mid(6)).toString();
            };
            auto place = [&](const std::optional<RowPiece> &piece) {
                if (!piece)
                    return;
                cells.clear();
                for (qsizetype k = 0; k < piece->names.size(); ++k) {
                    cells << escapedHtml(value(piece->names[k]));
                    rowsHtml += piece->pieces[k];
                    rowsHtml += cells.back();
                }
                rowsHtml += piece->pieces.back();
                tableRows.push_back(RowTable::rowOf(piece->shape, cells));
            };
            place(plan->head);
            rowsHtml += g.html;
            std::move(g.rows.begin(), g.rows.end(), std::back_inserter(tableRows));
            place(plan->tail);
            QVariantMap group;
            group[u"n"_s] = QString::number(i + 1);
            group[u"key"_s] = g.key;
            group[u"first"_s] = reader.map(g.first, g.firstOpen, used);
            group[u"rows"_s] = QVariantList();
            group[u"count"_s] = QString::number(g.count);
            group[u"total"_s] = total;
            groups << group;
            groupSummaries << group;
            g = Group{};
        }
    }

    auto report = std::make_unique<RenderedReport>();
    report->title = t->title;
    report->pageLayout = QPageLayout(QPageSize(t->pageSize), t->orientation,
                                     QMarginsF(t->marginMm, t->marginMm, t->marginMm, t->marginMm),
                                     QPageLayout::Millimeter);
    report->pageNumbers = t->pageNumbers;
    report->printDate = ShamsiFuction::ShamsiTodayText();

    QVariantMap data;
    data[u"title"_s] = t->title;
    data[u"company"_s] = QVariantMap{{u"name"_s, companyName}, {u"detail"_s, companyDetail}};
    bool hasRange = false;
    for (const auto &[name, value] : *values) {
        data[name] = value;
        if ((name == u"Stdate" || name == u"Eddate") && !value.trimmed().isEmpty())
            hasRange = true;
    }
    data[u"hasRange"_s] = hasRange;
    QVariantList rowList;
    if (rowsUsed) {
        for (const QVariantMap &row : rows)
            rowList << row;
    }
    data[u"rows"_s] = rowList;
    data[u"hasRows"_s] = rowCount > 0;
    data[u"noRows"_s] = rowCount == 0;
    data[u"count"_s] = QString::number(rowCount);
    data[u"total"_s] = plan ? totalsFrom(sums, totalColumns) : totalsOf(rows, totalColumns);
    data[u"groups"_s] = groups;
    data[u"groupCount"_s] = QString::number(groups.size());
    data[u"printDate"_s] = report->printDate;
    data[u"hasChart"_s] = !t->chart.isEmpty();
    if (used.contains(u"identity"_s))
        data[u"identity"_s] = Identity::text();
    if (t->chart == u"daily") {
        QStringList dayKeys;
        for (const QVariantMap &row : rows) {
            const QString day = row.value(u"StrTarikh"_s).toString();
            qsizetype at = dayKeys.indexOf(day);
            if (at < 0) {
                dayKeys << day;
                days.append({day, 0.0});
                at = days.size() - 1;
            }
            days[at].second += row.value(netColumn).toString().toDouble();
        }
        report->images.insert(u"chart.png"_s, dailyChart(days));
    }

    const mustache::data context = toMustache(data);
    const auto html = renderMustache(plan ? plan->body : t->body, context, true, error);
    if (!html)
        return nullptr;
    report->html = *html;
    if (plan) {
        auto longTable = std::make_shared<RenderedReport::LongTable>();
        longTable->table = RowTable::take(report->html, &longTable->before, &longTable->after);
        if (longTable->table && longTable->table->place(kMarker, std::move(tableRows)))
            report->longTable = longTable;
        report->html.replace(kMarkerRow, rowsHtml);
        rowsHtml.clear();
        if (report->longTable)
            report->longTable->html = report->html;
    }
    if (!t->runningHeader.isEmpty()) {
        const auto header = renderMustache(t->runningHeader, context, false, error);
        if (!header)
            return nullptr;
        report->runningHeader = *header;
    }

    for (const auto &[field, heading] : t->csv)
        report->csvHeader << heading;
    report->csvRows = std::move(csvRows);
    const QList<QVariantMap> &csvSource = t->csvOfGroups ? groupSummaries : rows;
    for (const QVariantMap &item : csvSource) {
        QStringList line;
        for (const auto &[field, heading] : t->csv)
            line << lookup(item, field).toString();
        report->csvRows << line;
    }
    return report;
}

} // namespace ReportEngine


