#pragma once

#include "core/indicator/stationsettings.h"
#include "core/station/station.h"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QSpinBox;
class RecordSet;
class RecordSetModel;

// The settings screen's tab of this station's line, its indicator profile and the
// weight's stability rule.
class PortTab : public QWidget
{
    Q_OBJECT

public:
    // profiles lists the indicator profiles by name, chosen reads the chosen one;
    // runWizard is the screen's, which tests replace after the tab is made.
    PortTab(Station &station, const User &user, RecordSet &profiles, RecordSet &chosen,
            const std::function<void(QDialog *)> &runWizard, QWidget *parent = nullptr);

    // The station's line settings into Label14 and the lists; false when they cannot be read.
    bool showStationLine();
    // Reads the profiles for DataCombo1 and the chosen one's row; false when either fails.
    bool loadProfiles();

private:
    void buildLine(QWidget *box);
    QWidget *buildStability();
    void savePortSettings();
    void saveScaleSettings();
    void openWizard();
    void profilesAdded();

    Station &m_station;
    const User m_user;
    RecordSet &m_profilesRows;
    RecordSet &m_chosen;
    const std::function<void(QDialog *)> &m_runWizard;
    StationSettings::Values m_line; // the station's values the lists started on

    QComboBox *DataCombo1 = nullptr;
    QComboBox *Combo1 = nullptr;
    QComboBox *Combo2 = nullptr;
    QComboBox *Combo3 = nullptr;
    QComboBox *Combo4 = nullptr;
    QComboBox *Combo5 = nullptr;
    QLabel *Label14 = nullptr;
    QLabel *Lbl_Station = nullptr;
    QPushButton *Btn_PortSetting = nullptr;
    QPushButton *Btn_AddIndicator = nullptr;
    RecordSetModel *m_profiles = nullptr;
    QSpinBox *Spin_StableMs = nullptr;
    QSpinBox *Spin_StableBand = nullptr;
    QSpinBox *Spin_StableWaitMs = nullptr;
    QCheckBox *Chk_RequireStable = nullptr;
    QPushButton *Btn_ScaleSetting = nullptr;
};
