#pragma once

#include <QObject>

class QLineEdit;
class QWidget;

// Passes every key typed into a numeric box through NumberFilter::DigitsOnly, and
// keeps pasted text to digits too. Persian and Arabic-Indic digits, typed or
// pasted, go into the box as the digits 0..9.
class DigitsOnlyFilter : public QObject
{
    Q_OBJECT

public:
    static void install(QLineEdit *edit);
    // Keys only, for a box with an input mask (whose own separators a validator
    // would refuse) or a spin box: local digits typed become 0..9, other characters
    // are dropped.
    static void installOnKeys(QWidget *box);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
