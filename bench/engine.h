#pragma once

// The raw engine on a connection of its own: the yardstick the program's queries are
// compared with. For SQLite that is libsqlite3 itself; for a PostgreSQL server, a
// forward-only query through Qt's driver (libpq) with nothing of the store between.

#include <QString>

#include <optional>

struct sqlite3;

namespace Bench {

struct EngineRun
{
    double ms = 0;
    int rows = 0;
};

class Engine
{
public:
    Engine() = default;
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    ~Engine();

    bool open(const QString &file, QString *error);
    // A connection of its own to the server a store connection text names.
    bool openServer(const QString &connectionText, QString *error);
    void close();

    // Runs the text and steps through up to maxRows rows (all of them when maxRows < 0),
    // reading every column of each, then finishes the statement.
    std::optional<EngineRun> run(const QString &sql, int maxRows, QString *error);

private:
    std::optional<EngineRun> runOnServer(const QString &sql, int maxRows, QString *error);

    sqlite3 *m_db = nullptr;
    QString m_server; // the Qt connection's name when on a server
};

// The engine's median over runs of the same text, after one warm-up run.
std::optional<EngineRun> engineMedian(Engine &engine, const QString &sql, int maxRows, int runs, QString *error);

} // namespace Bench
