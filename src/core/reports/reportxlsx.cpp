#include "core/reports/reportengine.h"

#include "core/reports/xlsxfile.h"

bool RenderedReport::writeXlsx(const QString &path, QString *error, const ReportProgress &progress) const
{
    XlsxFile file(path, title);
    if (!file.open(error))
        return false;
    file.addHeader(csvHeader);
    // A stopped or failed write leaves no file: the part file goes with `file`.
    const bool read = eachCsvRow(
        [&file](const QStringList &line) {
            file.addRow(line);
            return true;
        },
        error, progress);
    return read && file.finish(error);
}
