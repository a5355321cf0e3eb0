#pragma once

// The raw SQLite engine on a connection of its own: the yardstick the program's
// queries are compared with.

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
    void close();

    // Prepares the text with sqlite3_prepare_v2 and steps through up to maxRows rows
    // (all of them when maxRows < 0), reading every column of each, then finalizes.
    std::optional<EngineRun> run(const QString &sql, int maxRows, QString *error);

private:
    sqlite3 *m_db = nullptr;
};

// The engine's median over runs of the same text, after one warm-up run.
std::optional<EngineRun> engineMedian(Engine &engine, const QString &sql, int maxRows, int runs, QString *error);

} // namespace Bench
