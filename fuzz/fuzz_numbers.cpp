// The rules every numeric box applies to what is typed or pasted, the reading of a
// typed Shamsi date, and the words a printed ticket spells its net weight in.
#include "fuzzsupport.h"

#include "core/base/numberfilter.h"
#include "core/base/shamsi.h"
#include "core/base/words.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Fuzz::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw = Fuzz::bytes(data, size);
    // As typed text, and as the UTF-16 units a key event can carry.
    const QString typed = QString::fromUtf8(raw);
    const QString units(reinterpret_cast<const QChar *>(raw.constData()), raw.size() / 2);

    for (const QString &text : {typed, units}) {
        const QString ascii = NumberFilter::asciiDigits(text);
        Fuzz::require(ascii.size() == text.size(), "digits are replaced one for one");
        Fuzz::require(NumberFilter::asciiDigits(ascii) == ascii, "a replaced text has no local digits left");

        for (const QChar c : text) {
            const auto key = int16_t(c.unicode());
            const int16_t result = NumberFilter::DigitsOnly(key);
            Fuzz::require(result == 0 || result == key || (result >= '0' && result <= '9'),
                          "a key passes, becomes a digit, or is dropped");
        }

        // A date box's text, as typed.
        const int32_t date = ShamsiFuction::ShamsiNumberFromMaskedText(text);
        Fuzz::require(date >= 0 && date <= 99999999, "a typed date is a number of at most eight digits");
        if (const auto complete = ShamsiFuction::CompleteShamsiNumber(text)) {
            Fuzz::require(*complete == ShamsiFuction::ShamsiNumberFromMaskedText(text),
                          "a complete date reads as the same number both ways");
            if (ShamsiFuction::IsValidShamsiDate(*complete) && *complete >= 10000101)
                Fuzz::require(ShamsiFuction::ShamsiText(*complete).size() == 10, "a valid date is written YYYY/MM/DD");
        }

        const double value = NumberFilter::NumericValue(text);
        (void)AdadBeHoroof::AmountToWords(value);
        (void)AdadBeHoroof::AmountToWords(std::trunc(value));
        (void)AdadBeHoroof::AmountToWords(std::fabs(value));
    }

    // Every amount in range has its words; the gaps between ranges have none.
    if (size >= sizeof(double)) {
        double amount;
        std::memcpy(&amount, data, sizeof amount);
        const QString words = AdadBeHoroof::AmountToWords(amount);
        const double whole = std::trunc(amount);
        if (whole == amount && amount >= 1 && amount <= 999999999999)
            Fuzz::require(!words.isEmpty(), "a whole amount in range has words");
    }
    if (size >= 2) {
        int16_t n;
        std::memcpy(&n, data, sizeof n);
        const QString below = AdadBeHoroof::WordsBelowThousand(n);
        Fuzz::require(below.isEmpty() == (n <= 0 || n > 999), "1..999 have words, nothing else");
    }
    return 0;
}
