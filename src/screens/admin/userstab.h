/*
 * Declares the accounts tab, a widget over the screen's accounts record set whose State tells
 * whether the editor is idle, holding a new account or changing the current one.
 */
#pragma once

#include "core/station/station.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class RecordSet;
class RecordSetModel;

// The settings screen's accounts: every account listed, others added and edited.
class UsersTab : public QWidget
{
    Q_OBJECT

public:
    // accounts: every account, read and kept by the screen.
    UsersTab(Station &station, const User &user, RecordSet &accounts, QWidget *parent = nullptr);

    // Browsing leaves the grid usable; Adding and Editing lock it until a save succeeds or Cancel
    // is pressed.
    enum class State { Browsing, Adding, Editing };
    State state() const { return m_state; }

private:
    void buildEditor(QVBoxLayout *column);
    void addUser();
    void editUser();
    void saveUser();
    void cancelUser();
    void showCurrentUser();
    bool currentIsAdministrator() const;
    void setState(State state);

    Station &m_station;
    const User m_user;
    // Held by reference, so the record set must outlive the tab.
    RecordSet &m_accounts;
    State m_state = State::Browsing;
    RecordSetModel *m_users = nullptr;
    QTableView *DataGrid1 = nullptr;
    QLineEdit *user = nullptr;
    QLineEdit *pass = nullptr;
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr;
    QCheckBox *Check3 = nullptr;
    QPushButton *add = nullptr;
    QPushButton *Edit = nullptr;
    QPushButton *Save = nullptr;
    QPushButton *Cancel = nullptr;
};
