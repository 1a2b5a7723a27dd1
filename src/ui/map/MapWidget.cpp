#include "ui/map/MapWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace taxi::map {

MapWidget::MapWidget(QNetworkAccessManager *network, QWidget *parent)
    : QWidget(parent)
    , view_(new MapView(network, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    view_->SetViewportSize(size());
    connect(view_, &MapView::RepaintNeeded, this, qOverload<>(&QWidget::update));
    connect(view_, &MapView::ZoomChanged, this, &MapWidget::ZoomChanged);
    connect(view_, &MapView::BoundsChanged, this, &MapWidget::BoundsChanged);
    connect(view_, &MapView::TileTimeout, this, &MapWidget::TileTimeout);
    longClick_.setSingleShot(true);
    longClick_.setInterval(DefaultLongClickMs);
    connect(&longClick_, &QTimer::timeout, this, [this] {
        if (!pressed_ || moved_)
            return;
        longFired_ = true;
        const GeoPoint at = ScreenToLatLon(pressPos_);
        Q_EMIT MapLongClick(pressPos_, at.lat, at.lon);
    });
}

MapWidget::~MapWidget() = default;

MapView &MapWidget::View() const
{
    // A hidden widget is resized without a resize event: the view follows on first use.
    if (view_->ViewportSize() != size())
        view_->SetViewportSize(size());
    return *view_;
}

void MapWidget::RemoveMarker(int id)
{
    View().RemoveMarker(id);
    if (dragMarker_ == id)
        dragMarker_ = -1;
}

void MapWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Render(painter);
}

void MapWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    view_->SetViewportSize(size());
}

// ---- events --------------------------------------------------------------------------------

void MapWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        const GeoPoint at = ScreenToLatLon(pos);
        Q_EMIT MapRightClick(pos, at.lat, at.lon);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    moved_ = false;
    longFired_ = false;
    pressPos_ = lastPos_ = pos;
    dragMarker_ = -1;
    if (const MapView::Hit hit = View().HitAt(pos); hit.kind == MapView::Hit::Marker) {
        if (const MapMarker *m = Marker(hit.id); m && m->draggable)
            dragMarker_ = hit.id;
    }
    longClick_.start();
    Q_EMIT MapMouseDown(pos);
}

void MapWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_)
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint delta = pos - lastPos_;
    lastPos_ = pos;
    const QPoint fromPress = pos - pressPos_;
    if (!moved_ && (std::abs(fromPress.x()) > ClickSlop || std::abs(fromPress.y()) > ClickSlop)) {
        moved_ = true;
        longClick_.stop();
    }
    if (delta.isNull())
        return;
    if (dragMarker_ >= 0) {
        if (const MapMarker *m = Marker(dragMarker_)) {
            const QPointF screen = LatLonToScreen(m->position.lat, m->position.lon) + QPointF(delta);
            const GeoPoint at = ScreenToLatLon(screen);
            SetMarkerPosition(dragMarker_, at.lat, at.lon);
            Q_EMIT MarkerDrag(dragMarker_);
        }
        return;
    }
    // The map follows the pointer from the first pixel; ClickSlop only decides click or drag.
    Pan(-delta.x(), -delta.y());
    Q_EMIT MapDrag();
}

void MapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    longClick_.stop();
    const QPoint pos = event->position().toPoint();
    const bool wasDrag = moved_;
    const int draggedMarker = dragMarker_;
    dragMarker_ = -1;
    if (wasDrag) {
        if (draggedMarker >= 0)
            Q_EMIT MarkerDragEnd(draggedMarker);
        else
            Q_EMIT MapDragEnd();
    }
    Q_EMIT MapMouseUp(pos);
    if (wasDrag || longFired_)
        return;

    const MapView::Hit hit = View().HitAt(pos);
    switch (hit.kind) {
    case MapView::Hit::Marker:
        Q_EMIT MarkerClick(hit.id);
        return;
    case MapView::Hit::Cluster:
        if (hit.members.size() == 1)
            Q_EMIT MarkerClick(hit.id);
        else
            Q_EMIT ClusterClick(hit.members, hit.position.lat, hit.position.lon);
        return;
    case MapView::Hit::Point:
        Q_EMIT PointClick(hit.id);
        return;
    case MapView::Hit::None: {
        const GeoPoint at = ScreenToLatLon(pos);
        Q_EMIT MapClick(pos, at.lat, at.lon);
    }
    }
}

void MapWidget::wheelEvent(QWheelEvent *event)
{
    wheelAccum_ += event->angleDelta().y();
    const int steps = wheelAccum_ / 120;
    if (steps != 0) {
        wheelAccum_ -= steps * 120;
        ZoomAround(event->position(), Zoom() + steps);
    }
    event->accept();
}

void MapWidget::keyPressEvent(QKeyEvent *event)
{
    Q_EMIT MapKeyDown(event->key(), event->text());
    event->accept();
}

void MapWidget::keyReleaseEvent(QKeyEvent *event)
{
    if (!event->isAutoRepeat())
        Q_EMIT MapKeyUp(event->key(), event->text());
    event->accept();
}

} // namespace taxi::map
