#pragma once

#include "core/indicator/weighttake.h"
#include "core/masterdata/masterdatarules.h"
#include "core/station/station.h"
#include "core/store/recordset.h"
#include "core/tickets/ticket.h"
#include "core/tickets/ticketrules.h"

#include <QDialog>

#include <optional>

#include <array>
#include <cstdint>
#include <functional>

class QComboBox;
class ReadingButton;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;

// The weighing ticket form: a new ticket (the plate recalls today's open ticket or
// starts one), or the ticket chosen in the main list.
class FrmNew : public QDialog
{
    Q_OBJECT

public:
    // A new ticket, or the ticket of the main list's row when ticketId is given.
    FrmNew(Station &station, const User &user, std::optional<int32_t> ticketId, QWidget *parent = nullptr);
    ~FrmNew() override;

Q_SIGNALS:
    // A ticket was saved: the lists show it again. The master data changed: the lookups.
    void ticketsChanged();
    void lookupsChanged();

public:

    // The form's working ticket between recall and save.
    const Tickets::Ticket &draft() const { return m_draft; }

    // The key of the row of each master family last added there; 0: none.
    using AddedRows = std::array<int32_t, MasterData::FamilyCount>;
    // Opens the master data screen modally on a tab and tells what was added there;
    // tests replace it.
    std::function<AddedRows(int tab)> openDefine;

    RecordSet Adodc2; // goods
    RecordSet Adodc3; // customers
    RecordSet Adodc4; // fixed empty weight of a plate
    RecordSet Adodc5; // scratch: every lookup by code or key
    RecordSet Adodc7; // drivers
    RecordSet Adodc8; // places, for origin and destination
    RecordSet Adodc9; // vehicle types

    QTimer *Timer1 = nullptr; // picks up rows added in the master data screen while it is open
    QTimer *Timer2 = nullptr; // waits for a complete plate, then recalls

    // Runs the first or second weight box's leave step: a weight typed there becomes
    // the weighing's, stamped now; an unchanged box changes nothing.
    void leaveFirstWeight();
    void leaveSecondWeight();
    // Whether a reading button is waiting for the weight to settle.
    bool isWaitingForWeight() const;

public Q_SLOTS:
    void done(int result) override;
    // Esc, the exit button and the close box: asks first when entries would be lost.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    QWidget *buildBanner();
    QWidget *buildPlate();
    QWidget *buildNames();
    QWidget *buildWeights();
    QLayout *buildButtons();
    void chainTabs();
    void connectControls();
    void load();

    QComboBox *nameList(int family) const { return m_lists[family]; }
    RecordSet *listSource(int family);
    void setName(int family, const QString &name);
    void nameChanged(int family);
    void requery(int family);
    void requeryLists();
    int rowOfKey(int family, int32_t key) const;
    // Chooses the row of this key; false when the list holds no such row.
    bool selectKey(int family, int32_t key);
    QString nameByKey(int family, int64_t key);
    void lookUpCode(int family);
    void addRow(int tab, int family);
    // Chooses the rows the master data screen handed over and not chosen yet; false
    // when there were none.
    bool pickUp(const AddedRows &added);

    void plateChanged(QLineEdit *box);
    void letterChanged();
    void recall();
    // Which of the open tickets read for the digits the operator means: its index,
    // -1 for a new ticket, or WaitForLetter (only where it may wait).
    static constexpr int WaitForLetter = -2;
    int chooseTicket(const QStringList &letters, const QList<qint64> &ids, bool mayWait);
    void settlePlate();
    void resetForNewTicket(bool offerEmptyWeight = true);
    void offerStoredEmptyWeight();
    void fillFromTicket(const Tickets::Ticket &ticket);
    void setLetter(const QString &letter);

    void readWeight(QLineEdit *box, ReadingButton *reading, const Text &question);
    void takeWeight(QLineEdit *box, const TakenWeight &taken);
    void setWeighing(QLineEdit *box, const Tickets::Weighing &weighing);
    // Both weight boxes back to "0", with no weighing behind them.
    void clearFirstWeighing();
    void clearWeighings();
    void save();
    void missingTicket();
    // Tells why the store refused, in the operator's words; the entries stay.
    void storeFailed(const Failure &failure);
    void storeFailed(const RecordSet &records);
    void saved(const Tickets::Ticket &ticket);
    void clearEntries();

    // What the operator sees in the boxes, to tell typed entries from a form as
    // loaded or as left by a save.
    QStringList entries() const;
    void entriesKept();

    Station &m_station;
    const User m_user;
    const bool m_existingTicket;
    const int32_t m_selectedTicketId;
    Tickets::TicketBook m_book;
    Tickets::Ticket m_draft;
    // Today's open tickets of the plate last recalled.
    QList<Tickets::Ticket> m_open;
    // A place added in the master data screen is the origin when the origin's button opened it.
    bool m_newPlaceIsOrigin = false;
    AddedRows m_handedOver{}; // in this visit of the master data screen
    bool m_ticketMissing = false; // existing-ticket mode: the ticket is gone
    ReadingButton *m_firstReading = nullptr;
    ReadingButton *m_secondReading = nullptr;
    QStringList m_keptEntries;
    // The plate as last recalled: its digits and the ticket it led to (0: new). A
    // change of the letter alone keeps the form while it leads to the same ticket.
    QString m_recalledDigits;
    qint64 m_recalledId = 0;
    bool m_digitsChanged = false;
    bool m_settingLetter = false;
    // Several open tickets wait for the letter; the next recall must not wait.
    bool m_choiceWaits = false;
    bool m_mustChoose = false;
    // The stored empty weight last offered for a new ticket, and the one in use.
    qint64 m_offeredEmptyId = 0;
    qint64 m_usedEmptyId = 0;

    QWidget *Panel3 = nullptr;
    QLineEdit *Txt_Pelak = nullptr;
    QLineEdit *Txt_Pelak_3 = nullptr;
    QLineEdit *Txt_Pelak_iran = nullptr;
    QLineEdit *Txt_Pelak_harf = nullptr;
    std::array<QLineEdit *, Tickets::LookupCount> m_codes{};
    std::array<QComboBox *, Tickets::LookupCount> m_lists{};
    QLineEdit *Txt_1W = nullptr;
    QLineEdit *Txt_2W = nullptr;
    QPushButton *Btn_1WReading = nullptr;
    QPushButton *Btn_2WReading = nullptr;
    QPushButton *Btn_Save = nullptr;
};
