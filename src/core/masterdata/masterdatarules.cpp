/*
 * Checks and writes rows of the five code-and-name tables and of the QrFixWeight empty-weight
 * table. Each public operation first runs a check that refuses on missing rights, an incomplete or
 * invalid entry, a row changed since the screen read it, or a code or plate already in use. A
 * check that passes opens a RecordSet on the row, fills it and records a Pending action. write
 * then commits that action through the journalled store and maps store failures back to refusals.
 * families and familySql hold each family's names and SQL in Family's order and are indexed by the
 * enum's value.
 */
#include "core/masterdata/masterdatarules.h"

#include "core/base/numberfilter.h"
#include "core/base/plates.h"
#include "core/base/shamsi.h"
#include "core/station/station.h"
#include "core/texts/masterdata.h"

#include <QTime>

#include <utility>

using namespace Qt::StringLiterals;

namespace MasterData {
namespace {

// How a box's text goes into its column.
enum class Write { None, Typed, TrimmedText, Number };

// A family's SQL texts, and how the text in its code box and its third box is written to the
// columns.
struct FamilySql
{
    SqlLiteral byCode; // followed by the code
    SqlLiteral byKey;  // followed by the key
    // How the code box's text is stored: as trimmed text or as a whole number.
    Write code;
    // How the third box is stored; None for a family without a third column.
    Write third;
    SqlLiteral loaded; // the lists, as List names them
    SqlLiteral afterRefusal;
    SqlLiteral afterSave;
};

namespace Words = Texts::MasterData;

// One entry per Family in enum order; Places has no third column, so its third is null and every
// step that handles a third column skips it.
constexpr FamilyInfo families[FamilyCount] = {
    {u"tblkala", u"kalaid", u"kalaCode", u"kalaname", u"Ghaymat", Words::GoodsIncomplete, Words::GoodsCodeTaken},
    {u"tblmoshtari", u"moshtariid", u"moshtaricode", u"moshtariname", u"Mobile", Words::CustomerIncomplete,
     Words::CustomerCodeTaken},
    {u"tblRanande", u"Ranandeid", u"RanandeCode", u"RanandeName", u"Mobile", Words::DriverIncomplete,
     Words::DriverCodeTaken},
    {u"tblmabdamaghsad", u"Mabdamaghsadid", u"MabdamaghsadCode", u"MabdamaghsadName", nullptr, Words::PlaceIncomplete,
     Words::PlaceCodeTaken},
    {u"tblkhodrotype", u"KhodroID", u"KhodroCode", u"KhodroName", u"TarefeTozin", Words::VehicleTypeIncomplete,
     Words::VehicleTypeCodeTaken},
};

// Rows line up with families; Places is the only family whose third write is None, matching its
// null third column.
constexpr FamilySql familySql[FamilyCount] = {
    {"select * from tblkala where kalaCode =", "select * from tblkala where kalaid =", Write::TrimmedText, Write::Typed,
     "select * from tblkala   order by kalacode ", "select * from tblkala  order by kalacode ",
     "select * from tblkala  order by kalacode"},
    {"select * from tblmoshtari where moshtaricode =", "select * from tblmoshtari where moshtariid =",
     Write::TrimmedText, Write::Number, "select * from tblmoshtari   order by moshtaricode ",
     "select * from tblmoshtari  order by moshtaricode ", "select * from tblmoshtari  order by moshtaricode"},
    {"select * from tblRanande where RanandeCode =", "select * from tblRanande where Ranandeid =", Write::TrimmedText,
     Write::Number, "select * from  tblRanande order by RanandeCode ", "select * from tblRanande  order by RanandeCode ",
     "select * from tblRanande  order by RanandeCode"},
    {"select * from tblmabdamaghsad where MabdamaghsadCode =", "select * from tblmabdamaghsad where Mabdamaghsadid =",
     Write::Number, Write::None, "select * from  tblmabdamaghsad order by mabdamaghsadCode ",
     "select * from tblmabdamaghsad  order by MabdamaghsadCode ",
     "select * from tblmabdamaghsad  order by MabdamaghsadCode"},
    {"select * from tblkhodrotype where KhodroCode =", "select * from tblkhodrotype where KhodroID =", Write::Number,
     Write::Number, "select * from  tblkhodrotype order by KhodroCode ",
     "select * from tblkhodrotype  order by KhodroCode ", "select * from tblkhodrotype  order by KhodroCode"},
};

const FamilySql &sqlOf(Family family)
{
    // Indexed by the enum's value, so Family's order must match both tables.
    return familySql[int(family)];
}

// Codes, mobiles, fees, plates and weights all go into whole-number columns (7 digits
// of a plate and 11 of a mobile need 64 bits); a code is refused or found as its
// column would keep it.
qint64 stored(const QString &text)
{
    return NumberFilter::wholeNumber(text, NumberFilter::Fraction::Rounded);
}

QString str(const char16_t *text)
{
    // A null pointer, such as Places' third column, becomes a null QString.
    return text ? QString::fromUtf16(text) : QString();
}

QVariant columnValue(Write how, const QString &text)
{
    // Typed keeps the text as entered, blanks included; TrimmedText trims it; Number stores the
    // whole number; None yields an invalid QVariant.
    switch (how) {
    case Write::Typed:
        return text;
    case Write::TrimmedText:
        return text.trimmed();
    case Write::Number:
        return stored(text);
    case Write::None:
        break;
    }
    return {};
}

Outcome refusal(Reason reason, const QString &text)
{
    return {reason, text, {}};
}

Outcome refusal(Reason reason, const Text &text)
{
    // Carries the text's id along with its wording.
    return {reason, text.str(), {}, text.id};
}

// A value as read then and as read now: null stays null, anything else stays equal.
bool same(const QVariant &then, const QVariant &now)
{
    // A null and a present value always differ, so a column read as null and now holding 0 counts
    // as changed.
    return then.isValid() == now.isValid() && (!then.isValid() || then == now);
}

bool isSevenDigits(const QString &plate)
{
    if (plate.size() != 7)
        return false;
    for (const QChar c : plate) {
        // Only ASCII digits count; callers convert other digit forms with asciiDigits first.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

Outcome changedElsewhere()
{
    // Reason Changed, worded with the record set's standard text for a row changed elsewhere.
    return refusal(Reason::Changed, RecordSet::changedElsewhereText());
}

// The name is judged after trimming, while the code and the third box are judged only by being
// empty as typed.
bool incomplete(Family family, const CodeEntry &entry)
{
    // A name of blanks would be stored empty and match an empty name list on a ticket.
    return entry.name.trimmed().isEmpty() || entry.code.isEmpty() || (info(family).third && entry.third.isEmpty());
}

} // namespace

const FamilyInfo &info(Family family)
{
    return families[int(family)];
}

Rights Rights::of(const User &user)
{
    // Copies the user's three permission fields; the checks treat 0 as not allowed and anything
    // else as allowed.
    return {user.CanEnterWeight, user.CanEditRecords, user.CanDeleteRecords};
}

CodeRow CodeRow::of(Family family, const RecordSet &records)
{
    const FamilyInfo &f = info(family);
    // A family without a third column gets an invalid QVariant, so same() sees null on both reads.
    return {records.value(f.key), records.value(f.code), records.value(f.name),
            f.third ? records.value(f.third) : QVariant()};
}

EmptyWeightRow EmptyWeightRow::of(const RecordSet &records)
{
    return {records.value(u"id"),        records.value(u"PelakID"),   records.value(u"EmptyWeight"),
            records.value(u"EmptyDate"), records.value(u"EmptyTime"), records.value(u"EmptyTaken"),
            records.value(u"PelakHarf")};
}

WeightTaking EmptyWeightRow::takenAs() const
{
    return WeightTaking(stored(taking.toString()));
}

qint64 nextCode(const QString &highestCode)
{
    // The next code is one past the highest, e.g. "41" gives 42.
    return stored(highestCode) + 1;
}

bool isWeight(const QString &text)
{
    const QString digits = text.trimmed();
    // Blank text is not a weight; "0" passes the digit test but fails the test for greater than
    // zero, and "12.5" fails on the dot.
    if (digits.isEmpty())
        return false;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return stored(digits) > 0;
}

SqlText plateLookupSql(const QString &plate)
{
    // The plate is turned into ASCII digits and looked up as the whole number its column keeps.
    return SqlText("select * from QrFixWeight  where PelakID=", stored(NumberFilter::asciiDigits(plate)));
}

SqlText listSql(Family family, List list)
{
    const FamilySql &s = sqlOf(family);
    switch (list) {
    case List::Loaded:
        return SqlText(s.loaded);
    case List::AfterRefusal:
        return SqlText(s.afterRefusal);
    case List::AfterSave:
        break;
    }
    // AfterSave falls through to here, so every List value returns SQL.
    return SqlText(s.afterSave);
}

SqlText emptyWeightsSql(List list)
{
    if (list == List::Loaded)
        return SqlText("select * from QrFixWeight order by id ");
    return SqlText("select * from QrFixWeight  order by id");
}

QString codeZeroText()
{
    return Words::CodeZero.str();
}

QString fixedRowText()
{
    return Words::FixedRow.str();
}

QString noEditRightText()
{
    return Words::NoEditRight.str();
}

QString noDeleteRightText()
{
    return Words::NoDeleteRight.str();
}

QString noWeightRightText()
{
    return Words::NoWeightRight.str();
}

QString notFoundText()
{
    return Words::NotFound.str();
}

QString plateRuleText()
{
    return Words::PlateRule.str();
}

QString notAWeightText()
{
    return Words::NotAWeight.str();
}

QString duplicatePlateText()
{
    return Words::PlateTaken.str();
}

QString storeFailedText()
{
    return Words::StoreFailed.str();
}

Outcome mayChange(const Rights &rights, const CodeRow &row)
{
    // A row whose code reads as 0 is fixed and may not be changed, even with the right to edit.
    if (rights.editRecords == 0)
        return refusal(Reason::NoEditRight, Words::NoEditRight);
    if (stored(row.code.toString()) == 0)
        return refusal(Reason::FixedRow, Words::FixedRow);
    return {};
}

Rules::Rules(const QString &connectionText, Rights rights, Journal::Actor actor)
    : m_connectionText(connectionText), m_rights(rights), m_actor(std::move(actor))
{
}

Rules::~Rules() = default;

Outcome Rules::storeFailed(const RecordSet &records)
{
    // The store's detail goes to the log, while the operator gets one of three fixed messages
    // chosen by failure kind.
    qWarning("Master data: %s", qPrintable(records.errorString()));
    switch (records.failure()) {
    case RecordSet::Failure::Unreachable:
        return refusal(Reason::Unreachable, RecordSet::unreachableText());
    case RecordSet::Failure::NoSealKey:
        return refusal(Reason::NoSealKey, RecordSet::noSealKeyText());
    default:
        return refusal(Reason::StoreFailed, Words::StoreFailed);
    }
}

Outcome Rules::open(const SqlText &sql)
{
    // Any earlier pending action is dropped before the new record set replaces the old one, so
    // write never commits a row left by a previous check.
    m_pending = Pending::None;
    m_row = std::make_unique<RecordSet>();
    m_row->setActor(m_actor);
    // The actor is set before open so every change made through this record set is journalled
    // under that user.
    if (!m_row->open(m_connectionText, sql))
        return storeFailed(*m_row);
    return {};
}

Outcome Rules::ready(Pending pending, const Outcome &duplicate, const QString &keyColumn, const Journal::Note &note)
{
    // Keeps what write needs: the action, the refusal to give if the store reports a duplicate,
    // the key column to report, and the journal note.
    m_pending = pending;
    m_duplicate = duplicate;
    m_keyColumn = keyColumn;
    m_note = note;
    return {};
}

std::optional<Outcome> Rules::takenByAnother(const SqlText &lookup, const QString &keyColumn, const QVariant &key,
                                             const Outcome &duplicate)
{
    RecordSet others;
    if (!others.open(m_connectionText, lookup))
        return storeFailed(others);
    // Walks every row holding the code; any row with a different key owns it already. With an
    // empty result the loop never runs.
    for (bool more = !others.isEmpty(); more; more = others.moveNext()) {
        if (!same(key, others.value(keyColumn)))
            return duplicate;
    }
    return std::nullopt;
}

std::optional<Outcome> Rules::plateTaken(const EmptyWeightEntry &entry, const QVariant &key, const Outcome &duplicate)
{
    RecordSet others;
    if (!others.open(m_connectionText, plateLookupSql(entry.plate)))
        return storeFailed(others);
    for (bool more = !others.isEmpty(); more; more = others.moveNext()) {
        // Rows clash only when both the digits and the letter match, so the same digits with
        // another letter are allowed; a null key excludes no row.
        if (!same(key, others.value(u"id")) && Plates::sameLetter(others.text(u"PelakHarf"), entry.letter))
            return duplicate;
    }
    return std::nullopt;
}

bool Rules::setCodeValues(Family family, const CodeEntry &entry)
{
    const FamilyInfo &f = info(family);
    const FamilySql &s = sqlOf(family);
    // Stops at the first setter that fails; the third column is set only when the family has one.
    return m_row->setValue(f.name, entry.name.trimmed()) && m_row->setValue(f.code, columnValue(s.code, entry.code))
        && (!f.third || m_row->setValue(f.third, columnValue(s.third, entry.third)));
}

Outcome Rules::checkAdd(Family family, const CodeEntry &entry)
{
    m_pending = Pending::None;
    const FamilyInfo &f = info(family);
    // Built up front so write can return the same refusal if the store itself reports the
    // duplicate.
    const Outcome duplicate = refusal(Reason::DuplicateCode, f.duplicate);
    if (incomplete(family, entry))
        return refusal(Reason::Incomplete, f.incomplete);
    const qint64 code = stored(entry.code);
    if (code == 0)
        return refusal(Reason::CodeZero, Words::CodeZero);
    // Looks the code up as its column stores it; any row found means the code is taken. If open
    // fails, the pending action stays None.
    if (Outcome opened = open(SqlText(sqlOf(family).byCode, code)); !opened.ok())
        return opened;
    if (!m_row->isEmpty())
        return duplicate;
    // addNew on the empty result becomes the insert that write commits.
    m_row->addNew();
    if (!setCodeValues(family, entry))
        return storeFailed(*m_row);
    return ready(Pending::Write, duplicate, str(f.key));
}

Outcome Rules::checkChange(Family family, const std::optional<CodeRow> &read, const CodeEntry &entry)
{
    m_pending = Pending::None;
    const FamilyInfo &f = info(family);
    const Outcome duplicate = refusal(Reason::DuplicateCode, f.duplicate);
    // Rights come first, before the entry or the store is looked at, even when no read row is
    // given.
    if (m_rights.editRecords == 0)
        return refusal(Reason::NoEditRight, Words::NoEditRight);
    if (read) {
        if (Outcome may = mayChange(m_rights, *read); !may.ok())
            return may;
    }
    if (incomplete(family, entry))
        return refusal(Reason::Incomplete, f.incomplete);
    const qint64 code = stored(entry.code);
    if (code == 0)
        return refusal(Reason::CodeZero, Words::CodeZero);
    const SqlText byCode(sqlOf(family).byCode, code);
    // With a read row the row is reopened by its key; without one, the row holding the typed code
    // is the one changed.
    if (Outcome opened = open(read ? SqlText(sqlOf(family).byKey, read->key.toLongLong()) : byCode); !opened.ok())
        return opened;
    if (m_row->isEmpty())
        return refusal(Reason::NotFound, Words::NotFound);
    if (read) {
        // Compares the three columns as the screen read them with what the store holds now; a name
        // edited at another station in between gives Changed.
        const CodeRow now = CodeRow::of(family, *m_row);
        if (!same(read->code, now.code) || !same(read->name, now.name) || !same(read->third, now.third))
            return changedElsewhere();
        // Codes shared by mistake in an older database stay as they are; a row only
        // may not move onto another row's code.
        if (stored(now.code.toString()) != code) {
            // Only a move to a new code needs the uniqueness check, and the row's own key is
            // excluded from it.
            if (auto taken = takenByAnother(byCode, str(f.key), now.key, duplicate))
                return *taken;
        }
    }
    if (!setCodeValues(family, entry))
        return storeFailed(*m_row);
    return ready(Pending::Write, duplicate, str(f.key));
}

Outcome Rules::checkRemove(Family family, const CodeRow &read)
{
    m_pending = Pending::None;
    const FamilyInfo &f = info(family);
    if (m_rights.deleteRecords == 0)
        return refusal(Reason::NoDeleteRight, Words::NoDeleteRight);
    // The code is judged as the screen read it, and 0 marks a fixed row.
    if (stored(read.code.toString()) == 0)
        return refusal(Reason::FixedRow, Words::FixedRow);
    if (Outcome opened = open(SqlText(sqlOf(family).byKey, read.key.toLongLong())); !opened.ok())
        return opened;
    if (m_row->isEmpty())
        return refusal(Reason::NotFound, Words::NotFound);
    const CodeRow now = CodeRow::of(family, *m_row);
    if (!same(read.code, now.code) || !same(read.name, now.name) || !same(read.third, now.third))
        return changedElsewhere();
    return ready(Pending::Remove, {}, str(f.key));
}

Outcome Rules::checkEmptyEntry(const EmptyWeightEntry &entry) const
{
    const QString plate = NumberFilter::asciiDigits(entry.plate);
    // After conversion the plate must be exactly seven ASCII digits, so "12345678" fails; an empty
    // weight is refused with the plate message too.
    if (plate.isEmpty() || entry.weight.isEmpty() || !isSevenDigits(plate))
        return refusal(Reason::PlateRule, Words::PlateRule);
    if (!isWeight(entry.weight))
        return refusal(Reason::NotAWeight, Words::NotAWeight);
    return {};
}

Outcome Rules::mayType(const EmptyWeightEntry &entry) const
{
    // A weight from the scale carries an origin and needs no right; only a typed one needs
    // enterWeight.
    if (!entry.origin && m_rights.enterWeight == 0)
        return refusal(Reason::NoWeightRight, Words::NoWeightRight);
    return {};
}

bool Rules::setEmptyValues(const EmptyWeightEntry &entry)
{
    // Without an origin the weight counts as typed, stamped with today's Shamsi date and the
    // current time, and has no source frame.
    const WeightOrigin origin = entry.origin.value_or(WeightOrigin{WeightTaking::Typed, ShamsiFuction::ShamsiTodayText(),
                                                                   QTime::currentTime().toString(u"HH:mm:ss"_s), {}});
    // The note carries the weight's source into the journal entry that write makes.
    m_note = {{}, {}, origin.source};
    return m_row->setValue(u"PelakID", stored(NumberFilter::asciiDigits(entry.plate)))
        && m_row->setValue(u"PelakHarf", Plates::storedLetter(entry.letter))
        && m_row->setValue(u"EmptyWeight", stored(entry.weight)) && m_row->setValue(u"EmptyDate", origin.date)
        && m_row->setValue(u"EmptyTime", origin.time) && m_row->setValue(u"EmptyTaken", int(origin.taking));
}

Outcome Rules::checkAddEmpty(const EmptyWeightEntry &entry)
{
    m_pending = Pending::None;
    if (Outcome valid = checkEmptyEntry(entry); !valid.ok())
        return valid;
    const Outcome duplicate = refusal(Reason::DuplicatePlate, Words::PlateTaken);
    // Checked against every row with the plate, using a null key so no row is excluded.
    if (auto taken = plateTaken(entry, QVariant(), duplicate))
        return *taken;
    // Opened on the plate's rows so that a record set exists to add the new row through.
    if (Outcome opened = open(plateLookupSql(entry.plate)); !opened.ok())
        return opened;
    // Rights are checked after the duplicate check, so a taken plate is reported first.
    if (Outcome typed = mayType(entry); !typed.ok())
        return typed;
    m_row->addNew();
    if (!setEmptyValues(entry))
        return storeFailed(*m_row);
    return ready(Pending::Write, duplicate, u"id"_s, m_note);
}

Outcome Rules::checkChangeEmpty(const EmptyWeightRow &read, const EmptyWeightEntry &entry)
{
    m_pending = Pending::None;
    if (Outcome valid = checkEmptyEntry(entry); !valid.ok())
        return valid;
    const Outcome duplicate = refusal(Reason::DuplicatePlate, Words::PlateTaken);
    if (Outcome opened = open(SqlText("select * from QrFixWeight where id =", read.key.toLongLong())); !opened.ok())
        return opened;
    if (m_row->isEmpty())
        return refusal(Reason::NotFound, Words::NotFound);
    const EmptyWeightRow now = EmptyWeightRow::of(*m_row);
    // Every column the screen showed is compared, so a weight retaken elsewhere since it was read
    // gives Changed.
    if (!same(read.plate, now.plate) || !same(read.weight, now.weight) || !same(read.date, now.date)
        || !same(read.time, now.time) || !same(read.taking, now.taking) || !same(read.letter, now.letter))
        return changedElsewhere();
    const qint64 plate = stored(NumberFilter::asciiDigits(entry.plate));
    // The duplicate check runs only when the digits or the letter move, and this row's own key is
    // excluded.
    if (stored(now.plate.toString()) != plate || !Plates::sameLetter(now.letter.toString(), entry.letter)) {
        if (auto taken = plateTaken(entry, now.key, duplicate))
            return *taken;
    }
    if (Outcome typed = mayType(entry); !typed.ok())
        return typed;
    if (!setEmptyValues(entry))
        return storeFailed(*m_row);
    return ready(Pending::Write, duplicate, u"id"_s, m_note);
}

Outcome Rules::write()
{
    // A write with no successful check, or after the pending action was already used, is refused
    // as a store failure.
    if (!m_row || m_pending == Pending::None)
        return refusal(Reason::StoreFailed, Words::StoreFailed);
    // Cleared before committing, so a second write without a new check is refused even if this one
    // fails.
    const Pending pending = std::exchange(m_pending, Pending::None);
    // The key is read before the delete, since a removed row can no longer give it.
    const QVariant key = m_row->value(m_keyColumn);
    const bool done = pending == Pending::Remove ? m_row->deleteCurrent() : m_row->update(m_note);
    if (!done) {
        Outcome refused;
        switch (m_row->failure()) {
        case RecordSet::Failure::Duplicate:
            // Another station took the code after this one looked.
            refused = m_duplicate;
            break;
        case RecordSet::Failure::Changed:
            refused = refusal(Reason::Changed, m_row->errorString());
            break;
        default:
            refused = storeFailed(*m_row);
            break;
        }
        // cancelUpdate undoes the failed change so the record set holds no pending edit.
        m_row->cancelUpdate();
        return refused;
    }
    // For a write the key is read after the update, so an added row reports its key as the record
    // set holds it then.
    return {Reason::None, {}, pending == Pending::Remove ? key : m_row->value(m_keyColumn)};
}

Outcome Rules::add(Family family, const CodeEntry &entry)
{
    const Outcome checked = checkAdd(family, entry);
    // Each public operation is a check followed by a write; a refusal from the check returns
    // without touching the store.
    return checked.ok() ? write() : checked;
}

Outcome Rules::change(Family family, const std::optional<CodeRow> &read, const CodeEntry &entry)
{
    const Outcome checked = checkChange(family, read, entry);
    return checked.ok() ? write() : checked;
}

Outcome Rules::remove(Family family, const CodeRow &read)
{
    const Outcome checked = checkRemove(family, read);
    return checked.ok() ? write() : checked;
}

Outcome Rules::addEmpty(const EmptyWeightEntry &entry)
{
    const Outcome checked = checkAddEmpty(entry);
    return checked.ok() ? write() : checked;
}

Outcome Rules::changeEmpty(const EmptyWeightRow &read, const EmptyWeightEntry &entry)
{
    const Outcome checked = checkChangeEmpty(read, entry);
    return checked.ok() ? write() : checked;
}

} // namespace MasterData
