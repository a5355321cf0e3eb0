/*
 * Adds accounts to tblkarbar and tells whether any exist, each through its own RecordSet opened on
 * the whole table. add refuses a blank name, then a full key range, hashes the password, writes
 * the row and reads back the key the store gave it. A store failure is Io, except the store's
 * no-free-key message, which becomes the same refusal isNoFreeKey recognises.
 */
#include "core/station/useraccounts.h"

#include "core/texts/station.h"

#include "core/station/passwords.h"
#include "core/store/recordset.h"
#include "core/store/schema.h"

namespace UserAccounts {
namespace {

int yesNo(bool value)
{
    // Flags are stored as -1 for true and 0 for false.
    return value ? -1 : 0;
}

} // namespace

QString noFreeKeyText()
{
    return Texts::Station::NoFreeUserKey.str();
}

bool isNoFreeKey(const Failure &failure)
{
    // Both kind and text must match, so only refusals built with noFreeKeyText() count.
    return failure.kind == Failure::Kind::Refused && failure.text == noFreeKeyText();
}

Result<int> add(const QString &connectionText, const NewUser &user, const Journal::Actor &actor)
{
    if (user.name.trimmed().isEmpty())
        return Failure::refused(QStringLiteral("The user has no name"));
    RecordSet users;
    users.setActor(actor);
    if (!users.open(connectionText, SqlText("select * from tblkarbar")))
        return Failure::io(users.errorString());
    const auto range = Schema::keyRangeOf(QStringLiteral("tblkarbar"));
    // A key range of 1..255 holds 255 keys, so with 255 rows present the add is refused before
    // hashing or writing; with no range known, only the store decides.
    if (range && users.recordCount() >= range->second - range->first + 1)
        return Failure::refused(noFreeKeyText());
    const auto hashed = Passwords::hash(user.password);
    if (!hashed)
        return hashed.failure();
    users.addNew();
    const bool written = users.setValue(u"karbarname", user.name.trimmed()) && users.setValue(u"password", *hashed)
        && users.setValue(u"admin", yesNo(user.admin)) && users.setValue(u"EnterWeight", yesNo(user.enterWeight))
        && users.setValue(u"EditRecord", yesNo(user.editRecord))
        && users.setValue(u"DeleteRecord", yesNo(user.deleteRecord)) && users.update();
    if (!written) {
        // Another station may have taken the last free key since the count above.
        if (users.errorString() == Schema::noFreeKeyMessage())
            return Failure::refused(noFreeKeyText(), users.errorString());
        return Failure::io(users.errorString());
    }
    // The key is read after update(), from the row the store has just written.
    return users.value(u"karbarid").toInt();
}

Result<bool> anyUser(const QString &connectionText)
{
    RecordSet users;
    if (!users.open(connectionText, SqlText("select * from tblkarbar")))
        return Failure::io(users.errorString());
    return !users.isEmpty();
}

} // namespace UserAccounts
