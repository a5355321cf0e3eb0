/*
 * Tests how station settings are stored and read on a prepared business database. Each station
 * gets its own row in tblStation, and a station without one falls back to the shared tblseting
 * row. The tests also cover audit entries for writes, the failure kinds returned, and how
 * Station::load picks its station through the name setting. Each test first builds a TestHome and
 * prepares it, and only then uses Startup::businessConnection.
 */
#include "core/station/station.h"
#include "core/indicator/serialsettings.h"
#include "core/indicator/stationsettings.h"
#include "core/store/journal.h"
#include "testsupport.h"

using namespace Qt::StringLiterals;

namespace {

// The tests set this key to choose the station that Journal::stationName reports to Station::load.
const Setting<QString> stationName("Station/Name", QString());

// Builds a full profile with 4800 baud, even parity, 7 data bits and 1 stop bit. The indicator id
// follows the start weight, so startWeight 2 gives id 42, and two profiles differ in each varying
// field.
StationSettings::Values profile(const QString &port, int startWeight, int countNum, int signMask)
{
    StationSettings::Values v;
    v.port = port;
    v.baudRate = u"4800"_s;
    v.parity = u"E"_s;
    v.dataBits = u"7"_s;
    v.stopBits = u"1"_s;
    v.indicatorName = u"نمايشگر "_s + port;
    v.indicatorId = 40 + startWeight;
    v.startWeight = startWeight;
    v.countNum = countNum;
    v.endCode = 13;
    v.countByte = 12;
    v.reverse = 0;
    v.startCode = 2;
    v.signByte = 3;
    v.signMask = signMask;
    return v;
}

StationSettings::Loaded loadAs(const QString &station)
{
    // A failed load warns with its text and returns a default Loaded. The comparisons that follow
    // then fail without crashing.
    const auto loaded = StationSettings::load(Startup::businessConnection(), station);
    if (!loaded)
        qWarning("load %s: %s", qPrintable(station), qPrintable(loaded.failure().text));
    return loaded.valueOr(StationSettings::Loaded{});
}

// Empty on success, so a failed write shows its text.
QString failureOf(const Result<void> &result)
{
    return result ? QString() : result.failure().text;
}

QString saved(const QString &db, const QString &station, const StationSettings::Values &values)
{
    // Writes are made as the program actor, so each one reaches the journal.
    return failureOf(StationSettings::write(db, station, values, Journal::programActor()));
}

QString portSaved(const QString &db, const QString &station, const QString &port)
{
    return failureOf(StationSettings::writePort(db, station, port, Journal::programActor()));
}

} // namespace

class TstStationSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two stations on one database keep their own port and profile; the settings
    // row's port columns and the company's details are not touched.
    void stationsKeepTheirOwn_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("plain names") << u"وزن 1"_s << u"وزن 2"_s;
        // Names containing quotes must round-trip as data and stay separate stations.
        QTest::newRow("quotes in a name") << u"O'Hara"_s << u"x' OR '1'='1"_s;
        // Names that differ only in case must map to separate rows.
        QTest::newRow("names apart only by case") << u"gate"_s << u"Gate"_s;
    }

    void stationsKeepTheirOwn()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        TestHome home;
        QVERIFY(home.prepare());
        const QString db = Startup::businessConnection();
        // The shared row is captured before any save so that the test can later show it unchanged.
        const QString shared = rowsText(u"SELECT * FROM tblseting"_s);

        const StationSettings::Values a = profile(u"3"_s, 2, 6, 128);
        const StationSettings::Values b = profile(u"5"_s, 4, 8, 0);
        QCOMPARE(saved(db, first, a), QString());
        QCOMPARE(saved(db, second, b), QString());
        QCOMPARE(loadAs(first).values, a);
        QCOMPARE(loadAs(second).values, b);
        // After its first save the station reads its own row.
        QVERIFY(loadAs(first).own);

        // A second save changes the row in place.
        StationSettings::Values changed = a;
        changed.port = u"7"_s;
        changed.signMask = 0;
        QCOMPARE(saved(db, first, changed), QString());
        QCOMPARE(loadAs(first).values, changed);
        QCOMPARE(loadAs(second).values, b);
        // The second save of first updated its row in place, because two stations still mean only
        // two rows.
        QCOMPARE(rowsText(u"SELECT count(*) FROM tblStation"_s), u"2"_s);
        QCOMPARE(rowsText(u"SELECT * FROM tblseting"_s), shared);
    }

    // A station without a row reads the settings row, and follows it until its own
    // first save; a station with a row no longer does.
    void aStationWithoutARowReadsTheSharedValues()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const QString db = Startup::businessConnection();
        // No station named new exists, so its values are the shared row's port 1, 9600 baud and
        // count 7.
        const StationSettings::Loaded fresh = loadAs(u"new"_s);
        QVERIFY(!fresh.own);
        QCOMPARE(fresh.values.port, u"1"_s);
        QCOMPARE(fresh.values.baudRate, u"9600"_s);
        QCOMPARE(fresh.values.countNum.toInt(), 7);

        QCOMPARE(saved(db, u"kept"_s, profile(u"4"_s, 1, 7, 0)), QString());
        // The shared row changes after kept has saved. new follows the change, and kept keeps its
        // own port 4.
        exec(u"UPDATE tblseting SET ComPort = '9', CN = 6"_s);
        QCOMPARE(loadAs(u"new"_s).values.port, u"9"_s);
        QCOMPARE(loadAs(u"new"_s).values.countNum.toInt(), 6);
        QCOMPARE(loadAs(u"kept"_s).values.port, u"4"_s);

        // Only the port changes; the rest are the shared values the station started from.
        QCOMPARE(portSaved(db, u"new"_s, u"12"_s), QString());
        StationSettings::Loaded saved = loadAs(u"new"_s);
        QVERIFY(saved.own);
        QCOMPARE(saved.values.port, u"12"_s);
        QCOMPARE(saved.values.countNum.toInt(), 6);
        QCOMPARE(saved.values.baudRate, u"9600"_s);
        // writePort copied the shared values into the station's own row and left tblseting
        // untouched.
        QCOMPARE(rowsText(u"SELECT ComPort FROM tblseting"_s), u"9"_s);
    }

    void writesEnterTheAuditTrail()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const QString db = Startup::businessConnection();
        QCOMPARE(saved(db, u"a"_s, profile(u"3"_s, 2, 6, 0)), QString());
        QCOMPARE(portSaved(db, u"a"_s, u"4"_s), QString());
        // The audit lists the write's insert and then the writePort update, joined by a space.
        QCOMPARE(rowsText(u"SELECT Change FROM tblAudit WHERE TableName = 'tblStation' ORDER BY Seq"_s),
                 u"insert update"_s);
    }

    void unreadableSettingsAreAnError()
    {
        TestHome home;
        QVERIFY(home.prepare());
        // With the shared row gone, neither load nor writePort has values to start from, so both
        // fail as Io, and no station row is inserted.
        exec(u"DELETE FROM tblseting"_s);
        const QString db = Startup::businessConnection();
        const auto loaded = StationSettings::load(db, u"a"_s);
        QVERIFY(!loaded);
        QCOMPARE(loaded.failure().kind, Failure::Kind::Io);
        QVERIFY(!loaded.failure().text.isEmpty());
        const auto port = StationSettings::writePort(db, u"a"_s, u"2"_s, Journal::programActor());
        QVERIFY(!port);
        QCOMPARE(port.failure().kind, Failure::Kind::Io);
        QCOMPARE(rowsText(u"SELECT count(*) FROM tblStation"_s), u"0"_s);
        // A blank name is refused as Refused, which is a separate kind from Io.
        const auto nameless = StationSettings::write(db, u"  "_s, profile(u"1"_s, 1, 7, 0), Journal::programActor());
        QVERIFY(!nameless);
        QCOMPARE(nameless.failure().kind, Failure::Kind::Refused);
    }

    // The login reads the station of weighbridge.ini.
    void theSessionTakesTheStationsValues()
    {
        TestHome home;
        QVERIFY(home.prepare());
        const QString db = Startup::businessConnection();
        QCOMPARE(saved(db, u"north"_s, profile(u"3"_s, 2, 6, 128)), QString());
        StationSettings::Values wide = profile(u"5"_s, 4, 8, 0);
        // A count of 256 is saved, but the load of south below fails with text naming the CN
        // column.
        wide.countNum = 256;
        QCOMPARE(saved(db, u"south"_s, wide), QString());

        stationName.setValue(u"north"_s);
        // Each call builds a new Station, so no state is carried over from the previous load.
        const auto stationOf = [&db] {
            auto station = std::make_unique<Station>();
            station->DbConnectionString = db;
            station->name = Journal::stationName();
            return station;
        };
        auto state = stationOf();
        const auto loaded = state->load();
        QVERIFY2(loaded, qPrintable(loaded ? QString() : loaded.failure().text));
        QCOMPARE(state->port.portNumber, u"3"_s);
        QCOMPARE(state->port.baudRate, u"4800"_s);
        QCOMPARE(state->IndicatorName, u"نمايشگر 3"_s);
        QCOMPARE(std::tuple(int(state->frame.weightStart), int(state->frame.weightLength), int(state->frame.signMask)),
                 std::tuple(2, 6, 128));

        stationName.setValue(u"south"_s);
        const auto broken = stationOf()->load();
        QVERIFY(!broken);
        QVERIFY(broken.failure().text.contains(u"CN"_s));

        // An unknown station name falls back to the shared row, with port 1 and a weight length of
        // 7.
        stationName.setValue(u"elsewhere"_s);
        auto shared = stationOf();
        const auto sharedLoaded = shared->load();
        QVERIFY2(sharedLoaded, qPrintable(sharedLoaded ? QString() : sharedLoaded.failure().text));
        QCOMPARE(shared->port.portNumber, u"1"_s);
        QCOMPARE(int(shared->frame.weightLength), 7);
    }

    // Whatever the indicator wizard tests with, a station can keep and open its line with.
    void aTestedLineOpensAtTheNextStart_data()
    {
        QTest::addColumn<QString>("dataBits");
        QTest::addColumn<int>("opened");
        for (const int bits : {8, 7, 6, 5})
            QTest::addRow("%d data bits", bits) << QString::number(bits) << bits;
    }

    void aTestedLineOpensAtTheNextStart()
    {
        QFETCH(QString, dataBits);
        QFETCH(int, opened);
        // The fields are, in order, port, baud, parity, data bits and stop bits; parity "n" is
        // given in lower case.
        const auto config = SerialSettings::toConfig({u"1"_s, u"9600"_s, u"n"_s, dataBits, u"1"_s});
        QVERIFY(config);
        QCOMPARE(int(config->dataBits), opened);
    }
};

QTEST_GUILESS_MAIN(TstStationSettings)
#include "tst_stationsettings.moc"
