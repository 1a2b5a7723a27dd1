/*
 * A square child widget that is drawn as a translucent green disc with two inner rings and a
 * conical-gradient beam. The beam's angle is recomputed from the sweep source on every paint, and
 * RadarController repaints the widget on its timer. place centres it on the parent. Mouse presses
 * and Space, Return or Enter emit tapped and are consumed; other keys get QWidget's default
 * handling.
 */
#include "ui/map/RadarOverlay.h"

#include "fleet/RadarSearch.h"
#include "ui/frame/Accessibility.h"

#include <QConicalGradient>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace taxi {

RadarOverlay::RadarOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("RadarImage"));
    // Translucent, so the map remains visible around and through the disc.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Pressing the turning picture stops the search: it is named for that.
    setProperty(access::PictureProperty, QStringLiteral("RadarStop"));
    setCursor(Qt::PointingHandCursor);
    hide();
}

void RadarOverlay::place(int side)
{
    const QWidget *p = parentWidget();
    // With a 400×800 parent and a side of 360, the square sits at (20, 220).
    setGeometry(p->width() / 2 - side / 2, p->height() / 2 - side / 2, side, side);
}

void RadarOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 2-px inset keeps the 2-px rim pen from being clipped at the widget's edges.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    const QPointF centre = box.center();
    painter.setPen(QPen(QColor(0, 150, 60, 220), 2));
    painter.setBrush(QColor(0, 200, 80, 40));
    painter.drawEllipse(box);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 150, 60, 120), 1));
    for (double f : {0.33, 0.66})
        painter.drawEllipse(centre, box.width() / 2 * f, box.height() / 2 * f);
    // The beam: a bright edge fading behind it, clockwise.
    const qint64 ms = m_sweep ? m_sweep() : 0;
    // Qt measures angles anticlockwise from three o'clock, so 90 is twelve o'clock and subtracting
    // elapsed time turns the beam clockwise: halfway through a sweep the angle is -90, six
    // o'clock. Without a source, ms is 0 and the beam rests at twelve. The gradient fades
    // anticlockwise from the edge by 0.15, which is 54°, so the fade trails behind the moving
    // edge.
    const double angle = 90.0 - 360.0 * double(ms) / double(fleet::RadarSearch::SweepMs);
    QConicalGradient beam(centre, angle);
    beam.setColorAt(0.0, QColor(0, 230, 90, 170));
    beam.setColorAt(0.15, QColor(0, 230, 90, 0));
    beam.setColorAt(1.0, QColor(0, 230, 90, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(beam);
    painter.drawEllipse(box);
}

void RadarOverlay::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from reaching the widgets beneath.
    event->accept();
    Q_EMIT tapped();
}

void RadarOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace taxi
