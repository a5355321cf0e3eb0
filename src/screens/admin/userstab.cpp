/*
 * Builds the accounts tab: a read-only grid over the screen's accounts record set beside an editor
 * with a name, a digits-only password and three permission boxes. While browsing, a row change in
 * the grid moves the record set to that row and refills the editor. New, Edit, Save and Cancel
 * move the tab between the Browsing, Adding and Editing states through setState, which locks
 * either the grid or the editor. Save passes the editor's fields to AdminStore::saveUser, reloads
 * the record set and selects the saved row again by its karbarid value.
 */
#include "screens/admin/userstab.h"

#include "core/texts/admin.h"
#include "core/admin/adminstore.h"
#include "core/station/useraccounts.h"
#include "core/store/recordset.h"
#include "core/store/recordsetmodel.h"
#include "screens/admin/settingtab.h"
#include "screens/widgets/digitsonlyfilter.h"
#include "screens/widgets/messages.h"
#include "screens/widgets/namedwidgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {


// The users grid: the administrator column reads as a word.
class UsersGrid : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Column 1 of the proxy is the second column handed to RecordSetModel in the constructor
    // ("admin"); reordering those columns means changing this index.
    static constexpr int adminColumn = 1;

    // Only column 1 is changed: it is centered and, for display, a nonzero stored value shows the
    // Yes text and zero shows No (1 reads as Yes). Every other column and role passes through
    // untouched.
    QVariant data(const QModelIndex &index, int role) const override
    {
        const QVariant value = QIdentityProxyModel::data(index, role);
        if (index.column() != adminColumn)
            return value;
        // Alignment is answered before the validity check, so an empty cell in this column is
        // centered too.
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignCenter);
        // An invalid value stays invalid instead of reading as No.
        if (role != Qt::DisplayRole || !value.isValid())
            return value;
        return value.toInt() != 0 ? Texts::Admin::Yes.str() : Texts::Admin::No.str();
    }
};

} // namespace

UsersTab::UsersTab(Station &station, const User &loggedIn, RecordSet &accounts, QWidget *parent)
    : QWidget(parent), m_station(station), m_user(loggedIn), m_accounts(accounts)
{
    // The grid only selects rows; all changes go through the editor beside it.
    DataGrid1 = new QTableView(this);
    DataGrid1->setObjectName(u"DataGrid1"_s);
    // The stored password is a hash: the grid has no column for it.
    m_users = new RecordSetModel(
        &m_accounts, {{u"karbarname"_s, Texts::Admin::UserColumn.str()}, {u"admin"_s, Texts::Admin::AdminColumn.str()}},
        this);
    // An identity proxy keeps the model's row numbers, so current.row() in the selection handler
    // below is also the record set's row.
    auto *shown = new UsersGrid(this);
    shown->setSourceModel(m_users);
    DataGrid1->setModel(shown);
    DataGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DataGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DataGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The name column takes up the spare width.
    DataGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DataGrid1->verticalHeader()->hide();
    DataGrid1->setMinimumWidth(240);

    // buildEditor must run before the connects and setState below, because it creates the buttons
    // and boxes they use.
    auto *editor = new QVBoxLayout;
    buildEditor(editor);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    // The editor gets three parts of the width and the grid two.
    top->addLayout(editor, 3);
    top->addWidget(DataGrid1, 2);

    auto *warning = namedLabel(
        this, "Label7",
        Texts::Admin::RenameNote.str());
    warning->setWordWrap(true);
    warning->setStyleSheet(u"color: #8b1a1a;"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addLayout(top, 1);
    layout->addWidget(warning);

    // The record set follows the grid only while browsing, so a row change during Adding or
    // Editing never moves it off the row being written. An invalid index, such as a cleared
    // selection, is ignored.
    connect(DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (m_state == State::Browsing && current.isValid()) {
                    m_accounts.moveTo(current.row());
                    showCurrentUser();
                }
            });
    // When the model resets, the first row becomes current, which also moves the record set
    // through the handler above while browsing. The editor is then refilled, and it is cleared
    // when the list is empty.
    connect(m_users, &QAbstractItemModel::modelReset, this, [this] {
        if (m_users->rowCount() > 0)
            DataGrid1->setCurrentIndex(DataGrid1->model()->index(0, 0));
        showCurrentUser();
    });
    connect(add, &QPushButton::clicked, this, &UsersTab::addUser);
    connect(Edit, &QPushButton::clicked, this, &UsersTab::editUser);
    connect(Save, &QPushButton::clicked, this, &UsersTab::saveUser);
    connect(Cancel, &QPushButton::clicked, this, &UsersTab::cancelUser);
    // Starts out browsing: grid, New and Edit enabled, the editor and Save disabled.
    setState(State::Browsing);
}

void UsersTab::buildEditor(QVBoxLayout *column)
{
    user = new QLineEdit(this);
    user->setObjectName(u"user"_s);
    // Account names are capped at 50 characters.
    user->setMaxLength(50);
    pass = new QLineEdit(this);
    pass->setObjectName(u"pass"_s);
    // The password is at most 8 digits (DigitsOnlyFilter) and always runs left to right, even in a
    // right-to-left screen.
    pass->setMaxLength(8);
    pass->setLayoutDirection(Qt::LeftToRight);
    DigitsOnlyFilter::install(pass);
    Check1 = new QCheckBox(Texts::Admin::MayEnterWeight.str(), this);
    Check1->setObjectName(u"Check1"_s);
    Check2 = new QCheckBox(Texts::Admin::MayEdit.str(), this);
    Check2->setObjectName(u"Check2"_s);
    Check3 = new QCheckBox(Texts::Admin::MayDelete.str(), this);
    Check3->setObjectName(u"Check3"_s);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setVerticalSpacing(10);
    form->addRow(namedLabel(this, "Label5", Texts::Admin::AccountNameCaption.str()), user);
    form->addRow(namedLabel(this, "Label6", Texts::Admin::AccountPasswordCaption.str()), pass);
    auto *checks = new QVBoxLayout;
    checks->addWidget(Check1);
    checks->addWidget(Check2);
    checks->addWidget(Check3);

    add = namedButton(this, "add", Texts::Admin::NewUser.str(), SettingTab::buttonSize);
    Edit = namedButton(this, "Edit", Texts::Admin::EditUser.str(), SettingTab::buttonSize);
    Save = namedButton(this, "Save", Texts::Admin::SaveUser.str(), SettingTab::buttonSize);
    Cancel = namedButton(this, "Cancel", Texts::Admin::Cancel.str(), SettingTab::buttonSize);
    auto *buttons = new QGridLayout;
    buttons->addWidget(add, 0, 0);
    buttons->addWidget(Edit, 0, 1);
    buttons->addWidget(Save, 1, 0);
    buttons->addWidget(Cancel, 1, 1);

    column->addLayout(form);
    column->addLayout(checks);
    // The stretch pushes the four buttons to the bottom of the column.
    column->addStretch(1);
    column->addLayout(buttons);
}

// Browsing enables the grid, New and Edit. Adding and Editing enable Save and the editor instead.
// Cancel is never disabled, so both edit states can always be left.
void UsersTab::setState(State state)
{
    m_state = state;
    const bool browsing = state == State::Browsing;
    DataGrid1->setEnabled(browsing);
    add->setEnabled(browsing);
    Edit->setEnabled(browsing);
    Save->setEnabled(!browsing);
    for (QWidget *box : std::initializer_list<QWidget *>{user, pass})
        box->setEnabled(!browsing);
    // An administrator has every permission, whatever the boxes say.
    const bool administrator = state == State::Editing && currentIsAdministrator();
    for (QCheckBox *check : {Check1, Check2, Check3})
        check->setEnabled(!browsing && !administrator);
    // The hint is shown only while editing an existing account.
    pass->setPlaceholderText(state == State::Editing ? Texts::Admin::PasswordUnchanged.str() : QString());
}

bool UsersTab::currentIsAdministrator() const
{
    // Only a stored current row counts; a row being added is never treated as an administrator.
    return m_accounts.hasCurrent() && !m_accounts.isAdding() && m_accounts.number(u"admin") != 0;
}

// Copies the current row into the editor, or clears it when there is no row or a new one is being
// added. The password box is always emptied. An administrator row shows all three boxes checked
// whatever its EnterWeight, EditRecord and DeleteRecord values are.
void UsersTab::showCurrentUser()
{
    const bool row = m_accounts.hasCurrent() && !m_accounts.isAdding();
    const bool administrator = currentIsAdministrator();
    user->setText(row ? m_accounts.text(u"karbarname") : QString());
    pass->clear();
    Check1->setChecked(row && (administrator || m_accounts.number(u"EnterWeight") != 0));
    Check2->setChecked(row && (administrator || m_accounts.number(u"EditRecord") != 0));
    Check3->setChecked(row && (administrator || m_accounts.number(u"DeleteRecord") != 0));
}

void UsersTab::addUser()
{
    // A list that cannot be read leaves the add to the save, which says why it fails.
    if (AdminStore::userKeysExhausted(m_station.DbConnectionString).valueOr(false)) {
        Messages::show(this, Texts::Admin::Notice, UserAccounts::noFreeKeyText(), Messages::Icon::Critical);
        return;
    }
    // From here isAdding() is true, so showCurrentUser and currentIsAdministrator treat the row as
    // empty.
    m_accounts.addNew();
    user->clear();
    pass->clear();
    for (QCheckBox *check : {Check1, Check2, Check3})
        check->setChecked(false);
    setState(State::Adding);
    user->setFocus();
}

void UsersTab::editUser()
{
    // With no current row there is nothing to edit, and the state stays Browsing.
    if (m_accounts.isEmpty() || !m_accounts.hasCurrent())
        return;
    // Reloads the row before unlocking, so the editor matches stored values and an administrator's
    // boxes get disabled by setState.
    showCurrentUser();
    setState(State::Editing);
    user->setFocus();
}

void UsersTab::saveUser()
{
    // Save has nothing to write outside Adding and Editing.
    if (m_state == State::Browsing)
        return;
    const AdminStore::UserFields fields{user->text(), pass->text(), Check1->isChecked(), Check2->isChecked(),
                                        Check3->isChecked()};
    // The logged-in user is attached as the actor before the write.
    m_accounts.setActor(m_station.actor(m_user));
    const Result<void> saved = AdminStore::saveUser(m_accounts, fields);
    if (!saved) {
        const Failure &failure = saved.failure();
        if (failure.kind == Failure::Kind::Io)
            qWarning("Users: %s", qPrintable(failure.logText()));
        // Every number taken is a notice; an empty box or a failed write an error.
        const bool noFreeKey = UserAccounts::isNoFreeKey(failure);
        // saidOf keeps the catalogue identity of the two known failure texts; any other failure
        // text is shown as its raw words.
        Messages::show(this, noFreeKey ? Texts::Admin::Notice : Texts::Admin::Error,
                       SettingTab::saidOf(failure.text, {Texts::Admin::UserFieldsMissing, Texts::Admin::UserNotSaved}),
                       Messages::Icon::Critical);
        return;
    }
    // The key is read before the reload so the saved row can be found again afterwards.
    const QVariant key = m_accounts.value(u"karbarid");
    pass->clear();
    // Browsing is set before the reload, so the reset's row change also moves the record set.
    setState(State::Browsing);
    if (!m_accounts.refresh())
        qWarning("Users: %s", qPrintable(m_accounts.errorString()));
    // Back on the row just saved.
    while (m_accounts.canFetchMore())
        m_accounts.fetchMore();
    for (int row = 0; row < m_accounts.fetchedCount(); ++row) {
        if (m_accounts.row(row).value(m_accounts.columnIndex(u"karbarid")) == key) {
            DataGrid1->setCurrentIndex(DataGrid1->model()->index(row, 0));
            break;
        }
    }
}

void UsersTab::cancelUser()
{
    // Drops the pending add or change. The reload then brings the grid and editor back to the
    // stored values. A failed reload is only logged.
    m_accounts.cancelUpdate();
    setState(State::Browsing);
    if (!m_accounts.refresh())
        qWarning("Users: %s", qPrintable(m_accounts.errorString()));
}
