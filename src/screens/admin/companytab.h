#pragma once

#include "core/station/station.h"

#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RecordSet;

// The settings screen's company name and details, as tickets and reports print them.
class CompanyTab : public QWidget
{
    Q_OBJECT

public:
    // company: the settings row, read and kept by the screen.
    CompanyTab(Station &station, const User &user, RecordSet &company, QWidget *parent = nullptr);

    // The row as read into the boxes.
    void showCompany();

private:
    void saveCompany();

    Station &m_station;
    const User m_user;
    RecordSet &m_company;
    QLineEdit *Text3 = nullptr;
    QPlainTextEdit *Text4 = nullptr;
    QPushButton *Btn_InfoCoSave = nullptr;
};
