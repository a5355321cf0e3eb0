#pragma once

#include "core/station/station.h"
#include "core/store/recordset.h"

#include <QDialog>

#include <cstdint>
#include <memory>
#include <optional>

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
    // Start: a login opens the main window. ChangeUser: the main window asks, and
    // takes the user from loggedIn() once this screen is accepted.
    enum class Mode { Start, ChangeUser };

    FrmLogin(Station &station, Mode mode, QWidget *parent = nullptr);
    ~FrmLogin() override;

    // Lists the users and loads the station's settings row. False (after its
    // message) when the database cannot be read.
    bool load();

    // The user the last accepted login made.
    const std::optional<User> &loggedIn() const { return m_user; }

    RecordSet Adodc1; // users

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void chooseUser(int index);
    void logIn();
    // The key of the user named in the list, if the text names one.
    std::optional<uint8_t> chosenKey() const;

    Station &m_station;
    const Mode m_mode;
    std::optional<User> m_user;
    std::unique_ptr<Ui::FrmLogin> ui;
    RecordSetModel *m_users = nullptr;
    uint8_t SelectedUserKey = 0;
};
