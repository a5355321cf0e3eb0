#pragma once

#include "core/base/result.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

// The installation's sealing key and the MACs that chain the weighing log and the
// audit trail. The key is a file of its own, never in the database, so a copy of
// the database alone cannot forge a row.
namespace Seal {

constexpr int KeyBytes = 32;

// Data/seal.key in the current program folder.
QString keyFile();

// Reads the key; fails when the file is missing or not a key.
[[nodiscard]] Result<QByteArray> loadKey(const QString &path);
// Reads the key, making a new one first when there is none (*made tells which).
// A new file is readable and writable by its owner only.
[[nodiscard]] Result<QByteArray> loadOrMakeKey(const QString &path, bool *made);

// The key the program seals with for this run (set at start-up; empty before);
// setting one makes it this program's sealing authority, an empty one leaves none.
QByteArray installationKey();
void setInstallationKey(const QByteArray &key);

// The text a value is sealed as, the same whether it is about to be written or
// has been read back: integral numbers without a fraction, bytes as they are.
QByteArray canonical(const QVariant &value);

// Appends `field` behind its 4-byte little-endian length: how sealed fields (and a
// row's digest) are framed, so no field can run into the next.
void appendField(QByteArray &out, const QByteArray &field);

// The fields as they are sealed after the previous MAC: each one's canonical text
// behind its 4-byte little-endian length. A sealing service is sent these bytes.
QByteArray message(const QVariantList &fields);

// HMAC-SHA-256 over the previous row's MAC and the fields, as lower-case hex.
QString mac(const QByteArray &key, const QString &previousMac, const QVariantList &fields);

// The same MAC for many rows under one key: the key's part of the work is done once.
class Sealer
{
public:
    explicit Sealer(const QByteArray &key);
    QString mac(const QString &previousMac, const QVariantList &fields) const;
    // The same over fields already made into a message().
    QString macOfMessage(const QString &previousMac, const QByteArray &message) const;

private:
    QByteArray m_keyed; // the HMAC state after the key, copied for every row
};

} // namespace Seal
