#pragma once

#include <QString>
#include <concepts>
#include <cstddef>
#include <cstdint>

// A piece of SQL that can only be written in the source: the constructor is
// consteval, so the text of a box can never become SQL.
class SqlLiteral
{
public:
    consteval SqlLiteral(const char *text) : m_text(text) {}
    const char *text() const { return m_text; }

private:
    const char *m_text;
};

// A text constant written in the source, put into SQL as a quoted literal: like
// SqlLiteral, never a typed value. It must hold no quote.
class SqlTextConstant
{
public:
    template<std::size_t N>
    consteval SqlTextConstant(const char16_t (&text)[N]) : m_text(text)
    {
        for (std::size_t i = 0; i + 1 < N; ++i) {
            if (text[i] == u'\'' || text[i] == u'\\')
                throw "a quote in an SQL text constant";
        }
    }
    const char16_t *text() const { return m_text; }

private:
    const char16_t *m_text;
};

// An SQL text made of fixed literals and integers the program produced, appended
// in plain decimal digits as the screens' texts expect.
class SqlText
{
public:
    SqlText() = default;
    SqlText(SqlLiteral literal) : m_sql(QString::fromLatin1(literal.text())) {}
    SqlText(SqlLiteral prefix, int64_t number, SqlLiteral suffix = "")
        : m_sql(QString::fromLatin1(prefix.text()) + QString::number(number) + QString::fromLatin1(suffix.text()))
    {
    }

    SqlText &operator<<(SqlLiteral literal)
    {
        m_sql += QString::fromLatin1(literal.text());
        return *this;
    }
    template<std::integral Number>
        requires(!std::same_as<Number, bool> && !std::same_as<Number, char>)
    SqlText &operator<<(Number number)
    {
        m_sql += QString::number(number);
        return *this;
    }

    SqlText &operator<<(SqlTextConstant constant)
    {
        m_sql += u'\'' + QString::fromUtf16(constant.text()) + u'\'';
        return *this;
    }

    const QString &toString() const { return m_sql; }
    bool isEmpty() const { return m_sql.isEmpty(); }
    bool operator==(const SqlText &other) const = default;

private:
    QString m_sql;
};
