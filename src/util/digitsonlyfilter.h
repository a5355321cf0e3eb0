#pragma once

#include <QObject>

class QLineEdit;

// Passes every key typed into a numeric box through NumberFilter::DigitsOnly, and
// keeps pasted text to digits too.
class DigitsOnlyFilter : public QObject
{
    Q_OBJECT

public:
    static void install(QLineEdit *edit);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
