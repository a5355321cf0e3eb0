/*
 * Checks that SelectionFormula::toWhere turns a formula made of {QrMain.column} comparisons joined
 * by "and" into a parameterised WHERE clause plus its bound values, and refuses anything else. The
 * data-driven pairs reads/reads_data and refuses/refuses_data pass each row to toWhere with the
 * same column list. Accepted rows must give an exact clause text and the values in placeholder
 * order. Refused rows must fail with kind Refused and a message that names a character position.
 */
#include "core/reports/selectionformula.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TstSelectionFormula : public QObject
{
    Q_OBJECT

private:
    // Allowed column set passed with every row; a formula naming a column outside it, such as
    // Weight, must be refused.
    const QStringList columns{u"ID"_s, u"Tarikh"_s, u"Khodroid"_s, u"Kalaid"_s, u"Moshtariid"_s,
                              u"Ranandeid"_s, u"Mabdaid"_s, u"Maghsadid"_s, u"Compelet"_s};

private Q_SLOTS:
    void reads_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("clause");
        QTest::addColumn<QVariantList>("values");

        // Each comparison becomes a lower-cased, double-quoted column and a "?" placeholder, with
        // the number moved into values.
        QTest::newRow("ticket") << u" {QrMain.ID} = 7"_s << uR"("id" = ?)"_s << QVariantList{7};
        QTest::newRow("date range")
            << u" {QrMain.Tarikh} >= 14030101 and {QrMain.Tarikh} <= 14030131"_s
            << uR"("tarikh" >= ? AND "tarikh" <= ?)"_s << QVariantList{14030101, 14030131};
        QTest::newRow("every filter")
            << u" {QrMain.Tarikh} >= 14030101 and {QrMain.Tarikh} <= 14030131 and  {QrMain.Khodroid} = 1234567"
               " and  {QrMain.kalaid} = 3 and  {QrMain.moshtariid} = 2 and  {QrMain.Ranandeid} = 4"
               " and  {QrMain.Mabdaid} = 5 and  {QrMain.Maghsadid} = 6"_s
            << uR"("tarikh" >= ? AND "tarikh" <= ? AND "khodroid" = ? AND "kalaid" = ? AND "moshtariid" = ? AND "ranandeid" = ? AND "mabdaid" = ? AND "maghsadid" = ?)"_s
            << QVariantList{14030101, 14030131, 1234567, 3, 2, 4, 5, 6};
        // Null and whitespace-only formulas are accepted and give an empty clause with no values
        // rather than a failure.
        QTest::newRow("empty") << QString() << QString() << QVariantList{};
        QTest::newRow("blank") << u"  \t "_s << QString() << QVariantList{};
        QTest::newRow("open tickets") << u" {QrMain.Compelet} = 0"_s << uR"("compelet" = ?)"_s << QVariantList{0};
        // Table and column names match regardless of case, the joining keyword may be AND, and
        // blanks around operators are optional.
        QTest::newRow("other operators, no blanks, AND in capitals")
            << u"{qrmain.id}<>1 AND {QrMain.ID}<2"_s
            << uR"("id" <> ? AND "id" < ?)"_s << QVariantList{1, 2};
        QTest::newRow("greater, tabs and new lines")
            << u"{QrMain.ID}>-3\tand\n{QrMain.ID}>=0 "_s << uR"("id" > ? AND "id" >= ?)"_s << QVariantList{-3, 0};
    }
    void reads()
    {
        QFETCH(QString, formula);
        QFETCH(QString, clause);
        QFETCH(QVariantList, values);
        const auto where = SelectionFormula::toWhere(formula, columns);
        // On failure the message text is printed, so a wrongly refused row shows where reading
        // stopped.
        QVERIFY2(where, where ? "" : qPrintable(where.failure().text));
        QCOMPARE(where->clause, clause);
        QCOMPARE(where->values.size(), values.size());
        // Values are compared through toLongLong, so only the integer each one holds is checked,
        // not its stored variant type; -3 must come back as -3.
        for (qsizetype i = 0; i < values.size(); ++i)
            QCOMPARE(where->values[i].toLongLong(), values[i].toLongLong());
    }

    void refuses_data()
    {
        QTest::addColumn<QString>("formula");

        QTest::newRow("no number") << u"{QrMain.kalaid} = "_s;
        QTest::newRow("no number, term after") << u"{QrMain.kalaid} =  and {QrMain.ID} = 1"_s;
        QTest::newRow("no operator") << u"{QrMain.ID} 7"_s;
        QTest::newRow("double equals") << u"{QrMain.ID} == 7"_s;
        QTest::newRow("unknown column") << u" {QrMain.Weight} = 7"_s;
        QTest::newRow("another table") << u" {tblMain.ID} = 7"_s;
        QTest::newRow("no table") << u" {ID} = 7"_s;
        QTest::newRow("unclosed brace") << u" {QrMain.ID = 7"_s;
        QTest::newRow("bare column") << u" QrMain.ID = 7"_s;
        // Only "and" may join terms; "or", semicolons, comments, parentheses and quotes must each
        // make toWhere fail.
        QTest::newRow("or") << u"{QrMain.ID} = 1 or 1=1"_s;
        QTest::newRow("or between terms") << u"{QrMain.ID} = 1 or {QrMain.ID} = 2"_s;
        QTest::newRow("statement after") << u"{QrMain.ID} = 1; DROP TABLE tblMain"_s;
        QTest::newRow("comment") << u"{QrMain.ID} = 1) --"_s;
        QTest::newRow("parentheses") << u"({QrMain.ID} = 1)"_s;
        QTest::newRow("quoted value") << u"{QrMain.ID} = '1'"_s;
        QTest::newRow("quote in column") << u"{QrMain.I\"D} = 1"_s;
        QTest::newRow("text after number") << u"{QrMain.ID} = 12abc"_s;
        QTest::newRow("fraction") << u"{QrMain.ID} = 1.5"_s;
        QTest::newRow("trailing and") << u"{QrMain.ID} = 1 and"_s;
        QTest::newRow("and without blank") << u"{QrMain.ID} = 1 andx {QrMain.ID} = 2"_s;
        QTest::newRow("and glued to number") << u"{QrMain.ID} = 1and {QrMain.ID} = 2"_s;
        QTest::newRow("two terms without and") << u"{QrMain.ID} = 1 {QrMain.ID} = 2"_s;
        QTest::newRow("minus alone") << u"{QrMain.ID} = -"_s;
        // Twenty nines exceed the largest 64-bit integer, so this row must fail rather than wrap
        // or truncate.
        QTest::newRow("too large") << u"{QrMain.ID} = 99999999999999999999"_s;
        QTest::newRow("Persian digits") << u"{QrMain.ID} = ۷"_s;
    }
    void refuses()
    {
        QFETCH(QString, formula);
        const auto where = SelectionFormula::toWhere(formula, columns);
        QVERIFY(!where);
        QCOMPARE(where.failure().kind, Failure::Kind::Refused);
        // Only the message prefix is checked, because the character number differs from row to
        // row.
        QVERIFY(where.failure().text.startsWith(u"Selection formula not understood at character "_s));
    }

    void writesColumnAsListed()
    {
        // The formula spells the column moshtariID and the list spells it MoshtariId; the clause
        // must still read "moshtariid", so matching ignores case and the name is written
        // lower-cased.
        const auto where = SelectionFormula::toWhere(u"{QrMain.moshtariID} = 2"_s, {u"MoshtariId"_s});
        QVERIFY2(where, where ? "" : qPrintable(where.failure().text));
        QCOMPARE(where->clause, uR"("moshtariid" = ?)"_s);
    }
};

// Runs the slots as a test program without constructing a QApplication.
QTEST_APPLESS_MAIN(TstSelectionFormula)
#include "tst_selectionformula.moc"
