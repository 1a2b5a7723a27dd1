#pragma once

#include "core/MapMath.h"
#include "mapview/FramePainter.h"
#include "mapview/IconCoverage.h"
#include "mapview/LabelPlacer.h"
#include "mapview/MapCluster.h"
#include "mapview/MapHitTest.h"
#include "mapview/TileManager.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSize>

#include <functional>
#include <vector>

class QNetworkAccessManager;
class QPainter;

namespace taxi::map {

struct MapMarker;

// Paints over a marker once every picture and label of the frame is drawn, the hooks in the
// markers' drawing order; `box` is the icon's screen box. A hook may change the
// pen, brush and font freely; a change of transform, opacity, clip or composition mode it must
// undo itself (the painter is not saved per marker: that would cost more than the icon).
using MarkerDrawHook = std::function<void(QPainter &painter, const MapMarker &marker, const QRect &box)>;

// A marker's label as its label hook chooses it: the picture, and where its top-left corner goes.
struct MarkerLabel {
    QPixmap picture; // null: no label this frame
    QPoint at;
};
// Chooses a marker's label while the pictures of a crowded frame are still being painted; the
// hook takes the label's place with MapView::Labels() itself. The labels are drawn in the
// markers' drawing order over every picture, before the after-draw hooks run. `box` is the icon's
// screen box.
using MarkerLabelHook = std::function<MarkerLabel(const MapMarker &marker, const QRect &box)>;

struct MapMarker {
    int id = -1;
    GeoPoint position;
    QPointF unit; // position projected once into the unit square (see MapMath.h)
    QPixmap icon;
    QPoint anchor; // the icon pixel that sits on the position
    QString description;
    bool visible = true;
    bool clusterable = true;
    bool clickable = true;
    bool draggable = false;
    // No label is placed over this marker's picture (the pickup pin, the assigned car).
    bool keepsLabelsOff = false;
    int zOrder = 0;
    MarkerLabelHook label;
    MarkerDrawHook afterDraw;
};

// A cluster as drawn: a picture and the pixel of it that sits on the cluster's position.
struct ClusterSprite {
    QPixmap pixmap;
    QPoint anchor;
    // A label drawn with the picture, its top-left relative to the picture's; it is left out
    // when it would overlap a label already placed in the frame.
    QPixmap label;
    QPoint labelAt;
};
// Makes the picture of a cluster of `count` markers. Called once per distinct count; the result
// is kept until the painter changes.
using ClusterPainter = std::function<ClusterSprite(int count)>;
using OverlayPainter = std::function<void(QPainter &painter)>;

struct MapPoint {
    int id = -1;
    GeoPoint position;
    QPointF unit;
    QColor color;
    int radius = 6;
};

struct MapLine {
    int id = -1;
    QVector<QPointF> unit;
    QColor color;
    qreal weight = 4;
    qreal opacity = 1;
};

// The slippy map without a widget: the view (centre, zoom, viewport size, top-left corner in world
// pixels), tiles, lines, points, markers and clusters, hit-testing and painting onto any
// QPainter. Positions are kept projected (unit square), so panning and zooming only scale and
// translate; zoom levels are whole, so tiles are drawn 1:1. Whoever shows the view repaints it
// on RepaintNeeded.
class MapView : public QObject
{
    Q_OBJECT

public:
    // A point or marker hit within this many pixels of a tap still counts (points are small).
    static constexpr int PointSlop = 5;
    static constexpr QRgb DefaultBlankColor = 0xFFEBE7E0;

    explicit MapView(QNetworkAccessManager *network = nullptr, QObject *parent = nullptr);
    ~MapView() override;
    Q_DISABLE_COPY_MOVE(MapView)

    [[nodiscard]] TileManager &Tiles() { return m_tiles; }
    void SetBlankColor(const QColor &color);
    [[nodiscard]] QColor BlankColor() const { return m_blank; }

    // The size of the viewport in pixels; a change counts as a view change.
    void SetViewportSize(QSize size);
    [[nodiscard]] QSize ViewportSize() const { return m_size; }
    [[nodiscard]] QSize size() const { return m_size; }

    // View. Every change emits BoundsChanged (and ZoomChanged for the zoom) unless inside
    // BeginUpdate/EndUpdate, which emit once at the end.
    [[nodiscard]] int Zoom() const { return m_zoom; }
    void SetZoom(int zoom); // clamped to the zoom range, keeps the centre
    void SetZoomRange(int minZoom, int maxZoom);
    [[nodiscard]] int MinZoom() const { return m_minZoom; }
    [[nodiscard]] int MaxZoom() const { return m_maxZoom; }
    [[nodiscard]] GeoPoint Center() const { return UnitToLatLon(m_centre); }
    void SetCenter(double lat, double lon);
    void Pan(double dx, double dy); // screen pixels; positive moves the view right and down
    // Changes the zoom keeping the geographic point under `screenPos` where it is.
    void ZoomAround(QPointF screenPos, int zoom);
    // Centres the box in the free area and picks the largest zoom that shows it there with
    // `padding` pixels spare.
    void FitBounds(GeoPoint southWest, GeoPoint northEast, int padding = 0);
    // The parts of the view that controls laid over the map hide, in view pixels: no label is
    // placed there, and FitBounds keeps out of the bands they cover along the top and bottom.
    void SetCoveredAreas(std::vector<QRect> areas);
    [[nodiscard]] const std::vector<QRect> &CoveredAreas() const { return m_covered; }
    // The view less the bands covered along its top and bottom edges (by the areas in its upper
    // and lower thirds); the whole view when nothing covers it.
    [[nodiscard]] QRect FreeArea() const;
    // Where the labels of the last frame were drawn (markers' and clusters'), in view pixels.
    [[nodiscard]] std::vector<QRect> DrawnLabels() const;
    [[nodiscard]] double RotationAngle() const { return 0.0; }

    [[nodiscard]] QPointF LatLonToWorld(double lat, double lon) const;
    [[nodiscard]] QPointF LatLonToScreen(double lat, double lon) const;
    [[nodiscard]] GeoPoint ScreenToLatLon(QPointF screen) const;
    [[nodiscard]] QPointF TopLeftWorld() const;
    void SetTopLeftWorld(QPointF world);
    [[nodiscard]] GeoPoint SouthWest() const;
    [[nodiscard]] GeoPoint NorthEast() const;
    [[nodiscard]] double MetresToPixels(double metres, double lat) const;

    // Batches changes: one repaint and one set of change signals at the outermost EndUpdate.
    void BeginUpdate();
    void EndUpdate();

    // Markers, addressed by the id AddMarker returns (ids are never reused).
    int AddMarker(double lat, double lon, const QPixmap &icon, QPoint anchor);
    void RemoveMarker(int id);
    [[nodiscard]] const MapMarker *Marker(int id) const;
    [[nodiscard]] int MarkerCount() const { return int(m_markers.size()); }
    [[nodiscard]] const std::vector<MapMarker> &Markers() const { return m_markers; }
    void SetMarkerPosition(int id, double lat, double lon);
    void SetMarkerIcon(int id, const QPixmap &icon, QPoint anchor);
    void SetMarkerDescription(int id, const QString &description);
    void SetMarkerVisible(int id, bool visible);
    void SetMarkerClusterable(int id, bool clusterable);
    void SetMarkerClickable(int id, bool clickable);
    void SetMarkerDraggable(int id, bool draggable);
    void SetMarkerKeepsLabelsOff(int id, bool keepOff);
    void SetMarkerZOrder(int id, int zOrder);
    void SetMarkerAfterDraw(int id, MarkerDrawHook hook);
    void SetMarkerLabel(int id, MarkerLabelHook hook);
    // The labels of the frame being painted: label and after-draw hooks claim their label's rectangle here
    // and skip a label that would overlap one already drawn. Reset at the start of each frame.
    [[nodiscard]] LabelPlacer &Labels() { return m_labels; }

    // Clustering of the visible clusterable markers on a grid anchored to world pixels. A
    // cluster, even of one marker, is drawn with the cluster painter instead of the icons.
    void SetClustering(bool on);
    [[nodiscard]] bool Clustering() const { return m_clustering; }
    void SetClusterCellSize(int pixels);
    [[nodiscard]] int ClusterCellSize() const { return m_cellSize; }
    void SetClusterPainter(ClusterPainter painter);
    // The passenger's font, which the texts drawn on the map follow; a change redraws the
    // cluster pictures.
    void SetTextFont(const QFont &font);
    [[nodiscard]] const QFont &TextFont() const { return m_textFont; }

    int AddPoint(double lat, double lon, const QColor &color, int radius = 6);
    void RemovePoint(int id);
    void ClearPoints();
    [[nodiscard]] int PointCount() const { return int(m_points.size()); }
    [[nodiscard]] const std::vector<MapPoint> &Points() const { return m_points; }

    int AddLine(const QVector<GeoPoint> &points, const QColor &color, qreal weight, qreal opacity);
    void RemoveLine(int id);
    void ClearLines();
    [[nodiscard]] int LineCount() const { return int(m_lines.size()); }

    // Runs after everything else is painted, over the whole map.
    void SetAfterPaint(OverlayPainter painter);

    // On (the default): a marker or cluster picture that the pictures drawn after it hide
    // completely is not drawn (its after-draw hook still runs). The frame looks the same.
    void SetSkipHiddenIcons(bool on) { m_skipHidden = on; }
    // Pictures the last frame left out as hidden.
    [[nodiscard]] int HiddenIcons() const { return m_hiddenIcons; }
    // What paints the pictures (and, for a crowded frame, in two bands at once).
    [[nodiscard]] FramePainter &Frames() { return m_painter; }

    // Off: taps never hit markers, clusters or points (every tap is a map tap).
    void SetHitTesting(bool on) { m_hitTesting = on; }
    [[nodiscard]] bool HitTesting() const { return m_hitTesting; }

    // What lies under a viewport position, as drawn: the topmost clickable marker or cluster,
    // else the last point within its radius (at least PointSlop).
    struct Hit {
        enum Kind { None, Marker, Cluster, Point };
        Kind kind = None;
        int id = -1;          // Marker: its id; Point: its id; Cluster of one: its marker's id
        QVector<int> members; // Cluster: the ids of its markers
        GeoPoint position;    // Cluster: where it is drawn
    };
    [[nodiscard]] Hit HitAt(QPoint pos);

    // Paints the whole map at the viewport size.
    void Render(QPainter &painter);
    // Frames painted so far (the frame being painted, for a label or after-draw hook).
    [[nodiscard]] quint64 FrameCount() const { return m_frames; }

Q_SIGNALS:
    void ZoomChanged(int zoom);
    void BoundsChanged();
    // Something drawn changed: the view wants painting.
    void RepaintNeeded();
    void TileTimeout(int z, int x, int y);

private:
    // One thing to draw and to hit: a marker (index into m_markers) or a cluster (index into
    // m_clusters.clusters).
    struct Item {
        bool cluster = false;
        int index = 0;
        QRect box;
        int zOrder = 0;
    };

    void ViewChanged(bool zoomChanged);
    void Repaint();
    [[nodiscard]] QPoint Origin() const; // whole-pixel world position of the top-left corner
    [[nodiscard]] MapMarker *Find(int id);
    void LayOut(QPoint origin);
    [[nodiscard]] const ClusterSprite &Sprite(int count);
    static constexpr int ClusterLabelMargin = 10;
    void PlanFrame(FramePlan &plan, QPoint origin);
    void PlanTiles(FramePlan &plan, QPoint origin);
    [[nodiscard]] bool PlanFromParent(FramePlan &plan, const TileId &tile, const QRect &target);
    [[nodiscard]] bool PlanFromChildren(FramePlan &plan, const TileId &tile, const QRect &target);
    void MarkersChanged(bool order);

    TileManager m_tiles;
    QColor m_blank{QColor::fromRgb(DefaultBlankColor)};
    QSize m_size{0, 0};
    int m_zoom = 10;
    int m_minZoom = 1;
    int m_maxZoom = 19;
    QPointF m_centre{0.5, 0.5}; // unit square

    int m_updateDepth = 0;
    bool m_pendingRepaint = false;
    bool m_pendingBounds = false;
    bool m_pendingZoom = false;

    std::vector<MapMarker> m_markers;
    QHash<int, int> m_markerIndex; // id -> index into m_markers
    int m_nextMarkerId = 0;
    std::vector<int> m_drawOrder; // indices into m_markers by zOrder, then insertion
    bool m_orderDirty = true;
    std::vector<UnitPoint> m_clusterInput; // visible clusterable markers, id = index into m_markers
    bool m_clusterInputDirty = true;

    bool m_clustering = false;
    struct ClusterLabel {
        QPoint at;
        int count = 0;
        QSize size;
    };
    std::vector<ClusterLabel> m_clusterLabels; // placed in this frame, drawn after the pictures
    std::vector<int> m_clusterOrder;           // items of clusters, biggest count first
    std::vector<QRect> m_covered;
    std::vector<MarkerLabel> m_markerLabels; // chosen in this frame, drawn after the pictures
    int m_cellSize = DefaultClusterCellSize;
    ClusterPainter m_clusterPainter;
    QHash<int, ClusterSprite> m_sprites;
    QFont m_textFont;
    ClusterResult m_clusters;
    std::vector<Item> m_items;

    std::vector<MapPoint> m_points;
    int m_nextPointId = 0;
    std::vector<MapLine> m_lines;
    int m_nextLineId = 0;
    OverlayPainter m_afterPaint;
    LabelPlacer m_labels;
    PictureCache m_pictures;
    std::shared_ptr<FramePlan> m_plan;
    FramePainter m_painter;
    bool m_skipHidden = true;
    int m_hiddenIcons = 0;

    bool m_hitTesting = true;
    quint64 m_frames = 0;
};

} // namespace taxi::map
