/*
 * Tests DatabaseFile::check, backup and restore against a prepared TestHome. It covers which files
 * are refused and with which Failure kind, whether the live data and the data folder stay
 * untouched when a restore is refused, stopped or blocked by another writer, and what an accepted
 * restore leaves. When a restore is accepted, it replaces the data and keeps a copy of the old
 * file in the data folder, and it writes a restore row to tblAudit, which Verify then checks. The
 * helpers count tickets, add them through RecordSet so the weighing log stays consistent, pad the
 * file with pages, read the newest restore row, and hash files or read their bytes and modes. Most
 * tests take a snapshot of the data folder listing and the row counts before a restore and compare
 * it afterwards.
 */
#include "core/store/connection.h"
#include "core/store/databasefile.h"
#include "core/store/recordset.h"
#include "core/store/restorerecord.h"
#include "core/base/shamsi.h"
#include "core/texts/store.h"
#include "core/store/seal.h"
#include "core/store/verify.h"

#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QFile>
#include <QSqlQuery>
#include <QScopeGuard>

#include <optional>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Returns -1 when the query fails, so a broken connection cannot pass for an empty table, which
// gives 0.
int ticketCount()
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    if (!query.exec(u"SELECT count(*) FROM tblMain"_s) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// Through the program (a ticket written behind its back is a finding of the log
// check), so the store numbers it: `id` is the number it is expected to get, if any.
void addTicket(int id = 0)
{
    RecordSet ticket;
    // Asking for id 0 opens the ticket table with its columns but no current row, ready for
    // addNew.
    QVERIFY(ticket.open(Startup::businessConnection(), SqlText("select * from tblMain where id=", 0)));
    ticket.addNew();
    QVERIFY(ticket.setValue(u"Khodroid", 12345));
    QVERIFY2(ticket.update(), qPrintable(ticket.errorString()));
    // With the default 0 the number the store gives is not checked; a positive id must match, for
    // example addTicket(1) on a fresh home.
    if (id > 0)
        QCOMPARE(ticket.value(u"ID").toInt(), id);
}

// Enough pages that a copy takes several steps, so a stop can fall between them.
void fillPages()
{
    // 150 rows of 4000 random bytes (about 600,000 bytes) spread over many pages, so the progress
    // callback is called more than once.
    exec(u"CREATE TABLE Filler (Data BLOB)"_s);
    exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 150) "
         "INSERT INTO Filler SELECT randomblob(4000) FROM n"_s);
}

// The last restore the live trail holds, and who asked for it.
struct RestoreRow
{
    // Seq of the audit row, which the Anchor findings below point at.
    qint64 seq = 0;
    QString user;
    RestoreRecord::Event event;
};
// Takes the restore row with the highest Seq; returns nullopt when there is none, or when its
// Detail JSON does not yield an event.
std::optional<RestoreRow> lastRestore()
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    if (!query.exec(u"SELECT Seq, UserName, Detail FROM tblAudit WHERE Change = 'restore' ORDER BY Seq DESC"_s)
        || !query.next())
        return std::nullopt;
    const auto event = RestoreRecord::eventOf(QJsonDocument::fromJson(query.value(2).toString().toUtf8()).object());
    if (!event)
        return std::nullopt;
    return RestoreRow{query.value(0).toLongLong(), query.value(1).toString(), *event};
}

QString sha256Of(const QString &path)
{
    // Returns an empty string when the file cannot be opened; otherwise the lowercase hex SHA-256
    // of its whole content, for comparison with the digest in the restore row.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Journal::Actor actorOf(TestHome &home, int key)
{
    // The actor a restore is recorded under, for the user behind the key returned by
    // addOfficeUsers.
    return home.station().actor(userOf(key));
}

int modeOf(const QString &path)
{
    struct stat info = {};
    // Masks with 07777 to keep only the permission bits, dropping the file type; -1 when stat
    // fails.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Files made while it lives get the usual rights of a shared desktop.
class Umask
{
public:
    // umask returns the mask it replaces, which the destructor puts back so later tests see the
    // process's usual mask.
    explicit Umask(mode_t mask) : m_previous(::umask(mask)) {}
    ~Umask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

} // namespace

// Every slot builds its own TestHome, so no state carries from one test to the next.
class TstDatabaseFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkRefusesForeignFiles_data();
    void checkRefusesForeignFiles();
    void backupIsWholeAndNeverOverwrites();
    void restoreRefusesForeignFileLeavingDataAlone();
    void restoreReplacesDataAndKeepsTheOld();
    void restoreRefusesAFileInAnotherTextForm_data();
    void restoreRefusesAFileInAnotherTextForm();
    void restoreChecksTheOfferedLog_data();
    void restoreChecksTheOfferedLog();
    void restoreOfAFileFromBeforeTheLog_data();
    void restoreOfAFileFromBeforeTheLog();
    void restoreIsSealedInTheTrail_data();
    void restoreIsSealedInTheTrail();
    void restoreRefusesAFileThatWillNotMigrate_data();
    void restoreRefusesAFileThatWillNotMigrate();
    void copiesAreTheOwnersOnly();
    void restoreWaitsForAnotherWriterOnlySoLong();
    void stoppedBackupLeavesNoFile();
    void stopIsHeededOnlyBeforeTheCopyGoesIn_data();
    void stopIsHeededOnlyBeforeTheCopyGoesIn();
};

void TstDatabaseFile::checkRefusesForeignFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ok");
    // Only the business database checked as Business passes; each other row breaks one thing the
    // check requires.
    QTest::newRow("main database as main") << u"business"_s << true;
    QTest::newRow("indicator database as main") << u"indicators"_s << false;
    QTest::newRow("text file") << u"text"_s << false;
    QTest::newRow("missing file") << u"missing"_s << false;
    QTest::newRow("newer schema") << u"newer"_s << false;
    QTest::newRow("empty SQLite file") << u"empty"_s << false;
    QTest::newRow("without the ticket view") << u"no view"_s << false;
    QTest::newRow("a ticket column renamed") << u"no column"_s << false;
    QTest::newRow("without users") << u"no users"_s << false;
    QTest::newRow("only an operator") << u"no administrator"_s << false;
    QTest::newRow("without the settings row") << u"no settings"_s << false;
}

void TstDatabaseFile::checkRefusesForeignFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, ok);
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    QString path = AppPaths::businessDatabase();
    if (kind == "indicators"_L1) {
        // A real SQLite file of ours, but checked as the wrong kind.
        path = AppPaths::indicatorsDatabase();
    } else if (kind == "text"_L1) {
        path = home.path() + u"/notes.mdb"_s;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x': a file that exists but is no database.
        file.write(QByteArray(4096, 'x'));
    } else if (kind == "missing"_L1) {
        path = home.path() + u"/none.mdb"_s;
    } else if (kind == "newer"_L1) {
        // This row and the ones after it change the live business database itself, so path stays
        // at AppPaths::businessDatabase().
        exec(u"UPDATE SchemaVersion SET version = 999"_s);
    } else if (kind == "empty"_L1) {
        path = home.path() + u"/empty.mdb"_s;
        // Opening for writing leaves a file of zero length.
        QFile(path).open(QIODevice::WriteOnly);
    } else if (kind == "no view"_L1) {
        exec(u"DROP VIEW QrMain"_s);
    } else if (kind == "no column"_L1) {
        exec(u"ALTER TABLE tblMain RENAME COLUMN Firstw TO Weight1"_s);
    } else if (kind == "no users"_L1) {
        exec(u"DELETE FROM tblkarbar"_s);
    } else if (kind == "no administrator"_L1) {
        exec(u"DELETE FROM tblkarbar WHERE admin <> 0"_s);
    } else if (kind == "no settings"_L1) {
        exec(u"DELETE FROM tblseting"_s);
    }
    const Result<void> checked = DatabaseFile::check(path, Schema::Kind::Business);
    QCOMPARE(checked.ok(), ok);
    // A file that is there but is not one of ours is refused; a missing one cannot be read.
    if (!ok)
        QCOMPARE(checked.failure().kind, kind == "missing"_L1 ? Failure::Kind::Io : Failure::Kind::Refused);
}

void TstDatabaseFile::backupIsWholeAndNeverOverwrites()
{
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    addTicket(1);
    addTicket(2);
    const QString target = home.path() + u"/copy.mdb"_s;
    int lastDone = -1, lastTotal = -1;
    // The callback records the last progress pair it sees; returning true lets the copy go on.
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), target, [&](int done, int total) {
                lastDone = done;
                lastTotal = total;
                return true;
            }).ok());
    // The last call must report the copy complete, with done equal to a total above 0.
    QVERIFY(lastTotal > 0);
    QCOMPARE(lastDone, lastTotal);
    QVERIFY(DatabaseFile::check(target, Schema::Kind::Business).ok());

    // A second copy to the same name is refused and the first copy is kept.
    const QByteArray before = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    addTicket(3);
    // A second backup, without a progress callback, aimed at the existing name.
    const Result<void> again = DatabaseFile::backup(Startup::businessConnection(), target);
    QVERIFY(!again);
    QCOMPARE(again.failure().kind, Failure::Kind::Refused);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TstDatabaseFile::restoreRefusesForeignFileLeavingDataAlone()
{
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    addTicket(1);
    // The folder listing is taken before the restore so a kept copy, or any other new file, would
    // show up.
    const QStringList files = QDir(AppPaths::dataFolder()).entryList(QDir::Files);
    const Result<QString> kept =
        DatabaseFile::restore(Startup::businessConnection(), AppPaths::indicatorsDatabase(), Schema::Kind::Business);
    QVERIFY(!kept);
    QCOMPARE(kept.failure().kind, Failure::Kind::Refused);
    QCOMPARE(ticketCount(), 1);
    QCOMPARE(QDir(AppPaths::dataFolder()).entryList(QDir::Files), files);
}

void TstDatabaseFile::restoreReplacesDataAndKeepsTheOld()
{
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    addTicket(1);
    const QString saved = home.path() + u"/saved.mdb"_s;
    // The backup holds only ticket 1; everything added after it must vanish on restore.
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), saved).ok());
    addTicket(2);
    addTicket(3);

    // A screen's result set still reading the live database does not block the restore.
    for (int id = 4; id < 200; ++id)
        addTicket(id);
    RecordSet list;
    QVERIFY(list.open(Startup::businessConnection(), SqlText("select * from QrMain  order  by  id desc")));
    // canFetchMore being true means the list is still reading the live database while the restore
    // runs.
    QVERIFY(list.canFetchMore());

    const Result<QString> kept = DatabaseFile::restore(Startup::businessConnection(), saved, Schema::Kind::Business);
    QVERIFY2(kept, qPrintable(kept ? QString() : kept.failure().text));
    // Re-reading the same list after the restore sees only the backup's single ticket.
    QVERIFY(list.refresh());
    QCOMPARE(list.recordCount(), 1);
    QCOMPARE(ticketCount(), 1);
    // The returned path is the copy kept of the replaced data, inside the data folder, and it
    // still passes the check.
    QVERIFY(kept->startsWith(AppPaths::dataFolder()));
    QVERIFY(DatabaseFile::check(*kept, Schema::Kind::Business).ok());
    list.close();
    // With every connection closed, ticketCount opens a fresh one, so the count comes from the
    // file on disk.
    Store::closeAll();
    QCOMPARE(ticketCount(), 1); // on disk, not only in the connection
}

void TstDatabaseFile::restoreRefusesAFileInAnotherTextForm_data()
{
    // Each row gives the four bytes written at offset 56 of the backup, and whether the restore
    // can still read the file well enough to give its own message.
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<bool>("readsAsText");
    QTest::newRow("none named") << QByteArray("\0\0\0\0", 4) << true;
    QTest::newRow("stray high bits") << QByteArray("\4\0\0\0", 4) << true;
    // Its UTF-8 names read as UTF-16 already fail the engine's own check.
    QTest::newRow("UTF-16") << QByteArray("\0\0\0\2", 4) << false;
}

// Such a file opens and checks on a connection of its own, but once copied under
// the open connection nothing in it could be read, the version included.
void TstDatabaseFile::restoreRefusesAFileInAnotherTextForm()
{
    QFETCH(QByteArray, form);
    QFETCH(bool, readsAsText);
    // Each kind runs in a fresh TestHome against its own live connection.
    for (const auto kind : {Schema::Kind::Business, Schema::Kind::Indicators}) {
        TestHome home;
        QVERIFY(home.prepare() && addOfficeUsers().ok());
        addTicket(1);
        const QString live =
            kind == Schema::Kind::Business ? Startup::businessConnection() : Startup::indicatorsConnection();
        const QString offered = home.path() + u"/offered.mdb"_s;
        QVERIFY(DatabaseFile::backup(live, offered).ok());
        {
            QFile file(offered);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(56));
            QCOMPARE(file.write(form), 4);
        }
        const Result<QString> refusal = DatabaseFile::restore(live, offered, kind);
        QVERIFY(!refusal);
        QCOMPARE(refusal.failure().kind, Failure::Kind::Refused);
        // The exact message is expected only where the file still reads; the other row fails
        // earlier with the engine's error.
        if (readsAsText)
            QCOMPARE(refusal.failure().text, u"The file keeps its text in a form other than UTF-8"_s);
        QString error;
        QSqlDatabase db = Store::database(live, &error);
        // The live connection must still read its schema version as the latest, and its ticket
        // must still be there.
        QCOMPARE(Schema::storedVersion(db, kind), Schema::latestVersion(kind));
        QCOMPARE(ticketCount(), 1);
    }
}

void TstDatabaseFile::restoreChecksTheOfferedLog_data()
{
    QTest::addColumn<QString>("offered");
    QTest::addColumn<bool>("confirmed");
    // The finding kind is stored as an int so rows can carry -1.
    QTest::addColumn<int>("finding"); // the kind expected at ticket 1; -1 for a clean log
    QTest::newRow("clean") << u"clean"_s << false << -1;
    QTest::newRow("weight changed with SQL") << u"changed"_s << false << int(Verify::Finding::Kind::Ticket);
    QTest::newRow("weight changed, confirmed") << u"changed"_s << true << int(Verify::Finding::Kind::Ticket);
    QTest::newRow("sealed by another installation")
        << u"other key"_s << false << int(Verify::Finding::Kind::Changed);
}

void TstDatabaseFile::restoreChecksTheOfferedLog()
{
    QFETCH(QString, offered);
    QFETCH(bool, confirmed);
    QFETCH(int, finding);
    TestHome home;
    const QString saved = home.path() + u"/saved.mdb"_s;
    {
        // For the other-key row, the backup is made in a second TestHome, so it is sealed there
        // rather than in home.
        std::optional<TestHome> other;
        if (offered == "other key"_L1)
            other.emplace();
        // Only one of the two homes is prepared, and the ticket and backup below go into it.
        QVERIFY(other ? other->prepare() : home.prepare());
        QVERIFY(addOfficeUsers().ok());
        weighTicket(12000);
        if (offered == "changed"_L1)
            exec(u"UPDATE tblMain SET Firstw = 11000 WHERE id = 1"_s);
        QVERIFY(DatabaseFile::backup(Startup::businessConnection(), saved).ok());
    }
    // The paths are pointed back at home, since the block may have prepared another home.
    AppPaths::setHome(home.path());
    // The same office keeps its users; rows added since the backup would be dropped by it.
    QVERIFY(home.prepare());
    if (offered == "other key"_L1)
        QVERIFY(addOfficeUsers().ok());
    // Rows that reach no book, so the restore drops nothing a check would name.
    for (const int id : {2, 3})
        exec(u"INSERT INTO tblMain (ID, Khodroid) VALUES (%1, 12345)"_s.arg(id));
    const QStringList files = QDir(AppPaths::dataFolder()).entryList(QDir::Files);
    const int liveTickets = ticketCount();
    // Ticket and log counts are taken to show that a refused restore leaves both untouched.
    const qint64 logRows = number(u"SELECT count(*) FROM tblWeighLog"_s);

    const DatabaseFile::Restored result = DatabaseFile::restore(
        Startup::businessConnection(), saved, Schema::Kind::Business,
        confirmed ? DatabaseFile::Findings::Confirmed : DatabaseFile::Findings::Refuse);
    // A restore is refused only when a finding is expected and not confirmed; a confirmed finding
    // goes ahead.
    const bool refused = finding >= 0 && !confirmed;
    QCOMPARE(result.refused, refused);
    QCOMPARE(result.outcome.ok(), !refused);
    if (refused) {
        QCOMPARE(result.outcome.failure().kind, Failure::Kind::Refused);
        QVERIFY(!result.check.clean());
        // The matching finding must have the expected kind and point at ticket 1.
        const auto found = std::find_if(result.check.findings.cbegin(), result.check.findings.cend(),
                                        [&](const Verify::Finding &f) {
                                            return int(f.kind) == finding && f.ticket == 1;
                                        });
        QVERIFY2(found != result.check.findings.cend(), qPrintable(result.check.summary()));
        QVERIFY(result.check.summary().contains(QString::number(result.check.findingCount)));
        // Nothing was replaced, and nothing was kept aside.
        QVERIFY(result.keptCopy.isEmpty());
        QCOMPARE(ticketCount(), liveTickets);
        QCOMPARE(number(u"SELECT count(*) FROM tblWeighLog"_s), logRows);
        QCOMPARE(QDir(AppPaths::dataFolder()).entryList(QDir::Files), files);
        return;
    }
    QVERIFY(QFileInfo::exists(result.keptCopy));
    QCOMPARE(ticketCount(), 1);
    // The restored data are the backup's own, so the changed row keeps 11000 even after its
    // confirmed restore.
    QCOMPARE(number(u"SELECT Firstw FROM tblMain WHERE id = 1"_s), offered == "changed"_L1 ? 11000 : 12000);
    // After a restore that went ahead, the live check still names the one finding, unless the
    // backup was clean.
    QCOMPARE(verifyLive().findingCount, offered == "clean"_L1 ? 0 : 1);
}

// A file an earlier program wrote has no log to check: put in place where there is a
// log, it would restart the log clean, so it needs an administrator's yes; then it
// gets its log, and the check names what the old log held.
void TstDatabaseFile::restoreOfAFileFromBeforeTheLog_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<bool>("administrator");
    QTest::newRow("not confirmed") << false << true;
    QTest::newRow("confirmed by an administrator") << true << true;
    QTest::newRow("confirmed by an operator") << true << false;
}

void TstDatabaseFile::restoreOfAFileFromBeforeTheLog()
{
    QFETCH(bool, confirmed);
    QFETCH(bool, administrator);
    TestHome home;
    QVERIFY(home.prepare());
    const OfficeUsers users = addOfficeUsers();
    QVERIFY(users.ok());
    const QString old = home.path() + u"/old.mdb"_s;
    // The file without a log is made first; weighTicket then adds log rows to the live data only.
    makePreLogFile(old);
    weighTicket(9000);
    const qint64 logRows = number(u"SELECT count(*) FROM tblWeighLog"_s);
    // More than one live log row, so putting the old file in place would drop some.
    QVERIFY(logRows > 1);
    const Journal::Actor actor = actorOf(home, administrator ? users.admin : users.op);

    const DatabaseFile::Restored result =
        DatabaseFile::restore(Startup::businessConnection(), old, Schema::Kind::Business,
                              confirmed ? DatabaseFile::Findings::Confirmed : DatabaseFile::Findings::Refuse, actor);
    // A restore row is written whether the restore goes ahead or not, and it names the actor and
    // the offered file's digest.
    const auto restore = lastRestore();
    QVERIFY(restore);
    QCOMPARE(restore->user, actor.userName);
    QCOMPARE(restore->event.sha256, sha256Of(old));
    QVERIFY(restore->event.unlogged);
    // Not confirmed gives unloggedText, confirmed by an operator gives notAdministratorText;
    // result.unlogged is true only in the first case.
    if (!confirmed || !administrator) {
        QVERIFY(!result.outcome);
        QCOMPARE(result.outcome.failure().kind, Failure::Kind::Refused);
        QCOMPARE(result.outcome.failure().text,
                 confirmed ? DatabaseFile::notAdministratorText() : DatabaseFile::unloggedText());
        QCOMPARE(result.unlogged, !confirmed);
        QVERIFY(result.keptCopy.isEmpty());
        QCOMPARE(ticketCount(), 1);
        QCOMPARE(number(u"SELECT count(*) FROM tblWeighLog"_s), logRows);
        QVERIFY(!restore->event.accepted);
        QCOMPARE(restore->event.reason, result.outcome.failure().text);
        // A refused restore, with its own audit row, still leaves the live check clean.
        QVERIFY2(verifyLive().clean(), qPrintable(verifyLive().summary()));
        return;
    }
    QVERIFY2(result.outcome, qPrintable(result.outcome ? QString() : result.outcome.failure().text));
    QVERIFY(!result.unlogged);
    // After the restore there are one ticket and a single log row, whose Weighing is 0.
    QCOMPARE(number(u"SELECT count(*) FROM tblMain"_s), 1);
    QCOMPARE(number(u"SELECT count(*) FROM tblWeighLog"_s), 1);
    QCOMPARE(number(u"SELECT Weighing FROM tblWeighLog"_s), 0);
    QVERIFY(restore->event.accepted && restore->event.confirmed);
    // Its ticket from before the log is not held against it; the log it replaced is.
    const Verify::Report report = verifyLive();
    QCOMPARE(report.findingCount, 1);
    QCOMPARE(report.findings.at(0).kind, Verify::Finding::Kind::Anchor);
    QCOMPARE(report.findings.at(0).seq, restore->seq);
    // The Anchor finding names the dropped range from 2 to logRows of the weighings book; with
    // logRows at 3 it would read 2 to 3.
    QVERIFY2(report.findings.at(0).text.contains(
                 Texts::Store::DroppedRange.str().arg(2).arg(logRows).arg(Texts::Store::WeighingsBook.str())),
             qPrintable(report.findings.at(0).text));
    // A later weighing adds one log row and no new finding.
    weighTicket(15000);
    QCOMPARE(verifyLive().findingCount, 1);
    QCOMPARE(number(u"SELECT count(*) FROM tblWeighLog"_s), 2);
}

// Every accepted restore is a sealed row of the restored trail with the file's
// digest: a current backup leaves a clean check, an older one is named with the rows
// it dropped from both books, its date and its user.
void TstDatabaseFile::restoreIsSealedInTheTrail_data()
{
    QTest::addColumn<int>("weighedSince"); // tickets weighed after the backup was taken
    QTest::newRow("current backup") << 0;
    QTest::newRow("older backup") << 2;
}

void TstDatabaseFile::restoreIsSealedInTheTrail()
{
    QFETCH(int, weighedSince);
    TestHome home;
    QVERIFY(home.prepare());
    const OfficeUsers users = addOfficeUsers();
    QVERIFY(users.ok());
    weighTicket(12000);
    const QString saved = home.path() + u"/saved.mdb"_s;
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), saved).ok());
    // The highest Seq of each book at backup time; each weighing after it adds one row to both.
    const qint64 logRows = number(u"SELECT max(Seq) FROM tblWeighLog"_s);
    const qint64 trailRows = number(u"SELECT max(Seq) FROM tblAudit"_s);
    for (int i = 0; i < weighedSince; ++i)
        weighTicket(13000 + i);
    const Journal::Actor actor = actorOf(home, users.admin);

    const DatabaseFile::Restored result = DatabaseFile::restore(Startup::businessConnection(), saved,
                                                                Schema::Kind::Business,
                                                                DatabaseFile::Findings::Refuse, actor);
    QVERIFY2(result.outcome, qPrintable(result.outcome ? QString() : result.outcome.failure().text));
    QCOMPARE(ticketCount(), 1);
    const auto restore = lastRestore();
    QVERIFY(restore);
    // The restore row follows straight on from the backup's trail, at trailRows + 1.
    QCOMPARE(restore->seq, trailRows + 1);
    QCOMPARE(restore->user, actor.userName);
    QCOMPARE(restore->event.sha256, sha256Of(saved));
    QVERIFY(restore->event.accepted && !restore->event.unlogged);
    // after is the backup's log position; before is the live one, so with weighedSince 2 it is
    // logRows + 2, and the trail is likewise at trailRows + 2.
    QCOMPARE(restore->event.after.log.seq, logRows);
    QCOMPARE(restore->event.before.log.seq, logRows + weighedSince);
    QCOMPARE(restore->event.before.trail.seq, trailRows + weighedSince);

    const Verify::Report report = verifyLive();
    if (weighedSince == 0) {
        QVERIFY2(report.clean(), qPrintable(report.summary()));
        return;
    }
    QCOMPARE(report.findingCount, 1);
    const Verify::Finding &finding = report.findings.at(0);
    QCOMPARE(finding.kind, Verify::Finding::Kind::Anchor);
    QCOMPARE(finding.seq, restore->seq);
    // With weighedSince 2 the finding must name log rows logRows+1 to logRows+2, trail rows
    // trailRows+1 to trailRows+2, today's Shamsi date and the actor's user.
    for (const QString &part :
         {Texts::Store::DroppedRange.str().arg(logRows + 1).arg(logRows + 2).arg(Texts::Store::WeighingsBook.str()),
          Texts::Store::DroppedRange.str().arg(trailRows + 1).arg(trailRows + 2).arg(Texts::Store::ChangesBook.str()),
          ShamsiFuction::ShamsiTodayText(), actor.userName})
        QVERIFY2(finding.text.contains(part), qPrintable(finding.text + u" / "_s + part));
}

// A file whole at its own version that already holds a column a later version adds:
// it passes the check but cannot be brought up to date, so it must not replace the
// live data.
void TstDatabaseFile::restoreRefusesAFileThatWillNotMigrate_data()
{
    QTest::addColumn<int>("kind");
    // version is where the file is migrated to; extra adds a column or table that a later version
    // adds; count reads the live rows for that kind.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("count");
    QTest::newRow("business") << int(Schema::Kind::Business) << 1
                              << u"ALTER TABLE tblseting ADD COLUMN CountByte INTEGER"_s
                              << u"SELECT count(*) FROM tblMain"_s;
    QTest::newRow("business from before the log, a table in the way")
        << int(Schema::Kind::Business) << 4 << u"CREATE TABLE tblWeighLog (Seq INTEGER)"_s
        << u"SELECT count(*) FROM tblMain"_s;
    QTest::newRow("indicator library") << int(Schema::Kind::Indicators) << 1
                                       << u"ALTER TABLE TblIndicators ADD COLUMN Reverse INTEGER"_s
                                       << u"SELECT count(*) FROM TblIndicators"_s;
}

void TstDatabaseFile::restoreRefusesAFileThatWillNotMigrate()
{
    QFETCH(int, kind);
    QFETCH(int, version);
    QFETCH(QString, extra);
    QFETCH(QString, count);
    const auto k = Schema::Kind(kind);
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    addTicket(1);
    weighTicket(9000);
    const QString old = home.path() + u"/old.mdb"_s;
    {
        // An empty file is created and migrated only up to the row's version.
        QFile(old).open(QIODevice::WriteOnly);
        QString error;
        QSqlDatabase db = Store::database(Store::connectionText(old), &error);
        QVERIFY(Schema::migrate(db, k, version).ok());
        QSqlQuery query(db);
        if (k == Schema::Kind::Business)
            QVERIFY(query.exec(u"INSERT INTO tblkarbar (karbarname, admin) VALUES ('مدير', -1)"_s));
        QVERIFY2(query.exec(extra), qPrintable(query.lastError().text()));
    }
    // Closing every connection releases the file's own connection before check and restore open
    // it.
    Store::closeAll();
    QVERIFY(DatabaseFile::check(old, k).ok());
    const QString live = k == Schema::Kind::Business ? Startup::businessConnection() : Startup::indicatorsConnection();
    QString error;
    // Returns -1 when the count cannot be read, so the later comparison fails rather than passing
    // by chance.
    const auto rows = [&] {
        QSqlQuery query(Store::database(live, &error));
        return query.exec(count) && query.next() ? query.value(0).toInt() : -1;
    };
    const int before = rows();
    QVERIFY(before > 0);
    const QStringList files = QDir(AppPaths::dataFolder()).entryList(QDir::Files);
    const QString liveFile = k == Schema::Kind::Business ? AppPaths::businessDatabase() : AppPaths::indicatorsDatabase();
    const QByteArray liveBytes = bytesOf(liveFile);

    const DatabaseFile::Restored result = DatabaseFile::restore(live, old, k, DatabaseFile::Findings::Refuse);
    QVERIFY(!result.outcome);
    QCOMPARE(result.outcome.failure().kind, Failure::Kind::Refused);
    QVERIFY(result.outcome.failure().text.startsWith(u"The chosen file could not be brought up to date"_s));
    QVERIFY(result.keptCopy.isEmpty());
    QCOMPARE(rows(), before);
    QSqlDatabase db = Store::database(live, &error);
    QCOMPARE(Schema::storedVersion(db, k), Schema::latestVersion(k));
    QCOMPARE(QDir(AppPaths::dataFolder()).entryList(QDir::Files), files);
    // Byte for byte the same live file, not only the same row count.
    QVERIFY(bytesOf(liveFile) == liveBytes);
    Store::closeAll();
    // Preparing the home again must still succeed on the untouched live data.
    QVERIFY(home.prepare());
}

void TstDatabaseFile::copiesAreTheOwnersOnly()
{
    // Under mask 022 a new file would normally get 0644, so finding 0600 below shows the copies'
    // rights are narrowed on purpose.
    const Umask shared(022);
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    addTicket(1);
    const QString saved = home.path() + u"/saved.mdb"_s;
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), saved).ok());
    QCOMPARE(modeOf(saved), 0600);
    const Result<QString> kept = DatabaseFile::restore(Startup::businessConnection(), saved, Schema::Kind::Business);
    QVERIFY(kept);
    QCOMPARE(modeOf(*kept), 0600);
    QCOMPARE(modeOf(AppPaths::businessDatabase()), 0600);
}


void TstDatabaseFile::stoppedBackupLeavesNoFile()
{
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    fillPages();
    const QString target = home.path() + u"/copy.mdb"_s;
    int calls = 0;
    const Result<void> stopped =
        DatabaseFile::backup(Startup::businessConnection(), target, [&](int, int) { return ++calls < 2; });
    QVERIFY(!stopped);
    QCOMPARE(stopped.failure().kind, Failure::Kind::Cancelled);
    QCOMPARE(stopped.failure().text, DatabaseFile::stoppedText());
    // Exactly two calls: the stop is heeded at once, and no partial copy is left at the target.
    QCOMPARE(calls, 2);
    QVERIFY(!QFileInfo::exists(target));
}

void TstDatabaseFile::stopIsHeededOnlyBeforeTheCopyGoesIn_data()
{
    QTest::addColumn<int>("findings");
    QTest::addColumn<bool>("stopAfterKeptCopy");
    // With its log checked, a stop asked for through the whole check falls into the copy kept of the live data.
    QTest::newRow("log checked, stop from the start") << int(DatabaseFile::Findings::Refuse) << false;
    QTest::newRow("stop from the start") << int(DatabaseFile::Findings::Confirmed) << false;
    QTest::newRow("stop once the live data is kept") << int(DatabaseFile::Findings::Confirmed) << true;
}

void TstDatabaseFile::stopIsHeededOnlyBeforeTheCopyGoesIn()
{
    QFETCH(int, findings);
    QFETCH(bool, stopAfterKeptCopy);
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    weighTicket(12000);
    const QString saved = home.path() + u"/saved.mdb"_s;
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), saved).ok());
    weighTicket(13000);
    fillPages();
    const QStringList files = QDir(AppPaths::dataFolder()).entryList(QDir::Files);

    bool kept = false;
    const DatabaseFile::Restored result = DatabaseFile::restore(
        Startup::businessConnection(), saved, Schema::Kind::Business, DatabaseFile::Findings(findings),
        [&](int done, int total) {
            // Stop from the very first progress call.
            if (!stopAfterKeptCopy)
                return false;
            // go is taken before kept is updated, so the call that reports done == total (total
            // above 0) still returns true and every later call returns false; the restore must go
            // ahead regardless.
            const bool go = !kept;
            kept = kept || (total > 0 && done == total);
            return go;
        });
    if (stopAfterKeptCopy) {
        QVERIFY2(result.outcome, qPrintable(result.outcome ? QString() : result.outcome.failure().text));
        // The backup's single ticket is live, and the kept copy of the replaced data checks as
        // whole.
        QCOMPARE(ticketCount(), 1);
        QVERIFY(DatabaseFile::check(result.keptCopy, Schema::Kind::Business).ok());
        return;
    }
    QVERIFY(!result.outcome);
    QCOMPARE(result.outcome.failure().kind, Failure::Kind::Cancelled);
    QCOMPARE(result.outcome.failure().text, DatabaseFile::stoppedText());
    QVERIFY(!result.refused);
    QVERIFY(result.keptCopy.isEmpty());
    // Both tickets and all 150 filler rows stay, and no file was added to the data folder.
    QCOMPARE(ticketCount(), 2);
    QCOMPARE(number(u"SELECT count(*) FROM Filler"_s), qint64(150));
    QCOMPARE(QDir(AppPaths::dataFolder()).entryList(QDir::Files), files);
}

// Another program writing the live file keeps a restore waiting only so long: it
// then fails with its message and the live data stay as they were.
void TstDatabaseFile::restoreWaitsForAnotherWriterOnlySoLong()
{
    TestHome home;
    QVERIFY(home.prepare() && addOfficeUsers().ok());
    addTicket(1);
    const QString saved = home.path() + u"/saved.mdb"_s;
    QVERIFY(DatabaseFile::backup(Startup::businessConnection(), saved).ok());
    addTicket(2);
    // std::exchange sets the limit to 300 and returns the old value, which the scope guard puts
    // back even when a check below returns early.
    const int limit = std::exchange(DatabaseFile::busyLimitMs(), 300);
    auto restoreLimit = qScopeGuard([&] { DatabaseFile::busyLimitMs() = limit; });
    QString error;
    {
        QSqlDatabase other = Store::openNamed(Startup::businessConnection(), u"other program"_s, &error);
        QVERIFY2(other.isOpen(), qPrintable(error));
        QSqlQuery hold(other);
        // The holder waits for no lock of its own, and BEGIN IMMEDIATE with an UPDATE keeps a
        // write transaction open on the live file while the restore runs.
        QVERIFY(hold.exec(u"PRAGMA busy_timeout=0"_s));
        QVERIFY(hold.exec(u"BEGIN IMMEDIATE"_s));
        QVERIFY(hold.exec(u"UPDATE tblseting SET CompanyName = 'writing'"_s));
        const Result<QString> refused = DatabaseFile::restore(Startup::businessConnection(), saved, Schema::Kind::Business);
        // The rollback comes before the checks, so the lock is released even if one of them fails.
        QVERIFY(hold.exec(u"ROLLBACK"_s));
        QVERIFY(!refused);
        QCOMPARE(refused.failure().kind, Failure::Kind::Io);
        QCOMPARE(refused.failure().text, DatabaseFile::busyText());
        QCOMPARE(ticketCount(), 2);
    }
    // The name is removed only after the block has dropped the connection handle and its query.
    QSqlDatabase::removeDatabase(u"other program"_s);
}

QTEST_MAIN(TstDatabaseFile)
#include "tst_databasefile.moc"
