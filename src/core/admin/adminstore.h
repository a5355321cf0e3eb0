#pragma once

#include "core/base/result.h"
#include "core/store/journal.h"

#include <QString>

#include <optional>

class RecordSet;
namespace StationSettings {
struct Values;
}

// The writes of the settings screen, without a screen: user accounts, the user's
// own password, and the station's port and indicator choice. A failed write leaves
// no pending change, except an account being added (see saveUser).
namespace AdminStore {

struct UserFields
{
    QString name;
    QString password; // as typed; empty keeps the stored one of an existing account
    bool enterWeight = false;
    bool editRecord = false;
    bool deleteRecord = false;
};

// Writes the row being added (users.isAdding()) or the current row. A new account
// needs a name and a password; an existing one needs a name (Refused otherwise, as
// when every user number is taken). A failed add stays pending, so the user can
// correct it or cancel.
Result<void> saveUser(RecordSet &users, const UserFields &fields);

// Whether every user number is taken, so no account can be added.
Result<bool> userKeysExhausted(const QString &connectionText);

// Stores the numeric form of `typed`, hashed, as the password of the row.
Result<void> changePassword(RecordSet &ownRow, const QString &typed);

struct PortChoice
{
    QString indicatorText;            // the indicator box
    std::optional<qint64> profileId;  // the profile that text names, if any
    QString baudRate;
    QString parity;
    QString dataBits;
    QString stopBits;
    QString port;

    bool isEmpty() const
    {
        return indicatorText.isEmpty() && baudRate.isEmpty() && parity.isEmpty() && dataBits.isEmpty()
            && stopBits.isEmpty() && port.isEmpty();
    }
};

// Writes the choice into the station's row (added from the shared values when the
// station has none): the profile's name, key and frame values when the indicator
// box is not empty (looked up through `profiles` on the indicator database), and
// each non-empty line setting. Nothing is written when the profile cannot be found.
Result<void> savePortChoice(const QString &connection, const QString &station, RecordSet &profiles,
                            const QString &indicatorConnection, const PortChoice &choice,
                            const Journal::Actor &actor = Journal::programActor());

// "9600,n,8,1": baud rate, parity, data bits and stop bits.
QString lineSettingsText(const StationSettings::Values &values);

} // namespace AdminStore
