#pragma once

#include <QColor>
#include <QPixmap>
#include <QPushButton>

// The live weight in large digits on a dark panel. Painted by hand: it is redrawn up
// to 30 times a second, and a style sheet's painting costs many times more.
class WeightDisplay : public QPushButton
{
    Q_OBJECT

public:
    explicit WeightDisplay(QWidget *parent = nullptr);

    void setDigitsColour(const QColor &colour);
    QColor digitsColour() const { return m_digits; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_digits{0x7C, 0xFC, 0x8A};
    QPixmap m_panel;
};
