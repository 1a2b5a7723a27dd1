// The map widget against a loopback tile server: downloads, the User-Agent, the disk cache,
// parent tiles while zooming, and what is painted and hit, checked by pixel probes of grab().

#include "core/DeploymentConfig.h"
#include "mapview/LabelCache.h"
#include "ui/map/MapWidget.h"

#include "TileServer.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace taxi::map;
using taxi::test::TileServer;

namespace {

// Every map in this suite is centred on this point, so it lands at (Mid, Mid) on a Side x Side
// widget.
constexpr double Lat = 44.4268;
constexpr double Lon = 26.1025;
// Maps are square, so Mid is both coordinates of the centre pixel.
constexpr int Side = 512;
constexpr int Mid = Side / 2;

// Grabs a fresh frame for each probe; the alpha byte is forced to 0xFF so the value compares equal
// to QColor::rgb(), which is always opaque.
QRgb PixelAt(QWidget &w, int x, int y)
{
    return w.grab().toImage().pixel(x, y) | 0xFF000000;
}

// A square icon of one colour, so any pixel inside it tells which sprite was painted on top.
QPixmap Solid(const QColor &colour, int size)
{
    QPixmap p(size, size);
    p.fill(colour);
    return p;
}

// Events are built by hand and sent straight to the widget: a move reports no changed button but
// still holds the pressed one, so it reads as a drag, and a release reports nothing held.
void SendMouse(QWidget &w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), w.mapToGlobal(QPointF(pos)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &event);
}

} // namespace

// The network manager, the loopback server and the cache directory live for the whole run; slots
// that store tiles use their own sub-directory, so tiles one slot stores never satisfy another.
class TestMapWidget : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void zoomClamping_data();
    void zoomClamping();
    void viewConversions();
    void beginEndUpdateBatchesSignals();
    void downloadsAndDiskCache();
    void parentTileWhileZoomingIn();
    void neighbourhoodLoadedAheadFromDisk();
    void downloadsLimitedAndCancelledOnZoomChange();
    void tileTimeout();
    void blankWithoutTiles();
    void markersDrawnAndHitByZOrder();
    void clustersDrawnAndClicked();
    void drawHooksLinesAndPoints();
    void mouseGestures();
    void draggableMarker();
    void labelCacheMakesEachTextOnce();

private:
    std::unique_ptr<MapWidget> MakeMap(const QString &cacheRoot, bool cacheOnly, int zoom = 12);

    // Set to NoProxy in initTestCase, so requests to the loopback server bypass any system proxy.
    QNetworkAccessManager m_network;
    TileServer m_server;
    QTemporaryDir m_cacheDir;
};

// Runs once before the first slot; a server that cannot listen fails the whole suite.
void TestMapWidget::initTestCase()
{
    m_network.setProxy(QNetworkProxy::NoProxy);
    QVERIFY(m_server.Listen());
    QVERIFY(m_cacheDir.isValid());
}

// The zoom range is set before the zoom because SetZoom clamps into the range, and the size and
// zoom are set before the centre so Lat/Lon lands on (Mid, Mid).
std::unique_ptr<MapWidget> TestMapWidget::MakeMap(const QString &cacheRoot, bool cacheOnly, int zoom)
{
    auto map = std::make_unique<MapWidget>(&m_network);
    // The source name "OSM" is also the key of its directory in the disk cache, which
    // downloadsAndDiskCache reads back with TileDiskCache(root, "OSM").
    map->Tiles().SetSource({u"OSM"_qs, m_server.UrlTemplate(), {}, {}, {}, {}});
    map->Tiles().SetCacheRoot(cacheRoot);
    map->Tiles().SetCacheOnly(cacheOnly);
    map->SetZoomRange(3, 18);
    map->resize(Side, Side);
    map->SetZoom(zoom);
    map->SetCenter(Lat, Lon);
    return map;
}

// The new map already sits at 10 after SetZoomRange(10, 18), so asking for 5 clamps to 10, changes
// nothing and emits no ZoomChanged; 25 clamps to 18 and emits once.
void TestMapWidget::zoomClamping_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("signals");
    QTest::newRow("below min") << 5 << 10 << 0;
    QTest::newRow("above max") << 25 << 18 << 1;
    QTest::newRow("inside") << 12 << 12 << 1;
}

void TestMapWidget::zoomClamping()
{
    QFETCH(int, requested);
    QFETCH(int, expected);
    QFETCH(int, signals);
    MapWidget map;
    map.resize(Side, Side);
    map.SetZoomRange(10, 18);
    QCOMPARE(map.Zoom(), 10);
    QSignalSpy zoomed(&map, &MapWidget::ZoomChanged);
    map.SetZoom(requested);
    QCOMPARE(map.Zoom(), expected);
    QCOMPARE(zoomed.size(), signals);
    // ZoomAround applies the same clamp as SetZoom.
    map.ZoomAround(QPointF(10, 10), requested);
    QCOMPARE(map.Zoom(), expected);
}

void TestMapWidget::viewConversions()
{
    MapWidget map;
    map.resize(Side, 400);
    map.SetZoomRange(3, 18);
    map.SetZoom(14);
    map.SetCenter(Lat, Lon);
    const auto near = [](QPointF a, QPointF b) { return (a - b).manhattanLength() <= 1.0; };
    // The widget is 512 x 400, so the centre is at (256, 200).
    QVERIFY(near(map.LatLonToScreen(Lat, Lon), QPointF(Mid, 200)));
    // The world position of the top-left pixel is the world position of any point minus its screen
    // position.
    QCOMPARE(map.TopLeftWorld(), map.LatLonToWorld(Lat, Lon) - map.LatLonToScreen(Lat, Lon));
    const GeoPoint sw = map.SouthWest();
    // SouthWest is the bottom-left corner of the view.
    QVERIFY(near(map.LatLonToScreen(sw.lat, sw.lon), QPointF(0, 400)));
    QVERIFY(sw.lat < Lat && sw.lon < Lon);
    // The widget's conversion matches the free function at its current zoom 14.
    QVERIFY(std::abs(map.MetresToPixels(1000, Lat) - MetresToPixels(1000, Lat, 14)) < 1e-9);

    // Zooming around a point keeps that point under the cursor.
    const GeoPoint under = map.ScreenToLatLon(QPointF(100, 50));
    map.ZoomAround(QPointF(100, 50), 16);
    QCOMPARE(map.Zoom(), 16);
    QVERIFY(near(map.LatLonToScreen(under.lat, under.lon), QPointF(100, 50)));

    // Panning and moving the top-left corner move the view by whole pixels.
    const QPointF before = map.LatLonToScreen(Lat, Lon);
    // Pan(dx, dy) shifts the view by (dx, dy), so everything on screen moves by (-dx, -dy): 100
    // left and 40 down.
    map.Pan(100, -40);
    QVERIFY(near(map.LatLonToScreen(Lat, Lon), before - QPointF(100, -40)));
    // Moving the top-left world corner back by the same offset undoes the pan.
    map.SetTopLeftWorld(map.TopLeftWorld() - QPointF(100, -40));
    QVERIFY(near(map.LatLonToScreen(Lat, Lon), before));

    // Fit to a box: both corners on screen, and one level more would not hold them.
    const GeoPoint a{44.40, 26.05};
    const GeoPoint b{44.46, 26.15};
    // FitBounds must pick the deepest zoom that keeps both corners in view: one level more must
    // push at least one corner out.
    map.FitBounds(a, b, 10);
    const QRectF view(0, 0, Side, 400);
    QVERIFY(view.contains(map.LatLonToScreen(a.lat, a.lon)));
    QVERIFY(view.contains(map.LatLonToScreen(b.lat, b.lon)));
    map.SetZoom(map.Zoom() + 1);
    QVERIFY(!view.contains(map.LatLonToScreen(a.lat, a.lon)) || !view.contains(map.LatLonToScreen(b.lat, b.lon)));
}

// Nested Begin/End pairs: only the outermost EndUpdate emits, and it emits BoundsChanged and
// ZoomChanged once each, carrying the final zoom 15, however many changes came between.
void TestMapWidget::beginEndUpdateBatchesSignals()
{
    MapWidget map;
    map.resize(Side, Side);
    map.SetZoomRange(3, 18);
    QSignalSpy bounds(&map, &MapWidget::BoundsChanged);
    QSignalSpy zoomed(&map, &MapWidget::ZoomChanged);
    map.BeginUpdate();
    map.SetCenter(Lat, Lon);
    map.BeginUpdate();
    map.SetZoom(15);
    map.Pan(10, 10);
    map.EndUpdate();
    // The inner EndUpdate leaves the outer batch open, so nothing has been emitted yet.
    QCOMPARE(bounds.size(), 0);
    map.AddMarker(Lat, Lon, Solid(Qt::red, 8), {4, 4});
    map.EndUpdate();
    QCOMPARE(bounds.size(), 1);
    QCOMPARE(zoomed.size(), 1);
    QCOMPARE(zoomed.front().front().toInt(), 15);
}

// A map online fills its view from the loopback server and writes each tile to disk; a second,
// cache-only map on the same directory then shows them without a request.
void TestMapWidget::downloadsAndDiskCache()
{
    const QString root = m_cacheDir.path() + QStringLiteral("/download/MAPS");
    auto online = MakeMap(root, false);
    online->show();
    QVERIFY(QTest::qWaitForWindowExposed(online.get()));
    // The test server paints every tile of a zoom level in one colour, so that colour at the
    // centre and both corners means the visible level-12 tiles arrived.
    const QRgb tileColour = TileServer::ColourOf(12).rgb();
    QTRY_COMPARE_WITH_TIMEOUT(online->Tiles().InFlight(), 0, 5000);
    for (const QPoint p : {QPoint(Mid, Mid), QPoint(0, 0), QPoint(Side - 1, Side - 1)})
        QCOMPARE(PixelAt(*online, p.x(), p.y()), tileColour);

    const QByteArrayList paths = m_server.Paths();
    QVERIFY(!paths.isEmpty());
    // Each tile was asked for once, and always with the application's own User-Agent.
    QCOMPARE(QSet<QByteArray>(paths.begin(), paths.end()).size(), paths.size());
    QCOMPARE(m_server.UserAgents().size(), paths.size());
    for (const QByteArray &agent : m_server.UserAgents())
        QCOMPARE(agent, taxi::DeploymentConfig::defaultServiceUserAgent().toUtf8());
    // Nearest the centre first.
    const TileId centre = TileAt(Lat, Lon, 12);
    QCOMPARE(paths.front(), QStringLiteral("/12/%1/%2.png").arg(centre.x).arg(centre.y).toLatin1());
    QVERIFY(QFile::exists(TileDiskCache(root, u"OSM"_qs).PathOf(centre)));

    // A second map in cache-only mode shows the same tiles from disk without a request.
    auto offline = MakeMap(root, true);
    offline->show();
    QVERIFY(QTest::qWaitForWindowExposed(offline.get()));
    // The offline map loads from disk asynchronously, hence the wait rather than a single probe.
    QTRY_COMPARE_WITH_TIMEOUT(PixelAt(*offline, Mid, Mid), tileColour, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(offline->Tiles().InFlight(), 0, 5000);
    QCOMPARE(PixelAt(*offline, 0, 0), tileColour);
    // The cache-only map added no request.
    QCOMPARE(m_server.Paths().size(), paths.size());
}

// A ring of tiles around the view and the level above come from disk into memory before the
// view needs them; none of them is downloaded, and a pan by one tile finds them waiting.
void TestMapWidget::neighbourhoodLoadedAheadFromDisk()
{
    // The wide 1024 x 1024 view downloads exactly its visible tiles; prefetching of the ring and
    // the level above reads only from disk and finds nothing yet.
    const QString root = m_cacheDir.path() + QStringLiteral("/ahead/MAPS");
    const qsizetype before = m_server.Paths().size();
    auto wide = MakeMap(root, false);
    wide->resize(Side * 2, Side * 2);
    wide->show();
    QVERIFY(QTest::qWaitForWindowExposed(wide.get()));
    QTRY_COMPARE_WITH_TIMEOUT(wide->Tiles().InFlight(), 0, 5000);
    // Downloads and disk prefetches are counted apart, so both must drain before requests are
    // counted.
    QTRY_COMPARE_WITH_TIMEOUT(wide->Tiles().Prefetching(), 0, 5000);
    const qsizetype downloaded = m_server.Paths().size();
    // Only the tiles in view were downloaded: the ring and the level above are not on disk.
    const TileRange seen = VisibleTiles(wide->TopLeftWorld(), wide->size(), 12);
    // The number of new requests equals the number of visible tiles.
    QCOMPARE(downloaded - before, qsizetype(seen.Count()));

    // A smaller view in the middle of the same cache: its ring is on disk.
    auto map = MakeMap(root, false);
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    QTRY_COMPARE_WITH_TIMEOUT(map->Tiles().InFlight(), 0, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(map->Tiles().Prefetching(), 0, 5000);
    const TileRange view = VisibleTiles(map->TopLeftWorld(), map->size(), 12);
    // The tile just right of the 512 view lies inside the wide view's range, checked next, so it
    // is on disk and must already be in memory.
    const TileId right{12, view.x1 + 1, view.y0};
    QVERIFY(right.x <= seen.x1);
    QVERIFY(map->Tiles().Tile(right) != nullptr);
    QCOMPARE(m_server.Paths().size(), downloaded);
    // Panning by one tile width brings that neighbour into view; it is painted on the first grab
    // with no download in flight.
    map->Pan(TileSize, 0);
    QCOMPARE(PixelAt(*map, Side - 2, 2), TileServer::ColourOf(12).rgb()); // the first frame after the pan
    QCOMPARE(map->Tiles().InFlight(), 0);
}

void TestMapWidget::parentTileWhileZoomingIn()
{
    auto map = MakeMap(m_cacheDir.path() + QStringLiteral("/parent/MAPS"), false);
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    QTRY_COMPARE_WITH_TIMEOUT(map->Tiles().InFlight(), 0, 5000);
    const QRgb parentColour = TileServer::ColourOf(12).rgb();

    // The children never arrive: the scaled parent stands in, never the blank colour.
    m_server.SetHold(true);
    map->ZoomAround(QPointF(Mid, Mid), 13);
    // At 13 the centre and a point near the bottom-left corner both show the level-12 colour
    // scaled up; at 15 the same parent, three levels up, still covers the centre.
    QCOMPARE(PixelAt(*map, Mid, Mid), parentColour);
    QCOMPARE(PixelAt(*map, 5, Side - 5), parentColour);
    map->ZoomAround(QPointF(Mid, Mid), 15);
    QCOMPARE(PixelAt(*map, Mid, Mid), parentColour);
    // Zooming out, the children that are in memory fill their part of the parent.
    map->ZoomAround(QPointF(Mid, Mid), 11);
    QCOMPARE(PixelAt(*map, Mid, Mid), parentColour);
    // Releasing the hold lets later slots use the shared server.
    m_server.SetHold(false);
}

void TestMapWidget::downloadsLimitedAndCancelledOnZoomChange()
{
    TileServer server; // of its own, so no late request of another test is counted
    QVERIFY(server.Listen());
    // Held requests stay open, so the number of paths seen equals the number of downloads running
    // at once.
    server.SetHold(true);
    auto map = MakeMap(m_cacheDir.path() + QStringLiteral("/limit/MAPS"), false, 14);
    map->Tiles().SetSource({u"OSM"_qs, server.UrlTemplate(), {}, {}, {}, {}});
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    // 3 x 3 tiles are wanted; only 6 go out at once.
    QTRY_COMPARE_WITH_TIMEOUT(server.Paths().size(), 6, 5000);
    // Waiting 100 ms more shows that no seventh request goes out while the six are held.
    QTest::qWait(100);
    QCOMPARE(server.Paths().size(), 6);
    QCOMPARE(map->Tiles().RunningDownloads(), 6);

    // Leaving the zoom level aborts its downloads and starts those of the new level.
    map->SetZoom(15);
    // The grab forces a paint, and the paint is what requests the new level's tiles.
    map->grab();
    // Six more paths arrive for level 15 while open connections stay at six, so the six level-14
    // downloads were closed.
    QTRY_COMPARE_WITH_TIMEOUT(server.Paths().size(), 12, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 6, 5000);
    for (qsizetype i = 6; i < server.Paths().size(); ++i)
        QVERIFY(server.Paths().at(i).startsWith("/15/"));
}

// Held downloads time out and the view stays blank; once the hold ends, retries alone bring the
// tiles in.
void TestMapWidget::tileTimeout()
{
    TileServer server;
    QVERIFY(server.Listen());
    server.SetHold(true);
    auto map = MakeMap(m_cacheDir.path() + QStringLiteral("/timeout/MAPS"), false, 16);
    map->Tiles().SetSource({u"OSM"_qs, server.UrlTemplate(), {}, {}, {}, {}});
    // A 200 ms timeout and short retry delays let both the timeouts and the retries happen within
    // the waits below.
    map->Tiles().SetTimeout(200);
    map->Tiles().SetRetryDelays(300, 1200);
    QSignalSpy timedOut(map.get(), &MapWidget::TileTimeout);
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    // The six downloads running at once each time out; the first signal carries the zoom, 16.
    QTRY_VERIFY_WITH_TIMEOUT(timedOut.size() >= 6, 5000);
    QCOMPARE(timedOut.front().at(0).toInt(), 16);
    // The view stays usable: blank where nothing came.
    QCOMPARE(PixelAt(*map, Mid, Mid), MapWidget::DefaultBlankColor);
    // Once the server answers again the tiles come by themselves, with nobody touching the map.
    server.SetHold(false);
    // The spy is made after the hold is lifted; nine tiles ready means the retries refetched the 3
    // x 3 view.
    QSignalSpy ready(&map->Tiles(), &TileManager::TileReady);
    QTRY_VERIFY_WITH_TIMEOUT(ready.size() >= 9, 10000);
    QVERIFY(PixelAt(*map, Mid, Mid) != MapWidget::DefaultBlankColor);
}

void TestMapWidget::blankWithoutTiles()
{
    TileServer own; // a server of its own: earlier tests may still have bytes in flight to m_server
    QVERIFY(own.Listen());
    auto map = MakeMap(m_cacheDir.path() + QStringLiteral("/empty/MAPS"), true);
    map->Tiles().SetSource({u"OSM"_qs, own.UrlTemplate(), {}, {}, {}, {}});
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    // An empty cache in cache-only mode leaves every pixel the blank colour.
    QCOMPARE(PixelAt(*map, Mid, Mid), MapWidget::DefaultBlankColor);
    map->SetBlankColor(QColor(0xE9EFF1));
    // The new blank colour is probed after a short wait for the repaint.
    QTest::qWait(200);
    QCOMPARE(PixelAt(*map, 10, 10), QColor(0xE9EFF1).rgb());
    // Cache-only mode never reaches the network.
    QVERIFY(own.Paths().isEmpty());
}

void TestMapWidget::markersDrawnAndHitByZOrder()
{
    auto map = MakeMap(m_cacheDir.path() + QStringLiteral("/none"), true, 15);
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    // 16 x 16 icons anchored at their bottom centre: the box is (Mid-8, Mid-16)..(Mid+7, Mid-1).
    const int red = map->AddMarker(Lat, Lon, Solid(Qt::red, 16), {8, 16});
    const int blue = map->AddMarker(Lat, Lon, Solid(Qt::blue, 16), {8, 16});
    // Red was added first; raising its z-order to 1 puts it over blue, so red is both painted and
    // hit at the shared spot.
    map->SetMarkerZOrder(red, 1);
    QCOMPARE(PixelAt(*map, Mid, Mid - 8), QColor(Qt::red).rgb());
    // Two pixels below the anchor lie outside the icon, where the map shows blank.
    QCOMPARE(PixelAt(*map, Mid, Mid + 2), MapWidget::DefaultBlankColor);

    QSignalSpy markerClicks(map.get(), &MapWidget::MarkerClick);
    QSignalSpy mapClicks(map.get(), &MapWidget::MapClick);
    // A click goes only to the topmost marker under the point.
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, QPoint(Mid, Mid - 8));
    QCOMPARE(markerClicks.size(), 1);
    QCOMPARE(markerClicks.takeFirst().front().toInt(), red);

    // Not clickable: the tap goes to the one below. Hidden: neither drawn nor hit.
    map->SetMarkerClickable(red, false);
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, QPoint(Mid, Mid - 8));
    // takeFirst already took the earlier click, so this is the only entry.
    QCOMPARE(markerClicks.takeFirst().front().toInt(), blue);
    map->SetMarkerVisible(red, false);
    QCOMPARE(PixelAt(*map, Mid, Mid - 8), QColor(Qt::blue).rgb());

    // Hit-testing off: every tap is a map tap.
    map->SetHitTesting(false);
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, QPoint(Mid, Mid - 8));
    // Nothing reached MarkerClick and exactly one MapClick was emitted.
    QCOMPARE(markerClicks.size(), 0);
    QCOMPARE(mapClicks.size(), 1);

    // Moving a marker re-projects it.
    map->SetMarkerPosition(blue, map->ScreenToLatLon(QPointF(100, 100)).lat,
                           map->ScreenToLatLon(QPointF(100, 100)).lon);
    // Anchored at (100, 100), the icon now spans y 84..99, so (100, 92) is blue and its old spot
    // is blank.
    QCOMPARE(PixelAt(*map, 100, 92), QColor(Qt::blue).rgb());
    QCOMPARE(PixelAt(*map, Mid, Mid - 8), MapWidget::DefaultBlankColor);
}

void TestMapWidget::clustersDrawnAndClicked()
{
    auto map = MakeMap(m_cacheDir.path() + QStringLiteral("/none"), true, 12);
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    int painted = 0;
    // The painter only counts its calls and returns green for a group and yellow for a single
    // marker; the 20 x 20 sprite is centred on its anchor.
    map->SetClusterPainter([&painted](int count) {
        ++painted;
        return ClusterSprite{Solid(count > 1 ? Qt::green : Qt::yellow, 20), {10, 10}, {}, {}};
    });
    map->SetClustering(true);
    // Three markers in one 48-pixel world cell, one alone far away, one that never clusters.
    const QPointF cell = (map->TopLeftWorld() / 48.0 + QPointF(3, 3)) * 48.0; // a cell corner on screen
    std::vector<int> ids;
    for (const QPointF offset : {QPointF(10, 10), QPointF(20, 30), QPointF(30, 20)}) {
        const GeoPoint at = WorldToLatLon(QPointF(std::floor(cell.x()), std::floor(cell.y())) + offset, 12);
        ids.push_back(map->AddMarker(at.lat, at.lon, Solid(Qt::red, 16), {8, 16}));
    }
    const GeoPoint lone = map->ScreenToLatLon(QPointF(400, 400));
    const int loneId = map->AddMarker(lone.lat, lone.lon, Solid(Qt::red, 16), {8, 16});
    const int fixed = map->AddMarker(lone.lat, lone.lon, Solid(Qt::blue, 8), {4, 8});
    // A marker that is not clusterable is drawn as its own icon even where the others group.
    map->SetMarkerClusterable(fixed, false);

    // The offsets (10,10), (20,30) and (30,20) average to (20,20) from the floored corner;
    // subtracting TopLeftWorld turns that world point into screen pixels.
    const QPointF centroid =
        QPointF(std::floor(cell.x()), std::floor(cell.y())) + QPointF(20, 20) - map->TopLeftWorld();
    const QPoint c = centroid.toPoint();
    QCOMPARE(PixelAt(*map, c.x(), c.y()), QColor(Qt::green).rgb());
    // The lone marker forms a group of one: yellow, 20 x 20 centred on (400, 400), so (392, 392)
    // lies inside it.
    QCOMPARE(PixelAt(*map, 400 - 8, 400 - 8), QColor(Qt::yellow).rgb());
    // The blue 8 x 8 icon anchored at its bottom centre spans x 396..403 and y 392..399.
    QCOMPARE(PixelAt(*map, 400, 400 - 4), QColor(Qt::blue).rgb()); // above its cluster
    // Sprites are made once per count, not per frame.
    const int made = painted;
    (void)map->grab();
    // The grab repainted every sprite without calling the painter again.
    QCOMPARE(painted, made);

    QSignalSpy clusterClicks(map.get(), &MapWidget::ClusterClick);
    QSignalSpy markerClicks(map.get(), &MapWidget::MarkerClick);
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, c);
    QCOMPARE(clusterClicks.size(), 1);
    // The click reports the grouped marker ids in the order they were added.
    QCOMPARE(clusterClicks.front().front().value<QVector<int>>(), QVector<int>(ids.begin(), ids.end()));
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, QPoint(392, 392));
    // A click on a group of one is reported as a click on that marker.
    QCOMPARE(markerClicks.takeFirst().front().toInt(), loneId);

    // Clustering off: the icons come back.
    map->SetClustering(false);
    // The red 16 x 16 icon anchored at (400, 400) spans y 384..399, so (400, 390) shows it again.
    QCOMPARE(PixelAt(*map, 400, 390), QColor(Qt::red).rgb());
}

void TestMapWidget::drawHooksLinesAndPoints()
{
    auto map = MakeMap(m_cacheDir.path() + QStringLiteral("/none"), true, 15);
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    const int id = map->AddMarker(Lat, Lon, Solid(Qt::red, 16), {8, 16});
    map->SetMarkerDescription(id, u"[0]TAXI[1]7[2]"_qs);
    QRect seenBox;
    QString seenText;
    // The hook receives the marker's screen box and its description unchanged, and what it paints
    // lands over the map: the black band covers y Mid-26..Mid-17, probed at Mid-20.
    map->SetMarkerAfterDraw(id, [&](QPainter &p, const MapMarker &m, const QRect &box) {
        seenBox = box;
        seenText = m.description;
        p.fillRect(QRect(box.left(), box.top() - 10, box.width(), 10), Qt::black);
    });
    // The after-paint hook draws last, in widget coordinates.
    map->SetAfterPaint([](QPainter &p) { p.fillRect(QRect(0, 0, 4, 4), Qt::magenta); });
    const GeoPoint west = map->ScreenToLatLon(QPointF(20, 400));
    const GeoPoint east = map->ScreenToLatLon(QPointF(490, 400));
    // Six pixels wide along y = 400, so (Mid, 400) lies on it.
    map->AddLine({west, east}, Qt::darkGreen, 6, 1.0);
    const GeoPoint spot = map->ScreenToLatLon(QPointF(100, 100));
    const int point = map->AddPoint(spot.lat, spot.lon, Qt::darkMagenta, 6);

    const QImage frame = map->grab().toImage();
    QCOMPARE(seenBox, QRect(Mid - 8, Mid - 16, 16, 16));
    QCOMPARE(seenText, u"[0]TAXI[1]7[2]"_qs);
    QCOMPARE(frame.pixel(Mid, Mid - 20) | 0xFF000000, QColor(Qt::black).rgb());
    QCOMPARE(frame.pixel(1, 1) | 0xFF000000, QColor(Qt::magenta).rgb());
    QCOMPARE(frame.pixel(Mid, 400) | 0xFF000000, QColor(Qt::darkGreen).rgb());
    QCOMPARE(frame.pixel(100, 100) | 0xFF000000, QColor(Qt::darkMagenta).rgb());

    QSignalSpy pointClicks(map.get(), &MapWidget::PointClick);
    // Two pixels right and one down from the point's centre still hit the point.
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, QPoint(102, 101));
    QCOMPARE(pointClicks.size(), 1);
    QCOMPARE(pointClicks.front().front().toInt(), point);
    map->ClearLines();
    map->ClearPoints();
    // Clearing the line repaints its pixels blank.
    QCOMPARE(PixelAt(*map, Mid, 400), MapWidget::DefaultBlankColor);
}

void TestMapWidget::mouseGestures()
{
    auto map = MakeMap(m_cacheDir.path() + QStringLiteral("/none"), true, 15);
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    QSignalSpy downs(map.get(), &MapWidget::MapMouseDown);
    QSignalSpy drags(map.get(), &MapWidget::MapDrag);
    QSignalSpy dragEnds(map.get(), &MapWidget::MapDragEnd);
    QSignalSpy ups(map.get(), &MapWidget::MapMouseUp);
    QSignalSpy clicks(map.get(), &MapWidget::MapClick);
    QSignalSpy longClicks(map.get(), &MapWidget::MapLongClick);
    QSignalSpy rightClicks(map.get(), &MapWidget::MapRightClick);

    // Drag 30 pixels right: the map follows, no click.
    SendMouse(*map, QEvent::MouseButtonPress, {200, 200});
    SendMouse(*map, QEvent::MouseMove, {210, 200});
    SendMouse(*map, QEvent::MouseMove, {230, 200});
    SendMouse(*map, QEvent::MouseButtonRelease, {230, 200});
    QCOMPARE(downs.size(), 1);
    // The two moves each emit MapDrag; the release emits MapDragEnd and MapMouseUp but no click,
    // and the map moved 30 right with the cursor.
    QCOMPARE(drags.size(), 2);
    QCOMPARE(dragEnds.size(), 1);
    QCOMPARE(ups.size(), 1);
    QCOMPARE(clicks.size(), 0);
    QVERIFY((map->LatLonToScreen(Lat, Lon) - QPointF(Mid + 30, Mid)).manhattanLength() <= 1.0);

    // A wobble within the click slop is still a click.
    SendMouse(*map, QEvent::MouseButtonPress, {200, 200});
    // A 3-by-2 pixel wobble stays within the click slop, so the release emits a click and no drag
    // end.
    SendMouse(*map, QEvent::MouseMove, {203, 198});
    SendMouse(*map, QEvent::MouseButtonRelease, {203, 198});
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(dragEnds.size(), 1);

    // Held still: a long click, and no click on release.
    map->SetLongClickInterval(50);
    SendMouse(*map, QEvent::MouseButtonPress, {100, 120});
    // With a 50 ms interval the long click fires while the button is still down; the release that
    // follows adds no click.
    QTRY_COMPARE_WITH_TIMEOUT(longClicks.size(), 1, 2000);
    SendMouse(*map, QEvent::MouseButtonRelease, {100, 120});
    QCOMPARE(clicks.size(), 1);
    const GeoPoint at = map->ScreenToLatLon(QPointF(100, 120));
    // The second argument of MapLongClick is the latitude under the press.
    QCOMPARE(longClicks.front().at(1).toDouble(), at.lat);

    SendMouse(*map, QEvent::MouseButtonPress, {50, 60}, Qt::RightButton);
    // The right click is emitted on the press itself, with no release sent.
    QCOMPARE(rightClicks.size(), 1);

    // The wheel zooms one level per notch around the cursor.
    const GeoPoint under = map->ScreenToLatLon(QPointF(300, 100));
    // An angle delta of 120 is one wheel notch: one level in, from 15 to 16, around the cursor.
    QWheelEvent wheel(QPointF(300, 100), map->mapToGlobal(QPointF(300, 100)), {}, QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(map.get(), &wheel);
    QCOMPARE(map->Zoom(), 16);
    QVERIFY((map->LatLonToScreen(under.lat, under.lon) - QPointF(300, 100)).manhattanLength() <= 1.0);

    QSignalSpy keys(map.get(), &MapWidget::MapKeyDown);
    QTest::keyClick(map.get(), Qt::Key_Plus, Qt::NoModifier);
    // Key presses are passed on as MapKeyDown carrying the key code.
    QCOMPARE(keys.size(), 1);
    QCOMPARE(keys.front().at(0).toInt(), int(Qt::Key_Plus));
}

void TestMapWidget::draggableMarker()
{
    auto map = MakeMap(m_cacheDir.path() + QStringLiteral("/none"), true, 15);
    map->show();
    QVERIFY(QTest::qWaitForWindowExposed(map.get()));
    const int id = map->AddMarker(Lat, Lon, Solid(Qt::red, 16), {8, 16});
    QSignalSpy markerDrags(map.get(), &MapWidget::MarkerDrag);
    QSignalSpy markerDragEnds(map.get(), &MapWidget::MarkerDragEnd);
    QSignalSpy mapDrags(map.get(), &MapWidget::MapDrag);

    // Not draggable: pressing on it drags the map.
    SendMouse(*map, QEvent::MouseButtonPress, {Mid, Mid - 8});
    // Pressing on a marker that is not draggable drags the map instead.
    SendMouse(*map, QEvent::MouseMove, {Mid + 20, Mid - 8});
    SendMouse(*map, QEvent::MouseButtonRelease, {Mid + 20, Mid - 8});
    QCOMPARE(mapDrags.size(), 1);
    QCOMPARE(markerDrags.size(), 0);

    // Re-centring undoes that drag, so the marker is back at (Mid, Mid).
    map->SetCenter(Lat, Lon);
    map->SetMarkerDraggable(id, true);
    SendMouse(*map, QEvent::MouseButtonPress, {Mid, Mid - 8});
    SendMouse(*map, QEvent::MouseMove, {Mid + 40, Mid + 22});
    SendMouse(*map, QEvent::MouseButtonRelease, {Mid + 40, Mid + 22});
    QCOMPARE(mapDrags.size(), 1);
    QCOMPARE(markerDrags.size(), 1);
    QCOMPARE(markerDragEnds.size(), 1);
    const MapMarker *m = map->Marker(id);
    // The press was 8 pixels above the anchor and that offset is kept: the cursor ends at Mid+22,
    // so the anchor ends at Mid+30, while the map itself stays put.
    QVERIFY((map->LatLonToScreen(m->position.lat, m->position.lon) - QPointF(Mid + 40, Mid + 30)).manhattanLength() <=
            1.0);
    QVERIFY((map->LatLonToScreen(Lat, Lon) - QPointF(Mid, Mid)).manhattanLength() <= 1.0);
}

void TestMapWidget::labelCacheMakesEachTextOnce()
{
    QStringList made;
    // The factory records each text it builds and returns a square 4 plus the text length wide, so
    // "A 1" gives 7 and "B 22" gives 8; the capacity is 2.
    LabelCache cache(
        [&made](const QString &text) {
            made.push_back(text);
            return Solid(Qt::black, 4 + int(text.size()));
        },
        2);
    QCOMPARE(cache.Get(u"A 1"_qs).width(), 7);
    // The second Get returns the stored pixmap without calling the factory.
    QCOMPARE(cache.Get(u"A 1"_qs).width(), 7);
    QCOMPARE(cache.Get(u"B 22"_qs).width(), 8);
    QCOMPARE(made, (QStringList{u"A 1"_qs, u"B 22"_qs}));
    // Full: emptied whole, then filled again.
    (void)cache.Get(u"C"_qs);
    // A third distinct text with both slots taken empties the cache before storing it, so only "C"
    // remains.
    QCOMPARE(cache.Size(), 1);
    (void)cache.Get(u"A 1"_qs);
    // "A 1" was dropped with the rest and is built again: four builds in all.
    QCOMPARE(made.size(), 4);
}

// QTEST_MAIN creates a QApplication, which the widgets need.
QTEST_MAIN(TestMapWidget)
#include "tst_mapwidget.moc"
