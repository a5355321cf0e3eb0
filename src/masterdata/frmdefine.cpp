#include "masterdata/frmdefine.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

FrmDefine::FrmDefine(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmDefine"_s);
    setWindowTitle(u"تعــــاريـــــف"_s);
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    XTab1 = new QTabWidget(this);
    XTab1->setObjectName(u"XTab1"_s);
    for (const QString &caption : {u"ثبت کالا"_s, u"ثبت مشتري"_s, u" ثبت راننده "_s, u" ثبت مبدا و مقصد "_s,
                                   u" ثبت وزن خالي بار "_s, u" ثبت نوع خودرو"_s})
        XTab1->addTab(new QWidget(XTab1), caption);
    layout->addWidget(XTab1);
}

void FrmDefine::selectTab(int index)
{
    XTab1->setCurrentIndex(index);
}
