#pragma once

#include <QLabel>
#include <QPixmap>

// A picture that scales to the space it is given, keeping its proportions.
class PictureLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PictureLabel(const QPixmap &picture, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {100, 60}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPixmap m_picture;
};
