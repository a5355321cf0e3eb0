/*
 * Builds or reopens the benchmark's business database and describes it in a Fixture. The database
 * is a seeded load of master rows, trucks, fixed empty weights and tickets over consecutive days,
 * optionally with sealed weighing-log and audit rows. build either fills a fresh database through
 * fill or, when the home folder already holds one, checks fixture.json against the requested load
 * and rebuilds the Fixture through reopen. reopen replays the generator's plate draws and reads
 * everything else back from the tables. onServer takes a local Fixture, copies its database into a
 * server database and points the program's settings at it; dropOnServer removes that copy. A
 * QRandomGenerator seeded with kSeed drives every random choice, so the order of the draws decides
 * what a rebuild reproduces.
 */
#include "fixture.h"

#include "core/config/apppaths.h"
#include "core/config/settings.h"
#include "core/station/startup.h"
#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/journal.h"
#include "core/store/seal.h"
#include "core/store/serverbackup.h"
#include "core/base/shamsi.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>
#include <QTime>
#include <QTimeZone>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace Bench {

namespace {

// Low indexes come up more often: a few big customers and goods, a long tail.
int skewed(QRandomGenerator &rng, int count)
{
    const double u = rng.generateDouble();
    // Squaring a uniform value pushes indexes low: with count 100, u = 0.5 gives 25, so the first
    // quarter of the keys takes half of the draws; std::min keeps the result below count.
    return std::min(count - 1, int(u * u * count));
}

QString clockText(int seconds)
{
    // Turns seconds past midnight into clock text: 6 * 3600 + 90 gives 06:01:30.
    return QTime(0, 0).addSecs(seconds).toString(u"HH:mm:ss");
}

bool run(QSqlQuery &query, QString *error)
{
    // Runs a query that is already prepared and bound, and copies the driver's error text on
    // failure.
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
    // The statement is prepared once, and each row rebinds by position in the order valuesOf
    // returns its values.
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
        // The key comes from the driver's last insert id, so keys.at(code - 1) is the row of that
        // code; on failure the rows already added stay in the caller's transaction.
        keys.append(query.lastInsertId().toInt());
    }
    return keys;
}

// The trucks, drawn first from the seeded generator, so a kept database gets the same
// ones back; the vehicle type keys in code order.
QVector<Plate> makePlates(QRandomGenerator &rng, const QVector<int> &types)
{
    static const QStringList letters = {u"ب"_s, u"ج"_s, u"د"_s, u"س"_s, u"ص"_s, u"ط"_s, u"ع"_s,
                                        u"ق"_s, u"ل"_s, u"م"_s, u"ن"_s, u"و"_s, u"ه"_s, u"ی"_s};
    QVector<Plate> plates;
    QSet<qint32> numbers;
    // Runs until kPlates distinct numbers are drawn; each repeat is skipped but still uses up a
    // draw, and reopen repeats exactly the same draws.
    while (plates.size() < kPlates) {
        // The upper bound is exclusive, so every number has seven digits, 1000000 to 9999999.
        const qint32 number = qint32(rng.bounded(1000000, 10000000));
        if (numbers.contains(number))
            continue;
        numbers.insert(number);
        const int type = int(rng.bounded(kVehicleTypes));
        // Index type is the key of the type with code type + 1, and the tarefe equals the
        // TarefeTozin fill gives that code: type 0 is code 1, 50000.
        plates.append({number, letters.at(int(rng.bounded(int(letters.size())))), types.at(type),
                       double(40000 + 10000 * (type + 1))});
    }
    return plates;
}

// One weighing as the log holds it.
struct Weighed
{
    QDate day;
    int seconds = 0; // local clock time of the day
    QString dayText;
    // The ticket's id, or 0 for an empty weight; appendAudit picks the table from it.
    qint64 serial = 0;
    // The tblFixWeight row's id when serial is 0.
    qint64 emptyId = 0;
    Journal::Weighing weighing = Journal::Weighing::First;
    qint32 plate = 0;
    int weight = 0;
};

// Appends weighing log rows sealed and chained as the program writes them, after the
// rows the program wrote when it made the database, through one prepared statement.
// The ticket columns in the order the fill binds them.
const QStringList kTicketColumns = {u"Tarikh"_s,   u"Kalaid"_s,  u"Moshtariid"_s, u"Ranandeid"_s, u"Mabdaid"_s,
                                    u"Maghsadid"_s, u"Karbarid"_s, u"Khodroid"_s,  u"Khodroharf"_s, u"Khodrotypeid"_s,
                                    u"Tarefe"_s,   u"Firstw"_s,  u"Datefw"_s,     u"Timefw"_s,    u"Secendw"_s,
                                    u"Datesw"_s,   u"Timesw"_s,  u"Compelet"_s};

// The digest the store seals of a row as it stands.
std::optional<QString> storedDigest(QSqlDatabase &db, const QString &table, qint64 id, QString *error)
{
    QSqlQuery row(db);
    row.setForwardOnly(true);
    // Reads the row back by id after its insert, so the digest covers every column as the database
    // stored it, not only the bound ones.
    if (!row.exec(u"SELECT * FROM %1 WHERE id = %2"_s.arg(table).arg(id)) || !row.next()) {
        *error = row.lastError().text();
        return std::nullopt;
    }
    return Journal::rowDigest(row.record());
}

// Extends two hash chains, tblWeighLog and tblAudit, during the fill. Each chain keeps its last
// Seq and Mac; every new row is sealed over the previous Mac and then becomes the previous one.
// open must run first, on the fill's connection, since the prepared inserts are bound to it.
class SealedLog
{
public:
    bool open(QSqlDatabase &db, QString *error)
    {
        m_key = Seal::installationKey();
        // Without the installation key no row can be sealed, so open fails before reading
        // anything.
        if (m_key.isEmpty()) {
            *error = u"No sealing key is loaded"_s;
            return false;
        }
        QSqlQuery last(db);
        // Continues after the newest row; an empty table leaves Seq 0 and an empty previous Mac,
        // so the first appended row gets Seq 1.
        if (!last.exec(u"SELECT Seq, Mac FROM tblWeighLog ORDER BY Seq DESC LIMIT 1"_s)) {
            *error = last.lastError().text();
            return false;
        }
        if (last.next()) {
            m_seq = last.value(0).toLongLong();
            m_previous = last.value(1).toString();
        }
        QStringList names = Journal::weighLogFields();
        names << u"PrevMac"_s << u"Mac"_s;
        m_insert = QSqlQuery(db);
        // One placeholder per name; with three log fields the text ends VALUES (?, ?, ?, ?, ?),
        // counting PrevMac and Mac.
        if (!m_insert.prepare(u"INSERT INTO tblWeighLog (%1) VALUES (%2)"_s.arg(
                names.join(u", "_s), QStringList(names.size(), u"?"_s).join(u", "_s)))) {
            *error = m_insert.lastError().text();
            return false;
        }
        m_station = Journal::stationName();
        if (!last.exec(u"SELECT Seq, Mac FROM tblAudit ORDER BY Seq DESC LIMIT 1"_s)) {
            *error = last.lastError().text();
            return false;
        }
        if (last.next()) {
            m_auditSeq = last.value(0).toLongLong();
            m_auditPrevious = last.value(1).toString();
        }
        names = Journal::auditFields();
        // The digest column comes before the chain columns, the order appendAudit binds in.
        names << QString::fromUtf16(Journal::RowDigestField) << u"PrevMac"_s << u"Mac"_s;
        m_audit = QSqlQuery(db);
        if (!m_audit.prepare(u"INSERT INTO tblAudit (%1) VALUES (%2)"_s.arg(
                names.join(u", "_s), QStringList(names.size(), u"?"_s).join(u", "_s)))) {
            *error = m_audit.lastError().text();
            return false;
        }
        return true;
    }

    // The trail's row of a ticket or an empty weight written, as the store seals it,
    // with the digest of the row as stored.
    bool appendAudit(const Weighed &w, const QString &change, const QJsonObject &detail, const QString &digest,
                     QString *error)
    {
        // The audited row's key is the ticket id, or for an empty weight its tblFixWeight id.
        const qint64 key = w.serial != 0 ? w.serial : w.emptyId;
        const QVariantList values = {++m_auditSeq,
                                     QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                                     w.dayText,
                                     QTime(0, 0).addSecs(w.seconds).toString(u"HH:mm:ss"),
                                     1,
                                     u"مدیر"_s,
                                     m_station,
                                     w.serial != 0 ? u"tblMain"_s : u"tblFixWeight"_s,
                                     QString::number(key),
                                     w.serial,
                                     change,
                                     QString::fromUtf8(QJsonDocument(detail).toJson(QJsonDocument::Compact))};
        // The Mac covers the previous Mac and the values with the digest as
        // Journal::sealedAuditValues arranges them, so changing either breaks the chain from this
        // row on.
        const QString mac = Seal::mac(m_key, m_auditPrevious, Journal::sealedAuditValues(values, digest));
        int at = 0;
        for (const QVariant &value : values)
            m_audit.bindValue(at++, value);
        // An empty digest is stored as a typed null string, not as empty text.
        m_audit.bindValue(at++, digest.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(digest));
        m_audit.bindValue(at++, m_auditPrevious);
        m_audit.bindValue(at, mac);
        if (!run(m_audit, error))
            return false;
        // The chain moves on only after the insert has succeeded.
        m_auditPrevious = mac;
        return true;
    }
    qint64 auditRows() const { return m_auditSeq; }

    bool append(const Weighed &w, QString *error)
    {
        // An offset of 12600 seconds is 3 h 30 min east of UTC; the weighing's day and clock are
        // read at that offset and stored in UTC.
        static const QTimeZone tehran(12600);
        const QTime clock = QTime(0, 0).addSecs(w.seconds);
        // A weight of 12345 gives ST,GS,+0012345kg followed by CR LF, the weight padded with zeros
        // to seven digits.
        const QByteArray frame = "ST,GS,+" + QByteArray::number(w.weight).rightJustified(7, '0') + "kg\r\n";
        // The order of Journal::weighLogFields().
        const QVariantList values = {++m_seq,
                                     QDateTime(w.day, clock, tehran).toUTC().toString(Qt::ISODateWithMs),
                                     w.dayText,
                                     clock.toString(u"HH:mm:ss"),
                                     1,
                                     u"مدیر"_s,
                                     m_station,
                                     w.serial,
                                     w.emptyId,
                                     int(w.weighing),
                                     w.plate,
                                     w.weight,
                                     0,
                                     u"Continuous 1"_s,
                                     frame,
                                     QVariant(QMetaType::fromType<QString>())};
        // The Mac covers the previous Mac and the field values; PrevMac and Mac are then bound
        // after them, in open's column order.
        const QString mac = Seal::mac(m_key, m_previous, values);
        int at = 0;
        for (const QVariant &value : values)
            m_insert.bindValue(at++, value);
        m_insert.bindValue(at++, m_previous);
        m_insert.bindValue(at, mac);
        if (!run(m_insert, error))
            return false;
        m_previous = mac;
        return true;
    }

    // Seq of the newest log row; fill reports it as logRows.
    qint64 lastSeq() const { return m_seq; }

private:
    QByteArray m_key;
    // Bound to no connection until open replaces both queries with ones prepared on the fill's
    // connection.
    QSqlQuery m_insert{QSqlDatabase()};
    QSqlQuery m_audit{QSqlDatabase()};
    qint64 m_auditSeq = 0;
    QString m_auditPrevious;
    QString m_station;
    qint64 m_seq = 0;
    QString m_previous;
};

// The tickets of consecutive days from 1 Farvardin 1396, loaded in one transaction
// on a connection of its own with the journal in memory: only the fixture. The
// commit still syncs, so no write-back of the load is left to slow the saves.
bool fill(QSqlDatabase &db, qint64 count, const Load &load, Fixture &fixture, QString *error)
{
    // makePlates must take the first draws from this generator, as it does in reopen, or a kept
    // database would get back other trucks.
    QRandomGenerator rng(kSeed);
    QSqlQuery pragma(db);
    // journal_mode=MEMORY keeps the rollback journal in memory, and a negative cache_size counts
    // KiB, so about 256 MiB of page cache on this connection only.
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
    SealedLog log;
    // Skipped without a sealed log; the log's Seq then stays 0, so logRows comes out 0.
    if (load.sealedLog && !log.open(db, error))
        return false;

    QSqlQuery user(db);
    // The only user, id 1, which each ticket's Karbarid and each log row refer to.
    user.prepare(uR"(INSERT INTO tblkarbar (karbarid, karbarname, password, admin, EnterWeight, EditRecord,
                     DeleteRecord, "Add", "Del", "Print") VALUES (1, 'مدیر', '', 1, 1, 1, 1, 1, 1, 1))"_s);
    if (!run(user, error))
        return false;

    auto customers = addMasters(db, u"INSERT INTO tblmoshtari (moshtaricode, moshtariname, Mobile) VALUES (?, ?, ?)"_s,
                                kCustomers, [](int code) -> QVariantList {
                                    // The mobile number is the base plus the code: code 7 gives
                                    // 9120000007.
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
    // A failure in any master table ends the fill; the vehicle types are only used for the plates,
    // and reopen reads them back.
    if (!customers || !goods || !drivers || !places || !types)
        return false;
    fixture.customers = *customers;
    fixture.goods = *goods;
    fixture.drivers = *drivers;
    fixture.places = *places;

    fixture.plates = makePlates(rng, *types);

    const QDate firstDay(2017, 3, 21);
    QSqlQuery fixed(db);
    fixed.prepare(u"INSERT INTO tblFixWeight (PelakID, EmptyWeight, EmptyDate, EmptyTime) VALUES (?, ?, ?, ?)"_s);
    // The first kFixedPlates trucks each get a stored empty weight of 7000 to 15999 on one of the
    // first 30 days, between 06:00:00 and 21:59:59.
    for (int i = 0; i < kFixedPlates; ++i) {
        const Plate &plate = fixture.plates.at(i);
        const int weight = 7000 + int(rng.bounded(9000));
        const QDate day = firstDay.addDays(rng.bounded(30));
        const QString dayText = ShamsiFuction::ShamsiText(ShamsiFuction::ShamsiFromDate(day));
        const int at = 6 * 3600 + int(rng.bounded(16 * 3600));
        fixed.bindValue(0, plate.number);
        fixed.bindValue(1, weight);
        fixed.bindValue(2, dayText);
        fixed.bindValue(3, clockText(at));
        if (!run(fixed, error))
            return false;
        fixture.fixedPlates.append(plate.number);
        if (!load.sealedLog)
            continue;
        // A log row for an empty weight carries emptyId and no serial, so appendAudit files it
        // under tblFixWeight.
        const Weighed weighed{day, at, dayText, 0, fixed.lastInsertId().toLongLong(), Journal::Weighing::Empty,
                              plate.number, weight};
        const QJsonObject added{{u"PelakID"_s, plate.number}, {u"EmptyWeight"_s, weight},
                                {u"EmptyDate"_s, dayText}, {u"EmptyTime"_s, clockText(at)}};
        const auto digest = storedDigest(db, u"tblFixWeight"_s, weighed.emptyId, error);
        if (!digest || !log.append(weighed, error) || !log.appendAudit(weighed, u"insert"_s, added, *digest, error))
            return false;
    }

    QSqlQuery ticket(db);
    ticket.prepare(uR"(INSERT INTO tblMain (Tarikh, Kalaid, Moshtariid, Ranandeid, Mabdaid, Maghsadid, Karbarid,
                       Khodroid, Khodroharf, Khodrotypeid, Tarefe, Firstw, Datefw, Timefw, Secendw, Datesw, Timesw,
                       Compelet) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"_s);
    // Open tickets store empty text as the second date and time, and 0 as second weight and
    // Compelet.
    const QString notYet = QStringLiteral("");
    QSet<qint64> open; // plate * 10^8 + day: one open ticket per plate and day
    qint64 made = 0;
    for (QDate date = firstDay; made < count; date = date.addDays(1)) {
        const qint32 day = ShamsiFuction::ShamsiFromDate(date);
        const QString dayText = ShamsiFuction::ShamsiText(day);
        // 250 to 350 tickets a day, capped by what remains: with count 600 and 300 on the first
        // day, the second day gets between 250 and 300.
        const int today = int(std::min<qint64>(250 + rng.bounded(101), count - made));
        fixture.days.append(day);
        // Cleared each day, so after the loop it holds only the open plates of the last day.
        fixture.platesOpenToday.clear();
        for (int k = 0; k < today; ++k) {
            const int plateIndex = int(rng.bounded(kPlates));
            const Plate &plate = fixture.plates.at(plateIndex);
            // First weighings spread evenly over 16 hours from 06:00 with under a minute of
            // jitter: with 300 tickets the spacing is 192 s, so ticket 10 falls at 06:32:00 plus
            // up to 59 s.
            const int firstAt = 6 * 3600 + k * (16 * 3600 / today) + int(rng.bounded(60));
            const int empty = 7000 + int(rng.bounded(9000));
            const int loaded = empty + 5000 + int(rng.bounded(25000));
            // Seven in ten trucks come loaded and weigh loaded first, then empty; the rest weigh
            // the other way round.
            const bool comesLoaded = rng.bounded(10) < 7;
            const qint64 openKey = qint64(plate.number) * 100000000 + day;
            // The percentage draw is always made first, so the open set never changes how many
            // draws follow; a plate gets at most one open ticket a day.
            const bool isOpen = rng.bounded(100) < load.openPercent && !open.contains(openKey);
            const int firstWeight = comesLoaded ? loaded : empty;
            const int secondWeight = comesLoaded ? empty : loaded;

            ticket.bindValue(0, day);
            // Goods and customers go through skewed, so low codes dominate; bind indexes follow
            // kTicketColumns.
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
            ticket.bindValue(11, firstWeight);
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
            }
            int secondAt = 0;
            if (!isOpen) {
                // The second weighing comes 300 to 2699 seconds after the first, that is 5 to just
                // under 45 minutes.
                secondAt = firstAt + 300 + int(rng.bounded(2400));
                ticket.bindValue(14, secondWeight);
                ticket.bindValue(15, dayText);
                ticket.bindValue(16, clockText(secondAt));
                ticket.bindValue(17, 1);
            }
            if (!run(ticket, error))
                return false;
            // After the loop this is the id of the last ticket, which reopen uses to tell load
            // tickets from later ones.
            fixture.lastId = ticket.lastInsertId().toLongLong();
            if (!load.sealedLog)
                continue;
            Weighed weighed{date, firstAt, dayText, fixture.lastId, 0, Journal::Weighing::First, plate.number,
                            firstWeight};
            // The trail holds the whole new ticket, and the columns its second weighing changed.
            QJsonObject added;
            // The insert's audit detail holds every bound value under its column name, read back
            // from the query.
            for (int column = 0; column < kTicketColumns.size(); ++column)
                added.insert(kTicketColumns.at(column), QJsonValue::fromVariant(ticket.boundValue(column)));
            // The digest is read once, from the complete stored row, and both of the ticket's
            // audit rows use it.
            const auto digest = storedDigest(db, u"tblMain"_s, fixture.lastId, error);
            if (!digest || !log.append(weighed, error) || !log.appendAudit(weighed, u"insert"_s, added, *digest, error))
                return false;
            if (isOpen)
                continue;
            weighed.seconds = secondAt;
            weighed.weighing = Journal::Weighing::Second;
            weighed.weight = secondWeight;
            // Each changed column as a before and after pair, such as Secendw [0, 12000].
            const QJsonObject changed{{u"Secendw"_s, QJsonArray{0, secondWeight}},
                                      {u"Datesw"_s, QJsonArray{QString(), dayText}},
                                      {u"Timesw"_s, QJsonArray{QString(), clockText(secondAt)}},
                                      {u"Compelet"_s, QJsonArray{0, 1}}};
            if (!log.append(weighed, error) || !log.appendAudit(weighed, u"update"_s, changed, *digest, error))
                return false;
        }
        made += today;
    }
    fixture.tickets = made;
    fixture.logRows = log.lastSeq();
    // Releases the statement before the commit.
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
        // The temporary folder is owned by the caller's optional, so it exists only as long as the
        // caller keeps it.
        temporary.emplace();
        if (!temporary->isValid()) {
            *error = temporary->errorString();
            return std::nullopt;
        }
        return temporary->path();
    }
    // One folder per ticket count: keep /data with 50000 tickets gives /data/50000, so different
    // sizes never share a database.
    const QString home = keep + u'/' + QString::number(tickets);
    QDir().mkpath(home);
    return home;
}

namespace {

const QString kMarker = u"/fixture.json"_s;

// What a kept database was built with, so that it is used again only for the same load.
QJsonObject loadDescription(qint64 tickets, const Load &load)
{
    // build compares only these four keys; lastId, logRows and buildSeconds are added to the
    // marker after a fresh build.
    return {{u"tickets"_s, tickets},
            {u"sealedLog"_s, load.sealedLog},
            {u"openPercent"_s, load.openPercent},
            {u"trials"_s, QJsonArray::fromStringList(load.trials)}};
}

bool select(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    if (!query.prepare(sql)) {
        *error = query.lastError().text() + u" — "_s + sql;
        return false;
    }
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, values.at(i));
    return run(query, error);
}

std::optional<QVector<int>> keys(QSqlQuery &query, const QString &sql, QString *error)
{
    if (!select(query, sql, {}, error))
        return std::nullopt;
    QVector<int> values;
    // Collects the first column of every row as an int.
    while (query.next())
        values.append(query.value(0).toInt());
    return values;
}

// The fixture of a database built before with the same load: what the build drew from
// the generator is drawn again, the rest is read back.
bool reopen(QSqlDatabase &db, const QJsonObject &marker, Fixture &fixture, QString *error)
{
    // These counts come from the marker; nothing is counted again.
    fixture.tickets = marker.value(u"tickets"_s).toInteger();
    fixture.lastId = marker.value(u"lastId"_s).toInteger();
    fixture.logRows = marker.value(u"logRows"_s).toInteger();
    fixture.buildSeconds = marker.value(u"buildSeconds"_s).toDouble();
    QSqlQuery query(db);
    // The program may seed master rows of its own; the load's are the last ones added.
    const auto lastAdded = [&](const QString &key, const QString &table, int count) {
        // The inner query takes the count highest keys and the outer one sorts them back up,
        // matching addMasters' code order: with 5 types and 2 seeded by the program, keys 1 to 7
        // yield 3 to 7.
        return keys(query, u"SELECT %1 FROM (SELECT %1 FROM %2 ORDER BY %1 DESC LIMIT %3) ORDER BY %1"_s.arg(key, table).arg(count),
                    error);
    };
    const auto customers = lastAdded(u"moshtariid"_s, u"tblmoshtari"_s, kCustomers);
    const auto goods = lastAdded(u"kalaid"_s, u"tblkala"_s, kGoods);
    const auto drivers = lastAdded(u"Ranandeid"_s, u"tblRanande"_s, kDrivers);
    const auto places = lastAdded(u"Mabdamaghsadid"_s, u"tblmabdamaghsad"_s, kPlaces);
    const auto types = lastAdded(u"KhodroID"_s, u"tblkhodrotype"_s, kVehicleTypes);
    const auto days = keys(query, u"SELECT DISTINCT Tarikh FROM tblMain ORDER BY Tarikh"_s, error);
    if (!customers || !goods || !drivers || !places || !types || !days)
        return false;
    // makePlates indexes types by position up to kVehicleTypes - 1, so any other count cannot
    // reproduce the plates.
    if (types->size() != kVehicleTypes) {
        *error = u"The kept database has %1 vehicle types"_s.arg(types->size());
        return false;
    }
    fixture.customers = *customers;
    fixture.goods = *goods;
    fixture.drivers = *drivers;
    fixture.places = *places;
    fixture.days = QVector<qint32>(days->begin(), days->end());
    QRandomGenerator rng(kSeed);
    // The same seed, with makePlates drawing first as in fill, gives back the same numbers,
    // letters and types.
    fixture.plates = makePlates(rng, *types);
    QHash<qint32, int> plateIndex;
    for (int i = 0; i < fixture.plates.size(); ++i)
        plateIndex.insert(fixture.plates.at(i).number, i);
    for (int i = 0; i < kFixedPlates; ++i)
        fixture.fixedPlates.append(fixture.plates.at(i).number);
    // Open tickets of the load only; those a benchmark saved since are open today.
    if (!select(query, u"SELECT Khodroid, Tarikh FROM tblMain WHERE Compelet = 0 AND ID <= ? ORDER BY ID"_s,
                {fixture.lastId}, error))
        return false;
    while (query.next())
        fixture.openTickets.append({plateIndex.value(query.value(0).toInt()), query.value(1).toInt()});
    if (!select(query, u"SELECT Khodroid FROM tblMain WHERE Compelet = 0 AND Tarikh = ?"_s, {fixture.days.last()},
                error))
        return false;
    while (query.next())
        fixture.platesOpenToday.insert(query.value(0).toInt());
    fixture.reused = true;
    return true;
}

} // namespace

std::optional<Fixture> build(const QString &home, qint64 tickets, const Load &load, QString *error)
{
    QElapsedTimer timer;
    timer.start();
    // Set before any path is read, so the database and settings paths below all resolve under
    // home.
    AppPaths::setHome(home);
    const bool kept = QFileInfo::exists(AppPaths::businessDatabase());
    QJsonObject marker;
    if (kept) {
        QFile file(home + kMarker);
        if (file.open(QIODevice::ReadOnly))
            marker = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject asked = loadDescription(tickets, load);
        for (auto it = asked.begin(); it != asked.end(); ++it) {
            // A missing or unreadable marker reads as an empty object and fails this check as
            // well.
            if (marker.value(it.key()) != it.value()) {
                *error = home + u" holds a database built for another load; give --keep another folder"_s;
                return std::nullopt;
            }
        }
    }
    // The program's own database startup runs on this home before any load is written or read.
    if (const auto prepared = Startup::prepareDatabases(); !prepared) {
        *error = prepared.failure().text;
        return std::nullopt;
    }
    Fixture fixture;
    // The connection text and file are recorded before Store::closeAll drops the program's
    // connections.
    fixture.connection = Startup::businessConnection();
    fixture.file = AppPaths::businessDatabase();
    // The measured connection is opened afresh, with the program's own settings.
    Store::closeAll();

    const QString name = u"bench-load"_s;
    bool ok = false;
    {
        // A connection of its own, under a name no other code here uses, with the file dialect's
        // driver.
        QSqlDatabase db = QSqlDatabase::addDatabase(Store::Dialect::file().driverName(), name);
        db.setDatabaseName(fixture.file);
        if (!db.open())
            *error = db.lastError().text();
        else if (kept)
            ok = reopen(db, marker, fixture, error);
        else
            ok = fill(db, tickets, load, fixture, error);
        QSqlQuery trial(db);
        for (const QString &statement : load.trials) {
            // Trials run only after a fresh fill; a kept database passed the marker check, whose
            // trials already match.
            if (!ok || kept)
                break;
            ok = trial.exec(statement);
            if (!ok)
                *error = trial.lastError().text() + u" — "_s + statement;
        }
        if (!ok && db.isOpen() && !kept)
            db.rollback();
        // The block ends before removeDatabase so that no QSqlDatabase or QSqlQuery still uses the
        // connection.
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!ok)
        return std::nullopt;
    if (!kept) {
        // The time covers the startup and the fill; a kept fixture took buildSeconds from its
        // marker in reopen.
        fixture.buildSeconds = double(timer.nsecsElapsed()) / 1e9;
        marker = loadDescription(tickets, load);
        marker.insert(u"lastId"_s, fixture.lastId);
        marker.insert(u"logRows"_s, fixture.logRows);
        marker.insert(u"buildSeconds"_s, fixture.buildSeconds);
        QFile file(home + kMarker);
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(marker).toJson()) < 0) {
            *error = file.errorString();
            return std::nullopt;
        }
    }
    return fixture;
}

std::optional<Store::Server> serverNamed(const QString &text, QString *error)
{
    Store::Server server;
    // The defaults used when the text names no user; the database name is always this one.
    server.name = u"weighbridge"_s;
    server.user = u"weighbridge"_s;
    // host=/tmp;port=5432 gives host /tmp and port 5432 with the default user; section(1) keeps
    // everything after the first '=', so a value may contain '='.
    for (const QString &piece : text.split(u';', Qt::SkipEmptyParts)) {
        const QString key = piece.section(u'=', 0, 0).trimmed();
        const QString value = piece.section(u'=', 1).trimmed();
        if (key == u"host"_s)
            server.host = value;
        else if (key == u"port"_s)
            server.port = value.toInt();
        else if (key == u"user"_s)
            server.user = value;
        else {
            *error = u"--server takes host=FOLDER;port=N[;user=U], not "_s + piece;
            return std::nullopt;
        }
    }
    // Both host and a positive port are required.
    if (server.host.isEmpty() || server.port <= 0) {
        *error = u"--server needs host= and port="_s;
        return std::nullopt;
    }
    return server;
}

namespace {

QString serverDatabaseName(qint64 tickets)
{
    // 50000 tickets give wbbench_50000, one server database per load size.
    return u"wbbench_%1"_s.arg(tickets);
}

// A statement on the server's maintenance database, which CREATE and DROP DATABASE need.
bool administer(const Store::Server &server, const QString &statement, QString *error)
{
    const QString name = u"bench-admin"_s;
    bool ok = false;
    {
        // Connects to server.name as passed in; onServer calls this before it sets the benchmark
        // database's name.
        QSqlDatabase db = Store::openNamed(Store::connectionText(server), name, error);
        if (db.isOpen()) {
            QSqlQuery query(db);
            ok = query.exec(statement);
            if (!ok)
                *error = query.lastError().text();
        }
        db.close();
    }
    // Removed after the block, once no handle uses the connection.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

std::optional<Fixture> onServer(const Fixture &local, Store::Server server, const QString &home, QString *error)
{
    // The seal key and Indicators.mdb are read from the folder that holds the local database.
    const QString localData = QFileInfo(local.file).absolutePath();
    const QString database = serverDatabaseName(local.tickets);
    const QString marker = home + kMarker;
    Fixture fixture = local;
    fixture.file.clear();
    // A server copy of an earlier run serves only a database file kept from it too.
    fixture.reused = local.reused && QFileInfo::exists(marker);
    fixture.buildSeconds = 0;
    if (fixture.reused) {
        QFile file(marker);
        if (file.open(QIODevice::ReadOnly))
            fixture.buildSeconds = QJsonDocument::fromJson(file.readAll()).object().value(u"copySeconds"_s).toDouble();
    } else {
        QString dropError;
        // Errors from the drop are discarded; CREATE reports any real failure.
        administer(server, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(database), &dropError);
        if (!administer(server, u"CREATE DATABASE "_s + database, error))
            return std::nullopt;
    }
    // From here on server names the benchmark database.
    server.name = database;

    AppPaths::setHome(home);
    QDir().mkpath(AppPaths::dataFolder());
    const QString key = AppPaths::dataFolder() + u"/seal.key"_s;
    // QFile::copy does not overwrite an existing file, so the old key is removed first.
    QFile::remove(key);
    if (!QFile::copy(localData + u"/seal.key"_s, key)) {
        *error = u"Cannot copy the fixture's seal key to "_s + key;
        return std::nullopt;
    }
    // Points the settings the program reads at startup at the server database.
    Settings::write(u"Database/Driver"_s, Store::Dialect::server().driverName());
    Settings::write(u"Database/Host"_s, server.host);
    Settings::write(u"Database/Port"_s, server.port);
    Settings::write(u"Database/Name"_s, server.name);
    Settings::write(u"Database/User"_s, server.user);
    // The serial port is set to a path under home that this code never creates.
    Settings::write(u"Serial/Port1"_s, home + u"/no-such-port"_s);

    if (!fixture.reused) {
        QElapsedTimer timer;
        timer.start();
        // The copy is sealed with the key loaded from the file just copied.
        const Result<QByteArray> sealKey = Seal::loadKey(key);
        if (!sealKey) {
            *error = sealKey.failure().text;
            return std::nullopt;
        }
        if (const Result<void> copied = ServerBackup::copyFiles(local.file, localData + u"/Indicators.mdb"_s, server, *sealKey);
            !copied) {
            *error = copied.failure().text;
            return std::nullopt;
        }
        // This copy time becomes buildSeconds and is written to the marker for later reuse.
        fixture.buildSeconds = double(timer.nsecsElapsed()) / 1e9;
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(QJsonDocument(QJsonObject{{u"copySeconds"_s, fixture.buildSeconds}}).toJson()) < 0) {
            *error = file.errorString();
            return std::nullopt;
        }
    }
    // Startup now connects through the settings written above.
    if (const auto prepared = Startup::prepareDatabases(); !prepared) {
        *error = prepared.failure().text;
        return std::nullopt;
    }
    fixture.connection = Startup::businessConnection();
    {
        // Benchmarks save on the last day: what is open there now is the server's own.
        const QSqlDatabase db = Store::database(fixture.connection, error);
        QSqlQuery query(db);
        if (!select(query, u"SELECT COUNT(*) FROM tblMain"_s, {}, error) || !query.next())
            return std::nullopt;
        // Fewer tickets than the local load fail the check; more pass, since benchmarks add
        // tickets.
        if (query.value(0).toLongLong() < local.tickets) {
            *error = u"The server's database %1 holds %2 tickets, not the fixture's; remove %3 to copy it again"_s
                         .arg(server.name).arg(query.value(0).toLongLong()).arg(marker);
            return std::nullopt;
        }
        // The open plates of the last day are read from the server, replacing the local set.
        fixture.platesOpenToday.clear();
        if (!select(query, u"SELECT Khodroid FROM tblMain WHERE Compelet = 0 AND Tarikh = ?"_s, {fixture.days.last()},
                    error))
            return std::nullopt;
        while (query.next())
            fixture.platesOpenToday.insert(query.value(0).toInt());
    }
    // Closes every connection, so benchmarks open the server database afresh.
    Store::closeAll();
    return fixture;
}

void dropOnServer(Store::Server server, qint64 tickets)
{
    QString error;
    // A failed drop only prints a warning.
    if (!administer(server, u"DROP DATABASE IF EXISTS %1 WITH (FORCE)"_s.arg(serverDatabaseName(tickets)), &error))
        qWarning("drop: %s", qPrintable(error));
}

ReportRequest allTicketsSummary(const Fixture &fixture)
{
    ReportRequest summary;
    summary.templateFile = QCoreApplication::applicationDirPath() + u"/Reports/RptAll.rpt"_s;
    // The selection spans the load's first to last day, and the two formulas get those days as
    // quoted Shamsi texts.
    summary.selection = u" {QrMain.Tarikh} >= %1 and {QrMain.Tarikh} <= %2"_s.arg(fixture.days.first()).arg(fixture.days.last());
    summary.formulaValues = {{u"Stdate"_s, u"'"_s + ShamsiFuction::ShamsiText(fixture.days.first()) + u"'"_s},
                             {u"Eddate"_s, u"'"_s + ShamsiFuction::ShamsiText(fixture.days.last()) + u"'"_s}};
    summary.connectionText = fixture.connection;
    return summary;
}

} // namespace Bench
