#pragma once

#include <QStringView>
#include <cstdint>

namespace NumberFilter {

// Key filter of every numeric box: control codes 1..26 and the digits 0..9 pass,
// every other key gives 0 (discarded).
int16_t DigitsOnly(int16_t key);

// The numeric value of a text: blanks, tabs and line feeds are skipped wherever
// they stand; an optional sign, digits with one decimal point (always '.') and an
// optional exponent are read; reading stops at the first other character. A text
// with no leading number is 0.
double NumericValue(QStringView text);

} // namespace NumberFilter
