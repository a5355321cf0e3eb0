#include "core/store/databasefile.h"

#include "core/config/apppaths.h"

#include "core/store/connection.h"
#include "core/store/dialect.h"
#include "core/store/journal.h"
#include "core/store/recordset.h"
#include "core/store/restorerecord.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"
#include "core/store/serverbackup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>

#include <sqlite3.h>

#include <limits>

using namespace Qt::StringLiterals;

namespace DatabaseFile {
namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;

QStringList requiredTables(Schema::Kind kind)
{
    if (kind == Schema::Kind::Indicators)
        return {u"SchemaVersion"_s, u"TblIndicators"_s, u"GetIndicatorData"_s};
    return {u"SchemaVersion"_s, u"tblMain"_s,      u"tblkala"_s,      u"tblmoshtari"_s,
            u"tblRanande"_s,    u"tblmabdamaghsad"_s, u"tblkhodrotype"_s, u"tblFixWeight"_s,
            u"tblkarbar"_s,     u"tblseting"_s,    u"tblreports"_s};
}

// A table of that kind as the database names it: a server folds names to lower
// case and keeps both kinds in one database, the indicators' version apart.
QString onEngine(const QSqlDatabase &db, Schema::Kind kind, const QString &table)
{
    const Store::Dialect &dialect = Store::Dialect::of(db);
    if (table.compare(u"SchemaVersion"_s, Qt::CaseInsensitive) == 0)
        return dialect.folded(dialect.versionTable(kind));
    return dialect.folded(table);
}

// What a file of that version must hold beyond its tables' names: every table, view
// and column a database of this program made at that version has, a settings row and
// an administrator.
Result<void> checkContentAt(QSqlDatabase &db, Schema::Kind kind, int version)
{
    const QString name = u"wb-reference-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    Result<void> found;
    {
        QSqlDatabase reference = QSqlDatabase::addDatabase(Store::Dialect::file().driverName(), name);
        reference.setDatabaseName(u":memory:"_s);
        const Result<void> made = reference.open() ? Schema::migrate(reference, kind, version)
                                                   : Failure::io(reference.lastError().text());
        if (!made) {
            found = Failure::io(u"Cannot build the schema of version %1: %2"_s.arg(version).arg(made.failure().text));
        } else {
            const QStringList present = db.tables(QSql::AllTables);
            for (const QString &table : reference.tables(QSql::AllTables)) {
                // The engine's own bookkeeping, which a server does not have.
                if (table.startsWith(u"sqlite_"_s))
                    continue;
                if (!present.contains(onEngine(db, kind, table), Qt::CaseInsensitive)) {
                    found = Failure::refused(u"Not a database of this kind: %1 is missing"_s.arg(table));
                    break;
                }
                const QSqlRecord has = db.record(onEngine(db, kind, table));
                const QSqlRecord needs = reference.record(table);
                for (int i = 0; i < needs.count() && found; ++i) {
                    if (has.indexOf(needs.fieldName(i)) < 0)
                        found = Failure::refused(
                            u"Not a database of this kind: %1 has no column %2"_s.arg(table, needs.fieldName(i)));
                }
                if (!found)
                    break;
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!found || kind != Schema::Kind::Business)
        return found;
    QSqlQuery query(db);
    if (!query.exec(u"SELECT count(*) FROM tblseting"_s) || !query.next() || query.value(0).toInt() < 1)
        return Failure::refused(u"The settings row is missing"_s);
    if (!query.exec(u"SELECT count(*) FROM tblkarbar WHERE admin <> 0"_s) || !query.next() || query.value(0).toInt() < 1)
        return Failure::refused(u"No administrator: nobody could log in to it"_s);
    return {};
}

sqlite3 *handleOf(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// A private connection to one file, removed when it goes out of scope.
class FileConnection
{
public:
    FileConnection(const QString &path, bool readOnly)
        : m_name(u"wb-file:"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(Store::Dialect::file().driverName(), m_name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
    }
    ~FileConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Copies every page of `from` into `to` as one transaction of the destination; a
// stop (when `stoppable`) rolls that transaction back.
Result<void> copyPages(sqlite3 *from, sqlite3 *to, const Progress &progress, bool stoppable = true)
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return Failure::io(QString::fromUtf8(sqlite3_errmsg(to)));
    int rc = SQLITE_OK;
    bool stopped = false;
    // Another program holding the file is waited for, but not for ever; the time a
    // step spent in the engine's own busy wait counts too.
    QElapsedTimer clock;
    clock.start();
    qint64 busySince = -1;
    do {
        const qint64 stepStarted = clock.elapsed();
        rc = sqlite3_backup_step(backup, 64);
        if (progress) {
            const int total = sqlite3_backup_pagecount(backup);
            stopped = !progress(total - sqlite3_backup_remaining(backup), total) && stoppable;
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (busySince < 0)
                busySince = stepStarted;
            if (clock.elapsed() - busySince > busyLimitMs())
                break;
            sqlite3_sleep(20);
        } else {
            busySince = -1;
        }
    } while (!stopped && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED));
    const int finished = sqlite3_backup_finish(backup);
    if (stopped && rc != SQLITE_DONE)
        return Failure::cancelled(stoppedText());
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
        return Failure::io(busyText());
    if (rc != SQLITE_DONE)
        return Failure::io(QString::fromUtf8(sqlite3_errstr(rc)));
    if (finished != SQLITE_OK)
        return Failure::io(QString::fromUtf8(sqlite3_errmsg(to)));
    return {};
}

// The log of an offered business file, checked with this installation's key. A file
// from before the log has nothing to check.
Result<Verify::Report> checkFileLog(const QString &path, const Progress &progress)
{
    FileConnection file(path, true);
    QSqlDatabase db = file.db();
    if (!db.open())
        return Failure::io(db.lastError().text());
    return DatabaseFile::checkLog(db, progress);
}

// Pages go over as they are, and a connection already open keeps the text form it
// began with: a file whose header names another form (or none, which a fresh
// connection reads as UTF-8) would be copied in whole and then be unreadable.
Result<void> checkTextForm(const QString &path)
{
    constexpr qint64 textFormAt = 56;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(textFormAt))
        return Failure::io(file.errorString());
    const QByteArray form = file.read(4);
    if (form != QByteArray("\0\0\0\1", 4))
        return Failure::refused(u"The file keeps its text in a form other than UTF-8"_s);
    return {};
}

} // namespace

QString stoppedText()
{
    return u"Stopped by the user"_s;
}

QString busyText()
{
    return u"Another program is using the database and did not let it go: close it and try again"_s;
}

int &busyLimitMs()
{
    static int limit = 10000;
    return limit;
}

Result<void> check(const QString &path, Schema::Kind kind)
{
    if (!QFileInfo(path).isFile())
        return Failure::io(u"No such file: "_s + path);
    FileConnection file(path, true);
    QSqlDatabase db = file.db();
    if (!db.open())
        return Failure::io(db.lastError().text());
    QSqlQuery query(db);
    // A file that is not SQLite at all fails here ("file is not a database").
    if (!query.exec(u"PRAGMA integrity_check"_s) || !query.next())
        return Failure::refused(query.lastError().text());
    if (query.value(0).toString() != "ok"_L1)
        return Failure::refused(u"The file is damaged: "_s + query.value(0).toString());
    query.finish();
    if (Result<void> form = checkTextForm(path); !form)
        return form;
    return checkContent(db, kind);
}

Result<void> checkContent(QSqlDatabase &db, Schema::Kind kind)
{
    const QStringList tables = db.tables(QSql::Tables);
    for (const QString &table : requiredTables(kind)) {
        if (!tables.contains(onEngine(db, kind, table), Qt::CaseInsensitive))
            return Failure::refused(u"Not a database of this kind: table %1 is missing"_s.arg(table));
    }
    const int version = Schema::storedVersion(db, kind);
    if (version < 1 || version > Schema::latestVersion(kind))
        return Failure::refused(u"Unknown schema version %1"_s.arg(version));
    return checkContentAt(db, kind, version);
}

Verify::Report checkLog(QSqlDatabase &db, const Progress &progress)
{
    if (Schema::storedVersion(db) < firstLoggedVersion)
        return {};
    Verify::Progress rows;
    if (progress) {
        rows = [&progress](qint64 done, qint64 total) {
            constexpr qint64 most = std::numeric_limits<int>::max();
            return progress(int(std::min(done, most)), int(std::min(total, most)));
        };
    }
    return Verify::run(db, Seal::authorityOf(db), rows);
}

Result<void> backup(const QString &connectionText, const QString &target, const Progress &progress)
{
    if (const auto server = Store::serverOf(connectionText))
        return ServerBackup::backup(*server, target, progress);
    if (QFileInfo::exists(target))
        return Failure::refused(u"The file already exists: "_s + target);
    QString error;
    QSqlDatabase live = Store::database(connectionText, &error);
    if (!live.isOpen())
        return Failure::io(error);
    sqlite3 *source = handleOf(live);
    if (!source)
        return Failure::io(u"The database engine offers no online copy"_s);
    // Claim the name first, so a file made meanwhile is never overwritten.
    QFile claim(target);
    if (!claim.open(QIODevice::NewOnly | QIODevice::WriteOnly, ownerOnly))
        return Failure::io(claim.errorString());
    claim.close();
    Result<void> copied;
    {
        FileConnection file(target, false);
        QSqlDatabase copy = file.db();
        if (!copy.open())
            copied = Failure::io(copy.lastError().text());
        else if (sqlite3 *to = handleOf(copy))
            copied = copyPages(source, to, progress);
        else
            copied = Failure::io(u"The database engine offers no online copy"_s);
    }
    if (!copied)
        QFile::remove(target);
    return copied;
}

namespace {

// The offered file copied to `staged` (a new file, its owner's only) and brought up
// to this program's schema there, before anything of the live data is touched: a
// file that passes the check at its own version may still not take the migration
// (a column a later version adds is there already, say).
Result<void> stage(const QString &source, const QString &staged, Schema::Kind kind)
{
    QFile::remove(staged);
    QFile claim(staged);
    if (!claim.open(QIODevice::NewOnly | QIODevice::WriteOnly, ownerOnly))
        return Failure::io(claim.errorString());
    claim.close();
    FileConnection file(source, true);
    FileConnection copy(staged, false);
    QSqlDatabase from = file.db();
    QSqlDatabase to = copy.db();
    if (!from.open())
        return Failure::io(from.lastError().text());
    if (!to.open())
        return Failure::io(to.lastError().text());
    sqlite3 *fromHandle = handleOf(from);
    sqlite3 *toHandle = handleOf(to);
    if (!fromHandle || !toHandle)
        return Failure::io(u"The database engine offers no online copy"_s);
    if (Result<void> copied = copyPages(fromHandle, toHandle, {}); !copied)
        return copied;
    if (const Result<void> made = Schema::migrate(to, kind); !made)
        return Failure::refused(u"The chosen file could not be brought up to date: "_s + made.failure().text);
    // A file from before the log gets its opening row here, so it is checked and
    // goes in with it.
    if (kind == Schema::Kind::Business) {
        if (const Result<void> started = Journal::ensureStarted(to); !started)
            return Failure::io(u"The log of the chosen file could not be opened: "_s + started.failure().text);
    }
    return {};
}

int storedVersionOf(const QString &path)
{
    FileConnection file(path, true);
    QSqlDatabase db = file.db();
    return db.open() ? Schema::storedVersion(db) : 0;
}


// A dated name beside `live` for the database a restore replaces.
QString keptName(const QString &live)
{
    const QFileInfo info(live);
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    QString kept = info.absolutePath() + u'/' + info.completeBaseName() + u'-' + stamp + u'.' + info.suffix();
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = info.absolutePath() + u'/' + info.completeBaseName() + u'-' + stamp + u'-' + QString::number(n) + u'.'
            + info.suffix();
    return kept;
}

} // namespace

Result<void> backupIndicators(const QString &connectionText, const QString &target)
{
    if (Store::Dialect::of(connectionText).backup() == Store::Dialect::Backup::ServerTools)
        return ServerBackup::exportIndicators(connectionText, target);
    return backup(connectionText, target);
}

// Long, and kept whole: the steps of a restore in the one order they may run, each
// leaving the live file untouched when it fails.
Restored restore(const QString &connectionText, const QString &source, Schema::Kind kind, Findings findings,
                 const Journal::Actor &actor, const Progress &progress)
{
    if (Store::Dialect::of(connectionText).backup() == Store::Dialect::Backup::ServerTools) {
        if (kind == Schema::Kind::Indicators)
            return ServerBackup::importIndicators(connectionText, source, keptName(AppPaths::indicatorsDatabase()));
        return ServerBackup::restore(connectionText, source, findings, actor, progress);
    }
    Restored result;
    result.outcome = check(source, kind);
    if (!result.outcome)
        return result;
    const QString liveFile = Store::databaseFile(connectionText);
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(liveFile).canonicalFilePath()) {
        result.outcome = Failure::refused(u"The chosen file is the database in use"_s);
        return result;
    }
    QString error;
    QSqlDatabase db = Store::database(connectionText, &error);
    if (!db.isOpen()) {
        result.outcome = Failure::io(error);
        return result;
    }
    const bool business = kind == Schema::Kind::Business;
    RestoreRecord::Event event;
    event.confirmed = findings == Findings::Confirmed;
    if (business) {
        result.outcome = RestoreRecord::begin(db, source, event);
        if (!result.outcome)
            return result;
        // A log restarting clean would hide what the live one holds.
        event.unlogged = event.before.log.seq > 0 && storedVersionOf(source) < firstLoggedVersion;
    }

    const QString staged = liveFile + u".restoring"_s;
    const auto dropStaged = qScopeGuard([&staged] { QFile::remove(staged); });
    result.outcome = stage(source, staged, kind);
    if (!result.outcome)
        return result;
    if (event.unlogged && (findings != Findings::Confirmed || !RestoreRecord::isAdministrator(db, actor))) {
        result.unlogged = findings != Findings::Confirmed;
        result.outcome = Failure::refused(result.unlogged ? unloggedText() : notAdministratorText());
        RestoreRecord::refuse(db, actor, event, result.outcome.failure());
        return result;
    }
    if (business && findings == Findings::Refuse) {
        Result<Verify::Report> logCheck = checkFileLog(staged, progress);
        if (!logCheck) {
            result.outcome = logCheck.failure();
            return result;
        }
        result.check = std::move(*logCheck);
        if (result.check.cancelled) {
            result.outcome = Failure::cancelled(stoppedText());
            return result;
        }
        if (!result.check.clean()) {
            result.refused = true;
            result.outcome = Failure::refused(u"The log of the chosen file does not check out: "_s + result.check.summary());
            RestoreRecord::refuse(db, actor, event, result.outcome.failure());
            return result;
        }
    }

    const QString kept = keptName(liveFile);
    if (Result<void> keptLive = backup(connectionText, kept, progress); !keptLive) {
        Failure failed = keptLive.failure();
        if (failed.kind != Failure::Kind::Cancelled)
            failed.text.prepend(u"The current database could not be kept: "_s);
        result.outcome = failed;
        return result;
    }
    result.keptCopy = kept;

    // The engine will not replace a database that a query is still reading. The
    // result sets belong to the screens' thread, so they stop there.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        RecordSet::stopReading(connectionText);
    else
        QMetaObject::invokeMethod(app, [&connectionText] { RecordSet::stopReading(connectionText); },
                                  Qt::BlockingQueuedConnection);
    {
        FileConnection file(staged, true);
        QSqlDatabase from = file.db();
        if (!from.open()) {
            result.outcome = Failure::io(from.lastError().text());
            return result;
        }
        sqlite3 *to = handleOf(db);
        sqlite3 *fromHandle = handleOf(from);
        if (!to || !fromHandle) {
            result.outcome = Failure::io(u"The database engine offers no online copy"_s);
            return result;
        }
        // Past this point the copy goes in whole: a stop is no longer heeded.
        result.outcome = copyPages(fromHandle, to, progress, false);
        if (!result.outcome)
            return result;
    }
    if (business) {
        if (const Result<void> recorded = RestoreRecord::accept(db, actor, event); !recorded)
            result.outcome = Failure::io(u"The database was restored, but the restore could not be recorded: "_s
                                         + recorded.failure().text);
    }
    return result;
}

Restored restore(const QString &connectionText, const QString &source, Schema::Kind kind, Findings findings,
                 const Progress &progress)
{
    return restore(connectionText, source, kind, findings, Journal::programActor(), progress);
}

QString unloggedText()
{
    return u"The chosen file is older than the weighing log: its tickets cannot be checked"_s;
}

QString notAdministratorText()
{
    return u"Only an administrator may put a file older than the weighing log in place"_s;
}

Result<QString> restore(const QString &connectionText, const QString &source, Schema::Kind kind,
                        const Progress &progress)
{
    Restored result = restore(connectionText, source, kind, Findings::Refuse, progress);
    if (!result.outcome)
        return result.outcome.failure();
    return result.keptCopy;
}

} // namespace DatabaseFile
