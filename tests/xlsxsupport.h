#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// The sheet as a spreadsheet reader from the system's packages sees it.
inline QJsonObject readXlsx(const QString &path)
{
    using namespace Qt::StringLiterals;
    const QString script = uR"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.active
cells = [[{"value": c.value if not isinstance(c.value, float) or not c.value.is_integer() else int(c.value),
           "type": type(c.value).__name__, "format": c.number_format, "bold": bool(c.font.b)}
          for c in row] for row in sheet.iter_rows()]
widths = {k: v.width for k, v in sheet.column_dimensions.items()}
print(json.dumps({"cells": cells, "rtl": bool(sheet.sheet_view.rightToLeft),
                  "freeze": sheet.freeze_panes, "widths": widths, "title": sheet.title}))
)"_s;
    QProcess python;
    // The system's own interpreter, which the reader's package is installed for.
    python.start(u"/usr/bin/python3"_s, {u"-c"_s, script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("%s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

