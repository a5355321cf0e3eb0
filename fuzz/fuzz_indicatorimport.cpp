// An indicator database file offered to the indicator wizard's import: any bytes,
// put in place of the library when the check lets them in, and then every profile
// it brings read as a frame rule and run on a frame, as the live reader would.
#include "fuzzsupport.h"

#include "core/indicator/framereader.h"
#include "core/indicator/indicatorwizard.h"
#include "core/store/connection.h"
#include "core/store/databasefile.h"
#include "core/store/recordset.h"
#include "core/store/schema.h"
#include "core/store/sqltext.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::start(argc, argv);
    Fuzz::makeDatabase(AppPaths::indicatorsDatabase(), Schema::Kind::Indicators);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString live = Store::connectionText(AppPaths::indicatorsDatabase());
    const QString offered = Fuzz::asFile(data, size, u"offered.MdbBID"_s);
    // The form that names the kept copy even when the import failed after taking it.
    const DatabaseFile::Restored result =
        DatabaseFile::restore(live, offered, Schema::Kind::Indicators, DatabaseFile::Findings::Refuse);
    if (!result.keptCopy.isEmpty())
        QFile::remove(result.keptCopy);
    QString openError;
    QSqlDatabase db = Store::database(live, &openError);
    Fuzz::require(Schema::storedVersion(db, Schema::Kind::Indicators) == Schema::latestVersion(Schema::Kind::Indicators),
                  "the library is at this program's schema after an import, done or refused");
    if (!result.outcome)
        return 0;

    RecordSet profiles;
    Fuzz::require(profiles.open(live, SqlText("select * from TblIndicators   order  by id")),
                  "an imported library's profiles can be listed");
    static const QString frame = u"\x02+001250 kg\r\n\x02-000480 kg\r\n"_s;
    for (bool more = profiles.moveFirst(); more && profiles.hasCurrent(); more = profiles.moveNext()) {
        const auto rule = IndicatorWizard::ruleOf(profiles);
        if (!rule)
            continue;
        QString buffer;
        for (const QChar c : frame)
            (void)FrameReader::feed(buffer, c, *rule);
    }
    return 0;
}
