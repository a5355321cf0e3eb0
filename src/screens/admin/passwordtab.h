#pragma once

#include "core/station/station.h"

#include <QWidget>

class PasswordRecogniser;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordSet;

// The settings screen's first tab: the logged-in user changes their own password,
// once the current one is typed.
class PasswordTab : public QWidget
{
    Q_OBJECT

public:
    // userRow: the logged-in user's row, which the screen reads and keeps.
    PasswordTab(Station &station, const User &user, RecordSet &userRow, QWidget *parent = nullptr);

    // The row as read: the name shown, the password it recognises.
    void showUser();

private:
    void passwordRecognised();
    void saveNewPassword();

    Station &m_station;
    const User m_user;
    RecordSet &m_userRow;
    PasswordRecogniser *m_recogniser = nullptr;
    QLabel *Lbl_karbar = nullptr;
    QLineEdit *Txt_OldPass = nullptr;
    QLineEdit *Txt_NewPass = nullptr;
    QPushButton *Btn_NewPassSave = nullptr;
};
