#pragma once

#include <QString>

// Yeh and kaf come in an Arabic and a Persian form that look alike on screen:
// a name stored with one is typed with the other by the next keyboard layout.
namespace PersianLetters {

// The text with ی (and the final-form ى) as ي, and ک as ك: two names that differ
// only in these forms fold to the same text.
QString folded(QString text);

} // namespace PersianLetters
