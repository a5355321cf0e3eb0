#pragma once

#include "core/store/recordset.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QGridLayout;
class Station;
struct User;
class QLineEdit;
class QPushButton;

// The summary report screen: a report kind, a date range and optional filters,
// turned into a selection over QrMain for the summary viewer.
class FrmReports : public QDialog
{
    Q_OBJECT

public:
    FrmReports(Station &station, const User &user, QWidget *parent = nullptr);

    RecordSet Adodc1; // report kinds, for DataCombo4
    RecordSet Adodc2; // goods, for DataCombo1
    RecordSet Adodc3; // customers, for DataCombo2
    RecordSet Adodc4; // drivers, for DtaC_Ranande
    RecordSet Adodc5; // places, for DtaC_Mabda
    RecordSet Adodc6; // places, for DtaC_Maghsad

private:
    void buildUi();
    QGridLayout *buildChoices();
    void load();
    void makeReport();

    Station &m_station;
    const User &m_user;

    QComboBox *DataCombo4 = nullptr;
    QLineEdit *MaskEdBox1 = nullptr;
    QLineEdit *MaskEdBox2 = nullptr;
    QLineEdit *Txt_Pelak = nullptr;
    QComboBox *DataCombo1 = nullptr;
    QComboBox *DataCombo2 = nullptr;
    QComboBox *DtaC_Ranande = nullptr;
    QComboBox *DtaC_Mabda = nullptr;
    QComboBox *DtaC_Maghsad = nullptr;
    QPushButton *Print_Btn = nullptr;
};
