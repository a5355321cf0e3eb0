#include "mainwindow/frmmain.h"

#include "app/sessionstate.h"

#include <QLabel>

FrmMain::FrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("نرم افزار باسکول"));
    setLayoutDirection(Qt::RightToLeft);
    auto *welcome = new QLabel(QStringLiteral("کاربر: %1").arg(session().CurrentUserName), this);
    welcome->setAlignment(Qt::AlignCenter);
    setCentralWidget(welcome);
    resize(1024, 700);
}
