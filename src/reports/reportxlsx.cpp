#include "reports/reportengine.h"

#include "reports/reporterror.h"
#include "reports/xlsxfile.h"

using namespace Qt::StringLiterals;
using ReportParts::fail;

bool RenderedReport::writeXlsx(const QString &path, QString *error, const ReportProgress &progress) const
{
    XlsxFile file(path, title);
    if (!file.open(error))
        return false;
    file.addHeader(csvHeader);
    const qsizetype total = csvRowCount();
    qsizetype done = 0;
    bool stopped = false;
    const bool read = eachCsvRow(
        [&](const QStringList &line) {
            if (progress && (done & 1023) == 0 && !progress(done, total)) {
                stopped = true;
                return false;
            }
            ++done;
            file.addRow(line);
            return true;
        },
        error);
    if (stopped)
        return fail(error, ReportEngine::cancelledText()); // the part file goes with `file`
    return read && file.finish(error);
}
