#pragma once

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

// The Solar Hijri calendar of the whole program. A ShamsiDateNumber is
// year*10000 + month*100 + day (14031012 is 1403/10/12); the text form is
// "YYYY/MM/DD" with month and day zero-padded.
namespace ShamsiFuction {

// Today's local date as a ShamsiDateNumber / as text.
int32_t ShamsiToday();
QString ShamsiTodayText();

// The same conversion for any Gregorian date, so callers and tests need not read the clock.
int32_t ShamsiFromDate(const QDate &gregorian);
// "YYYY/MM/DD" for a ShamsiDateNumber.
QString ShamsiText(int32_t n);

bool IsValidShamsiDate(int32_t n);
int16_t ShamsiYearOf(int32_t n);
uint8_t ShamsiMonthOf(int32_t n);
uint8_t ShamsiDayOf(int32_t n);
// Days in the month, 0 for a month outside 1..12.
uint8_t ShamsiMonthLength(int32_t year, uint8_t month);

// The number a masked "####/##/##" text stands for: characters 1-4, 6-7 and 9-10
// joined and read as a number (placeholders stop the reading, so a partly typed
// date gives a small number that IsValidShamsiDate refuses).
int32_t ShamsiNumberFromMaskedText(const QString &text);
// The same number, only when all eight digits of the date have been typed.
std::optional<int32_t> CompleteShamsiNumber(const QString &maskedText);

} // namespace ShamsiFuction
