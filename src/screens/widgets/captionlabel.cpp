/*
 * Draws the label's text with left-to-right direction forced, keeping its alignment, palette and
 * enabled state.
 */
#include "screens/widgets/captionlabel.h"

#include <QPainter>
#include <QStyle>

void CaptionLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextForceLeftToRight, palette(),
                          isEnabled(), text(), foregroundRole());
}
