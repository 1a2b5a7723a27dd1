/*
 * Holds the view (centre in unit-square coordinates, zoom, viewport size) together with markers,
 * points and lines, and turns them into a painted frame. Setters change state and then call
 * ViewChanged, MarkersChanged or Repaint. These emit signals at once or, between BeginUpdate and
 * EndUpdate, note them so the outermost EndUpdate emits each only once. Render lays out the
 * markers and clusters in view and builds a FramePlan of tiles, lines, dots and pictures for
 * m_painter. It chooses labels with a LabelPlacer between m_painter's Begin and End, and then
 * draws labels, hooks and the overlay. HitAt lays out again and picks the topmost item under a
 * point.
 */
#include "mapview/MapView.h"

#include "mapview/Contrast.h"
#include "mapview/FontScale.h"

#include <QElapsedTimer>
#include <QFontMetrics>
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
    // lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    return {int(std::lround(p.x())), int(std::lround(p.y()))};
}

ClusterSprite DefaultClusterSprite(int count, const QFont &base)
{
    const QString text = QString::number(count);
    constexpr int size = 36;
    QFont font = DesignFont(base, count >= 100 ? 11 : 13);
    font.setBold(true);
    // White on the blue bubble: 6.0:1.
    const TextColours colours = ReadableColours(Qt::white, QColor(0x20, 0x60, 0xC0), NormalTextContrast);
    // The bubble is at least 36 pixels and grows to fit its text with 8 pixels to spare; the
    // pixmap stays square.
    const int side = std::max(size, QFontMetrics(font).horizontalAdvance(text) + 8);
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colours.text, 2));
    p.setBrush(colours.plate);
    // Inset by one pixel so the 2-pixel pen is not cut off at the pixmap's edge.
    p.drawEllipse(QRectF(1, 1, side - 2, side - 2));
    p.setFont(font);
    p.drawText(QRect(0, 0, side, side), Qt::AlignCenter, text);
    p.end();
    // Anchored at the centre; no separate label picture, so Render places no count label for
    // default sprites.
    return {pixmap, {side / 2, side / 2}, {}, {}};
}

// The tiles a view of `range` may show next: one ring around it and the level above.
QVector<TileId> Neighbourhood(const TileRange &range, int zoom)
{
    QVector<TileId> out;
    // The highest tile index at this zoom: at zoom 3 tiles run 0..7.
    const int last = (1 << zoom) - 1;
    for (int y = range.y0 - 1; y <= range.y1 + 1; ++y) {
        for (int x = range.x0 - 1; x <= range.x1 + 1; ++x) {
            const bool inside = x >= range.x0 && x <= range.x1 && y >= range.y0 && y <= range.y1;
            // Only the ring: tiles inside the range are already wanted, and those beyond the
            // world's edge do not exist.
            if (!inside && x >= 0 && y >= 0 && x <= last && y <= last)
                out.push_back({zoom, x, y});
        }
    }
    if (zoom > 0) {
        // Shifting a child's index right by one gives its parent's, so the range at the level
        // above is covered once.
        for (int y = range.y0 >> 1; y <= range.y1 >> 1; ++y)
            for (int x = range.x0 >> 1; x <= range.x1 >> 1; ++x)
                out.push_back({zoom - 1, x, y});
    }
    return out;
}

} // namespace

MapView::MapView(QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_tiles(network)
{
    // Any tile that arrives asks for a repaint, which can then use it.
    connect(&m_tiles, &TileManager::TileReady, this, [this] { Repaint(); });
    connect(&m_tiles, &TileManager::TileTimedOut, this, &MapView::TileTimeout);
}

MapView::~MapView() = default;

void MapView::SetViewportSize(QSize size)
{
    m_size = size;
    // A size change moves the bounds but not the zoom.
    ViewChanged(false);
}

void MapView::SetBlankColor(const QColor &color)
{
    m_blank = color;
    Repaint();
}

// ---- view ----------------------------------------------------------------------------------

void MapView::SetZoom(int zoom)
{
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    if (zoom == m_zoom)
        return;
    m_zoom = zoom;
    ViewChanged(true);
}

void MapView::SetZoomRange(int minZoom, int maxZoom)
{
    // The lower bound is clamped first so the upper one can never fall below it.
    m_minZoom = std::clamp(minZoom, LowestZoom, HighestZoom);
    m_maxZoom = std::clamp(maxZoom, m_minZoom, HighestZoom);
    const int clamped = std::clamp(m_zoom, m_minZoom, m_maxZoom);
    if (clamped != m_zoom) {
        m_zoom = clamped;
        ViewChanged(true);
    }
}

void MapView::SetCenter(double lat, double lon)
{
    m_centre = LatLonToUnit(lat, lon);
    ViewChanged(false);
}

void MapView::Pan(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return;
    const double size = WorldSize(m_zoom);
    // dx and dy are screen pixels at the current zoom, turned into unit distance; the clamp keeps
    // the centre on the world.
    m_centre = QPointF(std::clamp(m_centre.x() + dx / size, 0.0, 1.0), std::clamp(m_centre.y() + dy / size, 0.0, 1.0));
    ViewChanged(false);
}

void MapView::ZoomAround(QPointF screenPos, int zoom)
{
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    if (zoom == m_zoom)
        return;
    // The unit-square point under screenPos at the old zoom.
    const QPointF unitUnder = (QPointF(Origin()) + screenPos) / WorldSize(m_zoom);
    const QPointF fromCentre = screenPos - QPointF(m_size.width() / 2.0, m_size.height() / 2.0);
    m_zoom = zoom;
    // Places the centre so that same point stays under screenPos at the new zoom: 100 pixels right
    // of the middle, the centre moves 100 / WorldSize(new zoom) left of that point.
    m_centre = unitUnder - fromCentre / WorldSize(m_zoom);
    ViewChanged(true);
}

void MapView::FitBounds(GeoPoint southWest, GeoPoint northEast, int padding)
{
    const QRect free = FreeArea();
    const int zoom = FitZoom(southWest, northEast, free.size(), m_minZoom, m_maxZoom, padding);
    const QPointF a = LatLonToUnit(southWest.lat, southWest.lon);
    const QPointF b = LatLonToUnit(northEast.lat, northEast.lon);
    // SetZoom and the centre change below then emit their signals once, at EndUpdate.
    BeginUpdate();
    SetZoom(zoom);
    // The box's middle goes to the free area's middle.
    const QPointF offset = QRectF(free).center() - QPointF(m_size.width() / 2.0, m_size.height() / 2.0);
    // With a panel over the top 100 rows of an 800-row view, the free area's middle is 49.5 rows
    // below the view's, so the centre moves that far north and the box's middle shows 49.5 rows
    // below the screen's middle.
    m_centre = (a + b) / 2.0 - offset / WorldSize(m_zoom);
    ViewChanged(false);
    EndUpdate();
}

std::vector<QRect> MapView::DrawnLabels() const
{
    std::vector<QRect> drawn;
    drawn.reserve(m_markerLabels.size() + m_clusterLabels.size());
    for (const MarkerLabel &label : m_markerLabels)
        drawn.emplace_back(label.at, label.picture.deviceIndependentSize().toSize());
    for (const ClusterLabel &label : m_clusterLabels)
        drawn.emplace_back(label.at, label.size);
    return drawn;
}

void MapView::SetCoveredAreas(std::vector<QRect> areas)
{
    // An unchanged list causes no repaint.
    if (areas == m_covered)
        return;
    m_covered = std::move(areas);
    Repaint();
}

QRect MapView::FreeArea() const
{
    const QRect view(QPoint(0, 0), m_size);
    int top = view.top();
    int bottom = view.bottom();
    // What stands in the upper third covers a band along the top, what stands in the lower
    // third one along the bottom; a panel in the middle leaves the bands as they are.
    for (const QRect &area : m_covered) {
        const QRect part = area.intersected(view);
        if (part.isEmpty())
            continue;
        // Sorted by the centre of the part inside the view: on a 900-row view a panel over rows
        // 0..99 is centred at row 49, under 300, so the free area starts at row 100.
        if (part.center().y() < view.height() / 3)
            top = std::max(top, part.bottom() + 1);
        else if (part.center().y() > view.height() * 2 / 3)
            bottom = std::min(bottom, part.top() - 1);
    }
    // When the bands meet or cross, the whole view is returned.
    if (bottom <= top)
        return view;
    return QRect(QPoint(view.left(), top), QPoint(view.right(), bottom));
}

QPointF MapView::LatLonToWorld(double lat, double lon) const
{
    return map::LatLonToWorld(lat, lon, m_zoom);
}

QPointF MapView::LatLonToScreen(double lat, double lon) const
{
    return LatLonToWorld(lat, lon) - QPointF(Origin());
}

GeoPoint MapView::ScreenToLatLon(QPointF screen) const
{
    return WorldToLatLon(QPointF(Origin()) + screen, m_zoom);
}

QPoint MapView::Origin() const
{
    // Whole pixels, so tiles and icons land on the pixel grid.
    return RoundPoint(m_centre * WorldSize(m_zoom) - QPointF(m_size.width() / 2.0, m_size.height() / 2.0));
}

QPointF MapView::TopLeftWorld() const
{
    // Origin is already in whole pixels, so this is the rounded top-left.
    return QPointF(Origin());
}

void MapView::SetTopLeftWorld(QPointF world)
{
    // The inverse of Origin's formula, without its rounding.
    m_centre = (world + QPointF(m_size.width() / 2.0, m_size.height() / 2.0)) / WorldSize(m_zoom);
    ViewChanged(false);
}

GeoPoint MapView::SouthWest() const
{
    // Screen y grows southward, so the bottom-left corner is the south-west.
    return ScreenToLatLon(QPointF(0, m_size.height()));
}

GeoPoint MapView::NorthEast() const
{
    return ScreenToLatLon(QPointF(m_size.width(), 0));
}

double MapView::MetresToPixels(double metres, double lat) const
{
    return map::MetresToPixels(metres, lat, m_zoom);
}

void MapView::BeginUpdate()
{
    ++m_updateDepth;
}

void MapView::EndUpdate()
{
    // An EndUpdate without a BeginUpdate is ignored; only the outermost one emits.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    if (m_pendingZoom)
        Q_EMIT ZoomChanged(m_zoom);
    if (m_pendingBounds)
        Q_EMIT BoundsChanged();
    if (m_pendingRepaint)
        Q_EMIT RepaintNeeded();
    m_pendingZoom = m_pendingBounds = m_pendingRepaint = false;
}

void MapView::ViewChanged(bool zoomChanged)
{
    if (m_updateDepth > 0) {
        m_pendingBounds = true;
        // A zoom change once noted stays pending even if later changes are only pans.
        m_pendingZoom = m_pendingZoom || zoomChanged;
        m_pendingRepaint = true;
        return;
    }
    if (zoomChanged)
        Q_EMIT ZoomChanged(m_zoom);
    Q_EMIT BoundsChanged();
    Q_EMIT RepaintNeeded();
}

void MapView::Repaint()
{
    if (m_updateDepth > 0)
        m_pendingRepaint = true;
    else
        Q_EMIT RepaintNeeded();
}

// ---- markers, points, lines -------------------------------------------------------------------

int MapView::AddMarker(double lat, double lon, const QPixmap &icon, QPoint anchor)
{
    MapMarker m;
    m.id = m_nextMarkerId++;
    m.position = {lat, lon};
    m.unit = LatLonToUnit(lat, lon);
    m.icon = icon;
    m.anchor = anchor;
    const int index = int(m_markers.size());
    m_markerIndex.insert(m.id, index);
    m_markers.push_back(std::move(m));
    // A new marker (z-order 0) goes last among equals: when the order is in step and ends at
    // or below 0, appending keeps it so, without sorting thousands of markers again.
    const bool append = !m_orderDirty && (m_drawOrder.empty() || m_markers[size_t(m_drawOrder.back())].zOrder <= 0);
    if (append)
        m_drawOrder.push_back(index);
    MarkersChanged(!append);
    return m_markers.back().id;
}

void MapView::RemoveMarker(int id)
{
    const auto it = m_markerIndex.constFind(id);
    if (it == m_markerIndex.cend())
        return;
    // Erasing shifts every later marker down by one, so the id-to-index map is rebuilt;
    // m_drawOrder still holds the old indices until LayOut rebuilds it, which MarkersChanged(true)
    // ensures.
    m_markers.erase(m_markers.begin() + it.value());
    m_markerIndex.clear();
    for (int i = 0; i < int(m_markers.size()); ++i)
        m_markerIndex.insert(m_markers[size_t(i)].id, i);
    MarkersChanged(true);
}

const MapMarker *MapView::Marker(int id) const
{
    const auto it = m_markerIndex.constFind(id);
    return it == m_markerIndex.cend() ? nullptr : &m_markers[size_t(it.value())];
}

MapMarker *MapView::Find(int id)
{
    const auto it = m_markerIndex.constFind(id);
    return it == m_markerIndex.cend() ? nullptr : &m_markers[size_t(it.value())];
}

void MapView::MarkersChanged(bool order)
{
    if (order)
        m_orderDirty = true;
    // Any marker change invalidates the clustering input, which is rebuilt on the next LayOut.
    m_clusterInputDirty = true;
    Repaint();
}

void MapView::SetMarkerPosition(int id, double lat, double lon)
{
    if (MapMarker *m = Find(id)) {
        m->position = {lat, lon};
        m->unit = LatLonToUnit(lat, lon);
        // Moving changes the clustering input but not the draw order.
        MarkersChanged(false);
    }
}

void MapView::SetMarkerIcon(int id, const QPixmap &icon, QPoint anchor)
{
    if (MapMarker *m = Find(id)) {
        m->icon = icon;
        m->anchor = anchor;
        // The icon takes no part in clustering or order, so a repaint is all it needs.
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
    // Read only by HitAt, so nothing is repainted.
    if (MapMarker *m = Find(id))
        m->clickable = clickable;
}

void MapView::SetMarkerDraggable(int id, bool draggable)
{
    if (MapMarker *m = Find(id))
        m->draggable = draggable;
}

void MapView::SetMarkerKeepsLabelsOff(int id, bool keepOff)
{
    if (MapMarker *m = Find(id); m && m->keepsLabelsOff != keepOff) {
        m->keepsLabelsOff = keepOff;
        Repaint();
    }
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

void MapView::SetMarkerLabel(int id, MarkerLabelHook hook)
{
    if (MapMarker *m = Find(id)) {
        m->label = std::move(hook);
        Repaint();
    }
}

void MapView::SetClustering(bool on)
{
    if (m_clustering == on)
        return;
    m_clustering = on;
    Repaint();
}

void MapView::SetClusterCellSize(int pixels)
{
    // Cells are at least 8 pixels wide.
    m_cellSize = std::max(8, pixels);
    Repaint();
}

void MapView::SetClusterPainter(ClusterPainter painter)
{
    m_clusterPainter = std::move(painter);
    // Sprites are cached by count, so the cache is emptied for the new painter to be used.
    m_sprites.clear();
    Repaint();
}

void MapView::SetTextFont(const QFont &font)
{
    if (font == m_textFont)
        return;
    m_textFont = font;
    m_sprites.clear();
    Repaint();
}

const ClusterSprite &MapView::Sprite(int count)
{
    auto it = m_sprites.find(count);
    // One sprite per count, made on first use and kept until the painter or font changes.
    if (it == m_sprites.end())
        it = m_sprites.insert(count,
                              m_clusterPainter ? m_clusterPainter(count) : DefaultClusterSprite(count, m_textFont));
    return it.value();
}

int MapView::AddPoint(double lat, double lon, const QColor &color, int radius)
{
    m_points.push_back({m_nextPointId++, {lat, lon}, LatLonToUnit(lat, lon), color, radius});
    Repaint();
    return m_points.back().id;
}

void MapView::RemovePoint(int id)
{
    // Removes every point with this id; an unknown id changes nothing but still repaints.
    std::erase_if(m_points, [id](const MapPoint &p) { return p.id == id; });
    Repaint();
}

void MapView::ClearPoints()
{
    m_points.clear();
    Repaint();
}

int MapView::AddLine(const QVector<GeoPoint> &points, const QColor &color, qreal weight, qreal opacity)
{
    MapLine line;
    line.id = m_nextLineId++;
    line.color = color;
    line.weight = weight;
    line.opacity = opacity;
    line.unit.reserve(points.size());
    for (const GeoPoint &p : points)
        line.unit.push_back(LatLonToUnit(p.lat, p.lon));
    m_lines.push_back(std::move(line));
    Repaint();
    return m_lines.back().id;
}

void MapView::RemoveLine(int id)
{
    std::erase_if(m_lines, [id](const MapLine &l) { return l.id == id; });
    Repaint();
}

void MapView::ClearLines()
{
    m_lines.clear();
    Repaint();
}

void MapView::SetAfterPaint(OverlayPainter painter)
{
    m_afterPaint = std::move(painter);
    Repaint();
}

// ---- layout and painting ---------------------------------------------------------------------

void MapView::LayOut(QPoint origin)
{
    m_items.clear();
    const QRect view(0, 0, m_size.width(), m_size.height());
    const double worldSize = WorldSize(m_zoom);

    if (m_orderDirty) {
        m_drawOrder.resize(m_markers.size());
        for (size_t i = 0; i < m_markers.size(); ++i)
            m_drawOrder[i] = int(i);
        // Stable, so markers of equal z-order keep their index order, that is, the order they were
        // added in.
        std::stable_sort(m_drawOrder.begin(), m_drawOrder.end(),
                         [this](int a, int b) { return m_markers[size_t(a)].zOrder < m_markers[size_t(b)].zOrder; });
        m_orderDirty = false;
    }

    if (m_clustering) {
        if (m_clusterInputDirty) {
            m_clusterInput.clear();
            for (size_t i = 0; i < m_markers.size(); ++i) {
                const MapMarker &m = m_markers[i];
                // The marker's index, not its id, goes in as the member id, so cluster members
                // index m_markers.
                if (m.visible && m.clusterable)
                    m_clusterInput.push_back({m.unit.x(), m.unit.y(), int(i)});
            }
            m_clusterInputDirty = false;
        }
        // The view in world pixels: the origin plus the viewport size at this zoom.
        ClusterGrid(m_clusterInput, worldSize, QRectF(QPointF(origin), QSizeF(m_size)), m_cellSize, m_clusters);
        for (size_t i = 0; i < m_clusters.clusters.size(); ++i) {
            const Cluster &c = m_clusters.clusters[i];
            const ClusterSprite &sprite = Sprite(c.count);
            const QRect box = AnchoredBox(RoundPoint(c.world) - origin, sprite.anchor,
                                          sprite.pixmap.deviceIndependentSize().toSize());
            if (box.intersects(view))
                m_items.push_back({true, int(i), box, INT_MIN});
        }
    } else {
        m_clusters.clusters.clear();
        m_clusters.members.clear();
    }

    for (const int index : m_drawOrder) {
        const MapMarker &m = m_markers[size_t(index)];
        // With clustering on, clusterable markers show only through their clusters.
        if (!m.visible || (m_clustering && m.clusterable))
            continue;
        const QPoint screen = RoundPoint(m.unit * worldSize) - origin;
        const QRect box = AnchoredBox(screen, m.anchor, m.icon.deviceIndependentSize().toSize());
        if (box.intersects(view))
            m_items.push_back({false, index, box, m.zOrder});
    }
}

bool MapView::PlanFromParent(FramePlan &plan, const TileId &tile, const QRect &target)
{
    // Up to five levels up, never past zoom 0.
    for (int level = 1; level <= ParentLevels && level <= tile.z; ++level) {
        const TileId parent{tile.z - level, tile.x >> level, tile.y >> level};
        if (const QImage *image = m_tiles.Tile(parent)) {
            const int part = TileSize >> level;
            // The tile's square within its parent: tile (z 10, x 13, y 6) two levels up is parent
            // (8, 3, 1), and its source starts 13 − 12 = 1 part across and 6 − 4 = 2 parts down.
            const QRect source((tile.x - (parent.x << level)) * part, (tile.y - (parent.y << level)) * part, part,
                               part);
            plan.tiles.push_back({*image, target, source});
            return true;
        }
    }
    return false;
}

bool MapView::PlanFromChildren(FramePlan &plan, const TileId &tile, const QRect &target)
{
    if (tile.z + 1 > HighestZoom)
        return false;
    const QImage *children[4];
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of i picks the right column, bit 1 the lower row: 0 top-left, 1 top-right, 2
        // bottom-left, 3 bottom-right.
        children[i] = m_tiles.Tile({tile.z + 1, tile.x * 2 + (i & 1), tile.y * 2 + (i >> 1)});
        any = any || children[i];
    }
    if (!any)
        return false;
    const int half = TileSize / 2;
    for (int i = 0; i < 4; ++i) {
        const QRect quarter(target.x() + (i & 1) * half, target.y() + (i >> 1) * half, half, half);
        if (children[i])
            plan.tiles.push_back({*children[i], quarter, children[i]->rect()});
        else
            plan.tiles.push_back({QImage(), quarter, {}});
    }
    return true;
}

void MapView::PlanTiles(FramePlan &plan, QPoint origin)
{
    const QRect view(0, 0, m_size.width(), m_size.height());
    const int worldSize = int(WorldSize(m_zoom));
    const QRect world(-origin, QSize(worldSize, worldSize));
    // Blank fill is needed when the world does not cover the whole view, as at low zoom or near an
    // edge.
    plan.fillBlank = !world.contains(view);

    const TileRange range = VisibleTiles(QPointF(origin), m_size, m_zoom);
    if (range.IsEmpty())
        return;
    // The tiles in view are requested nearest the view's centre first.
    m_tiles.Want(TilesNearestFirst(range, QPointF(origin) + QPointF(m_size.width() / 2.0, m_size.height() / 2.0)));
    m_tiles.Prefetch(Neighbourhood(range, m_zoom));
    for (int y = range.y0; y <= range.y1; ++y) {
        for (int x = range.x0; x <= range.x1; ++x) {
            const TileId tile{m_zoom, x, y};
            const QRect target(x * TileSize - origin.x(), y * TileSize - origin.y(), TileSize, TileSize);
            if (const QImage *image = m_tiles.Tile(tile))
                plan.tiles.push_back({*image, target, {}});
            else if (!PlanFromParent(plan, tile, target) && !PlanFromChildren(plan, tile, target))
                plan.tiles.push_back({QImage(), target, {}});
        }
    }
}

void MapView::PlanFrame(FramePlan &plan, QPoint origin)
{
    plan.Clear();
    plan.size = m_size;
    plan.blank = m_blank;
    plan.skipHidden = m_skipHidden;
    PlanTiles(plan, origin);
    // A tile that lets light through goes over the blank colour, never over the last frame.
    for (const FramePlan::Tile &tile : plan.tiles)
        plan.fillBlank = plan.fillBlank || tile.image.hasAlphaChannel();

    const double worldSize = WorldSize(m_zoom);
    for (const MapLine &line : m_lines) {
        QPolygonF path;
        path.reserve(line.unit.size());
        for (const QPointF &u : line.unit)
            path.push_back(u * worldSize - QPointF(origin));
        plan.lines.push_back({std::move(path), line.color, line.weight, line.opacity});
    }
    for (const MapPoint &p : m_points)
        plan.dots.push_back({p.unit * worldSize - QPointF(origin), p.color, qreal(p.radius)});

    plan.pictures.reserve(m_items.size());
    for (const Item &item : m_items) {
        // Clusters are drawn with the sprite for their count, markers with their own icon.
        const QPixmap &pixmap = item.cluster ? Sprite(m_clusters.clusters[size_t(item.index)].count).pixmap
                                             : m_markers[size_t(item.index)].icon;
        const PictureCache::Picture &picture = m_pictures.Of(pixmap);
        plan.pictures.push_back({picture.image, item.box, picture.shape});
    }
}

void MapView::Render(QPainter &painter)
{
    ++m_frames;
    const QPoint origin = Origin();
    LayOut(origin);
    // A plan still read by a band given up on is left to it.
    if (!m_plan || m_plan.use_count() > 1)
        m_plan = std::make_shared<FramePlan>();
    PlanFrame(*m_plan, origin);
    // Between Begin and End m_painter holds the plan; End is given the time spent choosing labels.
    m_painter.Begin(painter, m_plan);

    // Labels are chosen while a worker may still paint pictures, and drawn over all of them.
    QElapsedTimer labelling;
    labelling.start();
    m_labels.Reset(m_size);
    // What the controls over the map hide, and the pictures that must stay readable, take no label.
    for (const QRect &area : m_covered)
        m_labels.Force(area);
    m_clusterOrder.clear();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items[i];
        if (item.cluster)
            m_clusterOrder.push_back(int(i));
        else if (m_markers[size_t(item.index)].keepsLabelsOff)
            m_labels.Force(item.box);
    }
    m_clusterLabels.clear();
    m_markerLabels.clear();
    // Cluster labels, the biggest counts first, each keeping a little room around it: a crowded
    // view shows the counts that matter most, each readable, instead of a carpet of labels.
    const auto countOf = [this](int i) { return m_clusters.clusters[size_t(m_items[size_t(i)].index)].count; };
    // Stable, so clusters of equal count keep their layout order.
    std::stable_sort(m_clusterOrder.begin(), m_clusterOrder.end(),
                     [&countOf](int a, int b) { return countOf(a) > countOf(b); });
    for (const int i : m_clusterOrder) {
        const Item &item = m_items[size_t(i)];
        const int count = countOf(i);
        const ClusterSprite &sprite = Sprite(count);
        if (sprite.label.isNull())
            continue;
        const QRect label(item.box.topLeft() + sprite.labelAt, sprite.label.deviceIndependentSize().toSize());
        // The margin is added left, right and above the label, but not below.
        if (m_labels.Claim(label.adjusted(-ClusterLabelMargin, -ClusterLabelMargin, ClusterLabelMargin, 0)))
            m_clusterLabels.push_back({label.topLeft(), count, label.size()});
    }
    bool drawHooks = false;
    for (const Item &item : m_items) {
        if (item.cluster)
            continue;
        const MapMarker &m = m_markers[size_t(item.index)];
        drawHooks = drawHooks || bool(m.afterDraw);
        if (m.label) {
            MarkerLabel label = m.label(m, item.box);
            if (!label.picture.isNull())
                m_markerLabels.push_back(std::move(label));
        }
    }
    m_hiddenIcons = m_painter.End(painter, labelling.nsecsElapsed());

    // Marker labels first, then the after-draw hooks, then cluster labels over both.
    for (const MarkerLabel &label : m_markerLabels)
        painter.drawPixmap(label.at, label.picture);
    if (drawHooks) {
        // One saved state for all hooks: saving per marker costs more than drawing a label.
        painter.save();
        for (const Item &item : m_items) {
            if (item.cluster)
                continue;
            const MapMarker &m = m_markers[size_t(item.index)];
            if (m.afterDraw)
                m.afterDraw(painter, m, item.box);
        }
        painter.restore();
    }
    for (const ClusterLabel &label : m_clusterLabels)
        painter.drawPixmap(label.at, Sprite(label.count).label);

    if (m_afterPaint) {
        painter.save();
        m_afterPaint(painter);
        painter.restore();
    }
}

MapView::Hit MapView::HitAt(QPoint pos)
{
    // With hit testing off, the default Hit is returned.
    if (!m_hitTesting)
        return {};
    // Laying out again makes the boxes match the current view even when no frame has been rendered
    // since it changed.
    LayOut(Origin());
    std::vector<HitBox> boxes;
    boxes.reserve(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items[i];
        // Clusters can always be hit; markers only when clickable. Each box carries its item's
        // index as id.
        if (item.cluster || m_markers[size_t(item.index)].clickable)
            boxes.push_back({int(i), item.box, item.zOrder});
    }
    Hit hit;
    const int found = HitTest(boxes, pos);
    if (found >= 0) {
        const Item &item = m_items[size_t(found)];
        if (!item.cluster) {
            hit.kind = Hit::Marker;
            hit.id = m_markers[size_t(item.index)].id;
            return hit;
        }
        const Cluster &c = m_clusters.clusters[size_t(item.index)];
        const std::span<const int> members = m_clusters.Members(c);
        hit.kind = Hit::Cluster;
        hit.members.reserve(c.count);
        for (const int index : members)
            hit.members.push_back(m_markers[size_t(index)].id);
        // A cluster of one reports its single marker's id; a larger one reports -1.
        hit.id = c.count == 1 ? hit.members.front() : -1;
        // The cluster's position is in world pixels at the current zoom.
        hit.position = WorldToLatLon(c.world, m_zoom);
        return hit;
    }
    // Points lie under the markers; the last drawn wins.
    const QPointF origin(Origin());
    const double worldSize = WorldSize(m_zoom);
    // Walked backwards so the point added last, drawn on top, wins.
    for (int i = int(m_points.size()) - 1; i >= 0; --i) {
        const MapPoint &p = m_points[size_t(i)];
        const QPointF d = p.unit * worldSize - origin - QPointF(pos);
        // Small dots are hit within at least PointSlop pixels.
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
