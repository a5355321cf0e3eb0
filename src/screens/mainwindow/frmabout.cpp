/*
 * About dialog that stacks the picture, the program's name and version, the selectable build
 * identity, the sealing text it is given, a link button to the maker's address and a close button.
 * makerAddress is an alias of Identity::makerAddress. It is read once while the dialog is built,
 * so the button text and the opened address always agree.
 */
#include "screens/mainwindow/frmabout.h"

#include "core/config/identity.h"
#include "core/config/settings.h"
#include "core/texts/main.h"
#include "screens/widgets/shell.h"
#include "screens/widgets/pictures.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

const Setting<QString> &FrmAbout::makerAddress = Identity::makerAddress;

FrmAbout::FrmAbout(const QString &sealing, QWidget *parent) : QDialog(parent)
{
    // Called before the picture is read from its resource path below.
    initPictures();
    setObjectName(u"FrmAbout"_s);
    setWindowTitle(Texts::Main::AboutTitle.str());
    setLayoutDirection(Qt::RightToLeft);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    layout->setSpacing(10);

    auto *picture = new QLabel(this);
    picture->setObjectName(u"Img_About"_s);
    // Scaled to fit 160 by 160 while keeping the picture's aspect ratio.
    picture->setPixmap(QPixmap(u":/pictures/about.png"_s).scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);

    auto *name = new QLabel(Texts::Main::WindowTitle.str(), this);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto *version = new QLabel(Texts::Main::Version.str() + Identity::version(), this);
    version->setObjectName(u"Lbl_Version"_s);
    version->setAlignment(Qt::AlignCenter);
    layout->addWidget(version);
    // The build as --version names it, for an inspector to copy and compare.
    auto *identity = new QLabel(Identity::text(), this);
    identity->setObjectName(u"Lbl_Identity"_s);
    identity->setAlignment(Qt::AlignCenter);
    // The identity stays left to right in this right-to-left dialog. It is plain text, never
    // markup, and selectable so it can be copied.
    identity->setLayoutDirection(Qt::LeftToRight);
    identity->setTextFormat(Qt::PlainText);
    identity->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    identity->setCursor(Qt::IBeamCursor);
    QFont small = identity->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    identity->setFont(small);
    identity->setStyleSheet(u"color: #555555;"_s);
    layout->addWidget(identity);

    // The sealing text wraps within 420 pixels instead of widening the dialog.
    auto *seal = new QLabel(sealing, this);
    seal->setObjectName(u"Lbl_Seal"_s);
    seal->setAlignment(Qt::AlignCenter);
    seal->setWordWrap(true);
    seal->setMaximumWidth(420);
    layout->addWidget(seal);

    // The lambda captures this copy, so the button opens exactly the address it shows.
    const QString address = makerAddress.value();
    auto *web = new QPushButton(address, this);
    web->setObjectName(u"Btn_Web"_s);
    web->setLayoutDirection(Qt::LeftToRight);
    web->setFlat(true);
    web->setCursor(Qt::PointingHandCursor);
    web->setStyleSheet(u"color: #1a5fb4; text-decoration: underline;"_s);
    connect(web, &QPushButton::clicked, this, [address] { Shell::open(QUrl(address)); });
    layout->addWidget(web);

    auto *close = new QPushButton(Texts::Main::MenuExit.str(), this);
    close->setObjectName(u"Btn_exit"_s);
    // Not auto-default, so focus alone does not make Enter close the dialog.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close);
}
