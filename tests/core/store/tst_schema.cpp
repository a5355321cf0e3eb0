/*
 * Qt Test suite for the store's schema. It checks that a prepared test home gives business and
 * indicators databases with the expected tables and columns, and that every select text the
 * screens send opens. It also checks the rows a new database is seeded with and that the ticket
 * list works out net weight, date text and joined names. Upgrades from older stored versions must
 * keep data, fix settings copies of corrected profiles, add plate letters while the sealed log
 * still verifies, and stay versioned and all-or-nothing. Each test makes its own TestHome and
 * calls prepare() before using the connections Startup names. Upgrade tests first build a database
 * at an old version with businessAtVersion and write into it, then call prepare() to migrate it.
 */
#include "core/station/startup.h"
#include "core/store/connection.h"
#include "core/store/recordset.h"
#include "core/store/schema.h"
#include "core/store/seal.h"
#include "core/store/verify.h"
#include "testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace {

// Pairs one select text with the connection it has to run on.
struct Query
{
    // Text parts and appended values are joined into one statement; a value after the text, such
    // as 1, only has to make the statement valid, since the test checks that it opens, not what it
    // returns.
    SqlText sql;
    // True sends the statement to the indicators connection; false sends it to the business
    // connection.
    bool indicators;
};

// Every select text the screens issue, spacing as they write it.
const std::vector<Query> &screenQueries()
{
    // Function-local static, built once on first call; case and repeated spaces are kept exactly,
    // so near-duplicate entries are each checked in their own right.
    static const std::vector<Query> queries = {
        {SqlText("SELECT * FROM tblRanande  order  by RanandeName "), false},
        {SqlText("SELECT * FROM tblkala  order by  kalaname"), false},
        {SqlText("SELECT * FROM tblmabdamaghsad  order  by MabdamaghsadName "), false},
        {SqlText("SELECT * FROM tblmoshtari  order  by moshtariname "), false},
        {SqlText("SELECT * FROM tblreports  order  by ReportName"), false},
        {SqlText("select * from  tblRanande order by RanandeCode "), false},
        {SqlText("select * from  tblkhodrotype order by KhodroCode "), false},
        {SqlText("select * from  tblmabdamaghsad order by mabdamaghsadCode "), false},
        {SqlText("select * from GetIndicatorData  "), true},
        {SqlText("select * from QrFixWeight  order by id"), false},
        {SqlText("select * from QrFixWeight  where PelakID=", 1), false},
        {SqlText("select * from QrFixWeight order by id "), false},
        {SqlText("select * from QrFixWeight where   PelakID=", 1), false},
        {SqlText("select * from QrMain  order  by  id desc"), false},
        {SqlText("select * from QrMain  where ID=", 1, "   order  by  id desc  "), false},
        {SqlText("select * from QrMain  where Kalaid=", 1, "   order  by  id desc  "), false},
        {SqlText("select * from QrMain  where Khodroid=", 1, "   order  by  id desc  "), false},
        {SqlText("select * from QrMain  where Moshtariid=", 1, "   order  by  id desc  "), false},
        {SqlText("select * from QrMain  where tarikh=", 1, "   order  by  id desc  "), false},
        {SqlText("select * from TblIndicators "), true},
        {SqlText("select * from TblIndicators   order  by FarsiIndicator"), true},
        {SqlText("select * from TblIndicators   order  by id"), true},
        {SqlText("select * from TblIndicators   where id=", 1), true},
        {SqlText("select * from TblIndicators  order by  FarsiIndicator"), true},
        {SqlText("select * from TblIndicators  where ID = ", 1), true},
        {SqlText("select * from TblKala  order  by  Kalaname "), false},
        {SqlText("select * from TblKala  order  by  kalaname "), false},
        {SqlText("select * from TblMain "), false},
        {SqlText("select * from TblMain where Khodroid=") << 1234567 << " and Tarikh=" << 14030105 << " and Compelet=" << "0", false},
        {SqlText("select * from TblMain where id=", 1), false},
        {SqlText("select * from TblMoshtari   order  by  Moshtariname "), false},
        {SqlText("select * from TblMoshtari  order  by  Moshtariname "), false},
        {SqlText("select * from TblMoshtari where MoshtariCode = ", 1), false},
        {SqlText("select * from tblMain  "), false},
        {SqlText("select * from tblMain  where id=", 1), false},
        {SqlText("select * from tblRanande   order  by  RanandeName "), false},
        {SqlText("select * from tblRanande  order by RanandeCode "), false},
        {SqlText("select * from tblRanande where RanandeCode =", 1), false},
        {SqlText("select * from tblRanande where RanandeCode = ", 1), false},
        {SqlText("select * from tblRanande where Ranandeid = ", 1), false},
        {SqlText("select * from tblkala   order by kalacode "), false},
        {SqlText("select * from tblkala  order by kalacode"), false},
        {SqlText("select * from tblkala  order by kalacode "), false},
        {SqlText("select * from tblkala where kalaCode =", 1), false},
        {SqlText("select * from tblkala where kalaCode = ", 1), false},
        {SqlText("select * from tblkala where kalaid = ", 1), false},
        {SqlText("select * from tblkarbar"), false},
        {SqlText("select * from tblkarbar where admin= ", 0), false},
        {SqlText("select * from tblkarbar where karbarid=", 1), false},
        {SqlText("select * from tblkhodrotype   order  by  KhodroName "), false},
        {SqlText("select * from tblkhodrotype  order by KhodroCode"), false},
        {SqlText("select * from tblkhodrotype  order by KhodroCode "), false},
        {SqlText("select * from tblkhodrotype where KhodroCode =", 1), false},
        {SqlText("select * from tblkhodrotype where KhodroCode = ", 1), false},
        {SqlText("select * from tblkhodrotype where KhodroID = ", 1), false},
        {SqlText("select * from tblmabdamaghsad   order  by  MabdamaghsadName "), false},
        {SqlText("select * from tblmabdamaghsad  order by MabdamaghsadCode "), false},
        {SqlText("select * from tblmabdamaghsad where MabdamaghsadCode =", 1), false},
        {SqlText("select * from tblmabdamaghsad where MabdamaghsadCode = ", 1), false},
        {SqlText("select * from tblmabdamaghsad where Mabdamaghsadid = ", 1), false},
        {SqlText("select * from tblmoshtari   order by moshtaricode "), false},
        {SqlText("select * from tblmoshtari  order by moshtaricode "), false},
        {SqlText("select * from tblmoshtari where moshtaricode =", 1), false},
        {SqlText("select * from tblmoshtari where moshtariid = ", 1), false},
        {SqlText("select * from tblseting"), false},
        {SqlText("select * from tblseting "), false},
    };
    // Returns a reference to the single static vector, so every caller walks the same entries.
    return queries;
}

// Returns the lower-cased column names of a table or view on the given connection; an empty list
// means the record had no fields, whether the table is missing or the connection failed.
QStringList columnsOf(const QString &connection, const QString &table)
{
    // Store::database fills this on failure, but it is not read here; a failure shows only as an
    // empty list.
    QString error;
    // The server's catalogue holds the names folded to lower case.
    const QSqlRecord record = Store::database(connection, &error).record(onServer() ? table.toLower() : table);
    QStringList names;
    // Lower-casing makes the lookup in everyTableAndColumn case-insensitive, because that test
    // also lower-cases the expected names.
    for (int i = 0; i < record.count(); ++i)
        names.append(record.fieldName(i).toLower());
    return names;
}

} // namespace

// Each slot builds its own TestHome, so no test depends on what another left in the databases.
class TstSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per table or view. The row is named after the table and lists the columns it must
    // have, separated by spaces, plus whether it lives on the indicators connection.
    void everyTableAndColumn_data()
    {
        QTest::addColumn<bool>("indicators");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");
        // The Latin-1 literals here are plain ASCII names, so converting them with fromLatin1
        // loses nothing.
        auto row = [](bool indicators, const char *table, const char *columns) {
            QTest::newRow(table) << indicators << QString::fromLatin1(table) << QString::fromLatin1(columns);
        };
        // The ticket table; QrMain below repeats these columns and adds joined names and NetW.
        row(false, "tblMain", "id Tarikh Kalaid Moshtariid Ranandeid Mabdaid Maghsadid Karbarid Khodroid Khodroharf "
                              "Khodrotypeid Tarefe Firstw Datefw Timefw Secendw Datesw Timesw Compelet FirstwTaken SecendwTaken");
        // A query over tblMain, whose joined names and derived columns are checked in
        // ticketListComputesTheNetWeight.
        row(false, "QrMain", "ID Tarikh StrTarikh pelak MoshtariName KalaName Firstw Secendw NetW Khodroid Moshtariid "
                             "Kalaid Ranandeid Mabdaid Maghsadid RanandeName KhodroName MabdaName MaghsadName "
                             "Khodroharf Tarefe Datefw Timefw Datesw Timesw KarbarName Khodrotypeid Compelet FirstwTaken "
                             "SecendwTaken");
        row(false, "tblkala", "kalaid kalaCode kalaname Ghaymat");
        row(false, "tblmoshtari", "moshtariid moshtaricode moshtariname Mobile");
        row(false, "tblRanande", "Ranandeid RanandeCode RanandeName Mobile");
        row(false, "tblmabdamaghsad", "Mabdamaghsadid MabdamaghsadCode MabdamaghsadName");
        row(false, "tblkhodrotype", "KhodroID KhodroCode KhodroName TarefeTozin");
        // The empty-weight view; PelakHarf and EmptyTaken are columns that later schema versions
        // add, as the upgrade tests show.
        row(false, "QrFixWeight", "id PelakID EmptyWeight EmptyDate EmptyTime EmptyTaken PelakHarf");
        row(false, "tblkarbar", "karbarid karbarname password admin EnterWeight EditRecord DeleteRecord Add Del Print");
        // The settings row, which holds a copy of one indicator profile's framing fields beside
        // the serial port settings.
        row(false, "tblseting", "CompanyName CompanyDetail ComPort BaudRate Parity Databit Stopbit SW CN Sgn "
                                "WIndicatorName WIndicatorID CountByte Reverse StartCode SignByte SignMask");
        row(false, "tblreports", "ReportName RptName");
        // Indicator profiles live on the indicators connection, so their rows set the flag to
        // true.
        row(true, "TblIndicators", "ID FarsiIndicator StartWeight CountNum Sign CountByte Reverse StartCode SignByte "
                                   "SignMask");
        row(true, "GetIndicatorData", "DataFrameByte DataFrameChar PortSeting date time");
    }

    // Every listed column must be present, and extra columns are allowed.
    void everyTableAndColumn()
    {
        QFETCH(bool, indicators);
        QFETCH(QString, table);
        QFETCH(QString, columns);
        TestHome home;
        QVERIFY(home.prepare());
        const QStringList present =
            columnsOf(indicators ? Startup::indicatorsConnection() : Startup::businessConnection(), table);
        // An empty list fails here with just the table name, before the column checks run.
        QVERIFY2(!present.isEmpty(), qPrintable(table));
        // The list is split on single spaces, so a doubled space in a row would produce an empty
        // name that no column matches and the test would fail.
        for (const QString &column : columns.split(u' '))
            QVERIFY2(present.contains(column.toLower()), qPrintable(table + u'.' + column));
    }

    // All screen queries run against one fresh home. A failure prints the statement text and the
    // store's error.
    void everyScreenQueryRuns()
    {
        TestHome home;
        QVERIFY(home.prepare());
        for (const Query &query : screenQueries()) {
            // A new RecordSet for each statement, so no cursor or error state carries over from
            // the one before.
            RecordSet rs;
            const QString connection =
                query.indicators ? Startup::indicatorsConnection() : Startup::businessConnection();
            QVERIFY2(rs.open(connection, query.sql), qPrintable(query.sql.toString() + u" → "_s + rs.errorString()));
        }
    }

    void newDatabaseRows()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const QString db = Startup::businessConnection();
        RecordSet rs;

        // A new database seeds exactly one settings row with serial defaults 1, 9600, n, 8, 1.
        QVERIFY(rs.open(db, SqlText("select * from tblseting")));
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.text(u"ComPort"), u"1"_s);
        QCOMPARE(rs.text(u"BaudRate"), u"9600"_s);
        QCOMPARE(rs.text(u"Parity"), u"n"_s);
        QCOMPARE(rs.text(u"Databit"), u"8"_s);
        QCOMPARE(rs.text(u"Stopbit"), u"1"_s);
        // The id of the profile the settings row says it copied, used below to find that profile.
        const int profile = rs.value(u"WIndicatorID").toInt();
        const int sw = rs.value(u"sw").toInt(), cn = rs.value(u"cn").toInt(), sgn = rs.value(u"sgn").toInt();

        // The settings row holds a copy of a real profile: sign and six digits ended by CR.
        RecordSet profiles;
        // Compares the copy field by field: StartWeight with SW, CountNum with CN, Sign with Sgn,
        // and the rest by their shared names.
        QVERIFY(profiles.open(Startup::indicatorsConnection(), SqlText("select * from TblIndicators   where id=", profile)));
        QCOMPARE(profiles.value(u"StartWeight").toInt(), sw);
        QCOMPARE(profiles.value(u"CountNum").toInt(), cn);
        QCOMPARE(profiles.value(u"Sign").toInt(), sgn);
        QCOMPARE(profiles.value(u"CountByte").toInt(), rs.value(u"CountByte").toInt());
        QCOMPARE(profiles.value(u"Reverse").toInt(), rs.value(u"Reverse").toInt());
        for (const char16_t *column : {u"StartCode", u"SignByte", u"SignMask"})
            QCOMPARE(profiles.value(column).toInt(), rs.value(column).toInt());
        // Pins the seeded copy to SW 1, CN 7 and Sgn 13, so a change to the default profile shows
        // up here.
        QCOMPARE(std::tuple(sw, cn, sgn), std::tuple(1, 7, 13));
        QVERIFY(profiles.open(Startup::indicatorsConnection(), SqlText("select * from TblIndicators ")));
        // At least three profiles are seeded in the indicators library.
        QVERIFY(profiles.recordCount() >= 3);

        // The reserved "none" row of every lookup table.
        const SqlText lookups[] = {
            SqlText("select * from tblkala where kalaCode = ", 0),
            SqlText("select * from TblMoshtari where MoshtariCode = ", 0),
            SqlText("select * from tblRanande where RanandeCode = ", 0),
            SqlText("select * from tblkhodrotype where KhodroCode = ", 0),
            SqlText("select * from tblmabdamaghsad where MabdamaghsadCode = ", 0),
        };
        // Each lookup table holds exactly one row with code 0. Index 2 is the name column, after
        // id and code, matching the column order listed in everyTableAndColumn, and its value is
        // "-".
        for (const SqlText &sql : lookups) {
            QVERIFY(rs.open(db, sql));
            QCOMPARE(rs.recordCount(), 1);
            QCOMPARE(rs.value(rs.columnNames().at(2)).toString(), u"-"_s);
        }

        // At least five reports are seeded, and one of them must be RptRivivevReport.rpt.
        QVERIFY(rs.open(db, SqlText("SELECT * FROM tblreports  order  by ReportName")));
        QVERIFY(rs.recordCount() >= 5);
        bool openTickets = false;
        // moveFirst returns false on an empty set, so the loop body is skipped and the check below
        // fails.
        for (bool more = rs.moveFirst(); more; more = rs.moveNext())
            openTickets = openTickets || rs.text(u"RptName") == u"RptRivivevReport.rpt"_s;
        QVERIFY(openTickets);

        // No user is built in.
        QVERIFY(rs.open(db, SqlText("select * from tblkarbar")));
        // The user table starts empty.
        QVERIFY(rs.isEmpty());
    }

    // A zero on either side gives a net of 0. Otherwise the net is the difference in either order:
    // 38000 − 14250 = 23750 and 14250 and 38000 also give 23750.
    void ticketListComputesTheNetWeight_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("net");
        QTest::newRow("first only") << 14250 << 0 << 0;
        QTest::newRow("second only") << 0 << 38000 << 0;
        QTest::newRow("loaded first") << 38000 << 14250 << 23750;
        QTest::newRow("empty first") << 14250 << 38000 << 23750;
    }

    // Writes one ticket through RecordSet, then reads it back through the QrMain list view.
    void ticketListComputesTheNetWeight()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, net);
        TestHome home;
        QVERIFY(home.prepare());
        const QString db = Startup::businessConnection();
        RecordSet tickets;
        QVERIFY(tickets.open(db, SqlText("select * from TblMain ")));
        // addNew starts a blank row; the setValue calls fill it, and update writes it.
        tickets.addNew();
        // The integer date 14030105 comes back from QrMain as the text "1403/01/05".
        QVERIFY(tickets.setValue(u"Tarikh", 14030105));
        QVERIFY(tickets.setValue(u"Khodroid", 1234567));
        QVERIFY(tickets.setValue(u"Firstw", first));
        QVERIFY(tickets.setValue(u"Secendw", second));
        // In a new database tblkala holds only its reserved row (count 1 in
        // migrationIsVersionedAndAtomic), which the list shows as "-".
        QVERIFY(tickets.setValue(u"Kalaid", 1));
        QVERIFY(tickets.update());

        RecordSet list;
        // In a fresh home this date matches only the ticket written above, so exactly one row is
        // expected.
        QVERIFY(list.open(db, SqlText("select * from QrMain  where tarikh=", 14030105, "   order  by  id desc  ")));
        QCOMPARE(list.recordCount(), 1);
        QCOMPARE(list.value(u"NetW").toInt(), net);
        QCOMPARE(list.text(u"StrTarikh"), u"1403/01/05"_s);
        // QrMain exposes Khodroid as pelak.
        QCOMPARE(list.value(u"pelak").toInt(), 1234567);
        QCOMPARE(list.text(u"KalaName"), u"-"_s);
        // A ticket whose customer row is gone still shows.
        QCOMPARE(list.text(u"MoshtariName"), QString());
    }

    // Builds a version-1 database, writes into it, and checks that prepare() upgrades it to the
    // latest version without losing those rows.
    void upgradeKeepsTheData()
    {
        TestHome home;
        QString error;
        // The db handle stays open across prepare(), so storedVersion can be read from it again
        // once the upgrade has run.
        QSqlDatabase db = businessAtVersion(home, 1);
        QCOMPARE(Schema::storedVersion(db), 1);
        QSqlQuery query(db);
        // Raw SQL is used because the version-1 schema is written to directly; tblFixWeight is the
        // table behind the QrFixWeight view.
        QVERIFY(query.exec(u"INSERT INTO tblMain (Tarikh, Khodroid, Firstw) VALUES (14030105, 1234567, 14250)"_s));
        QVERIFY(query.exec(u"INSERT INTO tblFixWeight (PelakID, EmptyWeight) VALUES (7654321, 12000)"_s));
        QVERIFY(query.exec(u"UPDATE tblseting SET ComPort = '4'"_s));
        // Releases the query's result before prepare() migrates the same database.
        query.finish();

        QVERIFY(home.prepare());
        QCOMPARE(Schema::storedVersion(db), Schema::latestVersion(Schema::Kind::Business));
        RecordSet rs;
        QVERIFY(rs.open(Startup::businessConnection(), SqlText("select * from tblMain  ")));
        QCOMPARE(rs.value(u"Firstw").toInt(), 14250);
        QVERIFY(rs.open(Startup::businessConnection(), SqlText("select * from tblseting")));
        QCOMPARE(rs.text(u"ComPort"), u"4"_s);
        // Columns the upgrade adds to the settings row take CountByte 10 and Reverse 0, while the
        // user's ComPort '4' is kept.
        QCOMPARE(rs.value(u"CountByte").toInt(), 10);
        QCOMPARE(rs.value(u"Reverse").toInt(), 0);

        // Weighings from before say how they were taken: read, the only way there was.
        QVERIFY(rs.open(Startup::businessConnection(), SqlText("select * from QrMain")));
        // Rows from before the upgrade get 0 in both FirstwTaken and SecendwTaken.
        QCOMPARE(rs.text(u"Firstw") + u' ' + rs.text(u"FirstwTaken") + u' ' + rs.text(u"SecendwTaken"), u"14250 0 0"_s);
        // The empty weights' view is written through with its new column.
        QVERIFY(query.exec(u"UPDATE QrFixWeight SET EmptyTaken = 2 WHERE PelakID = 7654321"_s));
        QVERIFY(query.exec(u"INSERT INTO QrFixWeight (PelakID, EmptyWeight, EmptyTaken) VALUES (1112223, 9000, 1)"_s));
        QVERIFY(query.exec(u"SELECT PelakID, EmptyWeight, EmptyTaken FROM QrFixWeight ORDER BY id"_s));
        QStringList rows;
        while (query.next())
            rows.append(u"%1:%2:%3"_s.arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString()));
        // Ordered by id: the row kept from version 1 comes first, then the row just inserted.
        QCOMPARE(rows.join(u' '), u"7654321:12000:2 1112223:9000:1"_s);
    }

    // A database of the version before plates kept their letter: its stored empty
    // weights become plates without a letter, its sealed log still verifies, and
    // weighings from then on carry the letter. Plates shared by mistake keep their
    // rows; the engine's guard then waits until they are told apart.
    void plateLettersReachAnOlderDatabase_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("plates once each") << false;
        QTest::newRow("a plate stored twice") << true;
    }

    // The inner block releases the version-7 handle before the connection is used through
    // RecordSet.
    void plateLettersReachAnOlderDatabase()
    {
        QFETCH(bool, shared);
        TestHome home;
        {
            QSqlDatabase old = businessAtVersion(home, 7);
            QCOMPARE(Schema::storedVersion(old), 7);
        }
        bool made = false;
        QString error;
        // The key file's folder must exist before loadOrMakeKey; made reports whether a new key
        // was generated and is not checked.
        QVERIFY(QDir().mkpath(QFileInfo(Seal::keyFile()).path()));
        const auto key = Seal::loadOrMakeKey(Seal::keyFile(), &made);
        QVERIFY(key);
        // The key is installed before any write, so the ticket and the empty weights are logged to
        // tblWeighLog and sealed with it.
        Seal::setInstallationKey(*key);
        const QString connection = Startup::businessConnection();
        // Written and logged as the program of that version did.
        RecordSet ticket;
        QVERIFY(ticket.open(connection, SqlText("select * from TblMain ")));
        ticket.addNew();
        QVERIFY(ticket.setValue(u"Khodroid", 1234567) && ticket.setValue(u"Khodroharf", u"ب"_s)
                && ticket.setValue(u"Firstw", 38240) && ticket.setValue(u"Datefw", u"1405/09/22"_s)
                && ticket.setValue(u"Timefw", u"08:10:00"_s) && ticket.setValue(u"Tarikh", 14050922));
        QVERIFY2(ticket.update(), qPrintable(ticket.errorString()));
        // Dropping this index lets the same plate be stored twice, as in a database shared by
        // mistake.
        if (shared)
            exec(u"DROP INDEX tblFixWeight_once"_s);
        // Two empty weights for one plate when shared, otherwise one.
        for (int weight : shared ? QList{12000, 13000} : QList{12000}) {
            RecordSet empty;
            QVERIFY(empty.open(connection, SqlText("select * from QrFixWeight")));
            empty.addNew();
            QVERIFY(empty.setValue(u"PelakID", 7654321) && empty.setValue(u"EmptyWeight", weight)
                    && empty.setValue(u"EmptyDate", u"1405/09/22"_s) && empty.setValue(u"EmptyTime", u"07:00:00"_s));
            QVERIFY2(empty.update(), qPrintable(empty.errorString()));
        }
        // One log entry for the ticket's first weighing plus one per empty weight: 1 + 2 = 3 when
        // shared, 1 + 1 = 2 otherwise.
        QCOMPARE(scalar(u"SELECT count(*) FROM tblWeighLog"_s).toInt(), shared ? 3 : 2);
        // Closes every connection so prepare() reopens the database and migrates it from version
        // 7.
        Store::closeAll();

        QVERIFY(home.prepare());
        QSqlDatabase now = Store::database(connection, &error);
        QCOMPARE(Schema::storedVersion(now), Schema::latestVersion(Schema::Kind::Business));
        QVERIFY2(Verify::run(now, *key).clean(), qPrintable(Verify::run(now, *key).summary()));
        // Entries logged before the upgrade get no plate letter.
        QCOMPARE(scalar(u"SELECT count(*) FROM tblWeighLog WHERE PlateLetter IS NOT NULL"_s).toInt(), 0);
        // Stored empty weights become plates with the letter '-'; both rows are kept when the
        // plate was stored twice.
        QCOMPARE(scalar(u"SELECT count(*) FROM QrFixWeight WHERE PelakHarf = '-'"_s).toInt(), shared ? 2 : 1);

        // The next weighing carries its letter, and the whole log still verifies.
        QVERIFY(ticket.open(connection, SqlText("select * from TblMain where id=", 1)));
        QVERIFY(ticket.setValue(u"Secendw", 14620) && ticket.setValue(u"Datesw", u"1405/09/22"_s)
                && ticket.setValue(u"Timesw", u"09:40:00"_s) && ticket.setValue(u"Compelet", 1));
        QVERIFY2(ticket.update(), qPrintable(ticket.errorString()));
        // The second weighing's log entry carries the ticket's Khodroharf letter.
        QCOMPARE(scalar(u"SELECT PlateLetter FROM tblWeighLog WHERE Weighing = 2"_s).toString(), u"ب"_s);
        QVERIFY2(Verify::run(now, *key).clean(), qPrintable(Verify::run(now, *key).summary()));

        // Another truck of the same digits gets a weight of its own; the same plate
        // again only where the engine never could guard it.
        QSqlQuery query(now);
        // The same digits with a different letter are accepted through the view.
        QVERIFY(query.exec(u"INSERT INTO QrFixWeight (PelakID, PelakHarf, EmptyWeight) VALUES (7654321, 'ب', 9000)"_s));
        // A second '-' row for the same digits is accepted only when the uniqueness index was
        // dropped, so the insert's result equals shared.
        QCOMPARE(query.exec(u"INSERT INTO tblFixWeight (PelakID, PelakHarf, EmptyWeight) VALUES (7654321, '-', 9500)"_s),
                 shared);
    }

    // The settings row's copy of a profile that version 4 of Indicators.mdb corrects,
    // made at an earlier version. Columns as in the row: SW, CN, Sgn, CountByte,
    // Reverse, StartCode, SignByte, SignMask.
    void settingsCopyOfACorrectedProfile_data()
    {
        // The version at which the settings row was created, before prepare() upgrades it.
        QTest::addColumn<int>("version");
        QTest::addColumn<QVariantList>("copy");      // WIndicatorID, WIndicatorName, then SW to Reverse
        QTest::addColumn<QString>("valuesAfter");
        // When 0, the row keeps its own name.
        QTest::addColumn<int>("nameOf");              // the new library's profile whose name it takes; 0 keeps it

        // The Toledo profile's name as earlier versions stored it, used for rows that should take
        // the new library's name.
        const QString toledoV3 = u"تولدو - خروجي پيوسته استاندارد (STX ... CR)"_s;
        // An empty copy keeps the seeded row, which ends up matching profile 1.
        QTest::newRow("new settings row") << 1 << QVariantList() << u"1,7,13,10,0,0,0,0"_s << 1;
        QTest::newRow("Toledo") << 3 << QVariantList{3, toledoV3, 5, 6, 13, 19, 0} << u"5,6,13,19,0,2,3,2"_s << 3;
        QTest::newRow("Toledo, copied before version 2")
            << 1 << QVariantList{3, u"نمايشگر با پروتکل پيوسته STX"_s, 5, 6, 13, 0, 0} << u"5,6,13,19,0,2,3,2"_s << 3;
        // A copy with the right values but a name the user typed gets corrected values and keeps
        // that name.
        QTest::newRow("Toledo, the user's own name")
            << 3 << QVariantList{3, u"تولدو انبار"_s, 5, 6, 13, 19, 0} << u"5,6,13,19,0,2,3,2"_s << 0;
        // A copy with CN changed to 7 no longer matches the profile, so its values stay and the
        // new fields get 0.
        QTest::newRow("Toledo, changed by hand")
            << 3 << QVariantList{3, toledoV3, 5, 7, 13, 19, 0} << u"5,7,13,19,0,0,0,0"_s << 0;
        QTest::newRow("sign and seven digits")
            << 3 << QVariantList{4, u"نمايشگر با علامت و هفت رقم (پايان LF)"_s, 2, 7, 10, 12, 0} << u"1,8,10,12,0,0,0,0"_s
            << 4;
        QTest::newRow("= reversed") << 3
                                    << QVariantList{5, u"XK3190-A9 - خروجي پيوسته (= و ارقام وارونه)"_s, 2, 7, 61, 10, 21}
                                    << u"2,8,61,11,21,0,0,0"_s << 5;
        // Profile 5's values under id 8 are not recognised, so nothing changes.
        QTest::newRow("= reversed, another profile's number")
            << 3 << QVariantList{8, u"XK3190-A9 - خروجي پيوسته (= و ارقام وارونه)"_s, 2, 7, 61, 10, 21}
            << u"2,7,61,10,21,0,0,0"_s << 0;
        // A copy made from profile 7 takes the values and name of profile 6 in the new library.
        QTest::newRow("STX ... ETX") << 3
                                     << QVariantList{7, u"XK3190-A12 / A12E - خروجي پيوسته (STX ... ETX)"_s, 2, 7, 3, 12, 0}
                                     << u"2,7,3,14,0,0,0,0"_s << 6;
    }

    void settingsCopyOfACorrectedProfile()
    {
        QFETCH(int, version);
        QFETCH(QVariantList, copy);
        QFETCH(QString, valuesAfter);
        QFETCH(int, nameOf);

        TestHome home;
        QString error;
        QSqlDatabase db = businessAtVersion(home, version);
        QCOMPARE(Schema::storedVersion(db), version);
        // The seeded row's name, kept when no copy is written and nameOf is 0.
        QString nameBefore = u"نمايشگر عمومي (+ و شش رقم)"_s;
        if (!copy.isEmpty()) {
            QSqlQuery query(db);
            // Versions before 2 have no CountByte or Reverse columns, so only five values are
            // bound there.
            query.prepare(version >= 2 ? u"UPDATE tblseting SET WIndicatorID = ?, WIndicatorName = ?, SW = ?, CN = ?, "
                                         "Sgn = ?, CountByte = ?, Reverse = ?"_s
                                       : u"UPDATE tblseting SET WIndicatorID = ?, WIndicatorName = ?, SW = ?, CN = ?, "
                                         "Sgn = ?"_s);
            for (int i = 0; i < (version >= 2 ? 7 : 5); ++i)
                query.addBindValue(copy.at(i));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
            nameBefore = copy.at(1).toString();
        }

        QVERIFY(home.prepare());
        QCOMPARE(Schema::storedVersion(db), Schema::latestVersion(Schema::Kind::Business));
        QSqlQuery row(db);
        QVERIFY(row.exec(u"SELECT SW, CN, Sgn, CountByte, Reverse, StartCode, SignByte, SignMask, WIndicatorName "
                         "FROM tblseting"_s));
        QVERIFY(row.next());
        QStringList values;
        // The eight framing values are joined into one text; WIndicatorName is read separately at
        // index 8.
        for (int i = 0; i < 8; ++i)
            values.append(row.value(i).toString());
        QCOMPARE(values.join(u','), valuesAfter);

        QString name = nameBefore;
        // When a profile is named, the copy must equal that profile's values field for field and
        // take its name.
        if (nameOf != 0) {
            RecordSet profile;
            QVERIFY(profile.open(Startup::indicatorsConnection(), SqlText("select * from TblIndicators   where id=", nameOf)));
            name = profile.text(u"FarsiIndicator");
            // The copy now holds what the profile holds.
            const QStringList columns{u"StartWeight"_s, u"CountNum"_s, u"Sign"_s, u"CountByte"_s,
                                      u"Reverse"_s,     u"StartCode"_s, u"SignByte"_s, u"SignMask"_s};
            QStringList profileValues;
            for (const QString &column : columns)
                profileValues.append(profile.value(column).toString());
            QCOMPARE(values.join(u','), profileValues.join(u','));
        }
        QCOMPARE(row.value(8).toString(), name);
    }

    // Checks that a second prepare() changes nothing, that a failed migration leaves an empty
    // database untouched, and that a newer version is refused.
    void migrationIsVersionedAndAtomic()
    {
        TestHome home;
        QVERIFY(home.prepare());
        QString error;
        QSqlDatabase db = Store::database(Startup::businessConnection(), &error);
        QCOMPARE(Schema::storedVersion(db), Schema::latestVersion(Schema::Kind::Business));
        // Running again changes nothing.
        QVERIFY(home.prepare());
        QSqlQuery count(db);
        QVERIFY(count.exec(u"SELECT count(*) FROM tblkala"_s) && count.next());
        QCOMPARE(count.value(0).toInt(), 1);
        // Releases the count query before db is used again below.
        count.finish();

        // A step that fails leaves nothing behind.
        const QString file = home.path() + u"/Data/broken.mdb"_s;
        {
            QFile created(file);
            QVERIFY(created.open(QIODevice::WriteOnly));
        }
        QSqlDatabase broken = Store::database(Store::connectionText(file), &error);
        QSqlQuery clash(broken);
        // A tblreports table created in advance makes the migration's own tblreports step fail.
        QVERIFY(clash.exec(u"CREATE TABLE tblreports (x INTEGER)"_s));
        clash.finish();
        // The failure is of kind Io and names tblreports; the version stays 0 and no table of the
        // migration, such as tblMain, is left behind.
        const Result<void> clashed = Schema::migrate(broken, Schema::Kind::Business);
        QVERIFY(!clashed);
        QCOMPARE(clashed.failure().kind, Failure::Kind::Io);
        QVERIFY(clashed.failure().text.contains(u"tblreports"_s));
        QCOMPARE(Schema::storedVersion(broken), 0);
        QVERIFY(!broken.tables().contains(u"tblMain"_s, Qt::CaseInsensitive));

        // A database from a newer program is refused, not damaged.
        QSqlQuery newer(db);
        // A stored version above the latest makes migrate return Refused and leave the version at
        // 99.
        QVERIFY(newer.exec(u"UPDATE SchemaVersion SET version = 99"_s));
        const Result<void> newerRefused = Schema::migrate(db, Schema::Kind::Business);
        QVERIFY(!newerRefused);
        QCOMPARE(newerRefused.failure().kind, Failure::Kind::Refused);
        QCOMPARE(Schema::storedVersion(db), 99);
    }
};

// Runs the suite without creating a GUI application.
QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
