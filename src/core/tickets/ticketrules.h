#pragma once

#include "core/base/numberfilter.h"
#include "core/base/plates.h"
#include "core/masterdata/family.h"
#include "core/store/recordset.h"
#include "core/store/sqltext.h"
#include "core/texts/text.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The rules of a weighing ticket that need no screen: the six looked-up names,
// the plate number, the recall texts, the save's refusals and what a save writes.
namespace Tickets {

// The six names a ticket looks up, in the order of the ticket form and of the save's
// checks; origin and destination are two roles of the one table of places.
enum class Lookup { Goods, Customer, Driver, VehicleType, Origin, Destination };
constexpr int LookupCount = 6;

struct LookupInfo
{
    MasterData::Family family; // the table looked up
    SqlLiteral byCode;        // lookup by code, followed by the code
    SqlLiteral byKey;         // lookup of the name by key, followed by the key
    const char16_t *name;     // name column of both lookups
    const char16_t *shown;    // column the name list shows
    const char16_t *bound;    // column the name list yields
    const Text *notChosen; // refusal when the key is 0
    const Text *notFound;  // refusal when the key names no row
};

const LookupInfo &info(Lookup lookup);
inline const LookupInfo &info(int lookup)
{
    return info(Lookup(lookup));
}

SqlText codeLookupSql(Lookup lookup, int64_t code);
SqlText keyLookupSql(Lookup lookup, int64_t key);

// The number a box holds: codes, keys and plates are looked up by their leading digits.
using NumberFilter::wholeNumber;
// The plate's seven digits read as one number (leading zeros drop out).
int64_t plateNumber(const QString &plateText);
// The open ticket of today for a plate, or the ticket chosen in the main list.
// Every open ticket of today of the plate's digits (any letter: see matchPlate),
// or the ticket chosen in the main list.
SqlText recallSql(bool existingTicket, int32_t selectedTicketId, int64_t plate, int32_t today);
// The stored empty weights of the plate's digits, any letter.
SqlText fixedWeightSql(int64_t plate);
SqlText ticketByIdSql(int64_t id);
SqlText vehicleTypeSql(int64_t key);

// The main list's tickets of a plate's digits and, when one is typed, its letter.
SqlText plateListSql(int64_t digits, const QString &letter);


// What a save checks, taken from the form at the moment of the save.
struct SaveEntries
{
    QString plateText;
    QString goodsText;
    QString customerText;
    bool existingTicket = false;
    uint8_t canEditRecords = 0;
    std::array<int32_t, LookupCount> keys{};
    QString firstWeightText;
    QString secondWeightText;
};

// Whether a row with this key exists in the family's table; nullopt when the store
// could not be asked.
using KeyExists = std::function<std::optional<bool>(Lookup lookup, int32_t key)>;

// The message of the first check the entries fail, in the order the operator is
// told about them; nullopt when the ticket may be saved. An empty message: the
// store could not be asked, and the caller tells why (storeFailureText).
std::optional<Said> saveRefusal(const SaveEntries &entries, const KeyExists &exists);

// What the operator is told when the store refused a read or a write of the
// ticket: the reason where the store knows it, else the connection error.
Said storeFailureText(RecordSet::Failure failure, const QString &errorString);

// Refusals of a weight box: something other than a number (the live weight can
// read "خطا"), the live display's idle text (nothing read from the indicator), and
// a reading below zero.
Said notANumberText();
Said idleWeightText();
Said negativeWeightText();
// A minus typed into a weight box is refused with this, never dropped.
Said typedMinusText();
// The text of a key that is a minus sign (the hyphen-minus of every keyboard, and
// the minus signs a layout or an input method may give instead).
bool isMinusKey(const QString &keyText);
bool isWeightNumber(const QString &text);
bool isIdleWeight(const QString &text);
bool isNegativeWeight(const QString &text);

// 1 when both weight texts are non-zero numbers, otherwise 0.
int complete(const QString &firstWeightText, const QString &secondWeightText);
// The net weight of a stored ticket exactly as its printout shows it.
SqlText netWeightSql(int64_t id);
// " {QrMain.ID} = " and the ticket's id.
QString ticketSelection(int64_t id);

// The per-user count of new tickets, one more for every ticket added.
QString newTicketCounter();
void countNewTicket();

} // namespace Tickets
