/*
 * Runs backup, restore and the copy of an office onto a PostgreSQL test server, skipping every
 * case except the bad-request one when no server is configured. A separate admin connection lists
 * and drops the server's databases by name prefix. Tests use it to confirm that no scratch
 * database is left behind and to clean up kept copies. runProgram starts the weighbridge program
 * itself for the command-line copy. The cases check that restore refuses damaged or tampered
 * archives while the live rows stay, that a good archive is swapped in while the replaced database
 * is kept under an _old_ name, and that an indicator import changes only the indicator library.
 */
#include "store/connection.h"
#include "store/databasefile.h"
#include "store/recordset.h"
#include "store/seal.h"
#include "store/serverbackup.h"
#include "store/verify.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// A connection to the test server's own database, beside the ones under test.
QSqlDatabase serverAdmin()
{
    // The connection is opened once under this fixed name and reused on later calls; an open
    // failure is only warned about and leaves a closed handle.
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
    // The prefix is bound twice and compared through left(), so characters that LIKE would treat
    // as wildcards still match literally.
    query.prepare(u"SELECT datname FROM pg_database WHERE left(datname, length(?)) = ? ORDER BY datname"_s);
    query.addBindValue(prefix);
    query.addBindValue(prefix);
    QStringList names;
    // A failed query returns its error text as the only name, so the comparison that uses it shows
    // the error.
    if (!query.exec())
        return {query.lastError().text()};
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

void dropDatabase(const QString &name)
{
    QSqlQuery query(serverAdmin());
    // WITH (FORCE) drops the database even while sessions are still connected to it; the double
    // quotes keep the name's letter case.
    if (!query.exec(u"DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)"_s.arg(name)))
        qWarning("drop %s: %s", qPrintable(name), qPrintable(query.lastError().text()));
}

struct Run
{
    // Stays -1 when the program crashed or had to be killed.
    int exitCode = -1;
    QString out;
    QString err;
};

Run runProgram(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program start without a display.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(WEIGHBRIDGE_BINARY), arguments);
    // Standard input is closed at once, so the program sees end of input rather than waiting on
    // it.
    process.closeWriteChannel();
    Run run;
    // After two minutes the process is killed, and its abnormal exit leaves exitCode at -1.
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
        // Only the bad-request case runs without the server.
        if (!onServer() && qstrcmp(QTest::currentTestFunction(), "copyToServerRefusesABadRequest") != 0)
            QSKIP("needs the test server (WEIGHBRIDGE_TEST_PG)");
    }
    void restoreRefusesAndLeavesTheLiveDatabase_data();
    void restoreRefusesAndLeavesTheLiveDatabase();
    void backupAndRestoreRoundTrip();
    void copyToServerMovesTheOffice();
    void copyToServerRefusesABadRequest_data();
    void copyToServerRefusesABadRequest();
    void indicatorImportReachesOnlyTheLibrary();
};

void TstServerBackup::restoreRefusesAndLeavesTheLiveDatabase_data()
{
    // Except for text and tamper, each damage is an SQL statement run on the live database before
    // the backup, so the archive carries it; said is a word the refusal must contain.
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
    weighTicket(31000);
    weighTicket(32000);
    const QString archive = home.path() + u"/backup.BDB"_s;
    if (damage == "text"_L1) {
        writeFile(archive, QByteArray(4096, 'x'));
    } else {
        // Only the tamper row changes the weight log, and only it is expected to set refused.
        if (damage == "tamper"_L1) {
            // User triggers are off only for the one change, so the log row can be edited and the
            // triggers are back for the restore.
            exec(u"ALTER TABLE tblWeighLog DISABLE TRIGGER USER"_s);
            // Adds 1000 to every first-weighing entry in the log while the tickets keep their own
            // weights.
            exec(u"UPDATE tblWeighLog SET Weight = Weight + 1000 WHERE Weighing = 1"_s);
            exec(u"ALTER TABLE tblWeighLog ENABLE TRIGGER USER"_s);
        } else {
            exec(damage);
        }
        QVERIFY(DatabaseFile::backup(Startup::businessConnection(), archive).isEmpty());
    }
    // The live database after the archive was taken: a restore must not lose it.
    exec(u"INSERT INTO tblMain (Khodroid) VALUES (33)"_s);
    const DatabaseFile::Restored restored = DatabaseFile::restore(Startup::businessConnection(), archive,
                                                                  Schema::Kind::Business,
                                                                  DatabaseFile::Findings::Refuse);
    QVERIFY(!restored.error.isEmpty());
    QVERIFY2(restored.error.contains(said, Qt::CaseInsensitive), qPrintable(restored.error));
    // refused is true only for the tampered log; every other damage is reported through error
    // alone.
    QCOMPARE(restored.refused, damage == "tamper"_L1);
    QVERIFY(restored.keptCopy.isEmpty());
    // Two weighed tickets plus the one inserted after the backup: the live database kept all
    // three.
    QCOMPARE(number(u"SELECT count(*) FROM tblMain"_s), 3);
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
    // The progress callback answers true on every call.
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), archive, [&](int, int) {
                ++calls;
                return true;
            }).isEmpty());
    // The archive is readable neither by the group nor by others.
    QCOMPARE(QFile::permissions(archive) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // Nothing is written over an existing file, nor left beside it.
    const QByteArray taken = readFile(archive);
    QVERIFY(!DatabaseFile::backup(Startup::businessConnection(), archive).isEmpty());
    QCOMPARE(readFile(archive), taken);
    // Hidden files included, the first archive is the only match, so the refused backup left no
    // partial file.
    QCOMPARE(QDir(home.path()).entryList({u"*.BDB*"_s}, QDir::Files | QDir::Hidden), QStringList{u"backup.BDB"_s});

    // A ticket weighed after the archive was taken, which the restore must take away.
    weighTicket(23000);
    // Drops every kept _old_ database when the test leaves, whether it passed or not.
    const auto dropOld = qScopeGuard([&] {
        for (const QString &name : databasesNamed(home.databaseName() + u"_old_"_s))
            dropDatabase(name);
    });
    const DatabaseFile::Restored restored = DatabaseFile::restore(Startup::businessConnection(), archive,
                                                                  Schema::Kind::Business,
                                                                  DatabaseFile::Findings::Refuse);
    QVERIFY2(restored.error.isEmpty(), qPrintable(restored.error));
    // The replaced database is named after the live one plus _old_, and those two are the only
    // databases with that prefix.
    QVERIFY(restored.keptCopy.startsWith(home.databaseName() + u"_old_"_s));
    QCOMPARE(databasesNamed(home.databaseName()), (QStringList{home.databaseName(), restored.keptCopy}));

    // The live name now holds the archive's tickets, and its log still checks out.
    QCOMPARE(rowsText(u"SELECT Firstw FROM tblMain ORDER BY id"_s), u"21000 22000"_s);
    // last_analyze is set on tblmain, so the restored tables have statistics.
    QCOMPARE(number(u"SELECT count(*) FROM pg_stat_user_tables WHERE relname = 'tblmain' AND last_analyze IS NOT NULL"_s), 1);
    const Verify::Report report = verifyLive();
    QVERIFY2(report.clean(), qPrintable(report.summary()));
    QVERIFY(report.logRows >= 3);
    // New tickets continue after the restored keys.
    weighTicket(24000);
    // The archive had ids 1 and 2 and the replaced ticket 3 is gone, so the new ticket is numbered
    // 3.
    QCOMPARE(number(u"SELECT max(id) FROM tblMain"_s), 3);

    // The replaced database is kept whole until an administrator drops it.
    Store::Server old = *testServer();
    old.name = restored.keptCopy;
    QString error;
    QSqlDatabase kept = Store::openNamed(Store::connectionText(old), u"tst-kept"_s, &error);
    QVERIFY2(kept.isOpen(), qPrintable(error));
    {
        QSqlQuery query(kept);
        QVERIFY(query.exec(u"SELECT count(*) FROM tblMain"_s) && query.next());
        // The kept copy still holds the three tickets from before the restore, the 23000 one
        // included.
        QCOMPARE(query.value(0).toInt(), 3);
    }
    kept.close();
    // The handle is cleared before removeDatabase, since Qt warns of a connection still in use
    // while a QSqlDatabase refers to it.
    kept = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"tst-kept"_s);
}

void TstServerBackup::copyToServerMovesTheOffice()
{
    TestHome home;
    // The office as it was before the server: database files in its folder.
    const QString serverDatabase = home.databaseName();
    // Set before prepare, so the home is built on SQLite files.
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
        // Three characters: '+', a NUL and '1'.
        capture.addBindValue(QString::fromLatin1("+\0" "1", 3));
        QVERIFY2(capture.exec(), qPrintable(capture.lastError().text()));
    }
    const QStringList tables = {u"tblMain"_s,   u"tblkarbar"_s, u"tblkala"_s, u"tblseting"_s,
                                u"tblWeighLog"_s, u"tblAudit"_s, u"tblreports"_s};
    QMap<QString, qint64> counts;
    for (const QString &table : tables)
        counts[table] = number(u"SELECT count(*) FROM "_s + table);
    QVERIFY(counts[u"tblWeighLog"_s] >= 3);
    // Closes this process's connections before the program itself reads the files.
    Store::closeAll();

    const Store::Server server = *testServer();
    const QStringList arguments = {u"--home"_s,        home.path(),           u"--copy-to-server"_s,
                                   u"--server-host"_s, server.host,           u"--server-port"_s,
                                   QString::number(server.port), u"--server-name"_s, serverDatabase,
                                   u"--server-user"_s, server.user};
    const Run copied = runProgram(arguments);
    QVERIFY2(copied.exitCode == 0, qPrintable(copied.err));

    // The station now works on the server, with every row and a log that checks out.
    QCOMPARE(Settings::databaseDriver.value(), u"QPSQL"_s);
    QCOMPARE(Settings::databaseName.value(), serverDatabase);
    QCOMPARE(Startup::configuredServer()->host, server.host);
    QVERIFY(Store::isServer(Startup::businessConnection()));
    for (const QString &table : tables)
        QCOMPARE(number(u"SELECT count(*) FROM "_s + table), counts[table]);
    // Text and the fractional price come through the copy unchanged.
    QCOMPARE(rowsText(u"SELECT kalaname, Ghaymat FROM tblkala WHERE kalaCode = 7"_s), u"گندم:1500.5"_s);
    // U+2400, the symbol for null, stands where the NUL was.
    QCOMPARE(rowsText(u"SELECT DataFrameByte, DataFrameChar FROM GetIndicatorData"_s), u" - 43 - 0 - 49:+\u24001"_s);
    const Verify::Report report = verifyLive();
    QVERIFY2(report.clean(), qPrintable(report.summary()));
    // Planned with statistics from the first read on.
    QCOMPARE(number(u"SELECT count(*) FROM pg_stat_user_tables WHERE relname = 'tblmain' AND last_analyze IS NOT NULL"_s), 1);
    // The station starts on the server and logs in as before; keys continue past the copied ones.
    QVERIFY(home.prepare());
    weighTicket(13000);
    // The copied tickets had ids 1 and 2, so the ticket weighed on the server is numbered 3.
    QCOMPARE(number(u"SELECT max(id) FROM tblMain"_s), 3);
    Store::closeAll();

    // The database now holds an office: a second copy is refused and changes nothing.
    const Run again = runProgram(arguments);
    // A second copy ends with exit code 1 and says the database "already holds" an office; the
    // ticket count stays 3.
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.err.contains(u"already holds"_s), qPrintable(again.err));
    QCOMPARE(number(u"SELECT count(*) FROM tblMain"_s), 3);
}

void TstServerBackup::copyToServerRefusesABadRequest_data()
{
    // Each row leaves out or spoils one option; said is the text the error must contain.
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
    // A ";" inside a value is refused, since it could add another setting to the connection text.
    QTest::newRow("a value that would name another setting")
        << QStringList{u"--server-name"_s, u"wb;Driver=QSQLITE"_s, u"--server-user"_s, u"wb"_s} << u";"_s;
}

void TstServerBackup::copyToServerRefusesABadRequest()
{
    QFETCH(QStringList, options);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const Run run = runProgram(QStringList{u"--home"_s, dir.path(), u"--copy-to-server"_s} + options);
    // Exit code 2 marks a refused request.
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
    // Removing the newest ticket frees the number 2, which must not be handed out again.
    exec(u"DELETE FROM tblMain WHERE ID = 2"_s);
    const qint64 users = number(u"SELECT count(*) FROM tblkarbar"_s);

    const QString file = home.path() + u"/other.MdbBID"_s;
    // An empty string means the indicator backup succeeded.
    QCOMPARE(DatabaseFile::backupIndicators(Startup::indicatorsConnection(), file), QString());
    {
        QString error;
        QSqlQuery query(Store::database(Store::connectionText(file), &error));
        // Plants a user table and a user that the import must not carry over, and marks every
        // indicator as coming from the file.
        QVERIFY(query.exec(u"CREATE TABLE tblkarbar (karbarid INTEGER PRIMARY KEY, karbarname TEXT)"_s));
        QVERIFY(query.exec(u"INSERT INTO tblkarbar VALUES (1, 'ناشناس')"_s));
        QVERIFY(query.exec(u"UPDATE TblIndicators SET FarsiIndicator = 'از فايل'"_s));
    }
    // Closes every connection, the one to the altered file included, before the restore.
    Store::closeAll();
    QString kept;
    QCOMPARE(DatabaseFile::restore(Startup::indicatorsConnection(), file, Schema::Kind::Indicators, &kept), QString());
    // kept names the replaced indicator file, which stays on disk.
    QVERIFY(QFileInfo::exists(kept));
    // Every indicator now carries the file's marking.
    QCOMPARE(number(u"SELECT count(*) FROM TblIndicators WHERE FarsiIndicator <> 'از فايل'"_s), 0);
    // The user count and the absence of the planted name show that nothing outside the indicator
    // library was taken.
    QCOMPARE(number(u"SELECT count(*) FROM tblkarbar"_s), users);
    QCOMPARE(number(u"SELECT count(*) FROM tblkarbar WHERE karbarname = 'ناشناس'"_s), 0);
    // The next ticket takes a number never given out, not the removed one's.
    weighTicket(33000);
    QCOMPARE(number(u"SELECT max(ID) FROM tblMain"_s), 3);
}

QTEST_GUILESS_MAIN(TstServerBackup)
#include "tst_serverbackup.moc"
