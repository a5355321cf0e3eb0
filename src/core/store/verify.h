#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

// Checks the evidence a database holds: the weighing log and the audit trail are
// whole (no gaps, every row's MAC and link holds), and every ticket and stored
// empty weight equals its last logged weighings. Reads only.
namespace Seal {
class Authority;
}

namespace Verify {

struct Finding
{
    // NoAnchor: the authority could not say where the books end; Anchor: they do not
    // end where it says, or it remembers something done to them.
    enum class Kind { NoLog, NoKey, LostKey, Gap, Changed, Chain, Ticket, EmptyWeight, Deleted, NoAnchor, Anchor };
    Kind kind = Kind::Ticket;
    qint64 seq = 0;    // the log or trail row concerned, 0 if none
    qint64 ticket = 0; // the ticket concerned, 0 if none
    QString text;
};

struct Report
{
    qint64 logRows = 0;
    qint64 auditRows = 0;
    qint64 tickets = 0;
    qint64 emptyWeights = 0;
    QList<Finding> findings; // the first MaxFindings
    qint64 findingCount = 0; // all of them
    bool cancelled = false;
    QString error;           // the check could not run

    bool ownKey = false;     // sealed by a key the checking account can read

    bool clean() const { return error.isEmpty() && !cancelled && findingCount == 0; }
    // Tickets named by a finding.
    QSet<qint64> flaggedTickets() const; // a serial below 1 included
    QString summary() const;
    // What the seal proves against whom; empty when an authority outside the
    // account holds the key.
    QString sealNote() const;
};

constexpr int MaxFindings = 10000;

// Rows checked so far and in all; returning false stops the check.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// `authority` checks the MACs and says where each book ends; without one the MACs
// go unchecked and that is a finding.
Report run(QSqlDatabase &db, Seal::Authority *authority, const Progress &progress = {});
// The same with a key in hand (a key file).
Report run(QSqlDatabase &db, const std::optional<QByteArray> &key, const Progress &progress = {});

// Whether a printed ticket's check code is one the log sealed for that ticket.
struct CodeCheck
{
    bool matches = false;
    QString text;
    bool checkable = true; // false: no authority, or the row is under a key that is gone
};
CodeCheck checkCode(QSqlDatabase &db, Seal::Authority *authority, qint64 ticket, const QString &code);
CodeCheck checkCode(QSqlDatabase &db, const std::optional<QByteArray> &key, qint64 ticket, const QString &code);

} // namespace Verify
