/*
 * Runs the server set-up against a live test server and checks what a station login may and may
 * not do afterwards. A test takes fresh role names from testRoles and runs ServerSetup::run
 * through a superuser connection. It then makes a station login in the station group role and
 * points every program connection at that login with logInAs, before it prepares the home and
 * weighs tickets. Sealing, verification and refusals are checked through the program's own
 * business connection. StationLogin's destructor closes all connections and drops the roles. The
 * table of refusals shares one set-up database through m_shared, which its first row builds and
 * cleanupTestCase releases.
 */
#include "core/masterdata/masterdatarules.h"
#include "core/store/connection.h"
#include "core/store/databasefile.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"
#include "core/store/serverauthority.h"
#include "core/store/serversetup.h"
#include "core/store/verify.h"

#include "testsupport.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Roles are the whole server's and tests run side by side: names of this run.
ServerSetup::Roles testRoles()
{
    // Counts calls within this process, so two set-ups in one run get distinct stems; with the
    // process id this also keeps parallel runs apart, e.g. pid 4321 on its second call gives
    // wbt_4321_2_owner.
    static int made = 0;
    const QString stem = u"wbt_%1_%2_"_s.arg(QCoreApplication::applicationPid()).arg(++made);
    return {stem + u"owner"_s, stem + u"station"_s, stem + u"maint"_s};
}

// The test server's superuser on the database of the current folder.
QSqlDatabase administrator()
{
    const QString name = u"tst-serversetup-admin"_s;
    // Starts from the test server's settings but aims at the database of the current business
    // connection, so the superuser works on the same database the test home uses.
    Store::Server server = *testServer();
    server.name = Store::serverOf(Startup::businessConnection())->name;
    // A cached connection is reused only if it still targets that database and opens; one left on
    // another test's database is closed and removed, and a new one is made.
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.databaseName() == server.name && db.open())
            return db;
        db.close();
        QSqlDatabase::removeDatabase(name);
    }
    QString error;
    // On failure the handle comes back closed, so callers see failed queries rather than an
    // exception.
    QSqlDatabase db = Store::openNamed(Store::connectionText(server), name, &error);
    if (!db.isOpen())
        qWarning("administrator: %s", qPrintable(error));
    return db;
}

// Runs one statement as the superuser, logs the server's error text and returns false on failure,
// so callers can wrap it in QVERIFY.
bool asAdministrator(const QString &sql)
{
    QSqlQuery query(administrator());
    if (query.exec(sql))
        return true;
    qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    return false;
}

// On a connection of its own, as the command line runs it: one made after an
// earlier set-up starts as the database's owner.
Result<ServerSetup::Done> setUp(const ServerSetup::Roles &roles, const std::optional<QByteArray> &key = {})
{
    // Dropping the cached superuser connection forces a fresh session for every run, which the
    // comment above relies on.
    QSqlDatabase::removeDatabase(u"tst-serversetup-admin"_s);
    QSqlDatabase db = administrator();
    // In these tests, no key on a database with no sealed rows gives keyMade, and a key gives
    // keyImported.
    return ServerSetup::run(db, roles, key);
}

// Every connection of the program from now on logs in as `role`.
void logInAs(const QString &role)
{
    // Closing all open connections first makes the new user apply to every later connection, not
    // only to those not yet opened.
    Store::closeAll();
    Settings::write(u"Database/User"_s, role);
}

// A station login of the stations' group role, and the roles dropped at the end
// (after the database, which the set-up gave to the owner).
struct StationLogin
{
    // Fresh names per instance, so each test and the shared fixture own separate roles.
    ServerSetup::Roles roles = testRoles();
    QString login = roles.station + u"_login"_s;
    ~StationLogin()
    {
        // Every program connection and the cached superuser connection are let go first, so no
        // session of this test is still open when its roles are dropped.
        Store::closeAll();
        QSqlDatabase::removeDatabase(u"tst-serversetup-admin"_s);
        {
            QString error;
            // A separate connection on the test server's own database does the dropping; it lives
            // in this block so it is gone before removeDatabase below, as Qt requires.
            QSqlDatabase db = Store::openNamed(Store::connectionText(*testServer()), u"tst-serversetup-roles"_s, &error);
            QSqlQuery query(db);
            // IF EXISTS keeps roles that a failed test never made from raising errors; a failed
            // drop is only logged, and the loop goes on to the rest.
            for (const QString &role : {login, roles.maintenance, roles.station, roles.owner}) {
                if (!query.exec(u"DROP ROLE IF EXISTS "_s + role))
                    qWarning("drop role %s: %s", qPrintable(role), qPrintable(query.lastError().text()));
            }
        }
        QSqlDatabase::removeDatabase(u"tst-serversetup-roles"_s);
    }
    // The login gets the station group role's rights only through membership; tests connect as it
    // afterwards through logInAs.
    bool make() { return asAdministrator(u"CREATE ROLE %1 LOGIN IN ROLE %2"_s.arg(login, roles.station)); }
};

// The program's own business connection, opened as whichever user logInAs last wrote.
QSqlDatabase live()
{
    QString error;
    return Store::database(Startup::businessConnection(), &error);
}

Verify::Report verifyThroughServer()
{
    QSqlDatabase db = live();
    // Verifies with the seal authority the live connection reports, which is the server's once
    // set-up has run.
    return Verify::run(db, Seal::authorityOf(db));
}

void addEmptyWeight(const QString &plate, const QString &weight)
{
    // Goes through the master-data rules rather than raw SQL, so the write meets the same checks a
    // station's would; a refusal fails the calling test with the rules' text.
    const MasterData::Outcome added = MasterData::Rules(Startup::businessConnection(), MasterData::Rights{1, 0, 0},
                                                        Journal::programActor())
                                          .addEmpty({plate, weight, std::nullopt});
    QVERIFY2(added.ok(), qPrintable(added.text));
}

// Returns the server's error text, or an empty string when the statement ran, so an empty result
// means the station was allowed.
QString failureOf(const QString &sql)
{
    QSqlQuery query(live());
    if (query.exec(sql))
        return {};
    return query.lastError().text();
}

} // namespace

class TstServerSetup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Every test needs the test server; without it each one is skipped rather than failed.
        if (!onServer())
            QSKIP("needs the test server (WEIGHBRIDGE_TEST_PG)");
    }
    // Releasing the shared fixture runs StationLogin's destructor, which drops the roles of the
    // refusal table once all its rows have run.
    void cleanupTestCase() { m_shared.reset(); }
    void stationSealsOnTheServer();
    void stationCannot_data();
    void stationCannot();
    void importedKeyKeepsTheChainAndSealsAsTheStationsDid();
    void ownersChangeIsFoundAndAnOldSchemaIsSaidPlainly();
    void backupAndRestoreUnderTheMaintenanceRole();

private:
    // One set-up database for the table of refusals.
    struct Shared
    {
        // Declared before home, so home is destroyed first and the roles are dropped last.
        StationLogin roles;
        TestHome home;
    };
    std::unique_ptr<Shared> m_shared;
};

void TstServerSetup::stationSealsOnTheServer()
{
    StationLogin station;
    TestHome home;
    // On a fresh database with nothing sealed, set-up makes a key on the server rather than
    // importing one.
    const auto done = setUp(station.roles);
    QVERIFY2(done, qPrintable(done ? QString() : done.failure().logText()));
    QVERIFY(done->keyMade && !done->keyImported);
    QVERIFY(station.make());
    logInAs(station.login);
    QVERIFY(home.prepare());
    QVERIFY(addOfficeUsers().ok());
    weighTicket(21000);
    addEmptyWeight(u"7778889"_s, u"9100"_s);

    QSqlDatabase db = live();
    QVERIFY(Seal::authorityOf(db));
    QCOMPARE(Seal::authorityOf(db)->kind(), Seal::Authority::Kind::Server);
    // No key file is written locally: the key stays on the server.
    QVERIFY(!QFileInfo::exists(Seal::keyFile()));
    QCOMPARE(number(u"SELECT count(*) FROM tblWeighLog WHERE Weighing IN (1, 3)"_s), 2);
    // The empty weight added through the rules leaves exactly one audit row for tblFixWeight.
    QCOMPARE(number(u"SELECT count(*) FROM tblAudit WHERE TableName = 'tblFixWeight'"_s), 1);
    const Verify::Report report = verifyThroughServer();
    QVERIFY2(report.clean(), qPrintable(report.summary()));
    QVERIFY(report.sealNote().isEmpty());
    // The head the server keeps is the book's last row.
    const auto anchor = Seal::authorityOf(db)->anchor(db, Seal::Book::Log);
    QVERIFY(anchor && *anchor);
    QCOMPARE((*anchor)->head.seq, number(u"SELECT max(Seq) FROM tblWeighLog"_s));
    QCOMPARE((*anchor)->head.mac, scalar(u"SELECT Mac FROM tblWeighLog ORDER BY Seq DESC LIMIT 1"_s).toString());
}

void TstServerSetup::stationCannot_data()
{
    // Each row is a statement a station login must be refused; together they cover the triggers,
    // the books, the key, the heads, the sealing functions and the schema version.
    QTest::addColumn<QString>("sql");
    QTest::newRow("drop a trigger") << u"DROP TRIGGER tblWeighLog_keep ON tblWeighLog"_s;
    QTest::newRow("disable the triggers") << u"ALTER TABLE tblAudit DISABLE TRIGGER ALL"_s;
    QTest::newRow("change the log") << u"UPDATE tblWeighLog SET Weight = Weight + 1"_s;
    QTest::newRow("remove from the trail") << u"DELETE FROM tblAudit"_s;
    QTest::newRow("empty the log") << u"TRUNCATE tblWeighLog"_s;
    QTest::newRow("add to the log")
        << u"INSERT INTO tblWeighLog (Seq, AtUtc, Weighing, Mac) SELECT max(Seq) + 1, 'x', 1, 'x' FROM tblWeighLog"_s;
    QTest::newRow("add to the trail")
        << u"INSERT INTO tblAudit (Seq, AtUtc, TableName, Change, Mac) VALUES (9999, 'x', 'x', 'x', 'x')"_s;
    QTest::newRow("read the key") << u"SELECT key FROM wb_seal_key"_s;
    QTest::newRow("move a head") << u"UPDATE wb_seal_heads SET seq = 0"_s;
    QTest::newRow("alter a sealing function")
        << u"ALTER FUNCTION wb_seal_append(text, jsonb, jsonb) SECURITY INVOKER"_s;
    QTest::newRow("replace a sealing function")
        << u"CREATE OR REPLACE FUNCTION wb_seal_head(book text, OUT head_seq bigint, OUT head_mac text) "
           "LANGUAGE sql AS $$ SELECT 0::bigint, ''::text $$"_s;
    QTest::newRow("MAC of its own message") << u"SELECT wb_seal_mac('', 1, '\\x00'::bytea)"_s;
    QTest::newRow("shadow a function in the schema")
        << u"CREATE FUNCTION public.hmac(bytea, bytea, text) RETURNS bytea LANGUAGE sql AS $$ SELECT $1 $$"_s;
    QTest::newRow("seal into the MAC column") << u"SELECT * FROM wb_seal_append('log', '[\"Mac\"]', '[\"eA==\"]')"_s;
    QTest::newRow("seal into another table") << u"SELECT * FROM wb_seal_append('tblMain', '[]', '[]')"_s;
    QTest::newRow("set the schema back") << u"UPDATE schemaversion SET version = 1"_s;
}

void TstServerSetup::stationCannot()
{
    QFETCH(QString, sql);
    // The first row builds the shared set-up and later rows reuse it, so whatever an accepted
    // statement leaves behind carries into the rows after it.
    if (!m_shared) {
        m_shared = std::make_unique<Shared>();
        const auto done = setUp(m_shared->roles.roles);
        QVERIFY2(done, qPrintable(done ? QString() : done.failure().logText()));
        QVERIFY(m_shared->roles.make());
        logInAs(m_shared->roles.login);
        QVERIFY(m_shared->home.prepare());
        QVERIFY(addOfficeUsers().ok());
        weighTicket(21000);
    }
    // Row counts of both books before and after: a refused statement must leave them unchanged,
    // and verification must still be clean.
    const qint64 rows = number(u"SELECT count(*) FROM tblWeighLog"_s) + number(u"SELECT count(*) FROM tblAudit"_s);
    const QString refused = failureOf(sql);
    QVERIFY2(!refused.isEmpty(), "the station was let do it");
    QCOMPARE(number(u"SELECT count(*) FROM tblWeighLog"_s) + number(u"SELECT count(*) FROM tblAudit"_s), rows);
    const Verify::Report report = verifyThroughServer();
    QVERIFY2(report.clean(), qPrintable(report.summary()));
}

void TstServerSetup::importedKeyKeepsTheChainAndSealsAsTheStationsDid()
{
    StationLogin station;
    TestHome home;
    // The office as it was: every station sealing with the shared key file.
    QVERIFY(home.prepare());
    QVERIFY(addOfficeUsers().ok());
    weighTicket(21000);
    // The key file the stations sealed with before set-up; it is imported further down.
    const auto key = Seal::loadKey(Seal::keyFile());
    QVERIFY(key);
    // The last sequence the file sealed, so the test can show later that the server carries on the
    // same chain.
    const qint64 sealedByFile = number(u"SELECT max(Seq) FROM tblWeighLog"_s);

    // A new key would leave those rows unchecked; another key than the server's is not taken.
    const auto withoutKey = setUp(station.roles);
    QVERIFY(!withoutKey);
    QVERIFY2(withoutKey.failure().text.contains(u"--key"_s), qPrintable(withoutKey.failure().text));
    // The refused run changed nothing: the database still belongs to the test server's user.
    QCOMPARE(scalar(u"SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = current_database()"_s).toString(),
             testServer()->user);
    const auto imported = setUp(station.roles, *key);
    QVERIFY2(imported, qPrintable(imported ? QString() : imported.failure().logText()));
    QVERIFY(imported->keyImported);
    QVERIFY(station.make());
    logInAs(station.login);
    // The key file and the in-memory installation key are removed, so every seal from here on can
    // only come from the server.
    QFile::remove(Seal::keyFile());
    Seal::setInstallationKey({});
    QVERIFY(home.prepare());
    weighTicket(22000);
    addEmptyWeight(u"7778889"_s, u"9100"_s);
    // At least two rows past the file's last one: the new ticket and the empty weight were sealed
    // after it.
    QVERIFY(number(u"SELECT max(Seq) FROM tblWeighLog"_s) > sealedByFile + 1);

    // Run again, with the key, without it, or with another: the server keeps its key and heads.
    logInAs(testServer()->user);
    // The head is read before the repeated set-ups, so the anchor check below shows that they did
    // not move it.
    const QString head = scalar(u"SELECT Mac FROM tblWeighLog ORDER BY Seq DESC LIMIT 1"_s).toString();
    const auto again = setUp(station.roles, *key);
    QVERIFY2(again && !again->keyImported && !again->keyMade, qPrintable(again ? QString() : again.failure().text));
    QVERIFY(setUp(station.roles).ok());
    // A key of KeyBytes bytes, all 'x': it has the right length but is not the server's key, so
    // set-up refuses it.
    QVERIFY(!setUp(station.roles, QByteArray(Seal::KeyBytes, 'x')).ok());

    logInAs(station.login);
    QVERIFY(home.prepare());
    QSqlDatabase db = live();
    const auto anchor = Seal::authorityOf(db)->anchor(db, Seal::Book::Log);
    QVERIFY(anchor && *anchor);
    QCOMPARE((*anchor)->head.mac, head);
    // The rows the file sealed check on the server, and the rows the server sealed
    // check with the file's key as the program computes it.
    const Verify::Report server = verifyThroughServer();
    QVERIFY2(server.clean(), qPrintable(server.summary()));
    Seal::KeyFileAuthority file(*key);
    const Verify::Report local = Verify::run(db, &file);
    QVERIFY2(local.clean(), qPrintable(local.summary()));
}

void TstServerSetup::ownersChangeIsFoundAndAnOldSchemaIsSaidPlainly()
{
    StationLogin station;
    TestHome home;
    QVERIFY(setUp(station.roles).ok());
    QVERIFY(station.make());
    logInAs(station.login);
    QVERIFY(home.prepare());
    QVERIFY(addOfficeUsers().ok());
    weighTicket(21000);
    const qint64 row = number(u"SELECT Seq FROM tblWeighLog WHERE Weighing = 1"_s);

    // Whoever holds the owner's rights can still change a row: the check says so.
    QVERIFY(asAdministrator(u"ALTER TABLE tblWeighLog DISABLE TRIGGER tblWeighLog_keep"_s));
    QVERIFY(asAdministrator(u"UPDATE tblWeighLog SET Weight = 12000 WHERE Seq = %1"_s.arg(row)));
    QVERIFY(asAdministrator(u"ALTER TABLE tblWeighLog ENABLE TRIGGER tblWeighLog_keep"_s));
    const Verify::Report report = verifyThroughServer();
    // The report must name a Changed finding at exactly the altered row's sequence.
    QVERIFY(!report.clean());
    QVERIFY(std::any_of(report.findings.cbegin(), report.findings.cend(), [&](const Verify::Finding &f) {
        return f.kind == Verify::Finding::Kind::Changed && f.seq == row;
    }));

    // A station meets an older schema: it names who brings it up to date.
    QVERIFY(asAdministrator(u"UPDATE schemaversion SET version = version - 1"_s));
    // Preparation then starts on new connections and reads the lowered version.
    Store::closeAll();
    const auto prepared = Startup::prepareDatabases();
    QVERIFY(!prepared);
    QVERIFY2(prepared.failure().text.contains(u"weighbridge --setup-server"_s), qPrintable(prepared.failure().text));
}

void TstServerSetup::backupAndRestoreUnderTheMaintenanceRole()
{
    StationLogin station;
    TestHome home;
    QVERIFY(setUp(station.roles).ok());
    QVERIFY(station.make());
    // The maintenance role is allowed to log in, because the test connects as it directly.
    QVERIFY(asAdministrator(u"ALTER ROLE %1 LOGIN"_s.arg(station.roles.maintenance)));
    logInAs(station.login);
    QVERIFY(home.prepare());
    QVERIFY(addOfficeUsers().ok());
    weighTicket(21000);
    weighTicket(22000);

    // A station cannot copy the books with their key: it may not read the key.
    QVERIFY(!DatabaseFile::backup(Startup::businessConnection(), home.path() + u"/by-station.BDB"_s).ok());
    logInAs(station.roles.maintenance);
    const QString archive = home.path() + u"/backup.BDB"_s;
    const auto saved = DatabaseFile::backup(Startup::businessConnection(), archive);
    QVERIFY2(saved, qPrintable(saved ? QString() : saved.failure().text));
    logInAs(station.login);
    // A ticket weighed after the backup, which the restore then drops.
    weighTicket(23000);

    logInAs(station.roles.maintenance);
    QSqlDatabase::removeDatabase(u"tst-serversetup-admin"_s); // a superuser's session is not the maintenance role's to end
    const DatabaseFile::Restored restored = DatabaseFile::restore(Startup::businessConnection(), archive,
                                                                  Schema::Kind::Business, DatabaseFile::Findings::Refuse);
    QVERIFY2(restored.outcome, qPrintable(restored.outcome ? QString() : restored.outcome.failure().text));

    // The stations go on as before the backup, under the same rights.
    logInAs(station.login);
    QVERIFY(home.prepare());
    // Only the two tickets from before the backup come back; the 23000 ticket is gone.
    QCOMPARE(rowsText(u"SELECT Firstw FROM tblMain ORDER BY id"_s), u"21000 22000"_s);
    weighTicket(24000);
    // The restored database still refuses the station a change to the log and a read of the key.
    QVERIFY(!failureOf(u"UPDATE tblWeighLog SET Weight = 1"_s).isEmpty());
    QVERIFY(!failureOf(u"SELECT key FROM wb_seal_key"_s).isEmpty());
    // The only finding is the restore itself, naming the rows of the ticket it dropped.
    const Verify::Report report = verifyThroughServer();
    QCOMPARE(report.findingCount, qint64(1));
    QCOMPARE(report.findings.at(0).kind, Verify::Finding::Kind::Anchor);
}

QTEST_GUILESS_MAIN(TstServerSetup)
#include "tst_serversetup.moc"
