#pragma once

#include "core/admin/journalview.h"

#include <QDialog>

#include <array>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class JournalModel;

// The weighing log and the audit trail for administrators: a filter by date
// range, user, ticket and kind of entry over either book, and what the filter
// shows saved as CSV.
class Station;
struct User;
class FrmAudit : public QDialog
{
    Q_OBJECT

public:
    FrmAudit(Station &station, const User &user, QWidget *parent = nullptr);
    ~FrmAudit() override;

    static constexpr int weighingsTab = 0;
    static constexpr int changesTab = 1;

    // Asks for the CSV file to write; empty when none is chosen. Tests replace it.
    std::function<QString(QWidget *parent)> chooseFile;

    // The filter the current tab's rows were read with.
    const JournalView::Filter &shownFilter() const;

    // Reads the boxes and shows the current tab's rows.
    void search();

private:
    Station &m_station;
    void buildUi();
    QTableView *buildGrid(JournalView::Book book, const char *name);
    JournalView::Book currentBook() const;
    void fillUsers();
    void fillKinds();
    void exportRows();

    QLineEdit *Mask_FromDate = nullptr;
    QLineEdit *Mask_ToDate = nullptr;
    QComboBox *Cmb_User = nullptr;
    QLineEdit *Txt_Serial = nullptr;
    QComboBox *Cmb_Kind = nullptr;
    QPushButton *Btn_Search = nullptr;
    QPushButton *Btn_Export = nullptr;
    QTabWidget *Tab_Books = nullptr;
    std::array<JournalModel *, 2> m_models{};
    std::array<QTableView *, 2> m_grids{};
    std::array<JournalView::Filter, 2> m_shown{};
    std::array<bool, 2> m_read{};
    bool m_allowed = false;
};
