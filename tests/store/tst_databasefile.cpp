/*
 * Exercises the check, backup and restore of the main database file, with each case in a fresh
 * test home. check is handed the right file, the indicator file, plain text, a missing path, a
 * zero-byte file and the live file with its schema version raised. backup must report progress to
 * the end and must refuse an existing target, leaving its bytes unchanged. restore must refuse a
 * foreign file without touching data or the data folder. It must also replace the data while a
 * lazily fetched result set is still open, keeping the old file as a copy that passes check.
 */
#include "store/databasefile.h"
#include "store/recordset.h"

#include "testsupport.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {

// Counts tickets through a fresh query on the business connection; -1 marks a failed query, so it
// never matches an expected count.
int ticketCount()
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    if (!query.exec(u"SELECT count(*) FROM tblMain"_s) || !query.next())
        return -1;
    return query.value(0).toInt();
}

void addTicket(int id)
{
    // Every ticket gets the same Khodroid; only the given ID tells them apart.
    exec(u"INSERT INTO tblMain (ID, Khodroid) VALUES (%1, 12345)"_s.arg(id));
}

} // namespace

class TstDatabaseFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkRefusesForeignFiles_data();
    void checkRefusesForeignFiles();
    void backupIsWholeAndNeverOverwrites();
    void restoreRefusesForeignFileLeavingDataAlone();
    void restoreReplacesDataAndKeepsTheOld();
};

void TstDatabaseFile::checkRefusesForeignFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ok");
    QTest::newRow("main database as main") << u"business"_s << true;
    QTest::newRow("indicator database as main") << u"indicators"_s << false;
    QTest::newRow("text file") << u"text"_s << false;
    QTest::newRow("missing file") << u"missing"_s << false;
    QTest::newRow("newer schema") << u"newer"_s << false;
    QTest::newRow("empty SQLite file") << u"empty"_s << false;
}

void TstDatabaseFile::checkRefusesForeignFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, ok);
    TestHome home;
    QVERIFY(home.prepare());
    QString path = AppPaths::businessDatabase();
    if (kind == "indicators"_L1) {
        path = AppPaths::indicatorsDatabase();
    } else if (kind == "text"_L1) {
        path = home.path() + u"/notes.mdb"_s;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else if (kind == "missing"_L1) {
        path = home.path() + u"/none.mdb"_s;
    } else if (kind == "newer"_L1) {
        // The version is raised inside the live main database, so the path stays the business file
        // and only the version makes it foreign.
        exec(u"UPDATE SchemaVersion SET version = 999"_s);
    } else if (kind == "empty"_L1) {
        path = home.path() + u"/empty.mdb"_s;
        // Creates the file with no bytes at all.
        QFile(path).open(QIODevice::WriteOnly);
    }
    const QString error = DatabaseFile::check(path, Schema::Kind::Business);
    QCOMPARE(error.isEmpty(), ok);
}

void TstDatabaseFile::backupIsWholeAndNeverOverwrites()
{
    TestHome home;
    QVERIFY(home.prepare());
    addTicket(1);
    addTicket(2);
    const QString target = home.path() + u"/copy.mdb"_s;
    int lastDone = -1, lastTotal = -1;
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), target, [&](int done, int total) {
                lastDone = done;
                lastTotal = total;
            }).isEmpty());
    // The callback's last call must report a known total with done equal to it.
    QVERIFY(lastTotal > 0);
    QCOMPARE(lastDone, lastTotal);
    QVERIFY(DatabaseFile::check(target, Schema::Kind::Business).isEmpty());

    // A second copy to the same name is refused and the first copy is kept.
    const QByteArray before = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // A ticket added before the second attempt would change the copy's bytes had that attempt
    // written anything.
    addTicket(3);
    QVERIFY(!DatabaseFile::backup(Startup::businessConnection(), target).isEmpty());
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TstDatabaseFile::restoreRefusesForeignFileLeavingDataAlone()
{
    TestHome home;
    QVERIFY(home.prepare());
    addTicket(1);
    const QStringList files = QDir(AppPaths::dataFolder()).entryList(QDir::Files);
    QString kept;
    // The indicator database passed as a main one must be refused before anything is replaced, and
    // no kept copy is named.
    QVERIFY(!DatabaseFile::restore(Startup::businessConnection(), AppPaths::indicatorsDatabase(),
                                   Schema::Kind::Business, &kept)
                 .isEmpty());
    QVERIFY(kept.isEmpty());
    QCOMPARE(ticketCount(), 1);
    // The data folder lists the same files as before, so nothing was kept, moved or left behind.
    QCOMPARE(QDir(AppPaths::dataFolder()).entryList(QDir::Files), files);
}

void TstDatabaseFile::restoreReplacesDataAndKeepsTheOld()
{
    TestHome home;
    QVERIFY(home.prepare());
    addTicket(1);
    const QString saved = home.path() + u"/saved.mdb"_s;
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), saved).isEmpty());
    addTicket(2);
    addTicket(3);

    // A screen's result set still reading the live database does not block the restore.
    for (int id = 4; id < 200; ++id)
        addTicket(id);
    RecordSet list;
    // With 199 tickets, the ID-descending result needs more than one fetch, so it is still reading
    // the live database when restore runs.
    QVERIFY(list.open(Startup::businessConnection(), SqlText("select * from QrMain  order  by  id desc")));
    QVERIFY(list.canFetchMore());
    QString error;

    QString kept;
    QVERIFY2((error = DatabaseFile::restore(Startup::businessConnection(), saved, Schema::Kind::Business, &kept))
                 .isEmpty(),
             qPrintable(error));
    // After refresh the list sees only the saved file's single ticket.
    QVERIFY(list.refresh());
    QCOMPARE(list.recordCount(), 1);
    QCOMPARE(ticketCount(), 1);
    // The old data is kept in the data folder as a file that still passes the main-database check.
    QVERIFY(kept.startsWith(AppPaths::dataFolder()));
    QVERIFY(DatabaseFile::check(kept, Schema::Kind::Business).isEmpty());
    list.close();
    Store::closeAll();
    QCOMPARE(ticketCount(), 1); // on disk, not only in the connection
}

QTEST_MAIN(TstDatabaseFile)
#include "tst_databasefile.moc"
