#pragma once

#include "core/base/result.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// Record selection formulas as the screens write them — " {QrMain.ID} = 7",
// " {QrMain.Tarikh} >= 14030101 and {QrMain.Tarikh} <= 14030131 and  {QrMain.kalaid} = 3" —
// read into a WHERE clause with bound numbers. A formula is never spliced into SQL.
namespace SelectionFormula {

struct Where
{
    QString clause;      // e.g. "\"Tarikh\" >= ? AND \"Tarikh\" <= ?" (empty for an empty formula)
    QVariantList values; // the numbers, in order
};

// Columns are checked against `columns` (without regard to case) and written as
// they are spelled there. Refused, saying where, for a formula it cannot read.
Result<Where> toWhere(const QString &formula, const QStringList &columns);

} // namespace SelectionFormula
