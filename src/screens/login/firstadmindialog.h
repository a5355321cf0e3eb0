#pragma once

#include <QDialog>

class QLineEdit;

// Asks for the administrator's name and numeric password when a new database has
// no user yet.
class FirstAdminDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FirstAdminDialog(const QString &connectionText, QWidget *parent = nullptr);

    void accept() override;

private:
    QString m_connectionText;
    QLineEdit *m_name;
    QLineEdit *m_password;
    QLineEdit *m_repeat;
};
