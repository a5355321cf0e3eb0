/*
 * Builds the main window and keeps it in step with the database and the scale: a top bar of menu
 * buttons with the live weight and seal state, a home picture tab, and a ticket list tab whose
 * grid and search boxes sit on record sets. The constructor builds the widgets, then load() opens
 * the ticket, goods, customer and tblMain record sets, starts the background evidence check and
 * opens the scale. A ChangeWatcher then keeps the list current with other stations. Each search
 * box replaces the list's SQL through setListSql, which reopens Adodc2. The grid reads Adodc2
 * through a RecordSetModel wrapped by FindingMarks, and moving the grid's selection moves Adodc2's
 * current row, which view, print and delete then read.
 */
#include "screens/mainwindow/frmmain.h"

#include "core/store/changewatcher.h"
#include "core/texts/main.h"

#include "core/texts/widgets.h"
#include "core/tickets/ticketrules.h"

#include "core/indicator/serialsettings.h"

#include "screens/admin/frmsetting.h"
#include "screens/widgets/messages.h"
#include "core/indicator/liveweight.h"
#include "screens/mainwindow/frmabout.h"
#include "screens/widgets/findingmarks.h"
#include "screens/mainwindow/frmhelp.h"
#include "screens/widgets/numberdelegate.h"
#include "screens/widgets/picturelabel.h"
#include "screens/widgets/weightdisplay.h"
#include "screens/widgets/pictures.h"
#include "screens/reports/frmreports.h"
#include "screens/reports/frmwaiting.h"
#include "core/store/backgroundverify.h"
#include "core/store/connection.h"
#include "core/store/recordsetmodel.h"
#include "core/store/seal.h"
#include "screens/tickets/frmnew.h"
#include "screens/widgets/platedelegate.h"
#include "screens/widgets/digitsonlyfilter.h"
#include "screens/widgets/foldednames.h"
#include "core/base/numberfilter.h"
#include "screens/widgets/scalestatebadge.h"
#include "core/base/shamsi.h"

#include <QApplication>
#include <QSqlError>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Caption of the information and confirmation boxes below.
constexpr const Text &notice = Texts::Main::Notice;

// The grid's columns: QrMain column, caption, shown as "#,##0" (the plate is drawn
// as a plate, digits and letter).
struct GridColumn
{
    // Field name in QrMain's rows; setUpGrid compares it with the literal "pelak" to pick the
    // plate delegate.
    const char *column;
    const char16_t *caption;
    // True gives the column the NumberDelegate.
    bool number;
};
// The order here is the grid's column order, and entry i also takes its width from
// baseColumnTwips[i], so both arrays must keep eight entries in the same order.
constexpr GridColumn gridColumns[] = {
    {"ID", Texts::Main::ColumnSerial.words, false},          {"StrTarikh", Texts::Main::ColumnDate.words, false},   {"pelak", Texts::Main::ColumnPlate.words, false},
    {"MoshtariName", Texts::Main::ColumnCustomer.words, false}, {"KalaName", Texts::Main::ColumnGoods.words, false},     {"Firstw", Texts::Main::ColumnFirstWeight.words, true},
    {"Secendw", Texts::Main::ColumnSecondWeight.words, true},   {"NetW", Texts::Main::ColumnNet.words, true},
};

} // namespace

FrmMain::FrmMain(Station &station, const User &user, QWidget *parent)
    : QMainWindow(parent), m_station(station), m_user(user)
{
    initPictures();
    setObjectName(u"FrmMain"_s);
    setWindowTitle(Texts::Main::WindowTitle.str());
    setLayoutDirection(Qt::RightToLeft);
    // The default opener runs FrmNew modally on the stack; its save signals refresh the list and
    // lookups while it is still open, because exec() returns only when it closes. It reads m_user
    // at call time, so a user changed later is the one passed.
    openTicketForm = [this](QWidget *owner, std::optional<int32_t> ticketId) {
        FrmNew form(m_station, m_user, ticketId, owner);
        connect(&form, &FrmNew::ticketsChanged, this, &FrmMain::refreshList);
        connect(&form, &FrmNew::lookupsChanged, this, &FrmMain::refreshLookups);
        form.exec();
    };
    // buildUi must come first: load() writes to the combo boxes and record sets that buildUi wires
    // to the grid and search boxes.
    buildUi();
    load();
    // Another station's save reaches this list through the watcher; one that comes
    // while a dialog is open waits for it to close.
    m_changes = new ChangeWatcher(m_station.DbConnectionString, this);
    // A change only raises a flag; the reread waits for the watcher's checked signal, so several
    // changes between two checks cost one refresh.
    connect(m_changes, &ChangeWatcher::changed, this, [this] { m_changesWaiting = true; });
    connect(m_changes, &ChangeWatcher::checked, this, &FrmMain::applyChanges);
    connect(m_changes, &ChangeWatcher::liveChanged, this, &FrmMain::showListState);
    m_changes->start();
    // Called once here so the stale banner matches the watcher's state before any liveChanged
    // arrives.
    showListState(m_changes->isLive());
}

FrmMain::~FrmMain() = default;

QString FrmMain::weightCaption() const
{
    // The text on the display, not a number; it holds "00000" until the first reading.
    return Btn_Weight->text();
}

QWidget *FrmMain::buildMenu()
{
    // Assigned before buildWeightBox runs, which parents its labels and display to this panel.
    Menu_Panel = new QWidget(this);
    Menu_Panel->setObjectName(u"Menu_Panel"_s);
    Menu_Panel->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(Menu_Panel);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(4);

    // One menu entry: object names for the button and its caption label, the caption, and the
    // icon's file stem.
    struct Item
    {
        const char *button;
        const char *label;
        const char16_t *caption;
        const char *icon;
    };
    // Right to left, as the operator reads them.
    const Item items[] = {
        {"Btn_Exit", "Lbl_Exit", Texts::Main::MenuExit.words, "exit"},
        {"Btn_user", "Lbl_User", Texts::Main::MenuChangeUser.words, "user"},
        {"Btn_Help", "Lbl_Help", Texts::Main::MenuHelp.words, "help"},
        {"Btn_seting", "Lbl_Seting", Texts::Main::MenuSettings.words, "settings"},
        {"Btn_View", "Lbl_View", Texts::Main::MenuView.words, "view"},
        {"Btn_Print", "Lbl_Print", Texts::Main::MenuReports.words, "reports"},
        {"Btn_New", "Lbl_New", Texts::Main::MenuNew.words, "new"},
    };
    // The object names set here are what connectMenu and buildUi look up with findChild, so
    // renaming one here leaves that lookup with nothing.
    for (const Item &item : items) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(0);
        auto *button = new QToolButton(Menu_Panel);
        button->setObjectName(QString::fromLatin1(item.button));
        // For example, the stem "exit" gives the resource ":/icons/exit.png".
        button->setIcon(QIcon(u":/icons/"_s + QString::fromLatin1(item.icon) + u".png"_s));
        button->setIconSize(QSize(48, 48));
        button->setAutoRaise(true);
        button->setToolTip(QString::fromUtf16(item.caption));
        button->setCursor(Qt::PointingHandCursor);
        auto *label = new QLabel(QString::fromUtf16(item.caption), Menu_Panel);
        label->setObjectName(QString::fromLatin1(item.label));
        label->setAlignment(Qt::AlignCenter);
        cell->addWidget(button, 0, Qt::AlignHCenter);
        cell->addWidget(label);
        row->addLayout(cell);
        row->addSpacing(8);
    }
    // The stretch pushes the weight box to the row's far end, which is the left edge in this
    // right-to-left window.
    row->addStretch(1);
    // Must follow the assignment of Menu_Panel above, since the weight box's widgets are created
    // as its children.
    row->addLayout(buildWeightBox());

    QPalette palette = Menu_Panel->palette();
    // With auto-fill on, the Window colour paints the whole bar.
    palette.setColor(QPalette::Window, QColor(0xE8, 0xEE, 0xF4));
    Menu_Panel->setPalette(palette);
    return Menu_Panel;
}

// The live weight, at the far left of the menu.
QLayout *FrmMain::buildWeightBox()
{
    auto *weightBox = new QVBoxLayout;
    weightBox->setSpacing(2);
    auto *weightCaption = new QLabel(Texts::Main::WeightCaption.str(), Menu_Panel);
    weightCaption->setObjectName(u"Lbl_Weight"_s);
    weightCaption->setAlignment(Qt::AlignCenter);
    auto *weightRow = new QHBoxLayout;
    auto *kg = new QLabel(Texts::Main::Kilograms.str(), Menu_Panel);
    kg->setObjectName(u"Lbl_Kg"_s);
    Btn_Weight = new WeightDisplay(Menu_Panel);
    // Placeholder until showReading, called from buildUi, writes the first reading.
    Btn_Weight->setText(u"00000"_s);
    Btn_Weight->setObjectName(u"Btn_Weight"_s);
    // Digits read left to right inside the right-to-left window.
    Btn_Weight->setLayoutDirection(Qt::LeftToRight);
    // Keeps keyboard focus off the display, so it stays on the menu buttons.
    Btn_Weight->setFocusPolicy(Qt::NoFocus);
    QFont digits = Btn_Weight->font();
    // Scales the inherited font by 2.2; a font set in pixels reports a negative point size, which
    // this multiplication would not correct.
    digits.setPointSizeF(digits.pointSizeF() * 2.2);
    digits.setBold(true);
    Btn_Weight->setFont(digits);
    // Wide enough for any weight, and fixed: a new weight repaints the button alone
    // rather than laying out the whole bar many times a second.
    Btn_Weight->setFixedSize(std::max(200, QFontMetrics(digits).horizontalAdvance(u"-0000000"_s) + 40),
                             std::max(56, QFontMetrics(digits).height() + 16));
    // What the weight is worth, readable from across the room.
    Lbl_ScaleState = ScaleStateBadge::make(Menu_Panel, "Lbl_ScaleState");
    // A fixed width sized from the ScaleMoving caption plus 28 pixels, so a change of state text
    // does not reflow the row.
    Lbl_ScaleState->setFixedWidth(Lbl_ScaleState->fontMetrics().horizontalAdvance(Texts::Widgets::ScaleMoving.str()) + 28);
    weightRow->setSpacing(8);
    weightRow->addWidget(Lbl_ScaleState);
    weightRow->addSpacing(4);
    weightRow->addWidget(kg);
    weightRow->addWidget(Btn_Weight);
    weightBox->addWidget(weightCaption);
    weightBox->addLayout(weightRow);
    // Who seals the books: a save without its seal is refused, so a lost one shows here.
    Lbl_SealState = new QLabel(Menu_Panel);
    Lbl_SealState->setObjectName(u"Lbl_SealState"_s);
    Lbl_SealState->setAlignment(Qt::AlignCenter);
    weightBox->addWidget(Lbl_SealState);
    return weightBox;
}

// The boxes that narrow the list: serial, date, plate and its letter, customer, goods.
QGroupBox *FrmMain::buildSearchBox(QWidget *page)
{
    auto *frame = new QGroupBox(Texts::Main::SearchFrame.str(), page);
    frame->setObjectName(u"Frame_Search"_s);
    auto *boxes = new QHBoxLayout(frame);
    // The helpers add each widget to the row in call order, so the order of calls below is the
    // order on screen.
    auto addLabel = [&](const char *name, const QString &text) {
        auto *label = new QLabel(text, frame);
        label->setObjectName(QString::fromLatin1(name));
        boxes->addWidget(label);
        return label;
    };
    auto addEdit = [&](const char *name, int width) {
        auto *edit = new QLineEdit(frame);
        edit->setObjectName(QString::fromLatin1(name));
        // Number boxes read left to right; the plate letter box switches back at its own line
        // below.
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setFixedWidth(width);
        boxes->addWidget(edit);
        return edit;
    };
    auto addList = [&](const char *name) {
        auto *list = new QComboBox(frame);
        list->setObjectName(QString::fromLatin1(name));
        list->setEditable(true);
        // Typed text filters the list but is never added to it as a new item.
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setMinimumWidth(170);
        list->completer()->setCompletionMode(QCompleter::PopupCompletion);
        // The popup offers names that contain the typed text anywhere, not only at the start.
        list->completer()->setFilterMode(Qt::MatchContains);
        boxes->addWidget(list, 1);
        return list;
    };
    addLabel("Lbl_serial", Texts::Main::ColumnSerial.str());
    Txt_serial = addEdit("Txt_serial", 80);
    Txt_serial->setMaxLength(12);
    boxes->addSpacing(10);
    addLabel("Lbl_date", Texts::Main::ColumnDate.str());
    Mask_date = addEdit("Mask_date", 100);
    // Four, two and two digits with underscores for blanks; dateChanged reads the display text,
    // underscores included.
    Mask_date->setInputMask(u"0000/00/00;_"_s);
    boxes->addSpacing(10);
    addLabel("Lbl_Pelak", Texts::Main::ColumnPlate.str());
    Txt_Pelak = addEdit("Txt_Pelak", 84);
    Txt_Pelak->setMaxLength(12);
    Txt_Pelak->setPlaceholderText(Texts::Main::PlateDigitsOnly.str());
    Txt_Pelak->setToolTip(Texts::Main::PlateDigitsOnly.str());
    Txt_Pelak_harf = addEdit("Txt_Pelak_harf", 34);
    Txt_Pelak_harf->setMaxLength(3);
    Txt_Pelak_harf->setLayoutDirection(Qt::RightToLeft);
    Txt_Pelak_harf->setPlaceholderText(Texts::Main::PlateLetter.str());
    Txt_Pelak_harf->setToolTip(Texts::Main::PlateLetterTip.str());
    boxes->addSpacing(10);
    addLabel("Lbl_moshtari", Texts::Main::ColumnCustomer.str());
    DtaC_Moshtari = addList("DtaC_Moshtari");
    boxes->addSpacing(10);
    addLabel("Lbl_kala", Texts::Main::ColumnGoods.str());
    DtaC_Kala = addList("DtaC_Kala");
    // The serial and plate boxes take the digit filter; the date box takes the key-only form.
    DigitsOnlyFilter::install(Txt_serial);
    DigitsOnlyFilter::install(Txt_Pelak);
    DigitsOnlyFilter::installOnKeys(Mask_date);
    return frame;

}

QWidget *FrmMain::buildListTab()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);

    Dtg_Main = new QTableView(page);
    Dtg_Main->setObjectName(u"Dtg_Main"_s);
    Dtg_Main->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time; followGridSelection moves Adodc2 to that row.
    Dtg_Main->setSelectionMode(QAbstractItemView::SingleSelection);
    Dtg_Main->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Dtg_Main->setAlternatingRowColors(true);
    // Row height is the font height plus 8 pixels.
    Dtg_Main->verticalHeader()->setDefaultSectionSize(Dtg_Main->fontMetrics().height() + 8);
    Dtg_Main->verticalHeader()->hide();
    Dtg_Main->horizontalHeader()->setHighlightSections(false);
    column->addWidget(Dtg_Main, 1);

    auto *bottom = new QHBoxLayout;
    // buildSearchBox creates Txt_serial and the other boxes, so it must run before the connections
    // below dereference them.
    bottom->addWidget(buildSearchBox(page), 1);

    auto *buttons = new QVBoxLayout;
    auto *remove = new QPushButton(QIcon(u":/icons/delete.png"_s), Texts::Main::DeleteTicket.str(), page);
    remove->setObjectName(u"Btn_deletrecord"_s);
    auto *print = new QPushButton(QIcon(u":/icons/print.png"_s), Texts::Main::PrintTicket.str(), page);
    print->setObjectName(u"Btn_ghabzPrint"_s);
    buttons->addWidget(remove);
    buttons->addWidget(print);
    bottom->addLayout(buttons);
    column->addLayout(bottom);

    connect(Txt_serial, &QLineEdit::textChanged, this, &FrmMain::serialChanged);
    connect(Txt_Pelak, &QLineEdit::textChanged, this, &FrmMain::plateChanged);
    // The letter reruns the plate search with the digits box's text. With that box empty,
    // plateChanged shows the full list, so a letter typed alone filters nothing.
    connect(Txt_Pelak_harf, &QLineEdit::textChanged, this, [this] { plateChanged(Txt_Pelak->text()); });
    connect(Mask_date, &QLineEdit::textChanged, this, &FrmMain::dateChanged);
    // editTextChanged fires on each keystroke and also when a name is picked from the list, so the
    // list narrows while typing.
    connect(DtaC_Moshtari, &QComboBox::editTextChanged, this, &FrmMain::customerChanged);
    connect(DtaC_Kala, &QComboBox::editTextChanged, this, &FrmMain::goodsChanged);
    connect(remove, &QPushButton::clicked, this, &FrmMain::deleteTicket);
    connect(print, &QPushButton::clicked, this, [this] {
        // No ticket under the cursor: nothing is printed and nothing is said.
        if (Adodc2.isEmpty() || !Adodc2.hasCurrent())
            return;
        // A row without a net weight prints the words of 0 rather than failing.
        FrmWaiting::printTicket(this, m_station, m_user, {Adodc2.value(u"id").toLongLong(), Adodc2.number(u"NetW")});
    });
    return page;
}

void FrmMain::buildUi()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 6);
    // buildMenu creates Btn_Weight and Lbl_ScaleState, which showReading below writes to.
    layout->addWidget(buildMenu());

    Tab_Main = new QTabWidget(central);
    Tab_Main->setObjectName(u"Tab_Main"_s);
    // The home picture; eventFilter turns a click on it into the About box.
    Img_Main = new PictureLabel(QPixmap(u":/pictures/home.png"_s), Tab_Main);
    Img_Main->setObjectName(u"Img_Main"_s);
    Img_Main->setCursor(Qt::PointingHandCursor);
    Img_Main->installEventFilter(this);
    // Tab 0 is home and tab 1 the list; viewTicket checks for index 1.
    Tab_Main->addTab(Img_Main, Texts::Main::HomeTab.str());
    Tab_Main->addTab(buildListTab(), Texts::Main::ListTab.str());
    auto *tabMargins = new QHBoxLayout;
    tabMargins->setContentsMargins(6, 0, 6, 0);
    tabMargins->addWidget(Tab_Main);
    layout->addLayout(tabMargins, 1);

    // Hidden boxes into which scaleLayout writes the window's size in twips.
    WidthBox = new QLineEdit(central);
    WidthBox->setObjectName(u"WidthBox"_s);
    WidthBox->hide();
    HeightBox = new QLineEdit(central);
    HeightBox->setObjectName(u"HeightBox"_s);
    HeightBox->hide();
    setCentralWidget(central);

    LiveWeight &live = m_station.liveWeight();
    connect(&live, &LiveWeight::readingChanged, this, &FrmMain::showReading);
    // Shows the current reading now; otherwise the display would wait for the next change.
    showReading(live.reading());

    // Needs Dtg_Main from buildListTab and creates m_check, which load() uses, so it must precede
    // load().
    setUpGrid();
    setUpSearchLists();
    // Any switch of tab puts the full list back, though the search boxes keep their text.
    connect(Tab_Main, &QTabWidget::currentChanged, this, &FrmMain::tabChanged);
    // Looks up the menu buttons by the object names buildMenu gave them.
    connectMenu();

    resize(1024, 740);
    // The first key after login starts a ticket, never ends the program.
    findChild<QToolButton *>(u"Btn_New"_s)->setFocus();
}

// The list's columns, how numbers and plates are drawn, and the marks of findings.
void FrmMain::setUpGrid()
{
    QList<RecordSetModel::Column> columns;
    for (const GridColumn &c : gridColumns)
        columns.append({QString::fromLatin1(c.column), QString::fromUtf16(c.caption)});
    // The model reads Adodc2 with the QrMain field names and captions listed in gridColumns.
    m_listModel = new RecordSetModel(&Adodc2, columns, this);
    m_marks = new FindingMarks(0, this);
    m_marks->setSourceModel(m_listModel);
    // The view shows m_marks, which wraps m_listModel; showFindings later hands it the reports.
    Dtg_Main->setModel(m_marks);
    auto *numbers = new NumberDelegate(Dtg_Main);
    // Plates are drawn from the Khodroid and Khodroharf fields of Adodc2's rows.
    auto *plates = new PlateDelegate(&Adodc2, u"Khodroid"_s, u"Khodroharf"_s, Dtg_Main);
    for (int i = 0; i < int(std::size(gridColumns)); ++i) {
        if (gridColumns[i].number)
            Dtg_Main->setItemDelegateForColumn(i, numbers);
        else if (qstrcmp(gridColumns[i].column, "pelak") == 0)
            Dtg_Main->setItemDelegateForColumn(i, plates);
        // Twips to pixels at 15 per pixel: 1410 twips gives 94 pixels for the serial column.
        Dtg_Main->setColumnWidth(i, int(std::lround(baseColumnTwips[i] / 15.0)));
    }
    // Both signals lead to the same slot, so either a new current row or a new selection moves
    // Adodc2.
    connect(Dtg_Main->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &FrmMain::followGridSelection);
    connect(Dtg_Main->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FrmMain::followGridSelection);
    // After each reopen the first row becomes current, which through currentRowChanged moves
    // Adodc2 to row 0, so view, print and delete have a row at once.
    connect(m_marks, &QAbstractItemModel::modelReset, this, [this] {
        if (m_marks->rowCount() > 0)
            Dtg_Main->setCurrentIndex(m_marks->index(0, 0));
    });
    m_check = new BackgroundVerify(this);
}

void FrmMain::setUpSearchLists()
{
    // Each list shows the name field and keeps the id field as its bound value, which boundKey
    // reads back.
    m_goodsModel = RecordSetModel::nameList(&Adodc3, u"Kalaname"_s, u"Kalaid"_s, this);
    m_customersModel = RecordSetModel::nameList(&Adodc4, u"Moshtariname"_s, u"Moshtariid"_s, this);
    for (auto [list, model] : {std::pair{DtaC_Kala, m_goodsModel}, std::pair{DtaC_Moshtari, m_customersModel}}) {
        // Without the blocker, setting the model and clearing the box would emit editTextChanged
        // and rerun the goods or customer search.
        const QSignalBlocker quiet(list);
        list->setModel(model);
        FoldedNames::install(list);
        // Index -1 leaves the box empty instead of showing the first name.
        list->setCurrentIndex(-1);
    }
}

void FrmMain::connectMenu()
{
    // findChild by object name; a name that doesn't match buildMenu's gives a null button.
    auto button = [this](const char *name) { return findChild<QToolButton *>(QString::fromLatin1(name)); };
    connect(button("Btn_New"), &QToolButton::clicked, this, &FrmMain::newTicket);
    connect(button("Btn_View"), &QToolButton::clicked, this, &FrmMain::viewTicket);
    connect(button("Btn_user"), &QToolButton::clicked, this, &FrmMain::changeUser);
    connect(button("Btn_Help"), &QToolButton::clicked, this, &FrmMain::openHelp);
    connect(button("Btn_Exit"), &QToolButton::clicked, this, &FrmMain::exitProgram);
    connect(button("Btn_Print"), &QToolButton::clicked, this, [this] {
        FrmReports reports(m_station, m_user, this);
        reports.exec();
    });
    connect(button("Btn_seting"), &QToolButton::clicked, this, [this] {
        FrmSetting settings(m_station, m_user, this);
        // A check started from the settings screen marks the grid the same way as the opening
        // check.
        connect(&settings, &FrmSetting::evidenceChecked, this, &FrmMain::showFindings);
        settings.exec();
        // A changed user name shows on that user's tickets at once.
        refreshList();
    });
}

void FrmMain::load()
{
    const QString &db = m_station.DbConnectionString;
    // The default list, newest ticket first; the search boxes replace it through setListSql.
    m_listSql = SqlText("select * from QrMain  order  by  id desc");
    // Opening Adodc3 and Adodc4 resets the combo boxes' models; the blockers, held to the end of
    // load, stop those resets from running the customer and goods searches.
    const QSignalBlocker quietGoods(DtaC_Kala);
    const QSignalBlocker quietCustomers(DtaC_Moshtari);
    // The chain stops at the first set that fails to open, so the sets after it stay closed.
    const bool loaded = Adodc2.openWindow(db, m_listSql) && Adodc3.open(db, SqlText("select * from TblKala  order  by  Kalaname "))
        && Adodc4.open(db, SqlText("select * from TblMoshtari  order  by  Moshtariname "))
        && Adodc5.open(db, SqlText("select * from tblMain  "));
    DtaC_Kala->setCurrentIndex(-1);
    DtaC_Moshtari->setCurrentIndex(-1);
    // The evidence check runs only once all the lists are open.
    if (loaded)
        checkEvidence();
    // The seal state is shown whether or not the lists loaded.
    showSealStanding();
    // When the lists failed, the scale is not opened and the message reports the load failure.
    const Result<void> opened = loaded ? m_station.openScale() : Result<void>();
    const QString error = opened ? QString() : opened.failure().text;
    if (!loaded || !error.isEmpty()) {
        qWarning("Main window: %s", qPrintable(loaded ? error : u"the lists cannot be read"_s));
        Messages::show(this, Texts::Main::Error, SerialSettings::failureText(error), Messages::Icon::Critical);
    }
}

void FrmMain::refreshList()
{
    // Rereads Adodc2 with its current query, so an active search stays applied; a failure is only
    // logged.
    if (!Adodc2.refresh())
        qWarning("Ticket list: %s", qPrintable(Adodc2.errorString()));
}

void FrmMain::checkForChanges()
{
    // The answer comes back through the watcher's checked signal, which runs applyChanges.
    m_changes->check();
}

void FrmMain::applyChanges()
{
    // Not under a dialog: a ticket form open over the list reads its row.
    if (m_changesWaiting && !QApplication::activeModalWidget()) {
        m_changesWaiting = false;
        refreshList();
    }
}

void FrmMain::showListState(bool current)
{
    // Created on the constructor's first call and inserted at the top of the list page's column,
    // above the grid; this relies on that page's layout being the QVBoxLayout from buildListTab.
    if (!m_staleLabel) {
        auto *column = qobject_cast<QBoxLayout *>(Dtg_Main->parentWidget()->layout());
        m_staleLabel = new QLabel(Texts::Main::ListStale.str(),
                                  Dtg_Main->parentWidget());
        m_staleLabel->setObjectName(u"Lbl_ListStale"_s);
        m_staleLabel->setStyleSheet(u"QLabel { color: #a00; font-weight: bold; }"_s);
        m_staleLabel->setAlignment(Qt::AlignCenter);
        column->insertWidget(0, m_staleLabel);
    }
    m_staleLabel->setVisible(!current);
}

void FrmMain::refreshLookups()
{
    // Rereads the goods and customer sets and keeps what the operator typed.
    for (auto [recordSet, list] : {std::pair{&Adodc3, DtaC_Kala}, std::pair{&Adodc4, DtaC_Moshtari}}) {
        const QString text = list->currentText();
        // Blocked so the reread and the reselect don't rerun the list search.
        const QSignalBlocker quiet(list);
        if (recordSet->refresh())
            list->setCurrentIndex(list->findText(text));
        // Restores the typed text, which a reset or index -1 would clear; for example, half a name
        // typed before a save stays in the box afterwards.
        list->setEditText(text);
    }
}

void FrmMain::showSealStanding()
{
    const SealStanding standing = m_station.sealStanding();
    const bool lost = standing.level == SealStanding::Level::Lost;
    Lbl_SealState->setText(standing.shortText);
    Lbl_SealState->setToolTip(standing.text);
    Lbl_SealState->setStyleSheet(lost ? u"color: white; background: #c01c28; padding: 2px 8px;"_s
                                      : u"color: #555555;"_s);
    // Administrators get one box per window, held by m_toldSealLost; everyone else sees only the
    // red badge.
    if (lost && m_user.IsAdmin && !m_toldSealLost) {
        m_toldSealLost = true;
        qWarning("Sealing: %s", qPrintable(standing.text));
        Messages::show(this, Texts::Main::Error, standing.text, Messages::Icon::Critical);
    }
}

void FrmMain::checkEvidence()
{
    // Counts the reports shown so far; if any report is shown before this check ends, its result
    // is only logged.
    const int shownBefore = m_reportsShown;
    // Drops an earlier finished connection, so a restarted check does not deliver twice.
    m_check->disconnect(this);
    connect(m_check, &BackgroundVerify::finished, this, [this, shownBefore](const Verify::Report &report) {
        // Example: shownBefore is 0, a check from settings is shown first and the count becomes 1;
        // when this check finishes, 1 is not 0 and its report is dropped.
        if (m_reportsShown == shownBefore)
            showFindings(report);
        else
            qInfo("Evidence check at opening: a newer check is shown");
    });
    m_check->start(m_station.DbConnectionString);
}

bool FrmMain::isCheckingEvidence() const
{
    return m_check->isRunning();
}

void FrmMain::showFindings(const Verify::Report &report)
{
    // Counted before the checks below, so even a failed or cancelled later check keeps the opening
    // check from replacing it.
    ++m_reportsShown;
    // A check that could not run says nothing about the tickets: the marks stay.
    if (!report.error.isEmpty() || report.cancelled) {
        qWarning("Evidence check: %s", qPrintable(report.summary()));
        return;
    }
    if (report.findingCount > 0)
        qWarning("Evidence check: %s", qPrintable(report.summary()));
    m_marks->setReport(report);
}

void FrmMain::setListSql(const SqlText &sql)
{
    // Remembers the query, then reopens Adodc2 with it; a failure is only logged.
    m_listSql = sql;
    if (!Adodc2.openWindow(m_station.DbConnectionString, m_listSql))
        qWarning("Ticket list: %s", qPrintable(Adodc2.errorString()));
}

void FrmMain::showFullList()
{
    setListSql(SqlText("select * from QrMain  order  by  id desc"));
}

void FrmMain::serialChanged(const QString &text)
{
    // Clearing the box brings back the whole list.
    if (text.isEmpty())
        return showFullList();
    // The digits pass through NumberFilter::wholeNumber before going into the query, so text like
    // "125" gives "where ID=125".
    setListSql(SqlText("select * from QrMain  where ID=", NumberFilter::wholeNumber(text), "   order  by  id desc  "));
}

void FrmMain::plateChanged(const QString &text)
{
    if (text.isEmpty())
        return showFullList();
    // Tickets::plateListSql builds the query from the digits and the letter box's text.
    setListSql(Tickets::plateListSql(NumberFilter::wholeNumber(text), Txt_Pelak_harf->text()));
}

void FrmMain::dateChanged()
{
    // Only a date typed to its last digit: "1403/01/__" would otherwise read as
    // 140301, a valid date of the year 14, and empty the list while typing.
    const auto date = ShamsiFuction::CompleteShamsiNumber(Mask_date->displayText());
    // An incomplete or invalid date shows the full list, so erasing a digit restores everything.
    if (!date || !ShamsiFuction::IsValidShamsiDate(*date))
        return showFullList();
    setListSql(SqlText("select * from QrMain  where tarikh=", *date, "   order  by  id desc  "));
}

namespace {

// The bound value of the row whose name is the list's text, typed with either form
// of yeh and kaf; 0 when no row matches.
qint64 boundKey(QComboBox *list)
{
    // FoldedNames::find matches the typed text against the names, either form of yeh or kaf.
    const int index = FoldedNames::find(list, list->currentText());
    if (index < 0)
        return 0;
    // Reads the bound id from column 0 of the matching row, for example the Kalaid of the chosen
    // goods.
    return NumberFilter::wholeNumber(list->model()->index(index, 0).data(RecordSetModel::BoundValueRole).toString());
}

} // namespace

void FrmMain::customerChanged(const QString &text)
{
    if (text.isEmpty())
        return showFullList();
    // Text that matches no customer gives key 0, and the query asks for Moshtariid=0.
    setListSql(SqlText("select * from QrMain  where Moshtariid=", boundKey(DtaC_Moshtari), "   order  by  id desc  "));
}

void FrmMain::goodsChanged(const QString &text)
{
    if (text.isEmpty())
        return showFullList();
    // As for customers: text with no matching goods gives Kalaid=0.
    setListSql(SqlText("select * from QrMain  where Kalaid=", boundKey(DtaC_Kala), "   order  by  id desc  "));
}

void FrmMain::tabChanged()
{
    showFullList();
}

void FrmMain::followGridSelection()
{
    // Prefers the selected row and falls back to the current index when nothing is selected.
    const QModelIndexList rows = Dtg_Main->selectionModel()->selectedRows();
    const QModelIndex chosen = rows.isEmpty() ? Dtg_Main->currentIndex() : rows.first();
    if (chosen.isValid())
        Adodc2.moveTo(chosen.row());
}

void FrmMain::viewTicket()
{
    // Viewing needs the list tab; the home tab has no row to open.
    if (Tab_Main->currentIndex() != 1) {
        Messages::show(this, notice, Texts::Main::ChooseTicket,
                       Messages::Icon::Information);
        return;
    }
    if (Adodc2.isEmpty() || !Adodc2.hasCurrent())
        return;
    // Opens the form on the id of Adodc2's current row.
    openTicketForm(this, Adodc2.value(u"id").toInt());
}

void FrmMain::newTicket()
{
    openTicketForm(this, std::nullopt);
}

void FrmMain::deleteTicket()
{
    // A zero right refuses the delete before anything is asked.
    if (m_user.CanDeleteRecords == 0) {
        Messages::show(this, notice,
                       Texts::Main::NoDeleteRight,
                       Messages::Icon::Information);
        return;
    }
    if (Adodc2.isEmpty() || !Adodc2.hasCurrent())
        return;
    // The confirmation defaults to No, so Enter alone cancels.
    if (Messages::show(this, notice, Texts::Main::ConfirmDelete, Messages::Icon::Information,
                       Messages::Buttons::YesNo, Messages::Answer::No)
        != Messages::Answer::Yes)
        return;
    const QString &db = m_station.DbConnectionString;
    // Reopens Adodc5 on the chosen id only. The comma operator sets the actor before
    // deleteCurrent, so the delete carries this station's actor for the user; any failing step
    // stops the chain.
    const bool deleted = Adodc5.open(db, SqlText("select * from tblMain  where id=", Adodc2.value(u"id").toLongLong()))
        && !Adodc5.isEmpty() && (Adodc5.setActor(m_station.actor(m_user)), Adodc5.deleteCurrent()) && Adodc5.refresh();
    if (!deleted)
        Messages::show(this, Texts::Main::Error, Texts::Main::DatabaseError, Messages::Icon::Critical);
    // The list is reread whether or not the delete went through.
    refreshList();
}

void FrmMain::changeUser()
{
    if (Messages::show(this, notice, Texts::Main::ConfirmChangeUser, Messages::Icon::Information,
                       Messages::Buttons::YesNo, Messages::Answer::No)
        != Messages::Answer::Yes)
        return;
    // Cancelled, the user logged in stays.
    if (askForUser) {
        // When askForUser is unset, the question has nothing to ask and the user stays.
        if (const std::optional<User> chosen = askForUser(this))
            m_user = *chosen;
    }
    // Focus goes back to Btn_New, as after login.
    findChild<QToolButton *>(u"Btn_New"_s)->setFocus();
}

void FrmMain::exitProgram()
{
    // A stray Enter on the focused button must not end the office's work.
    if (Messages::show(this, notice, Texts::Main::ConfirmExit, Messages::Icon::Information,
                       Messages::Buttons::YesNo, Messages::Answer::No)
        != Messages::Answer::Yes)
        return;
    // Runs only after a Yes.
    Program::endNow();
}

void FrmMain::showReading(const WeightReading &reading)
{
    // Sets the text only when it changes, so an unchanged reading costs no repaint.
    if (Btn_Weight->text() != reading.text)
        Btn_Weight->setText(reading.text);
    // The badge and the digits' colour both follow the scale's state.
    ScaleStateBadge::show(Lbl_ScaleState, reading.state);
    Btn_Weight->setDigitsColour(QColor(ScaleStateBadge::digitsColour(reading.state)));
}

void FrmMain::openHelp()
{
    // Modal on the stack; returns when the help closes.
    FrmHelp help(this);
    help.exec();
}

void FrmMain::openAbout()
{
    FrmAbout about(m_station.sealStanding().text, this);
    about.exec();
}

bool FrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the home picture opens About and is consumed here.
    if (watched == Img_Main && event->type() == QEvent::MouseButtonRelease) {
        openAbout();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void FrmMain::closeEvent(QCloseEvent *event)
{
    event->accept();
    // Closing from the title bar ends the program at once, without the question exitProgram asks.
    Program::endNow();
}

void FrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The base handler runs first, so frameGeometry in scaleLayout holds the new size.
    scaleLayout();
}

// Example: an 800-pixel outer width gives (800 + 8) × 15 = 12120 twips, inside the range, so it
// counts as narrow; a 1024-pixel one gives 15480, above 15450.
bool FrmMain::isNarrow(int widthTwips)
{
    // 2500 twips or less is a minimized window.
    return widthTwips > 2500 && widthTwips < 15450;
}

void FrmMain::scaleLayout()
{
    // Twips at 96 dots per inch of the window's outer size. A maximized window hides
    // its borders beyond the screen: counting them, a 1024-pixel screen gives the
    // 1032 pixels (15480 twips) the layout was drawn for.
    constexpr int hiddenBorders = 8;
    const int w = (frameGeometry().width() + hiddenBorders) * 15;
    const int h = (frameGeometry().height() + hiddenBorders) * 15;
    // Columns only widen: below 15480 twips they keep their last widths. A 1280-pixel window gives
    // 19320 twips, so the serial column gets 94 × 19320 / 15480 ≈ 117 pixels.
    if (w >= 15480) {
        for (int i = 0; i < int(std::size(baseColumnTwips)); ++i)
            Dtg_Main->setColumnWidth(i, int(std::lround(baseColumnTwips[i] / 15.0 * w / 15480.0)));
    }
    // Warn once each time the window becomes too narrow, not on every resize step:
    // a modal box per step would block the resize itself.
    const bool narrow = isNarrow(w);
    if (narrow && !m_narrow) {
        // The zero-delay timer shows the box after the resize event returns, not inside it.
        QTimer::singleShot(0, this, [this] {
            Messages::show(this, Texts::Main::Error,
                           Texts::Main::LowResolution,
                           Messages::Icon::Critical);
        });
    }
    // Updated on every call, so leaving the narrow range and coming back warns again.
    m_narrow = narrow;
    // The hidden boxes hold the latest size in twips.
    WidthBox->setText(QString::number(w));
    HeightBox->setText(QString::number(h));
}
