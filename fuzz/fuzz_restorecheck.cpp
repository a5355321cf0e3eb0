// A file offered for restore: any bytes at all, put through the whole restore of a
// database file (its check, the check of its log with the installation key, the
// copy and the migration) against a live database of a program folder.
#include "fuzzsupport.h"

#include "core/store/connection.h"
#include "core/store/databasefile.h"
#include "core/store/schema.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::start(argc, argv);
    Fuzz::makeDatabase(AppPaths::businessDatabase(), Schema::Kind::Business);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString live = Store::connectionText(AppPaths::businessDatabase());
    const QString offered = Fuzz::asFile(data, size, u"offered.mdb"_s);
    const DatabaseFile::Restored result =
        DatabaseFile::restore(live, offered, Schema::Kind::Business, DatabaseFile::Findings::Refuse);
    // Whatever was offered, the live database is whole afterwards, and so is the copy
    // kept of it.
    if (!result.keptCopy.isEmpty()) {
        Fuzz::require(DatabaseFile::check(result.keptCopy, Schema::Kind::Business).ok(),
                      "the kept copy is a whole database");
        QFile::remove(result.keptCopy);
    }
    const Result<void> liveCheck = DatabaseFile::check(AppPaths::businessDatabase(), Schema::Kind::Business);
    if (!liveCheck)
        std::fprintf(stderr, "%s / %s\n", qPrintable(result.outcome ? QString() : result.outcome.failure().text),
                     qPrintable(liveCheck.failure().text));
    Fuzz::require(liveCheck.ok(), "the live database is whole after a restore, done or refused");
    QString error;
    QSqlDatabase db = Store::database(live, &error);
    Fuzz::require(Schema::storedVersion(db) == Schema::latestVersion(Schema::Kind::Business),
                  "the live database is at this program's schema after a restore, done or refused");
    return 0;
}
