#include "tickets/frmnew.h"

#include "app/sessionstate.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The weighing cycle itself is not in this release yet: the form tells which ticket
// it was opened for, so the menu is not a dead end.
FrmNew::FrmNew(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmNew"_s);
    setWindowTitle(u"فرم ثبت قبض"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    const QString text = session().OpenExistingTicket
        ? u"قبض شماره %1 انتخاب شده است. ثبت و ويرايش قبض در نسخه بعدي برنامه فعال مي شود."_s.arg(session().SelectedTicketId)
        : u"ثبت قبض جديد در نسخه بعدي برنامه فعال مي شود."_s;
    layout->addWidget(new QLabel(text, this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(u"خروج"_s);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
