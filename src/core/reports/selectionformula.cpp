/*
 * Turns a selection formula such as "{QrMain.amount} >= 5 and {QrMain.kind} <> -2" into a WHERE
 * clause with ? placeholders, with its numbers kept apart as values. Reader makes one pass, left
 * to right: term, comparison and number each move m_pos forward. The first failure stores its
 * problem in m_problem, and read() turns that into Refused with a 1-based position. Every column
 * must be one of the given columns, and it is written as the column list spells it.
 */
#include "core/reports/selectionformula.h"

#include "core/reports/reportrow.h"

using namespace Qt::StringLiterals;

namespace SelectionFormula {
namespace {

// Reads the formula left to right; any character it does not expect ends the reading.
class Reader
{
public:
    // Keeps references only, so the text and the columns must outlive the Reader; toWhere keeps
    // both for its one read() call.
    Reader(const QString &text, const QStringList &columns) : m_text(text), m_columns(columns) {}

    Result<Where> read()
    {
        // An empty or blank formula gives an empty clause with no values.
        Where where;
        skipBlanks();
        if (atEnd())
            return where;
        QStringList terms;
        for (;;) {
            if (!term(&terms, &where.values))
                break;
            // A blank must come between a term and "and": "{QrMain.a}=1and" fails. Blanks at the
            // end are allowed.
            const bool blankAfterNumber = skipBlanks();
            if (atEnd()) {
                where.clause = terms.join(u" AND "_s);
                return where;
            }
            if (!blankAfterNumber) {
                fail(u"text after a number"_s);
                break;
            }
            if (!word(u"and")) {
                fail(u"expected \"and\""_s);
                break;
            }
        }
        // m_pos + 1 is the 1-based place where reading stopped: "{QrMain.a} = x" reports character
        // 14, "expected a whole number".
        return Failure::refused(u"Selection formula not understood at character %1: %2"_s.arg(m_pos + 1).arg(m_problem));
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }

    bool skipBlanks()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && peek().isSpace())
            ++m_pos;
        return m_pos > start;
    }

    bool fail(const QString &problem)
    {
        m_problem = problem;
        return false;
    }

    bool expect(QChar c)
    {
        if (peek() != c)
            return fail(u"expected \"%1\""_s.arg(c));
        ++m_pos;
        return true;
    }

    // ASCII letters, digits and the underscore only, so a letter such as "é" ends a name.
    static bool isNameChar(QChar c) { return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'_'; }

    QString name()
    {
        const qsizetype start = m_pos;
        while (!atEnd() && isNameChar(peek()))
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

    // A keyword followed by a blank, so that "andx" is not read as "and".
    bool word(QStringView keyword)
    {
        // mid() stops at the end of the text, so a shorter rest differs in size and does not
        // compare equal.
        const QStringView rest = QStringView(m_text).mid(m_pos, keyword.size());
        if (rest.compare(keyword, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = m_pos + keyword.size();
        // A formula ending in "and" passes here, but skipBlanks() then finds no blank, so word()
        // fails and read() reports that it expected "and".
        if (after < m_text.size() && !m_text.at(after).isSpace())
            return false;
        m_pos = after;
        return skipBlanks();
    }

    bool term(QStringList *terms, QVariantList *values)
    {
        if (!expect(u'{'))
            return false;
        const QString table = name();
        if (table.compare(u"QrMain", Qt::CaseInsensitive) != 0)
            return fail(u"only QrMain columns can be selected on"_s);
        if (!expect(u'.'))
            return false;
        const QString column = name();
        // Searches from the last column to the first without regard to case, so of two names that
        // differ only in case the later one wins.
        qsizetype found = m_columns.size() - 1;
        while (found >= 0 && m_columns.at(found).compare(column, Qt::CaseInsensitive) != 0)
            --found;
        if (column.isEmpty() || found < 0)
            return fail(u"unknown column \"%1\""_s.arg(column));
        if (!expect(u'}'))
            return false;
        skipBlanks();
        const QString op = comparison();
        if (op.isEmpty())
            return fail(u"expected a comparison"_s);
        skipBlanks();
        const auto value = number();
        if (!value)
            return fail(u"expected a whole number"_s);
        // The clause uses the column list's spelling, quoted; values stay in the order of their
        // placeholders.
        terms->append(ReportParts::quoted(m_columns.at(found)) + u' ' + op + u" ?"_s);
        values->append(*value);
        return true;
    }

    QString comparison()
    {
        // Accepts =, <, >, <=, >= and <>; "=>" is read as "=", and then ">" fails as not a number.
        const QChar first = peek();
        if (first == u'=') {
            ++m_pos;
            return u"="_s;
        }
        if (first != u'<' && first != u'>')
            return {};
        ++m_pos;
        const QChar second = peek();
        if (second == u'=' || (first == u'<' && second == u'>')) {
            ++m_pos;
            return QString(first) + second;
        }
        return QString(first);
    }

    std::optional<qlonglong> number()
    {
        const qsizetype start = m_pos;
        // An optional minus with nothing between it and the digits, so "- 5" fails; at least one
        // digit must follow. toLongLong() fails on overflow, so a number of 20 digits also gives
        // nullopt.
        if (peek() == u'-')
            ++m_pos;
        const qsizetype digits = m_pos;
        while (!atEnd() && peek() >= u'0' && peek() <= u'9')
            ++m_pos;
        if (m_pos == digits)
            return std::nullopt;
        bool ok = false;
        const qlonglong value = QStringView(m_text).mid(start, m_pos - start).toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        return value;
    }

    const QString &m_text;
    const QStringList &m_columns;
    qsizetype m_pos = 0;
    QString m_problem;
};

} // namespace

Result<Where> toWhere(const QString &formula, const QStringList &columns)
{
    return Reader(formula, columns).read();
}

} // namespace SelectionFormula
