#include "core/station/login.h"

#include "core/indicator/stationsettings.h"
#include "core/station/passwords.h"
#include "core/station/sessionstate.h"
#include "core/station/station.h"
#include "core/store/recordset.h"

namespace Login {

bool passwordMatches(const QString &typed, const RecordSet &userRow)
{
    return userRow.hasCurrent() && Passwords::matches(typed, userRow.text(u"password"));
}

bool copySettings(SessionState &state, RecordSet &settingsRow, QString *error)
{
    if (!settingsRow.hasCurrent()) {
        *error = QStringLiteral("The settings row is missing");
        return false;
    }
    return copySettings(state, StationSettings::fromRow(settingsRow), error);
}

bool copySettings(SessionState &state, const StationSettings::Values &values, QString *error)
{
    Station station;
    station.frame = frameRule(state);
    const bool applied = station.apply(values, error);
    state.PortNumberText = station.port.portNumber;
    state.BaudRateText = station.port.baudRate;
    state.ParityText = station.port.parity;
    state.DataBitsText = station.port.dataBits;
    state.StopBitsText = station.port.stopBits;
    state.IndicatorName = station.IndicatorName;
    state.WeightStart = station.frame.weightStart;
    state.WeightLength = station.frame.weightLength;
    state.FrameEndCode = station.frame.endCode;
    state.MinimumFrameLength = station.frame.minimumLength;
    state.ReverseFlag = station.frame.reverseFlag;
    state.FrameStartCode = station.frame.startCode;
    state.SignBytePosition = station.frame.signPosition;
    state.SignMask = station.frame.signMask;
    return applied;
}

bool loadStation(SessionState &state, const QString &connection, const QString &station, QString *error)
{
    const auto loaded = StationSettings::load(connection, station, error);
    return loaded && copySettings(state, loaded->values, error);
}

void applyUser(SessionState &state, const RecordSet &userRow)
{
    const User user = User::fromRow(userRow);
    state.CurrentUserName = user.CurrentUserName;
    state.CurrentUserId = user.CurrentUserId;
    state.IsAdmin = user.IsAdmin;
    state.CanEnterWeight = user.CanEnterWeight;
    state.CanEditRecords = user.CanEditRecords;
    state.CanDeleteRecords = user.CanDeleteRecords;
}

SerialSettings::PortTexts portTexts(const SessionState &s)
{
    return {s.PortNumberText, s.BaudRateText, s.ParityText, s.DataBitsText, s.StopBitsText};
}

FrameRule frameRule(const SessionState &s)
{
    return {s.WeightStart, s.WeightLength,   s.FrameEndCode,     s.MinimumFrameLength,
            s.ReverseFlag, s.FrameStartCode, s.SignBytePosition, s.SignMask};
}

QString profileText(const SessionState &s)
{
    Station station;
    station.IndicatorName = s.IndicatorName;
    station.frame = frameRule(s);
    return station.profileText();
}

Journal::Actor actor(const SessionState &s)
{
    return {s.CurrentUserId, s.CurrentUserName, Journal::stationName()};
}

} // namespace Login
