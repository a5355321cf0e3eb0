#pragma once

#include "core/indicator/weighttake.h"
#include "core/masterdata/family.h"
#include "core/store/journal.h"
#include "core/store/recordset.h"
#include "core/texts/text.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <optional>

// What every station and screen must respect when it writes master data: the five
// code-and-name tables and the stored empty weights of vehicles. The checks run in
// the order the operator is told about them, then the write goes through a record
// set; the engine's refusals come back as the same messages.
struct User;

namespace MasterData {

// Why nothing was written; None: written.
enum class Reason {
    None,
    NoEditRight,   // changing a row needs the edit right
    NoDeleteRight, // removing a row needs the delete right
    NoWeightRight, // a weight typed by hand needs the weight-entry right
    FixedRow,      // the row of code 0 is every new ticket's "-"
    Incomplete,
    CodeZero,
    DuplicateCode,
    NotFound,
    PlateRule,
    NotAWeight,
    DuplicatePlate,
    Changed, // another writer changed or removed the row since it was read
    Unreachable, // the database could not be reached
    NoSealKey,   // no key to seal the log of the write with
    StoreFailed,
};

struct Outcome
{
    Reason reason = Reason::None;
    QString text; // the message the operator is shown
    QVariant key; // the written row's key
    const char *textId = ""; // the text's identity; "" for the store's own words
    bool ok() const { return reason == Reason::None; }
};

// The user's rights as the login leaves them: 0 no, anything else yes.
struct Rights
{
    uint8_t enterWeight = 0;
    uint8_t editRecords = 0;
    uint8_t deleteRecords = 0;
    static Rights of(const User &user);
};

// The boxes of a code-and-name row as typed.
struct CodeEntry
{
    QString name;
    QString code;
    QString third; // price, mobile or fee; unused for places
};

// A code-and-name row as it was read when its change began.
struct CodeRow
{
    QVariant key;
    QVariant code;
    QVariant name;
    QVariant third;
    static CodeRow of(Family family, const RecordSet &records); // its current row
};

// How an empty weight was taken when it was read from the scale or is kept as
// stored; a weight without one is typed now.
struct WeightOrigin
{
    WeightTaking taking = WeightTaking::ReadStable;
    QString date;
    QString time;
    Journal::Source source;
};

struct EmptyWeightEntry
{
    QString plate;
    QString weight;
    std::optional<WeightOrigin> origin;
    QString letter = {}; // the plate's letter; none ("-") serves any letter
};

// An empty-weight row as it was read when its change began.
struct EmptyWeightRow
{
    QVariant key;
    QVariant plate;
    QVariant weight;
    QVariant date;
    QVariant time;
    QVariant taking;
    QVariant letter;
    static EmptyWeightRow of(const RecordSet &records); // its current row
    WeightTaking takenAs() const;
};

// Per family: the table, its columns and the messages of its refusals.
struct FamilyInfo
{
    const char16_t *table;
    const char16_t *key;
    const char16_t *code;
    const char16_t *name;
    const char16_t *third; // nullptr: none
    const Text &incomplete;
    const Text &duplicate;
};
const FamilyInfo &info(Family family);

// The code New proposes after the highest one (none reads as 0).
qint64 nextCode(const QString &highestCode);
// Plain digits, more than nothing: the live weight may read "خطا" or an idle "00000".
bool isWeight(const QString &text);
// The stored empty weights of a plate's digits as typed (Persian digits too), every letter.
SqlText plateLookupSql(const QString &plate);

// The lists the screen shows, each at its moment.
enum class List {
    Loaded,       // as the screen opens
    AfterRefusal, // a save refused: the whole list again
    AfterSave,    // a save done, or a Cancel that reloads
};
SqlText listSql(Family family, List list);
SqlText emptyWeightsSql(List list);

QString codeZeroText();
QString fixedRowText();
QString noEditRightText();
QString noDeleteRightText();
QString noWeightRightText();
QString notFoundText();
QString plateRuleText();
QString notAWeightText();
QString duplicatePlateText();
QString storeFailedText();

// Whether a code-and-name row may be opened for a change at all.
Outcome mayChange(const Rights &rights, const CodeRow &row);

// One write at a time: check*() runs the checks and readies the row, write() stores
// it. Between the two another station may take the same code or change the row;
// the engine then refuses and write() says so. The one-call forms do both.
class Rules
{
public:
    Rules(const QString &connectionText, Rights rights, Journal::Actor actor = Journal::programActor());
    ~Rules();
    Rules(const Rules &) = delete;
    Rules &operator=(const Rules &) = delete;

    Outcome checkAdd(Family family, const CodeEntry &entry);
    // Without a row read, the row holding the entry's code is the one changed.
    Outcome checkChange(Family family, const std::optional<CodeRow> &read, const CodeEntry &entry);
    Outcome checkRemove(Family family, const CodeRow &read);
    Outcome checkAddEmpty(const EmptyWeightEntry &entry);
    Outcome checkChangeEmpty(const EmptyWeightRow &read, const EmptyWeightEntry &entry);
    Outcome write();

    Outcome add(Family family, const CodeEntry &entry);
    Outcome change(Family family, const std::optional<CodeRow> &read, const CodeEntry &entry);
    Outcome remove(Family family, const CodeRow &read);
    Outcome addEmpty(const EmptyWeightEntry &entry);
    Outcome changeEmpty(const EmptyWeightRow &read, const EmptyWeightEntry &entry);

private:
    enum class Pending { None, Write, Remove };

    Outcome open(const SqlText &sql);
    Outcome ready(Pending pending, const Outcome &duplicate, const QString &keyColumn, const Journal::Note &note = {});
    static Outcome storeFailed(const RecordSet &records);
    std::optional<Outcome> takenByAnother(const SqlText &lookup, const QString &keyColumn, const QVariant &key,
                                          const Outcome &duplicate);
    // Another row holds the whole plate, digits and letter.
    std::optional<Outcome> plateTaken(const EmptyWeightEntry &entry, const QVariant &key, const Outcome &duplicate);
    bool setCodeValues(Family family, const CodeEntry &entry);
    Outcome checkEmptyEntry(const EmptyWeightEntry &entry) const;
    // Asked last: a screen that gives a weight only from the scale never meets it.
    Outcome mayType(const EmptyWeightEntry &entry) const;
    bool setEmptyValues(const EmptyWeightEntry &entry);

    QString m_connectionText;
    Rights m_rights;
    Journal::Actor m_actor;
    std::unique_ptr<RecordSet> m_row; // the row being written
    Pending m_pending = Pending::None;
    Outcome m_duplicate; // what the engine's refusal of a taken code or plate means
    QString m_keyColumn;
    Journal::Note m_note;
};

} // namespace MasterData
