#pragma once

#include <QDialog>

// The settings screen: password, backup and restore, users, port and indicator,
// company details.
class FrmSetting : public QDialog
{
    Q_OBJECT

public:
    explicit FrmSetting(QWidget *parent = nullptr);
};
