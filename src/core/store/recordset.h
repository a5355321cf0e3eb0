#pragma once

#include "core/store/journal.h"
#include "core/store/sqltext.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

// An open result set on one select text, with a current row, reads and writes of
// columns by name (without regard to case) and rows fetched as they are needed.
// Writes go to the table (or the updatable view's table) named after FROM, by key,
// with bound values. Failures return false; errorString() tells why.
class RecordSet : public QObject
{
    Q_OBJECT

public:
    explicit RecordSet(QObject *parent = nullptr);
    ~RecordSet() override;

    // Opens on a connection text and runs the select; the first row becomes current.
    [[nodiscard]] bool open(const QString &connectionText, const SqlText &sql);
    // Opens a list of any length that holds only a window of its rows: the select
    // must end in ORDER BY one column whose values are unique (the key). The rows
    // are counted at once and read by key, a page at a time, as they are asked for;
    // no statement stays open between reads, so no writer waits on the list.
    [[nodiscard]] bool openWindow(const QString &connectionText, const SqlText &sql);
    bool isWindowed() const { return m_windowed; }
    // Rows kept in memory (the window, or every row fetched so far).
    int heldRowCount() const;
    static constexpr int kWindowPageRows = 128;
    static constexpr int kWindowPages = 4;
    // Runs the same select again and returns to the first row.
    [[nodiscard]] bool refresh();
    void close();

    // Ends the reading of every result set on that connection, keeping the rows
    // already fetched, so the database file can be replaced under them; a refresh
    // reads again.
    static void stopReading(const QString &connectionText);

    const SqlText &sql() const { return m_sql; }
    const QString &connectionText() const { return m_connectionText; }
    bool isOpen() const { return m_open; }
    QString errorString() const { return m_error; }

    // Why the last call failed, where a caller answers differently: a key or code
    // another writer took first, or a row changed or removed by another writer
    // since this record set read it, the database out of reach (a stopped server,
    // a lost network, a missing file), or no sealing key to log the write with.
    // In every case the edits are kept and nothing was written.
    enum class Failure { None, Other, Duplicate, Changed, Unreachable, NoSealKey };
    Failure failure() const { return m_failure; }
    static QString changedElsewhereText();
    static QString removedElsewhereText();
    static QString unreachableText();
    static QString noSealKeyText();

    bool isEmpty();
    // Every row is fetched to count them: callers that only test for rows use isEmpty().
    int recordCount();

    // Current row: -1 before the first row or after the last (no current row).
    int position() const { return m_position; }
    bool hasCurrent() const { return m_position >= 0 && m_position < rowTotal(); }
    bool moveFirst();
    bool moveLast();
    bool moveNext();
    bool movePrevious();
    bool moveTo(int row);

    QStringList columnNames() const { return m_columns; }
    int columnIndex(QStringView name) const;
    bool hasColumn(QStringView name) const { return columnIndex(name) >= 0; }

    // The value of a column of the current row; a null column, a missing column or
    // no current row give an invalid (empty) value.
    QVariant value(QStringView column) const;
    QString text(QStringView column) const { return value(column).toString(); }
    // The numeric value of a column read as text (an empty value is 0).
    double number(QStringView column) const;
    // Strict read: nullopt with errorString() set when the column or row is missing.
    std::optional<QVariant> field(QStringView column);

    // Editing: addNew() starts a new row, setValue() writes columns of the row being
    // edited (the current row when no addNew() is pending), update() stores it.
    void addNew();
    [[nodiscard]] bool setValue(QStringView column, const QVariant &value);
    // The write, its audit row and the weighings it carries are one transaction;
    // the note tells where weights read from the scale came from.
    [[nodiscard]] bool update(const Journal::Note &note = {});
    void cancelUpdate();
    bool isAdding() const { return m_adding; }
    [[nodiscard]] bool deleteCurrent();
    // Who the log and trail name for this record set's writes: the logged-in user
    // at this station. Without one, the program itself.
    void setActor(const Journal::Actor &actor) { m_actor = actor; }

    // Rows fetched so far (every row of a window) and the lazy fetch behind them,
    // for item models. A row of a window is read when asked for; one that cannot be
    // read is empty.
    int fetchedCount() const { return rowTotal(); }
    bool canFetchMore() const { return m_query.has_value() && !m_exhausted; }
    int fetchMore(int count = 256);
    const QVector<QVariant> &row(int index);

Q_SIGNALS:
    void aboutToReset();
    void reset();
    void rowsFetched(int first, int last);
    void rowChanged(int row);
    void rowRemoved(int row);
    void currentChanged(int row);

private:
    struct Target
    {
        QString table;
        QString key;
        QStringList columns;
        std::optional<std::pair<int, int>> keyRange;
    };

    bool fail(const QString &message, Failure kind = Failure::Other);
    bool failQuery(const QSqlQuery &query);
    bool succeed();
    bool run();
    bool runWindow();
    std::optional<QSqlQuery> pageAfter(const QVariant &lastKey);
    static constexpr int kPagingRows = 256;
    int rowTotal() const { return m_windowed ? m_count : int(m_rows.size()); }
    const QVector<QVariant> &currentValues() const { return m_windowed ? m_current : m_rows.at(m_position); }
    const QVector<QVariant> *windowRow(int index);
    bool readPage(int page);
    void clearWindow();
    std::optional<int> windowIndexOf(const QVariant &key);
    bool fetchUntil(int row);
    void setPosition(int row);
    std::optional<Target> writeTarget();
    std::optional<QVector<QVariant>> readBack(const QVariant &key);
    std::optional<qint64> freeKey(const Target &target);
    enum class Lock { None, ForWrite };
    std::optional<QSqlRecord> tableRow(const Target &target, const QVariant &key, Lock lock = Lock::None);
    bool unchangedSinceRead(const QSqlRecord &stored);
    bool openAs(const QString &connectionText, const SqlText &sql, bool windowed);
    bool write(const Target &target, const QVariant &key, Journal::Change change, const Journal::Note &note,
               const std::function<bool(QVariant *key)> &statement);

    QString m_connectionText;
    SqlText m_sql;
    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_query;
    bool m_open = false;
    bool m_exhausted = true;
    // On a server: the key a select is read by, page after page, and the rows of the
    // current page read so far.
    QString m_pagingKey;
    QVariant m_lastPagedKey; // of the last row read, which a delete may have taken from the rows
    int m_pageRead = 0;
    bool m_resetting = false;
    QString m_error;
    Journal::Actor m_actor = Journal::programActor();
    Failure m_failure = Failure::None;

    QStringList m_columns;
    QHash<QString, int> m_index; // lower-case name → column
    QVector<QVector<QVariant>> m_rows;
    int m_position = -1;

    bool m_adding = false;
    QHash<int, QVariant> m_edits; // column → value written since the last update
    std::optional<Target> m_target;

    // A window: the select without its ORDER BY, the key it was ordered by, the
    // rows it counted, the pages held (most recently used last) and the first and
    // last key of every page read since the last refresh, to read the next by key.
    bool m_windowed = false;
    QString m_windowSelect;
    QString m_windowKey;
    bool m_descending = false;
    int m_count = 0;
    QHash<int, QVector<QVector<QVariant>>> m_pages;
    QList<int> m_pageUse;
    QHash<int, std::pair<QVariant, QVariant>> m_pageKeys;
    QVector<QVariant> m_current;
};
