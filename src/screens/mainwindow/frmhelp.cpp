#include "screens/mainwindow/frmhelp.h"

#include "screens/widgets/shell.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const FrmHelp::Page FrmHelp::pages[5] = {
    {"Btn_Help1", u"تنظيمات برنامه", "Setting.htm"},
    {"Btn_Help2", u"ثبت قبض جديد", "NewGhabz.htm"},
    {"Btn_Help3", u"تعريف اطلاعات پايه", "Define.htm"},
    {"Btn_Help4", u"گزارشات", "Reports.htm"},
    {"Btn_Help5", u"اضافه نمودن نمايشگر", "AddIndicator.htm"},
};

FrmHelp::FrmHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmHelp"_s);
    setWindowTitle(u"فرم راهنما"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(24, 18, 24, 18);
    auto *intro = new QLabel(u"راهنماي هر بخش از برنامه را انتخاب کنيد:"_s, this);
    layout->addWidget(intro);
    for (const Page &page : pages) {
        auto *button = new QPushButton(QString::fromUtf16(page.caption), this);
        button->setObjectName(QString::fromLatin1(page.button));
        button->setMinimumHeight(34);
        button->setAutoDefault(false);
        const QString file = QString::fromLatin1(page.file);
        connect(button, &QPushButton::clicked, this, [this, file] { Shell::openHelpPage(file, this); });
        layout->addWidget(button);
    }
    layout->addSpacing(6);
    auto *close = new QPushButton(u"خروج"_s, this);
    close->setObjectName(u"Btn_Exit"_s);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
    setMinimumWidth(320);
}
