#pragma once

#include <QString>

class RecordSet;

// The parts of logging in that need no screen.
namespace Login {

// Whether the typed password is the one stored in the user's row.
bool passwordMatches(const QString &typed, const RecordSet &userRow);

} // namespace Login
