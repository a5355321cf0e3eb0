/*
 * Exercises MasterData::Rules on the code families and on the empty-weight table tblFixWeight.
 * init gives each test a new TestHome holding rows at codes 5 and 41 beside the reserved code-0
 * rows, and cleanup drops it. Rules can check and write in one call (add, change, remove,
 * addEmpty, changeEmpty), or check first with a checkX call and write later. The race tests use
 * the split form so that another Rules instance can write in between. The helpers read the tables
 * directly, so each test compares the store before and after a call.
 */
#include "core/masterdata/masterdatarules.h"
#include "testsupport.h"
#include "core/base/shamsi.h"

using namespace Qt::StringLiterals;
using namespace MasterData;

namespace {

// The cases below show the fields are the typed-weight, edit and delete rights; 1 in each grants
// all three.
const Rights everyRight{1, 1, 1};

QString latin(const char16_t *text)
{
    // FamilyInfo keeps table and column names as UTF-16 literals, and this turns them into QString
    // for building SQL.
    return QString::fromUtf16(text);
}

// Every row of a family as "key:code:name:third", or of the empty weights, in key order.
QStringList rows(Family family)
{
    const FamilyInfo &f = info(family);
    // A family without a third column selects the literal '', so every row still has four fields
    // and an empty last one.
    const QString third = f.third ? latin(f.third) : u"''"_s;
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    query.exec(u"SELECT %1, %2, %3, %4 FROM %5 ORDER BY %1"_s.arg(latin(f.key), latin(f.code), latin(f.name), third,
                                                                   latin(f.table)));
    // A server gives a NUMERIC as a double; a whole one reads as SQLite's integer.
    const auto text = [](const QVariant &v) {
        // 1500.0 from a server reads as "1500", the same as SQLite's integer, while 1500.5 stays
        // "1500.5".
        return v.typeId() == QMetaType::Double && v.toDouble() == std::trunc(v.toDouble())
            ? QString::number(qlonglong(v.toDouble()))
            : v.toString();
    };
    QStringList all;
    while (query.next()) {
        all.append(u"%1:%2:%3:%4"_s.arg(text(query.value(0)), text(query.value(1)), text(query.value(2)),
                                        text(query.value(3))));
    }
    return all;
}

QStringList emptyRows()
{
    QString error;
    QSqlQuery query(Store::database(Startup::businessConnection(), &error));
    // Date and time are joined with ':' as well, so "10:11:12" appears as three fields when a row
    // is split.
    query.exec(u"SELECT id, PelakID, EmptyWeight, EmptyDate, EmptyTime, EmptyTaken FROM tblFixWeight ORDER BY id"_s);
    QStringList all;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < 6; ++i)
            values.append(query.value(i).toString());
        all.append(values.join(u':'));
    }
    return all;
}

// A row as a screen reads it before it changes it; empty when no row has the code.
CodeRow readRow(Family family, int code)
{
    // Each prefix gets the code appended by SqlText. The array is indexed by the family's number,
    // so its order must follow the Family values.
    const SqlLiteral byCode[FamilyCount] = {
        "select * from tblkala where kalaCode =",
        "select * from tblmoshtari where moshtaricode =",
        "select * from tblRanande where RanandeCode =",
        "select * from tblmabdamaghsad where MabdamaghsadCode =",
        "select * from tblkhodrotype where KhodroCode =",
    };
    RecordSet records;
    // A failed open or an empty result gives a default CodeRow, whose key is invalid.
    if (!records.open(Startup::businessConnection(), SqlText(byCode[int(family)], code)) || !records.hasCurrent())
        return {};
    return CodeRow::of(family, records);
}

EmptyWeightRow readEmpty(qint64 plate)
{
    RecordSet records;
    if (!records.open(Startup::businessConnection(), plateLookupSql(QString::number(plate))) || !records.hasCurrent())
        return {};
    return EmptyWeightRow::of(records);
}

// A stable reading taken from the scale, stamped with a date and time. emptyWeights expects this
// stamp in the stored row and an EmptyTaken of 0.
const WeightOrigin fromScale{WeightTaking::ReadStable, u"1402/05/06"_s, u"10:11:12"_s, {"=12000.", u"Scale"_s}};

// Chooses which Rules call refusals makes.
enum class Op { Add, Change, Remove, AddEmpty, ChangeEmpty };

} // namespace

// Runs each rule of MasterData::Rules against a prepared database, both through single calls and
// through check-then-write pairs on two Rules instances.
class TstMasterDataRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;

    // Every call builds a new Rules on the business connection, by default with all rights.
    Rules rules(Rights rights = everyRight) { return Rules(Startup::businessConnection(), rights); }

    // Adds one data row per family, named by its table.
    static void addFamilyRows()
    {
        QTest::addColumn<Family>("family");
        for (int i = 0; i < FamilyCount; ++i)
            QTest::newRow(qPrintable(latin(info(Family(i)).table))) << Family(i);
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->prepare());
        // Beside the reserved code-0 rows: codes 5 and 41.
        exec(u"INSERT INTO tblkala (kalaCode, kalaname, Ghaymat) VALUES (5, 'گندم', 1500), (41, 'سيمان', 2500)"_s);
        exec(u"INSERT INTO tblmoshtari (moshtaricode, moshtariname, Mobile) VALUES (5, 'شرکت الف', 9121112233), (41, 'شرکت ب', 0)"_s);
        exec(u"INSERT INTO tblRanande (RanandeCode, RanandeName, Mobile) VALUES (5, 'علي', 9351112233), (41, 'رضا', 0)"_s);
        exec(u"INSERT INTO tblmabdamaghsad (MabdamaghsadCode, MabdamaghsadName) VALUES (5, 'تهران'), (41, 'اصفهان')"_s);
        exec(u"INSERT INTO tblkhodrotype (KhodroCode, KhodroName, TarefeTozin) VALUES (5, 'تريلي', 50000), (41, 'نيسان', 20000)"_s);
        // Plate 123456 lets the entry 0123456 collide with it. Its EmptyTaken of 2 matches what a
        // typed weight stores.
        exec(u"INSERT INTO tblFixWeight (PelakID, EmptyWeight, EmptyDate, EmptyTime, EmptyTaken) VALUES "
             "(1234567, 14250, '1400/01/01', '00:00:00', 0), (123456, 9000, '1400/01/01', '00:00:00', 2)"_s);
    }

    void cleanup() { m_home.reset(); }

    // Every refusal comes from the rules' own checks: with the engine's unique
    // indexes gone, as in an older database, nothing is written either.
    void refusals_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<Family>("family");
        QTest::addColumn<Rights>("rights");
        QTest::addColumn<int>("row");          // the code or plate of the row changed or removed
        QTest::addColumn<QStringList>("entry"); // name, code, third; or plate, weight
        QTest::addColumn<bool>("typed");        // an empty weight without an origin
        QTest::addColumn<Reason>("reason");
        QTest::addColumn<QString>("text");

        const Rights noEdit{1, 0, 1};
        const Rights noDelete{1, 1, 0};
        const Rights noWeight{0, 1, 1};
        for (int i = 0; i < FamilyCount; ++i) {
            const Family family = Family(i);
            const FamilyInfo &f = info(family);
            const QString t = latin(f.table);
            const QString duplicate = f.duplicate.str();
            const QString incomplete = f.incomplete.str();
            // Prefixes each case name with the family's table so that the rows stay unique across
            // families.
            const auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s %s", qPrintable(t), what); };
            row("add code 0") << Op::Add << family << everyRight << 0 << QStringList{u"نو"_s, u"0"_s, u"7"_s} << false
                              << Reason::CodeZero << codeZeroText();
            // "000" is the number zero as well and is refused the same way.
            row("add code 000") << Op::Add << family << everyRight << 0 << QStringList{u"نو"_s, u"000"_s, u"7"_s}
                                << false << Reason::CodeZero << codeZeroText();
            row("add taken code") << Op::Add << family << everyRight << 0 << QStringList{u"نو"_s, u"5"_s, u"7"_s}
                                  << false << Reason::DuplicateCode << duplicate;
            // "0041" equals the existing code 41 once read as a number.
            row("add taken code with zeros") << Op::Add << family << everyRight << 0
                                             << QStringList{u"نو"_s, u"0041"_s, u"7"_s} << false
                                             << Reason::DuplicateCode << duplicate;
            row("add blank name") << Op::Add << family << everyRight << 0 << QStringList{u"  "_s, u"50"_s, u"7"_s}
                                  << false << Reason::Incomplete << incomplete;
            if (f.third) {
                // An empty third value is refused only for families that have a third column.
                row("add without third") << Op::Add << family << everyRight << 0 << QStringList{u"نو"_s, u"50"_s, {}}
                                         << false << Reason::Incomplete << incomplete;
            }
            row("change onto another code") << Op::Change << family << everyRight << 5
                                            << QStringList{u"نو"_s, u"41"_s, u"7"_s} << false << Reason::DuplicateCode
                                            << duplicate;
            row("change to code 0") << Op::Change << family << everyRight << 5 << QStringList{u"نو"_s, u"0"_s, u"7"_s}
                                    << false << Reason::CodeZero << codeZeroText();
            // Changing the code-0 row gives FixedRow rather than CodeZero, so the fixed row is
            // checked first.
            row("change the code-0 row") << Op::Change << family << everyRight << 0
                                         << QStringList{u"نو"_s, u"0"_s, u"7"_s} << false << Reason::FixedRow
                                         << fixedRowText();
            row("change without the right") << Op::Change << family << noEdit << 5
                                            << QStringList{u"نو"_s, u"5"_s, u"7"_s} << false << Reason::NoEditRight
                                            << noEditRightText();
            row("remove the code-0 row") << Op::Remove << family << everyRight << 0 << QStringList{} << false
                                         << Reason::FixedRow << fixedRowText();
            row("remove without the right") << Op::Remove << family << noDelete << 5 << QStringList{} << false
                                            << Reason::NoDeleteRight << noDeleteRightText();
        }
        const auto empty = [](const char *what, Op op, int plate, const QString &plateText, const QString &weight,
                              bool typed, Rights rights, Reason reason, const QString &text) {
            QTest::newRow(what) << op << Family::Goods << rights << plate << QStringList{plateText, weight} << typed
                                << reason << text;
        };
        // Six- and eight-digit plates, letters inside the digits and a missing weight are all
        // refused as PlateRule.
        empty("six digits", Op::AddEmpty, 0, u"123456"_s, u"9000"_s, false, everyRight, Reason::PlateRule,
              plateRuleText());
        empty("eight digits", Op::AddEmpty, 0, u"12345678"_s, u"9000"_s, false, everyRight, Reason::PlateRule,
              plateRuleText());
        empty("a letter in the plate", Op::AddEmpty, 0, u"12a4567"_s, u"9000"_s, false, everyRight, Reason::PlateRule,
              plateRuleText());
        empty("no weight", Op::AddEmpty, 0, u"1112223"_s, QString(), false, everyRight, Reason::PlateRule,
              plateRuleText());
        // A non-numeric scale text and an all-zero idle reading are refused as NotAWeight, not
        // PlateRule.
        empty("scale error", Op::AddEmpty, 0, u"1112223"_s, u"خطا"_s, false, everyRight, Reason::NotAWeight,
              notAWeightText());
        empty("scale idle", Op::AddEmpty, 0, u"1112223"_s, u"00000"_s, false, everyRight, Reason::NotAWeight,
              notAWeightText());
        empty("plate taken", Op::AddEmpty, 0, u"1234567"_s, u"9000"_s, false, everyRight, Reason::DuplicatePlate,
              duplicatePlateText());
        empty("plate taken without its zero", Op::AddEmpty, 0, u"0123456"_s, u"9000"_s, false, everyRight,
              Reason::DuplicatePlate, duplicatePlateText());
        // Persian digits are read as the same plate 1234567.
        empty("plate taken in Persian digits", Op::AddEmpty, 0, u"۱۲۳۴۵۶۷"_s, u"9000"_s, false, everyRight,
              Reason::DuplicatePlate, duplicatePlateText());
        // The weight right is the first field of Rights, and the typed entry has no origin.
        empty("typed without the right", Op::AddEmpty, 0, u"1112223"_s, u"9000"_s, true, noWeight,
              Reason::NoWeightRight, noWeightRightText());
        empty("change onto a taken plate", Op::ChangeEmpty, 1234567, u"0123456"_s, u"9000"_s, false, everyRight,
              Reason::DuplicatePlate, duplicatePlateText());
        empty("change to six digits", Op::ChangeEmpty, 1234567, u"123456"_s, u"9000"_s, false, everyRight,
              Reason::PlateRule, plateRuleText());
        empty("change typed without the right", Op::ChangeEmpty, 1234567, u"1234567"_s, u"14300"_s, true, noWeight,
              Reason::NoWeightRight, noWeightRightText());
    }
    void refusals()
    {
        QFETCH(Op, op);
        QFETCH(Family, family);
        QFETCH(Rights, rights);
        QFETCH(int, row);
        QFETCH(QStringList, entry);
        QFETCH(bool, typed);
        QFETCH(Reason, reason);
        QFETCH(QString, text);
        // Drops each unique index, so that any refusal below must come from the rules' own checks.
        for (const char16_t *table : {u"tblkala", u"tblmoshtari", u"tblRanande", u"tblmabdamaghsad", u"tblkhodrotype",
                                      u"tblFixWeight"})
            exec(u"DROP INDEX %1_once"_s.arg(latin(table)));
        const QStringList before = rows(family);
        const QStringList emptyBefore = emptyRows();
        // Pads the empty list of the remove cases so that at(2) is valid.
        entry.resize(3);
        const CodeEntry codes{entry.at(0), entry.at(1), entry.at(2)};
        // Typed entries keep a null origin, and the others take the scale reading.
        EmptyWeightEntry weight{entry.at(0), entry.at(1), std::nullopt};
        if (!typed)
            weight.origin = fromScale;
        Rules r = rules(rights);
        Outcome refused;
        switch (op) {
        case Op::Add:
            refused = r.add(family, codes);
            break;
        case Op::Change:
            refused = r.change(family, readRow(family, row), codes);
            break;
        case Op::Remove:
            refused = r.remove(family, readRow(family, row));
            break;
        case Op::AddEmpty:
            refused = r.addEmpty(weight);
            break;
        case Op::ChangeEmpty:
            refused = r.changeEmpty(readEmpty(row), weight);
            break;
        }
        QCOMPARE(refused.reason, reason);
        QCOMPARE(refused.text, text);
        // A refusal must also carry a non-empty text id beside its text.
        QVERIFY2(qstrlen(refused.textId) > 0, "a refusal of the rules names its text");
        QVERIFY(!refused.key.isValid());
        // Neither table may change on any refusal.
        QCOMPARE(rows(family), before);
        QCOMPARE(emptyRows(), emptyBefore);
    }

    void mayChange_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("right");
        QTest::addColumn<Reason>("reason");
        QTest::newRow("allowed") << 5 << 1 << Reason::None;
        QTest::newRow("administrator") << 5 << 255 << Reason::None;
        QTest::newRow("without the right") << 5 << 0 << Reason::NoEditRight;
        QTest::newRow("code-0 row") << 0 << 1 << Reason::FixedRow;
        // With no right and the code-0 row, NoEditRight wins, so the right is checked before the
        // fixed row.
        QTest::newRow("the right is asked first") << 0 << 0 << Reason::NoEditRight;
    }
    void mayChange()
    {
        QFETCH(int, code);
        QFETCH(int, right);
        QFETCH(Reason, reason);
        // Only the edit right varies here; 255 stands for the administrator case.
        const Rights rights{0, uint8_t(right), 0};
        QCOMPARE(MasterData::mayChange(rights, readRow(Family::Drivers, code)).reason, reason);
    }

    void addChangeAndRemove_data() { addFamilyRows(); }
    void addChangeAndRemove()
    {
        QFETCH(Family, family);
        const FamilyInfo &f = info(family);
        Rules r = rules();
        // The name is trimmed, "042" becomes 42 and "0120" becomes 120.
        const Outcome added = r.add(family, {u"  نام تازه "_s, u"042"_s, u"0120"_s});
        QVERIFY2(added.ok(), qPrintable(added.text));
        const QString third = f.third ? u"120"_s : QString();
        // The new row has the highest key, so it is last; families without a third column end in
        // an empty field.
        QCOMPARE(rows(family).last(), u"%1:42:نام تازه:%2"_s.arg(added.key.toString(), third));

        // A change may move the row to a free code, and keeps its own code otherwise.
        const CodeRow read = readRow(family, 5);
        const Outcome moved = r.change(family, read, {u"نام نو"_s, u"77"_s, u"9"_s});
        QVERIFY2(moved.ok(), qPrintable(moved.text));
        // Moving to code 77 updates the row read in place, so the key is unchanged.
        QCOMPARE(moved.key, read.key);
        QCOMPARE(readRow(family, 77).name, QVariant(u"نام نو"_s));
        // Keeping its own code is not a duplicate.
        QVERIFY(r.change(family, readRow(family, 77), {u"نام سوم"_s, u"77"_s, u"9"_s}).ok());

        const Outcome removed = r.remove(family, readRow(family, 77));
        QVERIFY2(removed.ok(), qPrintable(removed.text));
        QCOMPARE(removed.key, read.key);
        // Only three rows are left: code 0, 41 and the new 42.
        QCOMPARE(rows(family).size(), 3);
        QVERIFY(!readRow(family, 77).key.isValid());
    }

    // Only digits can be typed, but a fraction reaching the rules is taken as the
    // whole-number column keeps it: a code of 0.4 is the fixed row's code.
    void fractionsAreRounded()
    {
        // 6.5 is stored as code 7 and 1500.5 as 1501.
        QVERIFY(rules().add(Family::VehicleTypes, {u"كاميون"_s, u"6.5"_s, u"1500.5"_s}).ok());
        QCOMPARE(rowsText(u"SELECT KhodroCode, TarefeTozin FROM tblkhodrotype WHERE KhodroName = 'كاميون'"_s),
                 u"7:1501"_s);
        // 0.4 rounds to 0 and 41.4 to the existing 41.
        QCOMPARE(rules().add(Family::Places, {u"قم"_s, u"0.4"_s, {}}).reason, Reason::CodeZero);
        QCOMPARE(rules().add(Family::Places, {u"قم"_s, u"41.4"_s, {}}).reason, Reason::DuplicateCode);
    }

    // Codes shared by mistake in an older database: the row edited is the one written,
    // and keeping its code is no duplicate.
    void sharedCodesOfAnOlderDatabase()
    {
        // Without the index a second goods row with code 5 can be inserted; it gets key 4.
        exec(u"DROP INDEX tblkala_once"_s);
        exec(u"INSERT INTO tblkala (kalaCode, kalaname, Ghaymat) VALUES (5, 'جو', 700)"_s);
        RecordSet list;
        QVERIFY(list.open(Startup::businessConnection(), SqlText("select * from tblkala where kalaid = 4")));
        const Outcome changed = rules().change(Family::Goods, CodeRow::of(Family::Goods, list), {u"جو دامي"_s, u"5"_s, u"700"_s});
        QVERIFY2(changed.ok(), qPrintable(changed.text));
        // Only row 4 took the new name; row 2, which shares code 5, is untouched.
        QCOMPARE(rows(Family::Goods),
                 (QStringList{u"1:0:-:0"_s, u"2:5:گندم:1500"_s, u"3:41:سيمان:2500"_s, u"4:5:جو دامي:700"_s}));
        // Without a row read, the row holding the code is the one written.
        QVERIFY(rules().change(Family::Places, std::nullopt, {u"شيراز"_s, u"41"_s, {}}).ok());
        QCOMPARE(rows(Family::Places).last(), u"3:41:شيراز:"_s);
        // With no row read and no row holding code 42, the change finds nothing to write.
        QCOMPARE(rules().change(Family::Places, std::nullopt, {u"شيراز"_s, u"42"_s, {}}).reason, Reason::NotFound);
    }

    // Both stations look, find the code free, and write: the engine refuses the second.
    void raceForACode_data() { addFamilyRows(); }
    void raceForACode()
    {
        QFETCH(Family, family);
        Rules first = rules();
        Rules second = rules();
        // Both checks pass because neither station has written yet.
        QVERIFY(first.checkAdd(family, {u"اول"_s, u"60"_s, u"1"_s}).ok());
        QVERIFY(second.checkAdd(family, {u"دوم"_s, u"60"_s, u"2"_s}).ok());
        const Outcome won = first.write();
        QVERIFY2(won.ok(), qPrintable(won.text));
        const Outcome lost = second.write();
        QCOMPARE(lost.reason, Reason::DuplicateCode);
        QCOMPARE(lost.text, info(family).duplicate.str());
        QCOMPARE(readRow(family, 60).name, QVariant(u"اول"_s));
        // Four rows are left: codes 0, 5, 41 and the winner's 60.
        QCOMPARE(rows(family).size(), 4);

        // A change onto a code another station took meanwhile.
        const QStringList before = rows(family);
        // first checks a move of code 5 to 61, then second takes 61 before first writes.
        QVERIFY(first.checkChange(family, readRow(family, 5), {u"نو"_s, u"61"_s, u"1"_s}).ok());
        QVERIFY(second.add(family, {u"سوم"_s, u"61"_s, u"3"_s}).ok());
        QCOMPARE(first.write().reason, Reason::DuplicateCode);
        // The refused write left the first four rows exactly as they were.
        QCOMPARE(rows(family).mid(0, 4), before);
    }

    void raceForAPlate()
    {
        Rules first = rules();
        Rules second = rules();
        QVERIFY(first.checkAddEmpty({u"5556667"_s, u"12000"_s, fromScale}).ok());
        QVERIFY(second.checkAddEmpty({u"5556667"_s, u"13000"_s, fromScale}).ok());
        QVERIFY(first.write().ok());
        const Outcome lost = second.write();
        QCOMPARE(lost.reason, Reason::DuplicatePlate);
        QCOMPARE(lost.text, duplicatePlateText());
        // Only the first station's 12000 is stored for the plate.
        QCOMPARE(scalar(u"SELECT COUNT(*) || ' ' || MAX(EmptyWeight) FROM tblFixWeight WHERE PelakID = 5556667"_s),
                 QVariant(u"1 12000"_s));
    }

    // A row another station changed or removed since this one read it is not written over.
    void staleChanges()
    {
        const CodeRow read = readRow(Family::Customers, 5);
        // The mobile changes after the row was read, so the read is stale.
        exec(u"UPDATE tblmoshtari SET Mobile = 9120000000 WHERE moshtaricode = 5"_s);
        const Outcome before = rules().change(Family::Customers, read, {u"نو"_s, u"5"_s, u"1"_s});
        QCOMPARE(before.reason, Reason::Changed);
        QCOMPARE(before.text, RecordSet::changedElsewhereText());
        // Row key 2, code 5, keeps the mobile set by the other writer.
        QCOMPARE(rows(Family::Customers).at(1), u"2:5:شرکت الف:9120000000"_s);
        // A stale remove is refused the same way.
        QCOMPARE(rules().remove(Family::Customers, read).reason, Reason::Changed);

        // Changed between the check and the write: the engine finds it.
        Rules r = rules();
        QVERIFY(r.checkChange(Family::Customers, readRow(Family::Customers, 5), {u"نو"_s, u"5"_s, u"1"_s}).ok());
        exec(u"UPDATE tblmoshtari SET moshtariname = 'ديگر' WHERE moshtaricode = 5"_s);
        const Outcome atWrite = r.write();
        QCOMPARE(atWrite.reason, Reason::Changed);
        QCOMPARE(atWrite.text, RecordSet::changedElsewhereText());
        QCOMPARE(readRow(Family::Customers, 5).name, QVariant(u"ديگر"_s));

        QVERIFY(r.checkChange(Family::Customers, readRow(Family::Customers, 5), {u"نو"_s, u"5"_s, u"1"_s}).ok());
        exec(u"DELETE FROM tblmoshtari WHERE moshtaricode = 5"_s);
        const Outcome removed = r.write();
        QCOMPARE(removed.reason, Reason::Changed);
        QCOMPARE(removed.text, RecordSet::removedElsewhereText());
        // Removed before the check: nothing to write.
        const Outcome gone = rules().change(Family::Customers, read, {u"نو"_s, u"5"_s, u"1"_s});
        QCOMPARE(gone.reason, Reason::NotFound);
        QCOMPARE(gone.text, notFoundText());
        // Codes 0 and 41 remain.
        QCOMPARE(rows(Family::Customers).size(), 2);

        const EmptyWeightRow empty = readEmpty(1234567);
        exec(u"UPDATE tblFixWeight SET EmptyWeight = 14500 WHERE PelakID = 1234567"_s);
        // A weight changed elsewhere after the read is not overwritten, so 14500 stays.
        const Outcome weight = rules().changeEmpty(empty, {u"1234567"_s, u"14300"_s, std::nullopt});
        QCOMPARE(weight.reason, Reason::Changed);
        QCOMPARE(scalar(u"SELECT EmptyWeight FROM tblFixWeight WHERE PelakID = 1234567"_s).toInt(), 14500);
    }

    void emptyWeights()
    {
        // Read from the scale: the reading's stamp; typed: today, now, marked typed.
        const Outcome read = rules().addEmpty({u"0224466"_s, u"8500"_s, fromScale});
        QVERIFY2(read.ok(), qPrintable(read.text));
        // The leading zero of 0224466 is dropped, and the scale reading stores its own stamp with
        // EmptyTaken 0.
        QCOMPARE(emptyRows().last(), read.key.toString() + u":224466:8500:1402/05/06:10:11:12:0"_s);
        // Only the weight right is given; the Persian-digit plate is stored as 7778889 with
        // today's date.
        const Outcome typed = rules(Rights{1, 0, 0}).addEmpty({u"۷۷۷۸۸۸۹"_s, u"9100"_s, std::nullopt});
        QVERIFY2(typed.ok(), qPrintable(typed.text));
        const QStringList stored = emptyRows().last().split(u':');
        QCOMPARE(stored.mid(0, 4), (QStringList{typed.key.toString(), u"7778889"_s, u"9100"_s,
                                                ShamsiFuction::ShamsiTodayText()}));
        QCOMPARE(stored.last(), u"2"_s);

        // A change keeps the plate or moves it to a free one; no edit right is needed.
        const Rights scaleOnly{0, 0, 0};
        QVERIFY(rules(scaleOnly).changeEmpty(readEmpty(1234567), {u"1234567"_s, u"14300"_s, fromScale}).ok());
        // Moves plate 1234567 of row 1 to the free plate 1234560.
        QVERIFY(rules(scaleOnly).changeEmpty(readEmpty(1234567), {u"1234560"_s, u"14300"_s, fromScale}).ok());
        QCOMPARE(emptyRows().first(), u"1:1234560:14300:1402/05/06:10:11:12:0"_s);

        // Plates shared by mistake in an older database: the weight of one may still change.
        exec(u"DROP INDEX tblFixWeight_once"_s);
        exec(u"INSERT INTO tblFixWeight (PelakID, EmptyWeight, EmptyDate, EmptyTime, EmptyTaken) VALUES "
             "(1234560, 15000, '1400/01/01', '00:00:00', 2)"_s);
        // The row read, id 1, is the one written, even though a second row shares its plate.
        QVERIFY(rules().changeEmpty(readEmpty(1234560), {u"1234560"_s, u"14400"_s, fromScale}).ok());
        QCOMPARE(scalar(u"SELECT EmptyWeight FROM tblFixWeight WHERE id = 1"_s).toInt(), 14400);
    }

    // A stored empty weight is one per whole plate, digits and letter; the row from
    // before letters were kept ("-") is one plate of its own until edited.
    void plateLetters_data()
    {
        QTest::addColumn<bool>("change");     // change 1234567's row instead of adding
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<Reason>("reason");
        QTest::addColumn<QString>("stored");  // letters of 1234567's rows after, in key order
        // Before each case: 1234567 without a letter (row 1) and 1234567 ب.
        QTest::newRow("add another letter") << false << u"1234567"_s << u"ج"_s << Reason::None << u"- ب ج"_s;
        QTest::newRow("add the same letter") << false << u"1234567"_s << u"ب"_s << Reason::DuplicatePlate << u"- ب"_s;
        QTest::newRow("add the same letter in blanks") << false << u"1234567"_s << u" ب "_s << Reason::DuplicatePlate
                                                       << u"- ب"_s;
        QTest::newRow("add without a letter") << false << u"1234567"_s << QString() << Reason::DuplicatePlate
                                              << u"- ب"_s;
        QTest::newRow("add a letter to other digits") << false << u"7654321"_s << u"ب"_s << Reason::None << u"- ب"_s;
        QTest::newRow("give the old row a letter") << true << u"1234567"_s << u"ج"_s << Reason::None << u"ج ب"_s;
        QTest::newRow("give the old row a taken letter") << true << u"1234567"_s << u"ب"_s << Reason::DuplicatePlate
                                                         << u"- ب"_s;
        QTest::newRow("old row keeps no letter") << true << u"1234567"_s << QString() << Reason::None << u"- ب"_s;
    }

    void plateLetters()
    {
        QFETCH(bool, change);
        QFETCH(QString, plate);
        QFETCH(QString, letter);
        QFETCH(Reason, reason);
        QFETCH(QString, stored);
        // The row inserted in init has no letter and reads back as "-".
        const EmptyWeightRow old = readEmpty(1234567);
        QCOMPARE(old.letter.toString(), u"-"_s);
        // Adds 1234567 with letter ب beside the letterless row.
        const Outcome added = rules().addEmpty({u"1234567"_s, u"15000"_s, fromScale, u"ب"_s});
        QVERIFY2(added.ok(), qPrintable(added.text));
        const EmptyWeightEntry entry{plate, u"14300"_s, fromScale, letter};
        const Outcome done = change ? rules().changeEmpty(old, entry) : rules().addEmpty(entry);
        QCOMPARE(done.reason, reason);
        QStringList letters;
        QString error;
        QSqlQuery query(Store::database(Startup::businessConnection(), &error));
        // The letters are read through QrFixWeight in key order, so the old row comes first.
        QVERIFY(query.exec(u"SELECT PelakHarf FROM QrFixWeight WHERE PelakID = 1234567 ORDER BY id"_s));
        while (query.next())
            letters.append(query.value(0).toString());
        QCOMPARE(letters.join(u' '), stored);
    }

    // Two stations storing one plate at once: the engine keeps the whole plate once,
    // and two letters of one digits are two plates.
    void raceForAPlateWithItsLetter_data()
    {
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("secondWins");
        QTest::newRow("same letter") << u"ب"_s << false;
        QTest::newRow("other letter") << u"ج"_s << true;
    }

    void raceForAPlateWithItsLetter()
    {
        QFETCH(QString, second);
        QFETCH(bool, secondWins);
        Rules first = rules();
        Rules other = rules();
        QVERIFY(first.checkAddEmpty({u"5556667"_s, u"12000"_s, fromScale, u"ب"_s}).ok());
        QVERIFY(other.checkAddEmpty({u"5556667"_s, u"13000"_s, fromScale, second}).ok());
        QVERIFY(first.write().ok());
        QCOMPARE(other.write().ok(), secondWins);
        // The same letter leaves one row; a different letter makes a second plate and a second
        // row.
        QCOMPARE(scalar(u"SELECT COUNT(*) FROM tblFixWeight WHERE PelakID = 5556667"_s).toInt(), secondWins ? 2 : 1);
    }

    void storeFailures()
    {
        // Renaming the drivers table makes every store access for that family fail.
        exec(u"ALTER TABLE tblRanande RENAME TO gone"_s);
        const Outcome failed = rules().add(Family::Drivers, {u"نو"_s, u"50"_s, u"1"_s});
        QCOMPARE(failed.reason, Reason::StoreFailed);
        QCOMPARE(failed.text, storeFailedText());
        // Nothing checked, nothing written.
        QCOMPARE(rules().write().reason, Reason::StoreFailed);
        Rules r = rules();
        // A check refused for the taken code 5 leaves nothing pending, so the later write also
        // reports StoreFailed.
        QVERIFY(!r.checkAdd(Family::Goods, {u"نو"_s, u"5"_s, u"1"_s}).ok());
        QCOMPARE(r.write().reason, Reason::StoreFailed);
        // Goods still hold only codes 0, 5 and 41.
        QCOMPARE(rows(Family::Goods).size(), 3);
    }
};

QTEST_MAIN(TstMasterDataRules)
#include "tst_masterdatarules.moc"
