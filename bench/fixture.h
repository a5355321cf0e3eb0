#pragma once

// A program folder whose business database holds a seeded, repeatable load of
// tickets and master data, shared by the benchmark programs.

#include "reports/reportengine.h"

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
    double buildSeconds = 0;
};

template<typename T>
const T &pick(QRandomGenerator &rng, const QVector<T> &values)
{
    return values.at(int(rng.bounded(int(values.size()))));
}

// Names of the master rows with code n; the code of customers.at(i) is i + 1.
QString customerName(int code);
QString goodsName(int code);

// The folder to build in: DIR/<tickets> when keep names DIR (it must not hold a
// database yet), else a new temporary folder held by *temporary.
std::optional<QString> prepareHome(const QString &keep, qint64 tickets, std::optional<QTemporaryDir> &temporary,
                                   QString *error);

// A new program folder at home with both databases made by the program, filled with
// about this many tickets; each of trials then runs once on it. The store's
// connections are left closed, so the measured ones open afresh.
std::optional<Fixture> build(const QString &home, qint64 tickets, const QStringList &trials, QString *error);

// The summary of every ticket over every day of the fixture, as the reports screen
// asks for it, from the templates beside the benchmark program.
ReportRequest allTicketsSummary(const Fixture &fixture);

} // namespace Bench
