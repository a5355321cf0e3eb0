#pragma once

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

enum class AddError { None, NoFreeKey, EmptyName, Store };

struct AddResult
{
    int key = 0;
    AddError error = AddError::None;
    QString message; // detail for AddError::Store
    bool ok() const { return error == AddError::None; }
};

// Shown when every user number is taken.
QString noFreeKeyText();

AddResult add(const QString &connectionText, const NewUser &user);
// Whether any account exists; nullopt when the table cannot be read.
std::optional<bool> anyUser(const QString &connectionText, QString *error);

} // namespace UserAccounts
