/*
 * Collects a name and a digits-only password typed twice, then creates the first account on the
 * given connection with every permission through UserAccounts::add. The overridden accept checks
 * the fields, then writes. It closes the dialog only after the account is stored; any failure
 * shows a message and leaves the dialog open.
 */
#include "screens/login/firstadmindialog.h"

#include "core/texts/login.h"
#include "screens/widgets/messages.h"
#include "core/station/useraccounts.h"
#include "screens/widgets/digitsonlyfilter.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

FirstAdminDialog::FirstAdminDialog(const QString &connectionText, QWidget *parent)
    : QDialog(parent), m_connectionText(connectionText)
{
    setObjectName(u"FirstAdminDialog"_s);
    setWindowTitle(Texts::Login::FirstAdminTitle.str());
    setLayoutDirection(Qt::RightToLeft);

    auto *intro = new QLabel(Texts::Login::FirstAdminIntro.str(), this);
    intro->setWordWrap(true);

    m_name = new QLineEdit(this);
    m_name->setObjectName(u"Txt_Name"_s);
    m_name->setMaxLength(50);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"Txt_Password"_s);
    m_repeat = new QLineEdit(this);
    m_repeat->setObjectName(u"Txt_Repeat"_s);
    // Both password boxes get identical treatment: masked, at most 8 digits, left to right.
    for (QLineEdit *edit : {m_password, m_repeat}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(8);
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setStyleSheet(u"lineedit-password-character: 42;"_s);
        DigitsOnlyFilter::install(edit);
    }

    auto *form = new QFormLayout;
    form->addRow(Texts::Login::FirstAdminName.str(), m_name);
    form->addRow(Texts::Login::FirstAdminPassword.str(), m_password);
    form->addRow(Texts::Login::FirstAdminRepeat.str(), m_repeat);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Texts::Login::Save.str());
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"Btn_Save"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(Texts::Login::Cancel.str());
    // OK goes to the overridden accept, so no path closes the dialog without validation.
    connect(buttons, &QDialogButtonBox::accepted, this, &FirstAdminDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FirstAdminDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void FirstAdminDialog::accept()
{
    const Text &title = Texts::Login::Notice;
    // The name is trimmed for the check, so a name of blanks counts as missing.
    if (m_name->text().trimmed().isEmpty()) {
        Messages::show(this, title, Texts::Login::FirstAdminNameMissing, Messages::Icon::Exclamation);
        m_name->setFocus();
        return;
    }
    if (m_password->text().isEmpty()) {
        Messages::show(this, title, Texts::Login::FirstAdminPasswordMissing, Messages::Icon::Exclamation);
        m_password->setFocus();
        return;
    }
    if (m_password->text() != m_repeat->text()) {
        Messages::show(this, title, Texts::Login::FirstAdminRepeatDiffers, Messages::Icon::Exclamation);
        // The repeat text is selected so the next keystroke replaces it.
        m_repeat->selectAll();
        m_repeat->setFocus();
        return;
    }
    UserAccounts::NewUser admin;
    admin.name = m_name->text();
    admin.password = m_password->text();
    // The first account gets the admin flag and all three record permissions.
    admin.admin = admin.enterWeight = admin.editRecord = admin.deleteRecord = true;
    // Journal::programActor() is the actor here, not a user account.
    const auto result = UserAccounts::add(m_connectionText, admin, Journal::programActor());
    if (!result) {
        // A full key range gets its own text; any other failure reads as a database error.
        const Said text = UserAccounts::isNoFreeKey(result.failure()) ? Said(UserAccounts::noFreeKeyText())
                                                                     : Said(Texts::Login::DatabaseError);
        Messages::show(this, Texts::Login::Error, text, Messages::Icon::Critical);
        return;
    }
    QDialog::accept();
}
