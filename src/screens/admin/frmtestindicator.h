#pragma once

#include "core/indicator/framereader.h"
#include "core/indicator/indicatorwizard.h"
#include "core/indicator/scalereader.h"
#include "core/store/recordset.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSerialPort;
class QTabWidget;

// The indicator learning wizard: captures raw frames, tests a profile live, and
// adds profiles by hand or from a file.
class Station;
struct User;
class FrmTestIndicator : public QDialog
{
    Q_OBJECT

public:
    // The line is the wizard's while it is open: the station's live weight lets it go
    // and takes it back on closing.
    FrmTestIndicator(Station &station, const User &user, QWidget *parent = nullptr);

    RecordSet Adodc1; // the capture log, GetIndicatorData
    RecordSet Adodc2; // profiles by name, for Combo6
    RecordSet Adodc3; // profiles by ID, for adding

    // The file dialogs; tests replace them. An empty name means cancelled.
    std::function<QString(QWidget *parent, const QString &filter, const QString &suffix)> chooseSaveFile;
    std::function<QString(QWidget *parent, const QString &filter)> chooseOpenFile;

    const IndicatorWizard::Capture &capture() const { return m_capture; }
    int testProfileId() const { return m_testProfileId; }
    const QString &testBuffer() const { return m_testBuffer; }

    // Closing lets go of the line at once, not only when the screen is destroyed.
    void done(int result) override;

Q_SIGNALS:
    // A profile was added to TblIndicators.
    void profileAdded();

private:
    Station &m_station;
    const User &m_user;
    void buildUi();
    QWidget *buildCaptureTab();
    QWidget *buildTestTab();
    QWidget *buildAddTab();
    void load();

    void connectCapture();
    void disconnectCapture();
    void captureReceived();
    void completeCapture();
    void exportText();
    void exportDatabase();

    void profileChosen();
    void connectTest();
    void useProfile();
    void disconnectTest();
    void testReceived();

    void tabChanged();
    void saveProfile();
    void importDatabase();

    QString indicatorDb() const;

    QTabWidget *SSTab1 = nullptr;
    QSerialPort *MSComm1 = nullptr; // test tab
    QSerialPort *MSComm2 = nullptr; // capture tab

    QComboBox *Combo21 = nullptr;
    QComboBox *Combo22 = nullptr;
    QComboBox *Combo23 = nullptr;
    QComboBox *Combo24 = nullptr;
    QComboBox *Combo25 = nullptr;
    QPushButton *Command11 = nullptr;
    QPushButton *Command22 = nullptr;
    QLabel *Label16 = nullptr;
    QPlainTextEdit *Text1 = nullptr;
    QPlainTextEdit *Text2 = nullptr;
    QLabel *Label17 = nullptr;

    QComboBox *Combo6 = nullptr;
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QComboBox *Combo3 = nullptr;
    QComboBox *Combo4 = nullptr;
    QComboBox *Combo5 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Btn_UseProfile = nullptr;
    QLabel *Label9 = nullptr;
    QPushButton *Command3 = nullptr;

    QLineEdit *Txt_indicator = nullptr;
    QLineEdit *Txt_sw = nullptr;
    QLineEdit *Txt_cn = nullptr;
    QLineEdit *Txt_sgn = nullptr;
    QCheckBox *Chk_Reverse = nullptr;

    IndicatorWizard::Capture m_capture;
    int m_testProfileId = 0;
    FrameRule m_testRule;
    QString m_testBuffer;
    // Judges the test frames as the live weight would: unreadable, moving or stable.
    ScaleReader *m_testState = nullptr;
    QLabel *Lbl_TestState = nullptr;
};
