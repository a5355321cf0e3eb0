#pragma once

#include <QMainWindow>

// The hub an operator works from; it lives from the first login to the end of the run.
class FrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit FrmMain(QWidget *parent = nullptr);
};
