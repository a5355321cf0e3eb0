/*
 * Checks a weighing database's sealed books against themselves, against the sealing authority and
 * against the tables they record, and gathers what it finds into a Report. A private Checker walks
 * the weighing log and the audit trail in Seq order, testing numbering, the PrevMac chain and,
 * through the authority, each row's MAC. It then compares tickets and stored empty weights with
 * their latest log and trail rows, looks for tickets gone without a delete, and names restores
 * that dropped rows. When a second connection opens, the log walk runs on a thread of its own and
 * shares a row counter and a stop flag with the caller's Checker; its report is merged in front.
 * The public run and checkCode wrap a Checker, building a key-file authority when a raw key is
 * given.
 */
#include "core/store/verify.h"

#include "core/store/dialect.h"
#include "core/store/journal.h"
#include "core/store/restorerecord.h"
#include "core/store/seal.h"
#include "core/store/sealauthority.h"
#include "core/base/plates.h"
#include "core/texts/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>

using namespace Qt::StringLiterals;

namespace Verify {
namespace {

using Kind = Finding::Kind;

// Display names of the two books, used in finding texts; taken from the text table once, at static
// initialisation.
const QString logName = Texts::Store::WeighingsBook.str();
const QString auditName = Texts::Store::ChangesBook.str();

// Only the value of Journal::Weighing::First gives the first-weighing name; any other number gives
// the second-weighing name.
QString weighingName(int weighing)
{
    return weighing == int(Journal::Weighing::First) ? Texts::Store::FirstWeighing.str() : Texts::Store::SecondWeighing.str();
}

// Holds the state of one check: the growing report, the tickets already flagged, and the counter
// and stop flag it may share with a sibling checker. Each public call builds one and runs either
// run() or checkCode() once.
class Checker
{
public:
    Checker(const QSqlDatabase &db, Seal::Authority *authority, const Progress &progress)
        : m_db(db), m_authority(authority), m_progress(progress)
    {
    }

    Report run();
    CodeCheck checkCode(qint64 ticket, const QString &code);

private:
    // Counts every finding but keeps only the first MaxFindings in the list, so findingCount can
    // exceed findings.size(). A Ticket finding also marks its ticket, so the later row checks skip
    // a second report about it.
    void add(Kind kind, qint64 seq, qint64 ticket, const QString &text)
    {
        ++m_report.findingCount;
        if (kind == Kind::Ticket)
            m_flagged.insert(ticket);
        if (m_report.findings.size() < MaxFindings)
            m_report.findings.append({kind, seq, ticket, text});
    }
    // One row done; false when the check is to stop.
    bool step()
    {
        // The counter may be shared, so `done` counts the rows of both threads together.
        const qint64 done = ++*m_done;
        // A stop raised by the sibling checker or by the caller's thread ends this walk too.
        if (m_stop->load(std::memory_order_relaxed)) {
            m_report.cancelled = true;
            return false;
        }
        // Progress is asked only when done is a multiple of 1024 (the low ten bits are zero), e.g.
        // at 1024 and 2048. A false answer raises the shared stop, so every checker on it ends.
        if (!m_progress || (done & 0x3ff) != 0 || m_progress(done, m_total))
            return true;
        m_stop->store(true);
        m_report.cancelled = true;
        return false;
    }
    // Runs a query that yields one value; on failure or no row it stores the error in the report
    // and returns nullopt, which every caller treats as the end of the check.
    std::optional<qint64> number(const QString &sql);
    bool chunked(const QString &sql, const std::function<bool(const QSqlQuery &row)> &each);
    bool walk(Seal::Book book, const QString &name, const QStringList &fields, const QString &keyRows,
              qint64 *rows);
    // Sends the rows gathered for a MAC check to the authority.
    bool checkMarks(Seal::Book book, const QString &name, QList<Seal::Row> &rows, QHash<qint64, qint64> &serials);
    void checkAnchor(Seal::Book book, const QString &name, const Seal::Head &last);
    // The last row written as KeyReplaced marks where the present key's rows begin.
    bool walkLog() { return walk(Seal::Book::Log, logName, Journal::weighLogFields(),
                                 u"Weighing = %1"_s.arg(int(Journal::Weighing::KeyReplaced)), &m_report.logRows); }
    // The columns a book's rows may seal after its fields, of those this database has.
    QStringList sealedTail(Seal::Book book) const;
    static QVariantList sealedWith(Seal::Book book, QVariantList values, const QStringList &tail, const QSqlQuery &q,
                                   int at);
    // A database from before a column was added is checked as it stands, unchanged.
    bool hasColumn(const QString &table, const QString &column) const
    {
        // The name is folded for the connection's dialect before the lookup, so the record is
        // found under the name the engine stores.
        const QString name = Store::Dialect::of(m_db).folded(table);
        return m_db.record(name).indexOf(column) >= 0;
    }
    std::optional<Report> walkLogBeside(const std::function<bool()> &rest);
    bool checkTickets(qint64 firstTicket);
    bool emptyWeights(qint64 firstEmpty);
    bool deletions();
    // Each ticket and stored empty weight against the digest its latest write sealed.
    bool keepsDigests() const { return hasColumn(u"tblAudit"_s, QString::fromUtf16(Journal::RowDigestField)); }
    bool ticketRows(qint64 firstTicket);
    bool emptyRows(qint64 firstEmpty);
    // One row of the ticket or empty-weight digest queries, split by writtenOf into the table's
    // own columns and the fields of its latest trail row.
    struct Written
    {
        QSqlRecord row;  // the table's row as stored now
        qint64 seq = 0;  // its latest trail row, 0 if none
        QVariant digest;
        QString change;
        QString detail;
    };
    static Written writtenOf(const QSqlQuery &q);
    static QString columnsDiffering(const Written &w);
    bool restores();

    QSqlDatabase m_db;
    Seal::Authority *m_authority = nullptr;
    Progress m_progress;
    Report m_report;
    QSet<qint64> m_flagged; // tickets with a finding here: a second one about the same row says nothing new
    // Shared by the checkers of one run: rows done by all of them, and the stop.
    std::atomic<qint64> m_ownDone = 0;
    std::atomic<bool> m_ownStop = false;
    // These point at this checker's own atomics unless walkLogBeside points a sibling checker's at
    // the caller's.
    std::atomic<qint64> *m_done = &m_ownDone;
    std::atomic<bool> *m_stop = &m_ownStop;
    // Rows the whole run expects, the second value passed to progress.
    qint64 m_total = 0;
};

std::optional<qint64> Checker::number(const QString &sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql) || !q.next()) {
        m_report.error = q.lastError().text();
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// Runs `sql`, whose first column is the key it ends with "> ? ORDER BY ... LIMIT ?"
// on, a chunk after another: a read holds the database only for one chunk, so a
// ticket saved meanwhile waits for a moment at most.
bool Checker::chunked(const QString &sql, const std::function<bool(const QSqlQuery &row)> &each)
{
    // Rows per round trip. A round returning fewer rows ends the loop, so a table holding an exact
    // multiple costs one more, empty, query.
    constexpr int Chunk = 20000;
    // The least a key column of either engine holds (a server compares it as an int).
    qint64 after = std::numeric_limits<int32_t>::min();
    for (;;) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // The same text is prepared each round; the two bind values fill the "> ?" and "LIMIT ?"
        // placeholders, in that order.
        q.prepare(sql);
        q.addBindValue(after);
        q.addBindValue(Chunk);
        if (!q.exec()) {
            m_report.error = q.lastError().text();
            return false;
        }
        int rows = 0;
        while (q.next()) {
            ++rows;
            // The last key read becomes the next chunk's lower bound, so the key must be unique
            // and ascending, or rows would be skipped or read twice.
            after = q.value(0).toLongLong();
            // A false from `each` ends the scan at once and returns false without setting
            // m_report.error.
            if (!each(q))
                return false;
        }
        if (rows < Chunk)
            return true;
    }
}

// One sealed table in order: numbers without gaps, each row's MAC over its fields
// and the MAC it names as the one before, and that name equal to the row before's.
bool Checker::walk(Seal::Book book, const QString &name, const QStringList &fields, const QString &keyRows,
                   qint64 *rows)
{
    const QString table = Seal::tableOf(book);
    // Rows before the last key replacement were sealed with a key that is gone.
    const auto keyFrom = number(u"SELECT coalesce(max(Seq), 0) FROM %1 WHERE %2"_s.arg(table, keyRows));
    if (!keyFrom)
        return false;
    // keyFrom is the Seq of the latest key-replacement row. Above 1, the rows before it are named
    // once as sealed under a lost key, e.g. keyFrom 500 names 499 rows. Without an authority no
    // MAC is checked, so nothing is said.
    if (*keyFrom > 1 && m_authority)
        add(Kind::LostKey, *keyFrom, 0,
            Texts::Store::RowsUnderOldKey.str().arg(*keyFrom - 1)
                .arg(name));
    const int count = int(fields.size());
    // The trail's fields hold no Serial, so serialAt is -1 there, serial stays 0 and no ticket is
    // attached to its findings.
    const int serialAt = int(fields.indexOf(u"Serial"_s));
    qint64 expected = 1;
    Seal::Head last;
    QList<Seal::Row> marks;
    QHash<qint64, qint64> serials; // of the rows waiting for their MAC check
    // MAC checks go to the authority in batches of 1024 rows, so memory stays bounded on a long
    // book.
    constexpr int Batch = 1024;
    marks.reserve(Batch);
    const QStringList tail = sealedTail(book);
    const QStringList selected = fields + tail;
    // PrevMac is the column right after the fields and the sealed tail; Mac is the one after it.
    const int macAt = int(selected.size());
    const bool walked = chunked(u"SELECT %1, PrevMac, Mac FROM %2 WHERE Seq > ? ORDER BY Seq LIMIT ?"_s.arg(selected.join(u", "_s), table),
                   [&](const QSqlQuery &q) {
        ++*rows;
        // Seq is taken from column 0, so it must be the first of the book's fields.
        const qint64 seq = q.value(0).toLongLong();
        const qint64 serial = serialAt >= 0 ? q.value(serialAt).toLongLong() : 0;
        const QString prev = q.value(macAt).toString();
        const QString mac = q.value(macAt + 1).toString();
        // A gap is named as the range expected to seq-1, e.g. expected 10 and seq 13 gives rows 10
        // to 12. The chain is not tested on that row, since its predecessor is missing.
        if (seq != expected) {
            add(Kind::Gap, expected, 0, Texts::Store::RowsMissing.str().arg(expected).arg(seq - 1).arg(name));
        } else if (prev != last.mac) {
            add(Kind::Chain, seq, serial, Texts::Store::ChainBroken.str().arg(seq).arg(name));
        }
        // Rows from keyFrom on, the key-replacement row included, get their MAC checked.
        if (m_authority && seq >= *keyFrom) {
            QVariantList values;
            values.reserve(count);
            // The loop starts at 1 because Seq travels in the Seal::Row on its own, not among the
            // sealed values.
            for (int i = 1; i < count; ++i)
                values.append(q.value(i));
            values = sealedWith(book, std::move(values), tail, q, count);
            marks.append({seq, prev, std::move(values), mac});
            if (serial > 0)
                serials.insert(seq, serial);
            // A full batch is sent at once; checkMarks empties both containers after a successful
            // check.
            if (marks.size() >= Batch && !checkMarks(book, name, marks, serials))
                return false;
        }
        // expected follows the row just read, so one gap gives one finding, not one for every row
        // after it.
        expected = seq + 1;
        last = {seq, mac};
        return step();
    });
    // The last, partial batch is sent only after a complete walk; a stopped or failed walk returns
    // before it.
    if (!walked || !checkMarks(book, name, marks, serials))
        return false;
    // The anchor is compared with the last row walked, so it is checked only once the book has
    // been read to its end.
    checkAnchor(book, name, last);
    return true;
}

// The authority returns the Seqs whose MAC does not match. If it cannot check at all, its error
// text becomes the report's error and the walk ends. Each failing row becomes a Changed finding,
// naming its ticket when a serial was kept for it.
bool Checker::checkMarks(Seal::Book book, const QString &name, QList<Seal::Row> &rows, QHash<qint64, qint64> &serials)
{
    if (rows.isEmpty())
        return true;
    const auto failed = m_authority->failing(m_db, book, rows);
    if (!failed) {
        m_report.error = failed.failure().text;
        return false;
    }
    for (const qint64 seq : *failed) {
        const qint64 serial = serials.value(seq);
        const QString ticket = serial > 0 ? Texts::Store::OfTicket.str().arg(serial) : QString();
        add(Kind::Changed, seq, serial, Texts::Store::RowChanged.str().arg(seq).arg(name, ticket));
    }
    // Both containers are cleared only after a successful check, so the caller keeps appending to
    // them.
    rows.clear();
    serials.clear();
    return true;
}

// The book ends where its authority last sealed: a shorter, emptied or restarted
// book is missing rows the authority remembers.
void Checker::checkAnchor(Seal::Book book, const QString &name, const Seal::Head &last)
{
    if (!m_authority)
        return;
    const auto anchor = m_authority->anchor(m_db, book);
    // An unreadable anchor is a finding, not an error, so the rest of the check still runs.
    if (!anchor) {
        add(Kind::NoAnchor, 0, 0, Texts::Store::AnchorUnreadable.str().arg(name, anchor.failure().text));
        return;
    }
    // No anchor is stored yet, so there is nothing to compare.
    if (!*anchor)
        return;
    const Seal::Head &head = (*anchor)->head;
    // Notes the authority attaches to its anchor are passed on as findings.
    for (const Seal::AnchorNote &note : (*anchor)->notes)
        add(Kind::Anchor, note.seq, 0, note.text);
    // With the anchor at 120: a book ending at 100 is shorter, and its first missing row is 101;
    // one ending at 120 with another Mac had its last row replaced; one ending at 130 has rows 121
    // to 130 after the anchor. An equal Seq and Mac gives no finding.
    if (last.seq < head.seq)
        add(Kind::Anchor, last.seq + 1, 0,
            Texts::Store::BookShorterThanAnchor.str().arg(name).arg(last.seq).arg(head.seq).arg(head.code()));
    else if (last.seq == head.seq && last.mac != head.mac)
        add(Kind::Anchor, last.seq, 0, Texts::Store::LastRowNotAnchor.str().arg(last.seq).arg(name, head.code()));
    else if (last.seq > head.seq)
        add(Kind::Anchor, head.seq + 1, 0,
            Texts::Store::RowsAfterAnchor.str().arg(head.seq + 1).arg(last.seq).arg(name));
}

// Every ticket's stored weighings equal the last ones the log holds for it; a
// ticket written since the log opened has every weight it holds in the log.
bool Checker::checkTickets(qint64 firstTicket)
{
    // For each ticket and weighing, the subquery picks the log row with the highest Seq; the LEFT
    // JOIN leaves that row's columns null when the log has none.
    const QString last = u"LEFT JOIN tblWeighLog %1 ON %1.Seq = (SELECT max(Seq) FROM tblWeighLog "
                         "WHERE Serial = m.id AND Weighing = %2)"_s;
    // Column 0 is the id; columns 1 to 7 hold the first weighing and 8 to 14 the second: the
    // stored weight, date and time, then the log's Seq, weight, date and time.
    return chunked(u"SELECT m.id, m.Firstw, m.Datefw, m.Timefw, f.Seq, f.Weight, f.ShamsiDate, f.ShamsiTime, "
                   "m.Secendw, m.Datesw, m.Timesw, s.Seq, s.Weight, s.ShamsiDate, s.ShamsiTime FROM tblMain m "_s
                       + last.arg(u"f"_s).arg(1) + u' ' + last.arg(u"s"_s).arg(2)
                       + u" WHERE m.id > ? ORDER BY m.id LIMIT ?"_s,
                   [&](const QSqlQuery &q) {
        ++m_report.tickets;
        const qint64 id = q.value(0).toLongLong();
        for (int weighing = 1; weighing <= 2; ++weighing) {
            const int at = weighing == 1 ? 1 : 8;
            const QByteArray weight = Seal::canonical(q.value(at));
            const QString date = q.value(at + 1).toString();
            const QString time = q.value(at + 2).toString();
            // A null log Seq means the log holds no such weighing for this ticket.
            if (q.value(at + 3).isNull()) {
                // The program never gives a serial below 1: such a ticket is no older row.
                if ((id > firstTicket || id <= 0) && !weight.isEmpty() && weight != "0")
                    add(Kind::Ticket, 0, id,
                        Texts::Store::WeighingNotLogged.str().arg(id).arg(weighingName(weighing),
                                                                           QString::fromUtf8(weight)));
                continue;
            }
            const QByteArray logged = Seal::canonical(q.value(at + 4));
            const QString loggedDate = q.value(at + 5).toString();
            const QString loggedTime = q.value(at + 6).toString();
            // A difference in any of weight, date or time reports the stored and the logged values
            // side by side, together with the log's Seq.
            if (weight != logged || date != loggedDate || time != loggedTime)
                add(Kind::Ticket, q.value(at + 3).toLongLong(), id,
                    Texts::Store::WeighingDiffers.str().arg(id)
                        .arg(weighingName(weighing), QString::fromUtf8(weight), date, time)
                        .arg(q.value(at + 3).toLongLong())
                        .arg(QString::fromUtf8(logged), loggedDate, loggedTime));
        }
        // One step is counted per ticket, not per weighing, matching the ticket count in m_total.
        return step();
    });
}

bool Checker::emptyWeights(qint64 firstEmpty)
{
    // Without a PelakHarf column a literal '-' stands in its place, so column 9 exists either way
    // and the plate text can still be made.
    const QString letter = hasColumn(u"tblFixWeight"_s, u"PelakHarf"_s) ? u"e.PelakHarf"_s : u"'-'"_s;
    return chunked(u"SELECT e.id, e.PelakID, e.EmptyWeight, e.EmptyDate, e.EmptyTime, l.Seq, l.Weight, "
                   "l.ShamsiDate, l.ShamsiTime, %1 FROM tblFixWeight e LEFT JOIN tblWeighLog l ON l.Seq = "
                   "(SELECT max(Seq) FROM tblWeighLog WHERE EmptyId = e.id AND Weighing = 3) "
                   "WHERE e.id > ? ORDER BY e.id LIMIT ?"_s.arg(letter),
                   [&](const QSqlQuery &q) {
        ++m_report.emptyWeights;
        const qint64 id = q.value(0).toLongLong();
        const QString plate = Plates::text(q.value(1).toLongLong(), q.value(9).toString());
        const QByteArray weight = Seal::canonical(q.value(2));
        if (q.value(5).isNull()) {
            // Unlike tickets, only ids above firstEmpty must have their weight logged.
            if (id > firstEmpty && !weight.isEmpty() && weight != "0")
                add(Kind::EmptyWeight, 0, 0,
                    Texts::Store::EmptyNotLogged.str().arg(plate, QString::fromUtf8(weight)));
        } else if (weight != Seal::canonical(q.value(6)) || q.value(3).toString() != q.value(7).toString()
                   || q.value(4).toString() != q.value(8).toString()) {
            // An empty-weight finding carries the log's Seq but no ticket, so it never marks
            // m_flagged.
            add(Kind::EmptyWeight, q.value(5).toLongLong(), 0,
                Texts::Store::EmptyDiffers.str().arg(plate, QString::fromUtf8(weight), q.value(3).toString(), q.value(4).toString())
                    .arg(q.value(5).toLongLong())
                    .arg(QString::fromUtf8(Seal::canonical(q.value(6))), q.value(7).toString(),
                         q.value(8).toString()));
        }
        return step();
    });
}

// A ticket the log knows that is gone, with no delete in the trail. By ranges of
// ticket numbers, for the same reason as chunked().
bool Checker::deletions()
{
    constexpr qint64 Range = 20000;
    // Both bounds come from log rows; a failure of either query leaves its error in the report and
    // ends the check.
    const auto highest = number(u"SELECT coalesce(max(Serial), 0) FROM tblWeighLog"_s);
    // A ticket under 1 is no ticket the program wrote, but its log rows count all the same.
    const auto lowest = highest ? number(u"SELECT coalesce(min(Serial), 0) FROM tblWeighLog WHERE Weighing IN (1, 2)"_s)
                                : std::nullopt;
    if (!lowest)
        return false;
    // Ranges are half-open, (from, from + Range]. Starting at min(lowest - 1, 0) makes the first
    // range take in zero and negative serials, e.g. lowest -3 and highest 45000 gives (-4, 19996],
    // (19996, 39996] and (39996, 59996].
    for (qint64 from = std::min<qint64>(*lowest - 1, 0); from < *highest; from += Range) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        // A ticket is reported when the log holds a first or second weighing for it, tblMain has
        // no row with its id, and the trail holds no tblMain delete for that serial.
        q.prepare(u"SELECT DISTINCT l.Serial FROM tblWeighLog l WHERE l.Serial > ? AND l.Serial <= ? "
                  "AND l.Weighing IN (1, 2) AND NOT EXISTS (SELECT 1 FROM tblMain WHERE id = l.Serial) "
                  "AND NOT EXISTS (SELECT 1 FROM tblAudit a WHERE a.Serial = l.Serial AND a.TableName = 'tblMain' "
                  "AND a.Change = 'delete') ORDER BY 1"_s);
        q.addBindValue(from);
        q.addBindValue(from + Range);
        if (!q.exec()) {
            m_report.error = q.lastError().text();
            return false;
        }
        while (q.next()) {
            const qint64 id = q.value(0).toLongLong();
            add(Kind::Deleted, 0, id,
                Texts::Store::TicketRemovedUnlogged.str().arg(id));
        }
        // The stop is read once per range, after that range's findings; these queries never call
        // step(), so they add nothing to progress.
        if (m_stop->load()) {
            m_report.cancelled = true;
            return false;
        }
    }
    return true;
}

// The log may seal the plate letter and the row digest after its fields, the trail only the
// digest. Each column is taken only where the table has it, always in that order.
QStringList Checker::sealedTail(Seal::Book book) const
{
    const QString table = Seal::tableOf(book);
    QStringList tail;
    for (const char16_t *column : {Journal::PlateLetterField, Journal::RowDigestField}) {
        const QString name = QString::fromUtf16(column);
        if ((book == Seal::Book::Log || column != Journal::PlateLetterField) && hasColumn(table, name))
            tail.append(name);
    }
    return tail;
}

// The tail's values start at column `at` of the query, in the order sealedTail gave them.
QVariantList Checker::sealedWith(Seal::Book book, QVariantList values, const QStringList &tail, const QSqlQuery &q,
                                 int at)
{
    // A column missing from the tail yields a null QVariant, which is passed on to the Journal
    // functions as it is.
    const auto named = [&](const char16_t *column) {
        const int i = int(tail.indexOf(QString::fromUtf16(column)));
        return i < 0 ? QVariant() : q.value(at + i);
    };
    if (book == Seal::Book::Log)
        return Journal::sealedLogValues(std::move(values), named(Journal::PlateLetterField),
                                        named(Journal::RowDigestField));
    // Any book that is not the log is sealed with the trail's layout.
    return Journal::sealedAuditValues(std::move(values), named(Journal::RowDigestField));
}

// The query's columns: a key, the table's row, then its latest trail row's Seq,
// RowDigest, Change and Detail.
Checker::Written Checker::writtenOf(const QSqlQuery &q)
{
    Written w;
    w.row = q.record();
    // The four trail columns come last. With 10 record columns, trailAt is 6 and columns 6 to 9
    // are Seq, RowDigest, Change and Detail.
    const int trailAt = int(w.row.count()) - 4;
    // A ticket with no trail row has a null Seq here, which toLongLong turns into 0.
    w.seq = q.value(trailAt).toLongLong();
    w.digest = q.value(trailAt + 1);
    w.change = q.value(trailAt + 2).toString();
    w.detail = q.value(trailAt + 3).toString();
    // Removing at trailAt four times drops the trail columns; then index 0, the wb_key copy, goes,
    // leaving only the table's columns for rowDigest.
    for (int i = 0; i < 4; ++i)
        w.row.remove(trailAt);
    w.row.remove(0);
    return w;
}

// The columns whose value is not the one the trail row wrote, as far as its detail
// tells: an insert names them all, an update those it changed.
QString Checker::columnsDiffering(const Written &w)
{
    // An unparsable detail gives an empty object, so no columns are named.
    const QJsonObject detail = QJsonDocument::fromJson(w.detail.toUtf8()).object();
    const bool update = w.change == Journal::changeName(Journal::Change::Update);
    QStringList differing;
    for (auto it = detail.begin(); it != detail.end(); ++it) {
        // In an update, each value is an array whose element 1 is taken as the value written; in
        // any other change the value itself is taken.
        const QJsonValue written = update ? it.value().toArray().at(1) : it.value();
        const int at = w.row.indexOf(it.key());
        // Columns the row no longer has, and values written as "*", are not compared.
        if (at < 0 || written.toString() == u"*"_s)
            continue;
        if (Seal::canonical(w.row.value(at)) != Seal::canonical(written.toVariant()))
            differing.append(it.key());
    }
    // An empty result leaves the finding text without a list of columns.
    return differing.isEmpty() ? QString() : Texts::Store::ColumnsDiffer.str().arg(differing.join(u", "_s));
}

// A ticket is what its latest write made it: written since the log opened (or with
// a serial the program never gives), it has a write; deleted, it is gone; sealed
// with a digest, it still hashes to it. A latest write without a digest came before
// digests were kept and is checked by its weighings alone.
bool Checker::ticketRows(qint64 firstTicket)
{
    // The id is repeated as wb_key in column 0 for chunked(), since m.* follows it; writtenOf
    // removes that copy again.
    return chunked(u"SELECT m.id AS wb_key, m.*, a.Seq, a.RowDigest, a.Change, a.Detail FROM tblMain m "
                   "LEFT JOIN tblAudit a ON a.Seq = (SELECT max(Seq) FROM tblAudit WHERE Serial = m.id "
                   "AND TableName = 'tblMain') WHERE m.id > ? ORDER BY m.id LIMIT ?"_s,
                   [&](const QSqlQuery &q) {
        const qint64 id = q.value(0).toLongLong();
        const Written w = writtenOf(q);
        if (w.seq == 0) {
            // A ticket that checkTickets has already flagged gets no second finding here.
            if ((id > firstTicket || id <= 0) && !m_flagged.contains(id))
                add(Kind::Ticket, 0, id, Texts::Store::TicketNeverWritten.str().arg(id));
        } else if (w.change == Journal::changeName(Journal::Change::Delete)) {
            add(Kind::Ticket, w.seq, id, Texts::Store::TicketBackAfterDelete.str().arg(id).arg(w.seq));
        } else if (!w.digest.isNull() && !m_flagged.contains(id) && Journal::rowDigest(w.row) != w.digest.toString()) {
            add(Kind::Ticket, w.seq, id, Texts::Store::TicketRowDiffers.str().arg(id).arg(w.seq).arg(columnsDiffering(w)));
        }
        return step();
    });
}

bool Checker::emptyRows(qint64 firstEmpty)
{
    // RowKey holds text, so the id is cast to match it in the join.
    return chunked(u"SELECT e.id AS wb_key, e.*, a.Seq, a.RowDigest, a.Change, a.Detail FROM tblFixWeight e "
                   "LEFT JOIN tblAudit a ON a.Seq = (SELECT max(Seq) FROM tblAudit WHERE TableName = 'tblFixWeight' "
                   "AND RowKey = CAST(e.id AS TEXT)) WHERE e.id > ? ORDER BY e.id LIMIT ?"_s,
                   [&](const QSqlQuery &q) {
        const qint64 id = q.value(0).toLongLong();
        const Written w = writtenOf(q);
        const QString plate = Plates::text(w.row.value(u"PelakID"_s).toLongLong(), w.row.value(u"PelakHarf"_s).toString());
        if (w.seq == 0) {
            // m_flagged is not consulted here, since empty-weight findings carry no ticket.
            if (id > firstEmpty || id <= 0)
                add(Kind::EmptyWeight, 0, 0, Texts::Store::EmptyNeverWritten.str().arg(plate));
        } else if (w.change != Journal::changeName(Journal::Change::Delete) && !w.digest.isNull()
                   && Journal::rowDigest(w.row) != w.digest.toString()) {
            add(Kind::EmptyWeight, w.seq, 0,
                Texts::Store::EmptyRowDiffers.str().arg(plate).arg(w.seq).arg(columnsDiffering(w)));
        }
        return step();
    });
}

// A restore that put in place books ending before the live ones did: the rows it
// dropped are gone from both books with no other trace, so each such restore is named.
bool Checker::restores()
{
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.exec(u"SELECT Seq, ShamsiDate, ShamsiTime, UserName, Detail FROM tblAudit WHERE Change = '%1' ORDER BY Seq"_s
                    .arg(QString::fromUtf16(Journal::RestoreChange)))) {
        m_report.error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        // Each restore's detail is read as JSON into an event; rows that give no event, or record
        // a refused restore, are skipped.
        const auto event = RestoreRecord::eventOf(QJsonDocument::fromJson(q.value(4).toString().toUtf8()).object());
        if (!event || !event->accepted)
            continue;
        QStringList dropped;
        const auto range = [&](const Seal::Head &before, const Seal::Head &after, const QString &name) {
            // A book lost rows only when it ended lower after the restore than before it, e.g. a
            // log at 900 before and 850 after names rows 851 to 900.
            if (before.seq > after.seq)
                dropped << Texts::Store::DroppedRange.str().arg(after.seq + 1).arg(before.seq).arg(name);
        };
        range(event->before.log, event->after.log, logName);
        range(event->before.trail, event->after.trail, auditName);
        if (dropped.isEmpty())
            continue;
        const QString rows = dropped.join(Texts::Store::DroppedRangesApart.str());
        // The finding points at the trail row that records the restore.
        add(Kind::Anchor, q.value(0).toLongLong(), 0,
            Texts::Store::RestoreDroppedRows.str().arg(q.value(1).toString(), q.value(2).toString(),
                                                       q.value(3).toString(), rows));
    }
    return true;
}

Report Checker::run()
{
    const QStringList tables = m_db.tables();
    // Without both books nothing else can be checked, so the report holds only this finding.
    if (!tables.contains(u"tblWeighLog"_s, Qt::CaseInsensitive) || !tables.contains(u"tblAudit"_s, Qt::CaseInsensitive)) {
        add(Kind::NoLog, 0, 0, Texts::Store::NoBook.str());
        return m_report;
    }
    // With no authority the numbering, chains and table comparisons still run; MACs and the anchor
    // do not.
    if (!m_authority)
        add(Kind::NoKey, 0, 0, Texts::Store::NoSealKeyToCheck.str());
    // Each count runs only if the one before succeeded; the first failure leaves its error in the
    // report and run returns below.
    const auto logRows = number(u"SELECT count(*) FROM tblWeighLog"_s);
    const auto auditRows = logRows ? number(u"SELECT count(*) FROM tblAudit"_s) : std::nullopt;
    const auto tickets = auditRows ? number(u"SELECT count(*) FROM tblMain"_s) : std::nullopt;
    const auto empties = tickets ? number(u"SELECT count(*) FROM tblFixWeight"_s) : std::nullopt;
    // Where the log opened: rows written before it have no weighings in it.
    const auto firstTicket = empties ? number(u"SELECT coalesce((SELECT Serial FROM tblWeighLog WHERE Weighing = 0 "
                                             "ORDER BY Seq LIMIT 1), 0)"_s)
                                     : std::nullopt;
    const auto firstEmpty = firstTicket ? number(u"SELECT coalesce((SELECT EmptyId FROM tblWeighLog WHERE "
                                                 "Weighing = 0 ORDER BY Seq LIMIT 1), 0)"_s)
                                        : std::nullopt;
    if (!firstEmpty)
        return m_report;
    const bool digests = keepsDigests();
    // Tickets and empty weights are counted once for their weighings and again when digests are
    // checked. 1000 log rows, 1500 trail rows, 300 tickets and 50 empty weights with digests give
    // 1000 + 1500 + 700 = 3200.
    m_total = *logRows + *auditRows + (*tickets + *empties) * (digests ? 2 : 1);
    // The parts short-circuit: the first one to return false, through an error or a stop, skips
    // all that follow.
    const auto rest = [&] {
        return walk(Seal::Book::Trail, auditName, Journal::auditFields(),
                    u"Change = '%1'"_s.arg(QString::fromUtf16(Journal::KeyChange)), &m_report.auditRows)
            && checkTickets(*firstTicket) && emptyWeights(*firstEmpty) && deletions()
            && (!digests || (ticketRows(*firstTicket) && emptyRows(*firstEmpty))) && restores();
    };
    bool whole = false;
    if (auto log = walkLogBeside(rest)) {
        // The log's findings come first, as they would in one pass.
        Report mine = std::exchange(m_report, *log);
        // These counts come from this thread's parts; logRows stays as the log's report gave it.
        m_report.auditRows = mine.auditRows;
        m_report.tickets = mine.tickets;
        m_report.emptyWeights = mine.emptyWeights;
        // The full count is summed, while the merged list is cut again at MaxFindings, keeping the
        // log's findings first.
        m_report.findingCount += mine.findingCount;
        for (const Finding &finding : std::as_const(mine.findings)) {
            if (m_report.findings.size() < MaxFindings)
                m_report.findings.append(finding);
        }
        m_report.cancelled = m_report.cancelled || mine.cancelled;
        // An error from the log walk is kept in preference to one from this thread.
        if (m_report.error.isEmpty())
            m_report.error = mine.error;
        whole = !m_report.cancelled && m_report.error.isEmpty();
    } else {
        // No second connection: the log is walked here first, then the rest, on the one
        // connection.
        whole = walkLog() && rest();
    }
    // The final full-progress call is made only when the whole check ended with no stop and no
    // error.
    if (whole && m_progress)
        m_progress(m_total, m_total);
    return m_report;
}

// The log's walk, the longest part of a check, on a thread and a connection of its
// own while `rest` runs here; nullopt when no second connection opens (then
// nothing has run).
std::optional<Report> Checker::walkLogBeside(const std::function<bool()> &rest)
{
    const QString source = m_db.connectionName();
    std::atomic<int> opened = 0; // 1 opened, -1 failed
    auto log = std::async(std::launch::async, [&, this]() -> Report {
        // The address of this checker makes the connection name unique while it runs.
        const QString name = u"verify-log-%1"_s.arg(quintptr(this));
        Report report;
        {
            // The clone lives in this block, so no handle to it is left when removeDatabase runs
            // below.
            QSqlDatabase clone = QSqlDatabase::cloneDatabase(source, name);
            if (!clone.open()) {
                opened = -1;
                opened.notify_one();
            } else {
                // When the dialect has a statement for waiting on writers, it runs on the clone
                // first; its result is not checked.
                if (const QString wait = Store::Dialect::of(clone).waitForWriters(); !wait.isEmpty())
                    QSqlQuery(clone).exec(wait);
                // Set only after that setup, so the caller never starts `rest` before the clone is
                // ready.
                opened = 1;
                opened.notify_one();
                // The inner checker has no progress callback but shares the counter and the stop,
                // so only the caller's thread reports progress.
                Checker checker(clone, m_authority, {});
                checker.m_done = m_done;
                checker.m_stop = m_stop;
                checker.walkLog();
                report = checker.m_report;
            }
        }
        QSqlDatabase::removeDatabase(name);
        return report;
    });
    // Blocks until the thread sets `opened` to 1 or -1.
    opened.wait(0);
    if (opened < 0)
        return std::nullopt;
    // The result of rest() is not used here; its failures stay in m_report, and run() reads them
    // there.
    rest();
    // Progress and the stop stay with the caller's thread while the log finishes.
    while (log.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        // Polled every 100 ms; a false from progress raises the shared stop, which the log walk
        // sees at its next step().
        if (m_progress && !m_stop->load() && !m_progress(m_done->load(), m_total)) {
            m_stop->store(true);
            m_report.cancelled = true;
        }
    }
    return log.get();
}

CodeCheck Checker::checkCode(qint64 ticket, const QString &code)
{
    // The code is trimmed and upper-cased, then compared with the first 8 characters of each Mac,
    // also upper-cased.
    const QString wanted = code.trimmed().toUpper();
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    const QStringList &fields = Journal::weighLogFields();
    const QStringList tail = sealedTail(Seal::Book::Log);
    const QStringList selected = fields + tail;
    const int macAt = int(selected.size());
    // Second weighings of the ticket, newest first, so the first row read is the latest one.
    q.prepare(u"SELECT %1, PrevMac, Mac FROM tblWeighLog WHERE Serial = ? AND Weighing = 2 ORDER BY Seq DESC"_s.arg(
        selected.join(u", "_s)));
    q.addBindValue(ticket);
    const auto keyFrom = number(u"SELECT coalesce(max(Seq), 0) FROM tblWeighLog WHERE Weighing = %1"_s.arg(
        int(Journal::Weighing::KeyReplaced)));
    if (!keyFrom)
        return {false, m_report.error, false};
    if (!q.exec())
        return {false, q.lastError().text(), false};
    qint64 latest = 0;
    while (q.next()) {
        const qint64 seq = q.value(0).toLongLong();
        if (latest == 0)
            latest = seq;
        const QString mac = q.value(macAt + 1).toString();
        // A code that is not 8 characters long matches no row, so it always ends at one of the two
        // answers after the loop.
        if (wanted.size() != 8 || mac.left(8).toUpper() != wanted)
            continue;
        // A code under a key that is gone cannot be told from a forged one.
        if (!m_authority || seq < keyFrom)
            return {false, Texts::Store::CodeNotCheckable.str().arg(wanted).arg(seq), false};
        // The sealed values are built as in walk(): every field but Seq, then the sealed tail.
        QVariantList values;
        for (int i = 1; i < fields.size(); ++i)
            values.append(q.value(i));
        values = sealedWith(Seal::Book::Log, std::move(values), tail, q, int(fields.size()));
        // A one-row check: any Seq it returns means that row's MAC no longer matches.
        const auto failed = m_authority->failing(m_db, Seal::Book::Log, {{seq, q.value(macAt).toString(), values, mac}});
        if (!failed)
            return {false, Texts::Store::CodeNotCheckable.str().arg(wanted).arg(seq) + u": "_s + failed.failure().text, false};
        if (!failed->isEmpty())
            return {false, Texts::Store::CodeRowChanged.str().arg(wanted).arg(seq)};
        // A genuine code from an older second weighing of the same ticket is named as such, with
        // both Seqs.
        if (seq != latest)
            return {false, Texts::Store::CodeOfEarlierWeighing.str()
                               .arg(wanted)
                               .arg(ticket)
                               .arg(seq)
                               .arg(latest)};
        const QString weight = QString::fromUtf8(Seal::canonical(q.value(fields.indexOf(u"Weight"_s))));
        return {true, Texts::Store::CodeMatches.str().arg(wanted)
                          .arg(ticket)
                          .arg(weight)
                          .arg(seq)};
    }
    // latest still 0 means the log holds no second weighing for this ticket.
    if (latest == 0)
        return {false, Texts::Store::NoSecondWeighing.str().arg(ticket)};
    return {false, Texts::Store::CodeMatchesNothing.str().arg(wanted).arg(ticket)};
}

} // namespace

// Only kept findings are read, so a ticket whose findings came after MaxFindings is not in the
// set; 0 means no ticket.
QSet<qint64> Report::flaggedTickets() const
{
    QSet<qint64> flagged;
    for (const Finding &finding : findings) {
        if (finding.ticket != 0)
            flagged.insert(finding.ticket);
    }
    return flagged;
}

QString Report::summary() const
{
    // An error comes before the counts, and a stopped check is named before any findings.
    if (!error.isEmpty())
        return Texts::Store::CheckNotRun.str() + error;
    const QString counts = Texts::Store::BookCounts.str().arg(logRows)
                               .arg(auditRows)
                               .arg(tickets)
                               .arg(emptyWeights);
    if (cancelled)
        return counts + Texts::Store::CheckStopped.str();
    if (findingCount == 0)
        return counts + Texts::Store::NothingFound.str();
    return counts + Texts::Store::FindingsCount.str().arg(findingCount);
}

QString Report::sealNote() const
{
    return ownKey ? Texts::Store::SealedByOwnKey.str() : QString();
}

Report run(QSqlDatabase &db, Seal::Authority *authority, const Progress &progress)
{
    // ownKey is set after the check from the authority's kind; a null authority gives false.
    Report report = Checker(db, authority, progress).run();
    report.ownKey = authority && authority->kind() == Seal::Authority::Kind::KeyFile;
    return report;
}

Report run(QSqlDatabase &db, const std::optional<QByteArray> &key, const Progress &progress)
{
    // The cast selects the pointer overload, so the check runs without an authority.
    if (!key)
        return run(db, static_cast<Seal::Authority *>(nullptr), progress);
    // The key-file authority lives only for this call.
    Seal::KeyFileAuthority authority(*key);
    return run(db, &authority, progress);
}

CodeCheck checkCode(QSqlDatabase &db, Seal::Authority *authority, qint64 ticket, const QString &code)
{
    // A code check reports no progress.
    return Checker(db, authority, {}).checkCode(ticket, code);
}

CodeCheck checkCode(QSqlDatabase &db, const std::optional<QByteArray> &key, qint64 ticket, const QString &code)
{
    // Without a key, the code cannot be checked against any authority.
    if (!key)
        return checkCode(db, static_cast<Seal::Authority *>(nullptr), ticket, code);
    Seal::KeyFileAuthority authority(*key);
    return checkCode(db, &authority, ticket, code);
}

} // namespace Verify
