#pragma once

#include <QDialog>

class QTabWidget;

// The master data screen: goods, customers, drivers, places, fixed empty weights
// and vehicle types, opened from the ticket form's add buttons.
class FrmDefine : public QDialog
{
    Q_OBJECT

public:
    explicit FrmDefine(QWidget *parent = nullptr);

    // Tab indexes of XTab1.
    enum Tab { Goods = 0, Customers = 1, Drivers = 2, Places = 3, EmptyWeights = 4, VehicleTypes = 5 };
    void selectTab(int index);

private:
    QTabWidget *XTab1 = nullptr;
};
