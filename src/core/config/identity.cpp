/*
 * Names the running build: the version compiled in as WEIGHBRIDGE_VERSION and a short SHA-256 of
 * the executable file, computed through libsodium.
 */
#include "core/config/identity.h"

#include "core/config/settings.h"

#include <QCoreApplication>
#include <QFile>

#include <sodium.h>

using namespace Qt::StringLiterals;

namespace Identity {

const Setting<QString> makerAddress("About/WebAddress", u"https://weighbridge.example"_s);

QString version()
{
    return QString::fromLatin1(WEIGHBRIDGE_VERSION);
}

QString executableHash()
{
    // Held in a static so that it is computed once per process, since hashing reads the whole
    // executable.
    static const QString hash = [] {
        QFile file(QCoreApplication::applicationFilePath());
        if (sodium_init() < 0 || !file.open(QIODevice::ReadOnly))
            return u"?"_s;
        crypto_hash_sha256_state state;
        crypto_hash_sha256_init(&state);
        while (!file.atEnd()) {
            // Read in 1 MiB blocks; an empty read ends the loop, so a read error cannot spin it.
            const QByteArray block = file.read(1 << 20);
            if (block.isEmpty())
                break;
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(block.constData()),
                                      size_t(block.size()));
        }
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256_final(&state, digest);
        // Six digest bytes make the 12 hex digits.
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), 6).toHex());
    }();
    return hash;
}

QString text()
{
    return u"Weighbridge %1 (%2)"_s.arg(version(), executableHash());
}

} // namespace Identity
