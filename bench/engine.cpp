/*
 * Times raw reads of a query text on a direct connection, either a read-only SQLite handle or a
 * named Qt connection to a server, and reports the elapsed milliseconds with the row count. An
 * Engine holds at most one of the two, because open and openServer both call close first, and run
 * hands over to the server path whenever a server connection name is set. Every column of every
 * fetched row is folded into a sum written to a static volatile sink so the reads cannot be
 * optimised away. engineMedian repeats run on one engine and keeps the middle timing.
 */
#include "engine.h"

#include "core/store/connection.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

#include <algorithm>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace Bench {

Engine::~Engine()
{
    close();
}

bool Engine::open(const QString &file, QString *error)
{
    close();
    // sqlite3_open_v2 usually hands back a handle even when it fails, so the message is read from
    // that handle before close frees it.
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        close();
        return false;
    }
    return true;
}

bool Engine::openServer(const QString &connectionText, QString *error)
{
    close();
    const QString name = u"bench-engine"_s;
    const QSqlDatabase db = Store::openNamed(connectionText, name, error);
    if (!db.isOpen()) {
        // The name stays registered with Qt after a failed open, so it is removed here; on success
        // only the name is kept, and runOnServer looks the connection up by it.
        QSqlDatabase::removeDatabase(name);
        return false;
    }
    m_server = name;
    return true;
}

void Engine::close()
{
    if (m_db)
        sqlite3_close(m_db);
    // Reset so that a second close, or the destructor after close, does nothing.
    m_db = nullptr;
    if (!m_server.isEmpty()) {
        // Passing false looks the connection up without reopening it; it is closed before its name
        // is removed.
        QSqlDatabase::database(m_server, false).close();
        QSqlDatabase::removeDatabase(m_server);
        m_server.clear();
    }
}

std::optional<EngineRun> Engine::runOnServer(const QString &sql, int maxRows, QString *error)
{
    EngineRun result;
    static volatile qint64 sink = 0;
    qint64 sum = 0;
    QElapsedTimer timer;
    timer.start();
    {
        // A cursor, so the engine plans for the first rows and sends only those, as
        // sqlite3_step does; a plain query would send every row.
        QSqlDatabase db = QSqlDatabase::database(m_server, false);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        // On failure the error carries the statement, and the rollback leaves no transaction open
        // for the next run.
        const auto run = [&](const QString &statement) {
            if (query.exec(statement))
                return true;
            *error = query.lastError().text() + u" — "_s + statement;
            db.rollback();
            return false;
        };
        // A cursor declared without WITH HOLD lives only inside a transaction, so the transaction
        // starts before DECLARE and ends with the commit.
        if (!db.transaction()) {
            *error = db.lastError().text();
            return std::nullopt;
        }
        // maxRows below 0 becomes FETCH FORWARD ALL; maxRows 50 becomes FETCH FORWARD 50, so at
        // most 50 rows come back.
        if (!run(u"DECLARE bench_rows NO SCROLL CURSOR FOR "_s + sql)
            || !run(u"FETCH FORWARD "_s + (maxRows < 0 ? u"ALL"_s : QString::number(maxRows)) + u" FROM bench_rows"_s))
            return std::nullopt;
        const int columns = query.record().count();
        while (query.next()) {
            for (int c = 0; c < columns; ++c) {
                const QVariant value = query.value(c);
                // A text adds its length and any other value its integer conversion; a null adds
                // 0.
                sum += value.typeId() == QMetaType::QString ? value.toString().size() : value.toLongLong();
            }
            ++result.rows;
        }
        // Releases the result set before the commit.
        query.finish();
        if (!db.commit()) {
            *error = db.lastError().text();
            return std::nullopt;
        }
    }
    // The timer stops after the commit, so the time covers the transaction, the cursor, the reads
    // and the commit.
    result.ms = double(timer.nsecsElapsed()) / 1e6;
    sink = sink + sum;
    return result;
}

std::optional<EngineRun> Engine::run(const QString &sql, int maxRows, QString *error)
{
    if (!m_server.isEmpty())
        return runOnServer(sql, maxRows, error);
    if (!m_db) {
        *error = u"The engine has no database open"_s;
        return std::nullopt;
    }
    EngineRun result;
    // Summed so the reads are not optimised away.
    static volatile qint64 sink = 0;
    qint64 sum = 0;
    QElapsedTimer timer;
    timer.start();
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(m_db)) + u" — "_s + sql;
        return std::nullopt;
    }
    const int columns = sqlite3_column_count(statement);
    int step = SQLITE_ROW;
    // The limit is tested before stepping, so no row past maxRows is fetched, and step keeps
    // SQLITE_ROW when the loop ends on the limit; maxRows 0 steps nothing and succeeds with 0
    // rows.
    while ((maxRows < 0 || result.rows < maxRows) && (step = sqlite3_step(statement)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                sum += sqlite3_column_int64(statement, c);
                break;
            case SQLITE_FLOAT:
                sum += qint64(sqlite3_column_double(statement, c));
                break;
            case SQLITE_TEXT:
                // Reading the text before its byte count is the order SQLite documents for getting
                // the converted text's length; a non-null pointer adds 1 on top of the bytes.
                sum += qint64(sqlite3_column_text(statement, c) != nullptr) + sqlite3_column_bytes(statement, c);
                break;
            case SQLITE_BLOB:
                sum += qint64(sqlite3_column_blob(statement, c) != nullptr) + sqlite3_column_bytes(statement, c);
                break;
            default:
                break;
            }
        }
        ++result.rows;
    }
    // Only a code other than SQLITE_ROW (the limit was reached) or SQLITE_DONE is an error; its
    // message is read before finalize.
    const bool failed = step != SQLITE_ROW && step != SQLITE_DONE;
    if (failed)
        *error = QString::fromUtf8(sqlite3_errmsg(m_db)) + u" — "_s + sql;
    sqlite3_finalize(statement);
    // The time includes prepare and finalize.
    result.ms = double(timer.nsecsElapsed()) / 1e6;
    sink = sink + sum;
    if (failed)
        return std::nullopt;
    return result;
}

std::optional<EngineRun> engineMedian(Engine &engine, const QString &sql, int maxRows, int runs, QString *error)
{
    QVector<EngineRun> samples;
    // The loop makes runs + 1 calls; the first (i == 0) is the warm-up and is dropped, and any
    // failed call ends the median with no result.
    for (int i = 0; i <= runs; ++i) {
        const auto sample = engine.run(sql, maxRows, error);
        if (!sample)
            return std::nullopt;
        if (i > 0)
            samples.append(*sample);
    }
    std::sort(samples.begin(), samples.end(), [](const EngineRun &a, const EngineRun &b) { return a.ms < b.ms; });
    // For an even count this picks the upper middle: runs 4 keeps four samples sorted by time and
    // returns index 2.
    return samples.at(samples.size() / 2);
}

} // namespace Bench
