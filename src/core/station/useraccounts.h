#pragma once

#include "core/base/result.h"
#include "core/store/journal.h"

#include <QString>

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
// Whether a failure is the refusal for every key taken, whichever write met it.
bool isNoFreeKey(const Failure &failure);

// The new account's key. Refused with noFreeKeyText() when every key is taken, or
// when the name is blank; Io when the store fails.
Result<int> add(const QString &connectionText, const NewUser &user, const Journal::Actor &actor);
// Whether any account exists.
Result<bool> anyUser(const QString &connectionText);

} // namespace UserAccounts
