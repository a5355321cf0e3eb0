/*
 * Builds the master data dialog: one tab widget holding five code-and-name tabs, all built from
 * the familyTraits table, and one tab of fixed empty weights. Each tab pairs a form of line edits
 * with a grid bound to its own RecordSet. New or Edit unlocks the form and locks the grid, then
 * Save or Cancel locks it again. Save hands the boxes to MasterData::Rules, and a refusal is shown
 * by tell() and may reload the list. The IsAdding flag is shared by every tab, so a tab change
 * cancels all forms. Keys of saved rows are kept in m_added and sent with rowSaved.
 */
#include "screens/masterdata/frmdefine.h"

#include "core/base/plates.h"
#include "core/masterdata/masterdatarules.h"
#include "core/station/station.h"
#include "core/texts/masterdata.h"
#include "core/store/recordsetmodel.h"
#include "screens/widgets/digitsonlyfilter.h"
#include "screens/widgets/messages.h"
#include "screens/widgets/namedwidgets.h"
#include "screens/widgets/numberdelegate.h"
#include "screens/widgets/platedelegate.h"
#include "screens/widgets/readingbutton.h"
#include "screens/widgets/shell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Every button on the screen gets this fixed size.
const QSize kButtonSize(96, 32);

namespace Words = Texts::MasterData;

// What Edit shows for a third column without a value.
enum class EmptyShows { Zero, Nothing };

// What sets one code-and-name table apart from the others on the screen.
struct FamilyTraits
{
    // The tab page this family fills; buildUi and recordSet find the family by this value, not by
    // its place in the table.
    FrmDefine::Tab tab;
    MasterData::Family family;
    const char *grid;
    const char *addButton;
    const char *saveButton;
    const char *editButton;
    const char *cancelButton;
    const char *nameBox;
    const char *codeBox;
    // Object name of the third box; nullptr means the family has no third box, as for places.
    const char *thirdBox;
    // Maximum length of the third box; unused when thirdBox is nullptr.
    int thirdMaxLength;
    const Text *nameLabel;
    const Text *codeLabel;
    const Text *thirdLabel;
    const Text *noteSubject; // what a rename reaches on every ticket
    EmptyShows thirdWhenEmpty;
    // Enter in the name box moves to the code box, and Enter in the code box moves to the third
    // box.
    bool enterMovesOn;
    // Cancel reloads the list as well as clearing the boxes.
    bool cancelReopensList;
    // The code column is drawn by a NumberDelegate.
    bool groupedCodes;
};

// The constructor gives m_families[i] the row familyTraits[i], and load() pairs the same indexes,
// so this order is the order of m_families, not the order of the tabs.
constexpr FamilyTraits familyTraits[] = {
    {FrmDefine::Goods, MasterData::Family::Goods, "Dtg_kala", "Btn_AddKala", "Btn_Savekala", "Btn_Editkala",
     "Btn_cancelkala", "Txt_kala", "Code_Kala", "Txt_Ghymat", 10, &Words::GoodsName, &Words::GoodsCode, &Words::GoodsPrice,
     &Words::GoodsName, EmptyShows::Zero, true, false, false},
    {FrmDefine::Customers, MasterData::Family::Customers, "Dtg_moshtari", "Btn_AddMoshtari", "Btn_Savemoshtari",
     "Btn_Editmoshtari", "Btn_cancelmoshtari", "Txt_moshtari", "Code_moshtari", "Tel_moshtari", 11, &Words::CustomerName,
     &Words::CustomerCode, &Words::Mobile, &Words::CustomerName, EmptyShows::Zero, true, false, false},
    {FrmDefine::Drivers, MasterData::Family::Drivers, "Dtg_ranande", "Btn_Addranande", "Btn_saveranande",
     "Btn_Editranande", "Btn_cancelranande", "Txt_ranande", "Code_Ranande", "Tel_ranande", 11, &Words::DriverName,
     &Words::DriverCode, &Words::Mobile, &Words::DriverName, EmptyShows::Nothing, false, false, false},
    {FrmDefine::Places, MasterData::Family::Places, "Dtg_mabdamaghsad", "Btn_Addmabdamaghsad", "Btn_savemabdamaghsad",
     "Btn_editmabdamaghsad", "Btn_cancelmabdamaghsad", "Txt_mabdamaghsad", "Code_mabdamaghsad", nullptr, 0,
     &Words::PlaceName, &Words::PlaceCode, nullptr, &Words::PlaceName, EmptyShows::Nothing, false, false, false},
    {FrmDefine::VehicleTypes, MasterData::Family::VehicleTypes, "Dtg_khodrotype", "Btn_AddKhodrotype",
     "Btn_SaveKhodrotype", "Btn_EditKhodrotype", "Btn_CancelKhodrotype", "Txt_khodro", "Code_khodro", "Txt_tarefe", 10,
     &Words::VehicleType, &Words::VehicleTypeCode, &Words::WeighingFee, &Words::VehicleType, EmptyShows::Nothing, false, true, true},
};

// A null pointer gives a null QString instead of reading from it.
QString str(const char16_t *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

// Object names here are plain ASCII literals, so Latin-1 reads them as written.
QString name(const char *text)
{
    return QString::fromLatin1(text);
}

// Digit boxes run left to right and align right inside the right-to-left dialog, and they get a
// DigitsOnlyFilter.
QLineEdit *makeBox(QWidget *parent, const char *objectName, int maxLength, bool digits)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name(objectName));
    box->setMaxLength(maxLength);
    if (digits) {
        box->setLayoutDirection(Qt::LeftToRight);
        box->setAlignment(Qt::AlignRight);
        DigitsOnlyFilter::install(box);
    }
    return box;
}

// A read-only grid that selects one whole row at a time; the row height is the font height plus 8
// pixels.
QTableView *makeGrid(QWidget *parent, const char *objectName)
{
    auto *grid = new QTableView(parent);
    grid->setObjectName(name(objectName));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setMinimumWidth(320);
    return grid;
}

// The grid's selected row is the result set's current row, both ways.
void bindGrid(QTableView *grid, RecordSet *records, const QList<RecordSetModel::Column> &columns)
{
    // The model is parented to the grid, so it goes when the grid goes.
    auto *model = new RecordSetModel(records, columns, grid);
    grid->setModel(model);
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, records,
                     [records](const QModelIndex &current) {
                         // Clearing the selection reports an invalid index, which must not move
                         // the result set.
                         if (current.isValid())
                             records->moveTo(current.row());
                     });
    QObject::connect(records, &RecordSet::currentChanged, grid, [grid, model](int row) {
        // A row outside the model, such as the -1 left by moveToKey on a miss, clears the
        // selection instead of picking an index.
        if (row >= 0 && row < model->rowCount()) {
            const QModelIndex index = model->index(row, 0);
            grid->setCurrentIndex(index);
            grid->scrollTo(index);
        } else {
            grid->clearSelection();
        }
    });
}

// The dark red, word-wrapped note under a family's form.
QLabel *makeNote(QWidget *parent, const QString &text)
{
    auto *note = new QLabel(text, parent);
    note->setObjectName(u"Lbl_Note"_s);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #8b1a1a;"_s);
    return note;
}

} // namespace

// Everything one code-and-name tab works with: its traits, its result set, the widgets
// buildFamilyTab creates, and the row Edit read.
struct FrmDefine::FamilyTab
{
    explicit FamilyTab(const FamilyTraits &s) : traits(s) {}

    // Points into the static familyTraits table, so it stays valid for the whole run.
    const FamilyTraits &traits;
    RecordSet records;
    QTableView *grid = nullptr;
    QLineEdit *nameBox = nullptr;
    QLineEdit *codeBox = nullptr;
    QLineEdit *thirdBox = nullptr; // nullptr for places
    QPushButton *add = nullptr;
    QPushButton *save = nullptr;
    QPushButton *edit = nullptr;
    QPushButton *cancel = nullptr;
    // The row as Edit read it: Save writes that row, and only while no one else changed it.
    std::optional<MasterData::CodeRow> edited;

    // The name and code boxes, plus the third box only where the family has one.
    QList<QLineEdit *> boxes() const
    {
        QList<QLineEdit *> all{nameBox, codeBox};
        if (thirdBox)
            all.append(thirdBox);
        return all;
    }
};

// The family tabs are created before buildUi because buildFamilyTab fills their widget pointers,
// and load() runs last because it opens the result sets and sets the enabled state of widgets that
// must exist by then.
FrmDefine::FrmDefine(Station &station, const User &user, QWidget *parent)
    : QDialog(parent), m_station(station), m_user(user)
{
    setObjectName(u"FrmDefine"_s);
    setWindowTitle(Words::Title.str());
    setLayoutDirection(Qt::RightToLeft);
    for (size_t i = 0; i < m_families.size(); ++i)
        m_families[i] = std::make_unique<FamilyTab>(familyTraits[i]);
    buildUi();
    load();
}

// m_added starts value-initialised, so a family never saved while the dialog is open reads 0.
int32_t FrmDefine::addedId(MasterData::Family family) const
{
    return m_added[size_t(family)];
}

// A fresh Rules is built on each call from the connection string, the user's rights and the
// station's actor for that user.
MasterData::Rules FrmDefine::rules() const
{
    return MasterData::Rules(m_station.DbConnectionString, MasterData::Rights::of(m_user), m_station.actor(m_user));
}

FrmDefine::~FrmDefine() = default;

// Moving to a different tab emits currentChanged, which runs cancelAll.
void FrmDefine::selectTab(int index)
{
    XTab1->setCurrentIndex(index);
}

RecordSet &FrmDefine::recordSet(Tab tab)
{
    // The empty-weight tab has its own result set outside m_families.
    if (tab == EmptyWeights)
        return m_emptyWeights;
    // Every other Tab value is the tab of exactly one familyTraits row.
    for (const auto &family : m_families) {
        if (family->traits.tab == tab)
            return family->records;
    }
    Q_UNREACHABLE();
}

void FrmDefine::buildUi()
{
    XTab1 = new QTabWidget(this);
    XTab1->setObjectName(u"XTab1"_s);
    // Indexed by Tab value, so the caption order must follow the Tab enum.
    const Text *captions[] = {&Words::GoodsTab,  &Words::CustomersTab,    &Words::DriversTab,
                              &Words::PlacesTab, &Words::EmptyWeightsTab, &Words::VehicleTypesTab};
    // Pages are added in Tab order, so each tab index equals its Tab value, as selectTab and the
    // enum rely on.
    for (int tab = 0; tab < 6; ++tab) {
        QWidget *page = nullptr;
        if (tab == EmptyWeights) {
            page = buildEmptyWeightTab();
        } else {
            for (const auto &family : m_families) {
                if (family->traits.tab == tab)
                    page = buildFamilyTab(*family);
            }
        }
        XTab1->addTab(page, captions[tab]->str());
    }
    // Because IsAdding is shared by all tabs, a form left open on another tab would otherwise be
    // saved with the wrong flag. The connection is made only after the pages exist, so adding them
    // runs no cancel before load().
    connect(XTab1, &QTabWidget::currentChanged, this, &FrmDefine::cancelAll);

    auto *help = namedButton(this, "XPButton1", Words::Help.str(), kButtonSize);
    auto *exit = namedButton(this, "Btn_Exit", Words::Exit.str(), kButtonSize);
    // Opens the help page Define.htm for this screen.
    connect(help, &QPushButton::clicked, this, [] { Shell::openHelpPage(u"Define.htm"_s); });
    connect(exit, &QPushButton::clicked, this, &QDialog::close);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(help);
    bottom->addStretch(1);
    bottom->addWidget(exit);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(XTab1, 1);
    layout->addLayout(bottom);
    resize(900, 520);
}

QWidget *FrmDefine::buildFamilyTab(FamilyTab &f)
{
    const FamilyTraits &s = f.traits;
    auto *page = new QWidget;
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(10);
    // Each label is named "Lbl_" plus its box's name and is the box's buddy, so the label's
    // shortcut focuses the box.
    auto addField = [&](int row, const Text *caption, QLineEdit *box) {
        auto *label = new QLabel(caption->str(), page);
        label->setObjectName(u"Lbl_"_s + box->objectName());
        label->setBuddy(box);
        fields->addWidget(label, row, 0);
        // The box stands beside its label; the rest of the row stays free.
        auto *line = new QHBoxLayout;
        line->addWidget(box);
        line->addStretch(1);
        fields->addLayout(line, row, 1);
    };
    // The name box takes up to 255 characters of any kind; the code box takes up to 6 digits.
    f.nameBox = makeBox(page, s.nameBox, 255, false);
    f.nameBox->setMinimumWidth(260);
    f.codeBox = makeBox(page, s.codeBox, 6, true);
    f.codeBox->setFixedWidth(100);
    addField(0, s.nameLabel, f.nameBox);
    addField(1, s.codeLabel, f.codeBox);
    // Only families whose traits name a third box get a third row on the form.
    if (s.thirdBox) {
        f.thirdBox = makeBox(page, s.thirdBox, s.thirdMaxLength, true);
        f.thirdBox->setFixedWidth(150);
        addField(2, s.thirdLabel, f.thirdBox);
    }
    fields->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    f.add = namedButton(page, s.addButton, Words::New.str(), kButtonSize);
    f.save = namedButton(page, s.saveButton, Words::Save.str(), kButtonSize);
    f.edit = namedButton(page, s.editButton, Words::Edit.str(), kButtonSize);
    f.cancel = namedButton(page, s.cancelButton, Words::Cancel.str(), kButtonSize);
    for (QPushButton *button : {f.add, f.save, f.edit, f.cancel})
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto *form = new QVBoxLayout;
    form->setSpacing(16);
    form->addLayout(fields);
    form->addLayout(buttons);
    form->addStretch(1);
    // The note names what a rename of this family reaches.
    form->addWidget(makeNote(page, say(Words::RenameNote, s.noteSubject->str())));

    f.grid = makeGrid(page, s.grid);
    const MasterData::FamilyInfo &columns = MasterData::info(s.family);
    // The grid shows two columns, code then name, whose column names come from the family's
    // FamilyInfo.
    bindGrid(f.grid, &f.records, {{str(columns.code), s.codeLabel->str()}, {str(columns.name), s.nameLabel->str()}});
    if (s.groupedCodes)
        f.grid->setItemDelegateForColumn(0, new NumberDelegate(f.grid));
    f.grid->setColumnWidth(0, 110);

    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(18);
    layout->addLayout(form, 0);
    layout->addWidget(f.grid, 1);

    // Only the name and code boxes are filtered; eventFilter swallows Enter in them and moves the
    // focus along m_enterNext.
    if (s.enterMovesOn) {
        m_enterNext.insert(f.nameBox, f.codeBox);
        m_enterNext.insert(f.codeBox, f.thirdBox);
        f.nameBox->installEventFilter(this);
        f.codeBox->installEventFilter(this);
    }
    // The lambdas keep a reference to f, which m_families owns for as long as the dialog lives.
    connect(f.add, &QPushButton::clicked, this, [this, &f] { addRow(f); });
    connect(f.save, &QPushButton::clicked, this, [this, &f] { saveRow(f); });
    connect(f.edit, &QPushButton::clicked, this, [this, &f] { editRow(f); });
    connect(f.cancel, &QPushButton::clicked, this, [this, &f] { cancelRow(f); });
    return page;
}

QWidget *FrmDefine::buildEmptyWeightTab()
{
    auto *page = new QWidget;
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(10);
    // The plate takes up to 7 digits and the empty weight up to 6 digits.
    Txt_Pelak = makeBox(page, "Txt_Pelak", 7, true);
    Txt_Pelak->setFixedWidth(130);
    Txt_empty = makeBox(page, "Txt_empty", 6, true);
    Txt_empty->setFixedWidth(130);
    Btn_WReading = namedButton(page, "Btn_WReading", Words::ReadWeight.str(), kButtonSize);
    auto *plateLabel = new QLabel(Words::Plate.str(), page);
    plateLabel->setObjectName(u"Lbl_Pelak"_s);
    plateLabel->setBuddy(Txt_Pelak);
    auto *hint = new QLabel(Words::PlateHint.str(), page);
    hint->setObjectName(u"Lbl_PelakHint"_s);
    hint->setStyleSheet(u"color: #555;"_s);
    // The letter is part of the plate; a weight stored without one serves any letter.
    Txt_PelakHarf = makeBox(page, "Txt_PelakHarf", 3, false);
    Txt_PelakHarf->setFixedWidth(70);
    Txt_PelakHarf->setLayoutDirection(Qt::RightToLeft);
    auto *letterLabel = new QLabel(Words::PlateLetter.str(), page);
    letterLabel->setObjectName(u"Lbl_PelakHarf"_s);
    letterLabel->setBuddy(Txt_PelakHarf);
    auto *weightLabel = new QLabel(Words::EmptyWeight.str(), page);
    weightLabel->setObjectName(u"Lbl_empty"_s);
    weightLabel->setBuddy(Txt_empty);
    fields->addWidget(plateLabel, 0, 0);
    fields->addWidget(Txt_Pelak, 0, 1);
    fields->addWidget(hint, 0, 2);
    fields->addWidget(letterLabel, 1, 0);
    fields->addWidget(Txt_PelakHarf, 1, 1);
    fields->addWidget(weightLabel, 2, 0);
    fields->addWidget(Txt_empty, 2, 1);
    fields->addWidget(Btn_WReading, 2, 2);
    fields->setColumnStretch(3, 1);

    auto *buttons = new QHBoxLayout;
    Btn_Addempty = namedButton(page, "Btn_Addempty", Words::New.str(), kButtonSize);
    Btn_Saveempty = namedButton(page, "Btn_Saveempty", Words::Save.str(), kButtonSize);
    Btn_Editempty = namedButton(page, "Btn_Editempty", Words::EditWeight.str(), kButtonSize);
    Btn_cancelempty = namedButton(page, "Btn_cancelempty", Words::Cancel.str(), kButtonSize);
    for (QPushButton *button : {Btn_Addempty, Btn_Saveempty, Btn_Editempty, Btn_cancelempty})
        buttons->addWidget(button);
    buttons->addStretch(1);

    auto *form = new QVBoxLayout;
    form->setSpacing(16);
    form->addLayout(fields);
    form->addLayout(buttons);
    form->addStretch(1);

    Dtg_empty = makeGrid(page, "Dtg_empty");
    // Column 0 is drawn by a PlateDelegate that reads PelakID together with PelakHarf from the
    // same result set.
    bindGrid(Dtg_empty, &m_emptyWeights, {{u"PelakID"_s, Words::Plate.str()}, {u"EmptyWeight"_s, Words::EmptyWeight.str()}});
    Dtg_empty->setItemDelegateForColumn(0, new PlateDelegate(&m_emptyWeights, u"PelakID"_s, u"PelakHarf"_s, Dtg_empty));
    Dtg_empty->setColumnWidth(0, 140);

    auto *layout = new QHBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(18);
    layout->addLayout(form, 0);
    layout->addWidget(Dtg_empty, 1);

    connect(Btn_Addempty, &QPushButton::clicked, this, &FrmDefine::addEmpty);
    connect(Btn_Saveempty, &QPushButton::clicked, this, &FrmDefine::saveEmpty);
    connect(Btn_Editempty, &QPushButton::clicked, this, &FrmDefine::editEmpty);
    connect(Btn_cancelempty, &QPushButton::clicked, this, &FrmDefine::cancelEmpty);
    // The ReadingButton ties Btn_WReading to the station's live weight; readWeight asks it for a
    // reading.
    m_reading = new ReadingButton(Btn_WReading, &m_station.liveWeight());
    connect(Btn_WReading, &QPushButton::clicked, this, &FrmDefine::readWeight);
    return page;
}

// Opens all six lists on the last row, then locks every form.
void FrmDefine::load()
{
    using MasterData::List;
    // The order in which the result sets are opened.
    const std::pair<RecordSet *, SqlText> opens[] = {
        {&m_families[0]->records, MasterData::listSql(familyTraits[0].family, List::Loaded)},
        {&m_families[1]->records, MasterData::listSql(familyTraits[1].family, List::Loaded)},
        {&m_emptyWeights, MasterData::emptyWeightsSql(List::Loaded)},
        {&m_families[2]->records, MasterData::listSql(familyTraits[2].family, List::Loaded)},
        {&m_families[3]->records, MasterData::listSql(familyTraits[3].family, List::Loaded)},
        {&m_families[4]->records, MasterData::listSql(familyTraits[4].family, List::Loaded)},
    };
    // Each list opens on its last row; a list that fails to open is logged and left as open() left
    // it.
    for (const auto &[records, sql] : opens)
        reopen(*records, sql, true);

    // Without the manual-entry permission the weight comes from the scale only.
    Txt_empty->setReadOnly(m_user.CanEnterWeight == 0);

    // Every form starts idle: grids and New and Edit enabled, boxes and Save disabled.
    for (const auto &family : m_families)
        setFamilyEditing(*family, false);
    setEmptyEditing(false);
}

// Leaves every form idle and clears its boxes; the vehicle-type list and the empty-weight list are
// also reloaded by their cancels.
void FrmDefine::cancelAll()
{
    for (const auto &family : m_families)
        cancelRow(*family);
    cancelEmpty();
}

// Enter or Return in a box listed in m_enterNext moves the focus to its mapped widget and is
// consumed, even when that widget is null; all other events pass on to QDialog.
bool FrmDefine::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_enterNext.contains(watched)) {
            if (QWidget *next = m_enterNext.value(watched))
                next->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Reason::None says nothing. Missing rights and fixed rows get a notice with an information icon;
// lookup, reach, key and store failures get an error with a critical icon. Any other reason, such
// as DuplicateCode or Changed, gets a notice titled as such but with a critical icon.
void FrmDefine::tell(const MasterData::Outcome &refused)
{
    using MasterData::Reason;
    switch (refused.reason) {
    case Reason::None:
        return;
    case Reason::NoEditRight:
    case Reason::NoDeleteRight:
    case Reason::FixedRow:
        Messages::show(this, Words::Notice, Said(refused.textId, refused.text), Messages::Icon::Information);
        return;
    case Reason::NotFound:
    case Reason::Unreachable:
    case Reason::NoSealKey:
    case Reason::StoreFailed:
        Messages::show(this, Words::Error, Said(refused.textId, refused.text), Messages::Icon::Critical);
        return;
    default:
        Messages::show(this, Words::Notice, Said(refused.textId, refused.text), Messages::Icon::Critical);
        return;
    }
}

// On a failed open the error is only logged. With toLast, a non-empty list moves to its last row;
// without it, the current row is whatever open() left.
void FrmDefine::reopen(RecordSet &records, const SqlText &sql, bool toLast)
{
    if (!records.open(m_station.DbConnectionString, sql)) {
        qWarning("Master data: %s", qPrintable(records.errorString()));
        return;
    }
    if (toLast && !records.isEmpty())
        records.moveLast();
}

// Scans row by row, making each one current, so the grid follows the scan. The first row whose
// column equals key as a QVariant stays current; with no match the current row becomes -1 and the
// grid selection clears.
bool FrmDefine::moveToKey(RecordSet &records, QStringView column, const QVariant &key)
{
    const int count = records.recordCount();
    for (int row = 0; row < count; ++row) {
        records.moveTo(row);
        if (records.value(column) == key)
            return true;
    }
    records.moveTo(-1);
    return false;
}

// ---- The five code-and-name families ----

void FrmDefine::setFamilyEditing(FamilyTab &f, bool editing)
{
    // Cancel stays enabled in both states, so cancelRow can always be called.
    f.grid->setEnabled(!editing);
    f.add->setEnabled(!editing);
    f.edit->setEnabled(!editing);
    f.save->setEnabled(editing);
    f.cancel->setEnabled(true);
    for (QLineEdit *box : f.boxes())
        box->setEnabled(editing);
}

// Moves to the last row so the highest code can be read, then opens the form with empty name and
// edited cleared, so Save adds.
void FrmDefine::addRow(FamilyTab &f)
{
    f.grid->setEnabled(false);
    if (!f.records.isEmpty())
        f.records.moveLast();
    IsAdding = true;
    f.edited.reset();
    setFamilyEditing(f, true);
    f.nameBox->clear();
    // The list is ordered by code: the last row holds the highest one. An empty
    // table reads as code 0 and proposes 1.
    f.codeBox->setText(QString::number(MasterData::nextCode(f.records.text(MasterData::info(f.traits.family).code))));
    // A new row's third value starts as "0".
    if (f.thirdBox)
        f.thirdBox->setText(u"0"_s);
    f.nameBox->setFocus();
}

// IsAdding picks add or change, and change is given the row Edit read, so Rules can tell whether
// someone else changed it. On refusal the form stays open with the boxes as typed.
void FrmDefine::saveRow(FamilyTab &f)
{
    const FamilyTraits &s = f.traits;
    const MasterData::CodeEntry entry{f.nameBox->text(), f.codeBox->text(), f.thirdBox ? f.thirdBox->text() : QString()};
    MasterData::Rules rules = this->rules();
    const MasterData::Outcome saved = IsAdding ? rules.add(s.family, entry) : rules.change(s.family, f.edited, entry);
    if (!saved.ok()) {
        tell(saved);
        switch (saved.reason) {
        // These refusals reload the list in its AfterRefusal form without moving to the last row.
        case MasterData::Reason::DuplicateCode:
        case MasterData::Reason::NotFound:
        case MasterData::Reason::StoreFailed:
            reopen(f.records, MasterData::listSql(s.family, MasterData::List::AfterRefusal), false);
            break;
        case MasterData::Reason::Changed:
            // The list shows the row as it is now; a second Save writes the boxes over it.
            reopen(f.records, MasterData::listSql(s.family, MasterData::List::AfterRefusal), false);
            // edited takes the row as it is now only if its key is still in the list; otherwise it
            // keeps the row Edit read.
            if (f.edited && moveToKey(f.records, MasterData::info(s.family).key, f.edited->key))
                f.edited = MasterData::CodeRow::of(s.family, f.records);
            break;
        default:
            break;
        }
        return;
    }
    // The saved key, read as an int, is kept per family for addedId and sent with rowSaved.
    m_added[size_t(s.family)] = saved.key.toInt();
    Q_EMIT rowSaved(s.family, m_added[size_t(s.family)]);
    f.edited.reset();
    setFamilyEditing(f, false);
    // After a save the list reloads in its AfterSave form and moves to its last row.
    reopen(f.records, MasterData::listSql(s.family, MasterData::List::AfterSave), true);
}

// Without a current row, Edit does nothing.
void FrmDefine::editRow(FamilyTab &f)
{
    const FamilyTraits &s = f.traits;
    if (f.records.isEmpty() || !f.records.hasCurrent())
        return;
    const MasterData::CodeRow row = MasterData::CodeRow::of(s.family, f.records);
    // Rights are checked against the current row before the form opens; a refusal is shown and the
    // form stays locked.
    if (const auto may = MasterData::mayChange(MasterData::Rights::of(m_user), row); !may.ok()) {
        tell(may);
        return;
    }
    IsAdding = false;
    // This snapshot is what saveRow passes to change, and what Changed compares against.
    f.edited = row;
    setFamilyEditing(f, true);
    // The code of an existing row stays as it is.
    f.codeBox->setEnabled(false);
    f.nameBox->setText(row.name.toString());
    f.codeBox->setText(row.code.toString());
    if (f.thirdBox) {
        const QString third = row.third.toString();
        // An empty third value shows "0" only for Zero families: a customer with no mobile shows
        // 0, while a driver with none shows an empty box.
        f.thirdBox->setText(third.isEmpty() && s.thirdWhenEmpty == EmptyShows::Zero ? u"0"_s : third);
    }
    f.nameBox->setFocus();
}

// Clears edited and the boxes and locks the form; it runs for every family on each tab change.
void FrmDefine::cancelRow(FamilyTab &f)
{
    f.edited.reset();
    setFamilyEditing(f, false);
    for (QLineEdit *box : f.boxes())
        box->clear();
    // Only vehicle types reload here, in the AfterSave form, keeping the current row open()
    // leaves.
    if (f.traits.cancelReopensList)
        reopen(f.records, MasterData::listSql(f.traits.family, MasterData::List::AfterSave), false);
}

// ---- Fixed empty weights ----

void FrmDefine::setEmptyEditing(bool editing)
{
    Dtg_empty->setEnabled(!editing);
    Btn_Addempty->setEnabled(!editing);
    Btn_Editempty->setEnabled(!editing);
    Btn_Saveempty->setEnabled(editing);
    Btn_WReading->setEnabled(editing);
    Btn_cancelempty->setEnabled(true);
    Txt_Pelak->setEnabled(editing);
    Txt_PelakHarf->setEnabled(editing);
    Txt_empty->setEnabled(editing);
}

// Clearing m_emptyText makes any weight saved next count as typed unless readWeight fills it; the
// old taking, date and time stay but are then ignored.
void FrmDefine::addEmpty()
{
    Dtg_empty->setEnabled(false);
    if (!m_emptyWeights.isEmpty())
        m_emptyWeights.moveLast();
    IsAdding = true;
    setEmptyEditing(true);
    Txt_Pelak->clear();
    Txt_PelakHarf->clear();
    Txt_empty->clear();
    m_emptyText.clear();
    m_emptySource = {};
    Txt_Pelak->setFocus();
}

// A refused reading is shown as a notice and changes nothing. A taken reading puts the same text
// in the box and in m_emptyText, so an unchanged Save keeps its taking, its stamp from receivedAt
// and its source.
void FrmDefine::readWeight()
{
    m_reading->take([this](const TakenWeight &taken) {
        if (!taken.taken()) {
            Messages::show(this, Words::Notice, taken.refusal(), Messages::Icon::Information);
            return;
        }
        const WeighingStamp stamp = WeighingStamp::of(taken.reading.receivedAt);
        Txt_empty->setText(taken.reading.text);
        m_emptyText = taken.reading.text;
        m_emptyTaking = taken.taking;
        m_emptyDate = stamp.date;
        m_emptyTime = stamp.time;
        m_emptySource = taken.source(m_station.profileText());
    });
}

// Fills the form from the current row. m_emptyText takes the stored weight, so saving it unchanged
// keeps its stored taking, date and time; the source is cleared because nothing was read.
void FrmDefine::editEmpty()
{
    if (m_emptyWeights.isEmpty() || !m_emptyWeights.hasCurrent())
        return;
    IsAdding = false;
    setEmptyEditing(true);
    Txt_Pelak->setText(m_emptyWeights.text(u"PelakID"));
    const QString letter = m_emptyWeights.text(u"PelakHarf");
    // A stored letter the Plates rules do not know shows as an empty box.
    Txt_PelakHarf->setText(Plates::isKnownLetter(letter) ? letter : QString());
    Txt_empty->setText(m_emptyWeights.text(u"EmptyWeight"));
    m_emptyText = Txt_empty->text();
    m_emptyTaking = MasterData::EmptyWeightRow::of(m_emptyWeights).takenAs();
    m_emptyDate = m_emptyWeights.text(u"EmptyDate");
    m_emptyTime = m_emptyWeights.text(u"EmptyTime");
    m_emptySource = {};
    Txt_empty->setFocus();
}

// Example: editing a row stored as 12340 and saving 12340 keeps its origin; saving 12350 sends no
// origin, so the weight counts as taken now.
void FrmDefine::saveEmpty()
{
    const QString weight = Txt_empty->text();
    // A weight read or stored keeps its time; a weight typed is taken now.
    const bool kept = !m_emptyText.isEmpty() && weight == m_emptyText;
    // Plate, weight, no origin yet, then the letter as typed.
    MasterData::EmptyWeightEntry entry{Txt_Pelak->text(), weight, std::nullopt, Txt_PelakHarf->text()};
    if (kept)
        entry.origin = MasterData::WeightOrigin{m_emptyTaking, m_emptyDate, m_emptyTime, m_emptySource};
    MasterData::Rules rules = this->rules();
    MasterData::Outcome saved;
    if (IsAdding) {
        saved = rules.addEmpty(entry);
    } else {
        // In edit mode with no current row, Save does nothing.
        if (!m_emptyWeights.hasCurrent())
            return;
        saved = rules.changeEmpty(MasterData::EmptyWeightRow::of(m_emptyWeights), entry);
    }
    if (!saved.ok()) {
        tell(saved);
        if (IsAdding && saved.reason == MasterData::Reason::DuplicatePlate) {
            // The list shows the row already held for that plate.
            reopen(m_emptyWeights, MasterData::plateLookupSql(entry.plate), false);
        } else if (!IsAdding && saved.reason == MasterData::Reason::Changed) {
            // The row as it is now becomes the one a second Save writes over.
            const QVariant key = m_emptyWeights.value(u"id");
            reopen(m_emptyWeights, MasterData::emptyWeightsSql(MasterData::List::AfterSave), false);
            // A row removed meanwhile leaves nothing to edit: the form is left, not stuck.
            if (!moveToKey(m_emptyWeights, u"id", key))
                setEmptyEditing(false);
        }
        return;
    }
    // On success the form locks and the list reloads on its last row.
    setEmptyEditing(false);
    reopen(m_emptyWeights, MasterData::emptyWeightsSql(MasterData::List::AfterSave), true);
}

// The reload also brings back the full list after a duplicate-plate refusal narrowed it to one
// plate.
void FrmDefine::cancelEmpty()
{
    setEmptyEditing(false);
    Txt_Pelak->clear();
    Txt_PelakHarf->clear();
    Txt_empty->clear();
    reopen(m_emptyWeights, MasterData::emptyWeightsSql(MasterData::List::AfterSave), false);
}
