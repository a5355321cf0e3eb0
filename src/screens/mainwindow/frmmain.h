#pragma once

#include "core/station/station.h"
#include "core/store/recordset.h"
#include "core/store/verify.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class BackgroundVerify;
class ChangeWatcher;
class FindingMarks;
class LiveWeight;
class QComboBox;
class QGroupBox;
class QLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QToolButton;
class RecordSetModel;
class WeightDisplay;
struct WeightReading;

// The hub an operator works from: the live weight, the ticket list with its search
// boxes, and the menu that opens every other screen. It lives from the first login
// to the end of the run.
class FrmMain : public QMainWindow
{
    Q_OBJECT

public:
    // Opens the station's scale; the station outlives the window.
    FrmMain(Station &station, const User &user, QWidget *parent = nullptr);
    ~FrmMain() override;

    // What the weight display shows; weights are taken from the station's live
    // weight, never from here.
    QString weightCaption() const;
    // The user logged in now.
    const User &user() const { return m_user; }

    // Operations other screens call when they close.
    void refreshList();
    void refreshLookups();
    // Another program's commits to the database (a second station on the same file)
    // since the last look: the list is read again, at once or once no dialog is open.
    void checkForChanges();

    // Marks the tickets the report found fault with; a check started before this
    // report no longer replaces it.
    void showFindings(const Verify::Report &report);
    // The check of the evidence that opening the window starts.
    bool isCheckingEvidence() const;

    RecordSet Adodc2; // the ticket list, on QrMain
    RecordSet Adodc3; // goods, for DtaC_Kala
    RecordSet Adodc4; // customers, for DtaC_Moshtari
    RecordSet Adodc5; // tblMain, to delete

    // Opens the ticket form modally, on a chosen ticket or a new one; tests replace it.
    std::function<void(QWidget *parent, std::optional<int32_t> ticketId)> openTicketForm;
    // Asks who works on now; nullopt when the question is cancelled. The login that
    // opens this window sets it (the login screen sits above this one).
    std::function<std::optional<User>(QWidget *parent)> askForUser;

    // Column widths of Dtg_Main at a 1024-pixel screen, in twips.
    static constexpr int baseColumnTwips[8] = {1410, 1275, 1400, 3825, 3700, 1020, 1050, 1125};
    // Whether a window this wide (in twips) is below what the screen was laid out for.
    static bool isNarrow(int widthTwips);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ChangeWatcher *m_changes = nullptr;
    bool m_changesWaiting = false;
    void applyChanges();
    // Shown while the list hears no server: it may miss other stations' tickets.
    QLabel *m_staleLabel = nullptr;
    void showListState(bool current);

    void buildUi();
    QWidget *buildMenu();
    QLayout *buildWeightBox();
    QWidget *buildListTab();
    QGroupBox *buildSearchBox(QWidget *page);
    void setUpGrid();
    void setUpSearchLists();
    void connectMenu();
    void load();

    void setListSql(const SqlText &sql);
    void showFullList();
    void serialChanged(const QString &text);
    void plateChanged(const QString &text);
    void dateChanged();
    void customerChanged(const QString &text);
    void goodsChanged(const QString &text);
    void tabChanged();
    void followGridSelection();

    void viewTicket();
    void newTicket();
    void deleteTicket();
    void changeUser();
    void exitProgram();
    void openHelp();
    void openAbout();

    void scaleLayout();
    void showReading(const WeightReading &reading);
    void checkEvidence();
    // The sealing authority's state beside the weight; administrators are told a loss.
    void showSealStanding();

    Station &m_station;
    User m_user;

    QWidget *Menu_Panel = nullptr;
    WeightDisplay *Btn_Weight = nullptr;
    QLabel *Lbl_ScaleState = nullptr;
    QLabel *Lbl_SealState = nullptr;
    bool m_toldSealLost = false;
    QTabWidget *Tab_Main = nullptr;
    QLabel *Img_Main = nullptr;
    QLineEdit *Txt_serial = nullptr;
    QLineEdit *Mask_date = nullptr;
    QLineEdit *Txt_Pelak = nullptr;
    QLineEdit *Txt_Pelak_harf = nullptr;
    QComboBox *DtaC_Moshtari = nullptr;
    QComboBox *DtaC_Kala = nullptr;
    QTableView *Dtg_Main = nullptr;
    QLineEdit *WidthBox = nullptr;
    QLineEdit *HeightBox = nullptr;
    RecordSetModel *m_listModel = nullptr;
    FindingMarks *m_marks = nullptr;
    BackgroundVerify *m_check = nullptr;
    int m_reportsShown = 0;
    RecordSetModel *m_goodsModel = nullptr;
    RecordSetModel *m_customersModel = nullptr;

    SqlText m_listSql;
    bool m_narrow = false;
};
