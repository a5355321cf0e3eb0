#pragma once

#include "core/base/result.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

// The weighing log and the audit trail as an administrator reads them: rows picked
// by a filter whose values are all bound, each column as readable text, and the
// same rows written out as CSV.
namespace JournalView {

enum class Book { Weighings, Changes };

struct Filter
{
    std::optional<int32_t> fromDate; // ShamsiDateNumber, inclusive
    std::optional<int32_t> toDate;
    std::optional<int32_t> userId;
    QString userName;              // the name as logged, when no userId is given
    std::optional<qint64> serial;  // ticket
    std::optional<int> weighing;   // Journal::Weighing, weighing log only
    QString change;                // Change column text, audit trail only
};

// Header texts of the book's columns, in the order the query returns them.
QStringList captions(Book book);

// Runs the book's select for the filter, newest row first.
Result<void> run(QSqlQuery &query, Book book, const Filter &filter);

// The code and name of a row a ticket names by its key ("گندم (كد 1)"), each table
// read from the database once. A key no row has any more reads as such.
class KeyNames
{
public:
    KeyNames() = default;
    explicit KeyNames(const QSqlDatabase &db) : m_db(db) {}

    // Empty when the column names no row of another table.
    QString text(const QString &table, const QString &column, const QVariant &key);
    // Reads every table named, so no read is needed while another query is open.
    void readAll();

private:
    const QHash<qint64, QString> &rowsOf(const char16_t *table, const char16_t *key, const char16_t *code,
                                         const char16_t *name);

    QSqlDatabase m_db;
    QHash<QString, QHash<qint64, QString>> m_read; // by table, then key
};

// One cell as shown: kinds as words, a frame with its control characters named,
// a change's detail as "column: old ← new". `valueAt` reads the row's stored values;
// with `names`, keys in a detail read as the rows' codes and names.
using ValueAt = std::function<QVariant(int column)>;
QString cellText(Book book, int column, const ValueAt &valueAt, KeyNames *names = nullptr);

QString weighingText(int weighing);
QString takenText(int taken);
QString changeText(const QString &change);
QString tableText(const QString &table);
// The column's caption as the screens call it; the column's own name when it has none.
QString columnText(const QString &table, const QString &column);
QString detailText(const QString &table, const QString &change, const QString &json, KeyNames *names = nullptr);

// The book's column of the ticket serial.
int serialColumn(Book book);

// A CSV line (CR LF ended) of the fields, quoted where a field needs it.
QByteArray csvLine(const QStringList &fields);
// Every row the filter lets through, with a header line, as UTF-8 with a byte
// order mark (so a spreadsheet reads the Persian); gives how many rows. Progress
// counts rows written (of a total not known: 0); when it returns false the export
// stops (Cancelled) and leaves whatever file was there.
Result<qint64> exportCsv(QSqlDatabase &db, Book book, const Filter &filter, const QString &path,
                         const std::function<bool(qint64 done, qint64 total)> &progress = {});
// The same rows as a spreadsheet (one right-to-left sheet, numbers as numbers) when
// the path ends in .xlsx, else as CSV.
Result<qint64> exportRows(QSqlDatabase &db, Book book, const Filter &filter, const QString &path,
                          const std::function<bool(qint64 done, qint64 total)> &progress = {});

} // namespace JournalView
