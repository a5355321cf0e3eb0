/*
 * The settings tab where the logged-in user changes their own password. Every edit of the
 * old-password box goes to a PasswordRecogniser that holds the stored password, and its recognised
 * signal turns the box green and unlocks the new-password box and the save button. showUser loads
 * the name and the stored password from the shared user row, so typing means nothing until it has
 * run. Saving writes through AdminStore with the station's actor, rereads the row and hands the
 * recogniser the new stored password.
 */
#include "screens/admin/passwordtab.h"

#include "core/texts/admin.h"
#include "core/admin/adminstore.h"
#include "core/admin/passwordrecogniser.h"
#include "core/store/recordset.h"
#include "screens/admin/settingtab.h"
#include "screens/widgets/digitsonlyfilter.h"
#include "screens/widgets/messages.h"
#include "screens/widgets/namedwidgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PasswordTab::PasswordTab(Station &station, const User &user, RecordSet &userRow, QWidget *parent)
    : QWidget(parent), m_station(station), m_user(user), m_userRow(userRow)
{
    m_recogniser = new PasswordRecogniser(this);
    Lbl_karbar = namedLabel(this, "Lbl_karbar", {});
    QFont bold = Lbl_karbar->font();
    bold.setBold(true);
    Lbl_karbar->setFont(bold);

    // Every password box is masked, accepts digits only and lays out left to right, so the digits
    // read in typed order even in a right-to-left screen.
    auto makePassword = [this](const char *name, int maxLength) {
        auto *box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaxLength(maxLength);
        box->setEchoMode(QLineEdit::Password);
        box->setStyleSheet(u"lineedit-password-character: 42;"_s);
        box->setLayoutDirection(Qt::LeftToRight);
        box->setFixedWidth(200);
        DigitsOnlyFilter::install(box);
        return box;
    };
    // The old box takes up to 15 characters but the new one only 8, so a new password is at most 8
    // digits long.
    Txt_OldPass = makePassword("Txt_OldPass", 15);
    Txt_NewPass = makePassword("Txt_NewPass", 8);
    // Both the new box and the save button stay disabled until the recogniser reports a match.
    Txt_NewPass->setEnabled(false);
    Btn_NewPassSave = namedButton(this, "Btn_NewPassSave", Texts::Admin::SaveSettings.str(), SettingTab::buttonSize);
    Btn_NewPassSave->setEnabled(false);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(12);
    form->addRow(namedLabel(this, "Label1", Texts::Admin::UserNameCaption.str()), Lbl_karbar);
    form->addRow(namedLabel(this, "Label2", Texts::Admin::OldPasswordCaption.str()), Txt_OldPass);
    form->addRow(namedLabel(this, "Label3", Texts::Admin::NewPasswordCaption.str()), Txt_NewPass);
    auto *hint = namedLabel(this, "Lbl_PassHint",
                            Texts::Admin::PasswordHint.str());
    hint->setStyleSheet(u"color: #555;"_s);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addLayout(form);
    layout->addWidget(hint);
    layout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addWidget(Btn_NewPassSave);
    row->addStretch(1);
    layout->addLayout(row);

    // The tab never compares passwords itself; the recogniser judges each edit against the
    // password given by showUser or saveNewPassword.
    connect(Txt_OldPass, &QLineEdit::textChanged, m_recogniser, &PasswordRecogniser::typed);
    connect(m_recogniser, &PasswordRecogniser::recognised, this, &PasswordTab::passwordRecognised);
    connect(Btn_NewPassSave, &QPushButton::clicked, this, &PasswordTab::saveNewPassword);
}

void PasswordTab::showUser()
{
    Lbl_karbar->setText(m_user.CurrentUserName);
    m_recogniser->setStored(m_userRow.text(u"password"));
}

void PasswordTab::passwordRecognised()
{
    // setStyleSheet replaces the whole sheet, so the mask character is repeated here; without it
    // the box would lose that setting when it turns green.
    Txt_OldPass->setStyleSheet(u"lineedit-password-character: 42; background-color: rgb(128, 255, 128);"_s);
    Txt_NewPass->setEnabled(true);
    Btn_NewPassSave->setEnabled(true);
    Txt_NewPass->setFocus();
}

void PasswordTab::saveNewPassword()
{
    // An empty new password only shows a notice; nothing is written.
    if (Txt_NewPass->text().isEmpty()) {
        Messages::show(this, Texts::Admin::Notice, Texts::Admin::NewPasswordMissing,
                       Messages::Icon::Information);
        return;
    }
    // The actor is set on the row before the change, so the store can record who made it and from
    // which station.
    m_userRow.setActor(m_station.actor(m_user));
    const Result<void> changed = AdminStore::changePassword(m_userRow, Txt_NewPass->text());
    if (!changed) {
        qWarning("Settings screen: %s", qPrintable(changed.failure().logText()));
        Messages::show(this, Texts::Admin::Error, SettingTab::saidOf(changed.failure().text, {Texts::Admin::PasswordNotSaved}),
                       Messages::Icon::Critical);
        return;
    }
    // A failed reread is only logged, and the recogniser then gets whatever the row still holds.
    if (!m_userRow.refresh())
        qWarning("Settings screen: %s", qPrintable(m_userRow.errorString()));
    // Without this the recogniser would go on accepting the password that was just replaced.
    m_recogniser->setStored(m_userRow.text(u"password"));
    Messages::show(this, Texts::Admin::Notice, Texts::Admin::Saved, Messages::Icon::Information);
}
