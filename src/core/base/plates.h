#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// A vehicle's plate: seven digits and a letter, as stored, shown and matched.
namespace Plates {

// The plate's letter as stored: as typed, "-" when none was typed.
QString storedLetter(const QString &typed);
// Whether a letter names one (not empty, not "-").
bool isKnownLetter(const QString &letter);
// Two letters are one where they differ only in the Arabic and Persian forms of
// ی and ک, or in blanks around them.
bool sameLetter(const QString &a, const QString &b);
// The plate as it stands on the vehicle, "12 ب 345 - 67", for lists, printouts
// and messages; digits that are no plate (negative, more than seven) as they are.
QString text(int64_t digits, const QString &letter);
// The same for a screen, read left to right as on the plate whatever the direction
// of the line or cell it stands in (a printout's template does this itself).
QString shown(int64_t digits, const QString &letter);
// Which rows of a plate's digits a typed letter means, in row order. A known letter
// means the rows of that letter, or, when there are none, the rows whose letter was
// never recorded ("-"); those only perhaps (sure is false). No letter means every
// row. Sure: exactly one row, meant for certain.
struct Match
{
    QList<int> rows;
    bool sure = false;
};
Match match(const QString &typedLetter, const QStringList &rowLetters);

} // namespace Plates
