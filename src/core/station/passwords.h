#pragma once

#include <QString>

// Passwords are kept as salted Argon2id hashes of their numeric form, so that
// "0042" and "42" are one password and an empty password is 0.
namespace Passwords {

// The numeric form of a typed password: its numeric value in plain digits.
QString numericForm(const QString &typed);
// Empty on failure (out of memory).
QString hash(const QString &typed);
bool matches(const QString &typed, const QString &stored);

} // namespace Passwords
