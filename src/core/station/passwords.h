#pragma once

#include "core/base/result.h"

#include <QString>

// Passwords are kept as salted Argon2id hashes of their numeric form, so that
// "0042" and "42" are one password and an empty password is 0.
namespace Passwords {

// The numeric form of a typed password: its numeric value in plain digits.
QString numericForm(const QString &typed);
// Fails as Io when the hashing library cannot start or runs out of memory.
Result<QString> hash(const QString &typed);
bool matches(const QString &typed, const QString &stored);

} // namespace Passwords
