#pragma once

#include "core/indicator/weighttake.h"
#include "core/masterdata/masterdatarules.h"
#include "core/station/station.h"
#include "core/store/recordset.h"

#include <QDialog>
#include <QHash>

#include <array>
#include <memory>

class QLineEdit;
class ReadingButton;
class QPushButton;
class QTabWidget;
class QTableView;

// The master data screen: goods, customers, drivers, places, fixed empty weights
// and vehicle types, opened from the ticket form's add buttons. The key of every
// row it saves stays with it for the ticket form to pick up.
class FrmDefine : public QDialog
{
    Q_OBJECT

public:
    FrmDefine(Station &station, const User &user, QWidget *parent = nullptr);
    // The key of the last row of the family saved, added or changed, while open; 0 when none was.
    int32_t addedId(MasterData::Family family) const;
    ~FrmDefine() override;

    // Tab indexes of XTab1.
    enum Tab { Goods = 0, Customers = 1, Drivers = 2, Places = 3, EmptyWeights = 4, VehicleTypes = 5 };
    void selectTab(int index);

    // The result set a tab works on.
    RecordSet &recordSet(Tab tab);
    // One flag for the whole screen: New sets it, every Edit clears it, Save reads it.
    bool isAdding() const { return IsAdding; }

Q_SIGNALS:
    // A row of the family was saved, added or changed; addedId(family) is key from now on.
    void rowSaved(MasterData::Family family, int32_t key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct FamilyTab;

    void buildUi();
    QWidget *buildFamilyTab(FamilyTab &family);
    QWidget *buildEmptyWeightTab();
    void load();
    void cancelAll();

    void setFamilyEditing(FamilyTab &family, bool editing);
    void addRow(FamilyTab &family);
    void saveRow(FamilyTab &family);
    void editRow(FamilyTab &family);
    void cancelRow(FamilyTab &family);

    void setEmptyEditing(bool editing);
    void addEmpty();
    void readWeight();
    void editEmpty();
    void saveEmpty();
    void cancelEmpty();

    void tell(const MasterData::Outcome &refused);
    void reopen(RecordSet &records, const SqlText &sql, bool toLast);
    // Makes the row with that key current; false when no row has it.
    static bool moveToKey(RecordSet &records, QStringView column, const QVariant &key);

    MasterData::Rules rules() const;

    Station &m_station;
    const User m_user;
    std::array<int32_t, MasterData::FamilyCount> m_added{};
    bool IsAdding = false;
    QTabWidget *XTab1 = nullptr;
    std::array<std::unique_ptr<FamilyTab>, MasterData::FamilyCount> m_families;

    RecordSet m_emptyWeights;
    QTableView *Dtg_empty = nullptr;
    QLineEdit *Txt_Pelak = nullptr;
    QLineEdit *Txt_PelakHarf = nullptr;
    QLineEdit *Txt_empty = nullptr;
    QPushButton *Btn_Addempty = nullptr;
    QPushButton *Btn_Saveempty = nullptr;
    QPushButton *Btn_Editempty = nullptr;
    QPushButton *Btn_cancelempty = nullptr;
    QPushButton *Btn_WReading = nullptr;
    ReadingButton *m_reading = nullptr;
    // The empty weight as it was read or stored: a box still holding this text keeps
    // how and when it was taken; anything else was typed.
    QString m_emptyText;
    WeightTaking m_emptyTaking = WeightTaking::Typed;
    QString m_emptyDate;
    QString m_emptyTime;
    Journal::Source m_emptySource; // where a weight read for the row came from

    // Box → box that Enter moves the focus to.
    QHash<QObject *, QWidget *> m_enterNext;
};
