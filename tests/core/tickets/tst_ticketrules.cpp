/*
 * Checks the plate rules with data-driven QtTest slots: each _data slot lays out rows of inputs
 * and expected results, and its paired slot fetches one row at a time and compares that row with
 * what Plates returns. The rows cover how seven digits and a letter read as plain text and as
 * shown on screen, which stored rows a typed letter picks and whether that pick is sure, and what
 * letter is stored for a typed one.
 */
#include "testsupport.h"
#include "core/tickets/ticketrules.h"

#include <QTest>

using namespace Qt::StringLiterals;

// The plate as one thing, digits and letter: how it reads and which stored rows a
// typed plate means.
class TstTicketRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Seven digits split as two, the letter, three, a dash, then two, and they are left-padded to
    // seven first. For example, 123456 becomes 0123456 and reads "01 ط 234 - 56". A missing, blank
    // or dash letter puts a dash in the letter's place. A number below zero or above seven digits
    // comes back as its plain digits.
    void plateText_data()
    {
        QTest::addColumn<qint64>("digits");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("text");
        QTest::newRow("plate") << qint64(1234567) << u"ب"_s << u"12 ب 345 - 67"_s;
        QTest::newRow("leading zero kept") << qint64(123456) << u"ط"_s << u"01 ط 234 - 56"_s;
        QTest::newRow("letter of three") << qint64(9876543) << u"الف"_s << u"98 الف 765 - 43"_s;
        QTest::newRow("no letter") << qint64(1234567) << QString() << u"12 - 345 - 67"_s;
        QTest::newRow("blank letter") << qint64(1234567) << u"  "_s << u"12 - 345 - 67"_s;
        QTest::newRow("never a grouped number") << qint64(1000000) << u"-"_s << u"10 - 000 - 00"_s;
        QTest::newRow("eight digits are no plate") << qint64(12345678) << u"ب"_s << u"12345678"_s;
        QTest::newRow("negative is no plate") << qint64(-5) << u"ب"_s << u"-5"_s;
    }

    void plateText()
    {
        QFETCH(qint64, digits);
        QFETCH(QString, letter);
        QFETCH(QString, text);
        QCOMPARE(Plates::text(digits, letter), text);
        // On screen the same characters, kept left to right around the letter.
        const QString shown = Plates::shown(digits, letter);
        // Once the direction marks are stripped, the shown form must equal the plain text. It must
        // also be wrapped in U+202A (left-to-right embedding) and U+202C (pop directional
        // formatting).
        QCOMPARE(withoutBidiMarks(shown), text);
        QVERIFY(shown.startsWith(u'\u202A') && shown.endsWith(u'\u202C'));
        // Only a real plate has four spaces, and "12345678" has none. In a real plate, section 1
        // is the letter or its dash, and a U+200E left-to-right mark must follow it.
        if (text.count(u' ') == 4)
            QVERIFY(shown.contains(text.section(u' ', 1, 1) + u'\u200E'));
    }

    // Each row lists the letters stored under the same digits. The expected indexes are the rows
    // the typed letter can mean, and sure holds only when exactly one row is meant for certain. An
    // empty or dash letter means any row. Arabic and Persian forms of ye and kaf count as the same
    // letter, and blanks around the typed letter are ignored.
    void matchPlate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows"); // the letters of the rows of the digits
        QTest::addColumn<QList<int>>("meant");
        QTest::addColumn<bool>("sure");
        const QStringList two{u"ب"_s, u"ج"_s};
        QTest::newRow("own letter") << u"ج"_s << two << QList<int>{1} << true;
        QTest::newRow("other letter is another truck") << u"د"_s << two << QList<int>{} << false;
        QTest::newRow("no letter, one row") << QString() << QStringList{u"ب"_s} << QList<int>{0} << true;
        QTest::newRow("no letter, several") << QString() << two << QList<int>{0, 1} << false;
        QTest::newRow("dash is no letter") << u"-"_s << two << QList<int>{0, 1} << false;
        QTest::newRow("no rows") << u"ب"_s << QStringList() << QList<int>{} << false;
        QTest::newRow("Arabic and Persian ye alike") << u"ی"_s << QStringList{u"ي"_s} << QList<int>{0} << true;
        QTest::newRow("Arabic and Persian kaf alike") << u"ك"_s << QStringList{u"ک"_s} << QList<int>{0} << true;
        QTest::newRow("blanks around a letter") << u" ب "_s << two << QList<int>{0} << true;
        // A row with the typed letter wins over a row stored with a dash, so the result is that
        // row alone, and it is sure.
        QTest::newRow("own letter before an unrecorded one")
            << u"ب"_s << QStringList{u"-"_s, u"ب"_s} << QList<int>{1} << true;
        // With no row of its own letter, the dash and empty rows might be the truck, but the ج row
        // cannot be. So rows 1 and 2 are picked, and the pick is not sure.
        QTest::newRow("unrecorded letter only perhaps")
            << u"ب"_s << QStringList{u"ج"_s, u"-"_s, QString()} << QList<int>{1, 2} << false;
        QTest::newRow("same plate twice") << u"ب"_s << QStringList{u"ب"_s, u"ب"_s} << QList<int>{0, 1} << false;
    }

    void matchPlate()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(QList<int>, meant);
        QFETCH(bool, sure);
        const Plates::Match match = Plates::match(typed, rows);
        QCOMPARE(match.rows, meant);
        QCOMPARE(match.sure, sure);
    }

    // The letter is stored trimmed. An empty or blank letter is stored as "-", which match() in
    // turn treats as no letter.
    void storedLetter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("letter") << u"ب"_s << u"ب"_s;
        QTest::newRow("trimmed") << u" ب "_s << u"ب"_s;
        QTest::newRow("none") << QString() << u"-"_s;
        QTest::newRow("blanks") << u"   "_s << u"-"_s;
    }

    void storedLetter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(Plates::storedLetter(typed), stored);
    }
};

QTEST_GUILESS_MAIN(TstTicketRules)
#include "tst_ticketrules.moc"
