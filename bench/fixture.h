#pragma once

// A program folder whose business database holds a seeded, repeatable load of
// tickets and master data, shared by the benchmark programs.

#include "core/reports/reportengine.h"
#include "core/store/connection.h"

#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <optional>
#include <utility>

namespace Bench {

constexpr int kCustomers = 400;
constexpr int kGoods = 200;
constexpr int kDrivers = 300;
constexpr int kPlaces = 60;
constexpr int kVehicleTypes = 12;
constexpr int kPlates = 8000;
constexpr int kFixedPlates = 3000;
constexpr quint32 kSeed = 1403;

struct Plate
{
    qint32 number = 0;
    QString letter;
    int typeId = 0;
    double tarefe = 0;
};

struct Fixture
{
    QString connection;
    QString file;
    qint64 tickets = 0;
    qint64 lastId = 0;
    QVector<qint32> days;
    QVector<Plate> plates;
    QVector<int> customers, goods, drivers, places;
    QVector<std::pair<int, qint32>> openTickets; // plate index, day
    QVector<qint32> fixedPlates;
    QSet<qint32> platesOpenToday; // on the last day, where new tickets are saved
    qint64 logRows = 0;           // weighing log rows when built
    double buildSeconds = 0;
    bool reused = false; // a kept database of an earlier run, built with the same load
};

template<typename T>
const T &pick(QRandomGenerator &rng, const QVector<T> &values)
{
    return values.at(int(rng.bounded(int(values.size()))));
}

// Names of the master rows with code n; the code of customers.at(i) is i + 1.
QString customerName(int code);
QString goodsName(int code);

// The folder to build in: DIR/<tickets> when keep names DIR (a database already
// there is used again), else a new temporary folder held by *temporary.
std::optional<QString> prepareHome(const QString &keep, qint64 tickets, std::optional<QTemporaryDir> &temporary,
                                   QString *error);

// How a fixture is loaded beyond its ticket count.
struct Load
{
    // SQL run on the database once it is filled, each statement once.
    QStringList trials;
    // Every weighing sealed into the weighing log as the program writes it; without
    // it the tickets stand in the database with no log behind them.
    bool sealedLog = true;
    // Share of tickets left open after their first weighing, in percent.
    int openPercent = 2;
};

// A new program folder at home with both databases made by the program, filled with
// about this many tickets. The store's connections are left closed, so the measured
// ones open afresh. A database home already holds, built by an earlier run with the
// same load, is used as it is (tickets saved by benchmarks since included).
std::optional<Fixture> build(const QString &home, qint64 tickets, const Load &load, QString *error);

// The PostgreSQL server a benchmark compares with, from "host=FOLDER;port=N[;user=U]"
// (the user defaults to weighbridge); its database "weighbridge" must exist.
std::optional<Store::Server> serverNamed(const QString &text, QString *error);

// The local fixture's databases copied onto the server as an office moves them
// (ServerBackup::copyFiles, as weighbridge --copy-to-server), into the database
// wbbench_<tickets>, and a station folder at home pointed at it with the fixture's
// seal key. A database already there from a kept earlier run is used as it is; then
// buildSeconds is the copy's time when it was made, else 0.
std::optional<Fixture> onServer(const Fixture &local, Store::Server server, const QString &home, QString *error);

// Removes what onServer made on the server for this ticket count.
void dropOnServer(Store::Server server, qint64 tickets);

// The summary of every ticket over every day of the fixture, as the reports screen
// asks for it, from the templates beside the benchmark program.
ReportRequest allTicketsSummary(const Fixture &fixture);

} // namespace Bench
