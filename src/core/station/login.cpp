#include "core/station/login.h"

#include "core/station/passwords.h"
#include "core/station/sessionstate.h"
#include "core/indicator/stationsettings.h"
#include "core/store/recordset.h"
#include "core/base/numberfilter.h"

#include <cmath>
#include <optional>

namespace Login {
namespace {

std::optional<uint8_t> toByte(const QVariant &stored)
{
    const double value = std::round(NumberFilter::NumericValue(stored.toString()));
    if (!(value >= 0 && value <= 255))
        return std::nullopt;
    return uint8_t(value);
}

uint8_t flag(const RecordSet &row, QStringView column)
{
    return uint8_t(std::min(255.0, std::fabs(row.number(column))));
}

} // namespace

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
    state.PortNumberText = values.port;
    state.BaudRateText = values.baudRate;
    state.ParityText = values.parity;
    state.DataBitsText = values.dataBits;
    state.StopBitsText = values.stopBits;
    state.IndicatorName = values.indicatorName;
    const struct
    {
        const char *column;
        const QVariant &stored;
        uint8_t SessionState::*member;
    } bytes[] = {{"SW", values.startWeight, &SessionState::WeightStart},
                 {"CN", values.countNum, &SessionState::WeightLength},
                 {"Sgn", values.endCode, &SessionState::FrameEndCode},
                 {"CountByte", values.countByte, &SessionState::MinimumFrameLength},
                 {"Reverse", values.reverse, &SessionState::ReverseFlag},
                 {"StartCode", values.startCode, &SessionState::FrameStartCode},
                 {"SignByte", values.signByte, &SessionState::SignBytePosition},
                 {"SignMask", values.signMask, &SessionState::SignMask}};
    for (const auto &b : bytes) {
        const auto value = toByte(b.stored);
        if (!value) {
            *error = QStringLiteral("Settings value %1 does not fit a byte").arg(QLatin1StringView(b.column));
            return false;
        }
        state.*b.member = *value;
    }
    return true;
}

bool loadStation(SessionState &state, const QString &connection, const QString &station, QString *error)
{
    const auto loaded = StationSettings::load(connection, station, error);
    return loaded && copySettings(state, loaded->values, error);
}

bool passwordMatches(const QString &typed, const RecordSet &userRow)
{
    return userRow.hasCurrent() && Passwords::matches(typed, userRow.text(u"password"));
}

void applyUser(SessionState &state, const RecordSet &userRow)
{
    state.CurrentUserName = userRow.text(u"karbarname");
    state.CurrentUserId = userRow.value(u"karbarid").toInt();
    state.CanEnterWeight = flag(userRow, u"EnterWeight");
    state.CanEditRecords = flag(userRow, u"EditRecord");
    state.CanDeleteRecords = flag(userRow, u"DeleteRecord");
    state.IsAdmin = flag(userRow, u"admin") == 1;
    if (state.IsAdmin) {
        state.CanEnterWeight = 255;
        state.CanEditRecords = 255;
        state.CanDeleteRecords = 255;
    }
}

} // namespace Login
