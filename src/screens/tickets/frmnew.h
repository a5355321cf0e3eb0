#pragma once

#include "core/indicator/weighttake.h"
#include "core/store/recordset.h"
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
class Station;
struct User;
class FrmNew : public QDialog
{
    Q_OBJECT

public:
    explicit FrmNew(QWidget *parent = nullptr);
    // A new ticket, or the ticket of the main list's row when ticketId is given.
    FrmNew(Station &station, const User &user, std::optional<int32_t> ticketId, QWidget *parent = nullptr);
    ~FrmNew() override;

Q_SIGNALS:
    // A ticket was saved: the lists show it again. The master data changed: the lookups.
    void ticketsChanged();
    void lookupsChanged();

public:

    // The form's working ticket between recall and save.
    struct TicketDraft
    {
        bool IsNewTicket = true;
        double FirstWeight = 0;
        QString FirstDate;
        QString FirstTime;
        WeightTaking FirstTaking = WeightTaking::ReadStable;
        Journal::Source FirstSource;
        int32_t SecondWeight = 0;
        QString SecondDate;
        QString SecondTime;
        WeightTaking SecondTaking = WeightTaking::ReadStable;
        Journal::Source SecondSource;
        int32_t TodayNumber = 0;
        QString TodayText;
        // KalaId, MoshtariId, RanandeId, KhodroTypeId, MabdaId, MaghsadId.
        std::array<int32_t, Tickets::FamilyCount> keys{};
        QString PlateText;
    };
    const TicketDraft &draft() const { return m_draft; }

    // Opens the master data screen modally on a tab; tests replace it.
    std::function<void(int tab)> openDefine;

    RecordSet Adodc1; // the ticket recalled and saved
    RecordSet Adodc2; // goods
    RecordSet Adodc3; // customers
    RecordSet Adodc4; // fixed empty weight of a plate
    RecordSet Adodc5; // scratch: every lookup by code or key
    RecordSet Adodc7; // drivers
    RecordSet Adodc8; // places, for origin and destination
    RecordSet Adodc9; // vehicle types

    QTimer *Timer1 = nullptr; // picks up rows added in the master data screen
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
    void addRow(int tab, int family, bool startPickUp);
    void pickUp();

    void plateChanged(QLineEdit *box);
    void letterChanged();
    void recall();
    // Which of the open tickets read for the digits the operator means: a row of
    // Adodc1, -1 for a new ticket, or WaitForLetter (only where it may wait).
    static constexpr int WaitForLetter = -2;
    int chooseTicket(const QStringList &letters, const QList<qint64> &ids, bool mayWait);
    void settlePlate();
    void resetForNewTicket(bool offerEmptyWeight = true);
    void offerStoredEmptyWeight();
    void fillFromTicket();
    void setLetter(const QString &letter);

    void readWeight(QLineEdit *box, ReadingButton *reading, const QString &question);
    void takeWeight(QLineEdit *box, const TakenWeight &taken);
    void setWeighing(QLineEdit *box, double weight, WeightTaking taking, const QDateTime &at,
                     const Journal::Source &source = {});
    // Both weight boxes back to "0", with no weighing behind them.
    void clearFirstWeighing();
    void clearWeighings();
    void save();
    void missingTicket();
    // Tells why the store refused, in the operator's words; the entries stay.
    void storeFailed(const RecordSet &records);

    // What the operator sees in the boxes, to tell typed entries from a form as
    // loaded or as left by a save.
    QStringList entries() const;
    void entriesKept();

    TicketDraft m_draft;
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
    std::array<QLineEdit *, Tickets::FamilyCount> m_codes{};
    std::array<QComboBox *, Tickets::FamilyCount> m_lists{};
    QLineEdit *Txt_1W = nullptr;
    QLineEdit *Txt_2W = nullptr;
    QPushButton *Btn_1WReading = nullptr;
    QPushButton *Btn_2WReading = nullptr;
    QPushButton *Btn_Save = nullptr;
    Station *m_station = nullptr;
    const User *m_user = nullptr;
};
