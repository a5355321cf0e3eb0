#include "core/station/useraccounts.h"

#include "core/station/passwords.h"
#include "core/store/recordset.h"
#include "core/store/schema.h"

namespace UserAccounts {
namespace {

int yesNo(bool value)
{
    return value ? -1 : 0;
}

} // namespace

QString noFreeKeyText()
{
    return QStringLiteral("ظرفيت کاربران پر است: شماره هاي 1 تا 255 همه به کار رفته اند. "
                          "براي افزودن کاربر جديد، نخست يکي از کاربران را حذف کنيد.");
}

AddResult add(const QString &connectionText, const NewUser &user)
{
    AddResult result;
    if (user.name.trimmed().isEmpty()) {
        result.error = AddError::EmptyName;
        return result;
    }
    RecordSet users;
    if (!users.open(connectionText, SqlText("select * from tblkarbar"))) {
        result.error = AddError::Store;
        result.message = users.errorString();
        return result;
    }
    const auto range = Schema::keyRangeOf(QStringLiteral("tblkarbar"));
    if (range && users.recordCount() >= range->second - range->first + 1) {
        result.error = AddError::NoFreeKey;
        return result;
    }
    const QString hashed = Passwords::hash(user.password);
    if (hashed.isEmpty()) {
        result.error = AddError::Store;
        result.message = QStringLiteral("The password could not be hashed");
        return result;
    }
    users.addNew();
    const bool written = users.setValue(u"karbarname", user.name.trimmed()) && users.setValue(u"password", hashed)
        && users.setValue(u"admin", yesNo(user.admin)) && users.setValue(u"EnterWeight", yesNo(user.enterWeight))
        && users.setValue(u"EditRecord", yesNo(user.editRecord))
        && users.setValue(u"DeleteRecord", yesNo(user.deleteRecord)) && users.update();
    if (!written) {
        result.error = users.errorString() == Schema::noFreeKeyMessage() ? AddError::NoFreeKey : AddError::Store;
        result.message = users.errorString();
        return result;
    }
    result.key = users.value(u"karbarid").toInt();
    return result;
}

std::optional<bool> anyUser(const QString &connectionText, QString *error)
{
    RecordSet users;
    if (!users.open(connectionText, SqlText("select * from tblkarbar"))) {
        *error = users.errorString();
        return std::nullopt;
    }
    return !users.isEmpty();
}

} // namespace UserAccounts
