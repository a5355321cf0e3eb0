/*
 * Turns each Authority call into one JSON line sent over a Unix socket to the sealing service, and
 * reads one JSON line back. The public methods build a request. askAbout adds the database's
 * canonical path and the book name, and ask connects, sends, waits up to m_timeout for a reply
 * ending in a newline, and maps any reply without ok true to a Failure through refusedBy. Nothing
 * is kept between calls, because each request opens and closes its own socket. append passes
 * appendMarked a callback that asks the service for each row's MAC, and anchor turns the service's
 * head and notes into the program's texts.
 */
#include "core/store/sealerclient.h"

#include "core/store/seal.h"
#include "core/store/sealerservice.h"
#include "core/texts/store.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Seal {
namespace {

// Replies are short; a head's notes are the longest.
constexpr qsizetype MaxReply = 4 * 1024 * 1024;

// The wire name of a book: Log is "log" and any other value is "trail", the two names the
// service's isBook accepts.
QString bookName(Book book)
{
    return book == Book::Log ? u"log"_s : u"trail"_s;
}

// The operator-facing name of a book, used in note texts; any value other than Log gets the
// changes book's text.
QString bookText(Book book)
{
    return book == Book::Log ? Texts::Store::WeighingsBook.str() : Texts::Store::ChangesBook.str();
}

// Shows a service timestamp (UTC, ISO) in local time. A value that does not parse is shown as it
// came, so a missing field gives an empty text.
QString localTime(const QJsonValue &iso)
{
    const QDateTime time = QDateTime::fromString(iso.toString(), Qt::ISODate);
    return time.isValid() ? time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) : iso.toString();
}

// Every transport fault (socket, connect, send, timeout, unparsable reply) shares this headline;
// only the detail differs.
Failure unreachable(const QString &detail)
{
    return Failure::unsealed(Texts::Store::SealerUnreachable.str(), detail);
}

// The service's refusal in the program's words; its own words are the detail.
Failure refusedBy(const QJsonObject &reply)
{
    const QString code = reply.value(u"error"_s).toString();
    const QString detail = code + u": "_s + reply.value(u"detail"_s).toString();
    // Only the two codes the program can explain get their own text. bad-request, state and any
    // unknown code fall back to the generic refusal.
    if (code == QLatin1StringView(SealerService::ErrorNotAfterHead))
        return Failure::unsealed(Texts::Store::SealerNotAfterHead.str(), detail);
    if (code == QLatin1StringView(SealerService::ErrorUnknownDatabase))
        return Failure::unsealed(Texts::Store::SealerUnknownDatabase.str(), detail);
    return Failure::unsealed(Texts::Store::SealerRefused.str(), detail);
}

// Renders one head note for the operator. Any kind other than taken-over or sealed-twice is
// rendered as a rebase, filled with the old head seq ("from"), the new seq, the peer uid, the time
// and the note's own text.
AnchorNote noteOf(const QJsonObject &note, Book book)
{
    const QString kind = note.value(u"kind"_s).toString();
    const qint64 seq = note.value(u"seq"_s).toInteger();
    QString text;
    if (kind == QLatin1StringView(SealerService::NoteTakenOver))
        text = Texts::Store::SealerTookOver.str().arg(seq).arg(bookText(book));
    else if (kind == QLatin1StringView(SealerService::NoteSealedTwice))
        text = Texts::Store::SealedTwice.str().arg(seq).arg(bookText(book), localTime(note.value(u"first"_s)),
                                                            localTime(note.value(u"second"_s)));
    else
        text = Texts::Store::SealerRebased.str()
                   .arg(bookText(book))
                   .arg(note.value(u"from"_s).toInteger())
                   .arg(seq)
                   .arg(note.value(u"uid"_s).toInteger())
                   .arg(localTime(note.value(u"time"_s)), note.value(u"text"_s).toString());
    return {seq, text};
}

} // namespace

// An empty variable counts as unset, so the default socket is used.
QString sealerSocket()
{
    const QString set = qEnvironmentVariable("WEIGHBRIDGE_SEALER_SOCKET");
    return set.isEmpty() ? QString::fromLatin1(SealerService::DefaultSocket) : set;
}

SealerAuthority::SealerAuthority(QString socketPath, int timeoutMilliseconds)
    : m_socket(std::move(socketPath)), m_timeout(timeoutMilliseconds)
{
}

Result<QString> SealerAuthority::databaseId(QSqlDatabase &db)
{
    // canonicalFilePath resolves symlinks and relative parts, so every connection to one file
    // gives the same id. It is empty when the file does not exist, and such a database is refused
    // before anything is sent.
    const QString id = QFileInfo(db.databaseName()).canonicalFilePath();
    if (id.isEmpty())
        return Failure::unsealed(Texts::Store::SealerRefused.str(), u"not a database file: "_s + db.databaseName());
    return id;
}

Result<QJsonObject> SealerAuthority::ask(const QJsonObject &request) const
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(m_socket);
    // sun_path must keep room for the terminating zero that the zeroed struct supplies, so a path
    // that fills it exactly is refused as well.
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return unreachable(u"socket path too long: "_s + m_socket);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return unreachable(QString::fromLocal8Bit(std::strerror(errno)));
    // Every failure after the socket exists goes through here, so the descriptor is closed on each
    // early return and the detail names the socket.
    const auto failed = [&](const QString &what) {
        const QString detail = m_socket + u": "_s + what;
        ::close(fd);
        return unreachable(detail);
    };
    // Bounds connect() and send() on a service that stopped taking them.
    const timeval limit{m_timeout / 1000, (m_timeout % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    // Compact JSON has no newlines, so the appended '\n' is the only one in the line and marks its
    // end for the service.
    const QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n';
    // send may take only part of the line, so the loop resumes at the offset and retries on EINTR.
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    for (qsizetype sent = 0; sent < line.size();) {
        const ssize_t n = ::send(fd, line.constData() + sent, size_t(line.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(QString::fromLocal8Bit(std::strerror(errno)));
        sent += n;
    }
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    char chunk[16384];
    while (!reply.contains('\n')) {
        // One deadline covers the whole reply, not each recv. For example, with a 2000 ms timeout
        // and 1500 ms spent, poll waits at most 500 ms; once left reaches 0, poll is skipped and
        // the call ends as a timeout.
        const qint64 left = m_timeout - clock.elapsed();
        pollfd wait{fd, POLLIN, 0};
        const int ready = left > 0 ? ::poll(&wait, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return failed(u"no answer within %1 ms"_s.arg(m_timeout));
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(n == 0 ? u"closed without an answer"_s : QString::fromLocal8Bit(std::strerror(errno)));
        reply.append(chunk, n);
        // The check runs after appending, so the buffer may pass 4 MiB by up to one chunk before
        // the call gives up.
        if (reply.size() > MaxReply)
            return failed(u"answer too long"_s);
    }
    ::close(fd);
    // Only the text before the first newline is parsed. Anything that is not a non-empty JSON
    // object counts as unreachable, not refused.
    const QJsonObject answer = QJsonDocument::fromJson(reply.left(reply.indexOf('\n'))).object();
    if (answer.isEmpty())
        return unreachable(m_socket + u": not an answer"_s);
    // A missing ok reads as false, so such a reply is treated as a refusal.
    if (!answer.value(u"ok"_s).toBool())
        return refusedBy(answer);
    return answer;
}

// request is taken by value so db and book can be added; they overwrite any db or book the caller
// put in.
Result<QJsonObject> SealerAuthority::askAbout(QSqlDatabase &db, Book book, QJsonObject request) const
{
    const auto id = databaseId(db);
    if (!id)
        return id.failure();
    request.insert(u"db"_s, *id);
    request.insert(u"book"_s, bookName(book));
    return ask(request);
}

Result<Head> SealerAuthority::append(QSqlDatabase &db, Book book, const QStringList &names, const QVariantList &values)
{
    // message(fields) is the byte form the service MACs, sent as base64. An unsealed failure from
    // this callback is then rewrapped in the not-sealed text, with its headline as the argument.
    const auto sealed = appendMarked(db, book, names, values,
                                     [&](qint64 seq, const QString &previous, const QVariantList &fields) -> Result<QString> {
        const auto reply = askAbout(db, book,
                                    {{u"op"_s, u"seal"_s},
                                     {u"seq"_s, seq},
                                     {u"prev"_s, previous},
                                     {u"message"_s, QString::fromLatin1(message(fields).toBase64())}});
        if (!reply)
            return reply.failure();
        const QString mac = reply->value(u"mac"_s).toString();
        // 64 is the hex length the service's isMac requires; any other length is reported as
        // unreachable, not as a refusal.
        if (mac.size() != 64)
            return unreachable(m_socket + u": no MAC in the answer"_s);
        return mac;
    });
    // The operator is told the save did not go in, and why.
    if (!sealed && sealed.failure().kind == Failure::Kind::Unsealed)
        return Failure::unsealed(Texts::Store::NotSealed.str().arg(sealed.failure().text), sealed.failure().detail);
    return sealed;
}

Result<std::optional<Anchor>> SealerAuthority::anchor(QSqlDatabase &db, Book book)
{
    const auto reply = askAbout(db, book, {{u"op"_s, u"head"_s}});
    if (!reply)
        return reply.failure();
    // A book the service has never sealed gives an empty optional rather than a failure, so the
    // caller can tell an unsealed book from an unreachable service.
    if (!reply->value(u"known"_s).toBool())
        return std::optional<Anchor>();
    // A missing seq or mac becomes 0 or an empty text.
    Anchor anchor{{reply->value(u"seq"_s).toInteger(), reply->value(u"mac"_s).toString()}, {}};
    const QJsonArray notes = reply->value(u"notes"_s).toArray();
    for (const QJsonValue &value : notes) {
        const QJsonObject note = value.toObject();
        // A restore that dropped nothing leaves nothing to report; the trail keeps it.
        if (note.value(u"kind"_s).toString() == QLatin1StringView(SealerService::NoteRebased)
            && note.value(u"from"_s).toInteger() <= note.value(u"seq"_s).toInteger())
            continue;
        anchor.notes.append(noteOf(note, book));
    }
    return std::optional<Anchor>(anchor);
}

Result<QList<qint64>> SealerAuthority::failing(QSqlDatabase &db, Book book, const QList<Row> &rows)
{
    QList<qint64> failed;
    // Rows go in batches of at most MaxRows, the service's limit for one check. For example, 9000
    // rows go as 4096, 4096 and 808, each on its own connection. A failed batch ends the whole
    // call and drops what earlier batches found.
    for (qsizetype from = 0; from < rows.size(); from += SealerService::MaxRows) {
        QJsonArray batch;
        for (qsizetype i = from; i < qMin(rows.size(), from + SealerService::MaxRows); ++i) {
            const Row &row = rows.at(i);
            batch.append(QJsonObject{{u"seq"_s, row.seq},
                                     {u"prev"_s, row.previousMac},
                                     {u"message"_s, QString::fromLatin1(message(sealedValues(row.seq, row.values)).toBase64())},
                                     {u"mac"_s, row.mac}});
        }
        const auto reply = askAbout(db, book, {{u"op"_s, u"check"_s}, {u"rows"_s, batch}});
        if (!reply)
            return reply.failure();
        const QJsonArray seqs = reply->value(u"failing"_s).toArray();
        for (const QJsonValue &seq : seqs)
            failed.append(seq.toInteger());
    }
    return failed;
}

// Only pings, without naming the database, so this shows the service answers, not that it knows
// this database.
Result<void> SealerAuthority::ready(QSqlDatabase &)
{
    const auto reply = ask({{u"op"_s, u"ping"_s}});
    if (!reply)
        return reply.failure();
    return {};
}

Result<void> SealerAuthority::rebased(QSqlDatabase &db, Book book, const Head &head, const QString &note)
{
    // The service checks only the form of seq and mac here, not that they follow its stored head;
    // a refusal is returned as it came.
    const auto reply = askAbout(db, book, {{u"op"_s, u"rebase"_s}, {u"seq"_s, head.seq}, {u"mac"_s, head.mac}, {u"note"_s, note}});
    if (!reply)
        return reply.failure();
    return {};
}

} // namespace Seal
