/*
 * Runs the sealing service. serve accepts connections on a Unix socket, answer reads newline-ended
 * request lines from each connection on its own thread, and State::handle dispatches each line
 * under one mutex to seal, check, head or rebase. State holds the key, which open reads or creates
 * at first start, and m_heads, the last sealed row of each book of each database. save writes
 * m_heads in full to heads.json before the in-memory copy changes. A seal is accepted only when it
 * follows the stored head by one or repeats it, and check recomputes MACs for rows from the book's
 * start on.
 */
#include "core/store/sealerservice.h"

#include "core/store/seal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

#include <sodium.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace SealerService {
namespace {

// Both how long a connection may stay silent before it is closed and the send timeout on replies.
// serve also waits up to 100 times a fiftieth of it (100 ms) for threads to finish.
constexpr int IdleMilliseconds = 5000;
// Connections beyond this many open at once are closed right after accept.
constexpr int MaxConnections = 64;

QString systemError(const QString &what)
{
    return what + u": "_s + QString::fromLocal8Bit(std::strerror(errno));
}

QJsonObject refusal(const char *code, const QString &detail)
{
    return {{u"ok"_s, false}, {u"error"_s, QString::fromLatin1(code)}, {u"detail"_s, detail}};
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// Accepts exactly 64 lowercase hex characters. emptyToo lets an empty text pass where no previous
// MAC exists: the first row of a chain, or a rebase to seq 0.
bool isMac(const QString &text, bool emptyToo)
{
    if (text.isEmpty())
        return emptyToo;
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

// A whole number in JSON: no fraction, within what a double holds exactly.
bool wholeNumber(const QJsonValue &value, qint64 least, qint64 *out)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // 9007199254740991 is 2^53−1, the largest integer a double holds exactly, and it is checked
    // before the cast. The round trip rejects fractions: 3.5 casts to 3 and differs. least is 1
    // for a row's seq and 0 for a rebase.
    if (d < double(least) || d > 9007199254740991.0 || d != double(qint64(d)))
        return false;
    *out = qint64(d);
    return true;
}

bool isBook(const QString &book)
{
    return book == u"log"_s || book == u"trail"_s;
}

bool isDatabase(const QString &db)
{
    // A database is named by an absolute path, bounded in length and free of NUL; here the path is
    // only a key and is never opened.
    return db.startsWith(u'/') && db.size() <= 4096 && !db.contains(QChar(0));
}

// Strict base64, so two texts never stand for the same bytes.
std::optional<QByteArray> bytesOf(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // AbortOnBase64DecodingErrors makes a text with bad characters fail instead of having them
    // skipped.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// The first field of a message is the row's number: a row cannot be sealed, or
// checked, as another.
bool numbers(const QByteArray &message, qint64 seq)
{
    // The message opens with a 4-byte little-endian length and that many bytes of the seq in
    // decimal. Seq 42, for example, needs 02 00 00 00 then "42". A message shorter than 4 bytes,
    // or a length past its end, fails.
    if (message.size() < 4)
        return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.constData());
    const quint32 size = quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
    return qsizetype(size) <= message.size() - 4 && message.mid(4, size) == QByteArray::number(seq);
}

// Every note records its kind, the row it concerns, the asking peer's uid and the UTC time; more
// carries kind-specific fields, and these four keys overwrite any it has.
QJsonObject note(const char *kind, qint64 seq, uid_t uid, QJsonObject more = {})
{
    more.insert(u"kind"_s, QString::fromLatin1(kind));
    more.insert(u"seq"_s, seq);
    more.insert(u"uid"_s, qint64(uid));
    more.insert(u"time"_s, now());
    return more;
}

// Loops until every byte is out. It returns false on an error or on a send of zero bytes, leaving
// the caller to end the connection.
bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// A function-local static count of connections being answered, shared by serve and its detached
// threads.
std::atomic_int &connections()
{
    static std::atomic_int count{0};
    return count;
}

void answer(int fd, State &state)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    // The peer's uid comes from the kernel once per connection and goes into the notes of its
    // seals and rebases. If it cannot be read, the connection is closed unanswered.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        ::close(fd);
        return;
    }
    const timeval limit{IdleMilliseconds / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    QByteArray pending;
    char chunk[65536];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        // Each wait is bounded by the idle time, so 5 s of silence, or an error from poll, ends
        // the connection.
        const int ready = ::poll(&wait, 1, IdleMilliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        // Never more than one byte past the longest line is held.
        const size_t room = size_t(std::min<qsizetype>(qsizetype(sizeof chunk), MaxLine + 1 - pending.size()));
        // With pending already at MaxLine bytes, room is 1, so a line without a newline passes
        // MaxLine by exactly one byte and is refused below.
        const ssize_t n = ::recv(fd, chunk, room, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(chunk, n);
        bool open = true;
        // Every complete line is answered in order before more is read, so a peer may send several
        // requests at once. The newline is dropped from both the line and the buffer.
        for (qsizetype end = pending.indexOf('\n'); open && end >= 0; end = pending.indexOf('\n')) {
            const QByteArray reply = state.handle(pending.left(end), peer.uid) + '\n';
            pending.remove(0, end + 1);
            open = sendAll(fd, reply);
        }
        if (!open)
            break;
        // Only reached with no newline left in pending, so more than MaxLine bytes is one line
        // that is too long. The refusal is sent and the connection is closed.
        if (pending.size() > MaxLine) {
            const QJsonObject refused = refusal(ErrorBadRequest, u"request longer than %1 bytes"_s.arg(MaxLine));
            sendAll(fd, QJsonDocument(refused).toJson(QJsonDocument::Compact) + '\n');
            break;
        }
    }
    ::close(fd);
}

} // namespace

State::State(QString folder, QByteArray key, QJsonObject heads)
    : m_folder(std::move(folder)), m_key(std::move(key)), m_heads(std::move(heads))
{
}

Result<std::unique_ptr<State>> State::open(const QString &folder)
{
    if (sodium_init() < 0)
        return Failure::io(u"The cryptography library cannot start"_s);
    const QString keyPath = folder + u"/key"_s;
    const QByteArray keyName = QFile::encodeName(keyPath);
    // O_EXCL creates the key only when none exists, so a restart never replaces it and EEXIST
    // falls through to reading it. O_NOFOLLOW refuses a symlink in its place.
    int fd = ::open(keyName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        unsigned char made[Seal::KeyBytes];
        randombytes_buf(made, sizeof made);
        const bool written = ::write(fd, made, sizeof made) == ssize_t(sizeof made) && ::fsync(fd) == 0;
        // The key bytes on the stack are wiped whether or not the write succeeded.
        sodium_memzero(made, sizeof made);
        ::close(fd);
        // A partial key file is removed, so the next start makes a fresh key instead of failing on
        // a wrong length.
        if (!written) {
            ::unlink(keyName.constData());
            return Failure::io(systemError(u"Cannot write the key "_s + keyPath));
        }
    } else if (errno != EEXIST) {
        return Failure::io(systemError(u"Cannot make the key "_s + keyPath));
    }
    fd = ::open(keyName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Failure::io(systemError(u"Cannot read the key "_s + keyPath));
    struct stat about{};
    // One byte more than a key is read, so a longer file gives a count above KeyBytes and is
    // refused, as is a shorter one.
    QByteArray key(Seal::KeyBytes + 1, Qt::Uninitialized);
    const ssize_t read = ::fstat(fd, &about) == 0 ? ::read(fd, key.data(), size_t(key.size())) : -1;
    ::close(fd);
    if (read != Seal::KeyBytes)
        return Failure::io(u"Not a sealing key: "_s + keyPath);
    // Whoever else can read it can seal.
    if ((about.st_mode & 077) != 0 || about.st_uid != ::geteuid())
        return Failure::refused(u"The key %1 must be this account's and readable by it alone (0600)"_s.arg(keyPath));
    key.truncate(Seal::KeyBytes);

    QJsonObject heads;
    QFile file(folder + u"/heads.json"_s);
    // A missing heads file means nothing has been sealed yet. An unreadable one, or one that is
    // not an object, stops the start rather than being taken as empty.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return Failure::io(file.errorString() + u": "_s + file.fileName());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (!document.isObject())
            return Failure::io(u"Unreadable heads %1: %2"_s.arg(file.fileName(), error.errorString()));
        heads = document.object();
    }
    return std::unique_ptr<State>(new State(folder, key, heads));
}

QByteArray State::handle(const QByteArray &line, uid_t uid)
{
    QJsonObject reply;
    QJsonParseError error;
    // A line over MaxLine is not parsed; the default document is not an object, so it is refused
    // as bad-request.
    const QJsonDocument document =
        line.size() > MaxLine ? QJsonDocument() : QJsonDocument::fromJson(line, &error);
    const QJsonObject request = document.object();
    const QString op = request.value(u"op"_s).toString();
    // One lock serialises every operation, so a seal's head check and its save cannot interleave
    // with another request.
    const QMutexLocker locked(&m_lock);
    if (!document.isObject())
        reply = refusal(ErrorBadRequest, u"not a JSON object"_s);
    else if (op == u"ping"_s)
        reply = {{u"ok"_s, true}};
    else if (op == u"seal"_s)
        reply = seal(request, uid);
    else if (op == u"check"_s)
        reply = check(request);
    else if (op == u"head"_s)
        reply = head(request);
    else if (op == u"rebase"_s)
        reply = rebase(request, uid);
    else
        reply = refusal(ErrorBadRequest, u"unknown op"_s);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QJsonObject State::seal(const QJsonObject &request, uid_t uid)
{
    const QString db = request.value(u"db"_s).toString();
    const QString book = request.value(u"book"_s).toString();
    const QString prev = request.value(u"prev"_s).toString();
    qint64 seq = 0;
    const auto message = bytesOf(request.value(u"message"_s));
    // prev must be present as a string that is either empty or a lowercase hex MAC. The message
    // must open with seq, so a row cannot be sealed under another row's number.
    if (!isDatabase(db) || !isBook(book) || !wholeNumber(request.value(u"seq"_s), 1, &seq)
        || !request.value(u"prev"_s).isString() || !isMac(prev, true) || !message || !numbers(*message, seq))
        return refusal(ErrorBadRequest, u"seal takes db, book, seq, prev and the row's message"_s);

    const QJsonObject current = m_heads.value(db).toObject().value(book).toObject();
    const Seal::Sealer sealer(m_key);
    // The MAC depends only on prev and the message bytes; seq is bound in through the message's
    // first field.
    const QString mac = sealer.macOfMessage(prev, *message);
    QJsonObject next{{u"seq"_s, seq}, {u"mac"_s, mac}, {u"prev"_s, prev}, {u"time"_s, now()}};
    QJsonArray notes = current.value(u"notes"_s).toArray();
    // start is the first seq this service sealed for the book, 1 when the head lacks it.
    qint64 start = current.value(u"start"_s).toInteger(1);
    // The cap applies only when a new database would be added; a new book of a known database is
    // still accepted.
    if (current.isEmpty() && !m_heads.contains(db) && m_heads.size() >= MaxDatabases)
        return refusal(ErrorBadRequest, u"too many databases"_s);
    if (current.isEmpty()) {
        // A new database, or one sealed with a key file until now: its rows from here on.
        start = seq;
        // A book first seen at seq 1 with no previous MAC is a fresh chain and gets no note. Any
        // other first seal, e.g. seq 57 with a prev MAC, records a takeover at 57, and check then
        // skips rows before it.
        if (seq != 1 || !prev.isEmpty())
            notes.append(note(NoteTakenOver, seq, uid));
    } else {
        const qint64 headSeq = current.value(u"seq"_s).toInteger();
        // For example, a head at seq 10 accepts seq 11 whose prev equals the head's mac.
        const bool after = seq == headSeq + 1 && prev == current.value(u"mac"_s).toString();
        // The program seals inside its transaction, so a commit that failed leaves a
        // sealed row that never was: the same row again replaces it, and says so.
        const bool again = seq == headSeq && prev == current.value(u"prev"_s).toString();
        // Anything else is refused with not-after-head and the head is left as it was: seq 9, seq
        // 12, or seq 11 with another prev.
        if (!after && !again)
            return refusal(ErrorNotAfterHead, u"the last row sealed is %1; this is %2"_s.arg(headSeq).arg(seq));
        if (again)
            notes.append(note(NoteSealedTwice, seq, uid, {{u"first"_s, current.value(u"time"_s)}, {u"second"_s, now()}}));
    }
    next.insert(u"start"_s, start);
    next.insert(u"notes"_s, notes);
    // The head changes only if the file was written; otherwise the peer gets a state refusal and
    // no MAC.
    if (const auto saved = save(db, book, next); !saved)
        return refusal(ErrorState, saved.failure().text);
    return {{u"ok"_s, true}, {u"mac"_s, mac}};
}

QJsonObject State::check(const QJsonObject &request) const
{
    const QString db = request.value(u"db"_s).toString();
    const QString book = request.value(u"book"_s).toString();
    const QJsonArray rows = request.value(u"rows"_s).toArray();
    // A missing or non-array rows is refused, not taken as empty.
    if (!isDatabase(db) || !isBook(book) || !request.value(u"rows"_s).isArray() || rows.size() > MaxRows)
        return refusal(ErrorBadRequest, u"check takes db, book and at most %1 rows"_s.arg(MaxRows));
    const QJsonObject current = m_heads.value(db).toObject().value(book).toObject();
    // A book with no head is unknown-database, even when other books of the same database have
    // heads.
    if (current.isEmpty())
        return refusal(ErrorUnknownDatabase, u"no row of this book was sealed here"_s);
    // Rows before the service took the book over were sealed with another key.
    const qint64 start = current.value(u"start"_s).toInteger(1);
    const Seal::Sealer sealer(m_key);
    QJsonArray failing;
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        qint64 seq = 0;
        const auto message = bytesOf(row.value(u"message"_s));
        if (!wholeNumber(row.value(u"seq"_s), 1, &seq) || !message)
            return refusal(ErrorBadRequest, u"a row takes seq, prev, message and mac"_s);
        // Rows before start are skipped and never reported as failing.
        if (seq < start)
            continue;
        const QString mac = row.value(u"mac"_s).toString();
        const QString expected = sealer.macOfMessage(row.value(u"prev"_s).toString(), *message);
        // A row fails if its message does not open with its seq or its mac differs from the
        // recomputed one. sodium_memcmp compares the UTF-16 bytes in constant time. A malformed
        // row refuses the whole batch instead.
        if (!numbers(*message, seq) || mac.size() != expected.size()
            || sodium_memcmp(mac.constData(), expected.constData(), size_t(mac.size()) * sizeof(QChar)) != 0)
            failing.append(seq);
    }
    return {{u"ok"_s, true}, {u"failing"_s, failing}};
}

QJsonObject State::head(const QJsonObject &request) const
{
    const QString db = request.value(u"db"_s).toString();
    const QString book = request.value(u"book"_s).toString();
    if (!isDatabase(db) || !isBook(book))
        return refusal(ErrorBadRequest, u"head takes db and book"_s);
    const QJsonObject current = m_heads.value(db).toObject().value(book).toObject();
    // A book with no head is known:false, not a refusal; a stored head's fields are returned as
    // they are.
    if (current.isEmpty())
        return {{u"ok"_s, true}, {u"known"_s, false}};
    return {{u"ok"_s, true},
            {u"known"_s, true},
            {u"seq"_s, current.value(u"seq"_s)},
            {u"mac"_s, current.value(u"mac"_s)},
            {u"notes"_s, current.value(u"notes"_s)}};
}

QJsonObject State::rebase(const QJsonObject &request, uid_t uid)
{
    const QString db = request.value(u"db"_s).toString();
    const QString book = request.value(u"book"_s).toString();
    const QString mac = request.value(u"mac"_s).toString();
    const QString text = request.value(u"note"_s).toString();
    qint64 seq = 0;
    // seq may be 0, for a book restored to no rows, and then mac may be empty; any other seq needs
    // a full MAC.
    if (!isDatabase(db) || !isBook(book) || !wholeNumber(request.value(u"seq"_s), 0, &seq) || !isMac(mac, seq == 0)
        || text.size() > MaxNoteText)
        return refusal(ErrorBadRequest, u"rebase takes db, book, seq, mac and a note"_s);
    if (!m_heads.contains(db) && m_heads.size() >= MaxDatabases)
        return refusal(ErrorBadRequest, u"too many databases"_s);
    const QJsonObject current = m_heads.value(db).toObject().value(book).toObject();
    QJsonArray notes = current.value(u"notes"_s).toArray();
    // from is the head seq before the rebase (0 if none), so a reader can tell a restore that
    // dropped rows (from greater than seq) from one that did not.
    notes.append(note(NoteRebased, seq, uid, {{u"from"_s, current.value(u"seq"_s).toInteger()}, {u"text"_s, text}}));
    // The restored file's last row. Its previous MAC is not known here, so no seal
    // can stand in for it: "-" matches no request.
    const QJsonObject next{{u"seq"_s, seq}, {u"mac"_s, mac}, {u"prev"_s, u"-"_s}, {u"time"_s, now()},
                           {u"start"_s, current.value(u"start"_s).toInteger(1)}, {u"notes"_s, notes}};
    if (const auto saved = save(db, book, next); !saved)
        return refusal(ErrorState, saved.failure().text);
    return {{u"ok"_s, true}};
}

Result<void> State::save(const QString &db, const QString &book, const QJsonObject &head)
{
    // The new map is built on a copy and takes m_heads' place only after the file is committed, so
    // a failed write leaves memory and disk as they were.
    QJsonObject heads = m_heads;
    QJsonObject books = heads.value(db).toObject();
    books.insert(book, head);
    heads.insert(db, books);
    QSaveFile file(m_folder + u"/heads.json"_s);
    if (!file.open(QIODevice::WriteOnly))
        return Failure::io(file.errorString() + u": "_s + file.fileName());
    ::fchmod(file.handle(), 0600);
    file.write(QJsonDocument(heads).toJson(QJsonDocument::Compact));
    // commit() syncs the file before it takes the old one's place; the folder is
    // synced after, so the rename itself survives a power cut.
    if (!file.commit())
        return Failure::io(file.errorString() + u": "_s + file.fileName());
    // If the folder cannot be opened, its sync is skipped and the save still counts as done.
    if (const int folder = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    m_heads = heads;
    return {};
}

Result<void> serve(const QString &socketPath, State &state, const std::atomic_bool &stop)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return Failure::refused(u"Socket path too long: "_s + socketPath);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    // A socket an earlier run left; anything else there is not ours to remove.
    struct stat existing{};
    // lstat, not stat, so a symlink at the path is refused as not a socket instead of being
    // followed.
    if (::lstat(path.constData(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode))
            return Failure::refused(u"Not a socket: "_s + socketPath);
        ::unlink(path.constData());
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return Failure::io(systemError(u"socket"_s));
    // 0666 lets every local account connect; answer tells the accounts apart through SO_PEERCRED.
    if (::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(path.constData(), 0666) != 0 || ::listen(listener, 64) != 0) {
        const Failure failed = Failure::io(systemError(socketPath));
        ::close(listener);
        return failed;
    }
    while (!stop.load()) {
        pollfd wait{listener, POLLIN, 0};
        // The 200 ms poll lets the loop notice stop within about that time; timeouts and poll
        // errors simply loop.
        if (::poll(&wait, 1, 200) <= 0)
            continue;
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            continue;
        // Over the limit, a peer is closed without a reply, which the client sees as closed
        // without an answer.
        if (connections().load() >= MaxConnections) {
            ::close(peer);
            continue;
        }
        ++connections();
        // Each thread is detached and lowers the count when its connection ends; that count is the
        // only way serve waits for threads.
        std::thread([peer, &state] {
            answer(peer, state);
            --connections();
        }).detach();
    }
    // The socket stays: a station then finds a service that does not answer, and
    // refuses to save, rather than no service and a key file of its own.
    ::close(listener);
    // Waits at most 100 × 100 ms = 10 s for open connections, then returns either way.
    for (int waited = 0; connections().load() > 0 && waited < 100; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(IdleMilliseconds / 50));
    return {};
}

} // namespace SealerService
