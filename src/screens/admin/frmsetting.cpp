#include "screens/admin/frmsetting.h"

#include "core/admin/adminstore.h"
#include "screens/admin/backupfiles.h"
#include "screens/admin/frmaudit.h"
#include "screens/admin/frmtestindicator.h"
#include "core/admin/passwordrecogniser.h"
#include "core/config/apppaths.h"
#include "screens/widgets/messages.h"
#include "core/station/sessionstate.h"
#include "core/station/login.h"
#include "screens/widgets/shell.h"
#include "core/station/useraccounts.h"
#include "core/indicator/scalesettings.h"
#include "core/indicator/stationsettings.h"
#include "core/store/connection.h"
#include "core/store/databasefile.h"
#include "core/store/journal.h"
#include "core/store/recordsetmodel.h"
#include "core/store/seal.h"
#include "core/store/verify.h"
#include "screens/widgets/longjob.h"
#include "screens/widgets/namedwidgets.h"
#include "core/base/shamsi.h"
#include "screens/widgets/boundvalue.h"
#include "screens/widgets/digitsonlyfilter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QSize kButtonSize(120, 34);

const QString notice = u"توجه"_s;
const QString errorTitle = u"خطا"_s;
const QString saved = u"تغييرات با موفقيت ثبت شد "_s;
const QString loadFailed =
    u"خطايي در ارتباط با بانک اطلاعات رخ داده است ممکن است مربوط به بانک نمايشگرها باشد با فروشگاه اينترنتي نوسيتا تماس بگيريد "_s;
const QString portFailed = u"خطايي در باز کردن پورت اتفاق افتاده است شماره پورت را بررسي کنيد"_s;
const QString sameName = u"فايل هم نامي در مسير مشخص شده شما وجود دارد لطفا نام فايل را تغيير دهيد"_s;


// Shows done of total on the bar from any thread: the screens' thread sets it.
void showProgress(const QPointer<QProgressBar> &bar, qint64 done, qint64 total)
{
    const int value = total > 0 ? int(std::min(done, total) * 1000 / total) : 0;
    QMetaObject::invokeMethod(
        bar, [bar, value] { if (bar) bar->setValue(value); }, Qt::QueuedConnection);
}

// The users grid: the administrator column reads as a word.
class UsersGrid : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    static constexpr int adminColumn = 1;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if (index.column() != adminColumn)
            return value;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        if (role != Qt::DisplayRole || !value.isValid())
            return value;
        return value.toInt() != 0 ? u"بله"_s : u"خير"_s;
    }
};

// Shows the stored value, added to the fixed entries when it is none of them.
void showCurrent(QComboBox *list, const QString &value)
{
    if (value.isEmpty()) {
        list->setCurrentIndex(-1);
        return;
    }
    int index = list->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        list->addItem(value);
        index = list->count() - 1;
    }
    list->setCurrentIndex(index);
}

QComboBox *makeList(QWidget *parent, const char *name, const QStringList &entries)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(entries);
    list->setCurrentIndex(-1);
    list->setLayoutDirection(Qt::LeftToRight);
    list->setMinimumWidth(140);
    return list;
}

QString withDetail(const QString &text, const QString &detail)
{
    return detail.isEmpty() ? text : text + u"\n\n"_s + detail;
}

} // namespace

FrmSetting::FrmSetting(Station &, const User &, QWidget *parent) : FrmSetting(parent) {}

FrmSetting::FrmSetting(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmSetting"_s);
    setWindowTitle(u"تنظيمات"_s);
    setLayoutDirection(Qt::RightToLeft);
    chooseFile = [](QWidget *owner, FileDialog kind) {
        const std::unique_ptr<QFileDialog> dialog = backupDialog(owner, kind);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return QString();
        return dialog->selectedFiles().constFirst();
    };
    runWizard = [](QDialog *wizard) { wizard->exec(); };
    runAudit = [](QDialog *screen) { screen->exec(); };
    m_recogniser = new PasswordRecogniser(this);
    buildUi();
    // Before anything is read, so a failed load never leaves an ordinary user the
    // administrators' tabs.
    applyTabRule();
    load();
}

FrmSetting::~FrmSetting() = default;

std::unique_ptr<QFileDialog> FrmSetting::backupDialog(QWidget *parent, FileDialog kind)
{
    const bool save = kind == FileDialog::SaveBackup;
    auto dialog = std::make_unique<ShamsiFileDialog>(
        parent, save ? u"پشتيبان گيري از بانک اطلاعات"_s : u"باز کردن فايل پشتيبان"_s);
    dialog->setNameFilter(BackupFiles::filter());
    // Its patterns would read jumbled inside the right-to-left box.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog->setDefaultSuffix(u"BDB"_s);
    // Beside the data, never inside the live folder; a backup named by its day.
    QString error;
    QString folder = BackupFiles::folder(&error);
    if (folder.isEmpty()) {
        qWarning("Backups: %s", qPrintable(error));
        folder = AppPaths::home();
    }
    dialog->setDirectory(folder);
    if (save)
        dialog->selectFile(u"Backup %1.BDB"_s.arg(ShamsiFuction::ShamsiTodayText().replace(u'/', u'-')));
    dialog->resize(880, 520);
    // An existing name gets this screen's own warning: nothing is ever overwritten.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    return dialog;
}

void FrmSetting::buildUi()
{
    XTab1 = new QTabWidget(this);
    XTab1->setObjectName(u"XTab1"_s);
    XTab1->addTab(buildPasswordTab(), u"  تغيير کلمه عبور  "_s);
    XTab1->addTab(buildDatabaseTab(), u"  بانک اطلاعاتي  "_s);
    XTab1->addTab(buildPortTab(), u"  تنظيمات پورت و نمايشگر "_s);
    XTab1->addTab(buildUsersTab(), u"  مديريت کاربران  "_s);
    XTab1->addTab(buildCompanyTab(), u"  ويرايش اطلاعات شرکت  "_s);
    XTab1->addTab(buildEvidenceTab(), u"  دفتر توزين  "_s);

    auto *buttons = new QHBoxLayout;
    auto *help = namedButton(this, "XPButton1", u"راهنما"_s, kButtonSize);
    auto *exit = namedButton(this, "Btn_Exit", u"خـــــروج"_s, kButtonSize);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(exit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(XTab1, 1);
    layout->addLayout(buttons);
    // Every tab's caption in sight, whatever the font, and every tab's rows at full
    // height: a minimum set by hand stands in for the layout's own.
    setMinimumSize(std::max(720, XTab1->tabBar()->sizeHint().width() + 48),
                   std::max(500, layout->totalMinimumSize().height()));

    connect(help, &QPushButton::clicked, this, [] { Shell::openHelpPage(u"Setting.htm"_s); });
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

QWidget *FrmSetting::buildPasswordTab()
{
    auto *page = new QWidget;
    Lbl_karbar = namedLabel(page, "Lbl_karbar", {});
    QFont bold = Lbl_karbar->font();
    bold.setBold(true);
    Lbl_karbar->setFont(bold);

    auto makePassword = [page](const char *name, int maxLength) {
        auto *box = new QLineEdit(page);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(maxLength);
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(u"lineedit-password-character: 42;"_s);
        box->setLayoutDirection(Qt::LeftToRight);
        box->setFixedWidth(200);
        DigitsOnlyFilter::install(box);
        return box;
    };
    Txt_OldPass = makePassword("Txt_OldPass", 15);
    Txt_NewPass = makePassword("Txt_NewPass", 8);
    Txt_NewPass->setEnabled(false);
    Btn_NewPassSave = namedButton(page, "Btn_NewPassSave", u" ثبت تنظيمات"_s, kButtonSize);
    Btn_NewPassSave->setEnabled(false);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(12);
    form->addRow(namedLabel(page, "Label1", u"نام کاربر :"_s), Lbl_karbar);
    form->addRow(namedLabel(page, "Label2", u"کلمه عبور فعلي :"_s), Txt_OldPass);
    form->addRow(namedLabel(page, "Label3", u"کلمه عبور جديد :"_s), Txt_NewPass);
    auto *hint = namedLabel(page, "Lbl_PassHint",
                           u"پس از وارد کردن کلمه عبور فعلي، کادر کلمه عبور جديد فعال مي شود."_s);
    hint->setStyleSheet(u"color: #555;"_s);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addWidget(Btn_NewPassSave);
    row->addStretch(1);
    layout->addLayout(row);

    connect(Txt_OldPass, &QLineEdit::textChanged, m_recogniser, &PasswordRecogniser::typed);
    connect(m_recogniser, &PasswordRecogniser::recognised, this, &FrmSetting::passwordRecognised);
    connect(Btn_NewPassSave, &QPushButton::clicked, this, &FrmSetting::saveNewPassword);
    return page;
}

QWidget *FrmSetting::buildDatabaseTab()
{
    auto *page = new QWidget;
    Cmd_RunBackup = namedButton(page, "Cmd_RunBackup", u"پشتيبان گيري از بانک اطلاعات"_s, kButtonSize);
    Cmd_RunRestore = namedButton(page, "Cmd_RunRestore", u"باز کردن فايل پشتيبان"_s, kButtonSize);
    for (QPushButton *button : {Cmd_RunBackup, Cmd_RunRestore})
        button->setMinimumSize(260, 44);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    for (QPushButton *button : {Cmd_RunBackup, Cmd_RunRestore}) {
        auto *row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(button);
        row->addStretch(1);
        layout->addLayout(row);
    }
    PBar = new QProgressBar(page);
    PBar->setObjectName(u"PBar"_s);
    PBar->setRange(0, 1000);
    PBar->hide();
    layout->addWidget(PBar);
    layout->addStretch(1);

    connect(Cmd_RunBackup, &QPushButton::clicked, this, &FrmSetting::runBackup);
    connect(Cmd_RunRestore, &QPushButton::clicked, this, &FrmSetting::runRestore);
    return page;
}

QWidget *FrmSetting::buildPortTab()
{
    auto *page = new QWidget;
    QStringList ports;
    for (int n = 1; n <= 25; ++n)
        ports.append(QString::number(n));
    Combo2 = makeList(page, "Combo2", ports);
    Combo1 = makeList(page, "Combo1",
                      {u"110"_s, u"300"_s, u"1200"_s, u"2400"_s, u"4800"_s, u"9600"_s, u"14400"_s, u"19200"_s,
                       u"28800"_s, u"38400"_s, u"57600"_s, u"76800"_s, u"115200"_s, u"230400"_s, u"460800"_s,
                       u"912600"_s});
    Combo3 = makeList(page, "Combo3", {u"n"_s, u"E"_s, u"O"_s});
    Combo4 = makeList(page, "Combo4", {u"8"_s, u"7"_s});
    Combo5 = makeList(page, "Combo5", {u"1"_s, u"1.5"_s});

    auto *line = new QGroupBox(page);
    line->setObjectName(u"Frame_Port"_s);
    auto *grid = new QGridLayout(line);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    const struct
    {
        const char *label;
        QString caption;
        QComboBox *list;
    } rows[] = {{"Label9", u"شماره پورت :"_s, Combo2},  {"Label10", u"سرعت (باود) :"_s, Combo1},
                {"Label11", u"بيت توازن :"_s, Combo3},  {"Label12", u"بيت هاي داده :"_s, Combo4},
                {"Label13", u"بيت توقف :"_s, Combo5}};
    int r = 0;
    for (const auto &row : rows) {
        auto *label = namedLabel(line, row.label, row.caption);
        label->setLayoutDirection(Qt::LeftToRight);
        grid->addWidget(label, r, 0);
        grid->addWidget(row.list, r++, 1);
    }
    Label14 = namedLabel(line, "Label14", u"9600,n,8,1"_s);
    Label14->setLayoutDirection(Qt::LeftToRight);
    Label14->setStyleSheet(u"color: #0b3d91; font-weight: bold;"_s);
    grid->addWidget(namedLabel(line, "Label15", u"تنظيمات فعلي :"_s), r, 0);
    grid->addWidget(Label14, r++, 1);
    grid->setColumnStretch(2, 1);

    auto *indicator = new QGroupBox(u"انتخاب نمايشگر "_s, page);
    indicator->setObjectName(u"Frame_Indicator"_s);
    DataCombo1 = new QComboBox(indicator);
    DataCombo1->setObjectName(u"DataCombo1"_s);
    DataCombo1->setEditable(true);
    DataCombo1->setInsertPolicy(QComboBox::NoInsert);
    DataCombo1->setMinimumWidth(320);
    m_profiles = RecordSetModel::nameList(&Adodc4, u"FarsiIndicator"_s, u"ID"_s, this);
    {
        const QSignalBlocker quiet(DataCombo1);
        DataCombo1->setModel(m_profiles);
        DataCombo1->setCurrentIndex(-1);
        DataCombo1->setEditText(u"نمايشگر"_s);
    }
    DataCombo1->completer()->setCompletionMode(QCompleter::PopupCompletion);
    DataCombo1->completer()->setFilterMode(Qt::MatchContains);
    Btn_AddIndicator = namedButton(indicator, "Btn_AddIndicator", u"افزودن نمايشگر جديد"_s, kButtonSize);
    Btn_AddIndicator->setMinimumWidth(Btn_AddIndicator->sizeHint().width() + 24);
    auto *indicatorRow = new QHBoxLayout(indicator);
    indicatorRow->addWidget(DataCombo1, 1);
    indicatorRow->addWidget(Btn_AddIndicator);

    // When a weight counts as settled, and how a moving one is taken. Applied to the
    // live weight at once; the port and profile above need a new start.
    auto *stability = new QGroupBox(u"پايداري وزن"_s, page);
    stability->setObjectName(u"Frame_Stability"_s);
    auto *stable = new QGridLayout(stability);
    stable->setHorizontalSpacing(12);
    const auto spin = [&](const char *name, int low, int high, int step, int value) {
        auto *box = new QSpinBox(stability);
        box->setObjectName(QString::fromLatin1(name));
        box->setRange(low, high);
        box->setSingleStep(step);
        box->setValue(value);
        box->setLayoutDirection(Qt::LeftToRight);
        box->setMinimumWidth(110);
        DigitsOnlyFilter::installOnKeys(box);
        return box;
    };
    const StabilityRule rule = ScaleSettings::stabilityRule();
    Spin_StableMs = spin("Spin_StableMs", 100, 60000, 100, rule.windowMs);
    Spin_StableBand = spin("Spin_StableBand", 0, 100000, 10, int(std::lround(rule.band)));
    Spin_StableWaitMs = spin("Spin_StableWaitMs", 0, 600000, 500, ScaleSettings::waitMs());
    Chk_RequireStable = new QCheckBox(u"فقط وزن ثابت خوانده شود"_s, stability);
    Chk_RequireStable->setObjectName(u"Chk_RequireStable"_s);
    Chk_RequireStable->setChecked(ScaleSettings::requireStable.value());
    Btn_ScaleSetting = namedButton(stability, "Btn_ScaleSetting", u"ثبت پايداري"_s, kButtonSize);
    stable->addWidget(namedLabel(stability, "Lbl_StableMs", u"مدت بررسي (ميلي ثانيه) :"_s), 0, 0);
    stable->addWidget(Spin_StableMs, 0, 1);
    stable->addWidget(namedLabel(stability, "Lbl_StableBand", u"حداكثر نوسان (كيلوگرم) :"_s), 0, 2);
    stable->addWidget(Spin_StableBand, 0, 3);
    stable->addWidget(namedLabel(stability, "Lbl_StableWaitMs", u"حداكثر انتظار (ميلي ثانيه) :"_s), 1, 0);
    stable->addWidget(Spin_StableWaitMs, 1, 1);
    stable->addWidget(Chk_RequireStable, 1, 2, 1, 2);
    stable->addWidget(Btn_ScaleSetting, 1, 4);
    stable->setColumnStretch(5, 1);

    Btn_PortSetting = namedButton(page, "Btn_PortSetting", u" ثبت تنظيمات"_s, kButtonSize);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Btn_PortSetting);
    buttons->addStretch(1);

    // Each station keeps its own port and profile; the caption says whose they are.
    Lbl_Station = namedLabel(page, "Lbl_Station", u"ايستگاه: "_s + Journal::stationName());
    Lbl_Station->setStyleSheet(u"font-weight: bold;"_s);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(Lbl_Station);
    layout->addWidget(line);
    layout->addWidget(indicator);
    layout->addWidget(stability);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(Btn_PortSetting, &QPushButton::clicked, this, &FrmSetting::savePortSettings);
    connect(Btn_ScaleSetting, &QPushButton::clicked, this, &FrmSetting::saveScaleSettings);
    connect(Btn_AddIndicator, &QPushButton::clicked, this, &FrmSetting::openWizard);
    return page;
}

QWidget *FrmSetting::buildUsersTab()
{
    auto *page = new QWidget;
    DataGrid1 = new QTableView(page);
    DataGrid1->setObjectName(u"DataGrid1"_s);
    // The stored password is a hash: the grid has no column for it.
    m_users = new RecordSetModel(&Adodc3, {{u"karbarname"_s, u"نام كاربر"_s}, {u"admin"_s, u"مدير"_s}}, this);
    auto *shown = new UsersGrid(this);
    shown->setSourceModel(m_users);
    DataGrid1->setModel(shown);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DataGrid1->verticalHeader()->hide();
    DataGrid1->setMinimumWidth(240);

    user = new QLineEdit(page);
    user->setObjectName(u"user"_s);
    user->setMaxLength(50);
    pass = new QLineEdit(page);
    pass->setObjectName(u"pass"_s);
    pass->setMaxLength(8);
    pass->setLayoutDirection(Qt::LeftToRight);
    DigitsOnlyFilter::install(pass);
    Check1 = new QCheckBox(u"مجوز وارد كردن وزن به صورت دستي "_s, page);
    Check1->setObjectName(u"Check1"_s);
    Check2 = new QCheckBox(u"مجوز ويرايش كالا ، مشتري و قبض"_s, page);
    Check2->setObjectName(u"Check2"_s);
    Check3 = new QCheckBox(u"مجوز حذف قبض ها "_s, page);
    Check3->setObjectName(u"Check3"_s);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(namedLabel(page, "Label5", u"نام کاربري :"_s), user);
    form->addRow(namedLabel(page, "Label6", u"کلمه عبور :"_s), pass);
    auto *checks = new QVBoxLayout;
    checks->addWidget(Check1);
    checks->addWidget(Check2);
    checks->addWidget(Check3);

    add = namedButton(page, "add", u"جديد"_s, kButtonSize);
    Edit = namedButton(page, "Edit", u"ويرايش کاربر"_s, kButtonSize);
    Save = namedButton(page, "Save", u"ثبـــــت"_s, kButtonSize);
    Cancel = namedButton(page, "Cancel", u"انصراف"_s, kButtonSize);
    auto *buttons = new QGridLayout;
    buttons->addWidget(add, 0, 0);
    buttons->addWidget(Edit, 0, 1);
    buttons->addWidget(Save, 1, 0);
    buttons->addWidget(Cancel, 1, 1);

    auto *editor = new QVBoxLayout;
    editor->addLayout(form);
    editor->addLayout(checks);
    editor->addStretch(1);
    editor->addLayout(buttons);

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addLayout(editor, 3);
    top->addWidget(DataGrid1, 2);

    auto *warning = namedLabel(
        page, "Label7",
        u"توجه : تغيير و ويرايش نام كاربري باعث تغيير نام كاربر ، در كليه قبض هاي ثبت شده ميشود"_s);
    warning->setWordWrap(true);
    warning->setStyleSheet(u"color: #8b1a1a;"_s);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(top, 1);
    layout->addWidget(warning);

    connect(DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_userState == UserState::Browsing && current.isValid()) {
                    Adodc3.moveTo(current.row());
                    showCurrentUser();
                }
            });
    connect(m_users, &QAbstractItemModel::modelReset, this, [this] {
        if (m_users->rowCount() > 0)
            DataGrid1->setCurrentIndex(DataGrid1->model()->index(0, 0));
        showCurrentUser();
    });
    connect(add, &QPushButton::clicked, this, &FrmSetting::addUser);
    connect(Edit, &QPushButton::clicked, this, &FrmSetting::editUser);
    connect(Save, &QPushButton::clicked, this, &FrmSetting::saveUser);
    connect(Cancel, &QPushButton::clicked, this, &FrmSetting::cancelUser);
    setUserState(UserState::Browsing);
    return page;
}

QWidget *FrmSetting::buildCompanyTab()
{
    auto *page = new QWidget;
    Text3 = new QLineEdit(page);
    Text3->setObjectName(u"Text3"_s);
    Text3->setMaxLength(255);
    Text4 = new QPlainTextEdit(page);
    Text4->setObjectName(u"Text4"_s);
    Text4->setTabChangesFocus(true);
    // At most 255 characters, as the column was sized.
    connect(Text4, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = Text4->toPlainText();
        if (text.size() > 255) {
            const QSignalBlocker quiet(Text4);
            Text4->setPlainText(text.left(255));
            Text4->moveCursor(QTextCursor::End);
        }
    });
    Btn_InfoCoSave = namedButton(page, "Btn_InfoCoSave", u" ثبت تنظيمات"_s, kButtonSize);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addWidget(namedLabel(page, "Label16", u"نام شرکت"_s));
    layout->addWidget(Text3);
    layout->addSpacing(8);
    layout->addWidget(namedLabel(page, "Label17", u"آدرس ، تلفن و فکس شرکت"_s));
    layout->addWidget(Text4, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(Btn_InfoCoSave);
    row->addStretch(1);
    layout->addLayout(row);

    connect(Btn_InfoCoSave, &QPushButton::clicked, this, &FrmSetting::saveCompany);
    return page;
}

QWidget *FrmSetting::buildEvidenceTab()
{
    auto *page = new QWidget;
    Btn_Audit = namedButton(page, "Btn_Audit", u"مشاهده دفتر توزين و دفتر تغييرات"_s, kButtonSize);
    Btn_Verify = namedButton(page, "Btn_Verify", u"بررسي دفتر توزين"_s, kButtonSize);
    Btn_VerifyCancel = namedButton(page, "Btn_VerifyCancel", u"توقف بررسي"_s, kButtonSize);
    for (QPushButton *button : {Btn_Audit, Btn_Verify})
        button->setMinimumWidth(button->sizeHint().width() + 24);
    Btn_VerifyCancel->setEnabled(false);
    PBar_Verify = new QProgressBar(page);
    PBar_Verify->setObjectName(u"PBar_Verify"_s);
    PBar_Verify->setRange(0, 1000);
    PBar_Verify->setTextVisible(false);
    PBar_Verify->hide();
    Lbl_VerifySummary = namedLabel(page, "Lbl_VerifySummary", {});
    Lbl_VerifySummary->setWordWrap(true);
    Lst_Findings = new QListWidget(page);
    Lst_Findings->setObjectName(u"Lst_Findings"_s);
    Lst_Findings->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Btn_Verify);
    buttons->addWidget(Btn_VerifyCancel);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Audit);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(buttons);
    layout->addWidget(PBar_Verify);
    layout->addWidget(Lbl_VerifySummary);
    layout->addWidget(Lst_Findings, 1);

    connect(Btn_Audit, &QPushButton::clicked, this, &FrmSetting::openAudit);
    connect(Btn_Verify, &QPushButton::clicked, this, &FrmSetting::runVerify);
    connect(Btn_VerifyCancel, &QPushButton::clicked, this, [this] { m_cancelVerify = true; });
    return page;
}

void FrmSetting::applyTabRule()
{
    const bool admin = session().IsAdmin;
    for (int tab : {portTab, usersTab, companyTab, evidenceTab})
        XTab1->setTabEnabled(tab, admin);
}

void FrmSetting::load()
{
    const SessionState &s = session();
    auto failed = [this](const RecordSet &recordSet) {
        qWarning("Settings screen: %s", qPrintable(recordSet.errorString()));
        Messages::show(this, notice, loadFailed, Messages::Icon::Information);
    };
    if (!Adodc1.open(s.DbConnectionString, SqlText("select * from tblkarbar where karbarid=", s.CurrentUserId)))
        return failed(Adodc1);
    Lbl_karbar->setText(s.CurrentUserName);
    m_recogniser->setStored(Adodc1.text(u"password"));
    if (!Adodc2.open(s.DbConnectionString, SqlText("select * from tblseting ")))
        return failed(Adodc2);
    Text3->setText(Adodc2.text(u"CompanyName"));
    Text4->setPlainText(Adodc2.text(u"CompanyDetail"));
    // Administrators too: an office sees every account it has.
    if (!Adodc3.open(s.DbConnectionString, SqlText("select * from tblkarbar order by karbarid")))
        return failed(Adodc3);
    if (!showStationLine()) {
        Messages::show(this, notice, loadFailed, Messages::Icon::Information);
        return;
    }
    const QString text = DataCombo1->currentText();
    const bool profiles =
        Adodc4.open(s.IndicatorDbConnectionString, SqlText("select * from TblIndicators   order  by FarsiIndicator"));
    {
        const QSignalBlocker quiet(DataCombo1);
        DataCombo1->setCurrentIndex(-1);
        DataCombo1->setEditText(text);
    }
    if (!profiles)
        return failed(Adodc4);
    if (!Adodc5.open(s.IndicatorDbConnectionString, SqlText("select * from TblIndicators ")))
        return failed(Adodc5);
}

void FrmSetting::done(int result)
{
    // Closed while a check runs: the check stops first, then the screen closes.
    if (m_verifying) {
        m_cancelVerify = true;
        m_closeAfterVerify = result;
        return;
    }
    if (Adodc3.isOpen() && !Adodc3.refresh())
        qWarning("Settings screen: %s", qPrintable(Adodc3.errorString()));
    QDialog::done(result);
}

// Password tab.

void FrmSetting::passwordRecognised()
{
    Txt_OldPass->setStyleSheet(u"lineedit-password-character: 42; background-color: rgb(128, 255, 128);"_s);
    Txt_NewPass->setEnabled(true);
    Btn_NewPassSave->setEnabled(true);
    Txt_NewPass->setFocus();
}

void FrmSetting::saveNewPassword()
{
    if (Txt_NewPass->text().isEmpty()) {
        Messages::show(this, notice, u"براي ذخيره تنظيمات مي بايست رمز عبور جديد وارد شده باشد "_s,
                       Messages::Icon::Information);
        return;
    }
    Adodc1.setActor(Login::actor(session()));
    const QString error = AdminStore::changePassword(Adodc1, Txt_NewPass->text());
    if (!error.isEmpty()) {
        qWarning("Settings screen: %s", qPrintable(error));
        Messages::show(this, errorTitle,
                       u"رمز عبور جديد ذخيره نشد: خطايي در ارتباط با بانک اطلاعات رخ داده است . رمز عبور قبلي همچنان معتبر است"_s,
                       Messages::Icon::Critical);
        return;
    }
    if (!Adodc1.refresh())
        qWarning("Settings screen: %s", qPrintable(Adodc1.errorString()));
    m_recogniser->setStored(Adodc1.text(u"password"));
    Messages::show(this, notice, saved, Messages::Icon::Information);
}

// Database tab.

void FrmSetting::runBackup()
{
    const QString target = chooseFile(this, FileDialog::SaveBackup);
    if (target.isEmpty())
        return;
    if (QFileInfo::exists(target)) {
        Messages::show(this, u"هشدار"_s, sameName, Messages::Icon::Critical);
        return;
    }
    QString error;
    const QString connectionText = session().DbConnectionString;
    runFileJob(u"پشتيبان گيري از بانک اطلاعات"_s, [&](const DatabaseFile::Progress &progress) {
        error = DatabaseFile::backup(connectionText, target, progress);
    });
    // Stopped by the user: no file was left and nothing more is said.
    if (error == DatabaseFile::stoppedText())
        return;
    if (!error.isEmpty()) {
        qWarning("Backup: %s", qPrintable(error));
        if (QFileInfo::exists(target))
            Messages::show(this, u"هشدار"_s, sameName, Messages::Icon::Critical);
        else
            Messages::show(this, errorTitle, withDetail(u"پشتيبان گيري انجام نشد ."_s, error),
                           Messages::Icon::Critical);
        return;
    }
    // The path reads left to right inside the Persian sentence.
    Messages::show(this, notice, u"پشتيبان در "_s + QChar(0x202A) + target + QChar(0x202C) + u" ذخيره شد"_s,
                   Messages::Icon::Information);
    accept();
}

namespace {

// What the check of an offered backup's log found, for the administrator to weigh.
QString findingsQuestion(const Verify::Report &report)
{
    constexpr qsizetype listed = 20;
    QString text = u"دفتر توزين فايل پشتيبان با کليد مهر اين برنامه بررسي شد و با آن نمي خواند :\n"_s
        + report.summary() + u'\n';
    for (qsizetype i = 0; i < std::min(listed, report.findings.size()); ++i)
        text += u"\n- "_s + report.findings.at(i).text;
    if (report.findingCount > listed)
        text += u"\nو %1 مورد ديگر"_s.arg(report.findingCount - listed);
    return text + u"\n\nآيا با وجود اين مغايرت ها اطلاعات فايل پشتيبان جايگزين گردد؟"_s;
}

} // namespace

void FrmSetting::runFileJob(const QString &text, const std::function<void(const DatabaseFile::Progress &)> &work)
{
    PBar->setValue(0);
    PBar->show();
    const QPointer<QProgressBar> bar = PBar;
    LongJob::run(this, text, [&](const LongJob::Progress &progress) {
        work([&](int done, int total) {
            showProgress(bar, done, total);
            return progress(done, total);
        });
    });
    PBar->hide();
}

void FrmSetting::runRestore()
{
    if (session().CanEditRecords == 0) {
        Messages::show(this, notice,
                       u"شما دسترسي لازم جهت  بازکردن فايل پشتيبان را نداريد . لطفا با مدير سيستم خود تماس بگيريد"_s,
                       Messages::Icon::Information);
        return;
    }
    const QString source = chooseFile(this, FileDialog::OpenBackup);
    if (source.isEmpty())
        return;
    if (Messages::show(this, u"اخطار"_s,
                       u"باز کردن پشتيبان باعث حذف اطلاعات قبلي خواهد شد . آيا اطلاعات جايگزين گردد؟"_s,
                       Messages::Icon::Exclamation, Messages::Buttons::YesNo, Messages::Answer::No)
        != Messages::Answer::Yes) {
        close();
        return;
    }
    const QString connectionText = session().DbConnectionString;
    const auto restore = [&](DatabaseFile::Findings findings) {
        DatabaseFile::Restored restored;
        runFileJob(u"باز کردن فايل پشتيبان"_s, [&](const DatabaseFile::Progress &progress) {
            restored = DatabaseFile::restore(connectionText, source, Schema::Kind::Business, findings, progress);
        });
        return restored;
    };
    DatabaseFile::Restored restored = restore(DatabaseFile::Findings::Refuse);
    // Stopped by the user before the copy went in: the live data is as it was.
    if (restored.error == DatabaseFile::stoppedText())
        return;
    if (restored.refused) {
        qWarning("Restore: %s", qPrintable(restored.error));
        if (Messages::show(this, u"اخطار"_s, findingsQuestion(restored.check), Messages::Icon::Exclamation,
                           Messages::Buttons::YesNo, Messages::Answer::No)
            != Messages::Answer::Yes)
            return;
        restored = restore(DatabaseFile::Findings::Confirmed);
        if (restored.error == DatabaseFile::stoppedText())
            return;
    }
    const QString &kept = restored.keptCopy;
    const QString &error = restored.error;
    if (!error.isEmpty()) {
        qWarning("Restore: %s", qPrintable(error));
        // The rows read before were kept while the file was being replaced.
        for (RecordSet *recordSet : {&Adodc1, &Adodc2, &Adodc3}) {
            if (recordSet->isOpen())
                (void)recordSet->refresh();
        }
        QString text = u"فايل پشتيبان باز نشد ."_s;
        if (!kept.isEmpty())
            text += u"\nنسخه اطلاعات پيش از باز کردن پشتيبان در اين مسير نگهداري شده است :\n"_s + kept;
        else
            text += u" اطلاعات فعلي بدون تغيير باقي ماند ."_s;
        Messages::show(this, errorTitle, withDetail(text, error), Messages::Icon::Critical);
        return;
    }
    // The accounts, permissions and settings now come from the restored file: the
    // user in this session may not exist there any more, so the program starts over.
    // On a server the replaced data stay as a database of their own until an administrator drops it.
    const QString keptWhere = Store::isServer(connectionText)
        ? u"اطلاعات فايل پشتيبان با موفقيت جايگزين شد . بانک اطلاعات قبلي با نام زير روي سرور نگهداري مي شود و تا زماني که مدير سيستم آن را حذف نکند باقي مي ماند :\n"_s
        : u"اطلاعات فايل پشتيبان با موفقيت جايگزين شد . نسخه اطلاعات قبلي در اين مسير نگهداري مي شود :\n"_s;
    Messages::show(this, notice, keptWhere + kept + u"\nبرنامه بسته خواهد شد . لطفا مجددا برنامه را اجرا نماييد"_s,
                   Messages::Icon::Information);
    Program::endNow();
    accept();
}

// Port tab.

bool FrmSetting::showStationLine()
{
    QString error;
    const auto station = StationSettings::load(session().DbConnectionString, Journal::stationName(), &error);
    if (!station) {
        qWarning("Port settings: %s", qPrintable(error));
        return false;
    }
    Label14->setText(AdminStore::lineSettingsText(station->values));
    m_line = station->values;
    showCurrent(Combo2, m_line.port);
    showCurrent(Combo1, m_line.baudRate);
    showCurrent(Combo3, m_line.parity);
    showCurrent(Combo4, m_line.dataBits);
    showCurrent(Combo5, m_line.stopBits);
    return true;
}

void FrmSetting::savePortSettings()
{
    AdminStore::PortChoice choice;
    choice.indicatorText = DataCombo1->currentText();
    const QVariant profile = boundValueOf(DataCombo1);
    bool numeric = false;
    const qint64 id = profile.toLongLong(&numeric);
    if (profile.isValid() && numeric)
        choice.profileId = id;
    // The lists start on the station's values: only a changed one is a choice.
    const auto chosen = [](const QComboBox *list, const QString &current) {
        return list->currentText() == current ? QString() : list->currentText();
    };
    choice.baudRate = chosen(Combo1, m_line.baudRate);
    choice.parity = chosen(Combo3, m_line.parity);
    choice.dataBits = chosen(Combo4, m_line.dataBits);
    choice.stopBits = chosen(Combo5, m_line.stopBits);
    choice.port = chosen(Combo2, m_line.port);
    if (choice.isEmpty())
        return;
    const QString error = AdminStore::savePortChoice(session().DbConnectionString, Journal::stationName(), Adodc5,
                                                     session().IndicatorDbConnectionString, choice,
                                                     Login::actor(session()));
    if (!error.isEmpty()) {
        qWarning("Port settings: %s", qPrintable(error));
        Messages::show(this, errorTitle, portFailed, Messages::Icon::Critical);
        return;
    }
    showStationLine();
    Messages::show(this,
                   notice,
                   u"تغييرات با موفقيت ثبت شد براي شناسايي نمايشگر برنامه بسته خواهد شد . لطفا مجددا برنامه را اجرا نماييد"_s,
                   Messages::Icon::Information);
    Program::endNow();
}

void FrmSetting::saveScaleSettings()
{
    QString error;
    QSqlDatabase db = Store::database(session().DbConnectionString, &error);
    // Each change enters the audit trail before it takes effect.
    const auto apply = [&]<typename T>(const Setting<T> &setting, const T &value) {
        if (!db.isOpen()
            || !Journal::recordSetting(db, Login::actor(session()), setting.key(), QVariant::fromValue(setting.value()),
                                       QVariant::fromValue(value), &error))
            return false;
        setting.setValue(value);
        return true;
    };
    const bool saved = apply(ScaleSettings::stableMs, Spin_StableMs->value())
        && apply(ScaleSettings::stableBand, double(Spin_StableBand->value()))
        && apply(ScaleSettings::stableWaitMs, Spin_StableWaitMs->value())
        && apply(ScaleSettings::requireStable, Chk_RequireStable->isChecked());
    if (!saved) {
        qWarning("Stability settings: %s", qPrintable(error));
        Messages::show(this, errorTitle,
                       u"تنظيمات پايداري وزن ثبت نشد: خطايي در ارتباط با بانک اطلاعات رخ داده است"_s,
                       Messages::Icon::Critical);
        return;
    }
    Messages::show(this, u"توجه"_s, u"تنظيمات پايداري وزن ثبت شد"_s, Messages::Icon::Information);
}

void FrmSetting::openWizard()
{
    FrmTestIndicator wizard(this);
    connect(&wizard, &FrmTestIndicator::profileAdded, this, &FrmSetting::profilesAdded);
    runWizard(&wizard);
}

void FrmSetting::profilesAdded()
{
    const QString text = DataCombo1->currentText();
    const QSignalBlocker quiet(DataCombo1);
    if (!Adodc4.open(session().IndicatorDbConnectionString, SqlText("select * from TblIndicators   order  by id")))
        qWarning("Indicator profiles: %s", qPrintable(Adodc4.errorString()));
    DataCombo1->setCurrentIndex(DataCombo1->findText(text, Qt::MatchExactly));
    DataCombo1->setEditText(text);
}

// Users tab.

void FrmSetting::setUserState(UserState state)
{
    m_userState = state;
    const bool browsing = state == UserState::Browsing;
    DataGrid1->setEnabled(browsing);
    add->setEnabled(browsing);
    Edit->setEnabled(browsing);
    Save->setEnabled(!browsing);
    for (QWidget *box : std::initializer_list<QWidget *>{user, pass})
        box->setEnabled(!browsing);
    // An administrator has every permission, whatever the boxes say.
    const bool administrator = state == UserState::Editing && currentIsAdministrator();
    for (QCheckBox *check : {Check1, Check2, Check3})
        check->setEnabled(!browsing && !administrator);
    pass->setPlaceholderText(state == UserState::Editing ? u"خالي: بدون تغيير"_s : QString());
}

bool FrmSetting::currentIsAdministrator() const
{
    return Adodc3.hasCurrent() && !Adodc3.isAdding() && Adodc3.number(u"admin") != 0;
}

void FrmSetting::showCurrentUser()
{
    const bool row = Adodc3.hasCurrent() && !Adodc3.isAdding();
    const bool administrator = currentIsAdministrator();
    user->setText(row ? Adodc3.text(u"karbarname") : QString());
    pass->clear();
    Check1->setChecked(row && (administrator || Adodc3.number(u"EnterWeight") != 0));
    Check2->setChecked(row && (administrator || Adodc3.number(u"EditRecord") != 0));
    Check3->setChecked(row && (administrator || Adodc3.number(u"DeleteRecord") != 0));
}

void FrmSetting::addUser()
{
    QString error;
    if (AdminStore::userKeysExhausted(session().DbConnectionString, &error).value_or(false)) {
        Messages::show(this, notice, UserAccounts::noFreeKeyText(), Messages::Icon::Critical);
        return;
    }
    Adodc3.addNew();
    user->clear();
    pass->clear();
    for (QCheckBox *check : {Check1, Check2, Check3})
        check->setChecked(false);
    setUserState(UserState::Adding);
    user->setFocus();
}

void FrmSetting::editUser()
{
    if (Adodc3.isEmpty() || !Adodc3.hasCurrent())
        return;
    showCurrentUser();
    setUserState(UserState::Editing);
    user->setFocus();
}

void FrmSetting::saveUser()
{
    if (m_userState == UserState::Browsing)
        return;
    const AdminStore::UserFields fields{user->text(), pass->text(), Check1->isChecked(), Check2->isChecked(),
                                        Check3->isChecked()};
    Adodc3.setActor(Login::actor(session()));
    const auto result = AdminStore::saveUser(Adodc3, fields);
    switch (result.outcome) {
    case AdminStore::UserSave::MissingText:
        Messages::show(this, errorTitle, u"نام کاربري و کلمه عبور نمي توانند خالي باشند "_s,
                       Messages::Icon::Critical);
        return;
    case AdminStore::UserSave::NoFreeKey:
        Messages::show(this, notice, UserAccounts::noFreeKeyText(), Messages::Icon::Critical);
        return;
    case AdminStore::UserSave::Failed:
        qWarning("Users: %s", qPrintable(result.detail));
        Messages::show(this, errorTitle, u"اطلاعات کاربر ثبت نشد: خطايي در ارتباط با بانک اطلاعات رخ داده است"_s,
                       Messages::Icon::Critical);
        return;
    case AdminStore::UserSave::Saved:
        break;
    }
    const QVariant key = Adodc3.value(u"karbarid");
    pass->clear();
    setUserState(UserState::Browsing);
    if (!Adodc3.refresh())
        qWarning("Users: %s", qPrintable(Adodc3.errorString()));
    // Back on the row just saved.
    while (Adodc3.canFetchMore())
        Adodc3.fetchMore();
    for (int row = 0; row < Adodc3.fetchedCount(); ++row) {
        if (Adodc3.row(row).value(Adodc3.columnIndex(u"karbarid")) == key) {
            DataGrid1->setCurrentIndex(DataGrid1->model()->index(row, 0));
            break;
        }
    }
}

void FrmSetting::cancelUser()
{
    Adodc3.cancelUpdate();
    setUserState(UserState::Browsing);
    if (!Adodc3.refresh())
        qWarning("Users: %s", qPrintable(Adodc3.errorString()));
}

// Company tab.

void FrmSetting::saveCompany()
{
    const bool ok = Adodc2.hasCurrent() && Adodc2.setValue(u"CompanyName", Text3->text())
        && Adodc2.setValue(u"CompanyDetail", Text4->toPlainText()) && (Adodc2.setActor(Login::actor(session())), Adodc2.update());
    if (!ok) {
        qWarning("Company details: %s", qPrintable(Adodc2.errorString()));
        Adodc2.cancelUpdate();
        Messages::show(this, errorTitle, u"اطلاعات شرکت ثبت نشد: خطايي در ارتباط با بانک اطلاعات رخ داده است"_s,
                       Messages::Icon::Critical);
        return;
    }
    if (!Adodc2.refresh())
        qWarning("Company details: %s", qPrintable(Adodc2.errorString()));
    Messages::show(this, notice, saved, Messages::Icon::Information);
}

// Weighing log tab.

void FrmSetting::openAudit()
{
    if (!session().IsAdmin)
        return;
    FrmAudit screen(this);
    runAudit(&screen);
}

void FrmSetting::setVerifying(bool verifying)
{
    m_verifying = verifying;
    // While a check runs only its own stop button and this tab are live.
    for (int tab = 0; tab < XTab1->count(); ++tab) {
        if (tab != evidenceTab)
            XTab1->setTabEnabled(tab, !verifying);
    }
    if (!verifying)
        applyTabRule();
    Btn_Verify->setEnabled(!verifying);
    Btn_Audit->setEnabled(!verifying);
    Btn_VerifyCancel->setEnabled(verifying);
    PBar_Verify->setValue(0);
    PBar_Verify->setVisible(verifying);
}

void FrmSetting::runVerify()
{
    if (!session().IsAdmin || m_verifying)
        return;
    Lst_Findings->clear();
    QString error;
    const QString connection = session().DbConnectionString;
    if (!Store::database(connection, &error).isOpen()) {
        qWarning("Verify: %s", qPrintable(error));
        Lbl_VerifySummary->setText(u"بررسي دفتر انجام نشد: "_s + error);
        return;
    }
    const QByteArray key = Seal::installationKey();
    m_cancelVerify = false;
    setVerifying(true);
    // The check reads on a thread of its own, through that thread's own connection, so
    // the window and the live weight go on while it reads a million rows.
    Verify::Report report;
    QEventLoop waiting;
    QPointer<QProgressBar> bar = PBar_Verify;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        QString openError;
        QSqlDatabase own = Store::database(connection, &openError);
        report = Verify::run(own, key.isEmpty() ? std::nullopt : std::optional<QByteArray>(key),
                             [this, bar](qint64 done, qint64 total) {
                                 showProgress(bar, done, total);
                                 return !m_cancelVerify.load();
                             });
    }));
    connect(worker.get(), &QThread::finished, &waiting, &QEventLoop::quit);
    worker->start();
    waiting.exec();
    worker->wait();
    setVerifying(false);
    Lbl_VerifySummary->setText(report.summary());
    for (const Verify::Finding &finding : report.findings) {
        auto *item = new QListWidgetItem(finding.text, Lst_Findings);
        item->setData(Qt::UserRole, finding.ticket);
    }
    if (report.findingCount > report.findings.size())
        Lst_Findings->addItem(u"و %1 مورد ديگر"_s.arg(report.findingCount - report.findings.size()));
    Q_EMIT evidenceChecked(report);
    if (m_closeAfterVerify) {
        const int result = *m_closeAfterVerify;
        m_closeAfterVerify.reset();
        done(result);
    }
}
