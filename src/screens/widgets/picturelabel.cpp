/*
 * Keeps the original pixmap and on each resize shows a smoothly scaled copy fitting the contents
 * rect with its aspect kept.
 */
#include "screens/widgets/picturelabel.h"

PictureLabel::PictureLabel(const QPixmap &picture, QWidget *parent) : QLabel(parent), m_picture(picture)
{
    setAlignment(Qt::AlignCenter);
    // Ignored lets the layout shrink the label below the picture's size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

QSize PictureLabel::sizeHint() const
{
    return m_picture.isNull() ? QSize(400, 240) : m_picture.size();
}

void PictureLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    if (!m_picture.isNull())
        setPixmap(m_picture.scaled(contentsRect().size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
