// How long the screens' queries and a ticket save take through the record store,
// on databases the program itself created, at a small and a large ticket count, each
// query beside the same SQL on the raw engine; with --server the same databases
// copied onto a PostgreSQL server, beside SQLite's figures; and the latency of saves
// while several stations save at once, each a process of its own. Prints figures
// only; the goals are judged here, never asserted in a test.

#include "engine.h"
#include "fixture.h"
#include "report.h"

#include "core/config/apppaths.h"
#include "core/station/startup.h"
#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/recordset.h"
#include "core/store/sqltext.h"
#include "core/store/seal.h"
#include "core/store/serversetup.h"
#include "core/config/settings.h"
#include "core/base/shamsi.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QThread>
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

// Benchmarks the record store against the raw engine at each ticket count given. For each count a
// fixture database is built, and with --server it is also copied to PostgreSQL. measure then runs
// every Operation from operations in interleaved passes, timing it through RecordSet and, for
// queries, running the same SQL through Engine. saveTicket times a first weighing and, on SQLite,
// counts its commits with a commit hook. After the timed passes, measureStations starts this same
// program again as several --station children that wait on a go file and then save at once;
// measureSealedByServer repeats that with the server sealing. print lays out every table and goal
// line at the end from the limits declared here.
constexpr int kRowsRead = 100;

// A lookup by key (recall, fixed weight) and a list or filter until its rows are read.
constexpr double kLookupLimitMs = 1.0;
constexpr double kListLimitMs = 50.0;
// A query's median at the largest count may be at most this many times its median at the first
// count; saves are not held to this.
constexpr double kGrowthLimit = 3.0;
// The limit for a ticket save; the printed goal also asks for a single commit per save.
constexpr double kSaveLimitMs = 20.0;

// One timed run: milliseconds and the rows the store fetched, or an error.
struct Sample
{
    // Stays -1 on every early return with an error, which is how callers tell a failed run from a
    // timed one.
    double ms = -1;
    int rows = 0;
    int commits = 0; // write transactions the store's connection committed
    QString sql;     // what a query ran, for the engine to run too
    QString error;
};

// Commits are counted by SQLite itself on the store's own connection, so a save that
// split into several transactions (each one a sync) would show here.
int committed = 0;

// Commit hook that saveTicket installs on SQLite connections; it only counts, in the global
// committed.
int countCommit(void *)
{
    ++committed;
    return 0; // let it commit
}

// Reaches the sqlite3 handle under the store's connection. It returns null with error set when the
// connection cannot open or is not SQLite.
sqlite3 *handleOf(const QString &connection, QString *error)
{
    const QSqlDatabase db = Store::database(connection, error);
    if (!db.isOpen())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt's SQLite driver hands out its handle as a QVariant typed sqlite3*. Checking the type name
    // first keeps another driver's handle from being cast.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        *error = u"The store's connection is not SQLite"_s;
        return nullptr;
    }
    // The variant holds the pointer itself, so its data is read as a pointer to a sqlite3 pointer.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// How the store's connection makes a commit durable.
QString durability(const QString &connection)
{
    QString error;
    const QSqlDatabase db = Store::database(connection, &error);
    // When the connection cannot open, its error text is returned in place of the settings.
    if (!db.isOpen())
        return error;
    QStringList settings;
    QSqlQuery query(db);
    const bool server = Store::Dialect::of(db).isServer();
    const QStringList names = server ? QStringList{u"fsync"_s, u"synchronous_commit"_s, u"shared_buffers"_s}
                                     : QStringList{u"journal_mode"_s, u"synchronous"_s};
    for (const QString &name : names) {
        if (query.exec((server ? u"SHOW "_s : u"PRAGMA "_s) + name) && query.next())
            settings.append(name + u'=' + query.value(0).toString());
    }
    return settings.join(u", "_s);
}

// The database's size on disk: the file, or what the server holds for it.
qint64 databaseBytes(const Fixture &fixture)
{
    // A SQLite fixture has a file and a server fixture has none, which is how the two are told
    // apart here and in measure.
    if (!fixture.file.isEmpty())
        return QFileInfo(fixture.file).size();
    QString error;
    QSqlQuery query(Store::database(fixture.connection, &error));
    if (query.exec(u"SELECT pg_database_size(current_database())"_s) && query.next())
        return query.value(0).toLongLong();
    // Returns -1 when the size query fails.
    return -1;
}

// One named thing to time: its limit in ms, whether it is a save, and the function that runs it
// once with its own generator. A save gets no engine run and no growth goal, and its commits are
// counted.
struct Operation
{
    QString name;
    double limitMs = kListLimitMs;
    bool save = false;
    std::function<Sample(QRandomGenerator &)> run;
};

// A fresh record set on the text, reading up to the first hundred rows by column name;
// a list opened as the main window opens it, as a window on its rows.
enum class Open { Whole, Window };

// Times opening the SQL, walking up to kRowsRead rows and destroying the record set; the inner
// scope makes the destruction happen before the clock is read. A row whose ID or named column
// holds no valid value is an error, so a query that does not fetch those columns fails instead of
// timing less work.
Sample query(const QString &connection, const SqlText &sql, QStringView column, Open how = Open::Window)
{
    Sample sample;
    sample.sql = sql.toString();
    QElapsedTimer timer;
    timer.start();
    {
        RecordSet records;
        if (!(how == Open::Window ? records.openWindow(connection, sql) : records.open(connection, sql))) {
            sample.error = records.errorString();
            return sample;
        }
        records.moveFirst();
        int read = 0;
        for (; read < kRowsRead && records.hasCurrent(); ++read) {
            if (!records.value(u"ID").isValid() || !records.value(column).isValid()) {
                sample.error = u"Row %1 of \"%2\" lacks a value"_s.arg(read).arg(sql.toString());
                return sample;
            }
            records.moveNext();
        }
        // Counts the rows actually read, which is fewer than kRowsRead when the query matches
        // fewer.
        sample.rows = read;
    }
    sample.ms = double(timer.nsecsElapsed()) / 1e6;
    return sample;
}

// The open-ticket recall by plate and day, shared by the recall operation and saveTicket so that
// both time the same text.
SqlText recallText(qint32 plate, qint32 day)
{
    SqlText sql("select * from TblMain where Khodroid=");
    sql << plate << " and Tarikh=" << day << " and Compelet=" << "0";
    return sql;
}

// A truck's first weighing with the masters it names.
struct NewTicket
{
    qint32 day = 0;
    Plate plate;
    int goods = 0, customer = 0, driver = 0, origin = 0, destination = 0;
    int weight = 0;
};

// The first weighing of a truck with no open ticket today, as the ticket screen saves
// it: the recall of its open ticket, then the new ticket with its sealed log and audit
// rows. On SQLite the commits the store's connection made are counted.
Sample saveTicket(const QString &connection, const NewTicket &ticket)
{
    // The day as text goes into Datefw; the day number itself goes into Tarikh.
    const QString dayText = ShamsiFuction::ShamsiText(ticket.day);
    Sample sample;
    sqlite3 *handle = nullptr;
    // Only SQLite gives a handle to hook, so on a server the commit count stays 0.
    if (!Store::Dialect::of(connection).isServer()) {
        handle = handleOf(connection, &sample.error);
        if (!handle)
            return sample;
        sqlite3_commit_hook(handle, countCommit, nullptr);
    }
    // committed is global, so this save's commits are the difference across it.
    const int commitsBefore = committed;
    QElapsedTimer timer;
    // The clock starts after the hook is set, so only the recall and the save itself are timed.
    timer.start();
    {
        RecordSet records;
        if (!records.open(connection, recallText(ticket.plate.number, ticket.day))) {
            sample.error = records.errorString();
            return sample;
        }
        // A plate with a ticket already open today is reported as an error rather than timed as a
        // first weighing.
        if (!records.isEmpty()) {
            sample.error = u"Plate %1 already has an open ticket"_s.arg(ticket.plate.number);
            return sample;
        }
        records.addNew();
        // Every column the new ticket gets, set in this order; the first setValue that fails ends
        // the save with the record set's error.
        const std::pair<QStringView, QVariant> values[] = {
            {u"Tarikh", ticket.day},
            {u"Kalaid", ticket.goods},
            {u"Moshtariid", ticket.customer},
            {u"Ranandeid", ticket.driver},
            {u"Mabdaid", ticket.origin},
            {u"Maghsadid", ticket.destination},
            {u"Karbarid", 1},
            {u"Khodroid", ticket.plate.number},
            {u"Khodroharf", ticket.plate.letter},
            {u"Khodrotypeid", ticket.plate.typeId},
            {u"Tarefe", ticket.plate.tarefe},
            {u"Firstw", ticket.weight},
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
        // The rows the record set fetched, reported beside the query figures.
        sample.rows = records.fetchedCount();
    }
    sample.ms = double(timer.nsecsElapsed()) / 1e6;
    // Taken after update, so a save that split into several transactions shows a count above 1.
    sample.commits = committed - commitsBefore;
    if (handle)
        sqlite3_commit_hook(handle, nullptr, nullptr);
    return sample;
}

// Fills a NewTicket on the fixture's last day with masters drawn from the fixture. The weight runs
// from 7000 to 36,999 kg, since bounded(30000) returns 0 to 29,999. Origin and destination are
// drawn separately, so they may differ.
Sample saveTicket(const Fixture &fixture, const Plate &plate, QRandomGenerator &rng)
{
    return saveTicket(fixture.connection,
                      {fixture.days.last(), plate, pick(rng, fixture.goods), pick(rng, fixture.customers),
                       pick(rng, fixture.drivers), pick(rng, fixture.places), pick(rng, fixture.places),
                       7000 + int(rng.bounded(30000))});
}

// Keys drawn from what both ticket counts hold alike, so that a query reads the same rows
// at each: the first sharedDays days are the same tickets at every count, as are the
// masters and the fixed weights.
QVector<Operation> operations(const Fixture &fixture, int sharedDays)
{
    // The lambdas capture c by value and f as a pointer, so the fixture must outlive the returned
    // operations, as it does across measure.
    const QString &c = fixture.connection;
    const Fixture *f = &fixture;
    // Takes the first sharedDays days, or all of them when the fixture has fewer.
    const QVector<qint32> days = fixture.days.first(std::min<qsizetype>(sharedDays, fixture.days.size()));
    QVector<std::pair<int, qint32>> open;
    for (const auto &ticket : fixture.openTickets) {
        // Keeps only open tickets dated within the shared days, so the recall finds the same
        // ticket at every count; if none qualify, every open ticket is used.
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
             // Picks an id from 1 to sharedIds, since bounded(n) gives 0 to n-1.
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
             // Only the first ten customers in the fixture's list are drawn, so it must hold at
             // least ten; the day is one of the shared days.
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
             // Opened whole rather than as a window, and held to the lookup limit.
             return query(c, recallText(f->plates.at(plateIndex).number, day), u"Firstw", Open::Whole);
         }},
        {u"fixed-weight lookup"_s, kLookupLimitMs, false,
         [c, f](QRandomGenerator &rng) {
             // The plate comes from fixedPlates and the value is checked in EmptyWeight; like the
             // recall, the set is opened whole.
             return query(c, SqlText("select * from QrFixWeight where   PelakID=", pick(rng, f->fixedPlates)),
                          u"EmptyWeight", Open::Whole);
         }},
        {u"ticket save"_s, kSaveLimitMs, true,
         [f, saved](QRandomGenerator &rng) {
             const Plate *plate = nullptr;
             // Draws again until a plate comes up that is neither open today nor already saved by
             // this operation, then records it, so no save finds its own open ticket.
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
    double buildSeconds = 0; // on a server: the copy from the database file
    bool reused = false;
    qint64 databaseBytes = 0;
    qint64 logRows = 0;
    QVector<Figures> figures;
    // Over every timed save; SQLite only.
    int fewestCommits = 0;
    int mostCommits = 0;
    QString durability;
};

// As the goal line below states: queries are held to growth too, a save only to its limit.
Goal goal(const Operation &operation)
{
    // A save has no growth limit; only its fixed limit applies.
    if (operation.save)
        return {operation.limitMs, std::nullopt};
    return {operation.limitMs, kGrowthLimit};
}

// Every operation on the fixture's database, interleaved over the runs.
std::optional<SizeResult> measure(const Fixture &fixture, int runs, int sharedDays, QString *error)
{
    Engine engine;
    // An empty file means the fixture lives on a server, and the engine then opens through the
    // same connection.
    const bool server = fixture.file.isEmpty();
    if (!(server ? engine.openServer(fixture.connection, error) : engine.open(fixture.file, error)))
        return std::nullopt;
    const QVector<Operation> ops = operations(fixture, sharedDays);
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
            // Each operation draws with its own generator, in turn, pass after pass.
            const Sample sample = ops.at(i).run(rngs[i]);
            // A failed run stops the whole measure, and every connection is closed before
            // returning so that none stays open.
            if (sample.ms < 0) {
                *error = ops.at(i).name + u": "_s + sample.error;
                Store::closeAll();
                return std::nullopt;
            }
            std::optional<EngineRun> raw;
            // Queries then run the same SQL on the raw engine for up to kRowsRead rows; saves skip
            // this, leaving raw empty.
            if (!ops.at(i).save && !(raw = engine.run(sample.sql, kRowsRead, error))) {
                Store::closeAll();
                return std::nullopt;
            }
            // Pass 0 runs everything but records nothing.
            if (pass > 0 && raw)
                engineTimes[i].append(raw->ms);
            if (pass > 0) {
                times[i].append(sample.ms);
                rows[i].append(sample.rows);
                // Commits are kept only on SQLite, the only engine where saveTicket hooks them.
                if (ops.at(i).save && !server)
                    commits.append(sample.commits);
            }
        }
    }
    engine.close();
    SizeResult result;
    // Read before closeAll, since both open the store's connection again.
    result.durability = durability(fixture.connection);
    result.databaseBytes = databaseBytes(fixture);
    Store::closeAll();

    result.tickets = fixture.tickets;
    result.buildSeconds = fixture.buildSeconds;
    result.reused = fixture.reused;
    result.logRows = fixture.logRows;
    if (!commits.isEmpty()) {
        result.fewestCommits = *std::min_element(commits.begin(), commits.end());
        result.mostCommits = *std::max_element(commits.begin(), commits.end());
    }
    for (int i = 0; i < ops.size(); ++i) {
        QVector<double> &t = times[i];
        QVector<int> &r = rows[i];
        std::sort(t.begin(), t.end());
        std::sort(r.begin(), r.end());
        // Builds each operation's figures from its sorted runs: the median at index size/2 (10
        // runs give index 5), p95, the fastest run, the median row count, and the engine's median
        // when the operation had one.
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

// Saves made while several stations save at once, each station a process of its own.
struct StationsResult
{
    qint64 tickets = 0;
    int stations = 0;
    QVector<double> times; // ms of every save that went in, sorted
    // Lines the stations reported as failed saves; firstFailure keeps the text of the first.
    int failed = 0;
    QString firstFailure;
    double seconds = 0; // from the start signal until the last station was done
    QString sealing;    // who sealed: empty for the stations' key file
};

// One station of the stations phase: waits for the go file, then saves `saves` first
// weighings on plates from firstPlate on, printing "ms T" per save or "failed TEXT".
int runStation(const QStringList &arguments)
{
    // HOME GO SAVES FIRST_PLATE DAY GOODS CUSTOMER DRIVER PLACE TYPE
    QTextStream out(stdout);
    // Takes ten positional values, in the order listed above; any other count exits with 2 before
    // a database is touched.
    if (arguments.size() != 10) {
        QTextStream(stderr) << "--station takes 10 values" << Qt::endl;
        return 2;
    }
    // Each station prepares the databases of the home the parent passed, so all the stations save
    // into the parent's fixture.
    AppPaths::setHome(arguments.at(0));
    if (const auto prepared = Startup::prepareDatabases(); !prepared) {
        QTextStream(stderr) << prepared.failure().text << Qt::endl;
        return 2;
    }
    const QString connection = Startup::businessConnection();
    const int saves = arguments.at(2).toInt();
    const qint32 firstPlate = arguments.at(3).toInt();
    NewTicket ticket;
    ticket.day = arguments.at(4).toInt();
    ticket.goods = arguments.at(5).toInt();
    ticket.customer = arguments.at(6).toInt();
    ticket.driver = arguments.at(7).toInt();
    ticket.origin = ticket.destination = arguments.at(8).toInt();
    ticket.plate.letter = u"ب"_s;
    ticket.plate.typeId = arguments.at(9).toInt();
    ticket.plate.tarefe = 50000;
    // "ready" tells the parent that this station has prepared its databases and is waiting.
    out << "ready" << Qt::endl;
    while (!QFile::exists(arguments.at(1)))
        QThread::usleep(500);
    for (int n = 0; n < saves; ++n) {
        // Uses one plate per save, from firstPlate on, so no plate repeats within the station.
        ticket.plate.number = firstPlate + n;
        ticket.weight = 7000 + n;
        const Sample sample = saveTicket(connection, ticket);
        if (sample.ms >= 0)
            out << "ms " << sample.ms << '\n';
        else
            out << "failed " << sample.error.simplified() << '\n';
    }
    // The parent reads this output only after the process has finished, so one flush at the end is
    // enough.
    out.flush();
    Store::closeAll();
    return 0;
}

std::optional<StationsResult> measureStations(const Fixture &fixture, const QString &home, int stations, int saves,
                                              QString *error)
{
    StationsResult result;
    result.tickets = fixture.tickets;
    result.stations = stations;
    qint32 firstPlate = 0;
    {
        const QSqlDatabase db = Store::database(fixture.connection, error);
        if (!db.isOpen())
            return std::nullopt;
        QSqlQuery query(db);
        // The highest plate number in any ticket so far.
        if (!query.exec(u"SELECT MAX(Khodroid) FROM tblMain"_s) || !query.next()) {
            *error = query.lastError().text();
            return std::nullopt;
        }
        // Past every plate so far, so no station finds an open ticket of its own.
        firstPlate = query.value(0).toInt() + 1;
    }
    // The parent closes its connections before the stations open theirs.
    Store::closeAll();

    QTemporaryDir signal;
    const QString go = signal.filePath(u"go"_s);
    std::vector<std::unique_ptr<QProcess>> children;
    // Station i gets plates from firstPlate + i × saves on, so the ranges never overlap:
    // firstPlate 5000 with 4 stations and 250 saves gives 5000, 5250, 5500 and 5750.
    for (int i = 0; i < stations; ++i) {
        auto child = std::make_unique<QProcess>();
        // Each child's standard error goes straight to this process's, while its standard output
        // is kept for parsing.
        child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->start(QCoreApplication::applicationFilePath(),
                     {u"--station"_s, home, go, QString::number(saves), QString::number(firstPlate + i * saves),
                      QString::number(fixture.days.last()), QString::number(fixture.goods.first()),
                      QString::number(fixture.customers.first()), QString::number(fixture.drivers.first()),
                      QString::number(fixture.places.first()), QString::number(fixture.plates.first().typeId)});
        children.push_back(std::move(child));
    }
    // Waits for each child's ready line in turn, up to 60 s per wait, before any child is let go.
    for (auto &child : children) {
        while (!child->canReadLine()) {
            if (!child->waitForReadyRead(60000)) {
                *error = u"A station did not get ready"_s;
                return std::nullopt;
            }
        }
        // The ready line is consumed so it is not parsed later as a save.
        child->readLine();
    }
    QElapsedTimer timer;
    timer.start();
    // Creating the go file is the start signal. The clock starts just before it, so the children's
    // start-up and preparation are not timed; the temporary QFile closes at the end of the
    // statement.
    QFile(go).open(QIODevice::WriteOnly);
    for (auto &child : children) {
        // Allows up to 30 minutes per station; a timeout or a non-zero exit fails the whole phase.
        if (!child->waitForFinished(30 * 60 * 1000) || child->exitCode() != 0) {
            *error = u"A station failed"_s;
            return std::nullopt;
        }
    }
    result.seconds = double(timer.nsecsElapsed()) / 1e9;
    for (auto &child : children) {
        // "ms T" lines become times, "failed TEXT" lines are counted with the first one's text
        // kept, and any other line is ignored.
        for (const QByteArray &line : child->readAllStandardOutput().split('\n')) {
            if (line.startsWith("ms "))
                result.times.append(line.mid(3).toDouble());
            else if (line.startsWith("failed ")) {
                if (result.failed++ == 0)
                    result.firstFailure = QString::fromUtf8(line.mid(7));
            }
        }
    }
    // Sorted so that percentile and last() give the percentiles and the slowest save.
    std::sort(result.times.begin(), result.times.end());
    return result;
}

// Sets the fixture's server database up to seal on the server (importing the key its
// rows were sealed with), points the station folder at a station login, measures,
// then puts the folder back; the roles go when the measure is done.
std::optional<StationsResult> measureSealedByServer(const Fixture &fixture, const QString &home, int stations, int saves,
                                                    QString *error)
{
    AppPaths::setHome(home);
    // Role names carry this process's id, so benches running at once on the same server do not
    // share roles.
    const QString stem = u"wbbench_%1_"_s.arg(QCoreApplication::applicationPid());
    const ServerSetup::Roles roles{stem + u"owner"_s, stem + u"station"_s, stem + u"maint"_s};
    const QString login = stem + u"login"_s;
    // Without the key file's key nothing is set up and the phase fails.
    const auto key = Seal::loadKey(Seal::keyFile());
    if (!key) {
        *error = key.failure().text;
        return std::nullopt;
    }
    const QString admin = u"bench-setup"_s;
    // Runs work on a connection named admin that exists only for the call. The connection is
    // closed and its QSqlDatabase goes out of scope before removeDatabase, because Qt warns when a
    // connection still in use is removed.
    const auto runAsAdmin = [&](const std::function<bool(QSqlDatabase &)> &work) {
        bool done = false;
        {
            QSqlDatabase db = Store::openNamed(fixture.connection, admin, error);
            done = db.isOpen() && work(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(admin);
        return done;
    };
    const bool ready = runAsAdmin([&](QSqlDatabase &db) {
        const auto done = ServerSetup::run(db, roles, *key);
        if (!done) {
            *error = done.failure().logText();
            return false;
        }
        QSqlQuery query(db);
        // A login role that is a member of the station role, so the stations log in with only the
        // station role's rights.
        if (!query.exec(u"CREATE ROLE %1 LOGIN IN ROLE %2"_s.arg(login, roles.station))) {
            *error = query.lastError().text();
            return false;
        }
        return true;
    });
    // The configured database user, restored after the stations and made the new owner during
    // cleanup.
    const QString user = Settings::databaseUser.value();
    std::optional<StationsResult> result;
    if (ready) {
        Settings::databaseUser.setValue(login);
        QFile::rename(Seal::keyFile(), Seal::keyFile() + u".aside"_s); // no station holds one
        result = measureStations(fixture, home, stations, saves, error);
        // The key file and the user are put back whether or not the stations succeeded.
        QFile::rename(Seal::keyFile() + u".aside"_s, Seal::keyFile());
        Settings::databaseUser.setValue(user);
        if (result)
            result->sealing = u"server"_s;
    }
    // Closes this process's connections before the roles are dropped.
    Store::closeAll();
    // The database goes with the fixture; roles are the whole server's.
    runAsAdmin([&](QSqlDatabase &db) {
        QSqlQuery query(db);
        // Whatever the owner role holds passes to the configured user before the roles are
        // dropped; failures of these cleanup statements are ignored.
        query.exec(u"REASSIGN OWNED BY %1 TO %2"_s.arg(roles.owner, user));
        // Drops the roles in this order, the login first and the owner last.
        for (const QString &role : {login, roles.maintenance, roles.station, roles.owner}) {
            query.exec(u"DROP OWNED BY "_s + role);
            query.exec(u"DROP ROLE "_s + role);
        }
        return true;
    });
    return result;
}

struct EngineResults
{
    QString name;
    QVector<SizeResult> sizes;
    QVector<StationsResult> stations;
};

void printSizes(QTextStream &out, const EngineResults &engine)
{
    const QLocale english(QLocale::English);
    for (const SizeResult &r : engine.sizes) {
        out << english.toString(r.tickets).rightJustified(12) << " tickets on " << engine.name << ": "
            << (engine.name == u"SQLite"_s ? "built" : "copied from the database file") << " in "
            << QString::number(r.buildSeconds, 'f', 1) << " s" << (r.reused ? " (kept from an earlier run)" : "")
            << ", database " << QString::number(double(r.databaseBytes) / (1024.0 * 1024.0), 'f', 1) << " MiB, "
            << english.toString(r.logRows) << " weighing log rows when built" << Qt::endl;
        // Prints the durability settings on the line below the count, indented past its columns.
        out << QString().leftJustified(12) << "          " << r.durability;
        if (r.mostCommits > 0) {
            // The line reads met only when every timed save made exactly one commit.
            const bool single = r.fewestCommits == 1 && r.mostCommits == 1;
            out << "; commits per ticket save: " << r.fewestCommits;
            if (r.mostCommits != r.fewestCommits)
                out << " to " << r.mostCommits;
            out << (single ? "   met" : "   MISSED (not one commit)");
        }
        out << Qt::endl;
    }
}

void print(const QVector<EngineResults> &engines)
{
    QTextStream out(stdout);
    const QLocale english(QLocale::English);
    // base and large are the first engine's first and last counts; the goal line quotes their
    // ticket counts.
    const QVector<SizeResult> &results = engines.first().sizes;
    const SizeResult &base = results.first();
    const SizeResult &large = results.last();
    // The growth goal is printed only when more than one count was measured.
    const bool compare = results.size() > 1;

    for (const EngineResults &engine : engines) {
        QVector<SizeFigures> table;
        for (const SizeResult &r : engine.sizes)
            table.append({r.tickets, r.figures});
        printFigures(out,
                     u"%1: times in ms over the measured runs (rows: median of the rows read, lists through a window as the "
                     "main window reads them; engine: "
                     "the same SQL %2, reading every column of up to %3 rows)."_s
                         .arg(engine.name,
                              engine.name == u"SQLite"_s ? u"through libsqlite3"_s
                                                         : u"as a forward-only query through Qt's driver"_s)
                         .arg(kRowsRead),
                     20, table);
    }

    if (engines.size() > 1) {
        out << Qt::endl << "Both engines, median and p95 in ms:" << Qt::endl;
        QString header = u"operation"_s.leftJustified(20);
        QString under = QString().leftJustified(20);
        for (const SizeResult &r : results) {
            // Each count's header spans every engine's median and p95 cells plus the ratio cell:
            // with two engines that is 2 × (18 + 8) + 8 = 60 columns.
            header += cell(english.toString(r.tickets) + u" tickets"_s, int(engines.size()) * (18 + 8) + 8);
            for (const EngineResults &engine : engines)
                under += cell(engine.name + u" median"_s, 18) + cell(u"p95"_s, 8);
            under += cell(u"ratio"_s, 8);
        }
        out << header << Qt::endl << under << Qt::endl;
        for (int i = 0; i < base.figures.size(); ++i) {
            QString line = base.figures.at(i).name.leftJustified(20);
            for (int size = 0; size < results.size(); ++size) {
                for (const EngineResults &engine : engines) {
                    const Figures &fig = engine.sizes.at(size).figures.at(i);
                    line += cell(ms(fig.median), 18) + cell(ms(fig.p95), 8);
                }
                // The last engine's median over the first's, with the divisor floored at 1e-6 ms
                // so a zero median does not divide by zero; 2.4 ms over 0.8 ms prints 3.00.
                const double ratio = engines.last().sizes.at(size).figures.at(i).median
                    / std::max(engines.first().sizes.at(size).figures.at(i).median, 1e-6);
                line += cell(QString::number(ratio, 'f', 2), 8);
            }
            out << line << Qt::endl;
        }
        out << "(ratio: " << engines.last().name << "'s median over " << engines.first().name << "'s)" << Qt::endl;
    }

    out << Qt::endl
        << "Goal at " << english.toString(large.tickets) << " tickets: a recall or fixed-weight lookup at most "
        << kLookupLimitMs << " ms, the list and each filter at most " << kListLimitMs << " ms";
    if (compare)
        out << ", and a query that fetched the same rows at both counts at most " << kGrowthLimit << "x its "
            << english.toString(base.tickets) << "-ticket median";
    out << "; a ticket save at most " << kSaveLimitMs
        << " ms, as one durable commit with its sealed log and audit rows." << Qt::endl << Qt::endl;
    for (const EngineResults &engine : engines)
        printSizes(out, engine);

    if (engines.first().stations.isEmpty())
        return;
    out << Qt::endl
        << "Stations saving at once, each a process of its own saving first weighings back to back (the recall, "
           "then the ticket with its sealed log and audit rows); ms per save that went in:"
        << Qt::endl
        << u"engine"_s.leftJustified(18) << cell(u"tickets"_s, 12) << cell(u"stations"_s, 10) << cell(u"saves"_s, 8)
        << cell(u"failed"_s, 8) << cell(u"p50"_s, 9) << cell(u"p99"_s, 9) << cell(u"max"_s, 9)
        << cell(u"saves/s"_s, 9) << Qt::endl;
    QStringList failures;
    for (const EngineResults &engine : engines) {
        for (const StationsResult &r : engine.stations) {
            const bool any = !r.times.isEmpty();
            // The sealed-by-server row is shown as the engine name plus its sealing, for example
            // PostgreSQL+server.
            const QString name = r.sealing.isEmpty() ? engine.name : engine.name + u"+"_s + r.sealing;
            // saves/s divides the saves that went in by the seconds since the start signal,
            // floored at 1e-9 s. A row with no successful save prints "-" for its times.
            out << name.leftJustified(18) << cell(english.toString(r.tickets), 12)
                << cell(QString::number(r.stations), 10) << cell(QString::number(r.times.size()), 8)
                << cell(QString::number(r.failed), 8) << cell(any ? ms(percentile(r.times, 0.5)) : u"-"_s, 9)
                << cell(any ? ms(percentile(r.times, 0.99)) : u"-"_s, 9) << cell(any ? ms(r.times.last()) : u"-"_s, 9)
                << cell(QString::number(double(r.times.size()) / std::max(r.seconds, 1e-9), 'f', 1), 9) << Qt::endl;
            // Each row with failures adds a line after the table giving its first failure's text.
            if (r.failed > 0)
                failures.append(u"%1 at %2 tickets, first failure: %3"_s.arg(name, english.toString(r.tickets),
                                                                            r.firstFailure));
        }
    }
    for (const QString &failure : std::as_const(failures))
        out << failure << Qt::endl;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // A --station child's arguments are taken raw, before the parser sees them.
    if (arguments.size() > 1 && arguments.at(1) == u"--station"_s)
        return runStation(arguments.mid(2));

    QCommandLineParser parser;
    parser.setApplicationDescription(u"Times the record store's queries and ticket save at several ticket counts, "
                                     "on SQLite and, with --server, on PostgreSQL."_s);
    parser.addHelpOption();
    Bench::addSizeOptions(parser, 21);
    parser.addOption({u"try"_s, u"SQL run on each database once it is built, to try a schema change (repeatable)."_s,
                      u"SQL"_s});
    parser.addOption({u"server"_s,
                      u"Also on this PostgreSQL server (\"host=FOLDER;port=N\", as tools/pgserver.sh starts one; start "
                      "it durable to compare commits): each database is copied into wbbench_<tickets>."_s,
                      u"TEXT"_s});
    parser.addOption({u"stations"_s, u"Stations saving at once after the timed runs; 0 for none (4)."_s, u"N"_s,
                      u"4"_s});
    parser.addOption({u"station-saves"_s, u"Saves each station makes (250)."_s, u"N"_s, u"250"_s});
    parser.process(app);

    QTextStream err(stderr);
    QTextStream out(stdout);
    const auto options = Bench::readSizeOptions(parser, err);
    if (!options)
        return 2;
    const QVector<qint64> &sizes = options->sizes;
    const int runs = options->runs;
    const int stations = parser.value(u"stations"_s).toInt();
    const int stationSaves = parser.value(u"station-saves"_s).toInt();
    const QString keep = parser.value(u"keep"_s);
    std::optional<Store::Server> server;
    // serverNamed reads the --server text; a bad value ends the run with exit code 2, as bad size
    // options do.
    if (parser.isSet(u"server"_s)) {
        QString error;
        server = Bench::serverNamed(parser.value(u"server"_s), &error);
        if (!server) {
            err << error << Qt::endl;
            return 2;
        }
    }

    // Every count has at least this many whole days (a day holds at most 350 tickets).
    const int sharedDays = int(std::max<qint64>(1, sizes.first() / 350));
    // SQLite always comes first, and PostgreSQL second when a server is given; the ratio column
    // divides by the first.
    QVector<EngineResults> engines{{u"SQLite"_s, {}, {}}};
    if (server)
        engines.append({u"PostgreSQL"_s, {}, {}});
    for (const qint64 size : std::as_const(sizes)) {
        QString error;
        const auto fail = [&] {
            err << "At " << size << " tickets: " << error << Qt::endl;
            return 1;
        };
        std::optional<QTemporaryDir> temporary;
        // Without --keep, temporary holds this count's folder, and QTemporaryDir removes it when
        // the iteration ends.
        const auto home = prepareHome(keep, size, temporary, &error);
        if (!home)
            return fail();
        out << "Building " << QLocale(QLocale::English).toString(size) << " tickets in " << *home << " ..." << Qt::endl;
        // --try statements go to the build, which runs them on the database once it is built.
        const auto local = build(*home, size, Load{.trials = parser.values(u"try"_s)}, &error);
        if (!local)
            return fail();
        for (const QString &statement : parser.values(u"try"_s))
            out << "  tried: " << statement << Qt::endl;
        out << (local->reused ? "  kept from an earlier run, built in " : "  built in ")
            << QString::number(local->buildSeconds, 'f', 1) << " s" << Qt::endl;

        std::optional<QTemporaryDir> serverTemporary;
        std::optional<Fixture> remote;
        QString serverHome;
        if (server) {
            // The station folder on the server beside the fixture's own when kept.
            if (keep.isEmpty()) {
                // Without --keep the server's station folder is a temporary one that lives through
                // this count; with --keep it sits beside the kept folder, with -server added to
                // its name.
                serverTemporary.emplace();
                serverHome = serverTemporary->path();
            } else {
                serverHome = *home + u"-server"_s;
            }
            out << "Copying it onto the server ..." << Qt::endl;
            // Copies the SQLite fixture onto the server; measure and the stations then use remote
            // for the second engine.
            remote = onServer(*local, *server, serverHome, &error);
            if (!remote)
                return fail();
            out << (remote->reused ? "  kept from an earlier run, copied in " : "  copied in ")
                << QString::number(remote->buildSeconds, 'f', 1) << " s" << Qt::endl;
        }

        for (int e = 0; e < engines.size(); ++e) {
            const Fixture &fixture = e == 0 ? *local : *remote;
            const QString &stationHome = e == 0 ? *home : serverHome;
            // Set per engine, so the store, measure and the stations all use that engine's station
            // folder.
            AppPaths::setHome(stationHome);
            out << "Timing on " << engines[e].name << " ..." << Qt::endl;
            const auto result = measure(fixture, runs, sharedDays, &error);
            if (!result)
                return fail();
            engines[e].sizes.append(*result);
            if (stations > 0) {
                out << "  " << stations << " stations saving at once ..." << Qt::endl;
                const auto together = measureStations(fixture, stationHome, stations, stationSaves, &error);
                if (!together)
                    return fail();
                engines[e].stations.append(*together);
            }
        }
        // The same stations once more, each logging in as a station role of a server that
        // seals: the figure beside the key file's.
        if (server && stations > 0 && keep.isEmpty()) {
            out << "  " << stations << " stations saving at once, sealed by the server ..." << Qt::endl;
            // Appended to the last engine's stations, which are the server's, so it prints as a
            // row of its own.
            const auto sealed = measureSealedByServer(*remote, serverHome, stations, stationSaves, &error);
            if (!sealed)
                return fail();
            engines.last().stations.append(*sealed);
        }
        // Without --keep, each count's server database is dropped once it has been measured.
        if (server && keep.isEmpty())
            dropOnServer(*server, size);
    }
    // Printing waits until every count is measured, since print compares figures across counts.
    print(engines);
    return 0;
}
