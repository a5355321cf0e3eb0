#include "fixture.h"

#include "app/apppaths.h"
#include "app/startup.h"
#include "store/connection.h"
#include "util/shamsi.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace Bench {

namespace {

// Low indexes come up more often: a few big customers and goods, a long tail.
int skewed(QRandomGenerator &rng, int count)
{
    const double u = rng.generateDouble();
    return std::min(count - 1, int(u * u * count));
}

QString clockText(int seconds)
{
    return QTime(0, 0).addSecs(seconds).toString(u"HH:mm:ss");
}

bool run(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    *error = query.lastError().text();
    return false;
}

// Master rows with codes 1..count; their keys in code order.
std::optional<QVector<int>> addMasters(QSqlDatabase &db, const QString &insert, int count,
                                       const std::function<QVariantList(int)> &valuesOf, QString *error)
{
    QSqlQuery query(db);
    if (!query.prepare(insert)) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QVector<int> keys;
    keys.reserve(count);
    for (int code = 1; code <= count; ++code) {
        const QVariantList values = valuesOf(code);
        for (int i = 0; i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        if (!run(query, error))
            return std::nullopt;
        keys.append(query.lastInsertId().toInt());
    }
    return keys;
}

// The tickets of consecutive days from 1 Farvardin 1396, loaded in one transaction
// on a connection of its own with the journal in memory: only the fixture. The
// commit still syncs, so no write-back of the load is left to slow the saves.
bool fill(QSqlDatabase &db, qint64 count, Fixture &fixture, QString *error)
{
    QRandomGenerator rng(kSeed);
    QSqlQuery pragma(db);
    for (const QString &text : {u"PRAGMA journal_mode=MEMORY"_s, u"PRAGMA cache_size=-262144"_s}) {
        if (!pragma.exec(text)) {
            *error = pragma.lastError().text();
            return false;
        }
    }
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }

    QSqlQuery user(db);
    user.prepare(uR"(INSERT INTO tblkarbar (karbarid, karbarname, password, admin, EnterWeight, EditRecord,
                     DeleteRecord, "Add", "Del", "Print") VALUES (1, 'مدیر', '', 1, 1, 1, 1, 1, 1, 1))"_s);
    if (!run(user, error))
        return false;

    auto customers = addMasters(db, u"INSERT INTO tblmoshtari (moshtaricode, moshtariname, Mobile) VALUES (?, ?, ?)"_s,
                                kCustomers, [](int code) -> QVariantList {
                                    return {code, customerName(code), 9120000000LL + code};
                                }, error);
    auto goods = addMasters(db, u"INSERT INTO tblkala (kalaCode, kalaname, Ghaymat) VALUES (?, ?, ?)"_s, kGoods,
                            [](int code) -> QVariantList {
                                return {code, goodsName(code), 1000 * code};
                            }, error);
    auto drivers = addMasters(db, u"INSERT INTO tblRanande (RanandeCode, RanandeName, Mobile) VALUES (?, ?, ?)"_s,
                              kDrivers, [](int code) -> QVariantList {
                                  return {code, u"راننده %1"_s.arg(code), 9350000000LL + code};
                              }, error);
    auto places = addMasters(db, u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (?, ?)"_s,
                             kPlaces, [](int code) -> QVariantList {
                                 return {code, u"محل %1"_s.arg(code)};
                             }, error);
    auto types = addMasters(db, u"INSERT INTO tblkhodrotype (KhodroCode, KhodroName, TarefeTozin) VALUES (?, ?, ?)"_s,
                            kVehicleTypes, [](int code) -> QVariantList {
                                return {code, u"خودرو نوع %1"_s.arg(code), 40000 + 10000 * code};
                            }, error);
    if (!customers || !goods || !drivers || !places || !types)
        return false;
    fixture.customers = *customers;
    fixture.goods = *goods;
    fixture.drivers = *drivers;
    fixture.places = *places;

    static const QStringList letters = {u"ب"_s, u"ج"_s, u"د"_s, u"س"_s, u"ص"_s, u"ط"_s, u"ع"_s,
                                        u"ق"_s, u"ل"_s, u"م"_s, u"ن"_s, u"و"_s, u"ه"_s, u"ی"_s};
    QSet<qint32> numbers;
    while (fixture.plates.size() < kPlates) {
        const qint32 number = qint32(rng.bounded(1000000, 10000000));
        if (numbers.contains(number))
            continue;
        numbers.insert(number);
        const int type = int(rng.bounded(kVehicleTypes));
        fixture.plates.append({number, letters.at(int(rng.bounded(int(letters.size())))), types->at(type),
                               double(40000 + 10000 * (type + 1))});
    }

    const QDate firstDay(2017, 3, 21);
    QSqlQuery fixed(db);
    fixed.prepare(u"INSERT INTO tblFixWeight (PelakID, EmptyWeight, EmptyDate, EmptyTime) VALUES (?, ?, ?, ?)"_s);
    for (int i = 0; i < kFixedPlates; ++i) {
        const Plate &plate = fixture.plates.at(i);
        fixed.bindValue(0, plate.number);
        fixed.bindValue(1, 7000 + int(rng.bounded(9000)));
        fixed.bindValue(2, ShamsiFuction::ShamsiText(ShamsiFuction::ShamsiFromDate(firstDay.addDays(rng.bounded(30)))));
        fixed.bindValue(3, clockText(6 * 3600 + int(rng.bounded(16 * 3600))));
        if (!run(fixed, error))
            return false;
        fixture.fixedPlates.append(plate.number);
    }

    QSqlQuery ticket(db);
    ticket.prepare(uR"(INSERT INTO tblMain (Tarikh, Kalaid, Moshtariid, Ranandeid, Mabdaid, Maghsadid, Karbarid,
                       Khodroid, Khodroharf, Khodrotypeid, Tarefe, Firstw, Datefw, Timefw, Secendw, Datesw, Timesw,
                       Compelet) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"_s);
    const QString notYet = QStringLiteral("");
    QSet<qint64> open; // plate * 10^8 + day: one open ticket per plate and day
    qint64 made = 0;
    for (QDate date = firstDay; made < count; date = date.addDays(1)) {
        const qint32 day = ShamsiFuction::ShamsiFromDate(date);
        const QString dayText = ShamsiFuction::ShamsiText(day);
        const int today = int(std::min<qint64>(250 + rng.bounded(101), count - made));
        fixture.days.append(day);
        fixture.platesOpenToday.clear();
        for (int k = 0; k < today; ++k) {
            const int plateIndex = int(rng.bounded(kPlates));
            const Plate &plate = fixture.plates.at(plateIndex);
            const int firstAt = 6 * 3600 + k * (16 * 3600 / today) + int(rng.bounded(60));
            const int empty = 7000 + int(rng.bounded(9000));
            const int loaded = empty + 5000 + int(rng.bounded(25000));
            const bool comesLoaded = rng.bounded(10) < 7;
            const qint64 openKey = qint64(plate.number) * 100000000 + day;
            const bool isOpen = rng.bounded(100) < 2 && !open.contains(openKey);

            ticket.bindValue(0, day);
            ticket.bindValue(1, fixture.goods.at(skewed(rng, kGoods)));
            ticket.bindValue(2, fixture.customers.at(skewed(rng, kCustomers)));
            ticket.bindValue(3, pick(rng, fixture.drivers));
            ticket.bindValue(4, pick(rng, fixture.places));
            ticket.bindValue(5, pick(rng, fixture.places));
            ticket.bindValue(6, 1);
            ticket.bindValue(7, plate.number);
            ticket.bindValue(8, plate.letter);
            ticket.bindValue(9, plate.typeId);
            ticket.bindValue(10, plate.tarefe);
            ticket.bindValue(11, comesLoaded ? loaded : empty);
            ticket.bindValue(12, dayText);
            ticket.bindValue(13, clockText(firstAt));
            if (isOpen) {
                ticket.bindValue(14, 0);
                ticket.bindValue(15, notYet);
                ticket.bindValue(16, notYet);
                ticket.bindValue(17, 0);
                open.insert(openKey);
                fixture.openTickets.append({plateIndex, day});
                fixture.platesOpenToday.insert(plate.number);
            } else {
                ticket.bindValue(14, comesLoaded ? empty : loaded);
                ticket.bindValue(15, dayText);
                ticket.bindValue(16, clockText(firstAt + 300 + int(rng.bounded(2400))));
                ticket.bindValue(17, 1);
            }
            if (!run(ticket, error))
                return false;
            fixture.lastId = ticket.lastInsertId().toLongLong();
        }
        made += today;
    }
    fixture.tickets = made;
    ticket.finish();
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

} // namespace

QString customerName(int code)
{
    return u"مشتری شماره %1"_s.arg(code);
}

QString goodsName(int code)
{
    return u"کالای %1"_s.arg(code);
}

std::optional<QString> prepareHome(const QString &keep, qint64 tickets, std::optional<QTemporaryDir> &temporary,
                                   QString *error)
{
    if (keep.isEmpty()) {
        temporary.emplace();
        if (!temporary->isValid()) {
            *error = temporary->errorString();
            return std::nullopt;
        }
        return temporary->path();
    }
    const QString home = keep + u'/' + QString::number(tickets);
    if (QFileInfo::exists(home + u"/Data/db.mdb"_s)) {
        *error = home + u" already holds a database"_s;
        return std::nullopt;
    }
    QDir().mkpath(home);
    return home;
}

std::optional<Fixture> build(const QString &home, qint64 tickets, const QStringList &trials, QString *error)
{
    QElapsedTimer timer;
    timer.start();
    AppPaths::setHome(home);
    if (!Startup::prepareDatabases(error))
        return std::nullopt;
    Fixture fixture;
    fixture.connection = Startup::businessConnection();
    fixture.file = AppPaths::businessDatabase();
    // The measured connection is opened afresh, with the program's own settings.
    Store::closeAll();

    const QString name = u"bench-load"_s;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(fixture.file);
        if (!db.open())
            *error = db.lastError().text();
        else
            ok = fill(db, tickets, fixture, error);
        QSqlQuery trial(db);
        for (const QString &statement : trials) {
            if (!ok)
                break;
            ok = trial.exec(statement);
            if (!ok)
                *error = trial.lastError().text() + u" — "_s + statement;
        }
        if (!ok && db.isOpen())
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        return std::nullopt;
    fixture.buildSeconds = double(timer.nsecsElapsed()) / 1e9;
    return fixture;
}

ReportRequest allTicketsSummary(const Fixture &fixture)
{
    ReportRequest summary;
    summary.templateFile = QCoreApplication::applicationDirPath() + u"/Reports/RptAll.rpt"_s;
    summary.selection = u" {QrMain.Tarikh} >= %1 and {QrMain.Tarikh} <= %2"_s.arg(fixture.days.first()).arg(fixture.days.last());
    summary.formulaValues = {{u"Stdate"_s, u"'"_s + ShamsiFuction::ShamsiText(fixture.days.first()) + u"'"_s},
                             {u"Eddate"_s, u"'"_s + ShamsiFuction::ShamsiText(fixture.days.last()) + u"'"_s}};
    summary.connectionText = fixture.connection;
    return summary;
}

} // namespace Bench
