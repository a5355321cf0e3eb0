#pragma once

#include "core/base/result.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <atomic>
#include <sys/types.h>

// The sealing service: it holds the key under an account of its own and remembers
// the last row it sealed of each book of each database, so the operator, who cannot
// read its folder, can neither re-seal a changed row nor cut rows off unseen.
//
// One request and one reply per line, each a compact JSON object; bytes as base64.
//   {"op":"seal","db":PATH,"book":"log"|"trail","seq":N,"prev":MAC,"message":B64} -> {"ok":true,"mac":MAC}
//   {"op":"check","db":PATH,"book":B,"rows":[{"seq","prev","message","mac"}...]} -> {"ok":true,"failing":[N...]}
//   {"op":"head","db":PATH,"book":B} -> {"ok":true,"known":false} or {"ok":true,"known":true,"seq","mac","notes":[...]}
//   {"op":"rebase","db":PATH,"book":B,"seq":N,"mac":MAC,"note":TEXT} -> {"ok":true}
//   {"op":"ping"} -> {"ok":true}
// A refusal: {"ok":false,"error":CODE,"detail":TEXT}, CODE one of the Error* below.
namespace SealerService {

inline constexpr char DefaultSocket[] = "/run/weighbridge-sealer/socket";
inline constexpr char DefaultState[] = "/var/lib/weighbridge-sealer";

// Bounds: a request line (verify sends 1024 rows a batch), the rows of one check.
inline constexpr qsizetype MaxLine = 16 * 1024 * 1024;
inline constexpr int MaxRows = 4096;
inline constexpr int MaxNoteText = 2000;
// Any local account may ask: the databases it keeps heads of are bounded too.
inline constexpr int MaxDatabases = 1024;

inline constexpr char ErrorBadRequest[] = "bad-request";
inline constexpr char ErrorNotAfterHead[] = "not-after-head";
inline constexpr char ErrorUnknownDatabase[] = "unknown-database";
inline constexpr char ErrorState[] = "state";

// Kinds of the notes a head keeps.
inline constexpr char NoteTakenOver[] = "taken-over";
inline constexpr char NoteSealedTwice[] = "sealed-twice";
inline constexpr char NoteRebased[] = "rebased";

class State
{
public:
    // Reads the key and the heads from `folder`, making the key (0600) at the first start.
    [[nodiscard]] static Result<std::unique_ptr<State>> open(const QString &folder);

    // One request line from a peer of uid `uid`, one reply line (without its newline).
    // Thread-safe; a change is on disk before its reply is made.
    QByteArray handle(const QByteArray &line, uid_t uid);

private:
    State(QString folder, QByteArray key, QJsonObject heads);
    QJsonObject seal(const QJsonObject &request, uid_t uid);
    QJsonObject check(const QJsonObject &request) const;
    QJsonObject head(const QJsonObject &request) const;
    QJsonObject rebase(const QJsonObject &request, uid_t uid);
    Result<void> save(const QString &db, const QString &book, const QJsonObject &head);

    QString m_folder;
    QByteArray m_key;
    QJsonObject m_heads; // db -> book -> {seq, mac, prev, time, start, notes}
    mutable QMutex m_lock;
};

// Listens on `socketPath` (made reachable by every local account) and answers until
// `stop` turns true or the listening fails. Each connection gets its own thread and a
// few seconds per line, so one stalled peer does not hold the others.
[[nodiscard]] Result<void> serve(const QString &socketPath, State &state, const std::atomic_bool &stop);

} // namespace SealerService
