#pragma once

#include <QLabel>

// A caption written with its colon first (": نام کاربري") and drawn left to right,
// so that the colon stands after the words, next to the box it names.
class CaptionLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
};
