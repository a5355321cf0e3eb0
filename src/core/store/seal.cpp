/*
 * Keeps the installation's sealing key and computes the chained HMAC-SHA-256 that seals each row.
 * The key sits in a process-wide static that setInstallationKey fills, and that call also installs
 * a KeyFileAuthority as the local authority, or clears it. Each value passes through canonical and
 * is framed by appendField into a message. Sealer then hashes the framed previous MAC and that
 * message, starting from a keyed state it prepares once. loadOrMakeKey creates the key file
 * exclusively, so runs starting together settle on one key.
 */
#include "core/store/seal.h"
#include "core/store/sealauthority.h"

#include "core/config/apppaths.h"
#include "core/base/filerights.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sodium.h>

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Seal {
namespace {

QByteArray &currentKey()
{
    static QByteArray key;
    return key;
}

} // namespace

QString keyFile()
{
    return AppPaths::dataFolder() + u"/seal.key"_s;
}

Result<QByteArray> loadKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure::io(file.errorString() + u": "_s + path);
    // The file holds the key as hex text, and trimmed drops the newline loadOrMakeKey writes. A
    // wrong decoded length is refused, so an empty or cut-short file fails instead of giving a
    // short key.
    const QByteArray key = QByteArray::fromHex(file.readAll().trimmed());
    if (key.size() != KeyBytes)
        return Failure::io(u"Not a sealing key: "_s + path);
    return key;
}

Result<QByteArray> loadOrMakeKey(const QString &path, bool *made)
{
    *made = false;
    if (QFile::exists(path))
        return loadKey(path);
    // randombytes_buf is only used after sodium_init has succeeded.
    if (sodium_init() < 0)
        return Failure::io(u"The cryptography library cannot start"_s);
    QByteArray key(KeyBytes, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    const QByteArray text = key.toHex() + '\n';
    // Created with the owner's rights only (and a sharing group's), and never over a
    // key another run made a moment ago.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                          FileRights::fileMode());
    if (fd < 0) {
        // Another run created the file between the exists check and open; reading its key keeps
        // both runs on one key.
        if (errno == EEXIST)
            return loadKey(path);
        return Failure::io(QString::fromLocal8Bit(strerror(errno)) + u": "_s + path);
    }
    // fsync makes the key reach disk before any row is sealed with it. A short write removes the
    // file, so the next run makes a new key instead of failing on a broken one.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        QFile::remove(path);
        return Failure::io(u"Cannot write the sealing key: "_s + path);
    }
    // Rights are fitted again only when a sharing group is set. If that fails, the written file
    // stays and *made stays false.
    if (!FileRights::sharedGroup().isEmpty()) {
        if (const auto fitted = FileRights::apply(path, false); !fitted)
            return fitted.failure();
    }
    *made = true;
    return key;
}

QByteArray installationKey()
{
    return currentKey();
}

void setInstallationKey(const QByteArray &key)
{
    currentKey() = key;
    // An empty key leaves no local authority, so authorityOf returns nullptr unless the server
    // supplies one.
    setLocalAuthority(key.isEmpty() ? nullptr : std::make_shared<KeyFileAuthority>(key));
}

QByteArray canonical(const QVariant &value)
{
    // Null and invalid values both seal as empty text, the same as an empty string or byte array.
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return value.toByteArray();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A value such as 3.0 gives "3", so a number read back as a double seals like the integer
        // written. 0.1 gives "0.10000000000000001". The 9e15 bound keeps the cast within the
        // integers a double holds exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15)
            return QByteArray::number(qint64(d));
        return QByteArray::number(d, 'g', 17);
    }
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    default:
        return value.toString().toUtf8();
    }
}

Sealer::Sealer(const QByteArray &key) : m_keyed(int(sizeof(crypto_auth_hmacsha256_state)), Qt::Uninitialized)
{
    // m_keyed is raw bytes sized to the libsodium state, and init writes the key-derived state
    // into it once.
    auto *state = reinterpret_cast<crypto_auth_hmacsha256_state *>(m_keyed.data());
    crypto_auth_hmacsha256_init(state, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
}

void appendField(QByteArray &out, const QByteArray &field)
{
    const quint32 size = quint32(field.size());
    // The low byte comes first, so a size of 300 gives the bytes 2C 01 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((size >> shift) & 0xff));
    out.append(field);
}

QByteArray message(const QVariantList &fields)
{
    QByteArray out;
    out.reserve(256);
    for (const QVariant &field : fields)
        appendField(out, canonical(field));
    return out;
}

QString Sealer::mac(const QString &previousMac, const QVariantList &fields) const
{
    return macOfMessage(previousMac, message(fields));
}

QString Sealer::macOfMessage(const QString &previousMac, const QByteArray &fields) const
{
    QByteArray previous;
    // The previous MAC is framed like a field. The first row, with an empty previous MAC,
    // contributes four zero bytes.
    appendField(previous, previousMac.toLatin1());
    crypto_auth_hmacsha256_state state;
    // Each MAC starts from a copy of the keyed state, so the Sealer stays const and can be used
    // for any number of rows.
    std::memcpy(&state, m_keyed.constData(), sizeof state);
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char *>(previous.constData()),
                                  size_t(previous.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char *>(fields.constData()),
                                  size_t(fields.size()));
    unsigned char out[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_final(&state, out);
    // 32 bytes give 64 lower-case hex characters, the form compared in failing and stored in Mac.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

QString mac(const QByteArray &key, const QString &previousMac, const QVariantList &fields)
{
    return Sealer(key).mac(previousMac, fields);
}

} // namespace Seal
