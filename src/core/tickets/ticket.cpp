/*
 * Maps Ticket values to rows of tblMain over one named connection. Two RecordSets carry the work:
 * m_read keeps the rows last loaded and takes every save and removal, while m_scratch serves
 * single reads beside them (a row's existence, a vehicle type's tariff, print figures). save first
 * applies refusal, then makes sure the ticket's row is current in m_read. It then reads the
 * tariff, and write sets every column and updates, so the stored ticket is read back from m_read.
 * failureOf turns store errors into Failure values, and a missing row becomes the Changed failure
 * that gone() recognises.
 */
#include "core/tickets/ticket.h"

#include "core/base/numberfilter.h"
#include "core/base/plates.h"
#include "core/texts/tickets.h"

#include <cmath>
#include <limits>
#include <utility>

using namespace Qt::StringLiterals;

namespace Tickets {
namespace {

// tblMain's key columns of the six names, in the order of Lookup.
const char16_t *const keyColumns[LookupCount] = {u"Kalaid",       u"Moshtariid", u"Ranandeid",
                                                 u"Khodrotypeid", u"Mabdaid",    u"Maghsadid"};

// A weight as stored: whole kilograms stay whole numbers.
QVariant weightValue(double weight)
{
    // Whole values become qint64 and fractions stay double. For example, 12500.0 is stored as the
    // integer 12500, while 12500.5 stays 12500.5. NaN and infinities fail one of the two tests and
    // stay double. The 1e15 bound keeps the cast inside qint64 and below the range where doubles
    // skip integers.
    if (std::trunc(weight) == weight && std::fabs(weight) < 1e15)
        return qint64(weight);
    return weight;
}

// The second weighing's column has only ever held whole kilograms.
int32_t wholeKg(double value)
{
    // The negated comparisons make any value outside int32_t, NaN included, take a bound before it
    // reaches lround. For example, 3e9 gives 2147483647 and 12000.6 gives 12001.
    if (!(value < double(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    if (!(value > double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    return int32_t(std::lround(value));
}

// A weighing read back from the store. Its source is left empty because no frame or profile goes
// with it.
Weighing weighingOf(const RecordSet &row, const char16_t *weight, const char16_t *date, const char16_t *time,
                    const char16_t *taken)
{
    Weighing w;
    w.kg = NumberFilter::NumericValue(row.text(weight));
    w.date = row.text(date);
    w.time = row.text(time);
    // The taken column holds a whole number, which is cast to WeightTaking as it stands.
    w.taking = WeightTaking(wholeNumber(row.text(taken)));
    return w;
}

} // namespace

Weighing Weighing::at(double kg, WeightTaking taking, const QDateTime &moment, Journal::Source source)
{
    // WeighingStamp splits the moment into the date and time texts that the two stamp columns
    // hold.
    const WeighingStamp stamp = WeighingStamp::of(moment);
    return {kg, taking, stamp.date, stamp.time, std::move(source)};
}

QString Weighing::text() const
{
    return weightValue(kg).toString();
}

double Ticket::netWeight() const
{
    // fabs makes the order of the two weighings irrelevant. Loaded 32000 with empty 12000, or the
    // reverse, both give 20000. It is 0 while either weight is 0.
    return isComplete() ? std::fabs(second.kg - first.kg) : 0;
}

TicketBook::TicketBook(QString connection) : m_connection(std::move(connection)) { }

// Reads the current row only, so the caller positions the RecordSet first. The six keys follow
// keyColumns, whose order is Lookup's.
Ticket TicketBook::fromRow(const RecordSet &row)
{
    Ticket t;
    t.id = row.value(u"id").toLongLong();
    t.day = int32_t(wholeNumber(row.text(u"Tarikh")));
    t.plateDigits = row.text(u"Khodroid");
    t.plateLetter = row.text(u"Khodroharf");
    for (int f = 0; f < LookupCount; ++f)
        t.keys[f] = int32_t(wholeNumber(row.text(keyColumns[f])));
    t.first = weighingOf(row, u"Firstw", u"Datefw", u"Timefw", u"FirstwTaken");
    t.second = weighingOf(row, u"Secendw", u"Datesw", u"Timesw", u"SecendwTaken");
    return t;
}

// A Changed failure shows the store's own text. Every other failure is worded by storeFailureText.
Failure TicketBook::failureOf(const RecordSet &records) const
{
    const QString detail = records.errorString();
    switch (records.failure()) {
    case RecordSet::Failure::Changed:
        return Failure::changed(detail, detail);
    case RecordSet::Failure::Duplicate:
        return Failure::duplicate(storeFailureText(records.failure(), detail), detail);
    default:
        return Failure::io(storeFailureText(records.failure(), detail), detail);
    }
}

Failure TicketBook::goneFailure(int64_t id) const
{
    return Failure::changed(Texts::Tickets::Gone.str(), u"There is no ticket %1"_s.arg(id));
}

bool TicketBook::gone(const Failure &failure)
{
    return failure.kind == Failure::Kind::Changed && failure.text == Texts::Tickets::Gone.str();
}

Result<Ticket> TicketBook::load(int64_t id)
{
    // Opening m_read replaces the tickets read before. After a load, only this ticket is held by
    // the book.
    if (!m_read.open(m_connection, ticketByIdSql(id)))
        return failureOf(m_read);
    if (m_read.isEmpty())
        return goneFailure(id);
    return fromRow(m_read);
}

Result<QList<Ticket>> TicketBook::openTickets(int64_t plateDigits, int32_t day)
{
    // recallSql with false selects rows with the plate's Khodroid, this day and Compelet=0. All of
    // them stay in m_read, so any one can be saved next without a reload.
    if (!m_read.open(m_connection, recallSql(false, 0, plateDigits, day)))
        return failureOf(m_read);
    QList<Ticket> open;
    // moveTo returns false past the last row, which ends the loop. An empty result gives an empty
    // list, not a failure.
    for (int row = 0; m_read.moveTo(row); ++row)
        open.append(fromRow(m_read));
    return open;
}

// When it returns true, m_read is left on the matching row. write and remove then act on that
// current row.
bool TicketBook::findRead(int64_t id)
{
    if (!m_read.isOpen())
        return false;
    for (int row = 0; m_read.moveTo(row); ++row) {
        if (m_read.value(u"id").toLongLong() == id)
            return true;
    }
    return false;
}

// The form tells the operator of these first; any other caller is refused the same.
std::optional<Failure> TicketBook::refusal(const Ticket &ticket)
{
    // Seven characters with a value of at least 1000000 means the first digit is not 0. For
    // example, "0123456" reads as 123456 and is refused.
    if (ticket.plateDigits.size() != 7 || plateNumber(ticket.plateDigits) < 1000000)
        return Failure::refused(Texts::Tickets::PlateAndNames.str());
    // Keys are checked in Lookup order, so the first unchosen name is the one reported.
    for (int f = 0; f < LookupCount; ++f) {
        if (ticket.keys[f] == 0)
            return Failure::refused(info(f).notChosen->str());
    }
    if (ticket.first.kg < 0 || ticket.second.kg < 0)
        return Failure::refused(Texts::Tickets::NegativeWeight.str());
    if (ticket.first.kg == 0 && ticket.second.kg == 0)
        return Failure::refused(Texts::Tickets::OneWeightNeeded.str());
    return std::nullopt;
}

Result<Ticket> TicketBook::save(const Ticket &ticket, const Journal::Actor &actor)
{
    if (auto refused = refusal(ticket))
        return *refused;
    if (!ticket.isNew()) {
        // A ticket not read through this book is read now, as it stands.
        if (!findRead(ticket.id)) {
            if (auto read = load(ticket.id); !read)
                return read.failure();
        }
        // A fresh read through m_scratch tells a removed ticket (goneFailure) apart before the
        // write. The write still updates m_read's copy.
        if (!m_scratch.open(m_connection, ticketByIdSql(ticket.id)))
            return failureOf(m_scratch);
        if (m_scratch.isEmpty())
            return goneFailure(ticket.id);
    } else if (!m_read.isOpen() && !m_read.open(m_connection, ticketByIdSql(0))) {
        return failureOf(m_read);
    }
    if (!m_scratch.open(m_connection, vehicleTypeSql(ticket.keys[int(Lookup::VehicleType)])))
        return failureOf(m_scratch);
    // The tariff is the vehicle type's TarefeTozin at the moment of saving. write stamps it into
    // the ticket.
    const double tariff = m_scratch.number(u"TarefeTozin");
    if (auto written = write(ticket, actor, tariff); !written)
        return written.failure();
    // The per-user counter only grows for added tickets, and only after the write succeeded.
    if (ticket.isNew())
        countNewTicket();
    // m_read's current row is the one just written, so the result carries the id the store gave
    // it.
    return fromRow(m_read);
}

// Every column the form owns, by name; nothing is written when one cannot be set.
Result<void> TicketBook::write(const Ticket &ticket, const Journal::Actor &actor, double tariff)
{
    if (ticket.isNew()) {
        // Tarikh is set only when the row is added, so a later save never moves a ticket to
        // another day.
        m_read.addNew();
        (void)m_read.setValue(u"Tarikh", ticket.day);
    }
    const std::pair<const char16_t *, QVariant> columns[] = {
        {u"Kalaid", ticket.keys[int(Lookup::Goods)]},
        {u"Moshtariid", ticket.keys[int(Lookup::Customer)]},
        {u"Ranandeid", ticket.keys[int(Lookup::Driver)]},
        {u"Mabdaid", ticket.keys[int(Lookup::Origin)]},
        {u"Maghsadid", ticket.keys[int(Lookup::Destination)]},
        {u"Karbarid", actor.userId},
        {u"Khodroid", qint64(plateNumber(ticket.plateDigits))},
        {u"Khodroharf", Plates::storedLetter(ticket.plateLetter)},
        {u"Khodrotypeid", ticket.keys[int(Lookup::VehicleType)]},
        {u"Tarefe", weightValue(tariff)},
        {u"Firstw", weightValue(ticket.first.kg)},
        {u"Datefw", ticket.first.date},
        {u"Timefw", ticket.first.time},
        {u"Secendw", wholeKg(ticket.second.kg)},
        {u"Datesw", ticket.second.date},
        {u"Timesw", ticket.second.time},
        {u"FirstwTaken", int(ticket.first.taking)},
        {u"SecendwTaken", int(ticket.second.taking)},
        {u"Compelet", ticket.isComplete() ? 1 : 0},
    };
    bool set = true;
    // Once one setValue fails, the && skips the remaining calls and update is never tried.
    // cancelUpdate then drops the columns already set.
    for (const auto &[column, value] : columns)
        set = set && m_read.setValue(column, value);
    m_read.setActor(actor);
    // The two weighings' sources go with the update, in the order first, second, then an empty
    // one.
    if (set && m_read.update({ticket.first.source, ticket.second.source, {}}))
        return {};
    // The failure and its kind are taken before cancelUpdate, so what is reported is the update's
    // own failure.
    const Failure failure = failureOf(m_read);
    const bool changed = m_read.failure() == RecordSet::Failure::Changed;
    m_read.cancelUpdate();
    // The ticket as it stands now, so that saving again writes over it.
    if (changed && !ticket.isNew())
        (void)m_read.open(m_connection, ticketByIdSql(ticket.id));
    return failure;
}

Result<void> TicketBook::remove(int64_t id, const Journal::Actor &actor)
{
    // Same positioning as save: the row must be current in m_read before deleteCurrent.
    if (!findRead(id)) {
        if (auto read = load(id); !read)
            return read.failure();
    }
    m_read.setActor(actor);
    if (!m_read.deleteCurrent())
        return failureOf(m_read);
    return {};
}

Result<double> TicketBook::printedNetWeight(int64_t id)
{
    // NetW comes from QrMain, so the figure is the store's, the one the printout uses, not
    // netWeight().
    if (!m_scratch.open(m_connection, netWeightSql(id)))
        return failureOf(m_scratch);
    if (m_scratch.isEmpty())
        return goneFailure(id);
    return m_scratch.number(u"NetW");
}

Result<int> TicketBook::printCount(int64_t id)
{
    // A missing row gives the gone failure rather than a count of 0.
    if (!m_scratch.open(m_connection, SqlText("SELECT id, PrintCount FROM tblMain WHERE id = ", id)))
        return failureOf(m_scratch);
    if (m_scratch.isEmpty())
        return goneFailure(id);
    return m_scratch.value(u"PrintCount").toInt();
}

} // namespace Tickets
