#pragma once

#include <QDialog>

// The weighing ticket form: a new ticket, or the one chosen in the main list.
class FrmNew : public QDialog
{
    Q_OBJECT

public:
    explicit FrmNew(QWidget *parent = nullptr);
};
