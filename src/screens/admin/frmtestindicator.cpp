/*
 * Runs the indicator wizard, which has three tabs. The capture tab records the raw bytes an
 * indicator sends and keeps them as a file and a row. The test tab reads weights from a port
 * through a stored profile. The add tab saves a hand-made profile or replaces the whole profile
 * library from a file. The station's scale port is closed once the dialog is built and reopened in
 * done, leaving the line to the wizard's ports: MSComm1 for testing and MSComm2 for capture.
 * Changing tab or closing disconnects whichever is open. Adodc1 to Adodc3 read the indicator
 * library through indicatorDb.
 */
#include "screens/admin/frmtestindicator.h"

#include "core/texts/admin.h"
#include "screens/admin/settingtab.h"
#include "core/admin/adminstore.h"
#include "screens/admin/backupfiles.h"
#include "core/config/apppaths.h"
#include "screens/widgets/messages.h"
#include "core/station/station.h"
#include "screens/widgets/shell.h"
#include "core/station/startup.h"
#include "core/indicator/scalesettings.h"
#include "core/indicator/serialsettings.h"
#include "core/config/identity.h"
#include "core/config/settings.h"
#include "core/store/databasefile.h"
#include "core/store/journal.h"
#include "core/store/recordsetmodel.h"
#include "screens/widgets/digitsonlyfilter.h"
#include "screens/widgets/namedwidgets.h"
#include "screens/widgets/scalestatebadge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;

namespace {

const QSize kButtonSize(120, 34);

const QString serialPortMessage = SerialSettings::failureText();
const QString notConnected = Texts::Admin::NotConnected.str();
const QString noWeight = u"-----"_s;

// The fixed choices offered in every line-settings box. Whatever text is chosen reaches
// IndicatorWizard::toConfig unchanged, and toConfig turns it into a port setup.
const QStringList portEntries{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s};
const QStringList baudEntries{u"110"_s,   u"300"_s,   u"1200"_s,   u"2400"_s,   u"4800"_s,   u"9600"_s,
                              u"14400"_s, u"19200"_s, u"28800"_s,  u"38400"_s,  u"57600"_s,  u"76800"_s,
                              u"115200"_s, u"230400"_s, u"460800"_s, u"912600"_s};
const QStringList parityEntries{u"N"_s, u"Even"_s, u"Odd"_s};
const QStringList dataBitEntries{u"8"_s, u"7"_s, u"6"_s, u"5"_s};
const QStringList stopBitEntries{u"1"_s, u"1.5"_s, u"2"_s};

// Green bold text for a good state, red bold text otherwise.
void showStatus(QLabel *label, const QString &text, bool good)
{
    label->setText(text);
    label->setStyleSheet(good ? u"color: #1b7a1b; font-weight: bold;"_s : u"color: #b22222; font-weight: bold;"_s);
}

// Returns an empty string when cancelled. When the user types no suffix, the default suffix is
// added to the chosen name.
QString saveFileDialog(QWidget *parent, const QString &filter, const QString &suffix)
{
    ShamsiFileDialog dialog(parent, QString());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    // The copy never replaces a file; a "replace?" question would promise otherwise.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) yields an empty QString if the accepted dialog reports no file, and callers treat
    // an empty name as no choice.
    return dialog.selectedFiles().value(0);
}

QString openFileDialog(QWidget *parent, const QString &filter)
{
    ShamsiFileDialog dialog(parent, QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // ExistingFile mode accepts only a file that is already there.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

// Five captioned line-setting boxes with the wizard's fixed lists, in the order
// port, baud rate, parity, data bits, stop bits.
QGroupBox *lineSettings(QWidget *parent, const std::array<QComboBox **, 5> &boxes, const std::array<const char *, 5> &names)
{
    auto *group = new QGroupBox(Texts::Admin::SerialFrame.str(), parent);
    auto *form = new QFormLayout(group);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    const QString captions[] = {Texts::Admin::WizardPortCaption.str(), Texts::Admin::WizardBaudCaption.str(),
                                Texts::Admin::WizardParityCaption.str(), Texts::Admin::WizardDataBitsCaption.str(),
                                Texts::Admin::WizardStopBitsCaption.str()};
    const QStringList *entries[] = {&portEntries, &baudEntries, &parityEntries, &dataBitEntries, &stopBitEntries};
    const QString starts[] = {u"1"_s, u"9600"_s, u"N"_s, u"8"_s, u"1"_s};
    // The caption, the list, the starting choice and the object name share one index. Each new box
    // is written back through the caller's pointer, so the dialog's members point at the boxes in
    // this group.
    for (int i = 0; i < 5; ++i) {
        auto *box = new QComboBox(group);
        box->setObjectName(QString::fromLatin1(names[i]));
        box->addItems(*entries[i]);
        box->setCurrentText(starts[i]);
        box->setMinimumWidth(110);
        form->addRow(captions[i], box);
        *boxes[i] = box;
    }
    return group;
}

IndicatorWizard::LineTexts textsOf(QComboBox *port, QComboBox *baud, QComboBox *parity, QComboBox *data, QComboBox *stop)
{
    return {port->currentText(), baud->currentText(), parity->currentText(), data->currentText(), stop->currentText()};
}

// Opens port with the texts.
Result<void> openPort(QSerialPort *port, const IndicatorWizard::LineTexts &texts)
{
    // Texts that toConfig cannot turn into a setup fail before the port is touched, and that
    // failure is returned as it is.
    const auto config = IndicatorWizard::toConfig(texts);
    if (!config)
        return config.failure();
    return SerialSettings::openForReading(*port, *config);
}

} // namespace

FrmTestIndicator::FrmTestIndicator(Station &station, const User &user, QWidget *parent)
    : QDialog(parent), m_station(station), m_user(user)
{
    setObjectName(u"FrmTestIndicator"_s);
    setWindowTitle(Texts::Admin::WizardTitle.str());
    setLayoutDirection(Qt::RightToLeft);
    // The file choosers are members, so another chooser can take their place; these defaults show
    // the dialogs above.
    chooseSaveFile = saveFileDialog;
    chooseOpenFile = openFileDialog;
    buildUi();
    load();
    // The station's scale port is closed only after the screen is built, and it stays closed until
    // done reopens it.
    m_station.closeScale();
}

void FrmTestIndicator::done(int result)
{
    // Both wizard ports are closed before the dialog ends, and the station's scale is reopened
    // only after QDialog::done.
    if (MSComm1->isOpen())
        disconnectTest();
    if (MSComm2->isOpen())
        disconnectCapture();
    QDialog::done(result);
    // A failure shows as no connection beside the weight, and the reader retries.
    if (const auto opened = m_station.openScale(); !opened)
        qWarning("Scale port: %s", qPrintable(opened.failure().text));
}

QString FrmTestIndicator::indicatorDb() const
{
    const QString &text = m_station.IndicatorDbConnectionString;
    // An empty station connection text falls back to the startup's indicators connection. Every
    // read and write of the library in this dialog goes through here.
    return text.isEmpty() ? Startup::indicatorsConnection() : text;
}

void FrmTestIndicator::buildUi()
{
    MSComm1 = new QSerialPort(this);
    MSComm1->setObjectName(u"MSComm1"_s);
    MSComm2 = new QSerialPort(this);
    MSComm2->setObjectName(u"MSComm2"_s);
    // Each port's readyRead drives its own tab: MSComm1 feeds the test display, and MSComm2 feeds
    // the capture.
    connect(MSComm1, &QSerialPort::readyRead, this, &FrmTestIndicator::testReceived);
    connect(MSComm2, &QSerialPort::readyRead, this, &FrmTestIndicator::captureReceived);

    SSTab1 = new QTabWidget(this);
    SSTab1->setObjectName(u"SSTab1"_s);
    SSTab1->addTab(buildCaptureTab(), Texts::Admin::CaptureTab.str());
    SSTab1->addTab(buildTestTab(), Texts::Admin::TestTab.str());
    SSTab1->addTab(buildAddTab(), Texts::Admin::AddTab.str());
    // A change to any tab closes both ports, whichever tab is entered.
    connect(SSTab1, &QTabWidget::currentChanged, this, &FrmTestIndicator::tabChanged);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(SSTab1);
    // The width is fixed at 840 and the height comes from the layout's size hint.
    resize(840, sizeHint().height());
}

// Long: the tab's controls and their layout in one place, read top to bottom as the
// tab shows them.
// Long: one tab's controls in the order they are read, top to bottom.
QWidget *FrmTestIndicator::buildCaptureTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(u"Tab_Capture"_s);
    auto *settings = lineSettings(tab, {&Combo21, &Combo22, &Combo23, &Combo24, &Combo25},
                                  {"Combo21", "Combo22", "Combo23", "Combo24", "Combo25"});

    Command11 = namedButton(tab, "Command11", Texts::Admin::Connect.str(), kButtonSize);
    Command22 = namedButton(tab, "Command22", Texts::Admin::Disconnect.str(), kButtonSize);
    // Disconnect starts disabled. connectCapture and disconnectCapture swap the enabled states of
    // the two buttons.
    Command22->setEnabled(false);
    Label16 = namedLabel(tab, "Label16", QString());
    Label16->setWordWrap(true);
    showStatus(Label16, notConnected, false);
    auto *steps = new QLabel(
        Texts::Admin::CaptureHint.str(),
        tab);
    steps->setObjectName(u"Lbl_CaptureSteps"_s);
    steps->setWordWrap(true);

    auto *connection = new QVBoxLayout;
    connection->addWidget(steps);
    auto *connectButtons = new QHBoxLayout;
    connectButtons->addWidget(Command11);
    connectButtons->addWidget(Command22);
    connectButtons->addStretch(1);
    connection->addLayout(connectButtons);
    connection->addWidget(Label16);
    connection->addStretch(1);

    auto *top = new QHBoxLayout;
    top->addWidget(settings);
    top->addLayout(connection, 1);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Builds read-only, left-to-right, fixed-width views sized by line count: the height is line
    // spacing times lines plus 14, so 4 lines of 15 pixels give 74.
    auto makeView = [&](const char *name, int lines) {
        auto *view = new QPlainTextEdit(tab);
        view->setObjectName(QString::fromLatin1(name));
        view->setReadOnly(true);
        view->setLayoutDirection(Qt::LeftToRight);
        view->setFont(fixed);
        view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        view->setWordWrapMode(QTextOption::WrapAnywhere);
        view->setFixedHeight(view->fontMetrics().lineSpacing() * lines + 14);
        return view;
    };
    // Text1 shows the visible form of the bytes captured so far, and Text2 shows their codes once
    // the capture completes.
    Text1 = makeView("Text1", 4);
    Text1->setToolTip(Texts::Admin::CapturedTip.str());
    Text2 = makeView("Text2", 5);
    auto *frames = new QGridLayout;
    auto *weightFrame = namedLabel(tab, "Lbl_WeightFrame", u"Weight Frame"_s);
    auto *byteFrame = namedLabel(tab, "Lbl_ByteFrame", u"Byte Frame"_s);
    frames->addWidget(weightFrame, 0, 0, Qt::AlignTop);
    frames->addWidget(Text1, 0, 1);
    frames->addWidget(byteFrame, 1, 0, Qt::AlignTop);
    frames->addWidget(Text2, 1, 1);
    frames->setColumnStretch(1, 1);

    Label17 = namedLabel(tab, "Label17", QString());
    Label17->setWordWrap(true);
    Label17->setStyleSheet(u"color: #0b4f8a; font-weight: bold;"_s);
    // Label17 stays hidden until completeCapture has written both the file and the row.
    // connectCapture hides it again for the next capture.
    Label17->hide();

    // Command4 copies the capture file out as text, and Command5 copies the whole indicator
    // library.
    auto *Command4 = namedButton(tab, "Command4", Texts::Admin::MakeTextFile.str(), kButtonSize);
    auto *Command5 = namedButton(tab, "Command5", Texts::Admin::MakeAccessFile.str(), kButtonSize);
    auto *Command7 = namedButton(tab, "Command7", Texts::Admin::Help.str(), kButtonSize);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Command4);
    bottom->addWidget(Command5);
    bottom->addStretch(1);
    bottom->addWidget(Command7);

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addLayout(frames);
    layout->addWidget(Label17);
    layout->addStretch(1);
    layout->addLayout(bottom);

    connect(Command11, &QPushButton::clicked, this, &FrmTestIndicator::connectCapture);
    connect(Command22, &QPushButton::clicked, this, &FrmTestIndicator::disconnectCapture);
    connect(Command4, &QPushButton::clicked, this, &FrmTestIndicator::exportText);
    connect(Command5, &QPushButton::clicked, this, &FrmTestIndicator::exportDatabase);
    connect(Command7, &QPushButton::clicked, this, [] { Shell::openHelpPage(u"AddIndicator.htm"_s); });
    return tab;
}

// Long: one tab's controls in the order they are read, top to bottom.
QWidget *FrmTestIndicator::buildTestTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(u"Tab_Test"_s);

    Combo6 = new QComboBox(tab);
    Combo6->setObjectName(u"Combo6"_s);
    Combo6->setMinimumWidth(320);
    auto *pick = new QHBoxLayout;
    pick->addWidget(namedLabel(tab, "Lbl_Combo6", Texts::Admin::ChooseIndicatorCaption.str()));
    pick->addWidget(Combo6, 1);

    auto *settings = lineSettings(tab, {&Combo1, &Combo2, &Combo3, &Combo4, &Combo5},
                                  {"Combo1", "Combo2", "Combo3", "Combo4", "Combo5"});

    Command1 = namedButton(tab, "Command1", Texts::Admin::Connect.str(), kButtonSize);
    Command2 = namedButton(tab, "Command2", Texts::Admin::Disconnect.str(), kButtonSize);
    Command2->setEnabled(false);
    Btn_UseProfile = namedButton(tab, "Btn_UseProfile", Texts::Admin::UseProfile.str(), kButtonSize);
    Btn_UseProfile->setMinimumWidth(Btn_UseProfile->sizeHint().width() + 24);
    Label9 = namedLabel(tab, "Label9", QString());
    Label9->setWordWrap(true);
    showStatus(Label9, notConnected, false);

    auto *display = new QGroupBox(Texts::Admin::WeightFrame.str(), tab);
    display->setObjectName(u"Lbl_Command3"_s);
    // Command3 is a button used as the weight display. With no focus and no auto-default, Enter or
    // Tab never lands on it.
    Command3 = new QPushButton(noWeight, display);
    Command3->setObjectName(u"Command3"_s);
    Command3->setAutoDefault(false);
    Command3->setFocusPolicy(Qt::NoFocus);
    Command3->setMinimumSize(260, 80);
    Command3->setLayoutDirection(Qt::LeftToRight);
    QFont big = Command3->font();
    // Doubles the font and adds 6 points, so a 9-point font becomes 24.
    big.setPointSize(big.pointSize() * 2 + 6);
    big.setBold(true);
    Command3->setFont(big);
    Command3->setStyleSheet(u"QPushButton { background: #10202c; color: #6cf08a; border-radius: 6px; }"_s);
    Lbl_TestState = ScaleStateBadge::make(display, "Lbl_TestState");
    // The test reader belongs to the dialog. Each snapshot it publishes updates the state badge,
    // judged against the current time.
    m_testState = new ScaleReader;
    m_testState->setParent(this);
    connect(m_testState, &ScaleReader::published, this, [this] {
        ScaleStateBadge::show(Lbl_TestState, ScaleReader::stateOf(m_testState->snapshot(), ScaleReader::nowMs()));
    });
    auto *displayLayout = new QVBoxLayout(display);
    displayLayout->addWidget(Command3);
    displayLayout->addWidget(Lbl_TestState);

    auto *connection = new QVBoxLayout;
    auto *connectButtons = new QHBoxLayout;
    connectButtons->addWidget(Command1);
    connectButtons->addWidget(Command2);
    connectButtons->addWidget(Btn_UseProfile);
    connectButtons->addStretch(1);
    connection->addLayout(connectButtons);
    connection->addWidget(Label9);
    connection->addWidget(display);
    connection->addStretch(1);

    auto *middle = new QHBoxLayout;
    middle->addWidget(settings);
    middle->addLayout(connection, 1);

    auto *note = new QLabel(
        Texts::Admin::TestHint.str(),
        tab);
    note->setObjectName(u"Lbl_TestSteps"_s);
    note->setWordWrap(true);

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addLayout(pick);
    layout->addWidget(note);
    layout->addLayout(middle);
    layout->addStretch(1);

    connect(Combo6, &QComboBox::currentTextChanged, this, &FrmTestIndicator::profileChosen);
    connect(Command1, &QPushButton::clicked, this, &FrmTestIndicator::connectTest);
    connect(Command2, &QPushButton::clicked, this, &FrmTestIndicator::disconnectTest);
    connect(Btn_UseProfile, &QPushButton::clicked, this, &FrmTestIndicator::useProfile);
    return tab;
}

QWidget *FrmTestIndicator::buildAddTab()
{
    auto *tab = new QWidget;
    tab->setObjectName(u"Tab_Add"_s);

    auto *profile = new QGroupBox(Texts::Admin::ProfileFrame.str(), tab);
    auto *form = new QFormLayout(profile);
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    // Digit-only boxes of at most three characters. saveProfile checks the values' range
    // separately.
    auto numberBox = [&](const char *name) {
        auto *box = new QLineEdit(profile);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(3);
        box->setMaximumWidth(90);
        box->setLayoutDirection(Qt::LeftToRight);
        DigitsOnlyFilter::install(box);
        return box;
    };
    Txt_indicator = new QLineEdit(profile);
    Txt_indicator->setObjectName(u"Txt_indicator"_s);
    Txt_indicator->setMinimumWidth(320);
    Txt_sw = numberBox("Txt_sw");
    Txt_cn = numberBox("Txt_cn");
    Txt_sgn = numberBox("Txt_sgn");
    Chk_Reverse = new QCheckBox(Texts::Admin::ReversedFrames.str(), profile);
    Chk_Reverse->setObjectName(u"Chk_Reverse"_s);
    form->addRow(Texts::Admin::IndicatorName.str(), Txt_indicator);
    form->addRow(u"SW"_s, Txt_sw);
    form->addRow(u"CN"_s, Txt_cn);
    form->addRow(u"Sgn"_s, Txt_sgn);
    form->addRow(QString(), Chk_Reverse);
    auto *legend = new QLabel(Texts::Admin::ProfileLegend.str(), profile);
    legend->setObjectName(u"Lbl_Legend"_s);
    legend->setStyleSheet(u"color: #444;"_s);
    form->addRow(QString(), legend);
    auto *Btn_Save = namedButton(profile, "Btn_Save", Texts::Admin::SaveIndicator.str(), kButtonSize);
    auto *saveRow = new QHBoxLayout;
    saveRow->addWidget(Btn_Save);
    saveRow->addStretch(1);
    form->addRow(QString(), saveRow);

    auto *file = new QGroupBox(Texts::Admin::ProfilesFileFrame.str(), tab);
    auto *fileLayout = new QVBoxLayout(file);
    auto *fileNote = new QLabel(
        Texts::Admin::ProfilesFileHint.str(),
        file);
    fileNote->setWordWrap(true);
    auto *Btn_AddFileIndicator = namedButton(file, "Btn_AddFileIndicator", Texts::Admin::OpenProfilesFile.str(), kButtonSize);
    Btn_AddFileIndicator->setMinimumWidth(190);
    fileLayout->addWidget(fileNote);
    auto *fileButtons = new QHBoxLayout;
    fileButtons->addWidget(Btn_AddFileIndicator);
    fileButtons->addStretch(1);
    fileLayout->addLayout(fileButtons);

    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    layout->addWidget(profile);
    layout->addWidget(file);
    layout->addStretch(1);

    connect(Btn_Save, &QPushButton::clicked, this, &FrmTestIndicator::saveProfile);
    connect(Btn_AddFileIndicator, &QPushButton::clicked, this, &FrmTestIndicator::importDatabase);
    return tab;
}

void FrmTestIndicator::load()
{
    const QString db = indicatorDb();
    // A missing library leaves the lists empty; capturing still works.
    if (!Adodc1.open(db, SqlText("select * from GetIndicatorData  ")))
        qWarning("Indicator wizard, capture log: %s", qPrintable(Adodc1.errorString()));
    if (!Adodc2.open(db, SqlText("select * from TblIndicators  order by  FarsiIndicator")))
        qWarning("Indicator wizard, profiles: %s", qPrintable(Adodc2.errorString()));
    if (!Adodc3.open(db, SqlText("select * from TblIndicators   order  by id")))
        qWarning("Indicator wizard, profiles: %s", qPrintable(Adodc3.errorString()));
    // Combo6's signals are blocked while its model is replaced, so profileChosen does not run.
    // Index -1 starts with no profile shown.
    const QSignalBlocker quiet(Combo6);
    // Adodc2 lists profiles by name for the combo box, while Adodc3 is the by-id set that
    // saveProfile adds to.
    Combo6->setModel(RecordSetModel::nameList(&Adodc2, u"FarsiIndicator"_s, u"ID"_s, Combo6));
    Combo6->setCurrentIndex(-1);
}

void FrmTestIndicator::connectCapture()
{
    const auto texts = textsOf(Combo21, Combo22, Combo23, Combo24, Combo25);
    // Any empty box stops here, before the port is opened.
    if (texts.anyEmpty()) {
        Messages::show(this, Texts::Admin::Error, Texts::Admin::LineIncomplete, Messages::Icon::Critical);
        return;
    }
    const auto opened = openPort(MSComm2, texts);
    if (!opened) {
        const QString &error = opened.failure().text;
        qWarning("Indicator wizard: %s", qPrintable(error));
        Messages::show(this, Texts::Admin::Error, SerialSettings::failureText(error), Messages::Icon::Critical);
        return;
    }
    Command11->setEnabled(false);
    Command22->setEnabled(true);
    // On success the capture buffer and both views are cleared, so each connection starts a fresh
    // capture.
    m_capture.clear();
    Text1->clear();
    Text2->clear();
    Label17->hide();
}

void FrmTestIndicator::disconnectCapture()
{
    // Closing leaves m_capture as it is; only the next connectCapture clears it.
    MSComm2->close();
    Command11->setEnabled(true);
    Command22->setEnabled(false);
    showStatus(Label16, notConnected, false);
}

void FrmTestIndicator::captureReceived()
{
    const QByteArray received = MSComm2->readAll();
    // Once the capture is complete, further chunks are dropped, so completeCapture runs only for
    // the chunk that completed it.
    if (received.isEmpty() || m_capture.isComplete())
        return;
    showStatus(Label16, Texts::Admin::DeviceConnected.str(), true);
    bool complete = false;
    for (const char byte : received) {
        // add returns true for the byte that completes the capture, and the loop stops at that
        // byte.
        if ((complete = m_capture.add(byte)))
            break;
    }
    // What came after the hundredth character is not part of the capture.
    Text1->setPlainText(IndicatorWizard::visibleText(m_capture.bytes()));
    if (complete)
        completeCapture();
}

void FrmTestIndicator::completeCapture()
{
    // The port closes first, so no more bytes arrive while the results are written.
    disconnectCapture();
    Text2->setPlainText(m_capture.codes());
    const auto texts = textsOf(Combo21, Combo22, Combo23, Combo24, Combo25);
    const QByteArray file = IndicatorWizard::outputFile(Identity::makerAddress.value(), m_capture.codes(),
                                                        m_capture.bytes(), texts);
    // The file is written whole into the data folder. The capture row is added to Adodc1 only if
    // that write succeeded. Either failure puts the error caption in Text1 and leaves Label17
    // hidden.
    Result<void> kept = IndicatorWizard::writeWhole(AppPaths::dataFolder() + u"/Output.txt"_s, file);
    if (kept)
        kept = IndicatorWizard::addCapture(Adodc1, m_capture, texts, QDateTime::currentDateTime());
    if (!kept) {
        qWarning("Indicator wizard, capture: %s", qPrintable(kept.failure().text));
        Text1->setPlainText(Texts::Admin::Error.str());
        return;
    }
    // Told only once the file and the row are there to be sent.
    Label17->setText(
        Texts::Admin::CaptureDone.str());
    Label17->show();
}

void FrmTestIndicator::exportText()
{
    // Copies the Output.txt that completeCapture wrote in the data folder to the chosen name.
    const QString target = chooseSaveFile(this, u"Rivivev Indicator Data.TxtBID (*.TxtBID)"_s, u"TxtBID"_s);
    if (target.isEmpty())
        return;
    const auto copied = IndicatorWizard::copyToNew(AppPaths::dataFolder() + u"/Output.txt"_s, target);
    if (copied)
        return;
    // copyToNew refuses a target that already exists. That refusal comes back as a Duplicate
    // failure and gets the same-name warning, while other failures show their own text.
    if (copied.failure().kind == Failure::Kind::Duplicate) {
        Messages::show(this, Texts::Admin::Warning,
                       Texts::Admin::SameName,
                       Messages::Icon::Critical);
        return;
    }
    Messages::show(this, Texts::Admin::Error, SettingTab::followedBy(Texts::Admin::FileNotMade, copied.failure().text),
                   Messages::Icon::Critical);
}

void FrmTestIndicator::exportDatabase()
{
    const QString target = chooseSaveFile(this, u"Rivivev Indicator Data.MdbBID (*.MdbBID)"_s, u"MdbBID"_s);
    if (target.isEmpty())
        return;
    // An existing target is never written over; it gets the same-name warning.
    const bool exists = QFileInfo::exists(target);
    // An online copy: the library is open, and a byte copy could be torn.
    const Result<void> saved = exists ? Result<void>() : DatabaseFile::backupIndicators(indicatorDb(), target);
    const QString error = saved ? QString() : saved.failure().text;
    // Cases: target absent and backup fails with a file now present gives the same-name warning;
    // target absent, backup fails and no file gives the error text; success shows nothing.
    if (exists || (!error.isEmpty() && QFileInfo::exists(target))) {
        Messages::show(this, Texts::Admin::Warning,
                       Texts::Admin::SameName,
                       Messages::Icon::Critical);
        return;
    }
    if (!error.isEmpty())
        Messages::show(this, Texts::Admin::Error, SettingTab::followedBy(Texts::Admin::FileNotMade, error), Messages::Icon::Critical);
}

void FrmTestIndicator::profileChosen()
{
    const int row = Combo6->currentIndex();
    // The chosen row's bound value, its ID, becomes the profile to test. No selection gives 0,
    // which useProfile refuses.
    m_testProfileId = row < 0 ? 0 : Combo6->model()->index(row, 0).data(RecordSetModel::BoundValueRole).toInt();
}

// The tested profile and line settings become this station's, for its next login.
void FrmTestIndicator::useProfile()
{
    const auto texts = textsOf(Combo1, Combo2, Combo3, Combo4, Combo5);
    // A chosen name is not enough; the profile id must also be positive.
    if (texts.anyEmpty() || Combo6->currentText().isEmpty() || m_testProfileId <= 0) {
        Messages::show(this, Texts::Admin::Error, Texts::Admin::ProfileIncomplete,
                       Messages::Icon::Critical);
        return;
    }
    AdminStore::PortChoice choice;
    choice.indicatorText = Combo6->currentText();
    choice.profileId = m_testProfileId;
    choice.port = texts.port;
    choice.baudRate = texts.baudRate;
    // The settings row spells parity by its letter: n, E or O.
    choice.parity = texts.parity.startsWith(u'N', Qt::CaseInsensitive) ? u"n"_s : texts.parity.left(1).toUpper();
    choice.dataBits = texts.dataBits;
    choice.stopBits = texts.stopBits;
    const QString &business = m_station.DbConnectionString;
    RecordSet profile;
    // An empty business connection falls back to the startup's. The choice is saved under the
    // station's name, together with the acting user.
    const Result<void> saved = AdminStore::savePortChoice(business.isEmpty() ? Startup::businessConnection() : business,
                                                          m_station.name, profile, indicatorDb(), choice,
                                                          m_station.actor(m_user));
    if (!saved) {
        const QString error = saved.failure().logText();
        qWarning("Indicator wizard, use profile: %s", qPrintable(error));
        Messages::show(this, Texts::Admin::Error, SettingTab::followedBy(Texts::Admin::StationNotSaved, error), Messages::Icon::Critical);
        return;
    }
    Messages::show(this, Texts::Admin::Notice,
                   say(Texts::Admin::StationSaved, m_station.name),
                   Messages::Icon::Information);
}

void FrmTestIndicator::connectTest()
{
    const auto texts = textsOf(Combo1, Combo2, Combo3, Combo4, Combo5);
    // Both boxes and a chosen profile name are required before anything is read.
    if (texts.anyEmpty() || Combo6->currentText().isEmpty()) {
        Messages::show(this, Texts::Admin::Error, Texts::Admin::ProfileIncomplete,
                       Messages::Icon::Critical);
        return;
    }
    // The profile is read before the port opens, so a failure leaves nothing open.
    RecordSet profile;
    // A profile that cannot be read, or has no row with that ID, is reported with the general
    // serial-port message.
    if (!profile.open(indicatorDb(), SqlText("select * from TblIndicators  where ID = ", m_testProfileId))
        || !profile.hasCurrent()) {
        qWarning("Indicator wizard, test profile %d: %s", m_testProfileId, qPrintable(profile.errorString()));
        Messages::show(this, Texts::Admin::Error, serialPortMessage, Messages::Icon::Critical);
        return;
    }
    const auto rule = IndicatorWizard::ruleOf(profile);
    if (!rule) {
        // Values a frame reader cannot hold (0 to 255).
        Messages::show(this, Texts::Admin::Error, Texts::Admin::ProfileIncomplete,
                       Messages::Icon::Critical);
        return;
    }
    const auto opened = openPort(MSComm1, texts);
    if (!opened) {
        const QString &error = opened.failure().text;
        qWarning("Indicator wizard: %s", qPrintable(error));
        Messages::show(this, Texts::Admin::Error, SerialSettings::failureText(error), Messages::Icon::Critical);
        return;
    }
    // The rule is kept only once the port has opened. The reader starts with it and the station's
    // stability rule, and its start result is ignored.
    m_testRule = *rule;
    (void)m_testState->start({std::nullopt, m_testRule, ScaleSettings::stabilityRule()});
    Command1->setEnabled(false);
    Command2->setEnabled(true);
    // Combo6 is locked while the test runs, so the profile cannot change under it.
    Combo6->setEnabled(false);
    Command3->setText(noWeight);
}

void FrmTestIndicator::disconnectTest()
{
    MSComm1->close();
    // The reader stops together with the port, so the badge stops updating.
    m_testState->stop();
    Command1->setEnabled(true);
    Command2->setEnabled(false);
    Combo6->setEnabled(true);
    showStatus(Label9, notConnected, false);
}

void FrmTestIndicator::testReceived()
{
    const QByteArray received = MSComm1->readAll();
    if (received.isEmpty())
        return;
    showStatus(Label9, Texts::Admin::IndicatorConnected.str(), true);
    // The same bytes go two ways: to the reader, for the state badge, and one character at a time
    // through testFeed and m_testBuffer, for the weight display.
    m_testState->feed(received);
    for (const char byte : received) {
        const FrameResult result = IndicatorWizard::testFeed(m_testBuffer, QChar::fromLatin1(byte), m_testRule);
        // Only weight and failure results change the display; any other kind leaves the last text
        // showing.
        if (result.kind == FrameResult::Kind::Weight || result.kind == FrameResult::Kind::Failure)
            Command3->setText(result.weightText);
    }
}

void FrmTestIndicator::tabChanged()
{
    if (MSComm1->isOpen())
        disconnectTest();
    // Whichever tab is entered, both ports close, so neither a test nor a capture keeps running
    // behind another tab.
    if (MSComm2->isOpen())
        disconnectCapture();
}

void FrmTestIndicator::saveProfile()
{
    const IndicatorWizard::NewProfile profile{Txt_indicator->text(), Txt_sw->text(), Txt_cn->text(),
                                              Txt_sgn->text(), Chk_Reverse->isChecked()};
    // The checks run in order: empty boxes, then range, then the insert into Adodc3. Each failure
    // stops with its own notice.
    if (profile.anyEmpty()) {
        Messages::show(this, Texts::Admin::Notice, Texts::Admin::BoxesIncomplete, Messages::Icon::Information);
        return;
    }
    if (!profile.inRange()) {
        Messages::show(this, Texts::Admin::Notice, Texts::Admin::ProfileOutOfRange,
                       Messages::Icon::Information);
        return;
    }
    const auto added = IndicatorWizard::addHandProfile(Adodc3, profile);
    if (!added) {
        Messages::show(this, Texts::Admin::Error,
                       SettingTab::followedBy(Texts::Admin::ProfileNotAdded, added.failure().text),
                       Messages::Icon::Critical);
        return;
    }
    // profileAdded is emitted only after the row is in, and the dialog then closes.
    Q_EMIT profileAdded();
    Messages::show(this, Texts::Admin::Notice, Texts::Admin::ProfileAdded, Messages::Icon::Information);
    close();
}

void FrmTestIndicator::importDatabase()
{
    // The wizard's own exports are indicator libraries too.
    const QString file = chooseOpenFile(this, u"Microsoft Access DataBase .MDB (*.MDB *.mdb *.MdbBID)"_s);
    if (file.isEmpty())
        return;
    // No is the default answer. Whether the answer is yes or no, and whether the restore succeeds
    // or fails, the dialog closes at the end; only a cancelled file choice keeps it open.
    const auto answer = Messages::show(
        this, Texts::Admin::Caution, Texts::Admin::RestoreQuestion,
        Messages::Icon::Exclamation, Messages::Buttons::YesNo, Messages::Answer::No);
    if (answer == Messages::Answer::Yes) {
        // restore replaces the indicator library with the chosen file. On success it returns a
        // text that is shown after the success caption.
        const Result<QString> kept = DatabaseFile::restore(indicatorDb(), file, Schema::Kind::Indicators);
        // Reading was stopped for the replacement, whether or not it took place.
        for (RecordSet *rs : {&Adodc1, &Adodc2, &Adodc3})
            (void)rs->refresh();
        if (kept) {
            Q_EMIT profileAdded();
            Messages::show(this, Texts::Admin::Notice,
                           SettingTab::followedBy(Texts::Admin::ProfilesReplaced, *kept),
                           Messages::Icon::Information);
        } else {
            const QString &error = kept.failure().text;
            qWarning("Indicator wizard, import: %s", qPrintable(error));
            Messages::show(this, Texts::Admin::Error, SettingTab::followedBy(Texts::Admin::ProfilesNotReplaced, error),
                           Messages::Icon::Critical);
        }
    }
    close();
}
