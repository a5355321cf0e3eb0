#pragma once

#include <QString>
#include <cstdint>

// Whole numbers spelled in Persian words, for the net weight on a printed ticket.
namespace AdadBeHoroof {

// 0..999; 0 gives an empty text.
QString WordsBelowThousand(int16_t n);
// Whole non-negative amounts up to 999999999999; larger gives the out-of-range
// text, negative numbers and fractions between the ranges give an empty text.
QString AmountToWords(double x);

} // namespace AdadBeHoroof
