/*
 * RecordSet holds the rows of a select run on a named connection, keeps a current position, and
 * writes edits of the current or a new row back to the select's table. In plain mode rows are read
 * forward in batches and all kept; on a server that drops an unread result, a plain "select *" is
 * read in pages by its key instead. In window mode (openWindow) the select must end in ORDER BY
 * one column; rows are counted once, and pages are read on demand, with only kWindowPages kept
 * plus a copy of the current row. update() and deleteCurrent() find the table and key through
 * writeTarget(), then call write(). write() locks and compares the stored row, runs the statement,
 * reads the row back and passes both to Journal::record, all in one transaction. Views follow
 * through aboutToReset/reset, rowsFetched, rowChanged, rowRemoved and currentChanged.
 */
#include "core/store/recordset.h"

#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/schema.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"
#include "core/texts/store.h"
#include "core/base/numberfilter.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

#include <algorithm>
#include <climits>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A name as the engine stores it: the server folds names written without quotes
// to lower case, and the schema is written without them.
QString quoted(const QSqlDatabase &db, const QString &identifier)
{
    return Store::Dialect::of(db).quoted(identifier);
}

// The table or view named after FROM in a select text.
QString sourceOf(const QString &sql)
{
    // Captures the first plain name that follows a FROM. For "SELECT * FROM tblMain WHERE id > 5"
    // it gives "tblMain"; a text with no such name gives an empty string.
    static const QRegularExpression from(u"\\bfrom\\s+([A-Za-z_][A-Za-z0-9_]*)"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = from.match(sql);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The key a select of every column of one of the schema's tables, in no set order,
// can be read by, page after page; empty for any other select.
QString pagingKeyOf(const QString &sql)
{
    // Only "select * from …" with no ORDER BY qualifies. Schema::keyOf() then gives the key, or
    // nothing for a name it does not know.
    static const QRegularExpression everyColumn(u"^\\s*select\\s+\\*\\s+from\\b"_s,
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ordered(u"\\border\\s+by\\b"_s, QRegularExpression::CaseInsensitiveOption);
    if (!everyColumn.match(sql).hasMatch() || ordered.match(sql).hasMatch())
        return {};
    // Known without a trip to the server's catalogue; a view has none.
    return Schema::keyOf(sourceOf(sql));
}

// Runs `sql`, binding `value` when there is one. A server prepares a statement in
// trips of its own, so only one with a value to bind is prepared.
bool runBinding(QSqlQuery &query, const QString &sql, const std::optional<QVariant> &value)
{
    // Without a value the text is executed directly, with no prepare step.
    if (!value)
        return query.exec(sql);
    query.prepare(sql);
    query.addBindValue(*value);
    return query.exec();
}

QVariant plain(const QVariant &value)
{
    // NULL becomes an invalid QVariant, so NULLs read by every path compare alike in
    // unchangedSinceRead().
    if (value.isNull())
        return {};
    // A whole number in a NUMERIC column is an integer, as SQLite stores it; a server
    // gives it as a double, which would read "9.12e+09" for a mobile number.
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // For example, 9120000000.0 becomes the integer 9120000000, while 2.5 stays a double. The
        // 9e15 bound keeps the value where every whole double is exact.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            return qlonglong(d);
    }
    return value;
}

QList<RecordSet *> &liveRecordSets()
{
    // Every constructed set is listed here until it is destroyed, so that stopReading() can reach
    // it.
    static QList<RecordSet *> all;
    return all;
}

} // namespace

RecordSet::RecordSet(QObject *parent) : QObject(parent)
{
    liveRecordSets().append(this);
}

RecordSet::~RecordSet()
{
    liveRecordSets().removeOne(this);
}

void RecordSet::stopReading(const QString &connectionText)
{
    // Each set reading on this connection loses its query and is marked exhausted; the rows it
    // already holds stay.
    for (RecordSet *set : std::as_const(liveRecordSets())) {
        if (set->m_connectionText == connectionText && set->m_query) {
            set->m_query.reset();
            set->m_exhausted = true;
        }
    }
}

// Always returns false, so callers can write `return fail(...)`.
bool RecordSet::fail(const QString &message, Failure kind)
{
    m_error = message;
    m_failure = kind;
    return false;
}

// A duplicate key, an unreachable engine and any other error are told apart, so callers can react
// to each.
bool RecordSet::failQuery(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    if (Store::isDuplicate(error))
        return fail(error.text(), Failure::Duplicate);
    return fail(error.text(), Store::isUnreachable(error) ? Failure::Unreachable : Failure::Other);
}

// The error is cleared, so errorString() describes only the latest operation.
bool RecordSet::succeed()
{
    m_error.clear();
    m_failure = Failure::None;
    return true;
}

QString RecordSet::changedElsewhereText()
{
    return Texts::Store::ChangedElsewhere.str();
}

QString RecordSet::removedElsewhereText()
{
    return Texts::Store::RemovedElsewhere.str();
}

QString RecordSet::unreachableText()
{
    return Texts::Store::Unreachable.str();
}

QString RecordSet::noSealKeyText()
{
    return Texts::Store::NoSealKey.str();
}

bool RecordSet::open(const QString &connectionText, const SqlText &sql)
{
    return openAs(connectionText, sql, false);
}

bool RecordSet::openWindow(const QString &connectionText, const SqlText &sql)
{
    return openAs(connectionText, sql, true);
}

bool RecordSet::openAs(const QString &connectionText, const SqlText &sql, bool windowed)
{
    // Closing first lets views reset. The cached write target is dropped because the new select
    // may name another table.
    close();
    m_connectionText = connectionText;
    m_sql = sql;
    m_target.reset();
    m_windowed = windowed;
    return refresh();
}

int RecordSet::heldRowCount() const
{
    // In window mode, the held rows are the pages in memory plus the separate copy of the current
    // row.
    if (!m_windowed)
        return int(m_rows.size());
    int held = m_current.isEmpty() ? 0 : 1;
    for (const auto &page : m_pages)
        held += int(page.size());
    return held;
}

void RecordSet::clearWindow()
{
    m_pages.clear();
    m_pageUse.clear();
    m_pageKeys.clear();
    m_current.clear();
}

void RecordSet::close()
{
    // Views are told of the reset only when there were rows to drop.
    const bool hadRows = rowTotal() > 0;
    if (hadRows)
        Q_EMIT aboutToReset();
    m_query.reset();
    m_open = false;
    m_exhausted = true;
    m_rows.clear();
    m_count = 0;
    clearWindow();
    m_columns.clear();
    m_index.clear();
    m_adding = false;
    m_edits.clear();
    m_position = -1;
    if (hadRows)
        Q_EMIT reset();
}

bool RecordSet::refresh()
{
    // The reset signals always bracket run(). m_resetting keeps fetchMore() from emitting
    // rowsFetched for rows the reset already covers. Afterwards the set moves to row 0, which in
    // window mode reads the first page, or to no row.
    Q_EMIT aboutToReset();
    m_resetting = true;
    const bool ok = run();
    m_resetting = false;
    Q_EMIT reset();
    if (rowTotal() > 0)
        moveTo(0);
    else
        setPosition(-1);
    return ok;
}

bool RecordSet::run()
{
    // Everything is cleared before connecting, so a failed run leaves an empty, closed set.
    m_query.reset();
    m_rows.clear();
    m_count = 0;
    clearWindow();
    m_columns.clear();
    m_index.clear();
    m_adding = false;
    m_edits.clear();
    m_exhausted = true;
    m_open = false;
    m_position = -1;

    QString error;
    // A connection that cannot be had or opened is reported as Unreachable, with Store's text.
    m_db = Store::database(m_connectionText, &error);
    if (!m_db.isValid() || !m_db.isOpen())
        return fail(error, Failure::Unreachable);
    if (m_windowed)
        return runWindow();

    // A server's forward-only result is dropped, unread, by the next statement on its
    // connection. There a select of one table in no set order is read a page at a
    // time in the order of its key, each page whole; any other comes whole.
    const Store::Dialect &dialect = Store::Dialect::of(m_db);
    // With an empty paging key the select runs once, as written.
    m_pagingKey = dialect.keepsOpenResults() ? QString() : pagingKeyOf(m_sql.toString());
    std::optional<QSqlQuery> first;
    if (!m_pagingKey.isEmpty()) {
        first = pageAfter({});
        if (!first)
            return false;
    } else {
        first.emplace(m_db);
        // Forward-only when the dialect reads that way, sparing the engine from keeping rows for
        // going back.
        first->setForwardOnly(dialect.readsForwardOnly());
        if (!first->exec(m_sql.toString()))
            return failQuery(*first);
    }
    QSqlQuery query = std::move(*first);
    const QString source = sourceOf(m_sql.toString());
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        // m_columns keeps the schema's spellings for display. m_index maps lower-cased engine
        // names to positions, so columnIndex() ignores case.
        m_columns.append(Schema::spelling(source, record.fieldName(i)));
        m_index.insert(record.fieldName(i).toLower(), i);
    }
    // Paging needs the key in the result, since each page starts after the last key read.
    if (!m_pagingKey.isEmpty() && columnIndex(m_pagingKey) < 0)
        return fail("The select does not hold the key "_L1 + m_pagingKey);
    m_query.emplace(std::move(query));
    // Counts rows read from the current page; a full page tells fetchMore() that another may
    // follow.
    m_pageRead = 0;
    m_exhausted = false;
    m_open = true;
    succeed();
    // About a screenful; views ask for more as they scroll.
    fetchMore(64);
    return true;
}

std::optional<QSqlQuery> RecordSet::pageAfter(const QVariant &lastKey)
{
    // Builds "SELECT * FROM (<select>) AS r [WHERE key > ?] ORDER BY key LIMIT kPagingRows"; the
    // first page has no WHERE. With the last key read at 500, the next page starts at the first
    // key above 500.
    const QString key = quoted(m_db, m_pagingKey);
    QSqlQuery query(m_db);
    const QString sql = "SELECT * FROM ("_L1 + m_sql.toString() + ") AS r"_L1
        + (lastKey.isValid() ? " WHERE "_L1 + key + " > ?"_L1 : QString()) + " ORDER BY "_L1 + key + " LIMIT "_L1
        + QString::number(kPagingRows);
    if (!runBinding(query, sql, lastKey.isValid() ? std::optional(lastKey) : std::nullopt)) {
        failQuery(query);
        return std::nullopt;
    }
    return query;
}

// Reads up to `count` more rows into m_rows and returns how many were added. rowsFetched covers
// them unless a reset is under way.
int RecordSet::fetchMore(int count)
{
    if (!canFetchMore())
        return 0;
    const int first = int(m_rows.size());
    const int columns = int(m_columns.size());
    while (count-- > 0) {
        if (!m_query->next()) {
            // A full page may have more after it.
            if (!m_pagingKey.isEmpty() && m_pageRead == kPagingRows) {
                auto next = pageAfter(m_lastPagedKey);
                if (next) {
                    m_query.emplace(std::move(*next));
                    m_pageRead = 0;
                    ++count;
                    continue;
                }
                // The rows read stay; errorString() tells why no more came.
                qWarning("Record set, next page: %s", qPrintable(m_error));
            }
            // The result is released and no more rows are read until the next refresh.
            m_exhausted = true;
            m_query->finish();
            break;
        }
        ++m_pageRead;
        QVector<QVariant> values(columns);
        for (int c = 0; c < columns; ++c)
            values[c] = plain(m_query->value(c));
        if (!m_pagingKey.isEmpty())
            m_lastPagedKey = values.at(columnIndex(m_pagingKey));
        m_rows.append(std::move(values));
    }
    const int last = int(m_rows.size()) - 1;
    if (last >= first && !m_resetting)
        Q_EMIT rowsFetched(first, last);
    return last - first + 1;
}

bool RecordSet::runWindow()
{
    // The greedy first group takes everything before the last "ORDER BY col [ASC|DESC]". For
    // "SELECT * FROM tblMain ORDER BY id DESC" this gives select "SELECT * FROM tblMain ", key
    // "id" and descending order.
    static const QRegularExpression orderBy(
        u"^(.*)\\border\\s+by\\s+([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(asc|desc))?\\s*$"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const auto match = orderBy.match(m_sql.toString());
    if (!match.hasMatch())
        return fail("A list in a window must be ordered by one column"_L1);
    m_windowSelect = match.captured(1);
    m_windowKey = match.captured(2);
    m_descending = match.captured(3).compare("desc"_L1, Qt::CaseInsensitive) == 0;

    QSqlQuery count(m_db);
    count.setForwardOnly(true);
    // The row count is read once; the window's size then stays fixed until refresh(), update() of
    // a new row, or deleteCurrent().
    if (!count.exec("SELECT COUNT(*) FROM ("_L1 + m_windowSelect + ") AS w"_L1) || !count.next())
        return failQuery(count);
    m_count = count.value(0).toInt();
    count.finish();

    QSqlQuery shape(m_db);
    shape.setForwardOnly(true);
    // LIMIT 0 returns the columns without reading any row.
    if (!shape.exec("SELECT * FROM ("_L1 + m_windowSelect + ") AS w LIMIT 0"_L1))
        return failQuery(shape);
    const QString source = sourceOf(m_sql.toString());
    const QSqlRecord record = shape.record();
    for (int i = 0; i < record.count(); ++i) {
        m_columns.append(Schema::spelling(source, record.fieldName(i)));
        m_index.insert(record.fieldName(i).toLower(), i);
    }
    shape.finish();
    // Page anchors are read from the order column, so it must be among the select's columns.
    if (columnIndex(m_windowKey) < 0) {
        m_count = 0;
        return fail("The select does not hold the column it is ordered by"_L1);
    }
    m_open = true;
    succeed();
    return true;
}

const QVector<QVariant> *RecordSet::windowRow(int index)
{
    // Out of range gives null, as does a page that cannot be read.
    if (index < 0 || index >= m_count)
        return nullptr;
    const int page = index / kWindowPageRows;
    if (!m_pages.contains(page) && !readPage(page))
        return nullptr;
    // m_pageUse lists pages from least to most recently used; touching a page moves it to the end.
    if (m_pageUse.constLast() != page) {
        m_pageUse.removeOne(page);
        m_pageUse.append(page);
    }
    const auto &rows = m_pages[page];
    const int at = index - page * kWindowPageRows;
    // A page may hold fewer rows than counted if rows went away since the count; those indexes
    // give null.
    return at < rows.size() ? &rows.at(at) : nullptr;
}

bool RecordSet::readPage(int page)
{
    // If kWindowPageRows were 100 and m_count were 1050, page 10 would cover rows 1000 to 1049.
    const int first = page * kWindowPageRows;
    const int last = qMin(m_count, first + kWindowPageRows) - 1;
    // Read from the nearest row whose key is known (the last or first row of a page
    // read before) or from either end, skipping as few rows as possible.
    bool forward = true;
    std::optional<QVariant> anchor;
    int skip = first;
    // When fewer rows lie after the page than before it, it is read from the far end in reverse
    // order.
    if (m_count - 1 - last < skip) {
        forward = false;
        skip = m_count - 1 - last;
    }
    // m_pageKeys keeps the first and last key of every page read, even after its rows are evicted.
    // Reading page 9 after page 7 was read skips 100 rows, counted with pages of 100, forward from
    // page 7's last key, instead of 900 from the start.
    for (auto it = m_pageKeys.cbegin(); it != m_pageKeys.cend(); ++it) {
        if (it.key() < page) {
            const int gap = first - (it.key() + 1) * kWindowPageRows;
            if (gap < skip) {
                forward = true;
                anchor = it->second;
                skip = gap;
            }
        } else if (it.key() > page) {
            const int gap = it.key() * kWindowPageRows - 1 - last;
            if (gap < skip) {
                forward = false;
                anchor = it->first;
                skip = gap;
            }
        }
    }
    // The SQL order is ascending when reading forward in an ascending window, or backward in a
    // descending one.
    const bool ascending = forward != m_descending;
    const QString key = quoted(m_db, m_windowKey);
    QString sql = "SELECT * FROM ("_L1 + m_windowSelect + ") AS w"_L1;
    // The comparison is strict, so the anchor row itself is not read again.
    if (anchor)
        sql += " WHERE "_L1 + key + (ascending ? " > ?"_L1 : " < ?"_L1);
    // Counts are this program's own numbers; only the key read back is bound.
    sql += " ORDER BY "_L1 + key + (ascending ? " ASC"_L1 : " DESC"_L1) + " LIMIT "_L1
        + QString::number(last - first + 1) + " OFFSET "_L1 + QString::number(skip);

    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!runBinding(query, sql, anchor))
        return failQuery(query);
    const int columns = int(m_columns.size());
    QVector<QVector<QVariant>> rows;
    rows.reserve(last - first + 1);
    while (query.next()) {
        QVector<QVariant> values(columns);
        for (int c = 0; c < columns; ++c)
            values[c] = plain(query.value(c));
        rows.append(std::move(values));
    }
    if (query.lastError().isValid())
        return failQuery(query);
    query.finish();
    // Rows read backward are put back into window order before they are stored.
    if (!forward)
        std::reverse(rows.begin(), rows.end());
    if (!rows.isEmpty()) {
        const int k = columnIndex(m_windowKey);
        // The first and last keys become anchors for later reads of nearby pages.
        m_pageKeys.insert(page, {rows.constFirst().at(k), rows.constLast().at(k)});
    }
    m_pages.insert(page, std::move(rows));
    m_pageUse.append(page);
    // Least recently used pages are dropped beyond kWindowPages; their anchor keys stay.
    while (m_pages.size() > kWindowPages)
        m_pages.remove(m_pageUse.takeFirst());
    return true;
}

// A row's index is the count of rows before it in window order. For ascending keys 3, 5, 9, key 9
// gives 2. A key that matches no row gives nullopt.
std::optional<int> RecordSet::windowIndexOf(const QVariant &key)
{
    const QString column = quoted(m_db, m_windowKey);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare("SELECT (SELECT COUNT(*) FROM ("_L1 + m_windowSelect + ") AS w WHERE "_L1 + column
                  + (m_descending ? " > ?"_L1 : " < ?"_L1) + "), (SELECT COUNT(*) FROM ("_L1 + m_windowSelect
                  + ") AS w WHERE "_L1 + column + " = ?)"_L1);
    query.addBindValue(key);
    query.addBindValue(key);
    if (!query.exec() || !query.next() || query.value(1).toInt() == 0)
        return std::nullopt;
    return query.value(0).toInt();
}

bool RecordSet::fetchUntil(int row)
{
    // In window mode a row exists when it is within the count; nothing is read here.
    if (m_windowed)
        return row < m_count;
    while (row >= m_rows.size() && canFetchMore())
        fetchMore(row == INT_MAX ? 4096 : qMax(64, row - int(m_rows.size()) + 1));
    return row < m_rows.size();
}

bool RecordSet::isEmpty()
{
    fetchUntil(0);
    return rowTotal() == 0;
}

int RecordSet::recordCount()
{
    // In plain mode this reads the whole result.
    fetchUntil(INT_MAX);
    return rowTotal();
}

void RecordSet::setPosition(int row)
{
    // Any move, even to the same row, discards a new row that was not saved. Edits of an existing
    // row are kept.
    if (m_adding) {
        m_adding = false;
        m_edits.clear();
    }
    // No signal when the row is unchanged; deleteCurrent() sets -2 to force one.
    if (row == m_position)
        return;
    m_position = row;
    Q_EMIT currentChanged(row);
}

bool RecordSet::moveFirst()
{
    return moveTo(0);
}

bool RecordSet::moveLast()
{
    fetchUntil(INT_MAX);
    return moveTo(rowTotal() - 1);
}

bool RecordSet::moveNext()
{
    // From no current row there is no next row, rather than row 0.
    if (m_position < 0)
        return false;
    return moveTo(m_position + 1);
}

bool RecordSet::movePrevious()
{
    // From -1 this tries -2, which fails and leaves no current row.
    return moveTo(m_position - 1);
}

bool RecordSet::moveTo(int row)
{
    // A negative row, or one beyond the last, clears the current row.
    if (row < 0 || !fetchUntil(row)) {
        m_current.clear();
        setPosition(-1);
        return false;
    }
    if (m_windowed) {
        // The current row is kept apart from the window, which may move away from it.
        const QVector<QVariant> *values = windowRow(row);
        if (!values) {
            m_current.clear();
            setPosition(-1);
            return false;
        }
        m_current = *values;
    }
    setPosition(row);
    return true;
}

const QVector<QVariant> &RecordSet::row(int index)
{
    // In window mode an unreadable row gives an empty vector instead.
    if (!m_windowed)
        return m_rows.at(index);
    static const QVector<QVariant> none;
    const QVector<QVariant> *values = windowRow(index);
    return values ? *values : none;
}

int RecordSet::columnIndex(QStringView name) const
{
    // Gives -1 for a column the select lacks.
    return m_index.value(name.toString().toLower(), -1);
}

QVariant RecordSet::value(QStringView column) const
{
    const int c = columnIndex(column);
    if (c < 0)
        return {};
    // A pending edit wins. A new row gives null for columns not yet set; otherwise the current
    // row's value is used.
    if (m_edits.contains(c))
        return m_edits.value(c);
    if (m_adding)
        return {};
    return hasCurrent() ? currentValues().at(c) : QVariant();
}

double RecordSet::number(QStringView column) const
{
    // Parsed from the value's text by NumberFilter.
    return NumberFilter::NumericValue(value(column).toString());
}

std::optional<QVariant> RecordSet::field(QStringView column)
{
    // Unlike value(), a missing column or row gives nullopt with a reason, instead of a null
    // value.
    if (!hasColumn(column)) {
        fail("No column named "_L1 + column.toString());
        return std::nullopt;
    }
    if (!m_adding && !hasCurrent()) {
        fail("No current row"_L1);
        return std::nullopt;
    }
    return value(column);
}

void RecordSet::addNew()
{
    m_edits.clear();
    m_adding = true;
}

void RecordSet::cancelUpdate()
{
    m_edits.clear();
    m_adding = false;
}

bool RecordSet::setValue(QStringView column, const QVariant &newValue)
{
    const int c = columnIndex(column);
    if (c < 0)
        return fail("No column named "_L1 + column.toString());
    if (!m_adding && !hasCurrent())
        return fail("No current row"_L1);
    // Edits are kept by column index until update(), cancelUpdate() or, for a new row, a move.
    m_edits.insert(c, newValue);
    return true;
}

std::optional<RecordSet::Target> RecordSet::writeTarget()
{
    // Worked out once per open; openAs() clears it.
    if (m_target)
        return m_target;
    const QString source = sourceOf(m_sql.toString());
    if (source.isEmpty()) {
        fail("The select names no table"_L1);
        return std::nullopt;
    }
    Target target;
    // The table written may differ from the name after FROM, as Schema::writableTableOf maps it.
    target.table = Schema::writableTableOf(source);
    // The server's catalogue holds the names as the engine folded them.
    const QString catalogued = Store::Dialect::of(m_db).folded(target.table);
    const QSqlRecord record = m_db.record(catalogued);
    const QSqlIndex primary = m_db.primaryIndex(catalogued);
    // An empty record means either a missing table or a server that is gone; Store::answers tells
    // them apart.
    if (record.isEmpty() && !Store::answers(m_db)) {
        fail("The database does not answer"_L1, Failure::Unreachable);
        return std::nullopt;
    }
    // Rows are written by a primary key of exactly one column.
    if (record.isEmpty() || primary.count() != 1) {
        fail("Rows of "_L1 + source + " cannot be changed"_L1);
        return std::nullopt;
    }
    for (int i = 0; i < record.count(); ++i)
        target.columns.append(record.fieldName(i));
    target.key = primary.fieldName(0);
    // When the table has a key range, update() picks new keys itself through freeKey().
    target.keyRange = Schema::keyRangeOf(target.table);
    // The key must be in the select, so a written row can be found and read back.
    if (columnIndex(target.key) < 0) {
        fail("The select does not hold the key "_L1 + target.key);
        return std::nullopt;
    }
    m_target = target;
    return m_target;
}

std::optional<QVector<QVariant>> RecordSet::readBack(const QVariant &key)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Reads from the select's own source, not the write table, so the columns match the set's
    // columns, matched by name.
    query.prepare("SELECT * FROM "_L1 + quoted(m_db, sourceOf(m_sql.toString())) + " WHERE "_L1 + quoted(m_db, m_target->key)
                  + " = ?"_L1);
    query.addBindValue(key);
    if (!query.exec()) {
        failQuery(query);
        return std::nullopt;
    }
    if (!query.next()) {
        fail("The stored row cannot be read back"_L1);
        return std::nullopt;
    }
    // Columns in the order of this record set, which may differ from the source's.
    const QSqlRecord record = query.record();
    QVector<QVariant> values(m_columns.size());
    for (int c = 0; c < m_columns.size(); ++c) {
        const int i = record.indexOf(m_columns.at(c));
        values[c] = i >= 0 ? plain(query.value(i)) : QVariant();
    }
    return values;
}

// Finds the lowest unused key in the range. For a range starting at 1 with keys 1, 2, 4, the
// candidate moves 1 to 3 and stops at 4, giving 3. Keys below the start are passed over.
std::optional<qint64> RecordSet::freeKey(const Target &target)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec("SELECT "_L1 + quoted(m_db, target.key) + " FROM "_L1 + quoted(m_db, target.table) + " ORDER BY 1"_L1)) {
        failQuery(query);
        return std::nullopt;
    }
    qint64 candidate = target.keyRange->first;
    while (query.next()) {
        const qint64 used = query.value(0).toLongLong();
        if (used == candidate)
            ++candidate;
        else if (used > candidate)
            break;
    }
    if (candidate > target.keyRange->second) {
        fail(Schema::noFreeKeyMessage());
        return std::nullopt;
    }
    return candidate;
}

std::optional<QSqlRecord> RecordSet::tableRow(const Target &target, const QVariant &key, Lock lock)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // On the server another station's write to the row waits here until this one
    // ends, then this one reads what it wrote; a file database is written by one
    // program at a time already.
    const bool forWrite = lock == Lock::ForWrite;
    // For a write, the dialect's lock clause is added to the select.
    query.prepare("SELECT * FROM "_L1 + quoted(m_db, target.table) + " WHERE "_L1 + quoted(m_db, target.key) + " = ?"_L1
                  + (forWrite ? Store::Dialect::of(m_db).lockForUpdate() : QLatin1StringView()));
    query.addBindValue(key);
    if (!query.exec()) {
        failQuery(query);
        return std::nullopt;
    }
    if (!query.next()) {
        // Before a write, another writer removed it; after one, the key was not learned.
        if (lock == Lock::ForWrite)
            fail(removedElsewhereText(), Failure::Changed);
        else
            fail("The row is no longer stored"_L1);
        return std::nullopt;
    }
    return query.record();
}

bool RecordSet::unchangedSinceRead(const QSqlRecord &stored)
{
    // A new row, or no current row, has nothing read earlier to compare with.
    if (m_adding || !hasCurrent())
        return true;
    const QVector<QVariant> &read = currentValues();
    for (int i = 0; i < stored.count(); ++i) {
        // Only columns that are both stored and in the select are compared, both normalised by
        // plain(). A NULL matches only a NULL.
        const int c = columnIndex(stored.fieldName(i));
        if (c < 0)
            continue;
        const QVariant now = plain(stored.value(i));
        const QVariant then = read.at(c);
        if (now.isValid() != then.isValid() || (now.isValid() && now != then))
            return fail(changedElsewhereText(), Failure::Changed);
    }
    return true;
}

bool RecordSet::write(const Target &target, const QVariant &knownKey, Journal::Change change,
                      const Journal::Note &note, const std::function<bool(QVariant *key)> &statement)
{
    // The check comes before the transaction starts, so a missing key fails before anything runs.
    const bool journalled = Journal::journals(m_db, target.table);
    // Refused before anything starts: the log must seal every write it records.
    if (journalled && !Seal::authorityOf(m_db))
        return fail(noSealKeyText(), Failure::NoSealKey);
    // Cleared so that a kind set by a failing step survives; the lines after the transaction fill
    // in the rest.
    m_failure = Failure::None;
    // The steps below say why they stopped in m_error.
    const Result<void> done = Store::inTransaction(m_db, [&]() -> Result<void> {
        // `before` stays empty for an insert, and `after` stays empty for a delete or an
        // unjournalled write.
        Journal::RowChange row{target.table, target.key, knownKey, change, {}, {}};
        if (change != Journal::Change::Insert) {
            // A row another writer changed after this one read it is not overwritten.
            const auto before = tableRow(target, knownKey, Lock::ForWrite);
            if (!before || !unchangedSinceRead(*before))
                return ::Failure::io(m_error);
            row.before = *before;
        }
        // For an insert, the statement fills in the key it learned, if it learned one.
        if (!statement(&row.key))
            return ::Failure::io(m_error);
        if (journalled && change != Journal::Change::Delete) {
            // The row after the write is read by the key the statement may just have learned.
            const auto after = tableRow(target, row.key);
            if (!after)
                return ::Failure::io(m_error);
            row.after = *after;
        }
        if (!journalled)
            return {};
        // Recorded in the same transaction, so a journal failure fails the write like any other
        // step.
        return Journal::record(m_db, m_actor, row, note);
    });
    const bool written = done.ok();
    if (!written)
        m_error = done.failure().text;
    // A sealing failure reported by the transaction counts as a missing key.
    if (!written && done.failure().kind == ::Failure::Kind::Unsealed)
        m_failure = Failure::NoSealKey;
    // A failed begin or commit sets only the text; no earlier kind may stand for it.
    if (!written && m_failure == Failure::None)
        m_failure = Failure::Other;
    // A server that stopped or a network lost mid-way fails the first statement with
    // whatever text the engine had; whether the server still answers tells.
    if (!written && m_failure == Failure::Other && !Store::answers(m_db))
        m_failure = Failure::Unreachable;
    return written;
}

// Long, and kept whole: the column names, their values and the statement built from
// them must stay in step, and reading it top to bottom is reading the write.
bool RecordSet::update(const Journal::Note &note)
{
    if (!m_open)
        return fail("The record set is not open"_L1);
    if (!m_adding && !hasCurrent())
        return fail("No current row"_L1);
    const auto target = writeTarget();
    if (!target)
        return false;

    QStringList names;
    QVariantList values;
    // Every edit must name a column of the table, and never its key.
    for (auto it = m_edits.cbegin(); it != m_edits.cend(); ++it) {
        const QString &name = m_columns.at(it.key());
        const auto found = std::find_if(target->columns.cbegin(), target->columns.cend(), [&](const QString &c) {
            return c.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (found == target->columns.cend())
            return fail("Column "_L1 + name + " cannot be written"_L1);
        if (found->compare(target->key, Qt::CaseInsensitive) == 0)
            return fail("The key is assigned by the store"_L1);
        names.append(*found);
        values.append(it.value());
    }

    QVariant key;
    QString sql;
    if (m_adding) {
        // With a key range, the key is chosen here and written explicitly; otherwise the engine
        // assigns it.
        if (target->keyRange) {
            const auto free = freeKey(*target);
            if (!free)
                return false;
            key = *free;
            names.prepend(target->key);
            values.prepend(key);
        }
        QStringList quotedNames;
        for (const QString &name : std::as_const(names))
            quotedNames.append(quoted(m_db, name));
        const QString placeholders = QStringList(names.size(), u"?"_s).join(u", ");
        // A new row with no edits and no chosen key is written with DEFAULT VALUES.
        sql = names.isEmpty() ? "INSERT INTO "_L1 + quoted(m_db, target->table) + " DEFAULT VALUES"_L1
                              : "INSERT INTO "_L1 + quoted(m_db, target->table) + " ("_L1 + quotedNames.join(u", ")
                + ") VALUES ("_L1 + placeholders + u')';
    } else {
        key = currentValues().at(columnIndex(target->key));
        // An existing row with no edits needs no write; this counts as success.
        if (names.isEmpty())
            return true;
        QStringList assignments;
        for (const QString &name : std::as_const(names))
            assignments.append(quoted(m_db, name) + " = ?"_L1);
        sql = "UPDATE "_L1 + quoted(m_db, target->table) + " SET "_L1 + assignments.join(u", ") + " WHERE "_L1
            + quoted(m_db, target->key) + " = ?"_L1;
        // The key is bound last, for the WHERE clause.
        values.append(key);
    }
    // The statement closure reads this copy.
    const bool adding = m_adding;
    // The server tells the key it gave only when asked.
    const bool returning = adding && Store::Dialect::of(m_db).returnsInsertedKey();
    if (returning)
        sql += Store::Dialect::of(m_db).returning(target->key);
    const bool written = write(*target, key, adding ? Journal::Change::Insert : Journal::Change::Update, note,
                               [&](QVariant *rowKey) {
                                   QSqlQuery query(m_db);
                                   query.prepare(sql);
                                   for (const QVariant &v : std::as_const(values))
                                       query.addBindValue(v);
                                   if (!query.exec())
                                       return failQuery(query);
                                   // When no key was chosen, it comes from the RETURNING row or
                                   // from lastInsertId().
                                   if (adding && !rowKey->isValid())
                                       *rowKey = returning ? (query.next() ? query.value(0) : QVariant())
                                                           : query.lastInsertId();
                                   // Kept so readBack() finds the row just written.
                                   key = *rowKey;
                                   return true;
                               });
    if (!written)
        return false;

    // The row is read back as stored, with any values the engine filled in.
    const auto stored = readBack(key);
    if (!stored)
        return false;
    m_edits.clear();
    if (m_adding && m_windowed) {
        // The new row takes its place in the order, wherever that is.
        m_adding = false;
        // The row is already written, so a failed refresh still returns true.
        if (!refresh())
            return true;
        // The new row's index is found by its key; if it is not found, there is no current row.
        const auto at = windowIndexOf(key);
        if (!at || !moveTo(*at))
            setPosition(-1);
    } else if (m_adding) {
        m_adding = false;
        // The new row goes after the rows fetched so far; the rest of the old result
        // is dropped rather than read (it may be a million tickets) until refresh().
        if (m_query) {
            // The rest of the old result is dropped.
            m_query->finish();
            m_exhausted = true;
        }
        m_rows.append(*stored);
        const int row = int(m_rows.size()) - 1;
        Q_EMIT rowsFetched(row, row);
        setPosition(row);
    } else if (m_windowed) {
        m_current = *stored;
        // The cached page is updated too, if it is still held.
        const auto page = m_pages.find(m_position / kWindowPageRows);
        const int at = m_position % kWindowPageRows;
        if (page != m_pages.end() && at < page->size())
            (*page)[at] = *stored;
        Q_EMIT rowChanged(m_position);
    } else {
        m_rows[m_position] = *stored;
        Q_EMIT rowChanged(m_position);
    }
    return true;
}

bool RecordSet::deleteCurrent()
{
    if (!hasCurrent())
        return fail("No current row"_L1);
    const auto target = writeTarget();
    if (!target)
        return false;
    const QVariant key = currentValues().at(columnIndex(target->key));
    const bool deleted = write(*target, key, Journal::Change::Delete, {}, [&](QVariant *) {
        QSqlQuery query(m_db);
        query.prepare("DELETE FROM "_L1 + quoted(m_db, target->table) + " WHERE "_L1 + quoted(m_db, target->key) + " = ?"_L1);
        query.addBindValue(key);
        return query.exec() || failQuery(query);
    });
    if (!deleted)
        return false;
    const int row = m_position;
    if (m_windowed) {
        // Every row after it moves up one: the pages read are no longer where they were.
        --m_count;
        clearWindow();
    } else {
        m_rows.removeAt(row);
    }
    Q_EMIT rowRemoved(row);
    m_position = -2; // force the signal: the row at this index is another one now
    // Moves to the row that took this index. After the last row is deleted the move fails and
    // leaves no current row.
    moveTo(row);
    return true;
}
