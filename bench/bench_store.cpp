// How long the screens' queries and a ticket save take through the record store,
// on databases the program itself created, at a small and a large ticket count, each
// query beside the same SQL on the raw engine. Prints figures only; the goals are
// judged here, never asserted in a test.

#include "engine.h"
#include "fixture.h"
#include "report.h"

#include "store/connection.h"
#include "store/recordset.h"
#include "store/sqltext.h"
#include "util/shamsi.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTime>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

using namespace Bench;

constexpr int kRowsRead = 100;

// A lookup by key (recall, fixed weight) and a list or filter until its rows are read.
constexpr double kLookupLimitMs = 1.0;
constexpr double kListLimitMs = 50.0;
constexpr double kGrowthLimit = 3.0;
constexpr double kSaveLimitMs = 20.0;

// One timed run: milliseconds and the rows the store fetched, or an error.
struct Sample
{
    double ms = -1;
    int rows = 0;
    int commits = 0; // write transactions the store's connection committed
    QString sql;     // what a query ran, for the engine to run too
    QString error;
};

// Commits are counted by SQLite itself on the store's own connection, so a save that
// split into several transactions (each one a sync) would show here.
int committed = 0;

int countCommit(void *)
{
    ++committed;
    return 0; // let it commit
}

sqlite3 *handleOf(const QString &connection, QString *error)
{
    const QSqlDatabase db = Store::database(connection, error);
    if (!db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        *error = u"The store's connection is not SQLite"_s;
        return nullptr;
    }
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// How the store's connection makes a commit durable.
QString durability(const QString &connection)
{
    QString error;
    const QSqlDatabase db = Store::database(connection, &error);
    if (!db.isOpen())
        return error;
    QStringList settings;
    QSqlQuery query(db);
    for (const QString &pragma : {u"journal_mode"_s, u"synchronous"_s}) {
        if (query.exec(u"PRAGMA "_s + pragma) && query.next())
            settings.append(pragma + u'=' + query.value(0).toString());
    }
    return settings.join(u", "_s);
}

struct Operation
{
    QString name;
    double limitMs = kListLimitMs;
    bool save = false;
    std::function<Sample(QRandomGenerator &)> run;
};

// A fresh record set on the text, reading up to the first hundred rows by column name.
Sample query(const QString &connection, const SqlText &sql, QStringView column)
{
    Sample sample;
    sample.sql = sql.toString();
    QElapsedTimer timer;
    timer.start();
    {
        RecordSet records;
        if (!records.open(connection, sql)) {
            sample.error = records.errorString();
            return sample;
        }
        for (int i = 0; i < kRowsRead && records.hasCurrent(); ++i) {
            if (!records.value(u"ID").isValid() || !records.value(column).isValid()) {
                sample.error = u"Row %1 of \"%2\" lacks a value"_s.arg(i).arg(sql.toString());
                return sample;
            }
            records.moveNext();
        }
        sample.rows = records.fetchedCount();
    }
    sample.ms = double(timer.nsecsElapsed()) / 1e6;
    return sample;
}

SqlText recallText(qint32 plate, qint32 day)
{
    SqlText sql("select * from TblMain where Khodroid=");
    sql << plate << " and Tarikh=" << day << " and Compelet=" << "0";
    return sql;
}

// The first weighing of a truck with no open ticket today, as the ticket screen saves it.
Sample saveTicket(const Fixture &fixture, const Plate &plate, QRandomGenerator &rng)
{
    const qint32 today = fixture.days.last();
    const QString dayText = ShamsiFuction::ShamsiText(today);
    Sample sample;
    sqlite3 *handle = handleOf(fixture.connection, &sample.error);
    if (!handle)
        return sample;
    sqlite3_commit_hook(handle, countCommit, nullptr);
    const int commitsBefore = committed;
    QElapsedTimer timer;
    timer.start();
    {
        RecordSet records;
        if (!records.open(fixture.connection, recallText(plate.number, today))) {
            sample.error = records.errorString();
            return sample;
        }
        if (!records.isEmpty()) {
            sample.error = u"Plate %1 already has an open ticket"_s.arg(plate.number);
            return sample;
        }
        records.addNew();
        const std::pair<QStringView, QVariant> values[] = {
            {u"Tarikh", today},
            {u"Kalaid", pick(rng, fixture.goods)},
            {u"Moshtariid", pick(rng, fixture.customers)},
            {u"Ranandeid", pick(rng, fixture.drivers)},
            {u"Mabdaid", pick(rng, fixture.places)},
            {u"Maghsadid", pick(rng, fixture.places)},
            {u"Karbarid", 1},
            {u"Khodroid", plate.number},
            {u"Khodroharf", plate.letter},
            {u"Khodrotypeid", plate.typeId},
            {u"Tarefe", plate.tarefe},
            {u"Firstw", 7000 + int(rng.bounded(30000))},
            {u"Datefw", dayText},
            {u"Timefw", QTime::currentTime().toString(u"HH:mm:ss")},
            {u"Secendw", 0},
            {u"Datesw", QStringLiteral("")},
            {u"Timesw", QStringLiteral("")},
            {u"Compelet", 0},
        };
        for (const auto &[column, value] : values) {
            if (!records.setValue(column, value)) {
                sample.error = records.errorString();
                return sample;
            }
        }
        if (!records.update()) {
            sample.error = records.errorString();
            return sample;
        }
        sample.rows = records.fetchedCount();
    }
    sample.ms = double(timer.nsecsElapsed()) / 1e6;
    sample.commits = committed - commitsBefore;
    sqlite3_commit_hook(handle, nullptr, nullptr);
    return sample;
}

// Keys drawn from what both ticket counts hold alike, so that a query reads the same rows
// at each: the first sharedDays days are the same tickets at every count, as are the
// masters and the fixed weights.
QVector<Operation> operations(const Fixture &fixture, int sharedDays)
{
    const QString &c = fixture.connection;
    const Fixture *f = &fixture;
    const QVector<qint32> days = fixture.days.first(std::min<qsizetype>(sharedDays, fixture.days.size()));
    QVector<std::pair<int, qint32>> open;
    for (const auto &ticket : fixture.openTickets) {
        if (ticket.second <= days.last())
            open.append(ticket);
    }
    if (open.isEmpty())
        open = fixture.openTickets;
    // A day holds at least 250 tickets.
    const qint64 sharedIds = std::min<qint64>(fixture.lastId, qint64(days.size()) * 250);
    // Plates that got a ticket saved by an earlier run, so each save finds none open.
    auto saved = std::make_shared<QSet<qint32>>(fixture.platesOpenToday);
    return {
        {u"main list"_s, kListLimitMs, false,
         [c](QRandomGenerator &) {
             return query(c, SqlText("select * from QrMain  order  by  id desc"), u"MoshtariName");
         }},
        {u"serial filter"_s, kListLimitMs, false,
         [c, sharedIds](QRandomGenerator &rng) {
             const qint64 id = 1 + qint64(rng.bounded(quint64(sharedIds)));
             return query(c, SqlText("select * from QrMain  where ID=", id, "   order  by  id desc  "), u"MoshtariName");
         }},
        {u"date filter"_s, kListLimitMs, false,
         [c, days](QRandomGenerator &rng) {
             return query(c, SqlText("select * from QrMain  where tarikh=", pick(rng, days), "   order  by  id desc  "),
                          u"MoshtariName");
         }},
        {u"customer's day"_s, kListLimitMs, false,
         [c, f, days](QRandomGenerator &rng) {
             // The biggest customers, who weigh several trucks a day.
             SqlText sql("select * from QrMain  where Moshtariid=", f->customers.at(int(rng.bounded(10))), " and tarikh=");
             sql << pick(rng, days) << "   order  by  id desc  ";
             return query(c, sql, u"MoshtariName");
         }},
        {u"plate filter"_s, kListLimitMs, false,
         [c, f](QRandomGenerator &rng) {
             return query(c,
                          SqlText("select * from QrMain  where Khodroid=", pick(rng, f->plates).number,
                                  "   order  by  id desc  "),
                          u"MoshtariName");
         }},
        {u"customer filter"_s, kListLimitMs, false,
         [c, f](QRandomGenerator &rng) {
             return query(c, SqlText("select * from QrMain  where Moshtariid=", pick(rng, f->customers), "   order  by  id desc  "),
                          u"MoshtariName");
         }},
        {u"goods filter"_s, kListLimitMs, false,
         [c, f](QRandomGenerator &rng) {
             return query(c, SqlText("select * from QrMain  where Kalaid=", pick(rng, f->goods), "   order  by  id desc  "),
                          u"MoshtariName");
         }},
        {u"open-ticket recall"_s, kLookupLimitMs, false,
         [c, f, open](QRandomGenerator &rng) {
             const auto &[plateIndex, day] = pick(rng, open);
             return query(c, recallText(f->plates.at(plateIndex).number, day), u"Firstw");
         }},
        {u"fixed-weight lookup"_s, kLookupLimitMs, false,
         [c, f](QRandomGenerator &rng) {
             return query(c, SqlText("select * from QrFixWeight where   PelakID=", pick(rng, f->fixedPlates)),
                          u"EmptyWeight");
         }},
        {u"ticket save"_s, kSaveLimitMs, true,
         [f, saved](QRandomGenerator &rng) {
             const Plate *plate = nullptr;
             do {
                 plate = &pick(rng, f->plates);
             } while (saved->contains(plate->number));
             saved->insert(plate->number);
             return saveTicket(*f, *plate, rng);
         }},
    };
}

struct SizeResult
{
    qint64 tickets = 0;
    double buildSeconds = 0;
    qint64 fileBytes = 0;
    qint64 logRows = 0;
    QVector<Figures> figures;
    // Over every timed save.
    int fewestCommits = 0;
    int mostCommits = 0;
    QString durability;
};

// As the goal line below states: queries are held to growth too, a save only to its limit.
Goal goal(const Operation &operation)
{
    if (operation.save)
        return {operation.limitMs, std::nullopt};
    return {operation.limitMs, kGrowthLimit};
}

std::optional<SizeResult> measure(qint64 tickets, int runs, int sharedDays, const QString &keep,
                                  const QStringList &trials, QString *error)
{
    std::optional<QTemporaryDir> temporary;
    const auto prepared = prepareHome(keep, tickets, temporary, error);
    if (!prepared)
        return std::nullopt;
    const QString &home = *prepared;

    QTextStream out(stdout);
    out << "Building " << QLocale(QLocale::English).toString(tickets) << " tickets in " << home << " ..." << Qt::endl;
    const auto fixture = build(home, tickets, Load{.trials = trials}, error);
    if (!fixture)
        return std::nullopt;
    for (const QString &statement : trials)
        out << "  tried: " << statement << Qt::endl;
    out << (fixture->reused ? "  kept from an earlier run, built in " : "  built in ")
        << QString::number(fixture->buildSeconds, 'f', 1) << " s" << Qt::endl;

    Engine engine;
    if (!engine.open(fixture->file, error))
        return std::nullopt;
    const QVector<Operation> ops = operations(*fixture, sharedDays);
    // One generator per operation, seeded alike at every count, so each draws the same keys.
    QVector<QRandomGenerator> rngs;
    for (int i = 0; i < ops.size(); ++i)
        rngs.append(QRandomGenerator(kSeed + quint32(i)));
    QVector<QVector<double>> times(ops.size());
    QVector<QVector<double>> engineTimes(ops.size());
    QVector<QVector<int>> rows(ops.size());
    QVector<int> commits;
    // Interleaved passes, so that no operation has the cache to itself; the first is a warm-up.
    for (int pass = 0; pass <= runs; ++pass) {
        for (int i = 0; i < ops.size(); ++i) {
            const Sample sample = ops.at(i).run(rngs[i]);
            if (sample.ms < 0) {
                *error = ops.at(i).name + u": "_s + sample.error;
                Store::closeAll();
                return std::nullopt;
            }
            std::optional<EngineRun> raw;
            if (!ops.at(i).save && !(raw = engine.run(sample.sql, kRowsRead, error))) {
                Store::closeAll();
                return std::nullopt;
            }
            if (pass > 0 && raw)
                engineTimes[i].append(raw->ms);
            if (pass > 0) {
                times[i].append(sample.ms);
                rows[i].append(sample.rows);
                if (ops.at(i).save)
                    commits.append(sample.commits);
            }
        }
    }
    SizeResult result;
    result.durability = durability(fixture->connection);
    Store::closeAll();

    result.tickets = fixture->tickets;
    result.buildSeconds = fixture->buildSeconds;
    result.fileBytes = QFileInfo(fixture->file).size();
    result.logRows = fixture->logRows;
    if (!commits.isEmpty()) {
        result.fewestCommits = *std::min_element(commits.begin(), commits.end());
        result.mostCommits = *std::max_element(commits.begin(), commits.end());
    }
    for (int i = 0; i < ops.size(); ++i) {
        QVector<double> &t = times[i];
        QVector<int> &r = rows[i];
        std::sort(t.begin(), t.end());
        std::sort(r.begin(), r.end());
        Figures figures{ops.at(i).name, goal(ops.at(i)), t.at(t.size() / 2), percentile(t, 0.95), t.first(),
                        r.at(r.size() / 2), std::nullopt};
        QVector<double> &e = engineTimes[i];
        if (!e.isEmpty()) {
            std::sort(e.begin(), e.end());
            figures.engineMs = e.at(e.size() / 2);
        }
        result.figures.append(figures);
    }
    return result;
}

void print(const QVector<SizeResult> &results)
{
    QTextStream out(stdout);
    const QLocale english(QLocale::English);
    const SizeResult &base = results.first();
    const SizeResult &large = results.last();
    const bool compare = results.size() > 1;

    QVector<SizeFigures> table;
    for (const SizeResult &r : results)
        table.append({r.tickets, r.figures});
    printFigures(out,
                 u"Times in ms over the measured runs (rows: median of the rows the store fetched; engine: the same "
                 "SQL through libsqlite3, reading every column of up to %1 rows)."_s.arg(kRowsRead),
                 20, table);

    out << Qt::endl
        << "Goal at " << english.toString(large.tickets) << " tickets: a recall or fixed-weight lookup at most "
        << kLookupLimitMs << " ms, the list and each filter at most " << kListLimitMs << " ms";
    if (compare)
        out << ", and a query that fetched the same rows at both counts at most " << kGrowthLimit << "x its "
            << english.toString(base.tickets) << "-ticket median";
    out << "; a ticket save at most " << kSaveLimitMs
        << " ms, as one durable commit with its sealed log and audit rows." << Qt::endl << Qt::endl;
    for (const SizeResult &r : results) {
        out << english.toString(r.tickets).rightJustified(12) << " tickets: built in "
            << QString::number(r.buildSeconds, 'f', 1) << " s, database file "
            << QString::number(double(r.fileBytes) / (1024.0 * 1024.0), 'f', 1) << " MiB, "
            << english.toString(r.logRows) << " weighing log rows" << Qt::endl;
        const bool single = r.fewestCommits == 1 && r.mostCommits == 1;
        out << QString().leftJustified(12) << "          commits per ticket save: " << r.fewestCommits;
        if (r.mostCommits != r.fewestCommits)
            out << " to " << r.mostCommits;
        out << " (" << r.durability << ")" << (single ? "   met" : "   MISSED (not one commit)") << Qt::endl;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Times the record store's queries and ticket save at several ticket counts."_s);
    parser.addHelpOption();
    Bench::addSizeOptions(parser, 21);
    parser.addOption({u"try"_s, u"SQL run on each database once it is built, to try a schema change (repeatable)."_s,
                      u"SQL"_s});
    parser.process(app);

    QTextStream err(stderr);
    const auto options = Bench::readSizeOptions(parser, err);
    if (!options)
        return 2;
    const QVector<qint64> &sizes = options->sizes;
    const int runs = options->runs;

    // Every count has at least this many whole days (a day holds at most 350 tickets).
    const int sharedDays = int(std::max<qint64>(1, sizes.first() / 350));
    QVector<SizeResult> results;
    for (const qint64 size : std::as_const(sizes)) {
        QString error;
        const auto result = measure(size, runs, sharedDays, parser.value(u"keep"_s), parser.values(u"try"_s), &error);
        if (!result) {
            err << "At " << size << " tickets: " << error << Qt::endl;
            return 1;
        }
        results.append(*result);
    }
    print(results);
    return 0;
}
