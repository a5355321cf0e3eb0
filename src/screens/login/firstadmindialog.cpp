#include "screens/login/firstadmindialog.h"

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
    setWindowTitle(u"تعريف مدير سيستم"_s);
    setLayoutDirection(Qt::RightToLeft);

    auto *intro = new QLabel(u"اين نخستين اجراي برنامه است. نام و کلمه عبور (فقط عدد) مدير سيستم را وارد کنيد؛ "
                             "مدير سيستم همه مجوزها را دارد و کاربران ديگر را تعريف مي کند."_s,
                             this);
    intro->setWordWrap(true);

    m_name = new QLineEdit(this);
    m_name->setObjectName(u"Txt_Name"_s);
    m_name->setMaxLength(50);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"Txt_Password"_s);
    m_repeat = new QLineEdit(this);
    m_repeat->setObjectName(u"Txt_Repeat"_s);
    for (QLineEdit *edit : {m_password, m_repeat}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(8);
        edit->setLayoutDirection(Qt::LeftToRight);
        edit->setStyleSheet(u"lineedit-password-character: 42;"_s);
        DigitsOnlyFilter::install(edit);
    }

    auto *form = new QFormLayout;
    form->addRow(u"نام مدير سيستم"_s, m_name);
    form->addRow(u"کلمه عبور"_s, m_password);
    form->addRow(u"تکرار کلمه عبور"_s, m_repeat);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(u"ثبت"_s);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(u"Btn_Save"_s);
    buttons->button(QDialogButtonBox::Cancel)->setText(u"انصراف"_s);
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
    const QString title = u"توجه"_s;
    if (m_name->text().trimmed().isEmpty()) {
        Messages::show(this, title, u"لطفا نام مدير سيستم را وارد نماييد"_s, Messages::Icon::Exclamation);
        m_name->setFocus();
        return;
    }
    if (m_password->text().isEmpty()) {
        Messages::show(this, title, u"لطفا کلمه عبور را وارد نماييد"_s, Messages::Icon::Exclamation);
        m_password->setFocus();
        return;
    }
    if (m_password->text() != m_repeat->text()) {
        Messages::show(this, title, u"کلمه عبور و تکرار آن يکسان نيست"_s, Messages::Icon::Exclamation);
        m_repeat->selectAll();
        m_repeat->setFocus();
        return;
    }
    UserAccounts::NewUser admin;
    admin.name = m_name->text();
    admin.password = m_password->text();
    admin.admin = admin.enterWeight = admin.editRecord = admin.deleteRecord = true;
    const auto result = UserAccounts::add(m_connectionText, admin, Journal::programActor());
    if (!result) {
        const QString text = result.failure().text == UserAccounts::noFreeKeyText()
            ? UserAccounts::noFreeKeyText()
            : u"خطايي در اتصال به بانك اطلاعات صورت گرفته است "_s;
        Messages::show(this, u"خطا"_s, text, Messages::Icon::Critical);
        return;
    }
    QDialog::accept();
}
