/*
 * Builds and runs the summary report screen: a list of report kinds, a Shamsi date range, a plate
 * number and five name lists, each list filled from its own table through one of the screen's
 * RecordSets, showing one column and carrying another. The constructor builds the widgets and then
 * loads the lists, so every combo and date field must exist before load fills them. makeReport
 * reads the choices back and stops with a message on a missing kind, an unfinished date or a name
 * that matches no row. Otherwise it builds a selection of the dates plus one filter per filled
 * field and hands it, with the dates as typed, to FrmWaiting, which opens the summary viewer.
 */
#include "screens/reports/frmreports.h"

#include "core/texts/reports.h"

#include "screens/widgets/messages.h"
#include "core/station/station.h"
#include "screens/widgets/shell.h"
#include "screens/reports/frmwaiting.h"
#include "core/reports/summaryselection.h"
#include "core/store/recordsetmodel.h"
#include "screens/widgets/namedwidgets.h"
#include "screens/widgets/boundvalue.h"
#include "screens/widgets/digitsonlyfilter.h"
#include "core/base/shamsi.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The caption of the messages that ask for a missing or unknown choice; a reference, so the Text
// itself is shared, not copied.
constexpr const Text &notice = Texts::Reports::Notice;


} // namespace

FrmReports::FrmReports(Station &station, const User &user, QWidget *parent)
    : QDialog(parent), m_station(station), m_user(user)
{
    setObjectName(u"FrmReports"_s);
    setWindowTitle(Texts::Reports::ScreenTitle.str());
    setLayoutDirection(Qt::RightToLeft);
    // Order matters: load writes into the combos and date fields that buildUi creates, and until
    // then those members are null.
    buildUi();
    load();
}

// The report's kind, its dates and the filters, a caption beside each.
QGridLayout *FrmReports::buildChoices()
{
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    // The next free grid row; addList and each field below take it and move it on, so the order of
    // the calls is the order on screen.
    int row = 0;
    // Places a caption in the row and column given and does not move row on; the widget placed
    // beside it does.
    auto addLabel = [&](const char *name, const QString &text, int r, int column) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        grid->addWidget(label, r, column);
        return label;
    };
    auto addList = [&](const char *name, const char *labelName, const QString &caption, bool editable) {
        addLabel(labelName, caption, row, 0);
        auto *list = new QComboBox(this);
        list->setObjectName(QString::fromLatin1(name));
        list->setEditable(editable);
        list->setMinimumWidth(260);
        // NoInsert keeps a typed name from being added as a new item, so a name not in the table
        // stays without a bound value and makeReport can catch it. MatchContains lets the popup
        // offer every name containing the typed text, not only names starting with it.
        if (editable) {
            list->setInsertPolicy(QComboBox::NoInsert);
            list->completer()->setCompletionMode(QCompleter::PopupCompletion);
            list->completer()->setFilterMode(Qt::MatchContains);
        }
        grid->addWidget(list, row++, 1);
        return list;
    };
    auto addDate = [&](const char *name) {
        auto *date = new QLineEdit(this);
        date->setObjectName(QString::fromLatin1(name));
        // Qt mask syntax: four, two and two optional digits with fixed slashes and '_' shown for
        // blanks. Since the digits are optional, a half-typed date passes the mask and is judged
        // later by CompleteShamsiNumber.
        date->setInputMask(u"0000/00/00;_"_s);
        // Kept left to right inside the right-to-left dialog so the year stays on the left.
        date->setLayoutDirection(Qt::LeftToRight);
        // Just wide enough for a full date in the current font, plus room for the frame.
        date->setFixedWidth(date->fontMetrics().horizontalAdvance(u"0000/00/00"_s) + 24);
        return date;
    };

    DataCombo4 = addList("DataCombo4", "Lbl_ReportKind", Texts::Reports::ChooseKindCaption.str(), false);

    // Both dates share one row: the "from" caption in column 0, and the two fields with the "to"
    // caption between them in column 1.
    addLabel("Lbl_FromDate", Texts::Reports::FromDate.str(), row, 0);
    auto *dates = new QHBoxLayout;
    MaskEdBox1 = addDate("MaskEdBox1");
    MaskEdBox2 = addDate("MaskEdBox2");
    auto *toLabel = new QLabel(Texts::Reports::ToDate.str(), this);
    toLabel->setObjectName(u"Lbl_ToDate"_s);
    dates->addWidget(MaskEdBox1);
    dates->addSpacing(24);
    dates->addWidget(toLabel);
    dates->addWidget(MaskEdBox2);
    dates->addStretch(1);
    grid->addLayout(dates, row++, 1);

    addLabel("Lbl_Pelak", Texts::Reports::PlateCaption.str(), row, 0);
    Txt_Pelak = new QLineEdit(this);
    Txt_Pelak->setObjectName(u"Txt_Pelak"_s);
    // At most 7 characters, and the filter lets only digits in, so the value makeReport takes with
    // toLongLong always fits in a qint64.
    Txt_Pelak->setMaxLength(7);
    Txt_Pelak->setLayoutDirection(Qt::LeftToRight);
    Txt_Pelak->setPlaceholderText(Texts::Reports::PlateDigitsOnly.str());
    Txt_Pelak->setToolTip(Texts::Reports::PlateDigitsOnly.str());
    DigitsOnlyFilter::install(Txt_Pelak);
    grid->addWidget(Txt_Pelak, row++, 1);

    DataCombo1 = addList("DataCombo1", "Lbl_Kala", Texts::Reports::GoodsCaption.str(), true);
    DataCombo2 = addList("DataCombo2", "Lbl_Moshtari", Texts::Reports::CustomerCaption.str(), true);
    DtaC_Ranande = addList("DtaC_Ranande", "Lbl_Ranande", Texts::Reports::DriverName.str(), true);
    DtaC_Mabda = addList("DtaC_Mabda", "Lbl_Mabda", Texts::Reports::OriginName.str(), true);
    DtaC_Maghsad = addList("DtaC_Maghsad", "Lbl_Maghsad", Texts::Reports::DestinationName.str(), true);
    // Only the second column grows, so the lists and fields take any width the dialog gains.
    grid->setColumnStretch(1, 1);
    return grid;
}

void FrmReports::buildUi()
{
    QGridLayout *grid = buildChoices();

    auto *note = new QLabel(
        Texts::Reports::FilterNote.str(),
        this);
    note->setObjectName(u"Lbl_Note"_s);
    note->setWordWrap(true);
    note->setStyleSheet(u"color: #8b1a1a;"_s);

    auto *buttons = new QHBoxLayout;
    auto addButton = [&](const char *name, const QString &caption) {
        auto *button = namedButton(this, name, caption, {110, 34});
        buttons->addWidget(button);
        return button;
    };
    Print_Btn = addButton("Print_Btn", Texts::Reports::MakeReport.str());
    auto *help = addButton("XPButton1", Texts::Reports::Help.str());
    buttons->addStretch(1);
    auto *exit = addButton("exit", Texts::Reports::Exit.str());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addLayout(grid);
    layout->addWidget(note);
    layout->addLayout(buttons);
    setMinimumWidth(560);

    // The button only gathers the choices; makeReport does the checks and hands the request on.
    connect(Print_Btn, &QPushButton::clicked, this, &FrmReports::makeReport);
    connect(help, &QPushButton::clicked, this, [] { Shell::openHelpPage(u"Reports.htm"_s); });
    connect(exit, &QPushButton::clicked, this, &QDialog::close);
}

void FrmReports::load()
{
    const QString &db = m_station.DbConnectionString;
    // Pairs each combo with the record set that feeds it, its query, the column shown and the
    // column whose value the chosen item carries.
    struct List
    {
        QComboBox *list;
        RecordSet *recordSet;
        SqlText sql;
        const char16_t *shown;
        const char16_t *bound;
    };
    // DataCombo4 carries RptName, the report file makeReport reads; the other lists carry row ids.
    // Origin and destination read the same table through separate record sets.
    const List lists[] = {
        {DataCombo4, &Adodc1, SqlText("SELECT * FROM tblreports  order  by ReportName"), u"Reportname", u"RptName"},
        {DataCombo1, &Adodc2, SqlText("SELECT * FROM tblkala  order by  kalaname"), u"kalaname", u"kalaid"},
        {DataCombo2, &Adodc3, SqlText("SELECT * FROM tblmoshtari  order  by moshtariname "), u"moshtariname",
         u"moshtariid"},
        {DtaC_Ranande, &Adodc4, SqlText("SELECT * FROM tblRanande  order  by RanandeName "), u"RanandeName",
         u"Ranandeid"},
        {DtaC_Mabda, &Adodc5, SqlText("SELECT * FROM tblmabdamaghsad  order  by MabdamaghsadName "),
         u"MabdamaghsadName", u"Mabdamaghsadid"},
        {DtaC_Maghsad, &Adodc6, SqlText("SELECT * FROM tblmabdamaghsad  order  by MabdamaghsadName "),
         u"MabdamaghsadName", u"Mabdamaghsadid"},
    };
    for (const List &l : lists) {
        // A failed query is only logged; the loop still gives the list its model and goes on to
        // the next one.
        if (!l.recordSet->open(db, l.sql))
            qWarning("Report screen list: %s", qPrintable(l.recordSet->errorString()));
        // Blocks the combo's signals until the end of this pass, so changing the model and
        // clearing the choice emits no index changes.
        const QSignalBlocker quiet(l.list);
        l.list->setModel(
            RecordSetModel::nameList(l.recordSet, QString::fromUtf16(l.shown), QString::fromUtf16(l.bound), l.list));
        // Every list starts with nothing chosen: the kind must be picked, and an empty name list
        // means no filter.
        l.list->setCurrentIndex(-1);
    }
    // Both ends of the range start at today, so a report for one day needs no typing.
    MaskEdBox1->setText(ShamsiFuction::ShamsiTodayText());
    MaskEdBox2->setText(ShamsiFuction::ShamsiTodayText());
}

void FrmReports::makeReport()
{
    // For DataCombo4 the bound column is RptName, so this is the template file of the chosen kind;
    // it is empty while no kind is chosen.
    const QString reportFile = boundValueOf(DataCombo4).toString();
    if (reportFile.isEmpty()) {
        Messages::show(this, notice, Texts::Reports::ChooseKind, Messages::Icon::Critical);
        return;
    }
    // displayText keeps the mask's blanks, so a partly typed date reaches CompleteShamsiNumber as
    // it stands; either date failing there stops the report.
    const auto from = ShamsiFuction::CompleteShamsiNumber(MaskEdBox1->displayText());
    const auto to = ShamsiFuction::CompleteShamsiNumber(MaskEdBox2->displayText());
    if (!from || !to) {
        Messages::show(this, Texts::Reports::Error, Texts::Reports::DatesNeeded, Messages::Icon::Critical);
        return;
    }

    using SummarySelection::Filter;
    // Links a name list to the caption used in its message and to the filter its id becomes.
    struct Choice
    {
        QComboBox *list;
        const char16_t *field;
        Filter filter;
    };
    const Choice choices[] = {
        {DataCombo1, Texts::Reports::GoodsName.words, Filter::Goods},
        {DataCombo2, Texts::Reports::CustomerName.words, Filter::Customer},
        {DtaC_Ranande, Texts::Reports::DriverName.words, Filter::Driver},
        {DtaC_Mabda, Texts::Reports::OriginName.words, Filter::Origin},
        {DtaC_Maghsad, Texts::Reports::DestinationName.words, Filter::Destination},
    };
    // Starts from the date range alone; each filled field below adds one filter.
    SummarySelection::Selection selection{*from, *to, {}};
    // The plate filter goes first, and only when some digits were typed.
    if (!Txt_Pelak->text().isEmpty())
        selection.filters.append({Filter::Plate, Txt_Pelak->text().toLongLong()});
    for (const Choice &choice : choices) {
        // An empty list means this field does not narrow the report.
        if (choice.list->currentText().isEmpty())
            continue;
        bool bound = false;
        // The ok flag stays false when the text names no row and so carries no bound value.
        const qint64 value = boundValueOf(choice.list).toLongLong(&bound);
        // A name that is in no row would leave "= " bare and fail only in the viewer.
        if (!bound) {
            Messages::show(this, notice, say(Texts::Reports::NotInList, QString::fromUtf16(choice.field)),
                           Messages::Icon::Critical);
            choice.list->setFocus();
            return;
        }
        // Filters are appended in the order of the choices table, after the plate.
        selection.filters.append({choice.filter, value});
    }

    // Sends the masked fields' text as well, alongside the parsed dates in the selection.
    FrmWaiting::printSummary(this, m_station, m_user,
                             SummaryRequest{reportFile, selection, MaskEdBox1->text(), MaskEdBox2->text()});
}
