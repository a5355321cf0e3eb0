/*
 * The ticket entry dialog. The operator types a plate, fills six name lookups and two weighings,
 * and saves the result through a TicketBook into m_draft. The constructor builds the widgets,
 * opens the lookup record sets and, for a stored ticket, fills only the plate digits. From then on
 * Timer2 drives recall(), which finds today's open tickets for the plate, picks one by its letter
 * or by asking, and either fills the form from it or resets it for a new ticket, possibly offering
 * a stored empty weight. Name lists turn their text into keys in m_draft.keys. Add buttons open
 * FrmDefine, with Timer1 picking up rows saved there. save() first settles any pending plate
 * recall, then checks the entries and writes them.
 */
#include "screens/tickets/frmnew.h"

#include "screens/widgets/messages.h"
#include "core/texts/tickets.h"
#include "screens/widgets/shell.h"
#include "core/indicator/liveweight.h"
#include "screens/widgets/readingbutton.h"
#include "screens/masterdata/frmdefine.h"
#include "screens/reports/frmwaiting.h"
#include "core/store/recordsetmodel.h"
#include "screens/widgets/namedwidgets.h"
#include "screens/widgets/digitsonlyfilter.h"
#include "screens/widgets/foldednames.h"
#include "core/base/numberfilter.h"
#include "core/base/shamsi.h"

#include <QComboBox>
#include <QCompleter>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>
#include <vector>

using namespace Qt::StringLiterals;
using Tickets::Lookup;
using Tickets::Ticket;
using Tickets::TicketBook;
using Tickets::Weighing;

namespace {

namespace T = Texts::Tickets;

// The title given to every information message and question on this form.
const Text &notice = T::Notice;

// One lookup family's object names, captions and the FrmDefine tab its add button opens. The index
// into rows is the family, so m_codes, m_lists and listSource(f) all rely on rows staying in
// Lookup order.
struct Row
{
    const char *code;
    const char *list;
    const char *label;
    const Text *caption;
    const char *addButton;
    const Text *addCaption;
    int tab;
};

// In the order of Tickets::Lookup.
const Row rows[Tickets::LookupCount] = {
    {"Code_Kala", "DtaC_Kala", "Lbl_Kala", &T::GoodsLabel, "Btn_AddKala", &T::AddGoods, FrmDefine::Goods},
    {"Code_Moshtari", "DtaC_Moshtari", "Lbl_Moshtari", &T::CustomerLabel, "Btn_AddMoshtari", &T::AddCustomer,
     FrmDefine::Customers},
    {"Code_Ranande", "DtaC_Ranande", "Lbl_Ranande", &T::DriverLabel, "Btn_Addranande", &T::AddDriver,
     FrmDefine::Drivers},
    {"Code_khodrotype", "DtaC_khodrotype", "Lbl_khodrotype", &T::VehicleTypeLabel, "Btn_Addkhodro",
     &T::AddVehicleType, FrmDefine::VehicleTypes},
    {"Code_Mabda", "DtaC_Mabda", "Lbl_Mabda", &T::OriginLabel, "Btn_Addmabda", &T::AddOrigin, FrmDefine::Places},
    {"Code_Maghsad", "DtaC_Maghsad", "Lbl_Maghsad", &T::DestinationLabel, "Btn_Addmaghsad", &T::AddDestination,
     FrmDefine::Places},
};

// Finds a button by the object name it was given in buildButtons or buildNames. findChild yields
// nullptr when no child has that name.
QPushButton *button(QWidget *form, const char *name)
{
    return form->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Both the main Return key and the keypad Enter count.
bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Each row's plate letter and key, in row order, for matching a typed letter.
struct PlateRows
{
    QStringList letters;
    QList<qint64> ids;
};

// Steps through every row until moveTo fails, so letters and ids line up index for index, as
// Plates::match row numbers require. This leaves the record set's cursor moved, which is why
// offerStoredEmptyWeight calls moveTo again before reading a row.
PlateRows plateRows(RecordSet &records, const char16_t *letterColumn)
{
    PlateRows read;
    for (int row = 0; records.moveTo(row); ++row) {
        read.letters.append(records.text(letterColumn));
        read.ids.append(records.value(u"id").toLongLong());
    }
    return read;
}

} // namespace

// A stored ticket is marked by a present ticketId. Without one, m_selectedTicketId is 0 and the
// form enters new tickets.
FrmNew::FrmNew(Station &station, const User &user, std::optional<int32_t> ticketId, QWidget *parent)
    : QDialog(parent), m_station(station), m_user(user), m_existingTicket(ticketId.has_value()),
      m_selectedTicketId(ticketId.value_or(0)), m_book(station.DbConnectionString)
{
    setObjectName(u"FrmNew"_s);
    setWindowTitle(T::FormTitle.str());
    setLayoutDirection(Qt::RightToLeft);
    // Polls once a second for rows saved in FrmDefine while it is open.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(1000);
    // Opens FrmDefine modally at the tab and returns the id it reports as added for each master
    // family. While the dialog runs, Timer1 hands newly saved rows to pickUp, so they are chosen
    // here without waiting for the dialog to close. The connection's context is the form, so it
    // ends when the form goes out of scope.
    openDefine = [this](int tab) {
        FrmDefine form(m_station, m_user, this);
        form.selectTab(tab);
        const auto added = [&form] {
            AddedRows rows{};
            for (int f = 0; f < MasterData::FamilyCount; ++f)
                rows[f] = form.addedId(MasterData::Family(f));
            return rows;
        };
        // The first row saved there is chosen here while that screen is still open.
        connect(Timer1, &QTimer::timeout, &form, [this, added] {
            // pickUp reports true only for a key it has not handed over yet. Polling stops after
            // the first pick, and the final call after exec() catches anything later.
            if (pickUp(added()))
                Timer1->stop();
        });
        // The empty-weights tab has no lookup family to pick up, so no polling runs for it.
        if (tab != FrmDefine::EmptyWeights)
            Timer1->start();
        form.exec();
        Timer1->stop();
        // Read once more after the dialog closes. pickUp skips keys already in m_handedOver, so a
        // row picked during polling is not picked twice.
        return added();
    };
    // buildUi must come first: load() fills the lists it creates and starts Timer2, which
    // connectControls creates. entriesKept() comes last so that a stored ticket's loaded plate
    // does not count as unsaved typing.
    buildUi();
    load();
    entriesKept();
}

FrmNew::~FrmNew() = default;

void FrmNew::buildUi()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(10);
    layout->addWidget(buildBanner());
    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(10);
    body->addWidget(buildPlate());
    body->addWidget(buildNames());
    body->addWidget(buildWeights());
    layout->addLayout(body, 1);
    layout->addLayout(buildButtons());
    // Runs after every widget exists, because chainTabs finds buttons by name.
    chainTabs();
    connectControls();
    setMinimumWidth(820);
}

// The banner: green in a new ticket, olive for a stored one.
QWidget *FrmNew::buildBanner()
{
    // Starts green. load() recolours it for a stored ticket.
    Panel3 = new QWidget(this);
    Panel3->setObjectName(u"Panel3"_s);
    Panel3->setAutoFillBackground(true);
    QPalette banner = Panel3->palette();
    banner.setColor(QPalette::Window, QColor(0x1E, 0x7B, 0x34));
    banner.setColor(QPalette::WindowText, Qt::white);
    Panel3->setPalette(banner);
    auto *bannerRow = new QHBoxLayout(Panel3);
    bannerRow->setContentsMargins(18, 10, 18, 10);
    // A stored ticket's banner carries its id.
    auto *title = new QLabel(m_existingTicket ? say(T::StoredBanner, m_selectedTicketId) : say(T::NewBanner), Panel3);
    title->setObjectName(u"Lbl_Title"_s);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    bannerRow->addWidget(title);
    bannerRow->addStretch(1);
    return Panel3;
}

// The plate, drawn as it stands on the vehicle: digits, letter, digits | region.
QWidget *FrmNew::buildPlate()
{
    // The plate widget is forced left to right, so its boxes read in vehicle order inside this
    // right-to-left dialog.
    auto *plateGroup = new QGroupBox(this);
    plateGroup->setObjectName(u"Frame_Pelak"_s);
    auto *plateRow = new QHBoxLayout(plateGroup);
    auto *plateLabel = new QLabel(T::PlateLabel.str(), plateGroup);
    plateLabel->setObjectName(u"Lbl_Pelak"_s);
    plateRow->addWidget(plateLabel);
    plateRow->addSpacing(12);
    auto *plate = new QWidget(plateGroup);
    plate->setObjectName(u"Plate"_s);
    plate->setLayoutDirection(Qt::LeftToRight);
    plate->setStyleSheet(u"QWidget#Plate { border: 2px solid #333; border-radius: 6px; background: white; }"
                         " QLineEdit { border: 1px solid #b8b8b8; border-radius: 3px; background: #f7f7f2; }"
                         " QLineEdit:focus { border: 2px solid #1E7B34; background: #fffde7; }"
                         " QLabel#Lbl_Iran { color: #333; }"_s);
    auto *plateBoxes = new QHBoxLayout(plate);
    plateBoxes->setContentsMargins(8, 5, 8, 5);
    plateBoxes->setSpacing(6);
    QFont plateFont = font();
    plateFont.setPointSizeF(plateFont.pointSizeF() * 1.6);
    plateFont.setBold(true);
    // Box width is the width of the digit 8 times (length + 1), plus 12 pixels. A two-digit box is
    // therefore three digit widths plus 12.
    auto addPlateBox = [&](const char *name, int length, bool digits) {
        auto *box = new QLineEdit(plate);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(length);
        box->setFont(plateFont);
        box->setAlignment(Qt::AlignCenter);
        box->setFixedWidth(QFontMetrics(plateFont).horizontalAdvance(u'8') * (length + 1) + 12);
        if (digits)
            DigitsOnlyFilter::install(box);
        return box;
    };
    Txt_Pelak = addPlateBox("Txt_Pelak", 2, true);
    Txt_Pelak_3 = addPlateBox("Txt_Pelak_3", 3, true);
    Txt_Pelak_iran = addPlateBox("Txt_Pelak_iran", 2, true);
    // The letter box takes three characters and has no digit filter. Its width comes from the
    // sample letter text rather than from its length.
    Txt_Pelak_harf = addPlateBox("Txt_Pelak_harf", 3, false);
    Txt_Pelak_harf->setLayoutDirection(Qt::RightToLeft);
    Txt_Pelak_harf->setFixedWidth(QFontMetrics(plateFont).horizontalAdvance(Texts::Tickets::PlateLetterSample.str()) + 16);
    auto *separator = new QFrame(plate);
    separator->setFrameShape(QFrame::VLine);
    auto *iran = new QLabel(T::Iran.str(), plate);
    iran->setObjectName(u"Lbl_Iran"_s);
    // Laid out as digits, letter, digits, region. Typing order differs: plateChanged and chainTabs
    // go from the two-digit box to the three-digit box, then the region, and only then to the
    // letter.
    plateBoxes->addWidget(Txt_Pelak);
    plateBoxes->addWidget(Txt_Pelak_harf);
    plateBoxes->addWidget(Txt_Pelak_3);
    plateBoxes->addWidget(separator);
    plateBoxes->addWidget(iran);
    plateBoxes->addWidget(Txt_Pelak_iran);
    plateRow->addWidget(plate);
    auto *plateHint = new QLabel(T::PlateHint.str(), plateGroup);
    plateHint->setObjectName(u"Lbl_PelakHint"_s);
    plateHint->setStyleSheet(u"color: #666;"_s);
    plateRow->addSpacing(12);
    plateRow->addWidget(plateHint);
    plateRow->addStretch(1);
    return plateGroup;
}

// The six names: label, code, name list, add button.
QWidget *FrmNew::buildNames()
{
    auto *namesGroup = new QGroupBox(T::NamesGroup.str(), this);
    namesGroup->setObjectName(u"Frame_Names"_s);
    auto *names = new QGridLayout(namesGroup);
    names->setHorizontalSpacing(10);
    names->setVerticalSpacing(6);
    for (int f = 0; f < Tickets::LookupCount; ++f) {
        const Row &r = rows[f];
        auto *label = new QLabel(r.caption->str(), namesGroup);
        label->setObjectName(QString::fromLatin1(r.label));
        auto *code = new QLineEdit(namesGroup);
        code->setObjectName(QString::fromLatin1(r.code));
        // Codes are up to six digits. The width allows for seven zeros plus padding.
        code->setMaxLength(6);
        code->setLayoutDirection(Qt::LeftToRight);
        code->setAlignment(Qt::AlignCenter);
        code->setFixedWidth(code->fontMetrics().horizontalAdvance(u"0000000"_s) + 16);
        code->setToolTip(T::CodeTip.str());
        DigitsOnlyFilter::install(code);
        // The form filters code boxes so that Enter looks up the typed code.
        code->installEventFilter(this);
        auto *list = new QComboBox(namesGroup);
        list->setObjectName(QString::fromLatin1(r.list));
        list->setEditable(true);
        // Typed text never adds an item. Text that matches no row leaves the family's key at 0,
        // which the save's check sees.
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setMinimumWidth(300);
        list->setMaxVisibleItems(15);
        list->completer()->setCompletionMode(QCompleter::PopupCompletion);
        list->completer()->setFilterMode(Qt::MatchContains);
        // Both the combo and its line edit are watched, so a mouse press on either part refreshes
        // the list.
        list->installEventFilter(this);
        list->lineEdit()->installEventFilter(this);
        auto *add = namedButton(namesGroup, r.addButton, r.addCaption->str());
        add->setMinimumWidth(140);
        names->addWidget(label, f, 0);
        names->addWidget(code, f, 1);
        names->addWidget(list, f, 2);
        names->addWidget(add, f, 3);
        m_codes[f] = code;
        m_lists[f] = list;
        // Every text change, typed or from the completer, recomputes the family's key in m_draft.
        connect(list, &QComboBox::editTextChanged, this, [this, f] { nameChanged(f); });
        // f is passed so addRow knows whether a new place is meant for the origin or the
        // destination.
        connect(add, &QPushButton::clicked, this, [this, f] { addRow(rows[f].tab, f); });
    }
    names->setColumnStretch(2, 1);
    return namesGroup;
}

// The two weighings.
QWidget *FrmNew::buildWeights()
{
    auto *weightsGroup = new QGroupBox(T::WeightsGroup.str(), this);
    weightsGroup->setObjectName(u"Frame_Weights"_s);
    auto *weights = new QGridLayout(weightsGroup);
    weights->setHorizontalSpacing(10);
    QFont weightFont = font();
    weightFont.setPointSizeF(weightFont.pointSizeF() * 1.5);
    weightFont.setBold(true);
    auto addWeight = [&](int row, const char *labelName, const QString &caption, const char *boxName,
                         const char *buttonName) {
        auto *label = new QLabel(caption, weightsGroup);
        label->setObjectName(QString::fromLatin1(labelName));
        // Weight boxes start read-only. load() opens them for typing only when the user may enter
        // weights.
        auto *box = new QLineEdit(u"0"_s, weightsGroup);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setMaxLength(6);
        box->setReadOnly(true);
        box->setFont(weightFont);
        box->setLayoutDirection(Qt::LeftToRight);
        box->setAlignment(Qt::AlignCenter);
        box->setFixedWidth(QFontMetrics(weightFont).horizontalAdvance(u"0000000"_s) + 20);
        DigitsOnlyFilter::install(box);
        // Watched for the minus key and for focus leaving, which records a typed weight.
        box->installEventFilter(this);
        auto *kg = new QLabel(T::Kilograms.str(), weightsGroup);
        auto *button = namedButton(weightsGroup, buttonName, T::ReadWeight.str());
        button->setIcon(QIcon(u":/icons/view.png"_s));
        button->setMinimumHeight(34);
        weights->addWidget(label, row, 0);
        weights->addWidget(box, row, 1);
        weights->addWidget(kg, row, 2);
        weights->addWidget(button, row, 3);
        return std::pair{box, button};
    };
    std::tie(Txt_1W, Btn_1WReading) = addWeight(0, "Lbl_1W", T::FirstWeighing.str(), "Txt_1W", "Btn_1WReading");
    std::tie(Txt_2W, Btn_2WReading) = addWeight(1, "Lbl_2W", T::SecondWeighing.str(), "Txt_2W", "Btn_2WReading");
    weights->setColumnStretch(4, 1);
    // Both read the station's live weight.
    m_firstReading = new ReadingButton(Btn_1WReading, &m_station.liveWeight());
    m_secondReading = new ReadingButton(Btn_2WReading, &m_station.liveWeight());
    return weightsGroup;
}

// The form's own buttons.
QLayout *FrmNew::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    Btn_Save = namedButton(this, "Btn_Save", T::Save.str());
    Btn_Save->setIcon(QIcon(u":/icons/new.png"_s));
    QFont saveFont = Btn_Save->font();
    saveFont.setBold(true);
    Btn_Save->setFont(saveFont);
    auto *emptyWeight = namedButton(this, "Btn_EmptyW", T::EmptyWeight.str());
    auto *help = namedButton(this, "XPButton1", T::Help.str());
    help->setIcon(QIcon(u":/icons/help.png"_s));
    auto *exit = namedButton(this, "Btn_Exit", T::Exit.str());
    exit->setIcon(QIcon(u":/icons/exit.png"_s));
    // All four form buttons share one minimum size.
    for (QPushButton *b : {Btn_Save, emptyWeight, help, exit})
        b->setMinimumSize(130, 38);
    buttons->addWidget(Btn_Save);
    buttons->addWidget(emptyWeight);
    buttons->addStretch(1);
    buttons->addWidget(help);
    buttons->addWidget(exit);
    return buttons;
}

// Tab follows the Enter chain: plate, each code with its name, weights, save.
void FrmNew::chainTabs()
{
    // The plate boxes come in typing order, not in layout order, matching the focus moves in
    // plateChanged.
    QList<QWidget *> chain{Txt_Pelak, Txt_Pelak_3, Txt_Pelak_iran, Txt_Pelak_harf};
    for (int f = 0; f < Tickets::LookupCount; ++f)
        chain << m_codes[f] << m_lists[f];
    chain << Txt_1W << Btn_1WReading << Txt_2W << Btn_2WReading << Btn_Save << button(this, "Btn_EmptyW");
    for (int f = 0; f < Tickets::LookupCount; ++f)
        chain << button(this, rows[f].addButton);
    chain << button(this, "XPButton1") << button(this, "Btn_Exit");
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));
}

void FrmNew::connectControls()
{
    // Txt_Pelak is watched for a mouse release that selects its text. The letter box is watched
    // for Enter and for focus leaving.
    Txt_Pelak->installEventFilter(this);
    Txt_Pelak_harf->installEventFilter(this);
    // Only the digit boxes mark the digits as changed. A letter change alone goes through
    // letterChanged.
    for (QLineEdit *box : {Txt_Pelak, Txt_Pelak_3, Txt_Pelak_iran})
        connect(box, &QLineEdit::textChanged, this, [this, box] { plateChanged(box); });
    connect(Txt_Pelak_harf, &QLineEdit::textChanged, this, &FrmNew::letterChanged);

    connect(Btn_1WReading, &QPushButton::clicked, this, [this] {
        readWeight(Txt_1W, m_firstReading, T::FirstAgain);
    });
    connect(Btn_2WReading, &QPushButton::clicked, this, [this] {
        readWeight(Txt_2W, m_secondReading, T::SecondAgain);
    });
    connect(Btn_Save, &QPushButton::clicked, this, &FrmNew::save);
    // Family -1 leaves m_newPlaceIsOrigin as it was.
    connect(button(this, "Btn_EmptyW"), &QPushButton::clicked, this, [this] { addRow(FrmDefine::EmptyWeights, -1); });
    connect(button(this, "XPButton1"), &QPushButton::clicked, this, [] { Shell::openHelpPage(u"NewGhabz.htm"_s); });
    connect(button(this, "Btn_Exit"), &QPushButton::clicked, this, &QDialog::close);

    // A 100 ms debounce for the plate. recall() returns without stopping the timer until all 2 + 3
    // + 2 digits are present, so the timer keeps ticking while the plate is incomplete.
    Timer2 = new QTimer(this);
    Timer2->setObjectName(u"Timer2"_s);
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &FrmNew::recall);
}

// Origin and destination return the same record set. A value outside Lookup gives nullptr.
RecordSet *FrmNew::listSource(int family)
{
    switch (Lookup(family)) {
    case Lookup::Goods:
        return &Adodc2;
    case Lookup::Customer:
        return &Adodc3;
    case Lookup::Driver:
        return &Adodc7;
    case Lookup::VehicleType:
        return &Adodc9;
    case Lookup::Origin:
    case Lookup::Destination:
        return &Adodc8;
    }
    return nullptr;
}

void FrmNew::load()
{
    const QString &db = m_station.DbConnectionString;
    // A record set that fails to open is only logged, and its list stays empty.
    const std::pair<RecordSet *, SqlText> sources[] = {
        {&Adodc2, SqlText("select * from TblKala  order  by  kalaname ")},
        {&Adodc3, SqlText("select * from TblMoshtari   order  by  Moshtariname ")},
        {&Adodc7, SqlText("select * from tblRanande   order  by  RanandeName ")},
        {&Adodc8, SqlText("select * from tblmabdamaghsad   order  by  MabdamaghsadName ")},
        {&Adodc9, SqlText("select * from tblkhodrotype   order  by  KhodroName ")},
    };
    for (const auto &[recordSet, sql] : sources) {
        if (!recordSet->open(db, sql))
            qWarning("Ticket form: %s", qPrintable(recordSet->errorString()));
    }
    for (int f = 0; f < Tickets::LookupCount; ++f) {
        const Tickets::LookupInfo &family = Tickets::info(f);
        QComboBox *list = m_lists[f];
        // Signals are blocked so that installing the model does not run nameChanged on half-built
        // lists.
        const QSignalBlocker quiet(list);
        list->setModel(RecordSetModel::nameList(listSource(f), QString::fromUtf16(family.shown),
                                                QString::fromUtf16(family.bound), list));
        FoldedNames::install(list);
        // No row is chosen at first, so every key starts at 0.
        list->setCurrentIndex(-1);
    }

    // Only the plate digits are filled here, split 2/3/2 from the stored seven. Timer2's first
    // tick runs recall(), which fills the rest from the book.
    if (m_existingTicket) {
        const Result<Ticket> stored = m_book.load(m_selectedTicketId);
        if (!stored) {
            // Deleted since the list was read: nothing to show or to write.
            if (!TicketBook::gone(stored.failure()))
                qWarning("Ticket form: %s", qPrintable(stored.failure().logText()));
            // showEvent reports this once the dialog is visible. The early return leaves Timer2
            // stopped and the weight boxes read-only.
            m_ticketMissing = true;
            return;
        }
        m_draft.plateDigits = stored->plateDigits;
        Txt_Pelak->setText(m_draft.plateDigits.mid(0, 2));
        Txt_Pelak_3->setText(m_draft.plateDigits.mid(2, 3));
        Txt_Pelak_iran->setText(m_draft.plateDigits.mid(5, 2));
        QPalette banner = Panel3->palette();
        banner.setColor(QPalette::Window, QColor(128, 128, 0));
        Panel3->setPalette(banner);
    }
    if (m_user.CanEnterWeight != 0) {
        Txt_1W->setReadOnly(false);
        Txt_2W->setReadOnly(false);
    }
    // For a stored ticket the plate is already complete, so the first tick recalls it.
    Timer2->start();
}

void FrmNew::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Deferred so the message, and the done() it may call, run after the dialog is shown rather
    // than inside the show.
    if (m_ticketMissing)
        QTimer::singleShot(0, this, &FrmNew::missingTicket);
}

void FrmNew::storeFailed(const RecordSet &records)
{
    qWarning("Ticket form: %s", qPrintable(records.errorString()));
    // Tickets::storeFailureText chooses the words from the record set's failure and error string.
    Messages::show(this, T::Error, Tickets::storeFailureText(records.failure(), records.errorString()),
                   Messages::Icon::Critical);
}

void FrmNew::storeFailed(const Failure &failure)
{
    qWarning("Ticket form: %s", qPrintable(failure.logText()));
    // The store's own words (a change elsewhere, the server out of reach) have no
    // identity here; the book's one text does.
    const bool ours = failure.text == T::StoreFailed.str();
    // Only the book's own text is shown with its identity. Any other store text is shown as it
    // stands.
    Messages::show(this, T::Error, ours ? Said(T::StoreFailed) : Said(failure.text), Messages::Icon::Critical);
}

void FrmNew::missingTicket()
{
    // A new-ticket form stays open after the message. This happens when a ticket recalled by plate
    // vanished before the save.
    Messages::show(this, notice, T::Gone, Messages::Icon::Information);
    if (m_existingTicket)
        done(QDialog::Rejected);
}

// The lists behind the form are read again when it closes, as the visit may have
// been long.
void FrmNew::done(int result)
{
    // Timers stop first, so no recall or pickUp runs on a closing form. The signals follow the
    // close, so listeners refresh once it is closed.
    Timer1->stop();
    Timer2->stop();
    QDialog::done(result);
    Q_EMIT ticketsChanged();
    Q_EMIT lookupsChanged();
}

// ---- Name lists and lookups

void FrmNew::setName(int family, const QString &name)
{
    // Loads every lazily fetched row first, so findText sees the whole table.
    QComboBox *list = m_lists[family];
    QAbstractItemModel *model = list->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    {
        // When no item has exactly this text, the index becomes -1 but the text still shows.
        // Signals stay blocked so nameChanged runs once, after both changes.
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(list->findText(name, Qt::MatchExactly));
        list->setEditText(name);
    }
    nameChanged(family);
}

void FrmNew::nameChanged(int family)
{
    // Fetches all rows, as FoldedNames::find and the index lookups need the whole model.
    QComboBox *list = m_lists[family];
    QAbstractItemModel *model = list->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    const QString text = list->currentText();
    int row = list->currentIndex();
    // The current index counts only if its item still shows the current text. Otherwise
    // FoldedNames looks for a row by the text.
    if (row < 0 || list->itemText(row) != text)
        row = FoldedNames::find(list, text);
    // The key stays 0 when no row matches, when the bound value is not a number, or when it lies
    // outside int32_t.
    int32_t key = 0;
    if (row >= 0) {
        bool ok = false;
        const qlonglong value = model->index(row, 0).data(RecordSetModel::BoundValueRole).toLongLong(&ok);
        if (ok && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
            key = int32_t(value);
    }
    m_draft.keys[family] = key;
}

// Refreshes a family's record set and keeps every list that uses it as it was. Refreshing Origin,
// for example, also keeps Destination.
void FrmNew::requery(int family)
{
    RecordSet *source = listSource(family);
    // Origin and destination share one source: both keep their text.
    QList<int> users;
    for (int f = 0; f < Tickets::LookupCount; ++f) {
        if (listSource(f) == source)
            users.append(f);
    }
    QStringList texts;
    QList<int32_t> keys;
    for (int f : std::as_const(users)) {
        texts.append(m_lists[f]->currentText());
        keys.append(m_draft.keys[f]);
    }
    {
        // Blocked during the refresh, because the model reset would change the edit texts and make
        // nameChanged zero the keys saved above.
        std::vector<QSignalBlocker> quiet;
        for (int f : std::as_const(users))
            quiet.emplace_back(m_lists[f]);
        if (!source->refresh())
            qWarning("Ticket form: %s", qPrintable(source->errorString()));
    }
    // A chosen row stays chosen, under its name as stored now; a text that chose
    // nothing may name one of the rows just read.
    for (int i = 0; i < users.size(); ++i) {
        if (!selectKey(users.at(i), keys.at(i)))
            setName(users.at(i), texts.at(i));
    }
}

// Each distinct source is refreshed once: five refreshes cover the six families.
void FrmNew::requeryLists()
{
    QList<const RecordSet *> done;
    for (int f = 0; f < Tickets::LookupCount; ++f) {
        if (done.contains(listSource(f)))
            continue;
        done.append(listSource(f));
        requery(f);
    }
}

int FrmNew::rowOfKey(int family, int32_t key) const
{
    // Key 0 means nothing chosen and never matches a row.
    if (key == 0)
        return -1;
    QAbstractItemModel *model = m_lists[family]->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    for (int row = 0; row < model->rowCount(); ++row) {
        bool ok = false;
        // A row counts only when its bound value converts to a number and equals the key.
        if (model->index(row, 0).data(RecordSetModel::BoundValueRole).toLongLong(&ok) == key && ok)
            return row;
    }
    return -1;
}

bool FrmNew::selectKey(int family, int32_t key)
{
    const int row = rowOfKey(family, key);
    if (row < 0)
        return false;
    QComboBox *list = m_lists[family];
    {
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(row);
        // Shows the row's text as it stands after the latest refresh, not the text typed before.
        list->setEditText(list->itemText(row));
    }
    nameChanged(family);
    return true;
}

// Uses Adodc5, the same record set as lookUpCode and the save's key check, with a fresh query each
// time. An empty result leads setName to a text that normally chooses no row.
QString FrmNew::nameByKey(int family, int64_t key)
{
    if (!Adodc5.open(m_station.DbConnectionString, Tickets::keyLookupSql(Lookup(family), key))) {
        qWarning("Ticket form: %s", qPrintable(Adodc5.errorString()));
        return {};
    }
    // A row deleted since: the list stays empty and its key 0, so the save refuses.
    if (Adodc5.isEmpty())
        return {};
    return Adodc5.text(Tickets::info(family).name);
}

void FrmNew::lookUpCode(int family)
{
    QLineEdit *code = m_codes[family];
    // The typed code becomes a whole number for the code query.
    const int64_t number = Tickets::wholeNumber(code->text());
    if (!Adodc5.open(m_station.DbConnectionString, Tickets::codeLookupSql(Lookup(family), number))) {
        qWarning("Ticket form: %s", qPrintable(Adodc5.errorString()));
        return;
    }
    // An unknown code is reported and cleared. For the destination the list is also set to "-".
    if (Adodc5.isEmpty()) {
        Messages::show(this, notice, T::NoSuchCode, Messages::Icon::Information);
        code->clear();
        if (Lookup(family) == Lookup::Destination)
            setName(family, u"-"_s);
        return;
    }
    // The coded row itself, also where names repeat; a row added elsewhere since the
    // list was read is fetched first.
    const int32_t key = int32_t(Adodc5.value(Tickets::info(family).bound).toLongLong());
    if (!selectKey(family, key)) {
        const QString name = Adodc5.text(Tickets::info(family).name);
        requery(family);
        if (!selectKey(family, key))
            setName(family, name);
    }
    // Focus moves to the next family's code box. After the last family it moves to the first
    // weight, with its text selected.
    if (family + 1 < Tickets::LookupCount) {
        m_codes[family + 1]->setFocus();
    } else {
        Txt_1W->selectAll();
        Txt_1W->setFocus();
    }
}

void FrmNew::addRow(int tab, int family)
{
    // Only the origin and destination add buttons decide where a new place goes. Other buttons
    // leave the earlier choice.
    if (family == int(Lookup::Origin))
        m_newPlaceIsOrigin = true;
    else if (family == int(Lookup::Destination))
        m_newPlaceIsOrigin = false;
    // Cleared per visit, so pickUp hands over every row added during this visit, even one with a
    // key handed over before.
    m_handedOver = {};
    const AddedRows added = openDefine(tab);
    // Every row saved in that visit, of any table, is in the lists and its code finds
    // it; the rows handed over are chosen.
    requeryLists();
    pickUp(added);
    Q_EMIT lookupsChanged();
}

// Hands each newly added key to its family's list. Places go to the origin or the destination
// according to m_newPlaceIsOrigin. Example: Goods reported as 57 is refreshed, chosen and
// recorded; a later call with 57 again skips it, and the call returns false when nothing new was
// picked.
bool FrmNew::pickUp(const AddedRows &added)
{
    bool picked = false;
    const std::pair<MasterData::Family, Lookup> handedOver[] = {
        {MasterData::Family::Goods, Lookup::Goods},
        {MasterData::Family::Customers, Lookup::Customer},
        {MasterData::Family::Drivers, Lookup::Driver},
        {MasterData::Family::Places, m_newPlaceIsOrigin ? Lookup::Origin : Lookup::Destination},
        {MasterData::Family::VehicleTypes, Lookup::VehicleType},
    };
    for (const auto &[master, family] : handedOver) {
        const int32_t key = added[int(master)];
        if (key == 0 || key == m_handedOver[int(master)])
            continue;
        m_handedOver[int(master)] = key;
        requery(int(family));
        if (!selectKey(int(family), key))
            setName(int(family), nameByKey(int(family), key));
        picked = true;
    }
    return picked;
}

// ---- Plate and recall

void FrmNew::plateChanged(QLineEdit *box)
{
    // A stored ticket's plate boxes never start a recall.
    if (m_existingTicket)
        return;
    m_digitsChanged = true;
    // Restarting on each keystroke delays the recall until typing pauses for 100 ms.
    Timer2->start();
    // Focus moves on only from a full box: two digits, then three, then the region, then the
    // letter.
    if (box->text().size() < box->maxLength())
        return;
    if (box == Txt_Pelak) {
        Txt_Pelak_3->selectAll();
        Txt_Pelak_3->setFocus();
    } else if (box == Txt_Pelak_3) {
        Txt_Pelak_iran->selectAll();
        Txt_Pelak_iran->setFocus();
    } else {
        Txt_Pelak_harf->setFocus();
    }
}

// The letter is part of the plate: another letter may be another truck.
void FrmNew::letterChanged()
{
    // m_settingLetter is true while setLetter fills the box from stored data, which must not start
    // a recall.
    if (m_existingTicket || m_settingLetter)
        return;
    Timer2->start();
}

void FrmNew::setLetter(const QString &letter)
{
    // setText emits textChanged at once, so the flag is only set around that call.
    m_settingLetter = true;
    Txt_Pelak_harf->setText(letter);
    m_settingLetter = false;
}

void FrmNew::recall()
{
    // An incomplete plate leaves Timer2 running, so recall tries again on the next tick.
    if (Txt_Pelak->text().size() != 2 || Txt_Pelak_3->text().size() != 3 || Txt_Pelak_iran->text().size() != 2)
        return;
    Timer2->stop();
    const QString digits = Txt_Pelak->text() + Txt_Pelak_3->text() + Txt_Pelak_iran->text();
    // exchange always clears the flag. The digits count as changed when they were typed since the
    // last recall or differ from the last recalled digits.
    const bool digitsChanged = std::exchange(m_digitsChanged, false) || digits != m_recalledDigits;
    m_draft.plateDigits = digits;
    m_draft.day = ShamsiFuction::ShamsiToday();
    if (m_existingTicket) {
        const Result<Ticket> stored = m_book.load(m_selectedTicketId);
        // A load failure other than a deleted ticket leaves the form as it is. A deleted ticket
        // resets the form, and save() then refuses it as missing.
        if (!stored && !TicketBook::gone(stored.failure())) {
            qWarning("Ticket form: %s", qPrintable(stored.failure().logText()));
            return;
        }
        if (stored)
            fillFromTicket(*stored);
        else
            resetForNewTicket();
        // A stored ticket as loaded holds nothing typed yet.
        entriesKept();
        return;
    }
    // Today's open tickets for this plate number, whatever their letter.
    const Result<QList<Ticket>> open = m_book.openTickets(Tickets::plateNumber(digits), m_draft.day);
    if (!open) {
        qWarning("Ticket form: %s", qPrintable(open.failure().logText()));
        return;
    }
    m_open = *open;
    QStringList letters;
    QList<qint64> ids;
    for (const Ticket &ticket : std::as_const(m_open)) {
        letters.append(ticket.plateLetter);
        ids.append(ticket.id);
    }
    // At the letter box with no letter yet, several open tickets wait for the letter
    // about to be typed; the question comes when the box is left empty.
    const bool mayWait = !std::exchange(m_mustChoose, false) && Txt_Pelak_harf->hasFocus();
    const int chosen = chooseTicket(letters, ids, mayWait);
    m_choiceWaits = chosen == WaitForLetter;
    if (m_choiceWaits) {
        // While waiting for the letter, the form is cleared only if it showed another plate's or
        // another ticket's entries. No empty weight is offered yet.
        if (digitsChanged || m_recalledId != 0) {
            m_recalledDigits = digits;
            m_recalledId = 0;
            resetForNewTicket(false);
        }
        return;
    }
    const qint64 id = chosen >= 0 ? ids.at(chosen) : 0;
    // Only the letter changed and it still means the same ticket: what was typed stays.
    if (!digitsChanged && id == m_recalledId) {
        if (id == 0)
            offerStoredEmptyWeight();
        return;
    }
    m_recalledDigits = digits;
    m_recalledId = id;
    if (chosen < 0)
        resetForNewTicket();
    else
        fillFromTicket(m_open.at(chosen));
}

// Returns a row into letters, -1 for a new ticket, or WaitForLetter. A sure letter match decides
// alone, and no match means a new ticket.
int FrmNew::chooseTicket(const QStringList &letters, const QList<qint64> &ids, bool mayWait)
{
    const Plates::Match match = Plates::match(Txt_Pelak_harf->text(), letters);
    if (match.sure)
        return match.rows.first();
    if (match.rows.isEmpty())
        return -1;
    // While the letter box is still being filled and holds no known letter, the question waits.
    if (mayWait && !Plates::isKnownLetter(Txt_Pelak_harf->text()))
        return WaitForLetter;
    // Several trucks of these digits are on the scale today, or one whose letter was
    // never recorded: the operator says which, or that this one is new.
    const qint64 digits = Tickets::plateNumber(m_draft.plateDigits);
    QStringList options;
    for (int row : match.rows)
        options.append(say(T::TicketOption, ids.at(row), Plates::shown(digits, letters.at(row))));
    // The new-ticket option comes last. Example: with two candidates, answer 2 is that option, and
    // a cancelled question (negative) also gives -1.
    options.append(T::NewTicketOption.str());
    const int answer = Messages::choose(this, notice, T::WhichTicket, options);
    if (answer < 0 || answer >= match.rows.size())
        return -1;
    return match.rows.at(answer);
}

void FrmNew::resetForNewTicket(bool offerEmptyWeight)
{
    // Id 0 makes the save add a ticket rather than change one.
    m_draft.id = 0;
    for (int f = 0; f < Tickets::LookupCount; ++f)
        setName(f, u"-"_s);
    for (QLineEdit *code : m_codes)
        code->clear();
    clearWeighings();
    // Clearing these lets the new plate's stored empty weight be offered again.
    m_offeredEmptyId = 0;
    m_usedEmptyId = 0;
    if (offerEmptyWeight)
        offerStoredEmptyWeight();
}

// A stored empty weight of the whole plate; one stored without a letter serves any
// letter. Without a letter typed, only a plate's one stored weight is offered.
void FrmNew::offerStoredEmptyWeight()
{
    if (!Adodc4.open(m_station.DbConnectionString,
                     Tickets::fixedWeightSql(Tickets::plateNumber(m_draft.plateDigits)))) {
        qWarning("Ticket form: %s", qPrintable(Adodc4.errorString()));
        return;
    }
    // The plate's stored empty weights, each row with its letter and id.
    const auto [letters, ids] = plateRows(Adodc4, u"PelakHarf");
    const QString typed = Txt_Pelak_harf->text();
    const Plates::Match match = Plates::match(typed, letters);
    // Without a sure match, a row counts only when a known letter was typed.
    const bool meant = match.sure || (!match.rows.isEmpty() && Plates::isKnownLetter(typed));
    const int row = meant ? match.rows.first() : -1;
    const qint64 id = row >= 0 ? ids.at(row) : 0;
    // A stored weight already loaded for a different row is taken back out of the first weighing.
    if (m_usedEmptyId != 0) {
        if (id == m_usedEmptyId)
            return;
        // The weight loaded is another plate's now.
        clearFirstWeighing();
        m_usedEmptyId = 0;
    }
    // Offered once per plate; a first weighing already taken stays.
    if (id == 0 || id == m_offeredEmptyId || m_draft.first.kg != 0 || !m_draft.first.date.isEmpty())
        return;
    // Recorded before the question, so a No is not asked again for the same row.
    m_offeredEmptyId = id;
    // Returns the cursor to the chosen row, which plateRows moved.
    Adodc4.moveTo(row);
    if (Messages::show(this, notice, T::UseEmptyWeight, Messages::Icon::Information, Messages::Buttons::YesNo)
        != Messages::Answer::Yes)
        return;
    m_usedEmptyId = id;
    Txt_1W->setText(Adodc4.text(u"EmptyWeight"));
    const QString letter = Adodc4.text(u"PelakHarf");
    // The first weighing takes the stored weight, how it was taken, its date and time, and a note
    // naming the stored plate.
    m_draft.first = {Adodc4.number(u"EmptyWeight"), WeightTaking(Tickets::wholeNumber(Adodc4.text(u"EmptyTaken"))),
                     Adodc4.text(u"EmptyDate"), Adodc4.text(u"EmptyTime"),
                     {{}, say(T::StoredEmptyWeight, Plates::text(Tickets::wholeNumber(Adodc4.text(u"PelakID")), letter))}};
    // The stored letter fills the box only when the box holds no known letter.
    if (Plates::isKnownLetter(letter) && !Plates::isKnownLetter(typed))
        setLetter(letter);
}

void FrmNew::fillFromTicket(const Ticket &ticket)
{
    // Switching to a stored ticket forgets any empty weight offered or used for the plate.
    m_offeredEmptyId = 0;
    m_usedEmptyId = 0;
    // A letter typed stays (the ticket's is the same, or was never recorded and the
    // save records it).
    if (!Plates::isKnownLetter(Txt_Pelak_harf->text()))
        setLetter(ticket.plateLetter);
    for (int f = 0; f < Tickets::LookupCount; ++f)
        setName(f, nameByKey(f, ticket.keys[f]));
    m_draft.id = ticket.id;
    // The stored weighings as they stand: nothing here is a new weighing.
    m_draft.first = ticket.first;
    m_draft.second = ticket.second;
    Txt_1W->setText(ticket.first.text());
    Txt_2W->setText(ticket.second.text());
    for (QLineEdit *code : m_codes)
        code->clear();
    Txt_2W->selectAll();
    Txt_2W->setFocus();
}

// ---- Weights and the save

void FrmNew::leaveFirstWeight()
{
    // An empty box counts as 0.
    const double weight = Txt_1W->text().isEmpty() ? 0 : NumberFilter::NumericValue(Txt_1W->text());
    // Only a changed value becomes a new typed weighing, stamped now. An unchanged box keeps the
    // draft's weighing, with its source and time. Example: a scale reading of 12340 left as 12340
    // stays the scale's reading.
    if (weight != m_draft.first.kg)
        setWeighing(Txt_1W, Weighing::at(weight, WeightTaking::Typed, QDateTime::currentDateTime()));
}

void FrmNew::leaveSecondWeight()
{
    const double weight = Txt_2W->text().isEmpty() ? 0 : NumberFilter::NumericValue(Txt_2W->text());
    if (weight != m_draft.second.kg)
        setWeighing(Txt_2W, Weighing::at(weight, WeightTaking::Typed, QDateTime::currentDateTime()));
}

void FrmNew::clearFirstWeighing()
{
    Txt_1W->setText(u"0"_s);
    // An empty weighing, with kg 0 and no date, is what offerStoredEmptyWeight treats as not yet
    // taken.
    m_draft.first = {};
}

void FrmNew::clearWeighings()
{
    clearFirstWeighing();
    Txt_2W->setText(u"0"_s);
    m_draft.second = {};
}

// Txt_1W selects the first weighing, and any other box selects the second.
void FrmNew::setWeighing(QLineEdit *box, const Weighing &weighing)
{
    (box == Txt_1W ? m_draft.first : m_draft.second) = weighing;
}

bool FrmNew::isWaitingForWeight() const
{
    return m_firstReading->isWaiting() || m_secondReading->isWaiting();
}

void FrmNew::readWeight(QLineEdit *box, ReadingButton *reading, const Text &question)
{
    // The plate is settled first, so the reading goes onto the right ticket.
    settlePlate();
    if (isWaitingForWeight())
        return; // one reading at a time: the waiting button says so
    // A box that already holds a non-zero weight asks before it is replaced, with No as the
    // default.
    if (NumberFilter::NumericValue(box->text()) != 0
        && Messages::show(this, notice, question, Messages::Icon::Information, Messages::Buttons::YesNo,
                          Messages::Answer::No)
            != Messages::Answer::Yes)
        return;
    // The reading arrives later through the callback, when the live weight gives one.
    reading->take([this, box](const TakenWeight &taken) { takeWeight(box, taken); });
}

void FrmNew::takeWeight(QLineEdit *box, const TakenWeight &taken)
{
    // A refused reading leaves the box and the draft as they were.
    if (!taken.taken()) {
        Messages::show(this, notice, taken.refusal(), Messages::Icon::Information);
        return;
    }
    box->setText(taken.reading.text);
    setWeighing(box, Weighing::at(taken.reading.kg, taken.taking, taken.reading.receivedAt,
                                  taken.source(m_station.profileText())));
}

// A plate typed moments ago is recalled before anything acts on the form, so a
// reading or a save never lands on the ticket of the plate before it.
void FrmNew::settlePlate()
{
    // Runs the pending recall now. m_mustChoose makes it ask which ticket rather than wait for a
    // letter. With an incomplete plate, recall() still returns early and Timer2 keeps running.
    if (Timer2->isActive() || m_choiceWaits) {
        m_mustChoose = true;
        recall();
        m_mustChoose = false;
    }
}

void FrmNew::save()
{
    // A plate settled only now that leads to a stored ticket: the form shows that
    // ticket, and what was typed for the plate before is not written onto it.
    const qint64 shown = m_recalledId;
    settlePlate();
    if (m_recalledId != 0 && m_recalledId != shown)
        return;
    if (isWaitingForWeight())
        return; // the reading button shows it is still waiting
    // A weight typed and saved straight away is taken as it leaves its box.
    leaveFirstWeight();
    leaveSecondWeight();
    m_draft.plateDigits = Txt_Pelak->text() + Txt_Pelak_3->text() + Txt_Pelak_iran->text();
    m_draft.plateLetter = Txt_Pelak_harf->text();
    Tickets::SaveEntries entries;
    entries.plateText = m_draft.plateDigits;
    entries.goodsText = m_lists[int(Lookup::Goods)]->currentText();
    entries.customerText = m_lists[int(Lookup::Customer)]->currentText();
    entries.existingTicket = m_existingTicket;
    entries.canEditRecords = m_user.CanEditRecords;
    entries.keys = m_draft.keys;
    entries.firstWeightText = Txt_1W->text();
    entries.secondWeightText = Txt_2W->text();
    // The key check returns nullopt when its query fails, and otherwise whether the row still
    // exists.
    const auto refusal = Tickets::saveRefusal(entries, [&](Lookup family, int32_t key) -> std::optional<bool> {
        if (!Adodc5.open(m_station.DbConnectionString, Tickets::keyLookupSql(family, key)))
            return std::nullopt;
        return !Adodc5.isEmpty();
    });
    // A refusal with no words is reported as a store failure from Adodc5, the record set the key
    // check used.
    if (refusal && refusal->words.isEmpty())
        return storeFailed(Adodc5);
    if (refusal) {
        Messages::show(this, notice, *refusal, Messages::Icon::Information);
        return;
    }
    // The stored ticket of this form is gone: it is never added anew.
    if (m_existingTicket && m_draft.isNew())
        return missingTicket();
    const Result<Ticket> stored = m_book.save(m_draft, m_station.actor(m_user));
    if (!stored && TicketBook::gone(stored.failure()))
        return missingTicket();
    // Otherwise nothing was written and every box keeps what the operator entered.
    if (!stored)
        return storeFailed(stored.failure());
    saved(*stored);
}

void FrmNew::saved(const Ticket &ticket)
{
    // The serial the office quotes for this weighing, under the message of the save.
    const QString number = say(T::SerialLine, ticket.id);
    // Only a complete ticket offers printing. Otherwise the save is just confirmed, with the
    // serial on the next line.
    if (ticket.isComplete()) {
        if (Messages::show(this, notice, Said(T::PrintQuestion.id, T::PrintQuestion.str() + number),
                           Messages::Icon::Information, Messages::Buttons::YesNo)
            == Messages::Answer::Yes) {
            // Spelled from the very number the printout shows.
            const Result<double> net = m_book.printedNetWeight(ticket.id);
            if (!net)
                qWarning("Ticket form: %s", qPrintable(net.failure().logText()));
            // If the net weight cannot be read, the failure is logged and the print goes ahead
            // with 0.
            FrmWaiting::printTicket(this, m_station, m_user, TicketPrintRequest{ticket.id, net.valueOr(0)});
        }
    } else {
        Messages::show(this, notice, Said(T::Saved.id, T::Saved.str() + number), Messages::Icon::Information);
    }
    // Clearing the plate boxes restarts Timer2, but recall returns at once on empty digits. Typing
    // the same plate again still sets m_digitsChanged, so it recalls afresh.
    clearEntries();
    Q_EMIT ticketsChanged();
    Txt_Pelak->setFocus();
    entriesKept();
    // A form opened for a stored ticket closes after its save, and a new-ticket form stays for the
    // next vehicle.
    if (m_existingTicket)
        done(QDialog::Accepted);
}

// Ready for the next vehicle: no box keeps anything of the last one.
void FrmNew::clearEntries()
{
    // The letter box is cleared too.
    for (QLineEdit *box : {Txt_Pelak, Txt_Pelak_3, Txt_Pelak_iran, Txt_Pelak_harf})
        box->clear();
    for (QLineEdit *code : m_codes)
        code->clear();
    for (int f = 0; f < Tickets::LookupCount; ++f)
        setName(f, QString());
    clearWeighings();
}

// ---- Keys and focus

bool FrmNew::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Applies only to a weight box the user may type in.
        if ((watched == Txt_1W || watched == Txt_2W) && !static_cast<QLineEdit *>(watched)->isReadOnly()
            && Tickets::isMinusKey(key->text())) {
            // The digit rule would drop it and leave the weight positive.
            Messages::show(this, notice, Tickets::typedMinusText(), Messages::Icon::Information);
            return true;
        }
        if (isEnter(key)) {
            for (int f = 0; f < Tickets::LookupCount; ++f) {
                // Enter in an empty code box is not taken here and passes on to the normal key
                // handling.
                if (watched == m_codes[f] && !m_codes[f]->text().isEmpty()) {
                    lookUpCode(f);
                    return true;
                }
            }
            // Enter after the letter moves to the first code box, the start of the names.
            if (watched == Txt_Pelak_harf) {
                m_codes[0]->setFocus();
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Only a move to another control is a leave: a message box or a popup
        // taking the focus for a moment is not.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == Txt_1W) {
                leaveFirstWeight();
            } else if (watched == Txt_2W) {
                leaveSecondWeight();
            } else if (watched == Txt_Pelak_harf && m_choiceWaits) {
                // Left without a letter: now the operator says which ticket.
                QTimer::singleShot(0, this, [this] {
                    if (m_choiceWaits && !Txt_Pelak_harf->hasFocus())
                        settlePlate();
                });
            }
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == Txt_Pelak) {
        // A click anywhere in the first plate box selects all its text for retyping.
        Txt_Pelak->selectAll();
        Txt_Pelak->setFocus();
    } else if (event->type() == QEvent::MouseButtonPress) {
        for (int f = 0; f < Tickets::LookupCount; ++f) {
            if (watched == m_lists[f] || watched == m_lists[f]->lineEdit()) {
                // A list is refreshed when clicked, so rows added elsewhere since the last read
                // appear.
                requery(f);
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FrmNew::keyPressEvent(QKeyEvent *event)
{
    // Enter clicks the focused enabled button and otherwise does nothing. It never reaches
    // QDialog's own Enter handling, which would press the default button.
    if (isEnter(event)) {
        if (auto *button = qobject_cast<QPushButton *>(focusWidget()); button && button->isEnabled())
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// ---- Closing

QStringList FrmNew::entries() const
{
    // A fixed-order snapshot of every box and list text. reject() compares it with the last kept
    // one.
    QStringList all;
    for (const QLineEdit *box : {Txt_Pelak, Txt_Pelak_3, Txt_Pelak_iran, Txt_Pelak_harf, Txt_1W, Txt_2W})
        all.append(box->text());
    for (int f = 0; f < Tickets::LookupCount; ++f)
        all << m_codes[f]->text() << m_lists[f]->currentText();
    return all;
}

void FrmNew::entriesKept()
{
    // Called after loading, after a stored ticket's recall and after each save, so only typing
    // done after those counts as unsaved.
    m_keptEntries = entries();
}

void FrmNew::reject()
{
    // In QDialog, Escape and closing the window come here. When anything differs from the kept
    // entries, leaving needs a Yes, and No is the default.
    if (entries() != m_keptEntries
        && Messages::show(this, notice, T::LeaveUnsaved, Messages::Icon::Information, Messages::Buttons::YesNo,
                          Messages::Answer::No)
            != Messages::Answer::Yes)
        return;
    QDialog::reject();
}
