#include "mapview/MapView.h"

#include <QPainter>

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

MapView::MapView(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , tiles_(network)
{
    connect(&tiles_, &TileManager::TileReady, this, [this] { Repaint(); });
    connect(&tiles_, &TileManager::TileTimedOut, this, &MapView::TileTimeout);
}

MapView::~MapView() = default;

void MapView::SetViewportSize(QSize size)
{
    size_ = size;
    ViewChanged(false);
}

void MapView::SetBlankColor(const QColor &color)
{
    blank_ = color;
    Repaint();
}

// ---- view ----------------------------------------------------------------------------------

void MapView::SetZoom(int zoom)
{
    zoom = std::clamp(zoom, minZoom_, maxZoom_);
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    ViewChanged(true);
}

void MapView::SetZoomRange(int minZoom, int maxZoom)
{
    minZoom_ = std::clamp(minZoom, LowestZoom, HighestZoom);
    maxZoom_ = std::clamp(maxZoom, minZoom_, HighestZoom);
    const int clamped = std::clamp(zoom_, minZoom_, maxZoom_);
    if (clamped != zoom_) {
        zoom_ = clamped;
        ViewChanged(true);
    }
}

void MapView::SetCenter(double lat, double lon)
{
    centre_ = LatLonToUnit(lat, lon);
    ViewChanged(false);
}

void MapView::Pan(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return;
    const double size = WorldSize(zoom_);
    centre_ = QPointF(std::clamp(centre_.x() + dx / size, 0.0, 1.0), std::clamp(centre_.y() + dy / size, 0.0, 1.0));
    ViewChanged(false);
}

void MapView::ZoomAround(QPointF screenPos, int zoom)
{
    zoom = std::clamp(zoom, minZoom_, maxZoom_);
    if (zoom == zoom_)
        return;
    const QPointF unitUnder = (QPointF(Origin()) + screenPos) / WorldSize(zoom_);
    const QPointF fromCentre = screenPos - QPointF(size_.width() / 2.0, size_.height() / 2.0);
    zoom_ = zoom;
    centre_ = unitUnder - fromCentre / WorldSize(zoom_);
    ViewChanged(true);
}

void MapView::FitBounds(GeoPoint southWest, GeoPoint northEast, int padding)
{
    const int zoom = FitZoom(southWest, northEast, size_, minZoom_, maxZoom_, padding);
    const QPointF a = LatLonToUnit(southWest.lat, southWest.lon);
    const QPointF b = LatLonToUnit(northEast.lat, northEast.lon);
    BeginUpdate();
    centre_ = (a + b) / 2.0;
    ViewChanged(false);
    SetZoom(zoom);
    EndUpdate();
}

QPointF MapView::LatLonToWorld(double lat, double lon) const
{
    return map::LatLonToWorld(lat, lon, zoom_);
}

QPointF MapView::LatLonToScreen(double lat, double lon) const
{
    return LatLonToWorld(lat, lon) - QPointF(Origin());
}

GeoPoint MapView::ScreenToLatLon(QPointF screen) const
{
    return WorldToLatLon(QPointF(Origin()) + screen, zoom_);
}

QPoint MapView::Origin() const
{
    // Whole pixels, so tiles and icons land on the pixel grid.
    return RoundPoint(centre_ * WorldSize(zoom_) - QPointF(size_.width() / 2.0, size_.height() / 2.0));
}

QPointF MapView::TopLeftWorld() const
{
    return QPointF(Origin());
}

void MapView::SetTopLeftWorld(QPointF world)
{
    centre_ = (world + QPointF(size_.width() / 2.0, size_.height() / 2.0)) / WorldSize(zoom_);
    ViewChanged(false);
}

GeoPoint MapView::SouthWest() const
{
    return ScreenToLatLon(QPointF(0, size_.height()));
}

GeoPoint MapView::NorthEast() const
{
    return ScreenToLatLon(QPointF(size_.width(), 0));
}

double MapView::MetresToPixels(double metres, double lat) const
{
    return map::MetresToPixels(metres, lat, zoom_);
}

void MapView::BeginUpdate()
{
    ++updateDepth_;
}

void MapView::EndUpdate()
{
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return;
    if (pendingZoom_)
        Q_EMIT ZoomChanged(zoom_);
    if (pendingBounds_)
        Q_EMIT BoundsChanged();
    if (pendingRepaint_)
        Q_EMIT RepaintNeeded();
    pendingZoom_ = pendingBounds_ = pendingRepaint_ = false;
}

void MapView::ViewChanged(bool zoomChanged)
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
    Q_EMIT RepaintNeeded();
}

void MapView::Repaint()
{
    if (updateDepth_ > 0)
        pendingRepaint_ = true;
    else
        Q_EMIT RepaintNeeded();
}

// ---- markers, points, lines -------------------------------------------------------------------

int MapView::AddMarker(double lat, double lon, const QPixmap &icon, QPoint anchor)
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

void MapView::RemoveMarker(int id)
{
    const auto it = markerIndex_.constFind(id);
    if (it == markerIndex_.cend())
        return;
    markers_.erase(markers_.begin() + it.value());
    markerIndex_.clear();
    for (int i = 0; i < int(markers_.size()); ++i)
        markerIndex_.insert(markers_[size_t(i)].id, i);
    MarkersChanged(true);
}

const MapMarker *MapView::Marker(int id) const
{
    const auto it = markerIndex_.constFind(id);
    return it == markerIndex_.cend() ? nullptr : &markers_[size_t(it.value())];
}

MapMarker *MapView::Find(int id)
{
    const auto it = markerIndex_.constFind(id);
    return it == markerIndex_.cend() ? nullptr : &markers_[size_t(it.value())];
}

void MapView::MarkersChanged(bool order)
{
    if (order)
        orderDirty_ = true;
    clusterInputDirty_ = true;
    Repaint();
}

void MapView::SetMarkerPosition(int id, double lat, double lon)
{
    if (MapMarker *m = Find(id)) {
        m->position = {lat, lon};
        m->unit = LatLonToUnit(lat, lon);
        MarkersChanged(false);
    }
}

void MapView::SetMarkerIcon(int id, const QPixmap &icon, QPoint anchor)
{
    if (MapMarker *m = Find(id)) {
        m->icon = icon;
        m->anchor = anchor;
        Repaint();
    }
}

void MapView::SetMarkerDescription(int id, const QString &description)
{
    if (MapMarker *m = Find(id)) {
        m->description = description;
        Repaint();
    }
}

void MapView::SetMarkerVisible(int id, bool visible)
{
    MapMarker *m = Find(id);
    if (m && m->visible != visible) {
        m->visible = visible;
        MarkersChanged(false);
    }
}

void MapView::SetMarkerClusterable(int id, bool clusterable)
{
    MapMarker *m = Find(id);
    if (m && m->clusterable != clusterable) {
        m->clusterable = clusterable;
        MarkersChanged(false);
    }
}

void MapView::SetMarkerClickable(int id, bool clickable)
{
    if (MapMarker *m = Find(id))
        m->clickable = clickable;
}

void MapView::SetMarkerDraggable(int id, bool draggable)
{
    if (MapMarker *m = Find(id))
        m->draggable = draggable;
}

void MapView::SetMarkerZOrder(int id, int zOrder)
{
    MapMarker *m = Find(id);
    if (m && m->zOrder != zOrder) {
        m->zOrder = zOrder;
        MarkersChanged(true);
    }
}

void MapView::SetMarkerAfterDraw(int id, MarkerDrawHook hook)
{
    if (MapMarker *m = Find(id)) {
        m->afterDraw = std::move(hook);
        Repaint();
    }
}

void MapView::SetClustering(bool on)
{
    if (clustering_ == on)
        return;
    clustering_ = on;
    Repaint();
}

void MapView::SetClusterCellSize(int pixels)
{
    cellSize_ = std::max(8, pixels);
    Repaint();
}

void MapView::SetClusterPainter(ClusterPainter painter)
{
    clusterPainter_ = std::move(painter);
    sprites_.clear();
    Repaint();
}

const ClusterSprite &MapView::Sprite(int count)
{
    auto it = sprites_.find(count);
    if (it == sprites_.end())
        it = sprites_.insert(count, clusterPainter_ ? clusterPainter_(count) : DefaultClusterSprite(count));
    return it.value();
}

int MapView::AddPoint(double lat, double lon, const QColor &color, int radius)
{
    points_.push_back({nextPointId_++, {lat, lon}, LatLonToUnit(lat, lon), color, radius});
    Repaint();
    return points_.back().id;
}

void MapView::RemovePoint(int id)
{
    std::erase_if(points_, [id](const MapPoint &p) { return p.id == id; });
    Repaint();
}

void MapView::ClearPoints()
{
    points_.clear();
    Repaint();
}

int MapView::AddLine(const QVector<GeoPoint> &points, const QColor &color, qreal weight, qreal opacity)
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

void MapView::RemoveLine(int id)
{
    std::erase_if(lines_, [id](const MapLine &l) { return l.id == id; });
    Repaint();
}

void MapView::ClearLines()
{
    lines_.clear();
    Repaint();
}

void MapView::SetAfterPaint(OverlayPainter painter)
{
    afterPaint_ = std::move(painter);
    Repaint();
}

// ---- layout and painting ---------------------------------------------------------------------

void MapView::LayOut(QPoint origin)
{
    items_.clear();
    const QRect view(0, 0, size_.width(), size_.height());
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
        ClusterGrid(clusterInput_, worldSize, QRectF(QPointF(origin), QSizeF(size_)), cellSize_, clusters_);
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

bool MapView::DrawFromParent(QPainter &painter, const TileId &tile, const QRect &target)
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

bool MapView::DrawFromChildren(QPainter &painter, const TileId &tile, const QRect &target)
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

void MapView::DrawTiles(QPainter &painter, QPoint origin)
{
    const QRect view(0, 0, size_.width(), size_.height());
    const int worldSize = int(WorldSize(zoom_));
    const QRect world(-origin, QSize(worldSize, worldSize));
    if (!world.contains(view))
        painter.fillRect(view, blank_);

    const TileRange range = VisibleTiles(QPointF(origin), size_, zoom_);
    if (range.IsEmpty())
        return;
    tiles_.Want(TilesNearestFirst(range, QPointF(origin) + QPointF(size_.width() / 2.0, size_.height() / 2.0)));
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

void MapView::Render(QPainter &painter)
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

MapView::Hit MapView::HitAt(QPoint pos)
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
    Hit hit;
    const int found = HitTest(boxes, pos);
    if (found >= 0) {
        const Item &item = items_[size_t(found)];
        if (!item.cluster) {
            hit.kind = Hit::Marker;
            hit.id = markers_[size_t(item.index)].id;
            return hit;
        }
        const Cluster &c = clusters_.clusters[size_t(item.index)];
        const std::span<const int> members = clusters_.Members(c);
        hit.kind = Hit::Cluster;
        hit.members.reserve(c.count);
        for (const int index : members)
            hit.members.push_back(markers_[size_t(index)].id);
        hit.id = c.count == 1 ? hit.members.front() : -1;
        hit.position = WorldToLatLon(c.world, zoom_);
        return hit;
    }
    // Points lie under the markers; the last drawn wins.
    const QPointF origin(Origin());
    const double worldSize = WorldSize(zoom_);
    for (int i = int(points_.size()) - 1; i >= 0; --i) {
        const MapPoint &p = points_[size_t(i)];
        const QPointF d = p.unit * worldSize - origin - QPointF(pos);
        const double r = std::max(p.radius, PointSlop);
        if (d.x() * d.x() + d.y() * d.y() <= r * r) {
            hit.kind = Hit::Point;
            hit.id = p.id;
            return hit;
        }
    }
    return hit;
}

} // namespace taxi::map
