/*
 * Help dialog with one button per entry in pages, each opening its page file through
 * Shell::openHelpPage, followed by a close button. The buttons appear in the order of the table.
 */
#include "screens/mainwindow/frmhelp.h"

#include "core/texts/main.h"
#include "screens/widgets/shell.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// Each entry holds a button object name, caption words and a page file name.
const FrmHelp::Page FrmHelp::pages[5] = {
    {"Btn_Help1", Texts::Main::HelpSettings.words, "Setting.htm"},
    {"Btn_Help2", Texts::Main::HelpNewTicket.words, "NewGhabz.htm"},
    {"Btn_Help3", Texts::Main::HelpDefine.words, "Define.htm"},
    {"Btn_Help4", Texts::Main::MenuReports.words, "Reports.htm"},
    {"Btn_Help5", Texts::Main::HelpAddIndicator.words, "AddIndicator.htm"},
};

FrmHelp::FrmHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"FrmHelp"_s);
    setWindowTitle(Texts::Main::HelpTitle.str());
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->setContentsMargins(24, 18, 24, 18);
    auto *intro = new QLabel(Texts::Main::HelpIntro.str(), this);
    layout->addWidget(intro);
    for (const Page &page : pages) {
        // Captions are UTF-16 words, while object and file names are Latin-1 strings.
        auto *button = new QPushButton(QString::fromUtf16(page.caption), this);
        button->setObjectName(QString::fromLatin1(page.button));
        button->setMinimumHeight(34);
        button->setAutoDefault(false);
        const QString file = QString::fromLatin1(page.file);
        // Each button captures its own file name by value.
        connect(button, &QPushButton::clicked, this, [this, file] { Shell::openHelpPage(file, this); });
        layout->addWidget(button);
    }
    layout->addSpacing(6);
    auto *close = new QPushButton(Texts::Main::MenuExit.str(), this);
    close->setObjectName(u"Btn_Exit"_s);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
    setMinimumWidth(320);
}
