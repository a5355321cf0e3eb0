/*
 * Turns stored rows into what a running station uses. User::fromRow() reads a user's rights. A
 * Station is built from the startup connection texts; load() then reads its station settings, and
 * apply() turns them into the serial port and the frame rule that its LiveWeight is opened with.
 * sealStanding() reports who seals the weighing log on the business database and why sealing is
 * lost when it is.
 */
#include "core/station/station.h"

#include "core/base/numberfilter.h"
#include "core/indicator/liveweight.h"
#include "core/indicator/stationsettings.h"
#include "core/station/startup.h"
#include "core/store/connection.h"
#include "core/store/recordset.h"
#include "core/store/sealauthority.h"
#include "core/texts/station.h"

#include <cmath>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<uint8_t> toByte(const QVariant &stored)
{
    // The stored text is read as a number and rounded, so "12.6" gives 13. A NaN fails both
    // comparisons and is refused, like 256 or -1.
    const double value = std::round(NumberFilter::NumericValue(stored.toString()));
    if (!(value >= 0 && value <= 255))
        return std::nullopt;
    return uint8_t(value);
}

uint8_t flag(const RecordSet &row, QStringView column)
{
    // The sign is dropped and values stop at 255, so -1 reads as 1 and 300 as 255.
    return uint8_t(std::min(255.0, std::fabs(row.number(column))));
}

} // namespace

User User::fromRow(const RecordSet &userRow)
{
    User user;
    user.CurrentUserName = userRow.text(u"karbarname");
    user.CurrentUserId = userRow.value(u"karbarid").toInt();
    user.CanEnterWeight = flag(userRow, u"EnterWeight");
    user.CanEditRecords = flag(userRow, u"EditRecord");
    user.CanDeleteRecords = flag(userRow, u"DeleteRecord");
    // Only an admin column worth exactly 1 after that rule (so -1 counts too) makes an
    // administrator, whose three rights then become 255.
    user.IsAdmin = flag(userRow, u"admin") == 1;
    if (user.IsAdmin) {
        user.CanEnterWeight = 255;
        user.CanEditRecords = 255;
        user.CanDeleteRecords = 255;
    }
    return user;
}

Station::Station() = default;
Station::~Station() = default;

std::unique_ptr<Station> Station::fromSettings()
{
    auto station = std::make_unique<Station>();
    station->DbConnectionString = Startup::businessConnection();
    station->IndicatorDbConnectionString = Startup::indicatorsConnection();
    station->name = Journal::stationName();
    return station;
}

Result<void> Station::load()
{
    // Needs the connection and name that fromSettings() sets. When the settings cannot be read,
    // the port and frame stay as they were.
    const auto loaded = StationSettings::load(DbConnectionString, name);
    if (!loaded)
        return loaded.failure();
    return apply(loaded->values);
}

Result<void> Station::apply(const StationSettings::Values &values)
{
    port = {values.port, values.baudRate, values.parity, values.dataBits, values.stopBits};
    IndicatorName = values.indicatorName;
    // Each entry ties a settings value to the FrameRule byte it fills, through a pointer to
    // member; the column name is used only in the refusal text.
    const struct
    {
        const char *column;
        const QVariant &stored;
        uint8_t FrameRule::*member;
    } bytes[] = {{"SW", values.startWeight, &FrameRule::weightStart},
                 {"CN", values.countNum, &FrameRule::weightLength},
                 {"Sgn", values.endCode, &FrameRule::endCode},
                 {"CountByte", values.countByte, &FrameRule::minimumLength},
                 {"Reverse", values.reverse, &FrameRule::reverseFlag},
                 {"StartCode", values.startCode, &FrameRule::startCode},
                 {"SignByte", values.signByte, &FrameRule::signPosition},
                 {"SignMask", values.signMask, &FrameRule::signMask}};
    for (const auto &b : bytes) {
        const auto value = toByte(b.stored);
        if (!value)
            return Failure::refused(u"Settings value %1 does not fit a byte"_s.arg(QLatin1StringView(b.column)));
        frame.*b.member = *value;
    }
    return {};
}

SealStanding Station::sealStanding() const
{
    using Level = SealStanding::Level;
    const auto lost = [](const QString &why) {
        return SealStanding{Level::Lost, Texts::Station::SealLost.str(), say(Texts::Station::SealLostText, why).words};
    };
    QString error;
    // The checks run in order (the database, an authority for it, its readiness), and the first
    // that fails reports Lost with its reason.
    QSqlDatabase db = Store::database(DbConnectionString, &error);
    if (!db.isOpen())
        return lost(error);
    Seal::Authority *authority = Seal::authorityOf(db);
    if (!authority)
        return lost(Texts::Station::NoSealing.str());
    if (const Result<void> ready = authority->ready(db); !ready)
        return lost(ready.failure().text);
    // A key remade this run for a log that had rows outranks a ready authority: the earlier key
    // was lost.
    if (Startup::keyRemade())
        return {Level::Lost, Texts::Station::SealLost.str(), Texts::Station::KeyRemadeText.str()};
    switch (authority->kind()) {
    case Seal::Authority::Kind::KeyFile:
        return {Level::OwnKey, Texts::Station::SealedByOwnKey.str(), Texts::Station::SealedByOwnKeyText.str()};
    case Seal::Authority::Kind::Sealer:
        return {Level::Held, Texts::Station::SealedByService.str(), Texts::Station::SealedByService.str()};
    case Seal::Authority::Kind::Server:
        return {Level::Held, Texts::Station::SealedByServer.str(), Texts::Station::SealedByServer.str()};
    }
    // Reached only for an authority kind the switch does not list.
    return lost({});
}

QString Station::profileText() const
{
    // The profile name, then the eight frame bytes in the order apply() fills them.
    return u"%1 [%2, %3, %4, %5, %6, %7, %8, %9]"_s.arg(IndicatorName)
        .arg(frame.weightStart)
        .arg(frame.weightLength)
        .arg(frame.endCode)
        .arg(frame.minimumLength)
        .arg(frame.reverseFlag)
        .arg(frame.startCode)
        .arg(frame.signPosition)
        .arg(frame.signMask);
}

LiveWeight &Station::liveWeight()
{
    // Made on first use and kept for the station's life, so openScale() and closeScale() act on
    // the same object.
    if (!m_liveWeight) {
        m_liveWeight = std::make_unique<LiveWeight>();
        m_liveWeight->setObjectName(u"LiveWeight"_s);
    }
    return *m_liveWeight;
}

Result<void> Station::openScale()
{
    // Opens with the port and frame as last applied, so load() comes first.
    return liveWeight().open(port, frame);
}

void Station::closeScale()
{
    liveWeight().close();
}
