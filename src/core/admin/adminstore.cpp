/*
 * Writes the admin screen's edits: user rows, a user's own password, and this station's port and
 * indicator settings. Passwords are hashed before they reach a row. Flags are stored as -1 or 0.
 * Failures come back as a Result pairing one of the screen's stock texts with the database's
 * error. saveUser and changePassword write through a RecordSet the caller has opened on the row.
 * savePortChoice loads the station's stored values, overlays the choice on them and writes them
 * back.
 */
#include "core/admin/adminstore.h"

#include "core/texts/admin.h"
#include "core/station/passwords.h"
#include "core/station/useraccounts.h"
#include "core/indicator/stationsettings.h"
#include "core/store/recordset.h"
#include "core/store/schema.h"

using namespace Qt::StringLiterals;

namespace AdminStore {
namespace {

// A true flag is stored as -1 and a false one as 0.
int yesNo(bool value)
{
    return value ? -1 : 0;
}

// These stock failure texts are fetched once and then shared by every call.
const QString userNotSaved = Texts::Admin::UserNotSaved.str();
const QString passwordNotSaved = Texts::Admin::PasswordNotSaved.str();
const QString portNotSaved = Texts::Admin::PortFailed.str();

// Cancels the pending edit before returning. An empty database error is replaced by a generic
// sentence.
QString failed(RecordSet &recordSet, const QString &error)
{
    recordSet.cancelUpdate();
    return error.isEmpty() ? u"The row could not be written"_s : error;
}

} // namespace

// A name is always required. A password is required only on an add, and an edit with an empty
// password leaves the stored hash untouched.
Result<void> saveUser(RecordSet &users, const UserFields &fields)
{
    const bool adding = users.isAdding();
    if (fields.name.isEmpty() || (adding && fields.password.isEmpty()))
        return Failure::refused(Texts::Admin::UserFieldsMissing.str());
    QString hashed;
    if (!fields.password.isEmpty()) {
        auto made = Passwords::hash(fields.password);
        if (!made)
            return Failure::io(userNotSaved, made.failure().text);
        hashed = std::move(made).value();
    }
    // The chain stops at the first setValue that fails, and update() is then skipped.
    bool ok = users.setValue(u"karbarname", fields.name) && users.setValue(u"EnterWeight", yesNo(fields.enterWeight))
        && users.setValue(u"EditRecord", yesNo(fields.editRecord))
        && users.setValue(u"DeleteRecord", yesNo(fields.deleteRecord));
    // admin is set to 0 only on a new row, so an edit never changes a user's admin flag.
    if (ok && adding)
        ok = users.setValue(u"admin", 0);
    if (ok && !hashed.isEmpty())
        ok = users.setValue(u"password", hashed);
    ok = ok && users.update();
    if (ok)
        return {};
    // The error is read before cancelUpdate runs on an edit.
    const QString error = users.errorString();
    if (!adding)
        users.cancelUpdate();
    // A failed add stays pending, so the user can correct it or cancel.
    if (error == Schema::noFreeKeyMessage())
        return Failure::refused(UserAccounts::noFreeKeyText(), error);
    return Failure::io(userNotSaved, error);
}

// Counts the existing keys that fall inside the table's key range. Without a range it answers
// false.
Result<bool> userKeysExhausted(const QString &connectionText)
{
    RecordSet users;
    if (!users.open(connectionText, SqlText("select karbarid from tblkarbar")))
        return Failure::io(userNotSaved, users.errorString());
    const auto range = Schema::keyRangeOf(u"tblkarbar"_s);
    if (!range)
        return false;
    int inRange = 0;
    for (bool more = users.moveFirst(); more; more = users.moveNext()) {
        const int key = users.value(u"karbarid").toInt();
        // Keys outside the range are ignored. For example, with range 1..50, fifty keys inside it
        // mean the range is exhausted.
        if (key >= range->first && key <= range->second)
            ++inRange;
    }
    return inRange >= range->second - range->first + 1;
}

Result<void> changePassword(RecordSet &ownRow, const QString &typed)
{
    // Without a current row there is nothing to write, and that is reported as a changed-data
    // failure.
    if (!ownRow.hasCurrent())
        return Failure::changed(passwordNotSaved, u"The user's row is missing"_s);
    const auto hashed = Passwords::hash(typed);
    if (!hashed)
        return Failure::io(passwordNotSaved, hashed.failure().text);
    // A failed write goes through failed(), which cancels the pending edit.
    if (!ownRow.setValue(u"password", *hashed) || !ownRow.update())
        return Failure::io(passwordNotSaved, failed(ownRow, ownRow.errorString()));
    return {};
}

Result<void> savePortChoice(const QString &connection, const QString &station, RecordSet &profiles,
                            const QString &indicatorConnection, const PortChoice &choice, const Journal::Actor &actor)
{
    // An empty choice writes nothing and counts as success.
    if (choice.isEmpty())
        return {};
    // The stored values are loaded first so that fields the choice leaves empty keep what was
    // saved.
    const auto loaded = StationSettings::load(connection, station);
    if (!loaded)
        return Failure::io(portNotSaved, loaded.failure().text);
    StationSettings::Values values = loaded->values;
    // Choosing an indicator requires both a profile number and an existing profile row. Either one
    // missing is a refusal.
    if (!choice.indicatorText.isEmpty()) {
        if (!choice.profileId)
            return Failure::refused(portNotSaved, u"No indicator profile is named "_s + choice.indicatorText);
        if (!profiles.open(indicatorConnection, SqlText("select * from TblIndicators   where id=", *choice.profileId)))
            return Failure::io(portNotSaved, profiles.errorString());
        if (!profiles.hasCurrent())
            return Failure::refused(portNotSaved,
                                    u"No indicator profile has the number "_s + QString::number(*choice.profileId));
        values.indicatorName = choice.indicatorText;
        // Each entry pairs a profile column with the station field it fills.
        const struct
        {
            const char16_t *from;
            QVariant StationSettings::Values::*to;
        } copies[] = {{u"ID", &StationSettings::Values::indicatorId},
                      {u"StartWeight", &StationSettings::Values::startWeight},
                      {u"CountNum", &StationSettings::Values::countNum},
                      {u"Sign", &StationSettings::Values::endCode},
                      {u"CountByte", &StationSettings::Values::countByte},
                      {u"Reverse", &StationSettings::Values::reverse},
                      {u"StartCode", &StationSettings::Values::startCode},
                      {u"SignByte", &StationSettings::Values::signByte},
                      {u"SignMask", &StationSettings::Values::signMask}};
        for (const auto &c : copies) {
            // A missing column or an invalid value becomes 0, so a field is never left holding an
            // older profile's value.
            const QVariant value = profiles.hasColumn(c.from) ? profiles.value(c.from) : QVariant(0);
            values.*c.to = value.isValid() ? value : QVariant(0);
        }
    }
    const struct
    {
        const QString &text;
        QString StationSettings::Values::*to;
    } lines[] = {{choice.baudRate, &StationSettings::Values::baudRate},
                 {choice.parity, &StationSettings::Values::parity},
                 {choice.dataBits, &StationSettings::Values::dataBits},
                 {choice.stopBits, &StationSettings::Values::stopBits},
                 {choice.port, &StationSettings::Values::port}};
    // Only the line fields that were given are overwritten. For example, baud "9600" with an empty
    // parity changes the baud alone.
    for (const auto &l : lines) {
        if (!l.text.isEmpty())
            values.*l.to = l.text;
    }
    const auto saved = StationSettings::write(connection, station, values, actor);
    if (!saved)
        return Failure::io(portNotSaved, saved.failure().text);
    return {};
}

QString lineSettingsText(const StationSettings::Values &values)
{
    // For example, "9600", "None", "8" and "1" give "9600,None,8,1". The port is not included.
    return values.baudRate + u',' + values.parity + u',' + values.dataBits + u',' + values.stopBits;
}

} // namespace AdminStore
