#pragma once

#include "core/base/result.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// Who seals the weighing log and the audit trail. Evidence is worth what its
// subject cannot rewrite: a sealing service under an account of its own, or the
// server, holds the key and the last row it sealed (the anchor); a key file the
// operator's account can read is the fallback of a build run from its folder, and
// says so.
namespace Seal {

enum class Book { Log, Trail };
// tblWeighLog, tblAudit.
QString tableOf(Book book);

// The last row of a book: its number and its MAC.
struct Head
{
    qint64 seq = 0;
    QString mac;
    // "1234-89ABCDEF": the number and the first 8 hex digits, as printed on paper.
    QString code() const;
};

// A stored row as verify reads it back: the values sealed after its number.
struct Row
{
    qint64 seq = 0;
    QString previousMac;
    QVariantList values;
    QString mac;
};

// What the authority remembers beyond the head: marks in the chain a check reports.
struct AnchorNote
{
    qint64 seq = 0;   // the row concerned
    QString text;     // what happened there, in the program's words
};
struct Anchor
{
    Head head;
    QList<AnchorNote> notes;
};

class Authority
{
public:
    enum class Kind { KeyFile, Sealer, Server };

    virtual ~Authority() = default;
    virtual Kind kind() const = 0;
    // Appends one row to the book inside the caller's transaction and seals it after
    // the book's last row. `names` and `values` are the row's columns after Seq, in
    // the order they are sealed; the authority adds Seq, PrevMac and Mac.
    [[nodiscard]] virtual Result<Head> append(QSqlDatabase &db, Book book, const QStringList &names,
                                              const QVariantList &values) = 0;
    // The last row the authority itself sealed for this book of this database;
    // nullopt when it keeps none (a key file).
    [[nodiscard]] virtual Result<std::optional<Anchor>> anchor(QSqlDatabase &db, Book book) = 0;
    // Of these rows, the numbers whose MAC does not hold. Fails when the authority
    // cannot check at all; it never hands out its key.
    [[nodiscard]] virtual Result<QList<qint64>> failing(QSqlDatabase &db, Book book, const QList<Row> &rows) = 0;
    // Whether it can seal now; the failure says why not.
    [[nodiscard]] virtual Result<void> ready(QSqlDatabase &db) = 0;
    // A restore put another chain in place: the book of this database now ends at
    // `head`, and `note` says why. An authority that remembers where books end takes
    // it as the new end; one that remembers nothing (a key file) has nothing to do.
    [[nodiscard]] virtual Result<void> rebased(QSqlDatabase &db, Book book, const Head &head, const QString &note)
    {
        Q_UNUSED(db)
        Q_UNUSED(book)
        Q_UNUSED(head)
        Q_UNUSED(note)
        return {};
    }
};

// The authority of a database: the server's own when its schema seals on the
// server, otherwise the one this program was given (nullptr when none).
Authority *authorityOf(QSqlDatabase &db);
// Set at start-up: the sealing service, or the key file.
void setLocalAuthority(std::shared_ptr<Authority> authority);
std::shared_ptr<Authority> localAuthority();

// Sealing with a key this program holds: today's key file.
class KeyFileAuthority : public Authority
{
public:
    explicit KeyFileAuthority(const QByteArray &key);
    Kind kind() const override { return Kind::KeyFile; }
    Result<Head> append(QSqlDatabase &db, Book book, const QStringList &names, const QVariantList &values) override;
    Result<std::optional<Anchor>> anchor(QSqlDatabase &, Book) override { return std::optional<Anchor>(); }
    Result<QList<qint64>> failing(QSqlDatabase &db, Book book, const QList<Row> &rows) override;
    Result<void> ready(QSqlDatabase &) override { return {}; }

private:
    QByteArray m_key;
};

// The shared part of authorities whose rows the program inserts itself: the next
// number and the previous MAC come from the table under the chains' lock, the MAC
// from `mark`.
using Marker = std::function<Result<QString>(qint64 seq, const QString &previousMac, const QVariantList &sealed)>;
[[nodiscard]] Result<Head> appendMarked(QSqlDatabase &db, Book book, const QStringList &names,
                                        const QVariantList &values, const Marker &mark);

// The values a row is sealed with: its number, then its values.
QVariantList sealedValues(qint64 seq, const QVariantList &values);

// The last row stored in a book (seq 0 when empty).
[[nodiscard]] Result<Head> storedHead(QSqlDatabase &db, Book book);

} // namespace Seal
