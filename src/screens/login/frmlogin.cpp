/*
 * Login dialog: Adodc1 holds the tblkarbar rows, shown in DataCombo1 as names with karbarid as
 * each entry's bound value. logIn resolves the typed name to a key, reopens Adodc1 on that one
 * row, checks Text1 with Login::passwordMatches and builds the User from that row. In Start mode a
 * successful login first opens FrmMain. It also gives FrmMain an askForUser callback that runs
 * this dialog again in ChangeUser mode. Because the combo reads Adodc1, every reopen of the record
 * set changes the list shown.
 */
#include "screens/login/frmlogin.h"

#include "core/texts/login.h"
#include "core/texts/main.h"

#include "core/station/login.h"
#include "screens/widgets/messages.h"
#include "screens/mainwindow/frmmain.h"
#include "core/store/recordsetmodel.h"
#include "ui_frmlogin.h"
#include "screens/widgets/digitsonlyfilter.h"

#include <QCompleter>
#include <QKeyEvent>

using namespace Qt::StringLiterals;

namespace {

// Title shared by the two input warnings in logIn.
constexpr const Text &loginTitle = Texts::Login::LoginError;

} // namespace

FrmLogin::FrmLogin(Station &station, Mode mode, QWidget *parent)
    : QDialog(parent), m_station(station), m_mode(mode), ui(std::make_unique<Ui::FrmLogin>())
{
    ui->setupUi(this);
    setWindowTitle(Texts::Login::WindowTitle.str());
    ui->Lbl_Title->setText(Texts::Main::WindowTitle.str());
    ui->Label1->setText(Texts::Login::UserCaption.str());
    ui->Label2->setText(Texts::Login::PasswordCaption.str());
    ui->Cmd_OK->setText(Texts::Login::Enter.str());
    ui->Cmd_Exit->setText(Texts::Login::Exit.str());
    QFont titleFont = ui->Lbl_Title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    titleFont.setBold(true);
    ui->Lbl_Title->setFont(titleFont);
    for (QLabel *label : {ui->Label1, ui->Label2})
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui->Text1->setStyleSheet(u"lineedit-password-character: 42;"_s);
    DigitsOnlyFilter::install(ui->Text1);
    // Lets eventFilter see key presses in the password box.
    ui->Text1->installEventFilter(this);

    // The list reads Adodc1 directly, showing KarbarName and binding karbarid.
    m_users = RecordSetModel::nameList(&Adodc1, u"KarbarName"_s, u"karbarid"_s, this);
    ui->DataCombo1->setModel(m_users);
    ui->DataCombo1->setCurrentIndex(-1);
    ui->DataCombo1->completer()->setCompletionMode(QCompleter::PopupCompletion);
    // Typing part of a name anywhere in it, in any case, offers the matching entries.
    ui->DataCombo1->completer()->setFilterMode(Qt::MatchContains);
    ui->DataCombo1->completer()->setCaseSensitivity(Qt::CaseInsensitive);

    connect(ui->DataCombo1, &QComboBox::activated, this, &FrmLogin::chooseUser);
    connect(ui->Cmd_OK, &QPushButton::clicked, this, &FrmLogin::logIn);
    connect(ui->Cmd_Exit, &QPushButton::clicked, this, [] { Program::endNow(); });

    // The result is not used here; load shows its own message on failure.
    load();
}

FrmLogin::~FrmLogin() = default;

bool FrmLogin::load()
{
    QString error;
    // The station's settings are loaded only once the user list has opened.
    bool ok = Adodc1.open(m_station.DbConnectionString, SqlText("select * from tblkarbar"));
    if (ok) {
        const auto loaded = m_station.load();
        if (!loaded)
            error = loaded.failure().text;
        ok = loaded.ok();
    }
    ui->DataCombo1->setCurrentIndex(-1);
    if (!ok) {
        // The station's failure text wins; otherwise the record set's own error is logged.
        qWarning("Login: %s", qPrintable(error.isEmpty() ? Adodc1.errorString() : error));
        Messages::show(this, Texts::Login::Notice, Texts::Login::DatabaseError,
                       Messages::Icon::Critical);
        return false;
    }
    return true;
}

void FrmLogin::chooseUser(int index)
{
    // The key comes from the entry's bound value, karbarid.
    const QVariant key = m_users->index(index, 0).data(RecordSetModel::BoundValueRole);
    SelectedUserKey = uint8_t(key.toInt());
    ui->Text1->setFocus();
}

std::optional<uint8_t> FrmLogin::chosenKey() const
{
    const QString name = ui->DataCombo1->currentText();
    int index = ui->DataCombo1->currentIndex();
    // The current index is trusted only while its item text equals the edit text. If a user picks
    // one name and then types another, the text is searched for instead. No exact match, or no
    // bound value, gives no key.
    if (index < 0 || ui->DataCombo1->itemText(index) != name)
        index = ui->DataCombo1->findText(name, Qt::MatchExactly);
    if (index < 0)
        return std::nullopt;
    const QVariant key = m_users->index(index, 0).data(RecordSetModel::BoundValueRole);
    return key.isValid() ? std::optional<uint8_t>(uint8_t(key.toInt())) : std::nullopt;
}

bool FrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->Text1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter in the password box acts as the OK button and is consumed; other keys go on as
        // usual.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ui->Cmd_OK->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FrmLogin::logIn()
{
    // A name typed into the list that matches no user counts as no choice.
    const auto key = chosenKey();
    if (ui->DataCombo1->currentText().isEmpty() || !key) {
        Messages::show(this, loginTitle, Texts::Login::ChooseUser, Messages::Icon::Exclamation);
        ui->DataCombo1->setFocus();
        return;
    }
    SelectedUserKey = *key;
    if (ui->Text1->text().trimmed().isEmpty()) {
        Messages::show(this, loginTitle, Texts::Login::TypePassword, Messages::Icon::Exclamation);
        ui->Text1->setFocus();
        return;
    }

    // The name is kept because Adodc1 is about to be reopened on one row, which changes the list.
    const QString chosenName = ui->DataCombo1->currentText();
    const bool found = Adodc1.open(m_station.DbConnectionString,
                                   SqlText("select * from tblkarbar where karbarid=", SelectedUserKey));
    // A missing row and a wrong password give the same message. The full list is reopened and the
    // name is chosen again, so the user can retry.
    if (!found || !Login::passwordMatches(ui->Text1->text(), Adodc1)) {
        if (Adodc1.open(m_station.DbConnectionString, SqlText("select * from tblkarbar")))
            ui->DataCombo1->setCurrentIndex(ui->DataCombo1->findText(chosenName, Qt::MatchExactly));
        Messages::show(this, Texts::Login::Error, Texts::Login::WrongPassword, Messages::Icon::Critical);
        ui->Text1->selectAll();
        ui->Text1->setFocus();
        return;
    }

    // Adodc1 still holds the single matched row here.
    m_user = User::fromRow(Adodc1);
    // The main window opens before this screen closes, so the program never has
    // no window at all.
    if (m_mode == Mode::Start) {
        auto *main = new FrmMain(m_station, *m_user);
        // Captures the station by reference, so it must outlive the main window. Cancelling the
        // new dialog gives nullopt.
        main->askForUser = [&station = m_station](QWidget *parent) {
            FrmLogin again(station, Mode::ChangeUser, parent);
            return again.exec() == QDialog::Accepted ? again.loggedIn() : std::nullopt;
        };
        // The main window deletes itself when it closes.
        main->setAttribute(Qt::WA_DeleteOnClose);
        main->showMaximized();
    }
    accept();
}
