#pragma once

#include <QDialog>

template<typename T>
class Setting;

// The program's name, version and build (as --version names it), and the maker's web address.
class FrmAbout : public QDialog
{
    Q_OBJECT

public:
    // `sealing` says who seals the books (Station::sealStanding).
    explicit FrmAbout(const QString &sealing, QWidget *parent = nullptr);

    static const Setting<QString> &makerAddress;
};
