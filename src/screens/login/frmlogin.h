#pragma once

#include "core/store/recordset.h"

#include <QDialog>

#include <cstdint>
#include <memory>

namespace Ui {
class FrmLogin;
}
class RecordSetModel;

// The first screen: choose a user, type the numeric password, log in. Opened again
// from the main window to change the user.
class FrmLogin : public QDialog
{
    Q_OBJECT

public:
    explicit FrmLogin(QWidget *parent = nullptr);
    ~FrmLogin() override;

    // Builds the connection texts, lists the users and loads the settings row into
    // the session. False (after its message) when the database cannot be read.
    bool load();

    RecordSet Adodc1; // users

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseUser(int index);
    void logIn();
    // The key of the user named in the list, if the text names one.
    std::optional<uint8_t> chosenKey() const;

    std::unique_ptr<Ui::FrmLogin> ui;
    RecordSetModel *m_users = nullptr;
    uint8_t SelectedUserKey = 0;
};
