#pragma once

#include "mapview/MapView.h"

#include <QTimer>
#include <QWidget>

class QNetworkAccessManager;

namespace taxi::map {

// The slippy map on screen: a MapView (view state, tiles, lines, points, markers, clusters,
// painting) shown in a widget that turns mouse and keyboard events into map gestures and
// signals. The view's API is forwarded here so that callers need only the widget.
class MapWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int DefaultLongClickMs = 600;
    // A press that moves no farther than this (pixels, each way) is still a click.
    static constexpr int ClickSlop = 5;
    static constexpr QRgb DefaultBlankColor = MapView::DefaultBlankColor;

    explicit MapWidget(QNetworkAccessManager *network = nullptr, QWidget *parent = nullptr);
    ~MapWidget() override;
    Q_DISABLE_COPY_MOVE(MapWidget)

    // The view, its viewport at the widget's size.
    [[nodiscard]] MapView &View() const;

    [[nodiscard]] TileManager &Tiles() { return View().Tiles(); }
    void SetBlankColor(const QColor &color) { View().SetBlankColor(color); }
    [[nodiscard]] QColor BlankColor() const { return View().BlankColor(); }

    // View. Every change emits BoundsChanged (and ZoomChanged for the zoom) unless inside
    // BeginUpdate/EndUpdate, which emit once at the end.
    [[nodiscard]] int Zoom() const { return View().Zoom(); }
    void SetZoom(int zoom) { View().SetZoom(zoom); }
    void SetZoomRange(int minZoom, int maxZoom) { View().SetZoomRange(minZoom, maxZoom); }
    [[nodiscard]] int MinZoom() const { return View().MinZoom(); }
    [[nodiscard]] int MaxZoom() const { return View().MaxZoom(); }
    [[nodiscard]] GeoPoint Center() const { return View().Center(); }
    void SetCenter(double lat, double lon) { View().SetCenter(lat, lon); }
    void Pan(double dx, double dy) { View().Pan(dx, dy); }
    void ZoomAround(QPointF screenPos, int zoom) { View().ZoomAround(screenPos, zoom); }
    void FitBounds(GeoPoint southWest, GeoPoint northEast, int padding = 0)
    {
        View().FitBounds(southWest, northEast, padding);
    }
    [[nodiscard]] double RotationAngle() const { return View().RotationAngle(); }

    [[nodiscard]] QPointF LatLonToWorld(double lat, double lon) const { return View().LatLonToWorld(lat, lon); }
    [[nodiscard]] QPointF LatLonToScreen(double lat, double lon) const { return View().LatLonToScreen(lat, lon); }
    [[nodiscard]] GeoPoint ScreenToLatLon(QPointF screen) const { return View().ScreenToLatLon(screen); }
    [[nodiscard]] QPointF TopLeftWorld() const { return View().TopLeftWorld(); }
    void SetTopLeftWorld(QPointF world) { View().SetTopLeftWorld(world); }
    [[nodiscard]] GeoPoint SouthWest() const { return View().SouthWest(); }
    [[nodiscard]] GeoPoint NorthEast() const { return View().NorthEast(); }
    [[nodiscard]] double MetresToPixels(double metres, double lat) const { return View().MetresToPixels(metres, lat); }

    void BeginUpdate() { View().BeginUpdate(); }
    void EndUpdate() { View().EndUpdate(); }

    int AddMarker(double lat, double lon, const QPixmap &icon, QPoint anchor)
    {
        return View().AddMarker(lat, lon, icon, anchor);
    }
    void RemoveMarker(int id);
    [[nodiscard]] const MapMarker *Marker(int id) const { return View().Marker(id); }
    [[nodiscard]] int MarkerCount() const { return View().MarkerCount(); }
    [[nodiscard]] const std::vector<MapMarker> &Markers() const { return View().Markers(); }
    void SetMarkerPosition(int id, double lat, double lon) { View().SetMarkerPosition(id, lat, lon); }
    void SetMarkerIcon(int id, const QPixmap &icon, QPoint anchor) { View().SetMarkerIcon(id, icon, anchor); }
    void SetMarkerDescription(int id, const QString &description) { View().SetMarkerDescription(id, description); }
    void SetMarkerVisible(int id, bool visible) { View().SetMarkerVisible(id, visible); }
    void SetMarkerClusterable(int id, bool clusterable) { View().SetMarkerClusterable(id, clusterable); }
    void SetMarkerClickable(int id, bool clickable) { View().SetMarkerClickable(id, clickable); }
    void SetMarkerDraggable(int id, bool draggable) { View().SetMarkerDraggable(id, draggable); }
    void SetMarkerZOrder(int id, int zOrder) { View().SetMarkerZOrder(id, zOrder); }
    void SetMarkerAfterDraw(int id, MarkerDrawHook hook) { View().SetMarkerAfterDraw(id, std::move(hook)); }
    void SetMarkerLabel(int id, MarkerLabelHook hook) { View().SetMarkerLabel(id, std::move(hook)); }

    void SetClustering(bool on) { View().SetClustering(on); }
    [[nodiscard]] bool Clustering() const { return View().Clustering(); }
    void SetClusterCellSize(int pixels) { View().SetClusterCellSize(pixels); }
    [[nodiscard]] int ClusterCellSize() const { return View().ClusterCellSize(); }
    void SetClusterPainter(ClusterPainter painter) { View().SetClusterPainter(std::move(painter)); }

    int AddPoint(double lat, double lon, const QColor &color, int radius = 6)
    {
        return View().AddPoint(lat, lon, color, radius);
    }
    void RemovePoint(int id) { View().RemovePoint(id); }
    void ClearPoints() { View().ClearPoints(); }
    [[nodiscard]] int PointCount() const { return View().PointCount(); }
    [[nodiscard]] const std::vector<MapPoint> &Points() const { return View().Points(); }

    int AddLine(const QVector<GeoPoint> &points, const QColor &color, qreal weight, qreal opacity)
    {
        return View().AddLine(points, color, weight, opacity);
    }
    void RemoveLine(int id) { View().RemoveLine(id); }
    void ClearLines() { View().ClearLines(); }
    [[nodiscard]] int LineCount() const { return View().LineCount(); }

    void SetAfterPaint(OverlayPainter painter) { View().SetAfterPaint(std::move(painter)); }

    // Off: taps never hit markers, clusters or points (every tap is a map tap).
    void SetHitTesting(bool on) { View().SetHitTesting(on); }
    [[nodiscard]] bool HitTesting() const { return View().HitTesting(); }
    void SetLongClickInterval(int ms) { m_longClick.setInterval(ms); }

    // Paints the whole map at the widget's size (used by paintEvent; callable on any device).
    void Render(QPainter &painter) { View().Render(painter); }

Q_SIGNALS:
    void MapMouseDown(QPointF pos);
    void MapDrag();
    void MapDragEnd();
    void MapMouseUp(QPointF pos);
    void MapClick(QPointF pos, double lat, double lon);
    void MapLongClick(QPointF pos, double lat, double lon);
    void MapRightClick(QPointF pos, double lat, double lon);
    void MarkerClick(int id);
    void MarkerDrag(int id);
    void MarkerDragEnd(int id);
    // A cluster of several markers was tapped (a cluster of one reports MarkerClick).
    void ClusterClick(const QVector<int> &ids, double lat, double lon);
    void PointClick(int id);
    void MapKeyDown(int key, const QString &text);
    void MapKeyUp(int key, const QString &text);
    void ZoomChanged(int zoom);
    void BoundsChanged();
    void TileTimeout(int z, int x, int y);
    // The widget's font (the passenger's font) changed: texts drawn on the map are redrawn.
    void TextFontChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    MapView *m_view; // a child of the widget

    QTimer m_longClick;
    QPoint m_pressPos;
    QPoint m_lastPos;
    bool m_pressed = false;
    bool m_moved = false;
    bool m_longFired = false;
    int m_dragMarker = -1; // id of the marker being dragged
    int m_wheelAccum = 0;
};

} // namespace taxi::map
