#include "core/base/persianletters.h"

namespace PersianLetters {

QString folded(QString text)
{
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0x06CC: // ی Farsi yeh
        case 0x0649: // ى alef maksura, typed for a final yeh by some layouts
            c = QChar(char16_t(0x064A));
            break;
        case 0x06A9: // ک keheh
            c = QChar(char16_t(0x0643));
            break;
        default:
            break;
        }
    }
    return text;
}

} // namespace PersianLetters
