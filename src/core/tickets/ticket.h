#pragma once

#include "core/base/result.h"
#include "core/indicator/weighttake.h"
#include "core/store/journal.h"
#include "core/store/recordset.h"
#include "core/tickets/ticketrules.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace Tickets {

// One weighing of a ticket: its weight, how it was taken, when, and the frame and
// profile it was read with (empty for a weighing read back from the store).
struct Weighing
{
    double kg = 0;
    WeightTaking taking = WeightTaking::ReadStable;
    QString date; // Shamsi "YYYY/MM/DD"; empty: never taken
    QString time; // "HH:mm:ss"
    Journal::Source source;

    // A weighing taken at this moment.
    static Weighing at(double kg, WeightTaking taking, const QDateTime &moment, Journal::Source source = {});
    // The weight as its box shows it: whole kilograms without a fraction.
    QString text() const;
};

// A weighing ticket as the office knows it: the truck's plate, the six looked-up
// keys in the order of Lookup, and its two weighings.
struct Ticket
{
    int64_t id = 0;  // 0 until stored
    int32_t day = 0; // the Shamsi day number it was opened on
    QString plateDigits; // the seven digits
    QString plateLetter; // as typed; stored in its one stored form
    std::array<int32_t, LookupCount> keys{};
    Weighing first;
    Weighing second;

    bool isNew() const { return id == 0; }
    bool isComplete() const { return first.kg != 0 && second.kg != 0; }
    // What the truck carried: the weighings' difference, whichever came first; 0
    // until both are taken (as the printout and the lists show it).
    double netWeight() const;
};

// Reads and writes tickets on one connection. The tickets last read stay with the
// book: a save of one of them fails (Changed) when another station changed or
// removed it since.
class TicketBook
{
public:
    explicit TicketBook(QString connection);

    const QString &connection() const { return m_connection; }

    [[nodiscard]] Result<Ticket> load(int64_t id);
    // Today's open tickets of the plate's digits, whatever their letter, in the
    // order they were stored.
    [[nodiscard]] Result<QList<Ticket>> openTickets(int64_t plateDigits, int32_t day);
    // Adds the ticket (id 0) or writes it over its stored row, stamped with the
    // tariff of its vehicle type and the actor's user. The stored ticket, with its
    // id, on success. Refused: see refusal(). Changed: another station changed it,
    // or it is gone (gone()). Duplicate, Io: the store's.
    [[nodiscard]] Result<Ticket> save(const Ticket &ticket, const Journal::Actor &actor);
    [[nodiscard]] Result<void> remove(int64_t id, const Journal::Actor &actor);
    // The net weight as the printout shows it, and how often it was printed.
    [[nodiscard]] Result<double> printedNetWeight(int64_t id);
    [[nodiscard]] Result<int> printCount(int64_t id);

    // Why the ticket may not be stored as it is (Refused): a plate that is none, a
    // name not chosen, no weight or one below zero.
    static std::optional<Failure> refusal(const Ticket &ticket);
    // Whether a failure says the ticket is no longer in the store.
    static bool gone(const Failure &failure);
    static Ticket fromRow(const RecordSet &row);

private:
    Failure failureOf(const RecordSet &records) const;
    Failure goneFailure(int64_t id) const;
    bool findRead(int64_t id);
    Result<void> write(const Ticket &ticket, const Journal::Actor &actor, double tariff);

    QString m_connection;
    RecordSet m_read;    // the tickets last read; saves go through it
    RecordSet m_scratch; // single reads beside them
};

} // namespace Tickets
