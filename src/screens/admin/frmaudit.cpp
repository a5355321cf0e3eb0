/*
 * Shows the weighings and the changes, each in its own tab with a grid over a JournalModel, and
 * filters them by a date range, a user, a serial and a kind. search builds a JournalView::Filter
 * from the boxes, runs the current book's query and installs the result in that book's model. For
 * each book, m_shown remembers the filter last shown and m_read whether the book has been read.
 * Switching tabs therefore searches only a book that was never read, and an export repeats exactly
 * the rows on screen. exportRows writes those rows to a CSV or Excel file as a LongJob. A user who
 * is not an administrator gets disabled controls and no search.
 */
#include "screens/admin/frmaudit.h"

#include "core/texts/admin.h"
#include "screens/admin/backupfiles.h"
#include "core/config/apppaths.h"
#include "screens/widgets/messages.h"
#include "core/station/station.h"
#include "core/store/connection.h"
#include "core/store/journal.h"
#include "screens/widgets/digitsonlyfilter.h"
#include "screens/widgets/longjob.h"
#include "screens/widgets/namedwidgets.h"
#include "core/base/shamsi.h"

#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// A book's rows as the grid shows them; the query fetches more as the view scrolls.
class JournalModel : public QSqlQueryModel
{
public:
    // m_book decides both the captions and how each cell's text is made.
    JournalModel(JournalView::Book book, QObject *parent) : QSqlQueryModel(parent), m_book(book) {}

    // The weighings book's column that holds frame text; data() gives it the isolate marks only in
    // that book.
    static constexpr int frameColumn = 12;

    QVariant data(const QModelIndex &item, int role) const override
    {
        // Other roles and invalid indexes fall through to the base model unchanged.
        if (!item.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return QSqlQueryModel::data(item, role);
        const int row = item.row();
        // cellText is given the column number and a reader of raw values from the same row, so one
        // shown cell can be built from several query columns; m_names turns keys into their
        // current names.
        const QString text = JournalView::cellText(
            m_book, item.column(), [this, row](int column) { return QSqlQueryModel::data(index(row, column)); },
            &m_names);
        // Long details and frames are read whole in the tooltip.
        if (role == Qt::ToolTipRole && text.size() < 40)
            return {};
        // A frame reads left to right inside the right-to-left grid, whatever its first byte.
        if (m_book == JournalView::Book::Weighings && item.column() == frameColumn && !text.isEmpty())
            return QString(QChar(0x2066) + text + QChar(0x2069));
        return text;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QStringList captions = JournalView::captions(m_book);
            // Sections beyond the captions get an empty QVariant, so extra query columns show no
            // heading.
            return section < captions.size() ? captions.at(section) : QVariant();
        }
        return QSqlQueryModel::headerData(section, orientation, role);
    }

    // Keys are read as the rows' codes and names as they are now.
    void setNames(const QSqlDatabase &db) { m_names = JournalView::KeyNames(db); }

private:
    JournalView::Book m_book;
    // Declared mutable so that the const data() can pass cellText a writable pointer to it.
    mutable JournalView::KeyNames m_names;
};

namespace {

// Built once, at static initialisation. search compares the combo text against it to mean "no user
// filter".
const QString allUsers = Texts::Admin::AllUsers.str();
const QString allKinds = Texts::Admin::AllKinds.str();
const QSize kButtonSize(120, 34);

// An empty date box is no limit; a typed one must be a whole, real date.
bool readDate(const QLineEdit *box, std::optional<int32_t> *date)
{
    *date = std::nullopt;
    // An untouched mask reads as its separators alone, so removing the slashes and trimming tells
    // an empty box apart from a typed one.
    QString digits = box->text();
    digits.remove(u'/');
    if (digits.trimmed().isEmpty())
        return true;
    // displayText, blank placeholders included, goes to CompleteShamsiNumber. A date it cannot
    // complete, or a date that is not valid, makes the whole search refuse.
    const auto number = ShamsiFuction::CompleteShamsiNumber(box->displayText());
    if (!number || !ShamsiFuction::IsValidShamsiDate(*number))
        return false;
    *date = number;
    return true;
}

} // namespace

FrmAudit::FrmAudit(Station &station, const User &user, QWidget *parent) : QDialog(parent), m_station(station)
{
    setObjectName(u"FrmAudit"_s);
    setWindowTitle(Texts::Admin::BooksTitle.str());
    setLayoutDirection(Qt::RightToLeft);
    // Kept as a member that exportRows calls, rather than a dialog shown in place. For example,
    // choosing the Excel filter and typing "log" gives "log.xlsx", while typing "log.csv" under
    // the same filter keeps "log.csv", because any known suffix is left alone.
    chooseFile = [](QWidget *owner) {
        ShamsiFileDialog dialog(owner, Texts::Admin::SaveRows.str());
        const QString csv = u"CSV (*.csv)"_s, excel = u"Excel (*.xlsx)"_s;
        dialog.setNameFilters({excel, csv});
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(AppPaths::home());
        dialog.resize(880, 520);
        // A cancelled dialog or an empty selection returns an empty path, which exportRows takes
        // as a stop.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        QString path = dialog.selectedFiles().constFirst();
        const QString suffix = dialog.selectedNameFilter() == csv ? u".csv"_s : u".xlsx"_s;
        if (!path.endsWith(u".csv"_s, Qt::CaseInsensitive) && !path.endsWith(u".xlsx"_s, Qt::CaseInsensitive))
            path += suffix;
        return path;
    };
    // Must come before the rights check, because the disabling loop below uses the widgets that
    // buildUi creates.
    buildUi();
    // The books name every user and every change: for administrators only.
    m_allowed = user.IsAdmin;
    if (!m_allowed) {
        for (QWidget *control : std::initializer_list<QWidget *>{Tab_Books, Btn_Search, Btn_Export})
            control->setEnabled(false);
        Messages::show(this, Texts::Admin::Notice,
                       Texts::Admin::NoAuditRight,
                       Messages::Icon::Information);
        // Leaves the user and kind lists unfilled and runs no query.
        return;
    }
    fillUsers();
    fillKinds();
    search();
}

FrmAudit::~FrmAudit() = default;

QTableView *FrmAudit::buildGrid(JournalView::Book book, const char *name)
{
    auto *grid = new QTableView;
    grid->setObjectName(QString::fromLatin1(name));
    auto *model = new JournalModel(book, this);
    // Both arrays are indexed by int(book), which every per-book lookup in this dialog relies on.
    m_models[int(book)] = model;
    m_grids[int(book)] = grid;
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->setWordWrap(false);
    grid->setTextElideMode(Qt::ElideLeft);
    grid->verticalHeader()->hide();
    // Row height is the font's height plus 8 pixels, the same for every row, because word wrap is
    // off.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The 420-pixel cap stops resizeColumnsToContents from letting one long detail take the whole
    // width.
    grid->horizontalHeader()->setMaximumSectionSize(420);
    grid->horizontalHeader()->setHighlightSections(false);
    return grid;
}

void FrmAudit::buildUi()
{
    auto *filter = new QGroupBox(Texts::Admin::Search.str(), this);
    filter->setObjectName(u"Frame_Filter"_s);
    auto *boxes = new QHBoxLayout(filter);
    auto addDate = [&](const char *name) {
        auto *date = new QLineEdit(filter);
        date->setObjectName(QString::fromLatin1(name));
        // Each 0 requires a digit, and the trailing "_" is the blank character shown in positions
        // not yet typed.
        date->setInputMask(u"0000/00/00;_"_s);
        date->setLayoutDirection(Qt::LeftToRight);
        date->setFixedWidth(date->fontMetrics().horizontalAdvance(u"0000/00/00"_s) + 24);
        DigitsOnlyFilter::installOnKeys(date);
        return date;
    };
    boxes->addWidget(namedLabel(filter, "Lbl_FromDate", Texts::Admin::FromDate.str()));
    Mask_FromDate = addDate("Mask_FromDate");
    boxes->addWidget(Mask_FromDate);
    boxes->addSpacing(8);
    boxes->addWidget(namedLabel(filter, "Lbl_ToDate", Texts::Admin::ToDate.str()));
    Mask_ToDate = addDate("Mask_ToDate");
    boxes->addWidget(Mask_ToDate);
    boxes->addSpacing(8);
    boxes->addWidget(namedLabel(filter, "Lbl_User", Texts::Admin::UserCaption.str()));
    Cmb_User = new QComboBox(filter);
    Cmb_User->setObjectName(u"Cmb_User"_s);
    Cmb_User->setEditable(true);
    // A typed name is not added to the list; search takes text that matches no entry as a user
    // name instead of an id.
    Cmb_User->setInsertPolicy(QComboBox::NoInsert);
    Cmb_User->completer()->setCompletionMode(QCompleter::PopupCompletion);
    Cmb_User->setMinimumWidth(150);
    boxes->addWidget(Cmb_User, 1);
    boxes->addSpacing(8);
    boxes->addWidget(namedLabel(filter, "Lbl_Serial", Texts::Admin::SerialCaption.str()));
    Txt_Serial = new QLineEdit(filter);
    Txt_Serial->setObjectName(u"Txt_Serial"_s);
    Txt_Serial->setLayoutDirection(Qt::LeftToRight);
    Txt_Serial->setMaxLength(12);
    Txt_Serial->setFixedWidth(90);
    DigitsOnlyFilter::install(Txt_Serial);
    boxes->addWidget(Txt_Serial);
    boxes->addSpacing(8);
    boxes->addWidget(namedLabel(filter, "Lbl_Kind", Texts::Admin::KindCaption.str()));
    Cmb_Kind = new QComboBox(filter);
    Cmb_Kind->setObjectName(u"Cmb_Kind"_s);
    Cmb_Kind->setMinimumWidth(160);
    boxes->addWidget(Cmb_Kind);
    boxes->addSpacing(8);
    Btn_Search = namedButton(filter, "Btn_Search", Texts::Admin::Search.str(), QSize(90, 30));
    boxes->addWidget(Btn_Search);

    Tab_Books = new QTabWidget(this);
    Tab_Books->setObjectName(u"Tab_Books"_s);
    Tab_Books->addTab(buildGrid(JournalView::Book::Weighings, "Grd_WeighLog"), Texts::Admin::WeighingsBook.str());
    Tab_Books->addTab(buildGrid(JournalView::Book::Changes, "Grd_Audit"), Texts::Admin::ChangesBook.str());

    Btn_Export = namedButton(this, "Btn_Export", Texts::Admin::Export.str(), kButtonSize);
    Btn_Export->setMinimumWidth(Btn_Export->sizeHint().width() + 24);
    auto *exit = namedButton(this, "Btn_Exit", Texts::Admin::Exit.str(), kButtonSize);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Btn_Export);
    buttons->addStretch(1);
    buttons->addWidget(exit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(filter);
    layout->addWidget(Tab_Books, 1);
    layout->addLayout(buttons);
    resize(1100, 640);

    connect(Btn_Search, &QPushButton::clicked, this, &FrmAudit::search);
    connect(Txt_Serial, &QLineEdit::returnPressed, this, &FrmAudit::search);
    connect(Btn_Export, &QPushButton::clicked, this, &FrmAudit::exportRows);
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
    // The kinds are rebuilt for the new book, since the two books offer different kinds. A book
    // never read is searched with the current boxes, and a book already read keeps its rows even
    // if the boxes have changed.
    connect(Tab_Books, &QTabWidget::currentChanged, this, [this] {
        fillKinds();
        if (!m_read[int(currentBook())])
            search();
    });
}

JournalView::Book FrmAudit::currentBook() const
{
    // Any tab other than changesTab counts as the weighings book.
    return Tab_Books->currentIndex() == changesTab ? JournalView::Book::Changes : JournalView::Book::Weighings;
}

const JournalView::Filter &FrmAudit::shownFilter() const
{
    return m_shown[int(currentBook())];
}

void FrmAudit::fillUsers()
{
    Cmb_User->clear();
    Cmb_User->addItem(allUsers);
    QString error;
    QSqlQuery query(Store::database(m_station.DbConnectionString, &error));
    // If the query fails, the list keeps only the all-users entry; the log joins the query's error
    // with the connection's error.
    if (!query.exec(u"SELECT karbarid, karbarname FROM tblkarbar ORDER BY karbarname"_s)) {
        qWarning("Audit screen: %s", qPrintable(query.lastError().text() + error));
        return;
    }
    while (query.next())
        Cmb_User->addItem(query.value(1).toString(), query.value(0));
}

void FrmAudit::fillKinds()
{
    Cmb_Kind->clear();
    Cmb_Kind->addItem(allKinds);
    // Weighing kinds carry int data and change kinds carry string data; the all-kinds entry
    // carries none, so search sees an invalid currentData and sets no kind filter.
    if (currentBook() == JournalView::Book::Weighings) {
        for (Journal::Weighing weighing : {Journal::Weighing::First, Journal::Weighing::Second, Journal::Weighing::Empty,
                                           Journal::Weighing::Started, Journal::Weighing::KeyReplaced})
            Cmb_Kind->addItem(JournalView::weighingText(int(weighing)), int(weighing));
        return;
    }
    for (const QString &change :
         {Journal::changeName(Journal::Change::Insert), Journal::changeName(Journal::Change::Update),
          Journal::changeName(Journal::Change::Delete), QString::fromUtf16(Journal::SettingChange),
          QString::fromUtf16(Journal::KeyChange), QString::fromUtf16(Journal::RestoreChange)})
        Cmb_Kind->addItem(JournalView::changeText(change), change);
}

void FrmAudit::search()
{
    if (!m_allowed)
        return;
    JournalView::Filter filter;
    if (!readDate(Mask_FromDate, &filter.fromDate) || !readDate(Mask_ToDate, &filter.toDate)) {
        Messages::show(this, Texts::Admin::Notice, Texts::Admin::WrongDate, Messages::Icon::Information);
        return;
    }
    const QString user = Cmb_User->currentText().trimmed();
    if (!user.isEmpty() && user != allUsers) {
        const int item = Cmb_User->findText(user, Qt::MatchExactly);
        // Index 0 is the all-users entry and -1 means not found, so only a real listed user gives
        // an id.
        if (item > 0)
            filter.userId = Cmb_User->itemData(item).toInt();
        else
            filter.userName = user; // a user no longer on the list
    }
    bool numeric = false;
    // An empty or non-numeric box leaves numeric false and sets no serial filter; the 12-digit cap
    // keeps the value within qint64.
    const qint64 serial = Txt_Serial->text().toLongLong(&numeric);
    if (numeric)
        filter.serial = serial;
    const QVariant kind = Cmb_Kind->currentData();
    const JournalView::Book book = currentBook();
    if (kind.isValid()) {
        if (book == JournalView::Book::Weighings)
            filter.weighing = kind.toInt();
        else
            filter.change = kind.toString();
    }

    QString error;
    QSqlQuery query(Store::database(m_station.DbConnectionString, &error));
    // A connection error becomes an io Failure without the query being run.
    const Result<void> ran = error.isEmpty() ? JournalView::run(query, book, filter)
                                             : Result<void>(Failure::io(QString(), error));
    if (!ran) {
        qWarning("Audit screen: %s", qPrintable(ran.failure().logText()));
        Messages::show(this, Texts::Admin::Error, Texts::Admin::BooksNotRead,
                       Messages::Icon::Critical);
        return;
    }
    // The key names are read again on every search, so keys show the names they have now.
    m_models[int(book)]->setNames(Store::database(m_station.DbConnectionString, &error));
    // setQuery takes over the query, and the model fetches further rows as the grid scrolls.
    m_models[int(book)]->setQuery(std::move(query));
    // Sized to the first rows read; a long detail is read whole in its tooltip.
    m_grids[int(book)]->resizeColumnsToContents();
    // The filter and the read flag are recorded only after success, so a failed search leaves the
    // earlier rows and filter as they were.
    m_shown[int(book)] = filter;
    m_read[int(book)] = true;
}

void FrmAudit::exportRows()
{
    const JournalView::Book book = currentBook();
    // Nothing is exported until this book has been read successfully at least once.
    if (!m_allowed || !m_read[int(book)])
        return;
    const QString path = chooseFile(this);
    if (path.isEmpty())
        return;
    std::optional<Result<qint64>> written;
    const QString connectionText = m_station.DbConnectionString;
    // Uses the filter shown rather than the boxes, so the file matches the grid even if the boxes
    // were edited afterwards.
    const JournalView::Filter filter = m_shown[int(book)];
    LongJob::run(this, Texts::Admin::SaveRows.str(), [&](const LongJob::Progress &progress) {
        QString error;
        // The job opens its own connection from the connection text copied above.
        QSqlDatabase db = Store::database(connectionText, &error);
        if (!db.isOpen()) {
            written = Failure::io(Texts::Admin::FileNotSaved.str(), error);
            return;
        }
        written = JournalView::exportRows(db, book, filter, path,
                                          [&](qint64 done, qint64 total) { return progress(done, total); });
    });
    // Stopped by the user: whatever file was there is left as it was.
    if (!written || (!*written && written->failure().kind == Failure::Kind::Cancelled))
        return;
    // written can also be empty if the job never ran its body, which the check above treats the
    // same as a stop.
    if (!*written) {
        const Failure &failure = written->failure();
        // Only the detail is logged, while the message shows both the failure's text and its
        // detail.
        qWarning("Audit export: %s", qPrintable(failure.detail));
        Messages::show(this, Texts::Admin::Error,
                       Said(Texts::Admin::FileNotSaved.id, failure.text + u"\n\n"_s + failure.detail),
                       Messages::Icon::Critical);
        return;
    }
    // The job's value is the number of rows written, which the notice reports along with the path.
    const qint64 rows = written->value();
    Messages::show(this, Texts::Admin::Notice, say(Texts::Admin::RowsSaved, rows, path), Messages::Icon::Information);
}
