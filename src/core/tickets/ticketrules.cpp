/*
 * Holds the ticket rules that need no screen. A lookups table indexed by Lookup gives each
 * looked-up name its table, queries, columns and refusal texts. On top of it sit the SQL builders,
 * the weight-box tests and saveRefusal's ordered checks. storeFailureText words store errors, and
 * a per-user new-ticket counter is kept in the settings.
 */
#include "core/tickets/ticketrules.h"

#include "core/base/persianletters.h"
#include "core/texts/tickets.h"

#include "core/config/settings.h"
#include "core/indicator/weightreading.h"
#include "core/base/numberfilter.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Tickets {
namespace {

using MasterData::Family;

// Rows must stay in Lookup's order, since info() indexes this array by the enum's value. Origin
// and Destination share the places table and differ only in their refusal texts.
constexpr LookupInfo lookups[LookupCount] = {
    {Family::Goods, "select * from tblkala where kalaCode = ", "select * from tblkala where kalaid = ", u"kalaname", u"Kalaname",
     u"Kalaid", &Texts::Tickets::GoodsNotChosen, &Texts::Tickets::GoodsNotChosen},
    {Family::Customers, "select * from TblMoshtari where MoshtariCode = ", "select * from tblmoshtari where moshtariid = ",
     u"moshtariname", u"Moshtariname", u"Moshtariid", &Texts::Tickets::CustomerNotChosen,
     &Texts::Tickets::CustomerNotChosen},
    {Family::Drivers, "select * from tblRanande where RanandeCode = ", "select * from tblRanande where Ranandeid = ", u"RanandeName",
     u"RanandeName", u"Ranandeid", &Texts::Tickets::DriverNotChosen, &Texts::Tickets::DriverNotChosen},
    {Family::VehicleTypes, "select * from tblkhodrotype where KhodroCode = ", "select * from tblkhodrotype where KhodroID = ", u"KhodroName",
     u"KhodroName", u"KhodroID", &Texts::Tickets::VehicleTypeNotChosen, &Texts::Tickets::VehicleTypeNotFound},
    {Family::Places, "select * from tblmabdamaghsad where MabdamaghsadCode = ",
     "select * from tblmabdamaghsad where Mabdamaghsadid = ", u"MabdamaghsadName", u"MabdamaghsadName",
     u"Mabdamaghsadid", &Texts::Tickets::OriginNotChosen, &Texts::Tickets::OriginNotChosen},
    {Family::Places, "select * from tblmabdamaghsad where MabdamaghsadCode = ",
     "select * from tblmabdamaghsad where Mabdamaghsadid = ", u"MabdamaghsadName", u"MabdamaghsadName",
     u"Mabdamaghsadid", &Texts::Tickets::DestinationNotChosen, &Texts::Tickets::DestinationNotChosen},
};

// The counter is stored as text and starts at "0".
const Setting<QString> counterSetting("ROZ/Setting/RN", u"0"_s);

} // namespace

const LookupInfo &info(Lookup lookup)
{
    return lookups[int(lookup)];
}

SqlText codeLookupSql(Lookup lookup, int64_t code)
{
    // SqlText appends the number after the literal. For example, code 17 ends the goods query with
    // "kalaCode = 17".
    return SqlText(info(lookup).byCode, code);
}

SqlText keyLookupSql(Lookup lookup, int64_t key)
{
    return SqlText(info(lookup).byKey, key);
}

int64_t plateNumber(const QString &plateText)
{
    return NumberFilter::wholeNumber(plateText);
}

SqlText recallSql(bool existingTicket, int32_t selectedTicketId, int64_t plate, int32_t today)
{
    if (existingTicket)
        return ticketByIdSql(selectedTicketId);
    // An open ticket is one with Compelet=0 that was opened on today's Tarikh. Plate 1234567 gives
    // "Khodroid=1234567".
    SqlText sql("select * from TblMain where Khodroid=", plate);
    sql << " and Tarikh=" << today << " and Compelet=" << "0";
    return sql;
}

namespace {

// The letters plates carry, each in every form a keyboard gives it; a list filter
// names stored letters only through these, so nothing typed reaches the SQL text.
constexpr SqlTextConstant plateLetters[] = {
    u"الف", u"ب", u"پ", u"ت", u"ث", u"ج", u"چ", u"ح", u"خ", u"د", u"ذ", u"ر", u"ز", u"ژ",
    u"س",   u"ش", u"ص", u"ض", u"ط", u"ظ", u"ع", u"غ", u"ف", u"ق", u"ک", u"ك", u"گ", u"ل",
    u"م",   u"ن", u"و", u"ه", u"ی", u"ي", u"ى", u"D", u"S", u"d", u"s", u"A", u"a",
};

} // namespace

SqlText plateListSql(int64_t digits, const QString &letter)
{
    SqlText sql("select * from QrMain  where Khodroid=", digits);
    // An empty or unknown letter adds no letter filter, so every letter of the digits is listed.
    if (Plates::isKnownLetter(letter)) {
        // Every stored form of the letter; a letter no plate carries matches none.
        bool any = false;
        // Every plateLetters entry that sameLetter matches joins the in-list, so a letter with
        // several stored forms finds all of them. Only constants are appended, never the typed
        // text.
        for (const SqlTextConstant &known : plateLetters) {
            if (Plates::sameLetter(QString::fromUtf16(known.text()), letter)) {
                if (any)
                    sql << ", ";
                else
                    sql << " and Khodroharf in (";
                sql << known;
                any = true;
            }
        }
        // A known letter with no entry here adds "0=1", which matches no row.
        if (any)
            sql << ")";
        else
            sql << " and 0=1";
    }
    // Newest tickets come first, by descending id.
    sql << "   order  by  id desc  ";
    return sql;
}

SqlText fixedWeightSql(int64_t plate)
{
    return SqlText("select * from QrFixWeight where   PelakID=", plate);
}

SqlText ticketByIdSql(int64_t id)
{
    return SqlText("select * from TblMain where id=", id);
}

SqlText vehicleTypeSql(int64_t key)
{
    return keyLookupSql(Lookup::VehicleType, key);
}

Said notANumberText()
{
    return Texts::Tickets::NotANumber;
}

Said idleWeightText()
{
    return Texts::Tickets::IdleWeight;
}

Said negativeWeightText()
{
    return Texts::Tickets::NegativeWeight;
}

Said typedMinusText()
{
    return Texts::Tickets::TypedMinus;
}

bool isMinusKey(const QString &keyText)
{
    // The four characters are the hyphen-minus, the minus sign, the small hyphen-minus and the
    // fullwidth hyphen-minus. A text of more than one character is never a minus key.
    static const QString minus = u"-\u2212\uFE63\uFF0D"_s;
    return keyText.size() == 1 && minus.contains(keyText.at(0));
}

bool isWeightNumber(const QString &text)
{
    // An optional sign and ASCII digits, with an optional fraction and blanks around. "12." and "
    // - 5 " match, while ".5", "1,000" and "" do not.
    static const QRegularExpression number(u"^\\s*[+-]?\\s*[0-9]+(\\.[0-9]*)?\\s*$"_s);
    return number.match(text).hasMatch();
}

bool isIdleWeight(const QString &text)
{
    return text.trimmed() == WeightReading::idleText();
}

// Any minus sign, "-0" too: the scale stood below its zero.
bool isNegativeWeight(const QString &text)
{
    // "-0" counts as negative. "-x" does not, because it is not a number.
    return isWeightNumber(text) && text.trimmed().startsWith(u'-');
}

// The cheaper checks come first, and the store is asked about keys only after every entry check
// passed. Each step returns the first failing case, so only one message is given.
std::optional<Said> saveRefusal(const SaveEntries &e, const KeyExists &exists)
{
    const int64_t plate = plateNumber(e.plateText);
    // Empty goods or customer text is refused here with the plate text, before the keys are
    // checked.
    if (e.plateText.size() != 7 || plate < 1000000 || e.customerText.isEmpty() || e.goodsText.isEmpty())
        return Texts::Tickets::PlateAndNames;
    if (e.existingTicket && e.canEditRecords == 0)
        return Texts::Tickets::NoEditRight;
    for (int f = 0; f < LookupCount; ++f) {
        if (e.keys[f] == 0)
            return *info(f).notChosen;
    }
    if (e.firstWeightText.isEmpty() || e.secondWeightText.isEmpty())
        return Texts::Tickets::EmptyWeightBox;
    if (!isWeightNumber(e.firstWeightText) || !isWeightNumber(e.secondWeightText))
        return notANumberText();
    if (isIdleWeight(e.firstWeightText) || isIdleWeight(e.secondWeightText))
        return idleWeightText();
    if (isNegativeWeight(e.firstWeightText) || isNegativeWeight(e.secondWeightText))
        return negativeWeightText();
    // Both weights reading 0 is refused; one non-zero weight is enough.
    if (NumberFilter::NumericValue(e.firstWeightText) == 0 && NumberFilter::NumericValue(e.secondWeightText) == 0)
        return Texts::Tickets::OneWeightNeeded;
    for (int f = 0; f < LookupCount; ++f) {
        // An unanswered lookup stops the checks with an empty Said. The caller then words the
        // store's failure itself.
        const std::optional<bool> found = exists(Lookup(f), e.keys[f]);
        if (!found)
            return Said();
        if (!*found)
            return *info(f).notFound;
    }
    return std::nullopt;
}

Said storeFailureText(RecordSet::Failure failure, const QString &errorString)
{
    switch (failure) {
    case RecordSet::Failure::Changed:
        return errorString; // changed, or removed, elsewhere
    case RecordSet::Failure::Unreachable:
        return RecordSet::unreachableText();
    case RecordSet::Failure::NoSealKey:
        // The store's own text is used when it gives one. Only an empty errorString falls back to
        // noSealKeyText.
        return errorString.isEmpty() ? RecordSet::noSealKeyText() : errorString; // says why
    default:
        return Texts::Tickets::StoreFailed;
    }
}

int complete(const QString &firstWeightText, const QString &secondWeightText)
{
    // For example, "32000" and "0" give 0, while "32000" and "12000" give 1.
    return NumberFilter::NumericValue(firstWeightText) != 0 && NumberFilter::NumericValue(secondWeightText) != 0 ? 1
                                                                                                                : 0;
}

SqlText netWeightSql(int64_t id)
{
    return SqlText("select NetW from QrMain where ID=", id);
}

QString ticketSelection(int64_t id)
{
    // For example, id 42 gives " {QrMain.ID} = 42".
    return u" {QrMain.ID} = "_s + QString::number(id);
}

QString newTicketCounter()
{
    return counterSetting.value();
}

void countNewTicket()
{
    // Reads the stored text as a whole number, adds one and writes it back. For example, "41"
    // becomes "42".
    const int64_t count = NumberFilter::wholeNumber(counterSetting.value());
    counterSetting.setValue(QString::number(count + 1));
}

} // namespace Tickets
