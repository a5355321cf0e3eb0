#pragma once

#include <QString>

class RecordSet;
struct SessionState;
namespace StationSettings {
struct Values;
}

// The parts of logging in that need no screen.
namespace Login {

// Copies the settings row (port texts, then the active profile's frame values as
// bytes) into the session. False with *error when there is no row or a value does
// not fit a byte; what was copied before stays.
[[nodiscard]] bool copySettings(SessionState &state, RecordSet &settingsRow, QString *error);
[[nodiscard]] bool copySettings(SessionState &state, const StationSettings::Values &values, QString *error);

// Reads the station's port, line settings and profile (or the shared ones while it
// has none of its own) into the session, as copySettings does.
[[nodiscard]] bool loadStation(SessionState &state, const QString &connection, const QString &station,
                               QString *error);

// Whether the typed password is the one stored in the user's row.
bool passwordMatches(const QString &typed, const RecordSet &userRow);

// Copies the logged-in user into the session: name, key, permissions (255 each for
// an administrator).
void applyUser(SessionState &state, const RecordSet &userRow);

} // namespace Login
