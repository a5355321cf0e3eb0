#include "core/base/plates.h"

#include "core/base/persianletters.h"

using namespace Qt::StringLiterals;

namespace Plates {
namespace {

QString letterKey(const QString &letter)
{
    return PersianLetters::folded(storedLetter(letter));
}

} // namespace

QString storedLetter(const QString &typed)
{
    const QString letter = typed.trimmed();
    return letter.isEmpty() ? u"-"_s : letter;
}

bool isKnownLetter(const QString &letter)
{
    const QString trimmed = letter.trimmed();
    return !trimmed.isEmpty() && trimmed != u"-"_s;
}

bool sameLetter(const QString &a, const QString &b)
{
    return letterKey(a) == letterKey(b);
}

QString shown(int64_t digits, const QString &letter)
{
    QStringList parts = text(digits, letter).split(u' ');
    // The letter would pull the digits after it into its own right-to-left run and
    // draw them reversed: a left-to-right mark ends that run, and an embedding keeps
    // the whole left to right inside a right-to-left line.
    if (parts.size() == 5)
        parts[1] += u'\u200E';
    return u'\u202A' + parts.join(u' ') + u'\u202C';
}

QString text(int64_t digits, const QString &letter)
{
    if (digits < 0 || digits > 9999999)
        return QString::number(digits);
    const QString all = QString::number(digits).rightJustified(7, u'0');
    return u"%1 %2 %3 - %4"_s.arg(all.left(2), storedLetter(letter), all.mid(2, 3), all.mid(5, 2));
}

Match match(const QString &typedLetter, const QStringList &rowLetters)
{
    Match found;
    if (!isKnownLetter(typedLetter)) {
        for (int i = 0; i < rowLetters.size(); ++i)
            found.rows.append(i);
        found.sure = found.rows.size() == 1;
        return found;
    }
    for (int i = 0; i < rowLetters.size(); ++i) {
        if (sameLetter(rowLetters.at(i), typedLetter))
            found.rows.append(i);
    }
    if (!found.rows.isEmpty()) {
        found.sure = found.rows.size() == 1;
        return found;
    }
    for (int i = 0; i < rowLetters.size(); ++i) {
        if (!isKnownLetter(rowLetters.at(i)))
            found.rows.append(i);
    }
    return found;
}

} // namespace Plates
