#pragma once

#include "core/reports/reporttable.h"
#include "core/reports/reporttemplate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace ReportParts {

// The row section {{#rows}}…{{/rows}} of the long table, filled row by row from the
// query instead of through mustache, whose data copies and HTML round trip cost
// seconds and gigabytes on a long range. Only a plain section qualifies: directly in
// the marked table, outside every other section, showing row values with {{name}};
// anything else goes the general way.
// One table row of a template with its tags: the text around them and their names.
struct RowPiece
{
    QStringList pieces;
    QStringList names;
    RowTable::Shape shape;
};

struct RowPlan
{
    QString body;        // the body with the section replaced by the marker row
    QStringList pieces;  // the section's text around its tags
    QStringList names;   // the value each tag shows
    QList<int> indexes;  // ... as positions in RowReader's values
    RowTable::Shape shape;
    bool hasRows = true; // a grouped table may show its groups only
    // Grouped: the row before and the row after each group's members, with names of
    // the group (n, key, count, first.*, total.*).
    bool grouped = false;
    std::optional<RowPiece> head, tail;
};

// Stands in the body where the rows go, until they are put there.
inline const QString kMarker = QString(QChar(0xF8FF));
inline const QString kMarkerRow = QStringLiteral("<tr><td>") + kMarker + QStringLiteral("</td></tr>");

std::optional<RowPlan> planRows(const Template &t);

} // namespace ReportParts
