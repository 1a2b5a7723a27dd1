/*
 * Turns the widget's Qt events into gestures on the MapView it owns, and passes on the view's
 * repaint, zoom, bounds and tile-timeout signals. A left press records where it started and which
 * draggable marker lies under it, then starts the single-shot long-click timer. Moves either pan
 * the map or drag that marker, and leaving the ClickSlop square turns the gesture into a drag and
 * stops the timer. A release ends the drag or, when there was neither a drag nor a long click,
 * hit-tests once and emits a single click signal. The press fields are shared by the three mouse
 * handlers and the timer's lambda.
 */
#include "ui/map/MapWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace taxi::map {

MapWidget::MapWidget(QNetworkAccessManager *network, QWidget *parent)
    : QWidget(parent)
    , m_view(new MapView(network, this))
{
    // The view's viewport and text font are set here because resize and font-change events only
    // keep them in step after construction.
    setFocusPolicy(Qt::StrongFocus);
    // Render paints the whole map at the widget's size, so Qt does not need to clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events then arrive only while a button is held, which is also the only time
    // mouseMoveEvent acts on them.
    setMouseTracking(false);
    m_view->SetViewportSize(size());
    m_view->SetTextFont(font());
    // qOverload picks the argument-less update() out of QWidget's overloads so the signal can
    // connect to it.
    connect(m_view, &MapView::RepaintNeeded, this, qOverload<>(&QWidget::update));
    connect(m_view, &MapView::ZoomChanged, this, &MapWidget::ZoomChanged);
    connect(m_view, &MapView::BoundsChanged, this, &MapWidget::BoundsChanged);
    connect(m_view, &MapView::TileTimeout, this, &MapWidget::TileTimeout);
    m_longClick.setSingleShot(true);
    m_longClick.setInterval(DefaultLongClickMs);
    // The long click fires only if the button is still down and the pointer has stayed inside
    // ClickSlop; m_longFired then stops the release from also reporting a click.
    connect(&m_longClick, &QTimer::timeout, this, [this] {
        if (!m_pressed || m_moved)
            return;
        m_longFired = true;
        const GeoPoint at = ScreenToLatLon(m_pressPos);
        Q_EMIT MapLongClick(m_pressPos, at.lat, at.lon);
    });
}

MapWidget::~MapWidget() = default;

// Every forwarder in the header goes through this call, so each one sees a viewport that matches
// size().
MapView &MapWidget::View() const
{
    // A hidden widget is resized without a resize event: the view follows on first use.
    if (m_view->ViewportSize() != size())
        m_view->SetViewportSize(size());
    return *m_view;
}

void MapWidget::RemoveMarker(int id)
{
    View().RemoveMarker(id);
    // Clearing the id means later moves pan the map instead of moving a removed marker, and the
    // release reports MapDragEnd rather than MarkerDragEnd.
    if (m_dragMarker == id)
        m_dragMarker = -1;
}

void MapWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Render(painter);
}

void MapWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view->SetViewportSize(size());
}

void MapWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // TextFontChanged is emitted only when the font really differs from the view's, so repeated
    // font events do not redraw map texts.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        if (font() != m_view->TextFont()) {
            m_view->SetTextFont(font());
            Q_EMIT TextFontChanged();
        }
    }
}

// ---- events --------------------------------------------------------------------------------

void MapWidget::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // A right press reports at once and leaves the left-button gesture state untouched.
    if (event->button() == Qt::RightButton) {
        const GeoPoint at = ScreenToLatLon(pos);
        Q_EMIT MapRightClick(pos, at.lat, at.lon);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_moved = false;
    m_longFired = false;
    // m_lastPos starts at the press point, so the first move's delta is measured from the press.
    m_pressPos = m_lastPos = pos;
    m_dragMarker = -1;
    // Only a hit on a single draggable marker starts a marker drag; clusters, points and empty map
    // pan instead.
    if (const MapView::Hit hit = View().HitAt(pos); hit.kind == MapView::Hit::Marker) {
        if (const MapMarker *m = Marker(hit.id); m && m->draggable)
            m_dragMarker = hit.id;
    }
    m_longClick.start();
    Q_EMIT MapMouseDown(pos);
}

void MapWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const QPoint pos = event->position().toPoint();
    const QPoint delta = pos - m_lastPos;
    m_lastPos = pos;
    const QPoint fromPress = pos - m_pressPos;
    // Each axis is checked on its own: a move of (3, 6) from the press becomes a drag because 6 >
    // 5, while (5, 5) is still a click.
    if (!m_moved && (std::abs(fromPress.x()) > ClickSlop || std::abs(fromPress.y()) > ClickSlop)) {
        m_moved = true;
        m_longClick.stop();
    }
    // A move back to the same pixel has nothing to pan or drag.
    if (delta.isNull())
        return;
    // Marker drags return early, so the Pan below runs for presses on empty map, clusters, points
    // and markers that cannot be dragged.
    if (m_dragMarker >= 0) {
        if (const MapMarker *m = Marker(m_dragMarker)) {
            // The marker moves by the pointer's screen delta and is converted back to lat/lon, so
            // it keeps its offset from the pointer rather than jumping to it.
            const QPointF screen = LatLonToScreen(m->position.lat, m->position.lon) + QPointF(delta);
            const GeoPoint at = ScreenToLatLon(screen);
            SetMarkerPosition(m_dragMarker, at.lat, at.lon);
            Q_EMIT MarkerDrag(m_dragMarker);
        }
        return;
    }
    // The map follows the pointer from the first pixel; ClickSlop only decides click or drag.
    Pan(-delta.x(), -delta.y());
    Q_EMIT MapDrag();
}

void MapWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    m_longClick.stop();
    const QPoint pos = event->position().toPoint();
    const bool wasDrag = m_moved;
    // The dragged id is copied and the field reset before any signal is emitted, so a handler that
    // starts another gesture sees a clean state.
    const int draggedMarker = m_dragMarker;
    m_dragMarker = -1;
    if (wasDrag) {
        if (draggedMarker >= 0)
            Q_EMIT MarkerDragEnd(draggedMarker);
        else
            Q_EMIT MapDragEnd();
    }
    // MapMouseUp comes for every left release, after any drag-end signal and before any click
    // signal.
    Q_EMIT MapMouseUp(pos);
    // A drag or a long click uses up the tap: no click signal follows.
    if (wasDrag || m_longFired)
        return;

    const MapView::Hit hit = View().HitAt(pos);
    switch (hit.kind) {
    case MapView::Hit::Marker:
        Q_EMIT MarkerClick(hit.id);
        return;
    case MapView::Hit::Cluster:
        // A cluster holding a single marker reports MarkerClick, as if that marker had been tapped
        // directly.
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
    // Wheel deltas add up in units of 120 per notch, so small touchpad deltas such as 40 + 40 + 40
    // make one zoom step; -130 gives steps -1 and leaves a remainder of -10.
    m_wheelAccum += event->angleDelta().y();
    const int steps = m_wheelAccum / 120;
    if (steps != 0) {
        m_wheelAccum -= steps * 120;
        ZoomAround(event->position(), Zoom() + steps);
    }
    event->accept();
}

void MapWidget::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeated presses are forwarded too, whereas key-up is reported only once per physical
    // release.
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
