#pragma once

#include <QDialog>

// The indicator learning wizard: captures raw frames, tests a profile live, and
// adds profiles by hand or from a file.
class FrmTestIndicator : public QDialog
{
    Q_OBJECT

public:
    explicit FrmTestIndicator(QWidget *parent = nullptr);

Q_SIGNALS:
    // A profile was added to TblIndicators.
    void profileAdded();
};
