// Writes the database seeds of corpus/: small files of this program's own making
// (a business database before and after the weighing log, indicator libraries),
// from which the fuzzer reaches past the file's first checks.
//   fuzz_makeseeds CORPUS_DIR
#include "fuzzsupport.h"

#include "core/store/connection.h"
#include "core/store/journal.h"
#include "core/store/schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

bool run(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(query.lastError().text()));
    return false;
}

// A database of that kind at that version, small pages so the seed stays small.
bool make(const QString &path, Schema::Kind kind, int version, const QStringList &rows)
{
    QFile::remove(path);
    QString error;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"seed"_s);
        db.setDatabaseName(path);
        ok = db.open() && run(db, u"PRAGMA page_size = 512"_s);
        if (const Result<void> made = ok ? Schema::migrate(db, kind, version) : Result<void>(); !made) {
            error = made.failure().text;
            ok = false;
        }
        for (const QString &row : rows)
            ok = ok && run(db, row);
        if (ok && kind == Schema::Kind::Business && version >= 5)
            if (const Result<void> started = Journal::ensureStarted(db); !started) {
                error = started.failure().text;
                ok = false;
            }
        ok = ok && run(db, u"VACUUM"_s);
        db.close();
    }
    QSqlDatabase::removeDatabase(u"seed"_s);
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(error));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 1;
    }
    Fuzz::start(&argc, &argv);
    const QString corpus = QString::fromLocal8Bit(argv[1]);
    const QString admin = u"INSERT INTO tblkarbar (karbarid, karbarname, password, admin) VALUES (1, 'admin', '', 1)"_s;
    const QString capture = u"INSERT INTO GetIndicatorData DEFAULT VALUES"_s;
    const auto business = Schema::Kind::Business;
    const auto indicators = Schema::Kind::Indicators;
    const bool ok = make(corpus + u"/restorecheck/latest.mdb"_s, business, Schema::latestVersion(business), {admin})
        && make(corpus + u"/restorecheck/before-log.mdb"_s, business, 4, {admin})
        && make(corpus + u"/restorecheck/first.mdb"_s, business, 1, {admin})
        && make(corpus + u"/indicatorimport/latest.MdbBID"_s, indicators, Schema::latestVersion(indicators), {capture})
        && make(corpus + u"/indicatorimport/first.MdbBID"_s, indicators, 1, {});
    return ok ? 0 : 1;
}
