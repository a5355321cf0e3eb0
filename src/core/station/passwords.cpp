/*
 * Hashes and checks passwords in libsodium's password-hash string form, both on the numeric form
 * of what was typed rather than on the text itself.
 */
#include "core/station/passwords.h"

#include "core/base/numberfilter.h"

#include <sodium.h>

#include <cmath>

namespace Passwords {
namespace {

bool ready()
{
    // sodium_init() runs once per process; a failure is remembered and makes every later hash or
    // check fail.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

} // namespace

QString numericForm(const QString &typed)
{
    const double value = NumberFilter::NumericValue(typed);
    if (value == 0)
        return QStringLiteral("0"); // also "-0"
    // Whole values below 1e15 are printed as plain digits, so "0042" gives "42"; other values,
    // such as 1e20, are printed with 17 significant digits.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 17);
}

Result<QString> hash(const QString &typed)
{
    const auto failed = [] { return Failure::io(QStringLiteral("The password could not be hashed")); };
    if (!ready())
        return failed();
    const QByteArray secret = numericForm(typed).toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.constData(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return failed();
    return QString::fromLatin1(out);
}

bool matches(const QString &typed, const QString &stored)
{
    // A stored value that is not in the Argon2 string form never matches, whatever was typed.
    if (!ready() || !stored.startsWith(QLatin1String("$argon2")))
        return false;
    const QByteArray secret = numericForm(typed).toUtf8();
    const QByteArray encoded = stored.toLatin1();
    return crypto_pwhash_str_verify(encoded.constData(), secret.constData(), secret.size()) == 0;
}

} // namespace Passwords
