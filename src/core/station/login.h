#pragma once

#include "core/indicator/framereader.h"
#include "core/indicator/serialsettings.h"
#include "core/store/journal.h"

#include <QString>

class RecordSet;
struct SessionState;
namespace StationSettings {
struct Values;
}

// The parts of logging in that need no screen.
namespace Login {

// Whether the typed password is the one stored in the user's row.
bool passwordMatches(const QString &typed, const RecordSet &userRow);

// Bridges for the screens that still read the shared session; they go with it.
[[nodiscard]] bool copySettings(SessionState &state, RecordSet &settingsRow, QString *error);
[[nodiscard]] bool copySettings(SessionState &state, const StationSettings::Values &values, QString *error);
[[nodiscard]] bool loadStation(SessionState &state, const QString &connection, const QString &station,
                               QString *error);
void applyUser(SessionState &state, const RecordSet &userRow);
SerialSettings::PortTexts portTexts(const SessionState &state);
FrameRule frameRule(const SessionState &state);
QString profileText(const SessionState &state);
Journal::Actor actor(const SessionState &state);

} // namespace Login
