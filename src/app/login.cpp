/*
 * Copies the station's serial-port and frame settings and the logged-in user's rights from
 * database rows into SessionState, and checks a typed password against the stored one.
 * copySettings stops at the first frame value that does not round into 0..255, or at once if there
 * is no row. applyUser turns permission numbers into byte flags and gives an administrator 255 for
 * each right.
 */
#include "app/login.h"

#include "app/passwords.h"
#include "app/sessionstate.h"
#include "store/recordset.h"

#include <cmath>
#include <optional>

namespace Login {
namespace {

// Rounds to the nearest whole number, then requires 0..255: 254.6 gives 255, while 255.5 rounds to
// 256 and is refused. NaN fails both comparisons and is refused.
std::optional<uint8_t> toByte(const RecordSet &row, QStringView column)
{
    const double value = std::round(row.number(column));
    if (!(value >= 0 && value <= 255))
        return std::nullopt;
    return uint8_t(value);
}

uint8_t flag(const RecordSet &row, QStringView column)
{
    // Takes the absolute value, caps it at 255 and drops the fraction: -1 gives 1, 300 gives 255,
    // and 2.7 gives 2.
    return uint8_t(std::min(255.0, std::fabs(row.number(column))));
}

} // namespace

bool copySettings(SessionState &state, RecordSet &settingsRow, QString *error)
{
    if (!settingsRow.hasCurrent()) {
        *error = QStringLiteral("The settings row is missing");
        return false;
    }
    state.PortNumberText = settingsRow.text(u"ComPort");
    state.BaudRateText = settingsRow.text(u"BaudRate");
    state.ParityText = settingsRow.text(u"Parity");
    state.DataBitsText = settingsRow.text(u"Databit");
    state.StopBitsText = settingsRow.text(u"Stopbit");
    state.IndicatorName = settingsRow.text(u"WIndicatorName");
    const struct
    {
        const char16_t *column;
        uint8_t SessionState::*member;
    } bytes[] = {{u"SW", &SessionState::WeightStart},
                 {u"CN", &SessionState::WeightLength},
                 {u"Sgn", &SessionState::FrameEndCode},
                 {u"CountByte", &SessionState::MinimumFrameLength},
                 {u"Reverse", &SessionState::ReverseFlag},
                 {u"StartCode", &SessionState::FrameStartCode},
                 {u"SignByte", &SessionState::SignBytePosition},
                 {u"SignMask", &SessionState::SignMask}};
    for (const auto &b : bytes) {
        const auto value = toByte(settingsRow, b.column);
        if (!value) {
            *error = QStringLiteral("Settings value %1 does not fit a byte").arg(QString::fromUtf16(b.column));
            return false;
        }
        // Fields written before a refused value stay set in state when copySettings returns false.
        state.*b.member = *value;
    }
    return true;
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
    // Only a value whose absolute value truncates to 1, such as 1, -1 or 1.9, makes an
    // administrator.
    state.IsAdmin = flag(userRow, u"admin") == 1;
    if (state.IsAdmin) {
        state.CanEnterWeight = 255;
        state.CanEditRecords = 255;
        state.CanDeleteRecords = 255;
    }
}

} // namespace Login
