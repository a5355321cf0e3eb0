#pragma once

#include "core/base/result.h"
#include "core/store/journal.h"

#include <QString>

#include <optional>

// User accounts in tblkarbar. Keys fit a byte (the login keeps the chosen key in one).
namespace UserAccounts {

struct NewUser
{
    QString name;
    QString password; // as typed; stored hashed
    bool admin = false;
    bool enterWeight = false;
    bool editRecord = false;
    bool deleteRecord = false;
};

// Shown when every user number is taken.
QString noFreeKeyText();

// The new account's key. Refused with noFreeKeyText() when every key is taken, or
// when the name is blank; Io when the store fails.
Result<int> add(const QString &connectionText, const NewUser &user, const Journal::Actor &actor);
// Whether any account exists.
Result<bool> anyUser(const QString &connectionText);

// The older forms, for callers not yet moved to Result.
enum class AddError { None, NoFreeKey, EmptyName, Store };

struct AddResult
{
    int key = 0;
    AddError error = AddError::None;
    QString message; // detail for AddError::Store
    bool ok() const { return error == AddError::None; }
};

inline AddResult add(const QString &connectionText, const NewUser &user)
{
    const auto added = add(connectionText, user, Journal::programActor());
    if (added)
        return {*added, AddError::None, {}};
    const Failure &failure = added.failure();
    if (failure.kind != Failure::Kind::Refused)
        return {0, AddError::Store, failure.logText()};
    return {0, failure.text == noFreeKeyText() ? AddError::NoFreeKey : AddError::EmptyName, failure.logText()};
}
inline std::optional<bool> anyUser(const QString &connectionText, QString *error)
{
    const auto any = anyUser(connectionText);
    if (!any) {
        *error = any.failure().text;
        return std::nullopt;
    }
    return *any;
}

} // namespace UserAccounts
