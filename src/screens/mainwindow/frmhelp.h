#pragma once

#include <QDialog>

// Opens the help pages of the Help folder.
class FrmHelp : public QDialog
{
    Q_OBJECT

public:
    explicit FrmHelp(QWidget *parent = nullptr);

    struct Page
    {
        const char *button;
        const char16_t *caption;
        const char *file;
    };
    static const Page pages[5];
};
