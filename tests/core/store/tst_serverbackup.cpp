/*
 * Tests how the store backs up and restores its business database on a PostgreSQL test server,
 * copies an office's SQLite files onto a server, imports an indicator file, and guards the server
 * password. Helpers in the anonymous namespace use a separate admin connection to list and drop
 * databases, and run the built program as a child process. Each test sets up a TestHome, weighs
 * tickets, acts, then checks row counts, the audit trail and Verify's report. init skips any test
 * not in its list of three when onServer() is false.
 */
#include "core/store/connection.h"
#include "core/store/databasefile.h"
#include "core/store/recordset.h"
#include "core/store/seal.h"
#include "core/store/serverbackup.h"
#include "core/store/verify.h"

#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A connection to the test server's own database, beside the ones under test.
QSqlDatabase serverAdmin()
{
    // The named connection is made once and then reused, so every helper call shares one session.
    // A failed open is only warned about, so later queries fail with their own error text.
    const QString name = u"tst-serverbackup-admin"_s;
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name);
    QString error;
    QSqlDatabase db = Store::openNamed(Store::connectionText(*testServer()), name, &error);
    if (!db.isOpen())
        qWarning("admin connection: %s", qPrintable(error));
    return db;
}

// The test server's databases whose names start with `prefix`.
QStringList databasesNamed(const QString &prefix)
{
    QSqlQuery query(serverAdmin());
    // Matches by prefix with left() rather than LIKE, so underscores in a database name are not
    // wildcards. Each placeholder takes the prefix, so it is bound twice. Sorting makes
    // comparisons stable: a kept copy named live name plus _old_ sorts after the live name it
    // extends.
    query.prepare(u"SELECT datname FROM pg_database WHERE left(datname, length(?)) = ? ORDER BY datname"_s);
    query.addBindValue(prefix);
    query.addBindValue(prefix);
    QStringList names;
    // On failure the error text becomes the only entry, so a comparison against expected names
    // fails and shows the reason.
    if (!query.exec())
        return {query.lastError().text()};
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

void dropDatabase(const QString &name)
{
    QSqlQuery query(serverAdmin());
    // The name is quoted as an identifier. WITH (FORCE) ends any sessions still connected, so a
    // kept copy can be dropped even while something holds it. Failures only warn, because this
    // runs in cleanup guards.
    if (!query.exec(u"DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)"_s.arg(name)))
        qWarning("drop %s: %s", qPrintable(name), qPrintable(query.lastError().text()));
}

// Outcome of one run of the program. exitCode stays -1 when the process did not exit normally.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

Run runProgram(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without a display.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WEIGHBRIDGE_BINARY), arguments);
    // With stdin closed, a program that reads input sees end of file instead of waiting.
    process.closeWriteChannel();
    Run run;
    // Waits up to two minutes. On timeout the process is killed and reaped, and its crash exit
    // status then yields -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TstServerBackup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Names are compared with QTest::currentTestFunction, so renaming one of these tests means
        // updating this list.
        static const QList<QByteArray> withoutServer = {"copyToServerRefusesABadRequest", "passwordFileMode",
                                                        "toolsGetThePasswordInAFileOfTheirOwn"};
        if (!onServer() && !withoutServer.contains(QTest::currentTestFunction()))
            QSKIP("needs the test server (WEIGHBRIDGE_TEST_PG)");
    }
    void passwordFileMode_data();
    void passwordFileMode();
    void toolsGetThePasswordInAFileOfTheirOwn();
    void restoreRefusesAndLeavesTheLiveDatabase_data();
    void restoreRefusesAndLeavesTheLiveDatabase();
    void backupAndRestoreRoundTrip();
    void maintenanceRoleRestoresForPlainStations();
    void copyToServerMovesTheOffice();
    void copyToServerRefusesABadRequest_data();
    void copyToServerRefusesABadRequest();
    void indicatorImportReachesOnlyTheLibrary();
};

void TstServerBackup::restoreRefusesAndLeavesTheLiveDatabase_data()
{
    // Each row names a damage and text the refusal must mention. "text" writes 4096 'x' bytes in
    // place of an archive, "tamper" changes a logged weight, and any other value is run as SQL
    // before the backup.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("said");
    QTest::newRow("not an archive") << u"text"_s << u"Not a backup"_s;
    QTest::newRow("without the ticket view") << u"DROP VIEW QrMain"_s << u"qrmain"_s;
    QTest::newRow("a ticket column renamed") << u"ALTER TABLE tblMain RENAME COLUMN Firstw TO Weight1"_s
                                             << u"Firstw"_s;
    QTest::newRow("without an administrator") << u"UPDATE tblkarbar SET admin = 0"_s << u"administrator"_s;
    QTest::newRow("without the settings row") << u"DELETE FROM tblseting"_s << u"settings row"_s;
    QTest::newRow("a newer schema") << u"UPDATE SchemaVersion SET version = 999"_s << u"version 999"_s;
    QTest::newRow("a logged weight changed") << u"tamper"_s << u"log"_s;
}

void TstServerBackup::restoreRefusesAndLeavesTheLiveDatabase()
{
    QFETCH(QString, damage);
    QFETCH(QString, said);
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    // Two tickets here plus the insert made after the backup give the live tblMain three rows.
    weighTicket(31000);
    weighTicket(32000);
    const QString archive = home.path() + u"/backup.BDB"_s;
    if (damage == "text"_L1) {
        writeFile(archive, QByteArray(4096, 'x'));
    } else {
        if (damage == "tamper"_L1) {
            // User triggers on the log are disabled so the weight change reaches the row directly,
            // then enabled again before the backup is taken.
            exec(u"ALTER TABLE tblWeighLog DISABLE TRIGGER USER"_s);
            exec(u"UPDATE tblWeighLog SET Weight = Weight + 1000 WHERE Weighing = 1"_s);
            exec(u"ALTER TABLE tblWeighLog ENABLE TRIGGER USER"_s);
        } else {
            exec(damage);
        }
        // The backup is taken from the damaged live database, so the archive carries the damage.
        QVERIFY(DatabaseFile::backup(Startup::businessConnection(), archive).ok());
    }
    // The live database after the archive was taken: a restore must not lose it.
    exec(u"INSERT INTO tblMain (Khodroid) VALUES (33)"_s);
    // Findings::Refuse is passed throughout. Only the tamper row expects restored.refused to be
    // set, and no row may name a kept copy.
    const DatabaseFile::Restored restored = DatabaseFile::restore(Startup::businessConnection(), archive,
                                                                  Schema::Kind::Business,
                                                                  DatabaseFile::Findings::Refuse);
    QVERIFY(!restored.outcome);
    const Failure &failure = restored.outcome.failure();
    QVERIFY2(failure.text.contains(said, Qt::CaseInsensitive), qPrintable(failure.text));
    QCOMPARE(failure.kind, Failure::Kind::Refused);
    QCOMPARE(restored.refused, damage == "tamper"_L1);
    QVERIFY(restored.keptCopy.isEmpty());
    // A count of three (two archived tickets plus the later insert) shows the live database was
    // not replaced.
    QCOMPARE(number(u"SELECT count(*) FROM tblMain"_s), 3);
    // A refusal for what the archive holds stays in the live trail; a broken archive leaves nothing.
    QCOMPARE(number(u"SELECT count(*) FROM tblAudit WHERE Change = 'restore'"_s), damage == "tamper"_L1 ? 1 : 0);
    // No scratch database is left beside the live one.
    QCOMPARE(databasesNamed(home.databaseName()), QStringList{home.databaseName()});
}

void TstServerBackup::backupAndRestoreRoundTrip()
{
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    weighTicket(21000);
    weighTicket(22000);
    const QString archive = home.path() + u"/backup.BDB"_s;
    int calls = 0;
    // The progress callback returns true each time to let the backup go on. Its arguments are
    // ignored.
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), archive, [&](int, int) {
                ++calls;
                return true;
            }).ok());
    // The archive must not be readable by group or others.
    QCOMPARE(QFile::permissions(archive) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Nothing is written over an existing file, nor left beside it.
    const QByteArray taken = readFile(archive);
    // A second backup to the same path must fail as Refused. It must leave the bytes unchanged and
    // leave no temporary file: the listing, hidden files included, finds only backup.BDB.
    const Result<void> again = DatabaseFile::backup(Startup::businessConnection(), archive);
    QVERIFY(!again);
    QCOMPARE(again.failure().kind, Failure::Kind::Refused);
    QCOMPARE(readFile(archive), taken);
    QCOMPARE(QDir(home.path()).entryList({u"*.BDB*"_s}, QDir::Files | QDir::Hidden), QStringList{u"backup.BDB"_s});

    // A ticket weighed after the archive gives the restore something to drop and the log a gap to
    // report.
    weighTicket(23000);
    // The guard drops every kept copy (live name plus _old_) whether or not the checks below pass.
    const auto dropOld = qScopeGuard([&] {
        for (const QString &name : databasesNamed(home.databaseName() + u"_old_"_s))
            dropDatabase(name);
    });
    const DatabaseFile::Restored restored = DatabaseFile::restore(Startup::businessConnection(), archive,
                                                                  Schema::Kind::Business,
                                                                  DatabaseFile::Findings::Refuse);
    QVERIFY2(restored.outcome, qPrintable(restored.outcome ? QString() : restored.outcome.failure().text));
    QVERIFY(restored.keptCopy.startsWith(home.databaseName() + u"_old_"_s));
    // The live database and the kept copy both exist, in that sorted order.
    QCOMPARE(databasesNamed(home.databaseName()), (QStringList{home.databaseName(), restored.keptCopy}));

    // The live name now holds the archive's tickets, and its log still checks out.
    QCOMPARE(rowsText(u"SELECT Firstw FROM tblMain ORDER BY id"_s), u"21000 22000"_s);
    // After the restore tblmain has been analyzed, so last_analyze is set.
    QCOMPARE(number(u"SELECT count(*) FROM pg_stat_user_tables WHERE relname = 'tblmain' AND last_analyze IS NOT NULL"_s), 1);
    // Its log checks out but for the weighing taken after the archive, which the
    // restore, sealed in the trail with the archive's digest, is named for.
    const Verify::Report report = verifyLive();
    // The single finding is an Anchor at the restore's audit row. It accounts for the weighing
    // lost with ticket 23000.
    QCOMPARE(report.findingCount, 1);
    QCOMPARE(report.findings.at(0).kind, Verify::Finding::Kind::Anchor);
    QCOMPARE(report.findings.at(0).seq, number(u"SELECT Seq FROM tblAudit WHERE Change = 'restore'"_s));
    QVERIFY(report.logRows >= 3);
    // The SHA-256 hex of the archive bytes read earlier must appear in the restore's audit detail.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(taken, QCryptographicHash::Sha256).toHex());
    QVERIFY(scalar(u"SELECT Detail FROM tblAudit WHERE Change = 'restore'"_s).toString().contains(digest));
    // New tickets continue after the restored keys.
    weighTicket(24000);
    // The archive held ids 1 and 2, and id 3 went with the dropped ticket, so the new ticket is
    // again id 3.
    QCOMPARE(number(u"SELECT max(id) FROM tblMain"_s), 3);

    // The replaced database is kept whole until an administrator drops it.
    Store::Server old = *testServer();
    // The kept copy is reached with the test server's settings and its own name. It still has the
    // three tickets from before the restore.
    old.name = restored.keptCopy;
    QString error;
    QSqlDatabase kept = Store::openNamed(Store::connectionText(old), u"tst-kept"_s, &error);
    QVERIFY2(kept.isOpen(), qPrintable(error));
    {
        QSqlQuery query(kept);
        QVERIFY(query.exec(u"SELECT count(*) FROM tblMain"_s) && query.next());
        QCOMPARE(query.value(0).toInt(), 3);
    }
    // The handle is closed and released before removeDatabase, which warns about a connection
    // still held by a QSqlDatabase object.
    kept.close();
    kept = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"tst-kept"_s);
}

// The server set up as the README says: stations log in as a plain role that owns the
// database; backups and restores are made by a maintenance role (CREATEDB, a member of
// the stations' role). What it restores belongs to the stations' role, so they work on.
void TstServerBackup::maintenanceRoleRestoresForPlainStations()
{
    // Role names carry the process id so concurrent or leftover runs do not collide.
    const QString station = u"wbt_station_%1"_s.arg(QCoreApplication::applicationPid());
    const QString keeper = u"wbt_keeper_%1"_s.arg(QCoreApplication::applicationPid());
    const auto run = [](const QString &sql) {
        QSqlQuery query(serverAdmin());
        // Inside the lambda, a failed QVERIFY2 returns from the lambda, not from the test.
        QVERIFY2(query.exec(sql), qPrintable(query.lastError().text() + u' ' + sql));
    };
    run(u"CREATE ROLE %1 LOGIN"_s.arg(station));
    run(u"CREATE ROLE %1 LOGIN CREATEDB"_s.arg(keeper));
    // Making keeper a member of the station role lets it act on what the stations own.
    run(u"GRANT %1 TO %2"_s.arg(station, keeper));
    // Runs at function exit, after the inner block has released its TestHome and dropped kept
    // copies. A role that still owns a database cannot be dropped.
    const auto dropRoles = qScopeGuard([&] {
        QSqlQuery query(serverAdmin());
        for (const QString &role : {keeper, station}) {
            if (!query.exec(u"DROP ROLE IF EXISTS "_s + role))
                qWarning("drop role %s: %s", qPrintable(role), qPrintable(query.lastError().text()));
        }
    });
    const auto logInAs = [](const QString &role) {
        // Closing every connection forces the next use to reconnect as the user just written to
        // the settings.
        Store::closeAll();
        Settings::write(u"Database/User"_s, role);
    };
    {
        TestHome home;
        const auto dropOld = qScopeGuard([&] {
            for (const QString &name : databasesNamed(home.databaseName() + u"_old_"_s))
                dropDatabase(name);
        });
        // The database is handed to the station role before prepare, so everything prepare creates
        // belongs to the station.
        run(u"ALTER DATABASE %1 OWNER TO %2"_s.arg(home.databaseName(), station));
        logInAs(station);
        QVERIFY(home.prepare() && addOfficeUsers().ok());
        weighTicket(21000);
        weighTicket(22000);
        const QString archive = home.path() + u"/backup.BDB"_s;
        QVERIFY(DatabaseFile::backup(Startup::businessConnection(), archive).ok());
        weighTicket(23000);

        // The stations' own role may not restore: it cannot make the database beside.
        DatabaseFile::Restored restored = DatabaseFile::restore(Startup::businessConnection(), archive,
                                                                Schema::Kind::Business, DatabaseFile::Findings::Refuse);
        QVERIFY(!restored.outcome);
        QVERIFY2(restored.outcome.failure().text.contains(u"permission denied to create database"_s),
                 qPrintable(restored.outcome.failure().text));
        QCOMPARE(number(u"SELECT count(*) FROM tblMain"_s), 3);

        logInAs(keeper);
        // Keeper can also take a backup, to a second file.
        QVERIFY(DatabaseFile::backup(Startup::businessConnection(), home.path() + u"/by-keeper.BDB"_s).ok());
        restored = DatabaseFile::restore(Startup::businessConnection(), archive, Schema::Kind::Business,
                                         DatabaseFile::Findings::Refuse);
        QVERIFY2(restored.outcome, qPrintable(restored.outcome ? QString() : restored.outcome.failure().text));

        // Back as station, every public table and the database itself must be owned by station.
        // Otherwise stations could not keep working after a restore made by keeper.
        logInAs(station);
        QCOMPARE(rowsText(u"SELECT Firstw FROM tblMain ORDER BY id"_s), u"21000 22000"_s);
        QCOMPARE(rowsText(u"SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tableowner <> '%1'"_s.arg(station)),
                 u"0"_s);
        QCOMPARE(rowsText(u"SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = current_database()"_s),
                 station);
        weighTicket(24000);
        QCOMPARE(number(u"SELECT max(id) FROM tblMain"_s), 3);
        // Clean but for the restore, which dropped the weighing taken after the archive.
        const Verify::Report report = verifyLive();
        QCOMPARE(report.findingCount, 1);
        QCOMPARE(report.findings.at(0).kind, Verify::Finding::Kind::Anchor);
        // Settings return to the usual user before the block ends, so later tests connect as
        // before.
        logInAs(u"weighbridge"_s);
    }
}

void TstServerBackup::copyToServerMovesTheOffice()
{
    TestHome home;
    // The office as it was before the server: database files in its folder.
    const QString serverDatabase = home.databaseName();
    Settings::write(u"Database/Driver"_s, u"QSQLITE"_s);
    QVERIFY(home.prepare());
    const OfficeUsers users = addOfficeUsers();
    QVERIFY(users.ok());
    weighTicket(11000);
    weighTicket(12000);
    exec(u"INSERT INTO tblkala (kalaCode, kalaname, Ghaymat) VALUES (7, 'گندم', 1500.5)"_s);
    {
        // A capture as an indicator sent it, NUL included: a server's text holds none.
        QString error;
        QSqlQuery capture(Store::database(Startup::indicatorsConnection(), &error));
        QVERIFY(capture.prepare(u"INSERT INTO GetIndicatorData (DataFrameByte, DataFrameChar) VALUES (?, ?)"_s));
        capture.addBindValue(u" - 43 - 0 - 49"_s);
        // The character field holds a NUL between '+' and '1'.
        capture.addBindValue(QString::fromLatin1("+\0" "1", 3));
        QVERIFY2(capture.exec(), qPrintable(capture.lastError().text()));
    }
    // Row counts of these tables are recorded so each can be compared after the copy.
    const QStringList tables = {u"tblMain"_s,   u"tblkarbar"_s, u"tblkala"_s, u"tblseting"_s,
                                u"tblWeighLog"_s, u"tblAudit"_s, u"tblreports"_s};
    QMap<QString, qint64> counts;
    for (const QString &table : tables)
        counts[table] = number(u"SELECT count(*) FROM "_s + table);
    QVERIFY(counts[u"tblWeighLog"_s] >= 3);
    // Closing connections releases the database files before the separate program reads them.
    Store::closeAll();

    const Store::Server server = *testServer();
    const QStringList arguments = {u"--home"_s,        home.path(),           u"--copy-to-server"_s,
                                   u"--server-host"_s, server.host,           u"--server-port"_s,
                                   QString::number(server.port), u"--server-name"_s, serverDatabase,
                                   u"--server-user"_s, server.user};
    // The program is run with --copy-to-server against the test server's host, port and user. Exit
    // code 0 means it succeeded.
    const Run copied = runProgram(arguments);
    QVERIFY2(copied.exitCode == 0, qPrintable(copied.err));

    // The station now works on the server, with every row and a log that checks out.
    QCOMPARE(Settings::databaseDriver.value(), u"QPSQL"_s);
    QCOMPARE(Settings::databaseName.value(), serverDatabase);
    QCOMPARE(Startup::configuredServer()->host, server.host);
    QVERIFY(Store::isServer(Startup::businessConnection()));
    for (const QString &table : tables)
        QCOMPARE(number(u"SELECT count(*) FROM "_s + table), counts[table]);
    QCOMPARE(rowsText(u"SELECT kalaname, Ghaymat FROM tblkala WHERE kalaCode = 7"_s), u"گندم:1500.5"_s);
    // Columns come back joined by ':'. The NUL captured earlier now arrives as U+2400, the symbol
    // for NUL.
    QCOMPARE(rowsText(u"SELECT DataFrameByte, DataFrameChar FROM GetIndicatorData"_s), u" - 43 - 0 - 49:+\u24001"_s);
    const Verify::Report report = verifyLive();
    QVERIFY2(report.clean(), qPrintable(report.summary()));
    // Planned with statistics from the first read on.
    QCOMPARE(number(u"SELECT count(*) FROM pg_stat_user_tables WHERE relname = 'tblmain' AND last_analyze IS NOT NULL"_s), 1);
    // The station starts on the server and logs in as before; keys continue past the copied ones.
    QVERIFY(home.prepare());
    weighTicket(13000);
    QCOMPARE(number(u"SELECT max(id) FROM tblMain"_s), 3);
    Store::closeAll();

    // The database now holds an office: a second copy is refused and changes nothing.
    const Run again = runProgram(arguments);
    // Exit code 1 with "already holds" marks a refusal because the target is not empty. tblMain
    // still counts three.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(u"already holds"_s), qPrintable(again.err));
    QCOMPARE(number(u"SELECT count(*) FROM tblMain"_s), 3);
}

void TstServerBackup::copyToServerRefusesABadRequest_data()
{
    // Each row gives options that are missing or malformed, and the text the error must mention.
    // The last row puts ';', which would start another setting in a connection text, into the
    // database name.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("said");
    QTest::newRow("no server named") << QStringList{} << u"--server-name"_s;
    QTest::newRow("port not a number") << QStringList{u"--server-name"_s, u"wb"_s, u"--server-user"_s, u"wb"_s,
                                                      u"--server-port"_s, u"54x"_s}
                                       << u"--server-port"_s;
    QTest::newRow("no user") << QStringList{u"--server-name"_s, u"wb"_s} << u"--server-user"_s;
    QTest::newRow("unknown sslmode") << QStringList{u"--server-name"_s, u"wb"_s, u"--server-user"_s, u"wb"_s,
                                                    u"--server-sslmode"_s, u"maybe"_s}
                                     << u"sslmode"_s;
    QTest::newRow("a value that would name another setting")
        << QStringList{u"--server-name"_s, u"wb;Driver=QSQLITE"_s, u"--server-user"_s, u"wb"_s} << u";"_s;
}

void TstServerBackup::copyToServerRefusesABadRequest()
{
    QFETCH(QStringList, options);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const Run run = runProgram(QStringList{u"--home"_s, dir.path(), u"--copy-to-server"_s} + options);
    // Exit code 2 marks a bad request, distinct from the 1 that copyToServerMovesTheOffice gets
    // for a refusal.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    // The station keeps to its files.
    QVERIFY(!QFileInfo::exists(dir.path() + u"/weighbridge.ini"_s)
            || !readFile(dir.path() + u"/weighbridge.ini"_s).contains("QPSQL"));
}

// An indicator file that holds more than a library, imported while tickets are
// being numbered: the users and the ticket numbering stay as they were.
void TstServerBackup::indicatorImportReachesOnlyTheLibrary()
{
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    weighTicket(31000);
    weighTicket(32000);
    // Deleting ticket 2 leaves max id 1. The final check of id 3 shows the freed number is not
    // reused.
    exec(u"DELETE FROM tblMain WHERE ID = 2"_s);
    const qint64 users = number(u"SELECT count(*) FROM tblkarbar"_s);

    const QString file = home.path() + u"/other.MdbBID"_s;
    // An indicator backup is written to a file. That file is then opened directly and given a
    // stray tblkarbar table and new indicator names.
    QVERIFY(DatabaseFile::backupIndicators(Startup::indicatorsConnection(), file).ok());
    {
        QString error;
        QSqlQuery query(Store::database(Store::connectionText(file), &error));
        QVERIFY(query.exec(u"CREATE TABLE tblkarbar (karbarid INTEGER PRIMARY KEY, karbarname TEXT)"_s));
        QVERIFY(query.exec(u"INSERT INTO tblkarbar VALUES (1, 'ناشناس')"_s));
        QVERIFY(query.exec(u"UPDATE TblIndicators SET FarsiIndicator = 'از فايل'"_s));
    }
    // Connections are closed so the indicator database is not held open while the restore replaces
    // it.
    Store::closeAll();
    // The indicator restore returns the path of the copy it kept, which must exist.
    const Result<QString> kept = DatabaseFile::restore(Startup::indicatorsConnection(), file, Schema::Kind::Indicators);
    QVERIFY2(kept, qPrintable(kept ? QString() : kept.failure().text));
    QVERIFY(QFileInfo::exists(*kept));
    // Every indicator row now carries the file's name, while tblkarbar keeps its count and gains
    // none of the file's rows.
    QCOMPARE(number(u"SELECT count(*) FROM TblIndicators WHERE FarsiIndicator <> 'از فايل'"_s), 0);
    QCOMPARE(number(u"SELECT count(*) FROM tblkarbar"_s), users);
    QCOMPARE(number(u"SELECT count(*) FROM tblkarbar WHERE karbarname = 'ناشناس'"_s), 0);
    // The next ticket takes a number never given out, not the removed one's.
    weighTicket(33000);
    QCOMPARE(number(u"SELECT max(ID) FROM tblMain"_s), 3);
}

// Only a password file its owner alone may read or write is used.
void TstServerBackup::passwordFileMode_data()
{
    // 0600 and 0400 are owner-only and used. Any read or write bit for group or others makes the
    // file refused.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("used");
    QTest::newRow("0600") << 0600 << true;
    QTest::newRow("0400") << 0400 << true;
    QTest::newRow("0644") << 0644 << false;
    QTest::newRow("0640") << 0640 << false;
    QTest::newRow("0620 written by the group") << 0620 << false;
    QTest::newRow("0604") << 0604 << false;
}

void TstServerBackup::passwordFileMode()
{
    QFETCH(int, mode);
    QFETCH(bool, used);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"db-password"_s);
    // Two lines are written, and only the first is expected as the password.
    writeFile(path, "s3cret\nsecond line\n");
    // chmod sets the exact mode regardless of the umask the file was created under.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    const auto password = Store::readPasswordFile(path);
    QCOMPARE(password.ok(), used);
    if (used) {
        QCOMPARE(*password, u"s3cret"_s);
    } else {
        QCOMPARE(password.failure().kind, Failure::Kind::Refused);
        const QString error = password.failure().text;
        // The refusal names the path and the octal mode but never the password. For example, 0644
        // is 420, and QString::number(420, 8) is "644", giving "mode 0644".
        QVERIFY2(error.contains(path) && error.contains(u"mode 0"_s + QString::number(mode, 8)), qPrintable(error));
        QVERIFY(!error.contains(u"s3cret"_s));
    }
    // A station refuses to connect with it as well.
    Store::Server server;
    // The host is a directory path, so the open must fail in every row. Only a refused file's
    // error says it may be read by others.
    server.host = dir.path();
    server.name = u"none"_s;
    server.user = u"none"_s;
    server.passwordFile = path;
    QString opened;
    {
        // The handle lives in its own scope so it is gone before removeDatabase.
        const QSqlDatabase db = Store::openNamed(Store::connectionText(server), u"tst-password-mode"_s, &opened);
        QVERIFY(!db.isOpen());
    }
    QSqlDatabase::removeDatabase(u"tst-password-mode"_s);
    QCOMPARE(opened.contains(u"may be read by others"_s), !used);
}

// The server's tools find the password in an owner-only file made for them and gone
// after them; their environment holds no password, not even one the caller had.
void TstServerBackup::toolsGetThePasswordInAFileOfTheirOwn()
{
    QTemporaryDir dir;
    const QString bin = dir.filePath(u"bin"_s);
    const QString seen = dir.filePath(u"seen"_s);
    QVERIFY(QDir().mkpath(bin) && QDir().mkpath(seen));
    // Stands in for pg_dump: tells what it was handed and fails.
    writeFile(bin + u"/pg_dump"_s,
              "#!/bin/sh\n"
              "env > \"$SEEN/env\"\n"
              "echo \"$PGPASSFILE\" > \"$SEEN/path\"\n"
              "stat -c %a \"$PGPASSFILE\" > \"$SEEN/mode\"\n"
              "cat \"$PGPASSFILE\" > \"$SEEN/line\"\n"
              "echo 'stand-in' >&2\n"
              "exit 3\n");
    // The script is owner-executable only. It writes what it sees into SEEN and exits with 3.
    QVERIFY(QFile::setPermissions(bin + u"/pg_dump"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray path = qgetenv("PATH");
    // With bin first on PATH, ServerBackup runs the script. PGPASSWORD is set to show that a
    // password from the caller is not passed on.
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    qputenv("SEEN", QFile::encodeName(seen));
    qputenv("PGPASSWORD", "from-the-caller");
    // The guard restores PATH and clears SEEN and PGPASSWORD however the test ends.
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        qunsetenv("SEEN");
        qunsetenv("PGPASSWORD");
    });
    const QString passwordFile = dir.filePath(u"db-password"_s);
    // The password holds ':' and '\', so the escaping shows in the line the tool reads.
    writeFile(passwordFile, "pa:ss\\word\n");
    QVERIFY(QFile::setPermissions(passwordFile, QFile::ReadOwner | QFile::WriteOwner));
    Store::Server server;
    // The host need not exist, since the script never connects.
    server.host = u"db.example"_s;
    server.name = u"weighbridge"_s;
    server.user = u"keeper"_s;
    server.passwordFile = passwordFile;

    const Result<void> saved = ServerBackup::backup(server, dir.filePath(u"backup.BDB"_s));
    QVERIFY(!saved);
    // The failure text carries the tool's stderr after "pg_dump failed: ".
    QVERIFY2(saved.failure().text.contains(u"pg_dump failed: stand-in"_s), qPrintable(saved.failure().text));
    const QByteArray env = readFile(seen + u"/env"_s);
    QVERIFY(env.contains("PGUSER=keeper"));
    QVERIFY(!env.contains("pa:ss") && !env.contains("PGPASSWORD") && !env.contains("from-the-caller"));
    // While the tool ran, the temporary password file had mode 600.
    QCOMPARE(readFile(seen + u"/mode"_s).trimmed(), QByteArray("600"));
    // The engine's own form: any host, port, database and user; ':' and '\' escaped.
    QCOMPARE(readFile(seen + u"/line"_s), QByteArray("*:*:*:*:pa\\:ss\\\\word\n"));
    // The path the tool was handed no longer exists once backup has returned.
    QVERIFY(!QFile::exists(QString::fromLocal8Bit(readFile(seen + u"/path"_s).trimmed())));
}

QTEST_GUILESS_MAIN(TstServerBackup)
#include "tst_serverbackup.moc"
