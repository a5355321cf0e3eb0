#include "screens/tickets/frmnew.h"

#include "screens/widgets/messages.h"
#include "core/station/sessionstate.h"
#include "core/station/login.h"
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
#include "core/base/words.h"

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

#include <cmath>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;
using Tickets::Family;

namespace {

const QString notice = u"توجه"_s;

struct Row
{
    const char *code;
    const char *list;
    const char *label;
    const char16_t *caption;
    const char *addButton;
    const char16_t *addCaption;
    int tab;
};

// In the order of Tickets::Family.
const Row rows[Tickets::FamilyCount] = {
    {"Code_Kala", "DtaC_Kala", "Lbl_Kala", u"كد و نام كالا", "Btn_AddKala", u" ثبت كالا      ", FrmDefine::Goods},
    {"Code_Moshtari", "DtaC_Moshtari", "Lbl_Moshtari", u"كد و نام مشتري", "Btn_AddMoshtari", u" ثبت مشتري",
     FrmDefine::Customers},
    {"Code_Ranande", "DtaC_Ranande", "Lbl_Ranande", u"كد و نام راننده", "Btn_Addranande", u" ثبت راننده   ",
     FrmDefine::Drivers},
    {"Code_khodrotype", "DtaC_khodrotype", "Lbl_khodrotype", u"كد و نوع خودرو", "Btn_Addkhodro", u" ثبت نوع خودرو",
     FrmDefine::VehicleTypes},
    {"Code_Mabda", "DtaC_Mabda", "Lbl_Mabda", u"كد و نام مبدا", "Btn_Addmabda", u" ثبت مبدا      ", FrmDefine::Places},
    {"Code_Maghsad", "DtaC_Maghsad", "Lbl_Maghsad", u"كد و نام مقصد", "Btn_Addmaghsad", u" ثبت مقصد    ",
     FrmDefine::Places},
};

// tblMain's key columns of the six names, in the same order.
const char16_t *const ticketColumns[Tickets::FamilyCount] = {u"kalaid",       u"moshtariid", u"Ranandeid",
                                                             u"Khodrotypeid", u"Mabdaid",    u"Maghsadid"};

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// A weight as stored: whole kilograms stay whole numbers.
QVariant weightValue(double weight)
{
    if (std::trunc(weight) == weight && std::fabs(weight) < 1e15)
        return qint64(weight);
    return weight;
}

int32_t toInt32(double value)
{
    if (!(value < double(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    if (!(value > double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    return int32_t(std::lround(value));
}

// Each row's plate letter and key, in row order, for matching a typed letter.
struct PlateRows
{
    QStringList letters;
    QList<qint64> ids;
};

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

namespace {
QWidget *openingTicket(std::optional<int32_t> ticketId, QWidget *parent)
{
    session().OpenExistingTicket = ticketId.has_value();
    session().SelectedTicketId = ticketId.value_or(0);
    return parent;
}
} // namespace

FrmNew::FrmNew(Station &station, const User &user, std::optional<int32_t> ticketId, QWidget *parent)
    : FrmNew(openingTicket(ticketId, parent))
{
    m_station = &station;
    m_user = &user;
}

FrmNew::FrmNew(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmNew"_s);
    setWindowTitle(u"فرم ثبت قبض جديد"_s);
    setLayoutDirection(Qt::RightToLeft);
    openDefine = [this](int tab) {
        FrmDefine form(this);
        form.selectTab(tab);
        form.exec();
    };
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

    // The banner: green in a new ticket, olive for a stored one.
    Panel3 = new QWidget(this);
    Panel3->setObjectName(u"Panel3"_s);
    Panel3->setAutoFillBackground(true);
    QPalette banner = Panel3->palette();
    banner.setColor(QPalette::Window, QColor(0x1E, 0x7B, 0x34));
    banner.setColor(QPalette::WindowText, Qt::white);
    Panel3->setPalette(banner);
    auto *bannerRow = new QHBoxLayout(Panel3);
    bannerRow->setContentsMargins(18, 10, 18, 10);
    auto *title = new QLabel(session().OpenExistingTicket
                                 ? u"مشاهده و ويرايش قبض شماره %1"_s.arg(session().SelectedTicketId)
                                 : u"ثبت قبض جديد"_s,
                             Panel3);
    title->setObjectName(u"Lbl_Title"_s);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    title->setFont(titleFont);
    bannerRow->addWidget(title);
    bannerRow->addStretch(1);
    layout->addWidget(Panel3);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 0);
    body->setSpacing(10);
    layout->addLayout(body, 1);

    // The plate, drawn as it stands on the vehicle: digits, letter, digits | region.
    auto *plateGroup = new QGroupBox(this);
    plateGroup->setObjectName(u"Frame_Pelak"_s);
    auto *plateRow = new QHBoxLayout(plateGroup);
    auto *plateLabel = new QLabel(u"شماره پلاك"_s, plateGroup);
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
    Txt_Pelak_harf = addPlateBox("Txt_Pelak_harf", 3, false);
    Txt_Pelak_harf->setLayoutDirection(Qt::RightToLeft);
    Txt_Pelak_harf->setFixedWidth(QFontMetrics(plateFont).horizontalAdvance(u"ژژژ"_s) + 16);
    auto *separator = new QFrame(plate);
    separator->setFrameShape(QFrame::VLine);
    auto *iran = new QLabel(u"ايران"_s, plate);
    iran->setObjectName(u"Lbl_Iran"_s);
    plateBoxes->addWidget(Txt_Pelak);
    plateBoxes->addWidget(Txt_Pelak_harf);
    plateBoxes->addWidget(Txt_Pelak_3);
    plateBoxes->addWidget(separator);
    plateBoxes->addWidget(iran);
    plateBoxes->addWidget(Txt_Pelak_iran);
    plateRow->addWidget(plate);
    auto *plateHint = new QLabel(u"دو رقم ، سه رقم ، کد ايران و سپس حرف پلاک را وارد کنيد"_s, plateGroup);
    plateHint->setObjectName(u"Lbl_PelakHint"_s);
    plateHint->setStyleSheet(u"color: #666;"_s);
    plateRow->addSpacing(12);
    plateRow->addWidget(plateHint);
    plateRow->addStretch(1);
    body->addWidget(plateGroup);

    // The six names: label, code, name list, add button.
    auto *namesGroup = new QGroupBox(u"مشخصات بار"_s, this);
    namesGroup->setObjectName(u"Frame_Names"_s);
    auto *names = new QGridLayout(namesGroup);
    names->setHorizontalSpacing(10);
    names->setVerticalSpacing(6);
    for (int f = 0; f < Tickets::FamilyCount; ++f) {
        const Row &r = rows[f];
        auto *label = new QLabel(QString::fromUtf16(r.caption), namesGroup);
        label->setObjectName(QString::fromLatin1(r.label));
        auto *code = new QLineEdit(namesGroup);
        code->setObjectName(QString::fromLatin1(r.code));
        code->setMaxLength(6);
        code->setLayoutDirection(Qt::LeftToRight);
        code->setAlignment(Qt::AlignCenter);
        code->setFixedWidth(code->fontMetrics().horizontalAdvance(u"0000000"_s) + 16);
        code->setToolTip(u"كد را وارد و Enter را بزنيد"_s);
        DigitsOnlyFilter::install(code);
        code->installEventFilter(this);
        auto *list = new QComboBox(namesGroup);
        list->setObjectName(QString::fromLatin1(r.list));
        list->setEditable(true);
        list->setInsertPolicy(QComboBox::NoInsert);
        list->setMinimumWidth(300);
        list->setMaxVisibleItems(15);
        list->completer()->setCompletionMode(QCompleter::PopupCompletion);
        list->completer()->setFilterMode(Qt::MatchContains);
        list->installEventFilter(this);
        list->lineEdit()->installEventFilter(this);
        auto *add = namedButton(namesGroup, r.addButton, QString::fromUtf16(r.addCaption));
        add->setMinimumWidth(140);
        names->addWidget(label, f, 0);
        names->addWidget(code, f, 1);
        names->addWidget(list, f, 2);
        names->addWidget(add, f, 3);
        m_codes[f] = code;
        m_lists[f] = list;
        connect(list, &QComboBox::editTextChanged, this, [this, f] { nameChanged(f); });
        connect(add, &QPushButton::clicked, this, [this, f] { addRow(rows[f].tab, f, true); });
    }
    names->setColumnStretch(2, 1);
    body->addWidget(namesGroup);

    // The two weighings.
    auto *weightsGroup = new QGroupBox(u"توزين"_s, this);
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
        auto *box = new QLineEdit(u"0"_s, weightsGroup);
        box->setObjectName(QString::fromLatin1(boxName));
        box->setMaxLength(6);
        box->setReadOnly(true);
        box->setFont(weightFont);
        box->setLayoutDirection(Qt::LeftToRight);
        box->setAlignment(Qt::AlignCenter);
        box->setFixedWidth(QFontMetrics(weightFont).horizontalAdvance(u"0000000"_s) + 20);
        DigitsOnlyFilter::install(box);
        box->installEventFilter(this);
        auto *kg = new QLabel(u"كيلوگرم"_s, weightsGroup);
        auto *button = namedButton(weightsGroup, buttonName, u"خواندن وزن از باسكول"_s);
        button->setIcon(QIcon(u":/icons/view.png"_s));
        button->setMinimumHeight(34);
        weights->addWidget(label, row, 0);
        weights->addWidget(box, row, 1);
        weights->addWidget(kg, row, 2);
        weights->addWidget(button, row, 3);
        return std::pair{box, button};
    };
    std::tie(Txt_1W, Btn_1WReading) = addWeight(0, "Lbl_1W", u"توزين اول"_s, "Txt_1W", "Btn_1WReading");
    std::tie(Txt_2W, Btn_2WReading) = addWeight(1, "Lbl_2W", u"توزين دوم"_s, "Txt_2W", "Btn_2WReading");
    weights->setColumnStretch(4, 1);
    body->addWidget(weightsGroup);

    // The form's own buttons.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    Btn_Save = namedButton(this, "Btn_Save", u"ثبت قبض"_s);
    Btn_Save->setIcon(QIcon(u":/icons/new.png"_s));
    QFont saveFont = Btn_Save->font();
    saveFont.setBold(true);
    Btn_Save->setFont(saveFont);
    auto *emptyWeight = namedButton(this, "Btn_EmptyW", u"ثبت وزن خالي بار"_s);
    auto *help = namedButton(this, "XPButton1", u"راهنما"_s);
    help->setIcon(QIcon(u":/icons/help.png"_s));
    auto *exit = namedButton(this, "Btn_Exit", u"خـــــروج"_s);
    exit->setIcon(QIcon(u":/icons/exit.png"_s));
    for (QPushButton *b : {Btn_Save, emptyWeight, help, exit})
        b->setMinimumSize(130, 38);
    buttons->addWidget(Btn_Save);
    buttons->addWidget(emptyWeight);
    buttons->addStretch(1);
    buttons->addWidget(help);
    buttons->addWidget(exit);
    layout->addLayout(buttons);

    // Tab follows the Enter chain: plate, each code with its name, weights, save.
    QList<QWidget *> chain{Txt_Pelak, Txt_Pelak_3, Txt_Pelak_iran, Txt_Pelak_harf};
    for (int f = 0; f < Tickets::FamilyCount; ++f)
        chain << m_codes[f] << m_lists[f];
    chain << Txt_1W << Btn_1WReading << Txt_2W << Btn_2WReading << Btn_Save << emptyWeight;
    for (int f = 0; f < Tickets::FamilyCount; ++f)
        chain << findChild<QPushButton *>(QString::fromLatin1(rows[f].addButton));
    chain << help << exit;
    for (int i = 1; i < chain.size(); ++i)
        setTabOrder(chain.at(i - 1), chain.at(i));

    Txt_Pelak->installEventFilter(this);
    Txt_Pelak_harf->installEventFilter(this);
    for (QLineEdit *box : {Txt_Pelak, Txt_Pelak_3, Txt_Pelak_iran})
        connect(box, &QLineEdit::textChanged, this, [this, box] { plateChanged(box); });
    connect(Txt_Pelak_harf, &QLineEdit::textChanged, this, &FrmNew::letterChanged);

    m_firstReading = new ReadingButton(Btn_1WReading);
    m_secondReading = new ReadingButton(Btn_2WReading);
    connect(Btn_1WReading, &QPushButton::clicked, this, [this] {
        readWeight(Txt_1W, m_firstReading, u"توزين اول قبلا انجام شده است آيا ميخواهيد وزن ثبت شده را تغيير دهيد؟"_s);
    });
    connect(Btn_2WReading, &QPushButton::clicked, this, [this] {
        readWeight(Txt_2W, m_secondReading, u"توزين دوم قبلا انجام شده است آيا ميخواهيد وزن ثبت شده را تغيير دهيد؟"_s);
    });
    connect(Btn_Save, &QPushButton::clicked, this, &FrmNew::save);
    connect(emptyWeight, &QPushButton::clicked, this, [this] { addRow(FrmDefine::EmptyWeights, -1, false); });
    connect(help, &QPushButton::clicked, this, [] { Shell::openHelpPage(u"NewGhabz.htm"_s); });
    connect(exit, &QPushButton::clicked, this, &QDialog::close);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(u"Timer2"_s);
    Timer2->setInterval(100);
    connect(Timer2, &QTimer::timeout, this, &FrmNew::recall);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &FrmNew::pickUp);

    setMinimumWidth(820);
}

RecordSet *FrmNew::listSource(int family)
{
    switch (Family(family)) {
    case Family::Goods:
        return &Adodc2;
    case Family::Customer:
        return &Adodc3;
    case Family::Driver:
        return &Adodc7;
    case Family::VehicleType:
        return &Adodc9;
    case Family::Origin:
    case Family::Destination:
        return &Adodc8;
    }
    return nullptr;
}

void FrmNew::load()
{
    const QString &db = session().DbConnectionString;
    const std::pair<RecordSet *, SqlText> sources[] = {
        {&Adodc1, SqlText("select * from TblMain ")},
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
    for (int f = 0; f < Tickets::FamilyCount; ++f) {
        const Tickets::FamilyInfo &family = Tickets::info(f);
        QComboBox *list = m_lists[f];
        const QSignalBlocker quiet(list);
        list->setModel(RecordSetModel::nameList(listSource(f), QString::fromUtf16(family.shown),
                                                QString::fromUtf16(family.bound), list));
        FoldedNames::install(list);
        list->setCurrentIndex(-1);
    }

    if (session().OpenExistingTicket) {
        const bool found = Adodc1.open(db, Tickets::ticketByIdSql(session().SelectedTicketId)) && !Adodc1.isEmpty();
        if (!found) {
            // Deleted since the list was read: nothing to show or to write.
            m_ticketMissing = true;
            return;
        }
        m_draft.PlateText = Adodc1.text(u"Khodroid");
        Txt_Pelak->setText(m_draft.PlateText.mid(0, 2));
        Txt_Pelak_3->setText(m_draft.PlateText.mid(2, 3));
        Txt_Pelak_iran->setText(m_draft.PlateText.mid(5, 2));
        QPalette banner = Panel3->palette();
        banner.setColor(QPalette::Window, QColor(128, 128, 0));
        Panel3->setPalette(banner);
    }
    if (session().CanEnterWeight != 0) {
        Txt_1W->setReadOnly(false);
        Txt_2W->setReadOnly(false);
    }
    Timer2->start();
    Timer1->start();
}

void FrmNew::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_ticketMissing)
        QTimer::singleShot(0, this, &FrmNew::missingTicket);
}

void FrmNew::storeFailed(const RecordSet &records)
{
    qWarning("Ticket form: %s", qPrintable(records.errorString()));
    Messages::show(this, u"خطا"_s, Tickets::storeFailureText(records.failure(), records.errorString()),
                   Messages::Icon::Critical);
}

void FrmNew::missingTicket()
{
    Messages::show(this, notice, u"اين قبض در بانك اطلاعات پيدا نشد ؛ ممكن است حذف شده باشد"_s,
                   Messages::Icon::Information);
    if (session().OpenExistingTicket)
        done(QDialog::Rejected);
}

void FrmNew::done(int result)
{
    Timer1->stop();
    Timer2->stop();
    QDialog::done(result);
    Q_EMIT ticketsChanged();
    Q_EMIT lookupsChanged();
}

// ---- Name lists and lookups

void FrmNew::setName(int family, const QString &name)
{
    QComboBox *list = m_lists[family];
    QAbstractItemModel *model = list->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    {
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(list->findText(name, Qt::MatchExactly));
        list->setEditText(name);
    }
    nameChanged(family);
}

void FrmNew::nameChanged(int family)
{
    QComboBox *list = m_lists[family];
    QAbstractItemModel *model = list->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    const QString text = list->currentText();
    int row = list->currentIndex();
    if (row < 0 || list->itemText(row) != text)
        row = FoldedNames::find(list, text);
    int32_t key = 0;
    if (row >= 0) {
        bool ok = false;
        const qlonglong value = model->index(row, 0).data(RecordSetModel::BoundValueRole).toLongLong(&ok);
        if (ok && value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
            key = int32_t(value);
    }
    m_draft.keys[family] = key;
}

void FrmNew::requery(int family)
{
    RecordSet *source = listSource(family);
    // Origin and destination share one source: both keep their text.
    QList<int> users;
    for (int f = 0; f < Tickets::FamilyCount; ++f) {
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

void FrmNew::requeryLists()
{
    QList<const RecordSet *> done;
    for (int f = 0; f < Tickets::FamilyCount; ++f) {
        if (done.contains(listSource(f)))
            continue;
        done.append(listSource(f));
        requery(f);
    }
}

int FrmNew::rowOfKey(int family, int32_t key) const
{
    if (key == 0)
        return -1;
    QAbstractItemModel *model = m_lists[family]->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    for (int row = 0; row < model->rowCount(); ++row) {
        bool ok = false;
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
        list->setEditText(list->itemText(row));
    }
    nameChanged(family);
    return true;
}

QString FrmNew::nameByKey(int family, int64_t key)
{
    if (!Adodc5.open(session().DbConnectionString, Tickets::keyLookupSql(Family(family), key))) {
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
    const int64_t number = Tickets::wholeNumber(code->text());
    if (!Adodc5.open(session().DbConnectionString, Tickets::codeLookupSql(Family(family), number))) {
        qWarning("Ticket form: %s", qPrintable(Adodc5.errorString()));
        return;
    }
    if (Adodc5.isEmpty()) {
        Messages::show(this, notice, u"چنين كدي در ليست موجود نيست"_s, Messages::Icon::Information);
        code->clear();
        if (Family(family) == Family::Destination)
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
    if (family + 1 < Tickets::FamilyCount) {
        m_codes[family + 1]->setFocus();
    } else {
        Txt_1W->selectAll();
        Txt_1W->setFocus();
    }
}

void FrmNew::addRow(int tab, int family, bool startPickUp)
{
    if (family == int(Family::Origin))
        session().NewPlaceIsOrigin = true;
    else if (family == int(Family::Destination))
        session().NewPlaceIsOrigin = false;
    if (startPickUp)
        Timer1->start();
    openDefine(tab);
    // Every row saved in that visit, of any table and after the last tick too, is in
    // the lists and its code finds it; the rows handed over are chosen.
    requeryLists();
    pickUp();
}

void FrmNew::pickUp()
{
    SessionState &s = session();
    const std::pair<int32_t *, Family> added[] = {
        {&s.NewKalaId, Family::Goods},
        {&s.NewMoshtariId, Family::Customer},
        {&s.NewRanandeId, Family::Driver},
        {&s.NewMabdamaghsadId, s.NewPlaceIsOrigin ? Family::Origin : Family::Destination},
        {&s.NewKhodroTypeId, Family::VehicleType},
    };
    for (const auto &[value, family] : added) {
        if (*value == 0)
            continue;
        requery(int(family));
        if (!selectKey(int(family), *value))
            setName(int(family), nameByKey(int(family), *value));
        *value = 0;
        Timer1->stop();
    }
}

// ---- Plate and recall

void FrmNew::plateChanged(QLineEdit *box)
{
    if (session().OpenExistingTicket)
        return;
    m_digitsChanged = true;
    Timer2->start();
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
    if (session().OpenExistingTicket || m_settingLetter)
        return;
    Timer2->start();
}

void FrmNew::setLetter(const QString &letter)
{
    m_settingLetter = true;
    Txt_Pelak_harf->setText(letter);
    m_settingLetter = false;
}

void FrmNew::recall()
{
    if (Txt_Pelak->text().size() != 2 || Txt_Pelak_3->text().size() != 3 || Txt_Pelak_iran->text().size() != 2)
        return;
    Timer2->stop();
    const QString digits = Txt_Pelak->text() + Txt_Pelak_3->text() + Txt_Pelak_iran->text();
    const bool digitsChanged = std::exchange(m_digitsChanged, false) || digits != m_recalledDigits;
    m_draft.PlateText = digits;
    m_draft.TodayNumber = ShamsiFuction::ShamsiToday();
    m_draft.TodayText = ShamsiFuction::ShamsiTodayText();
    const SqlText sql = Tickets::recallSql(session().OpenExistingTicket, session().SelectedTicketId,
                                           Tickets::plateNumber(m_draft.PlateText), m_draft.TodayNumber);
    if (!Adodc1.open(session().DbConnectionString, sql)) {
        qWarning("Ticket form: %s", qPrintable(Adodc1.errorString()));
        return;
    }
    if (session().OpenExistingTicket) {
        if (Adodc1.isEmpty())
            resetForNewTicket();
        else
            fillFromTicket();
        // A stored ticket as loaded holds nothing typed yet.
        entriesKept();
        return;
    }

    const auto [letters, ids] = plateRows(Adodc1, u"Khodroharf");
    // At the letter box with no letter yet, several open tickets wait for the letter
    // about to be typed; the question comes when the box is left empty.
    const bool mayWait = !std::exchange(m_mustChoose, false) && Txt_Pelak_harf->hasFocus();
    const int chosen = chooseTicket(letters, ids, mayWait);
    m_choiceWaits = chosen == WaitForLetter;
    if (m_choiceWaits) {
        if (digitsChanged || m_recalledId != 0) {
            m_recalledDigits = digits;
            m_recalledId = 0;
            resetForNewTicket(false);
        }
        return;
    }
    const qint64 id = chosen >= 0 ? ids.at(chosen) : 0;
    if (chosen >= 0)
        Adodc1.moveTo(chosen);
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
        fillFromTicket();
}

int FrmNew::chooseTicket(const QStringList &letters, const QList<qint64> &ids, bool mayWait)
{
    const Plates::Match match = Plates::match(Txt_Pelak_harf->text(), letters);
    if (match.sure)
        return match.rows.first();
    if (match.rows.isEmpty())
        return -1;
    if (mayWait && !Plates::isKnownLetter(Txt_Pelak_harf->text()))
        return WaitForLetter;
    // Several trucks of these digits are on the scale today, or one whose letter was
    // never recorded: the operator says which, or that this one is new.
    const qint64 digits = Tickets::plateNumber(m_draft.PlateText);
    QStringList options;
    for (int row : match.rows)
        options.append(u"قبض %1 : پلاك %2"_s.arg(ids.at(row)).arg(Plates::shown(digits, letters.at(row))));
    options.append(u"قبض جديد"_s);
    const int answer = Messages::choose(
        this, notice, u"براي اين شماره پلاك امروز قبض باز ثبت شده است . قبض همين خودرو را انتخاب كنيد"_s, options);
    if (answer < 0 || answer >= match.rows.size())
        return -1;
    return match.rows.at(answer);
}

void FrmNew::resetForNewTicket(bool offerEmptyWeight)
{
    m_draft.IsNewTicket = true;
    for (int f = 0; f < Tickets::FamilyCount; ++f)
        setName(f, u"-"_s);
    for (QLineEdit *code : m_codes)
        code->clear();
    clearWeighings();
    m_offeredEmptyId = 0;
    m_usedEmptyId = 0;
    if (offerEmptyWeight)
        offerStoredEmptyWeight();
}

// A stored empty weight of the whole plate; one stored without a letter serves any
// letter. Without a letter typed, only a plate's one stored weight is offered.
void FrmNew::offerStoredEmptyWeight()
{
    if (!Adodc4.open(session().DbConnectionString,
                     Tickets::fixedWeightSql(Tickets::plateNumber(m_draft.PlateText)))) {
        qWarning("Ticket form: %s", qPrintable(Adodc4.errorString()));
        return;
    }
    const auto [letters, ids] = plateRows(Adodc4, u"PelakHarf");
    const QString typed = Txt_Pelak_harf->text();
    const Plates::Match match = Plates::match(typed, letters);
    const bool meant = match.sure || (!match.rows.isEmpty() && Plates::isKnownLetter(typed));
    const int row = meant ? match.rows.first() : -1;
    const qint64 id = row >= 0 ? ids.at(row) : 0;
    if (m_usedEmptyId != 0) {
        if (id == m_usedEmptyId)
            return;
        // The weight loaded is another plate's now.
        clearFirstWeighing();
        m_usedEmptyId = 0;
    }
    // Offered once per plate; a first weighing already taken stays.
    if (id == 0 || id == m_offeredEmptyId || m_draft.FirstWeight != 0 || !m_draft.FirstDate.isEmpty())
        return;
    m_offeredEmptyId = id;
    Adodc4.moveTo(row);
    if (Messages::show(this, notice,
                       u"خودرو با اين شماره پلاك داراي وزن خالي ذخيره شده مي باشد آيا از وزن خالي استفاده شود؟"_s,
                       Messages::Icon::Information, Messages::Buttons::YesNo)
        != Messages::Answer::Yes)
        return;
    m_usedEmptyId = id;
    Txt_1W->setText(Adodc4.text(u"EmptyWeight"));
    m_draft.FirstWeight = Adodc4.number(u"EmptyWeight");
    m_draft.FirstDate = Adodc4.text(u"EmptyDate");
    m_draft.FirstTime = Adodc4.text(u"EmptyTime");
    m_draft.FirstTaking = WeightTaking(Tickets::wholeNumber(Adodc4.text(u"EmptyTaken")));
    const QString letter = Adodc4.text(u"PelakHarf");
    m_draft.FirstSource = {{}, u"وزن خالي ذخيره شده پلاک %1"_s.arg(
                                   Plates::text(Tickets::wholeNumber(Adodc4.text(u"PelakID")), letter))};
    if (Plates::isKnownLetter(letter) && !Plates::isKnownLetter(typed))
        setLetter(letter);
}

void FrmNew::fillFromTicket()
{
    m_draft.IsNewTicket = false;
    m_offeredEmptyId = 0;
    m_usedEmptyId = 0;
    // A letter typed stays (the ticket's is the same, or was never recorded and the
    // save records it).
    if (!Plates::isKnownLetter(Txt_Pelak_harf->text()))
        setLetter(Adodc1.text(u"Khodroharf"));
    for (int f = 0; f < Tickets::FamilyCount; ++f) {
        const int64_t key = Tickets::wholeNumber(Adodc1.text(ticketColumns[f]));
        setName(f, nameByKey(f, key));
    }
    // The stored weighings as they stand: nothing here is a new weighing.
    Txt_1W->setText(Adodc1.text(u"Firstw"));
    m_draft.FirstWeight = NumberFilter::NumericValue(Txt_1W->text());
    m_draft.FirstDate = Adodc1.text(u"Datefw");
    m_draft.FirstTime = Adodc1.text(u"Timefw");
    m_draft.FirstTaking = WeightTaking(Tickets::wholeNumber(Adodc1.text(u"FirstwTaken")));
    m_draft.FirstSource = {};
    Txt_2W->setText(Adodc1.text(u"Secendw"));
    m_draft.SecondWeight = toInt32(NumberFilter::NumericValue(Txt_2W->text()));
    m_draft.SecondDate = Adodc1.text(u"Datesw");
    m_draft.SecondTime = Adodc1.text(u"Timesw");
    m_draft.SecondTaking = WeightTaking(Tickets::wholeNumber(Adodc1.text(u"SecendwTaken")));
    m_draft.SecondSource = {};
    for (QLineEdit *code : m_codes)
        code->clear();
    Txt_2W->selectAll();
    Txt_2W->setFocus();
}

// ---- Weights and the save

void FrmNew::leaveFirstWeight()
{
    const double weight = Txt_1W->text().isEmpty() ? 0 : NumberFilter::NumericValue(Txt_1W->text());
    if (weight != m_draft.FirstWeight)
        setWeighing(Txt_1W, weight, WeightTaking::Typed, QDateTime::currentDateTime());
}

void FrmNew::leaveSecondWeight()
{
    const double weight = Txt_2W->text().isEmpty() ? 0 : NumberFilter::NumericValue(Txt_2W->text());
    if (toInt32(weight) != m_draft.SecondWeight)
        setWeighing(Txt_2W, weight, WeightTaking::Typed, QDateTime::currentDateTime());
}

void FrmNew::clearFirstWeighing()
{
    Txt_1W->setText(u"0"_s);
    m_draft.FirstWeight = 0;
    m_draft.FirstDate.clear();
    m_draft.FirstTime.clear();
    m_draft.FirstTaking = WeightTaking::ReadStable;
    m_draft.FirstSource = {};
}

void FrmNew::clearWeighings()
{
    clearFirstWeighing();
    Txt_2W->setText(u"0"_s);
    m_draft.SecondWeight = 0;
    m_draft.SecondDate.clear();
    m_draft.SecondTime.clear();
    m_draft.SecondTaking = WeightTaking::ReadStable;
    m_draft.SecondSource = {};
}

// A new weighing: its weight, how it was taken, and the date and time it was taken at.
void FrmNew::setWeighing(QLineEdit *box, double weight, WeightTaking taking, const QDateTime &at,
                         const Journal::Source &source)
{
    const WeighingStamp stamp = WeighingStamp::of(at);
    if (box == Txt_1W) {
        m_draft.FirstWeight = weight;
        m_draft.FirstTaking = taking;
        m_draft.FirstSource = source;
        m_draft.FirstDate = stamp.date;
        m_draft.FirstTime = stamp.time;
    } else {
        m_draft.SecondWeight = toInt32(weight);
        m_draft.SecondTaking = taking;
        m_draft.SecondSource = source;
        m_draft.SecondDate = stamp.date;
        m_draft.SecondTime = stamp.time;
    }
}

bool FrmNew::isWaitingForWeight() const
{
    return m_firstReading->isWaiting() || m_secondReading->isWaiting();
}

void FrmNew::readWeight(QLineEdit *box, ReadingButton *reading, const QString &question)
{
    settlePlate();
    if (isWaitingForWeight())
        return; // one reading at a time: the waiting button says so
    if (NumberFilter::NumericValue(box->text()) != 0
        && Messages::show(this, notice, question, Messages::Icon::Information, Messages::Buttons::YesNo,
                          Messages::Answer::No)
            != Messages::Answer::Yes)
        return;
    reading->take([this, box](const TakenWeight &taken) { takeWeight(box, taken); });
}

void FrmNew::takeWeight(QLineEdit *box, const TakenWeight &taken)
{
    if (!taken.taken()) {
        Messages::show(this, notice, taken.refusal(), Messages::Icon::Information);
        return;
    }
    box->setText(taken.reading.text);
    setWeighing(box, taken.reading.kg, taken.taking, taken.reading.receivedAt, taken.source(Login::profileText(session())));
}

// A plate typed moments ago is recalled before anything acts on the form, so a
// reading or a save never lands on the ticket of the plate before it.
void FrmNew::settlePlate()
{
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
    const QString &db = session().DbConnectionString;
    m_draft.PlateText = Txt_Pelak->text() + Txt_Pelak_3->text() + Txt_Pelak_iran->text();
    Tickets::SaveEntries entries;
    entries.plateText = m_draft.PlateText;
    entries.goodsText = m_lists[int(Family::Goods)]->currentText();
    entries.customerText = m_lists[int(Family::Customer)]->currentText();
    entries.existingTicket = session().OpenExistingTicket;
    entries.canEditRecords = session().CanEditRecords;
    entries.keys = m_draft.keys;
    entries.firstWeightText = Txt_1W->text();
    entries.secondWeightText = Txt_2W->text();
    const auto refusal = Tickets::saveRefusal(entries, [&](Family family, int32_t key) -> std::optional<bool> {
        if (!Adodc5.open(db, Tickets::keyLookupSql(family, key)))
            return std::nullopt;
        return !Adodc5.isEmpty();
    });
    if (refusal && refusal->isEmpty())
        return storeFailed(Adodc5);
    if (refusal) {
        Messages::show(this, notice, *refusal, Messages::Icon::Information);
        return;
    }

    const bool adding = m_draft.IsNewTicket && !session().OpenExistingTicket;
    if (!adding) {
        // The recalled ticket must still be there to be updated.
        if (!Adodc1.hasCurrent())
            return missingTicket();
        if (!Adodc5.open(db, Tickets::ticketByIdSql(Adodc1.value(u"id").toLongLong())))
            return storeFailed(Adodc5);
        if (Adodc5.isEmpty())
            return missingTicket();
    }
    if (!Adodc5.open(db, Tickets::vehicleTypeSql(m_draft.keys[int(Family::VehicleType)])))
        return storeFailed(Adodc5);
    const double tariff = Adodc5.number(u"TarefeTozin");

    if (adding) {
        Adodc1.addNew();
        (void)Adodc1.setValue(u"Tarikh", m_draft.TodayNumber);
    }
    const QString letter = Plates::storedLetter(Txt_Pelak_harf->text());
    const std::pair<const char16_t *, QVariant> columns[] = {
        {u"Kalaid", m_draft.keys[int(Family::Goods)]},
        {u"Moshtariid", m_draft.keys[int(Family::Customer)]},
        {u"Ranandeid", m_draft.keys[int(Family::Driver)]},
        {u"Mabdaid", m_draft.keys[int(Family::Origin)]},
        {u"Maghsadid", m_draft.keys[int(Family::Destination)]},
        {u"Karbarid", session().CurrentUserId},
        {u"Khodroid", qint64(Tickets::plateNumber(m_draft.PlateText))},
        {u"Khodroharf", letter},
        {u"Khodrotypeid", m_draft.keys[int(Family::VehicleType)]},
        {u"Tarefe", weightValue(tariff)},
        {u"Firstw", weightValue(m_draft.FirstWeight)},
        {u"Datefw", m_draft.FirstDate},
        {u"Timefw", m_draft.FirstTime},
        {u"Secendw", m_draft.SecondWeight},
        {u"Datesw", m_draft.SecondDate},
        {u"Timesw", m_draft.SecondTime},
        {u"FirstwTaken", int(m_draft.FirstTaking)},
        {u"SecendwTaken", int(m_draft.SecondTaking)},
        {u"Compelet", Tickets::complete(Txt_1W->text(), Txt_2W->text())},
    };
    bool written = true;
    for (const auto &[column, value] : columns)
        written = written && Adodc1.setValue(column, value);
    Adodc1.setActor(Login::actor(session()));
    if (!written || !Adodc1.update({m_draft.FirstSource, m_draft.SecondSource, {}})) {
        // Nothing was written and every box keeps what the operator entered.
        storeFailed(Adodc1);
        const bool changed = Adodc1.failure() == RecordSet::Failure::Changed;
        Adodc1.cancelUpdate();
        // The ticket as it stands now, so that a second save writes the entries over it.
        if (changed && !adding) {
            const qint64 id = Adodc1.value(u"id").toLongLong();
            if (!Adodc1.open(db, Tickets::ticketByIdSql(id)))
                qWarning("Ticket form: %s", qPrintable(Adodc1.errorString()));
        }
        return;
    }
    if (adding)
        Tickets::countNewTicket();

    // The serial the office quotes for this weighing, under the message of the save.
    const int64_t id = Adodc1.value(u"id").toLongLong();
    const QString number = u"\nشماره قبض : %1"_s.arg(id);
    if (Adodc1.value(u"Compelet").toInt() == 1) {
        if (Messages::show(this, notice, u"اطلاعات قبض کامل شده است آيا ميخواهيد قبض چاپ شود؟"_s + number,
                           Messages::Icon::Information, Messages::Buttons::YesNo)
            == Messages::Answer::Yes) {
            // Spelled from the very number the printout shows.
            double net = 0;
            if (Adodc5.open(db, Tickets::netWeightSql(id)) && !Adodc5.isEmpty())
                net = Adodc5.number(u"NetW");
            else
                qWarning("Ticket form: %s", qPrintable(Adodc5.errorString()));
            if (m_station && m_user)
                FrmWaiting::printTicket(this, *m_station, *m_user, {id, net});
        }
    } else {
        Messages::show(this, notice, u"اطلاعات قبض با موفقيت ثبت شد"_s + number, Messages::Icon::Information);
    }

    // Ready for the next vehicle: no box keeps anything of this one.
    if (!Adodc1.refresh())
        qWarning("Ticket form: %s", qPrintable(Adodc1.errorString()));
    for (QLineEdit *box : {Txt_Pelak, Txt_Pelak_3, Txt_Pelak_iran, Txt_Pelak_harf})
        box->clear();
    for (QLineEdit *code : m_codes)
        code->clear();
    for (int f = 0; f < Tickets::FamilyCount; ++f)
        setName(f, QString());
    clearWeighings();
    Q_EMIT ticketsChanged();
    Txt_Pelak->setFocus();
    entriesKept();

    if (session().OpenExistingTicket)
        done(QDialog::Accepted);
}

// ---- Keys and focus

bool FrmNew::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((watched == Txt_1W || watched == Txt_2W) && !static_cast<QLineEdit *>(watched)->isReadOnly()
            && Tickets::isMinusKey(key->text())) {
            // The digit rule would drop it and leave the weight positive.
            Messages::show(this, notice, Tickets::typedMinusText(), Messages::Icon::Information);
            return true;
        }
        if (isEnter(key)) {
            for (int f = 0; f < Tickets::FamilyCount; ++f) {
                if (watched == m_codes[f] && !m_codes[f]->text().isEmpty()) {
                    lookUpCode(f);
                    return true;
                }
            }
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
        Txt_Pelak->selectAll();
        Txt_Pelak->setFocus();
    } else if (event->type() == QEvent::MouseButtonPress) {
        for (int f = 0; f < Tickets::FamilyCount; ++f) {
            if (watched == m_lists[f] || watched == m_lists[f]->lineEdit()) {
                requery(f);
                break;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FrmNew::keyPressEvent(QKeyEvent *event)
{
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
    QStringList all;
    for (const QLineEdit *box : {Txt_Pelak, Txt_Pelak_3, Txt_Pelak_iran, Txt_Pelak_harf, Txt_1W, Txt_2W})
        all.append(box->text());
    for (int f = 0; f < Tickets::FamilyCount; ++f)
        all << m_codes[f]->text() << m_lists[f]->currentText();
    return all;
}

void FrmNew::entriesKept()
{
    m_keptEntries = entries();
}

void FrmNew::reject()
{
    if (entries() != m_keptEntries
        && Messages::show(this, notice, u"اطلاعات وارد شده ثبت نشده است . آيا ميخواهيد بدون ثبت قبض خارج شويد؟"_s,
                          Messages::Icon::Information, Messages::Buttons::YesNo, Messages::Answer::No)
            != Messages::Answer::Yes)
        return;
    QDialog::reject();
}
