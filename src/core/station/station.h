#pragma once

#include "core/base/result.h"
#include "core/indicator/framereader.h"
#include "core/indicator/serialsettings.h"
#include "core/store/journal.h"

#include <QString>
#include <cstdint>
#include <memory>

class LiveWeight;
class RecordSet;
namespace StationSettings {
struct Values;
}

// Who seals this station's books and whether it can now: the main window shows
// the short text, administrators are told the whole one when it is lost.
struct SealStanding
{
    enum class Level { Held, OwnKey, Lost };
    Level level = Level::Lost;
    QString shortText;
    QString text;
};

// The person logged in: made from the user's row at login, handed to every screen
// opened after it, never saved.
struct User
{
    QString CurrentUserName;
    int32_t CurrentUserId = 0;
    bool IsAdmin = false;
    // 1 or 0 from the user's row; 255 for an administrator. Held when not 0.
    uint8_t CanEnterWeight = 0;
    uint8_t CanEditRecords = 0;
    uint8_t CanDeleteRecords = 0;

    // Name, key and permissions of the row (255 each for an administrator).
    static User fromRow(const RecordSet &userRow);
};

// This program's place in the office: its databases, its name, its indicator's line
// and profile, and the live weight read from it. Made once at start and handed to
// every screen; it outlives them all.
class Station
{
public:
    Station();
    ~Station();
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    QString DbConnectionString;
    QString IndicatorDbConnectionString;
    // Station/Name in weighbridge.ini, else the host name.
    QString name;

    // The line texts of the settings row: "1".."25", rate, "n"/"E"/"O", bits.
    SerialSettings::PortTexts port;
    // The active profile's frame values and its name, as the weighing log records it.
    FrameRule frame;
    QString IndicatorName;

    // The station's connections and name as the program's settings give them.
    static std::unique_ptr<Station> fromSettings();

    // Reads the station's port, line settings and profile (or the shared ones while
    // it has none of its own). Fails when there is no row, or (refused) when a value
    // does not fit a byte; what was taken before stays.
    Result<void> load();
    Result<void> apply(const StationSettings::Values &values);

    // The profile and its frame values, as a weighing's log row names them.
    QString profileText() const;
    Journal::Source sourceOf(const QByteArray &bytes) const { return {bytes, profileText()}; }
    // Who writes through this station's connection when user is logged in.
    Journal::Actor actor(const User &user) const { return {user.CurrentUserId, user.CurrentUserName, name}; }

    // Asks the database's sealing authority; a key made this run for a log that had
    // rows is a loss too.
    SealStanding sealStanding() const;

    // The reader of this station's indicator, made at first use; it lives as long as
    // the station.
    LiveWeight &liveWeight();
    // Opens the line of port with the frame rule; a failure when it cannot be opened
    // now (the reader keeps trying).
    Result<void> openScale();
    // Lets the line go (the indicator wizard takes it) until openScale() again.
    void closeScale();

private:
    std::unique_ptr<LiveWeight> m_liveWeight;
};
