#pragma once

#include <QString>

#include <utility>

// A text the program shows an operator, with an identity that tests name instead
// of copying the words. Each is declared once, as an inline constexpr Text in the
// header of core/texts/ named after its part of the program.
struct Text
{
    const char *id;        // "login.wrong-password": part, then what it says
    const char16_t *words; // exactly as shown, blanks included

    QString str() const { return QString::fromUtf16(words); }
};

// A text as shown: its identity, and its words after any values were filled in.
struct Said
{
    const char *id = "";
    QString words;

    Said() = default;
    // Words made elsewhere (an engine's message, a file name) have no identity.
    Said(QString shown) : words(std::move(shown)) {}
    Said(const char16_t *shown) : words(QString::fromUtf16(shown)) {}
    Said(const Text &text) : id(text.id), words(text.str()) {}
    Said(const char *identity, QString shown) : id(identity), words(std::move(shown)) {}
    operator QString() const { return words; }
};

// The text with %1, %2, … filled in: say(text, a, b) is text.str().arg(a).arg(b).
template<typename... Args>
Said say(const Text &text, const Args &...args)
{
    QString words = text.str();
    ((words = words.arg(args)), ...);
    return Said(text.id, std::move(words));
}
