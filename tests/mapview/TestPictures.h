#pragma once

// Marker pictures for the map view's tests.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace taxi::map::test {

// A 24x24 picture: a transparent margin, an antialiased round body and, when `hole`, a
// transparent square in its middle.
inline QPixmap Picture(const QColor &colour, bool hole = false)
{
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawRoundedRect(QRectF(2.5, 1.5, 19, 21), 5, 5);
    if (hole) {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(QRect(9, 9, 6, 6), Qt::transparent);
    }
    p.end();
    return QPixmap::fromImage(image);
}

} // namespace taxi::map::test
