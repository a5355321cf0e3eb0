#include "screens/widgets/weightdisplay.h"

#include <QPainter>

WeightDisplay::WeightDisplay(QWidget *parent) : QPushButton(parent) { }

void WeightDisplay::setDigitsColour(const QColor &colour)
{
    if (colour == m_digits)
        return;
    m_digits = colour;
    update();
}

void WeightDisplay::paintEvent(QPaintEvent *)
{
    // The rounded panel is drawn once for its size: filling it anew on every weight
    // cost more than all the rest of the screen's work.
    const qreal ratio = devicePixelRatioF();
    if (m_panel.size() != size() * ratio || m_panel.devicePixelRatio() != ratio) {
        m_panel = QPixmap(size() * ratio);
        m_panel.setDevicePixelRatio(ratio);
        m_panel.fill(Qt::transparent);
        QPainter panel(&m_panel);
        panel.setRenderHint(QPainter::Antialiasing);
        panel.setPen(QPen(QColor(0x3d, 0x5a, 0x46), 2));
        panel.setBrush(QColor(0x10, 0x26, 0x1a));
        panel.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_panel);
    painter.setPen(m_digits);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
