// The map view without a widget: view state and its change signals, markers, clusters and
// points under a tap, and painting into an image.

#include "mapview/MapView.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace taxi;
using namespace taxi::map;

namespace {

constexpr double Lat = 44.4268;
constexpr double Lon = 26.1025;

QPixmap Square(const QColor &color, int side = 16)
{
    QPixmap pixmap(side, side);
    pixmap.fill(color);
    return pixmap;
}

// The view's origin sits on whole pixels: positions land within a pixel of where they are asked.
bool Near(QPointF a, QPointF b)
{
    return std::abs(a.x() - b.x()) < 1 && std::abs(a.y() - b.y()) < 1;
}

// A view of 400 x 300 pixels at zoom 16 over the city, painting no tiles.
struct Fixture {
    MapView view;

    Fixture()
    {
        view.Tiles().SetCacheOnly(true);
        view.SetViewportSize(QSize(400, 300));
        view.SetZoomRange(3, 18);
        view.SetZoom(16);
        view.SetCenter(Lat, Lon);
    }
    // Screen position `dx`, `dy` pixels from the centre, as a map position.
    [[nodiscard]] GeoPoint At(double dx, double dy) const { return view.ScreenToLatLon(QPointF(200 + dx, 150 + dy)); }
};

} // namespace

class TestMapView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void viewState();
    void hits();
    void render();
    void clusterLabelsDoNotOverlap();
    void clusterLabelsBiggestFirstAwayFromCovers();
    void freeArea_data();
    void freeArea();
};

void TestMapView::viewState()
{
    Fixture f;
    MapView &v = f.view;
    QVERIFY(Near(v.LatLonToScreen(Lat, Lon), QPointF(200, 150)));
    QVERIFY(Near(v.TopLeftWorld(), v.LatLonToWorld(Lat, Lon) - QPointF(200, 150)));
    const GeoPoint corner = v.ScreenToLatLon(QPointF(0, 300));
    QCOMPARE(corner.lat, v.SouthWest().lat);
    QVERIFY(v.NorthEast().lat > Lat && v.NorthEast().lon > Lon);

    // Zooming around a point keeps it under the pointer; the zoom is clamped.
    const GeoPoint under = f.At(100, -50);
    QSignalSpy zoomed(&v, &MapView::ZoomChanged);
    QSignalSpy bounds(&v, &MapView::BoundsChanged);
    v.ZoomAround(QPointF(300, 100), 17);
    QCOMPARE(v.Zoom(), 17);
    QVERIFY(Near(v.LatLonToScreen(under.lat, under.lon), QPointF(300, 100)));
    v.SetZoom(30);
    QCOMPARE(v.Zoom(), 18);
    QCOMPARE(zoomed.size(), 2);
    QCOMPARE(bounds.size(), 2);

    // One batch, one set of signals and one repaint request.
    QSignalSpy repaint(&v, &MapView::RepaintNeeded);
    v.BeginUpdate();
    v.Pan(10, 0);
    v.SetZoom(15);
    v.AddMarker(Lat, Lon, Square(Qt::red), QPoint(8, 8));
    QCOMPARE(bounds.size(), 2);
    v.EndUpdate();
    QCOMPARE(zoomed.size(), 3);
    QCOMPARE(bounds.size(), 3);
    QCOMPARE(repaint.size(), 1);

    // Fitting a box shows both corners; a new viewport size is a view change.
    const GeoPoint sw{Lat - 0.02, Lon - 0.03};
    const GeoPoint ne{Lat + 0.02, Lon + 0.03};
    v.FitBounds(sw, ne);
    const QRectF viewport(0, 0, 400, 300);
    QVERIFY(viewport.contains(v.LatLonToScreen(sw.lat, sw.lon)) && viewport.contains(v.LatLonToScreen(ne.lat, ne.lon)));
    QVERIFY(v.Zoom() < 15);
    v.SetViewportSize(QSize(800, 600));
    QCOMPARE(bounds.size(), 5);
    QVERIFY(Near(v.LatLonToScreen(v.Center().lat, v.Center().lon), QPointF(400, 300)));
}

void TestMapView::hits()
{
    Fixture f;
    MapView &v = f.view;
    const GeoPoint a = f.At(0, 0);
    const int low = v.AddMarker(a.lat, a.lon, Square(Qt::red), QPoint(8, 16));
    const int high = v.AddMarker(a.lat, a.lon, Square(Qt::blue), QPoint(8, 16));
    v.SetMarkerZOrder(low, 5); // drawn last, so on top
    QCOMPARE(v.HitAt(QPoint(200, 145)).kind, MapView::Hit::Marker);
    QCOMPARE(v.HitAt(QPoint(200, 145)).id, low);
    v.SetMarkerClickable(low, false);
    QCOMPARE(v.HitAt(QPoint(200, 145)).id, high);
    QCOMPARE(v.HitAt(QPoint(200, 155)).kind, MapView::Hit::None); // below the anchor
    v.SetMarkerVisible(high, false);
    QCOMPARE(v.HitAt(QPoint(200, 145)).kind, MapView::Hit::None);

    // Points lie under markers; a tap near a small point still hits it.
    const GeoPoint p = f.At(-100, 0);
    const int point = v.AddPoint(p.lat, p.lon, Qt::green, 2);
    QCOMPARE(v.HitAt(QPoint(104, 150)).kind, MapView::Hit::Point);
    QCOMPARE(v.HitAt(QPoint(104, 150)).id, point);

    // Clusters: two markers close together make one cluster with both ids; one alone names it.
    v.SetMarkerVisible(high, true);
    v.SetMarkerClickable(low, true);
    const GeoPoint far = f.At(120, 80);
    const int alone = v.AddMarker(far.lat, far.lon, Square(Qt::black), QPoint(8, 8));
    v.SetClustering(true);
    v.SetClusterPainter([](int) { return ClusterSprite{Square(Qt::yellow, 30), QPoint(15, 15), {}, {}}; });
    const MapView::Hit both = v.HitAt(v.LatLonToScreen(a.lat, a.lon).toPoint());
    QCOMPARE(both.kind, MapView::Hit::Cluster);
    QCOMPARE(both.members.size(), 2);
    QVERIFY(both.members.contains(low) && both.members.contains(high));
    const MapView::Hit single = v.HitAt(v.LatLonToScreen(far.lat, far.lon).toPoint());
    QCOMPARE(single.kind, MapView::Hit::Cluster);
    QCOMPARE(single.id, alone);

    v.SetHitTesting(false);
    QCOMPARE(v.HitAt(QPoint(200, 150)).kind, MapView::Hit::None);
}

void TestMapView::render()
{
    Fixture f;
    MapView &v = f.view;
    const QColor blank = QColor::fromRgb(MapView::DefaultBlankColor);
    const GeoPoint left = f.At(-100, 0);
    const GeoPoint right = f.At(100, 0);
    v.AddMarker(left.lat, left.lon, Square(Qt::red), QPoint(8, 8));
    const int hidden = v.AddMarker(right.lat, right.lon, Square(Qt::blue), QPoint(8, 8));
    v.SetMarkerVisible(hidden, false);
    QRect hookBox;
    v.SetMarkerAfterDraw(0, [&hookBox](QPainter &, const MapMarker &, const QRect &box) { hookBox = box; });
    v.AddLine({f.At(-150, 100), f.At(150, 100)}, Qt::darkGreen, 6, 1);
    int overlays = 0;
    v.SetAfterPaint([&overlays](QPainter &) { ++overlays; });

    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    v.Render(painter);
    painter.end();
    QCOMPARE(image.pixelColor(5, 5), blank); // no tile cached: the blank colour
    QCOMPARE(image.pixelColor(100, 150), QColor(Qt::red));
    QCOMPARE(image.pixelColor(300, 150), blank);
    QCOMPARE(image.pixelColor(200, 250), QColor(Qt::darkGreen));
    QCOMPARE(hookBox, QRect(92, 142, 16, 16));
    QCOMPARE(overlays, 1);
}

void TestMapView::clusterLabelsDoNotOverlap()
{
    Fixture f;
    MapView &v = f.view;
    // Three clusters of one, 60 px apart on a row: their 100 px labels would overlap, so the
    // middle one's label is left out (its picture is not). A fourth far below keeps its label.
    const QList<QPoint> offsets = {QPoint(-60, 0), QPoint(0, 0), QPoint(60, 0), QPoint(0, 100)};
    for (const QPoint at : offsets) {
        const GeoPoint p = f.At(at.x(), at.y());
        v.AddMarker(p.lat, p.lon, Square(Qt::red), QPoint(8, 8));
    }
    QPixmap label(100, 16);
    label.fill(Qt::blue);
    v.SetClustering(true);
    v.SetClusterPainter([label](int) {
        return ClusterSprite{Square(Qt::yellow, 20), QPoint(10, 10), label, QPoint(-40, -16)};
    });
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    v.Render(painter);
    painter.end();
    QList<bool> labelled;
    for (const QPoint at : offsets) {
        const QPoint centre = QPoint(200, 150) + at;
        QCOMPARE(image.pixelColor(centre), QColor(Qt::yellow)); // every cluster's picture
        labelled << (image.pixelColor(centre.x(), centre.y() - 18) == QColor(Qt::blue));
    }
    // The first label placed wins; a label that would overlap it is left out.
    QCOMPARE(labelled, (QList<bool>{true, false, true, true}));
}

void TestMapView::clusterLabelsBiggestFirstAwayFromCovers()
{
    Fixture f;
    MapView &v = f.view;
    // A cluster of one drawn first and a cluster of three beside it whose labels would
    // overlap: the bigger count keeps its label. A third cluster lies under a control laid over
    // the map: its label is left out.
    const auto add = [&](QPoint at, int n) {
        for (int i = 0; i < n; ++i) {
            const GeoPoint p = f.At(at.x() + i, at.y());
            v.AddMarker(p.lat, p.lon, Square(Qt::red), QPoint(8, 8));
        }
    };
    add(QPoint(-120, 0), 1);
    add(QPoint(-60, 0), 3);
    add(QPoint(60, 0), 1);
    QPixmap label(100, 16);
    label.fill(Qt::blue);
    v.SetClustering(true);
    v.SetClusterPainter([label](int) {
        return ClusterSprite{Square(Qt::yellow, 20), QPoint(10, 10), label, QPoint(-40, -16)};
    });
    v.SetCoveredAreas({QRect(215, 100, 100, 40)});
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    v.Render(painter);
    painter.end();
    const std::vector<QRect> drawn = v.DrawnLabels();
    QCOMPARE(int(drawn.size()), 1);
    // The three's label, centred over its cluster (x 140 +/- 1).
    QVERIFY2(std::abs(drawn.front().center().x() - 141) <= 2, qPrintable(QString::number(drawn.front().center().x())));
    QVERIFY(!drawn.front().intersects(QRect(215, 100, 100, 40)));
}

void TestMapView::freeArea_data()
{
    QTest::addColumn<QList<QRect>>("covered");
    QTest::addColumn<QRect>("free");
    const QRect view(0, 0, 400, 300);
    QTest::newRow("nothing") << QList<QRect>{} << view;
    // A box along the top, a strip and buttons along the bottom; a narrow box counts too.
    QTest::newRow("top and bottom") << QList<QRect>{QRect(10, 5, 380, 60), QRect(100, 240, 200, 20),
                                                    QRect(0, 270, 40, 30)}
                                    << QRect(0, 65, 400, 175);
    // A panel in the middle (a callout, the radar) leaves the bands as they are.
    QTest::newRow("middle") << QList<QRect>{QRect(50, 110, 300, 80)} << view;
    // Covers that leave nothing: the whole view, rather than nothing.
    QTest::newRow("all") << QList<QRect>{QRect(0, 0, 400, 160), QRect(0, 140, 400, 160)} << view;
}

void TestMapView::freeArea()
{
    QFETCH(QList<QRect>, covered);
    QFETCH(QRect, free);
    Fixture f;
    f.view.SetCoveredAreas(std::vector<QRect>(covered.begin(), covered.end()));
    QCOMPARE(f.view.FreeArea(), free);
    // A box fitted into the view lands in the middle of the free area.
    const GeoPoint southWest = f.At(-20, 10);
    const GeoPoint northEast = f.At(20, -10);
    f.view.FitBounds(southWest, northEast);
    const QPointF a = f.view.LatLonToScreen(southWest.lat, southWest.lon);
    const QPointF b = f.view.LatLonToScreen(northEast.lat, northEast.lon);
    QVERIFY(QRectF(free).contains(a) && QRectF(free).contains(b));
    const QPointF offset = (a + b) / 2 - QRectF(free).center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
}

QTEST_MAIN(TestMapView)
#include "tst_mapview.moc"
