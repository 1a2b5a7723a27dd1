#include "ui/map/MapWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>

namespace taxi::map {

namespace {

// Hard limits of the tile arithmetic (tile keys hold z < 32; world pixels must fit an int).
constexpr int LowestZoom = 0;
constexpr int HighestZoom = 22;
// How far up the pyramid a missing tile looks for a parent to scale.
constexpr int ParentLevels = 5;

QPoint RoundPoint(QPointF p)
{
    return {int(std::lround(p.x())), int(std::lround(p.y()))};
}

ClusterSprite DefaultClusterSprite(int count)
{
    const QString text = QString::number(count);
    constexpr int size = 36;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(0x20, 0x60, 0xC0));
    p.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(count >= 100 ? 11 : 13);
    p.setFont(font);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    p.end();
    return {pixmap, {size / 2, size / 2}};
}

} // namespace

MapWidget::MapWidget(QNetworkAccessManager *network, QWidget *parent)
    : QWidget(parent)
    , tiles_(network)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    longClick_.setSingleShot(true);
    longClick_.setInterval(DefaultLongClickMs);
    connect(&longClick_, &QTimer::timeout, this, [this] {
        if (!pressed_ || moved_)
            return;
        longFired_ = true;
        const GeoPoint at = ScreenToLatLon(pressPos_);
        Q_EMIT MapLongClick(pressPos_, at.lat, at.lon);
    });
    connect(&tiles_, &TileManager::TileReady, this, [this] { Repaint(); });
    connect(&tiles_, &TileManager::TileTimedOut, this, &MapWidget::TileTimeout);
}

MapWidget::~MapWidget() = default;

void MapWidget::SetBlankColor(const QColor &color)
{
    blank_ = color;
    Repaint();
}

// ---- view ----------------------------------------------------------------------------------

void MapWidget::SetZoom(int zoom)
{
    zoom = std::clamp(zoom, minZoom_, maxZoom_);
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    ViewChanged(true);
}

void MapWidget::SetZoomRange(int minZoom, int maxZoom)
{
    minZoom_ = std::clamp(minZoom, LowestZoom, HighestZoom);
    maxZoom_ = std::clamp(maxZoom, minZoom_, HighestZoom);
    const int clamped = std::clamp(zoom_, minZoom_, maxZoom_);
    if (clamped != zoom_) {
        zoom_ = clamped;
        ViewChanged(true);
    }
}

void MapWidget::SetCenter(double lat, double lon)
{
    centre_ = LatLonToUnit(lat, lon);
    ViewChanged(false);
}

void MapWidget::Pan(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return;
    const double size = WorldSize(zoom_);
    centre_ = QPointF(std::clamp(centre_.x() + dx / size, 0.0, 1.0), std::clamp(centre_.y() + dy / size, 0.0, 1.0));
    ViewChanged(false);
}

void MapWidget::ZoomAround(QPointF screenPos, int zoom)
{
    zoom = std::clamp(zoom, minZoom_, maxZoom_);
    if (zoom == zoom_)
        return;
    const QPointF unitUnder = (QPointF(Origin()) + screenPos) / WorldSize(zoom_);
    const QPointF fromCentre = screenPos - QPointF(width() / 2.0, height() / 2.0);
    zoom_ = zoom;
    centre_ = unitUnder - fromCentre / WorldSize(zoom_);
    ViewChanged(true);
}

void MapWidget::FitBounds(GeoPoint southWest, GeoPoint northEast, int padding)
{
    const int zoom = FitZoom(southWest, northEast, size(), minZoom_, maxZoom_, padding);
    const QPointF a = LatLonToUnit(southWest.lat, southWest.lon);
    const QPointF b = LatLonToUnit(northEast.lat, northEast.lon);
    BeginUpdate();
    centre_ = (a + b) / 2.0;
    ViewChanged(false);
    SetZoom(zoom);
    EndUpdate();
}

QPointF MapWidget::LatLonToWorld(double lat, double lon) const
{
    return map::LatLonToWorld(lat, lon, zoom_);
}

QPointF MapWidget::LatLonToScreen(double lat, double lon) const
{
    return LatLonToWorld(lat, lon) - QPointF(Origin());
}

GeoPoint MapWidget::ScreenToLatLon(QPointF screen) const
{
    return WorldToLatLon(QPointF(Origin()) + screen, zoom_);
}

QPoint MapWidget::Origin() const
{
    // Whole pixels, so tiles and icons land on the pixel grid.
    return RoundPoint(centre_ * WorldSize(zoom_) - QPointF(width() / 2.0, height() / 2.0));
}

QPointF MapWidget::TopLeftWorld() const
{
    return QPointF(Origin());
}

void MapWidget::SetTopLeftWorld(QPointF world)
{
    centre_ = (world + QPointF(width() / 2.0, height() / 2.0)) / WorldSize(zoom_);
    ViewChanged(false);
}

GeoPoint MapWidget::SouthWest() const
{
    return ScreenToLatLon(QPointF(0, height()));
}

GeoPoint MapWidget::NorthEast() const
{
    return ScreenToLatLon(QPointF(width(), 0));
}

double MapWidget::MetresToPixels(double metres, double lat) const
{
    return map::MetresToPixels(metres, lat, zoom_);
}

void MapWidget::BeginUpdate()
{
    ++updateDepth_;
}

void MapWidget::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    if (pendingZoom_)
        Q_EMIT ZoomChanged(zoom_);
    if (pendingBounds_)
        Q_EMIT BoundsChanged();
    if (pendingRepaint_)
        update();
    pendingZoom_ = pendingBounds_ = pendingRepaint_ = false;
}

void MapWidget::ViewChanged(bool zoomChanged)
{
    if (updateDepth_ > 0) {
        pendingBounds_ = true;
        pendingZoom_ = pendingZoom_ || zoomChanged;
        pendingRepaint_ = true;
        return;
    }
    if (zoomChanged)
        Q_EMIT ZoomChanged(zoom_);
    Q_EMIT BoundsChanged();
    update();
}

void MapWidget::Repaint()
{
    if (updateDepth_ > 0)
        pendingRepaint_ = true;
    else
        update();
}

// ---- markers, points, lines -------------------------------------------------------------------

int MapWidget::AddMarker(double lat, double lon, const QPixmap &icon, QPoint anchor)
{
    MapMarker m;
    m.id = nextMarkerId_++;
    m.position = {lat, lon};
    m.unit = LatLonToUnit(lat, lon);
    m.icon = icon;
    m.anchor = anchor;
    markerIndex_.insert(m.id, int(markers_.size()));
    markers_.push_back(std::move(m));
    MarkersChanged(true);
    return markers_.back().id;
}

void MapWidget::RemoveMarker(int id)
{
    const auto it = markerIndex_.constFind(id);
    if (it == markerIndex_.cend())
        return;
    markers_.erase(markers_.begin() + it.value());
    markerIndex_.clear();
    for (int i = 0; i < int(markers_.size()); ++i)
        markerIndex_.insert(markers_[size_t(i)].id, i);
    if (dragMarker_ == id)
        dragMarker_ = -1;
    MarkersChanged(true);
}

const MapMarker *MapWidget::Marker(int id) const
{
    const auto it = markerIndex_.constFind(id);
    return it == markerIndex_.cend() ? nullptr : &markers_[size_t(it.value())];
}

MapMarker *MapWidget::Find(int id)
{
    const auto it = markerIndex_.constFind(id);
    return it == markerIndex_.cend() ? nullptr : &markers_[size_t(it.value())];
}

void MapWidget::MarkersChanged(bool order)
{
    if (order)
        orderDirty_ = true;
    clusterInputDirty_ = true;
    Repaint();
}

void MapWidget::SetMarkerPosition(int id, double lat, double lon)
{
    if (MapMarker *m = Find(id)) {
        m->position = {lat, lon};
        m->unit = LatLonToUnit(lat, lon);
        MarkersChanged(false);
    }
}

void MapWidget::SetMarkerIcon(int id, const QPixmap &icon, QPoint anchor)
{
    if (MapMarker *m = Find(id)) {
        m->icon = icon;
        m->anchor = anchor;
        Repaint();
    }
}

void MapWidget::SetMarkerDescription(int id, const QString &description)
{
    if (MapMarker *m = Find(id)) {
        m->description = description;
        Repaint();
    }
}

void MapWidget::SetMarkerVisible(int id, bool visible)
{
    MapMarker *m = Find(id);
    if (m && m->visible != visible) {
        m->visible = visible;
        MarkersChanged(false);
    }
}

void MapWidget::SetMarkerClusterable(int id, bool clusterable)
{
    MapMarker *m = Find(id);
    if (m && m->clusterable != clusterable) {
        m->clusterable = clusterable;
        MarkersChanged(false);
    }
}

void MapWidget::SetMarkerClickable(int id, bool clickable)
{
    if (MapMarker *m = Find(id))
        m->clickable = clickable;
}

void MapWidget::SetMarkerDraggable(int id, bool draggable)
{
    if (MapMarker *m = Find(id))
        m->draggable = draggable;
}

void MapWidget::SetMarkerZOrder(int id, int zOrder)
{
    MapMarker *m = Find(id);
    if (m && m->zOrder != zOrder) {
        m->zOrder = zOrder;
        MarkersChanged(true);
    }
}

void MapWidget::SetMarkerAfterDraw(int id, MarkerDrawHook hook)
{
    if (MapMarker *m = Find(id)) {
        m->afterDraw = std::move(hook);
        Repaint();
    }
}

void MapWidget::SetClustering(bool on)
{
    if (clustering_ == on)
        return;
    clustering_ = on;
    Repaint();
}

void MapWidget::SetClusterCellSize(int pixels)
{
    cellSize_ = std::max(8, pixels);
    Repaint();
}

void MapWidget::SetClusterPainter(ClusterPainter painter)
{
    clusterPainter_ = std::move(painter);
    sprites_.clear();
    Repaint();
}

const ClusterSprite &MapWidget::Sprite(int count)
{
    auto it = sprites_.find(count);
    if (it == sprites_.end())
        it = sprites_.insert(count, clusterPainter_ ? clusterPainter_(count) : DefaultClusterSprite(count));
    return it.value();
}

int MapWidget::AddPoint(double lat, double lon, const QColor &color, int radius)
{
    points_.push_back({nextPointId_++, {lat, lon}, LatLonToUnit(lat, lon), color, radius});
    Repaint();
    return points_.back().id;
}

void MapWidget::RemovePoint(int id)
{
    std::erase_if(points_, [id](const MapPoint &p) { return p.id == id; });
    Repaint();
}

void MapWidget::ClearPoints()
{
    points_.clear();
    Repaint();
}

int MapWidget::AddLine(const QVector<GeoPoint> &points, const QColor &color, qreal weight, qreal opacity)
{
    MapLine line;
    line.id = nextLineId_++;
    line.color = color;
    line.weight = weight;
    line.opacity = opacity;
    line.unit.reserve(points.size());
    for (const GeoPoint &p : points)
        line.unit.push_back(LatLonToUnit(p.lat, p.lon));
    lines_.push_back(std::move(line));
    Repaint();
    return lines_.back().id;
}

void MapWidget::RemoveLine(int id)
{
    std::erase_if(lines_, [id](const MapLine &l) { return l.id == id; });
    Repaint();
}

void MapWidget::ClearLines()
{
    lines_.clear();
    Repaint();
}

void MapWidget::SetAfterPaint(OverlayPainter painter)
{
    afterPaint_ = std::move(painter);
    Repaint();
}

// ---- layout and painting ---------------------------------------------------------------------

void MapWidget::LayOut(QPoint origin)
{
    items_.clear();
    const QRect view(0, 0, width(), height());
    const double worldSize = WorldSize(zoom_);

    if (orderDirty_) {
        drawOrder_.resize(markers_.size());
        for (size_t i = 0; i < markers_.size(); ++i)
            drawOrder_[i] = int(i);
        std::stable_sort(drawOrder_.begin(), drawOrder_.end(),
                         [this](int a, int b) { return markers_[size_t(a)].zOrder < markers_[size_t(b)].zOrder; });
        orderDirty_ = false;
    }

    if (clustering_) {
        if (clusterInputDirty_) {
            clusterInput_.clear();
            for (size_t i = 0; i < markers_.size(); ++i) {
                const MapMarker &m = markers_[i];
                if (m.visible && m.clusterable)
                    clusterInput_.push_back({m.unit.x(), m.unit.y(), int(i)});
            }
            clusterInputDirty_ = false;
        }
        ClusterGrid(clusterInput_, worldSize, QRectF(QPointF(origin), QSizeF(size())), cellSize_, clusters_);
        for (size_t i = 0; i < clusters_.clusters.size(); ++i) {
            const Cluster &c = clusters_.clusters[i];
            const ClusterSprite &sprite = Sprite(c.count);
            const QRect box = AnchoredBox(RoundPoint(c.world) - origin, sprite.anchor,
                                          sprite.pixmap.deviceIndependentSize().toSize());
            if (box.intersects(view))
                items_.push_back({true, int(i), box, INT_MIN});
        }
    } else {
        clusters_.clusters.clear();
        clusters_.members.clear();
    }

    for (const int index : drawOrder_) {
        const MapMarker &m = markers_[size_t(index)];
        if (!m.visible || (clustering_ && m.clusterable))
            continue;
        const QPoint screen = RoundPoint(m.unit * worldSize) - origin;
        const QRect box = AnchoredBox(screen, m.anchor, m.icon.deviceIndependentSize().toSize());
        if (box.intersects(view))
            items_.push_back({false, index, box, m.zOrder});
    }
}

bool MapWidget::DrawFromParent(QPainter &painter, const TileId &tile, const QRect &target)
{
    for (int level = 1; level <= ParentLevels && level <= tile.z; ++level) {
        const TileId parent{tile.z - level, tile.x >> level, tile.y >> level};
        if (const QImage *image = tiles_.Tile(parent)) {
            const int part = TileSize >> level;
            const QRect source((tile.x - (parent.x << level)) * part, (tile.y - (parent.y << level)) * part, part,
                               part);
            painter.drawImage(target, *image, source);
            return true;
        }
    }
    return false;
}

bool MapWidget::DrawFromChildren(QPainter &painter, const TileId &tile, const QRect &target)
{
    if (tile.z + 1 > HighestZoom)
        return false;
    const QImage *children[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        children[i] = tiles_.Tile({tile.z + 1, tile.x * 2 + (i & 1), tile.y * 2 + (i >> 1)});
        any = any || children[i];
    }
    if (!any)
        return false;
    const int half = TileSize / 2;
    for (int i = 0; i < 4; ++i) {
        const QRect quarter(target.x() + (i & 1) * half, target.y() + (i >> 1) * half, half, half);
        if (children[i])
            painter.drawImage(quarter, *children[i]);
        else
            painter.fillRect(quarter, blank_);
    }
    return true;
}

void MapWidget::DrawTiles(QPainter &painter, QPoint origin)
{
    const QRect view(0, 0, width(), height());
    const int worldSize = int(WorldSize(zoom_));
    const QRect world(-origin, QSize(worldSize, worldSize));
    if (!world.contains(view))
        painter.fillRect(view, blank_);

    const TileRange range = VisibleTiles(QPointF(origin), size(), zoom_);
    if (range.IsEmpty())
        return;
    tiles_.Want(TilesNearestFirst(range, QPointF(origin) + QPointF(width() / 2.0, height() / 2.0)));
    for (int y = range.y0; y <= range.y1; ++y) {
        for (int x = range.x0; x <= range.x1; ++x) {
            const TileId tile{zoom_, x, y};
            const QRect target(x * TileSize - origin.x(), y * TileSize - origin.y(), TileSize, TileSize);
            if (const QImage *image = tiles_.Tile(tile))
                painter.drawImage(target.topLeft(), *image);
            else if (!DrawFromParent(painter, tile, target) && !DrawFromChildren(painter, tile, target))
                painter.fillRect(target, blank_);
        }
    }
}

void MapWidget::Render(QPainter &painter)
{
    const QPoint origin = Origin();
    const double worldSize = WorldSize(zoom_);
    DrawTiles(painter, origin);

    if (!lines_.empty() || !points_.empty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        for (const MapLine &line : lines_) {
            QPolygonF polygon;
            polygon.reserve(line.unit.size());
            for (const QPointF &u : line.unit)
                polygon.push_back(u * worldSize - QPointF(origin));
            painter.setOpacity(line.opacity);
            painter.setPen(QPen(line.color, line.weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(polygon);
        }
        painter.setOpacity(1.0);
        painter.setPen(Qt::NoPen);
        for (const MapPoint &p : points_) {
            painter.setBrush(p.color);
            painter.drawEllipse(p.unit * worldSize - QPointF(origin), p.radius, p.radius);
        }
        painter.restore();
    }

    LayOut(origin);
    // One saved state for all hooks: saving per marker costs more than drawing its icon.
    painter.save();
    for (const Item &item : items_) {
        if (item.cluster) {
            painter.drawPixmap(item.box.topLeft(), Sprite(clusters_.clusters[size_t(item.index)].count).pixmap);
            continue;
        }
        const MapMarker &m = markers_[size_t(item.index)];
        painter.drawPixmap(item.box.topLeft(), m.icon);
        if (m.afterDraw)
            m.afterDraw(painter, m, item.box);
    }
    painter.restore();

    if (afterPaint_) {
        painter.save();
        afterPaint_(painter);
        painter.restore();
    }
}

void MapWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Render(painter);
}

void MapWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ViewChanged(false);
}

// ---- events --------------------------------------------------------------------------------

MapWidget::Hit MapWidget::HitAt(QPoint pos)
{
    if (!hitTesting_)
        return {};
    LayOut(Origin());
    std::vector<HitBox> boxes;
    boxes.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
        const Item &item = items_[i];
        if (item.cluster || markers_[size_t(item.index)].clickable)
            boxes.push_back({int(i), item.box, item.zOrder});
    }
    const int found = HitTest(boxes, pos);
    if (found >= 0) {
        const Item &item = items_[size_t(found)];
        return {item.cluster ? 2 : 1, item.index};
    }
    // Points lie under the markers; the last drawn wins.
    const QPointF origin(Origin());
    const double worldSize = WorldSize(zoom_);
    for (int i = int(points_.size()) - 1; i >= 0; --i) {
        const MapPoint &p = points_[size_t(i)];
        const QPointF d = p.unit * worldSize - origin - QPointF(pos);
        const double r = std::max(p.radius, ClickSlop);
        if (d.x() * d.x() + d.y() * d.y() <= r * r)
            return {3, i};
    }
    return {};
}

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
    if (const Hit hit = HitAt(pos); hit.kind == 1 && markers_[size_t(hit.index)].draggable)
        dragMarker_ = markers_[size_t(hit.index)].id;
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

    const Hit hit = HitAt(pos);
    switch (hit.kind) {
    case 1:
        Q_EMIT MarkerClick(markers_[size_t(hit.index)].id);
        return;
    case 2: {
        const Cluster &c = clusters_.clusters[size_t(hit.index)];
        const std::span<const int> members = clusters_.Members(c);
        if (c.count == 1) {
            Q_EMIT MarkerClick(markers_[size_t(members[0])].id);
            return;
        }
        QVector<int> ids;
        ids.reserve(c.count);
        for (const int index : members)
            ids.push_back(markers_[size_t(index)].id);
        const GeoPoint at = WorldToLatLon(c.world, zoom_);
        Q_EMIT ClusterClick(ids, at.lat, at.lon);
        return;
    }
    case 3:
        Q_EMIT PointClick(points_[size_t(hit.index)].id);
        return;
    default: {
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
        ZoomAround(event->position(), zoom_ + steps);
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
