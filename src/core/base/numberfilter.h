#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <cstdint>

namespace NumberFilter {

// Key filter of every numeric box: control codes 1..26 and the digits 0..9 pass,
// Persian (U+06F0..U+06F9) and Arabic-Indic (U+0660..U+0669) digits give the
// digit 0..9 they stand for, every other key gives 0 (discarded).
int16_t DigitsOnly(int16_t key);

// The text with every Persian and Arabic-Indic digit replaced by its digit 0..9.
QString asciiDigits(QString text);

// The numeric value of a text: blanks, tabs and line feeds are skipped wherever
// they stand; an optional sign, digits with one decimal point (always '.') and an
// optional exponent are read; reading stops at the first other character. A text
// with no leading number is 0.
double NumericValue(QStringView text);

// What becomes of a fraction when a number is taken whole.
enum class Fraction {
    Dropped, // the number its leading digits form: what a lookup or a key typed means
    Rounded, // half away from zero: what a whole-number column keeps of a value written to it
};

// The numeric value of a text as a whole number. Far too large numbers are capped at
// ±999999999999999 rather than wrapped: boxes hold at most 11 digits.
qint64 wholeNumber(QStringView text, Fraction fraction = Fraction::Dropped);

} // namespace NumberFilter
