/*
 * Tests for DigitsOnlyFilter on a QLineEdit: typed Persian and Arabic-Indic digits must appear as
 * ASCII digits, and other characters must be dropped. Each test builds a fresh box, installs the
 * filter, then drives it with synthetic key events or the clipboard and compares the resulting
 * text. The tests also check that the box's own rules still hold: maximum length, selection,
 * caret, read-only, control keys and paste.
 */
#include "screens/widgets/digitsonlyfilter.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QSignalSpy>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each character as a keyboard layout gives it: the text of the key, no key code.
void type(QLineEdit *edit, const QString &text)
{
    // Each character is a separate Click (press then release) with Key_unknown, so the filter can
    // only recognise the digit from the event text.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

class TstDigitsOnlyFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typed_data()
    {
        QTest::addColumn<QString>("keys");
        // 32767 is QLineEdit's default maximum length, so these rows never hit the limit.
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("shown");

        QTest::newRow("ASCII digits") << u"0123456789"_s << 32767 << u"0123456789"_s;
        QTest::newRow("Persian digits") << u"۰۱۲۳۴۵۶۷۸۹"_s << 32767 << u"0123456789"_s;
        QTest::newRow("Arabic-Indic digits") << u"٠١٢٣٤٥٦٧٨٩"_s << 32767 << u"0123456789"_s;
        QTest::newRow("mixed with what is dropped") << u"۱a-٢.3 ب۴"_s << 32767 << u"1234"_s;
        QTest::newRow("neighbours of the digit ranges") << u"\u06EF\u06FA\u065F\u066A"_s << 32767 << QString();
        // Four digits into a box of length 3 keep the first three, converted.
        QTest::newRow("box length holds") << u"۱۲۳۴"_s << 3 << u"123"_s;
    }

    void typed()
    {
        QFETCH(QString, keys);
        QFETCH(int, maxLength);
        QFETCH(QString, shown);
        QLineEdit edit;
        edit.setMaxLength(maxLength);
        DigitsOnlyFilter::install(&edit);
        type(&edit, keys);
        QCOMPARE(edit.text(), shown);
    }

    // A typed digit replaces the selection and goes where the caret is.
    void typedAtTheCaret()
    {
        QLineEdit edit(u"1200"_s);
        DigitsOnlyFilter::install(&edit);
        // Selects "20" (start 1, length 2); typing ۹ replaces it, giving "1"+"9"+"0", with the
        // caret just after the 9.
        edit.setSelection(1, 2);
        type(&edit, u"۹"_s);
        QCOMPARE(edit.text(), u"190"_s);
        QCOMPARE(edit.cursorPosition(), 2);
    }

    void readOnlyBoxTakesNothing()
    {
        QLineEdit edit(u"0"_s);
        edit.setReadOnly(true);
        DigitsOnlyFilter::install(&edit);
        // Neither the Persian nor the ASCII five gets in.
        type(&edit, u"۵5"_s);
        QCOMPARE(edit.text(), u"0"_s);
    }

    void controlKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("keyText");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("closes");

        // With the caret at 1 in "123", Backspace removes "1", Delete removes "2", and 4 is
        // inserted to give "1423".
        QTest::newRow("Esc closes the window") << int(Qt::Key_Escape) << u"\x1b"_s << u"123"_s << true;
        QTest::newRow("Backspace edits") << int(Qt::Key_Backspace) << u"\b"_s << u"23"_s << false;
        QTest::newRow("Delete, with the text some systems give it") << int(Qt::Key_Delete) << u"\x7f"_s << u"13"_s
                                                                    << false;
        QTest::newRow("a digit still types") << int(Qt::Key_4) << u"4"_s << u"1423"_s << false;
    }

    // Control keys are not characters: they act as in any box, whatever code they carry.
    void controlKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, keyText);
        QFETCH(QString, shown);
        QFETCH(bool, closes);
        QDialog window;
        // The box is a child of a dialog, so an Escape the box does not consume reaches QDialog
        // and rejects it.
        auto *edit = new QLineEdit(u"123"_s, &window);
        DigitsOnlyFilter::install(edit);
        window.show();
        edit->setFocus();
        edit->setCursorPosition(1);
        // Counts rejected emissions; only the Escape row expects one.
        QSignalSpy rejected(&window, &QDialog::rejected);
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(key), keyText, Qt::NoModifier);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(rejected.size(), closes ? 1 : 0);
    }

    void pasted_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("shown");

        QTest::newRow("Persian digits") << u"۳۸۲۴۰"_s << u"38240"_s;
        QTest::newRow("Arabic-Indic and ASCII") << u"٣8٢4٠"_s << u"38240"_s;
        // One foreign character refuses the whole paste, leaving the box empty rather than "38".
        QTest::newRow("anything else refuses the whole text") << u"۳۸ kg"_s << QString();
    }

    void pasted()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, shown);
        QLineEdit edit;
        DigitsOnlyFilter::install(&edit);
        // Writes the application clipboard, replacing whatever it held.
        QApplication::clipboard()->setText(clipboard);
        edit.paste();
        QCOMPARE(edit.text(), shown);
    }
};

QTEST_MAIN(TstDigitsOnlyFilter)
#include "tst_digitsonlyfilter.moc"
