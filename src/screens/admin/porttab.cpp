/*
 * The settings tab for this station's serial line, its indicator profile and the rules for a
 * settled weight. showStationLine fills the five line lists from the stored station values and
 * keeps them as a baseline, and loadProfiles fills the profile combo. savePortSettings sends only
 * the line fields that differ from that baseline, together with the chosen profile, through
 * AdminStore and then calls Program::endNow, because port and profile take effect only on a new
 * start. saveScaleSettings journals and stores each stability setting and reopens the scale at
 * once. The add button runs the learning wizard through runWizard, and each profile the wizard
 * adds reloads the combo while keeping its text.
 */
#include "screens/admin/porttab.h"

#include "core/texts/admin.h"
#include "core/admin/adminstore.h"
#include "core/config/settings.h"
#include "core/indicator/scalesettings.h"
#include "core/store/connection.h"
#include "core/store/journal.h"
#include "core/store/recordset.h"
#include "core/store/recordsetmodel.h"
#include "screens/admin/frmtestindicator.h"
#include "screens/admin/settingtab.h"
#include "screens/widgets/boundvalue.h"
#include "screens/widgets/digitsonlyfilter.h"
#include "screens/widgets/messages.h"
#include "screens/widgets/namedwidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {


// Shows the stored value, added to the fixed entries when it is none of them.
void showCurrent(QComboBox *list, const QString &value)
{
    // An empty stored value leaves the list with no selection rather than picking the first entry.
    if (value.isEmpty()) {
        list->setCurrentIndex(-1);
        return;
    }
    // The match is exact and case sensitive, so a stored "e" does not match the fixed "E"; a
    // stored baud of 56000 is appended as the last entry and selected.
    int index = list->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        list->addItem(value);
        index = list->count() - 1;
    }
    list->setCurrentIndex(index);
}

QComboBox *makeList(QWidget *parent, const char *name, const QStringList &entries)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(entries);
    // A fresh list selects nothing, so its text stays empty until showCurrent sets it.
    list->setCurrentIndex(-1);
    list->setLayoutDirection(Qt::LeftToRight);
    list->setMinimumWidth(140);
    return list;
}

} // namespace

PortTab::PortTab(Station &station, const User &user, RecordSet &profiles, RecordSet &chosen,
                 const std::function<void(QDialog *)> &runWizard, QWidget *parent)
    : QWidget(parent), m_station(station), m_user(user), m_profilesRows(profiles), m_chosen(chosen),
      m_runWizard(runWizard)
{
    auto *line = new QGroupBox(this);
    line->setObjectName(u"Frame_Port"_s);
    buildLine(line);

    auto *indicator = new QGroupBox(Texts::Admin::ChooseIndicator.str(), this);
    indicator->setObjectName(u"Frame_Indicator"_s);
    DataCombo1 = new QComboBox(indicator);
    DataCombo1->setObjectName(u"DataCombo1"_s);
    DataCombo1->setEditable(true);
    DataCombo1->setInsertPolicy(QComboBox::NoInsert);
    DataCombo1->setMinimumWidth(320);
    // The combo's model is built from m_profilesRows on the FarsiIndicator and ID columns, so
    // reopening those rows changes what the combo lists.
    m_profiles = RecordSetModel::nameList(&m_profilesRows, u"FarsiIndicator"_s, u"ID"_s, this);
    {
        // Signals are blocked while the model and the placeholder text are set, so this setup is
        // not taken as a user's choice.
        const QSignalBlocker quiet(DataCombo1);
        DataCombo1->setModel(m_profiles);
        DataCombo1->setCurrentIndex(-1);
        // With no row selected, the edit text shows the IndicatorWord caption instead of a profile
        // name.
        DataCombo1->setEditText(Texts::Admin::IndicatorWord.str());
    }
    // The completer pops up the names that contain the typed text anywhere, not only at the start.
    DataCombo1->completer()->setCompletionMode(QCompleter::PopupCompletion);
    DataCombo1->completer()->setFilterMode(Qt::MatchContains);
    Btn_AddIndicator = namedButton(indicator, "Btn_AddIndicator", Texts::Admin::AddIndicator.str(), SettingTab::buttonSize);
    Btn_AddIndicator->setMinimumWidth(Btn_AddIndicator->sizeHint().width() + 24);
    auto *indicatorRow = new QHBoxLayout(indicator);
    indicatorRow->addWidget(DataCombo1, 1);
    indicatorRow->addWidget(Btn_AddIndicator);

    QWidget *stability = buildStability();
    Btn_PortSetting = namedButton(this, "Btn_PortSetting", Texts::Admin::SaveSettings.str(), SettingTab::buttonSize);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Btn_PortSetting);
    buttons->addStretch(1);

    // Each station keeps its own port and profile; the caption says whose they are.
    Lbl_Station = namedLabel(this, "Lbl_Station", Texts::Admin::StationCaption.str() + m_station.name);
    Lbl_Station->setStyleSheet(u"font-weight: bold;"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(Lbl_Station);
    layout->addWidget(line);
    layout->addWidget(indicator);
    layout->addWidget(stability);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(Btn_PortSetting, &QPushButton::clicked, this, &PortTab::savePortSettings);
    connect(Btn_ScaleSetting, &QPushButton::clicked, this, &PortTab::saveScaleSettings);
    connect(Btn_AddIndicator, &QPushButton::clicked, this, &PortTab::openWizard);
}

void PortTab::buildLine(QWidget *box)
{
    QStringList ports;
    // Ports are offered as the bare numbers 1 to 25.
    for (int n = 1; n <= 25; ++n)
        ports.append(QString::number(n));
    Combo2 = makeList(this, "Combo2", ports);
    Combo1 = makeList(this, "Combo1",
                      {u"110"_s, u"300"_s, u"1200"_s, u"2400"_s, u"4800"_s, u"9600"_s, u"14400"_s, u"19200"_s,
                       u"28800"_s, u"38400"_s, u"57600"_s, u"76800"_s, u"115200"_s, u"230400"_s, u"460800"_s,
                       u"912600"_s});
    Combo3 = makeList(this, "Combo3", {u"n"_s, u"E"_s, u"O"_s});
    Combo4 = makeList(this, "Combo4", {u"8"_s, u"7"_s});
    Combo5 = makeList(this, "Combo5", {u"1"_s, u"1.5"_s});

    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const struct
    {
        const char *label;
        QString caption;
        QComboBox *list;
    } rows[] = {{"Label9", Texts::Admin::PortCaption.str(), Combo2},  {"Label10", Texts::Admin::BaudCaption.str(), Combo1},
                {"Label11", Texts::Admin::ParityCaption.str(), Combo3},  {"Label12", Texts::Admin::DataBitsCaption.str(), Combo4},
                {"Label13", Texts::Admin::StopBitsCaption.str(), Combo5}};
    // r counts the grid rows, so the current-settings caption lands in row 5, under the five
    // lists.
    int r = 0;
    for (const auto &row : rows) {
        auto *label = namedLabel(box, row.label, row.caption);
        label->setLayoutDirection(Qt::LeftToRight);
        grid->addWidget(label, r, 0);
        grid->addWidget(row.list, r++, 1);
    }
    // This fixed text shows only until showStationLine replaces it with the stored settings.
    Label14 = namedLabel(box, "Label14", u"9600,n,8,1"_s);
    Label14->setLayoutDirection(Qt::LeftToRight);
    Label14->setStyleSheet(u"color: #0b3d91; font-weight: bold;"_s);
    grid->addWidget(namedLabel(box, "Label15", Texts::Admin::CurrentSettings.str()), r, 0);
    grid->addWidget(Label14, r++, 1);
    grid->setColumnStretch(2, 1);
}

// When a weight counts as settled, and how a moving one is taken. Applied to the
// live weight at once; the port and profile need a new start.
QWidget *PortTab::buildStability()
{
    auto *stability = new QGroupBox(Texts::Admin::StabilityFrame.str(), this);
    stability->setObjectName(u"Frame_Stability"_s);
    auto *stable = new QGridLayout(stability);
    stable->setHorizontalSpacing(12);
    const auto spin = [&](const char *name, int low, int high, int step, int value) {
        auto *box = new QSpinBox(stability);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(low, high);
        box->setSingleStep(step);
        box->setValue(value);
        box->setLayoutDirection(Qt::LeftToRight);
        box->setMinimumWidth(110);
        DigitsOnlyFilter::installOnKeys(box);
        return box;
    };
    // Each spin box starts from the stored value, and QSpinBox clamps a value outside its range.
    // The band is rounded to the nearest whole number because the box holds integers, so 2.5 shows
    // as 3.
    const StabilityRule rule = ScaleSettings::stabilityRule();
    Spin_StableMs = spin("Spin_StableMs", 100, 60000, 100, rule.windowMs);
    Spin_StableBand = spin("Spin_StableBand", 0, 100000, 10, int(std::lround(rule.band)));
    Spin_StableWaitMs = spin("Spin_StableWaitMs", 0, 600000, 500, ScaleSettings::waitMs());
    Chk_RequireStable = new QCheckBox(Texts::Admin::RequireStable.str(), stability);
    Chk_RequireStable->setObjectName(u"Chk_RequireStable"_s);
    Chk_RequireStable->setChecked(ScaleSettings::requireStable.value());
    Btn_ScaleSetting = namedButton(stability, "Btn_ScaleSetting", Texts::Admin::SaveStability.str(), SettingTab::buttonSize);
    stable->addWidget(namedLabel(stability, "Lbl_StableMs", Texts::Admin::StableMsCaption.str()), 0, 0);
    stable->addWidget(Spin_StableMs, 0, 1);
    stable->addWidget(namedLabel(stability, "Lbl_StableBand", Texts::Admin::StableBandCaption.str()), 0, 2);
    stable->addWidget(Spin_StableBand, 0, 3);
    stable->addWidget(namedLabel(stability, "Lbl_StableWaitMs", Texts::Admin::StableWaitCaption.str()), 1, 0);
    stable->addWidget(Spin_StableWaitMs, 1, 1);
    stable->addWidget(Chk_RequireStable, 1, 2, 1, 2);
    stable->addWidget(Btn_ScaleSetting, 1, 4);
    stable->setColumnStretch(5, 1);
    return stability;
}

bool PortTab::showStationLine()
{
    // The settings are loaded by station name; on failure the lists and m_line are left as they
    // were.
    const auto station = StationSettings::load(m_station.DbConnectionString, m_station.name);
    if (!station) {
        qWarning("Port settings: %s", qPrintable(station.failure().text));
        return false;
    }
    Label14->setText(AdminStore::lineSettingsText(station->values));
    // m_line is the baseline that savePortSettings compares against to find changed fields.
    m_line = station->values;
    showCurrent(Combo2, m_line.port);
    showCurrent(Combo1, m_line.baudRate);
    showCurrent(Combo3, m_line.parity);
    showCurrent(Combo4, m_line.dataBits);
    showCurrent(Combo5, m_line.stopBits);
    return true;
}

bool PortTab::loadProfiles()
{
    // The typed text is kept across the reopen and put back with signals blocked, which also
    // happens when the reopen fails.
    const QString text = DataCombo1->currentText();
    const bool profiles = m_profilesRows.open(m_station.IndicatorDbConnectionString,
                                              SqlText("select * from TblIndicators   order  by FarsiIndicator"));
    {
        const QSignalBlocker quiet(DataCombo1);
        DataCombo1->setCurrentIndex(-1);
        DataCombo1->setEditText(text);
    }
    if (!profiles) {
        qWarning("Settings screen: %s", qPrintable(m_profilesRows.errorString()));
        return false;
    }
    // m_chosen covers the whole table, unordered, and is handed to AdminStore::savePortChoice on
    // saving.
    if (!m_chosen.open(m_station.IndicatorDbConnectionString, SqlText("select * from TblIndicators "))) {
        qWarning("Settings screen: %s", qPrintable(m_chosen.errorString()));
        return false;
    }
    return true;
}

void PortTab::savePortSettings()
{
    AdminStore::PortChoice choice;
    choice.indicatorText = DataCombo1->currentText();
    // A profile ID is sent only when the combo's bound value converts to a number; otherwise only
    // the combo's text goes with the choice.
    const QVariant profile = boundValueOf(DataCombo1);
    bool numeric = false;
    const qint64 id = profile.toLongLong(&numeric);
    if (profile.isValid() && numeric)
        choice.profileId = id;
    // The lists start on the station's values: only a changed one is a choice.
    const auto chosen = [](const QComboBox *list, const QString &current) {
        // A list still showing the station's value, such as 9600 for a stored 9600, yields an
        // empty string, which counts as no change.
        return list->currentText() == current ? QString() : list->currentText();
    };
    choice.baudRate = chosen(Combo1, m_line.baudRate);
    choice.parity = chosen(Combo3, m_line.parity);
    choice.dataBits = chosen(Combo4, m_line.dataBits);
    choice.stopBits = chosen(Combo5, m_line.stopBits);
    choice.port = chosen(Combo2, m_line.port);
    // When nothing changed, no save happens and no message is shown.
    if (choice.isEmpty())
        return;
    const Result<void> saved = AdminStore::savePortChoice(m_station.DbConnectionString, m_station.name, m_chosen,
                                                          m_station.IndicatorDbConnectionString, choice,
                                                          m_station.actor(m_user));
    if (!saved) {
        qWarning("Port settings: %s", qPrintable(saved.failure().logText()));
        Messages::show(this, Texts::Admin::Error, SettingTab::saidOf(saved.failure().text, {Texts::Admin::PortFailed}),
                       Messages::Icon::Critical);
        return;
    }
    // The caption is refreshed from the store before the notice, and the program ends once the
    // notice is closed.
    showStationLine();
    Messages::show(this,
                   Texts::Admin::Notice,
                   Texts::Admin::PortSaved,
                   Messages::Icon::Information);
    Program::endNow();
}

void PortTab::saveScaleSettings()
{
    QString error;
    QSqlDatabase db = Store::database(m_station.DbConnectionString, &error);
    const Journal::Actor actor = m_station.actor(m_user);
    // Each change enters the audit trail before it takes effect.
    const auto apply = [&]<typename T>(const Setting<T> &setting, const T &value) {
        // When the database did not open, error holds the text that Store::database gave.
        if (!db.isOpen())
            return false;
        if (const Result<void> recorded = Journal::recordSetting(db, actor, setting.key(),
                                                                 QVariant::fromValue(setting.value()),
                                                                 QVariant::fromValue(value));
            !recorded) {
            error = recorded.failure().text;
            return false;
        }
        setting.setValue(value);
        return true;
    };
    // The && chain stops at the first failure, so the earlier settings stay stored and the later
    // ones are not tried. If the band fails to journal, the window is already stored, while the
    // wait and the require-stable flag are left unchanged.
    const bool saved = apply(ScaleSettings::stableMs, Spin_StableMs->value())
        && apply(ScaleSettings::stableBand, double(Spin_StableBand->value()))
        && apply(ScaleSettings::stableWaitMs, Spin_StableWaitMs->value())
        && apply(ScaleSettings::requireStable, Chk_RequireStable->isChecked());
    // The live weight reads with whatever was stored, at once.
    if (const auto opened = m_station.openScale(); !opened)
        qWarning("Scale port: %s", qPrintable(opened.failure().text));
    if (!saved) {
        qWarning("Stability settings: %s", qPrintable(error));
        Messages::show(this, Texts::Admin::Error,
                       Texts::Admin::StabilityNotSaved,
                       Messages::Icon::Critical);
        return;
    }
    Messages::show(this, Texts::Admin::Notice, Texts::Admin::StabilitySaved, Messages::Icon::Information);
}

void PortTab::openWizard()
{
    // The wizard lives on the stack, so it is destroyed, and its connection dropped, when
    // runWizard returns.
    FrmTestIndicator wizard(m_station, m_user, window());
    connect(&wizard, &FrmTestIndicator::profileAdded, this, &PortTab::profilesAdded);
    m_runWizard(&wizard);
}

void PortTab::profilesAdded()
{
    const QString text = DataCombo1->currentText();
    const QSignalBlocker quiet(DataCombo1);
    // Signals stay blocked for the whole reload. The rows are reordered by id here, unlike
    // loadProfiles, which orders them by FarsiIndicator.
    if (!m_profilesRows.open(m_station.IndicatorDbConnectionString, SqlText("select * from TblIndicators   order  by id")))
        qWarning("Indicator profiles: %s", qPrintable(m_profilesRows.errorString()));
    // findText gives -1 when no name matches exactly, which leaves no row selected, and the typed
    // text is then put back.
    DataCombo1->setCurrentIndex(DataCombo1->findText(text, Qt::MatchExactly));
    DataCombo1->setEditText(text);
}
