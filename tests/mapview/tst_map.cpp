// The map's pure arithmetic: projection, tiles, URLs, the disk cache rules, clustering and
// hit-testing.

#include "core/MapMath.h"
#include "core/TileSource.h"
#include "mapview/MapCluster.h"
#include "mapview/MapHitTest.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace taxi::map;

// Pure arithmetic only, so the test runs without a GUI application.
class TestMap : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tileNumbers_data();
    void tileNumbers();
    void projectionRoundTrip();
    void visibleTiles_data();
    void visibleTiles();
    void tilesNearestFirst();
    void metresToPixels();
    void fitZoom_data();
    void fitZoom();
    void tileUrl_data();
    void tileUrl();
    void cacheExpiry_data();
    void cacheExpiry();
    void tileDecision_data();
    void tileDecision();
    void diskCacheStoreAndLoad();
    void clusterCellsAnchoredToWorld();
    void clustersStableWhilePanning();
    void hitTest_data();
    void hitTest();
};

void TestMap::tileNumbers_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    // At zoom 1 there are two tiles a side, and 0,0 falls at the world's centre, in tile 1,1.
    QTest::newRow("origin z0") << 0.0 << 0.0 << 0 << 0 << 0;
    QTest::newRow("origin z1") << 0.0 << 0.0 << 1 << 1 << 1;
    // x = floor((lon + 180) / 360 * 1024) = floor(511.64) = 511.
    QTest::newRow("London z10") << 51.5074 << -0.1278 << 10 << 511 << 340;
    QTest::newRow("New York z14") << 40.7128 << -74.0060 << 14 << 4823 << 6160;
    QTest::newRow("Sydney z8") << -33.8688 << 151.2093 << 8 << 235 << 153;
    QTest::newRow("Bucharest z16") << 44.4268 << 26.1025 << 16 << 37519 << 23721;
    // Latitude 89.9 lies past the mercator edge and clamps to row 0.
    QTest::newRow("north pole clamps") << 89.9 << -180.0 << 5 << 0 << 0;
    // Longitude 180 would give column 8 of 8 at zoom 3; it clamps to the last, 7, as the row does.
    QTest::newRow("south-east corner") << -89.9 << 180.0 << 3 << 7 << 7;
}

void TestMap::tileNumbers()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(int, zoom);
    QFETCH(int, x);
    QFETCH(int, y);
    const TileId t = TileAt(lat, lon, zoom);
    QCOMPARE(t.x, x);
    QCOMPARE(t.y, y);
    // Key and FromKey must round-trip the tile whole, zoom included.
    QCOMPARE(TileId::FromKey(t.Key()), t);
}

void TestMap::projectionRoundTrip()
{
    // Latitudes stay within ±85 so every point lies inside the mercator square and the round trip
    // is exact to 1e-9.
    for (const double lat : {-85.0, -44.4268, 0.0, 12.5, 44.4268, 60.0, 85.0}) {
        for (const double lon : {-179.5, -74.006, 0.0, 26.1025, 179.5}) {
            for (const int zoom : {0, 10, 18}) {
                const GeoPoint back = WorldToLatLon(LatLonToWorld(lat, lon, zoom), zoom);
                QVERIFY2(std::abs(back.lat - lat) < 1e-9 && std::abs(back.lon - lon) < 1e-9,
                         qPrintable(QStringLiteral("%1 %2 z%3").arg(lat).arg(lon).arg(zoom)));
            }
        }
    }
    // Latitudes beyond the mercator square land on its edge.
    QCOMPARE(LatLonToUnit(90.0, 0.0).y(), 0.0);
    // The poles clamp to the square's top and bottom edges, y 0 and 1.
    QCOMPARE(LatLonToUnit(-90.0, 0.0).y(), 1.0);
    // MaxLatitude is the latitude of the square's top edge.
    QVERIFY(std::abs(UnitToLatLon({0.0, 0.0}).lat - MaxLatitude) < 1e-6);
}

void TestMap::visibleTiles_data()
{
    QTest::addColumn<QPointF>("topLeft");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QList<int>>("range"); // x0 y0 x1 y1
    // topLeft is in world pixels at `zoom`; 0..511 spans tiles 0 and 1.
    QTest::newRow("aligned") << QPointF(0, 0) << QSize(512, 512) << 2 << QList<int>{0, 0, 1, 1};
    // Pixels 1..512 reach pixel 512, the first of tile 2.
    QTest::newRow("one pixel over") << QPointF(1, 0) << QSize(512, 256) << 2 << QList<int>{0, 0, 2, 0};
    QTest::newRow("inside one tile") << QPointF(300, 300) << QSize(100, 100) << 3 << QList<int>{1, 1, 1, 1};
    // Pixels -100..199 at zoom 1 clamp to the first tile.
    QTest::newRow("before the world") << QPointF(-100, -100) << QSize(300, 300) << 1 << QList<int>{0, 0, 0, 0};
    // Pixels 400..699 at zoom 1, a 512-pixel world, clamp to the last tile, 1.
    QTest::newRow("past the world") << QPointF(400, 400) << QSize(300, 300) << 1 << QList<int>{1, 1, 1, 1};
    // x 1000..2919 gives tiles 3..11; y 2000..3079 gives 7..12, since 3079 / 256 = 12.03.
    QTest::newRow("full hd") << QPointF(1000, 2000) << QSize(1920, 1080) << 5 << QList<int>{3, 7, 11, 12};
}

void TestMap::visibleTiles()
{
    QFETCH(QPointF, topLeft);
    QFETCH(QSize, viewport);
    QFETCH(int, zoom);
    QFETCH(QList<int>, range);
    const TileRange r = VisibleTiles(topLeft, viewport, zoom);
    QCOMPARE((QList<int>{r.x0, r.y0, r.x1, r.y1}), range);
    // An empty viewport gives an empty range whatever the position.
    QVERIFY(VisibleTiles(topLeft, QSize(), zoom).IsEmpty());
}

void TestMap::tilesNearestFirst()
{
    // Zoom 4, columns 2..6, rows 3..7, which holds the tile at 4,5.
    const TileRange range{4, 2, 3, 6, 7};
    // Centre of tile (4, 5).
    const QVector<TileId> order = TilesNearestFirst(range, QPointF(4.5 * TileSize, 5.5 * TileSize));
    QCOMPARE(order.size(), range.Count());
    // The tile under the point comes first.
    QCOMPARE(order.front(), (TileId{4, 4, 5}));
    std::set<quint64> seen;
    double last = -1;
    for (const TileId &t : order) {
        QVERIFY(range.Contains(t));
        QVERIFY(seen.insert(t.Key()).second);
        const double d = std::hypot(t.x - 4.0, t.y - 5.0);
        // Each tile appears once and distances from tile 4,5 never decrease along the order.
        QVERIFY(d >= last);
        last = d;
    }
}

void TestMap::metresToPixels()
{
    // At the equator a zoom 0 pixel is the equator's length / 256.
    const double equatorPixel = 2 * M_PI * EarthRadius / 256;
    // MetresToPixels takes metres, latitude and zoom.
    QVERIFY(std::abs(MetresToPixels(equatorPixel, 0, 0) - 1.0) < 1e-9);
    // Each zoom level doubles; at latitude 60 a metre is twice as many pixels.
    QVERIFY(std::abs(MetresToPixels(1000, 0, 16) * 2 - MetresToPixels(1000, 0, 17)) < 1e-9);
    // cos 60° is 0.5, so a metre spans twice the pixels of one at the equator.
    QVERIFY(std::abs(MetresToPixels(1000, 60, 16) - 2 * MetresToPixels(1000, 0, 16)) < 1e-6);
}

void TestMap::fitZoom_data()
{
    QTest::addColumn<double>("swLat");
    QTest::addColumn<double>("swLon");
    QTest::addColumn<double>("neLat");
    QTest::addColumn<double>("neLon");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("zoom");
    // Tile 10/511/340 spans exactly 256 pixels at zoom 10.
    const GeoPoint nw = UnitToLatLon(QPointF(511.0 / 1024, 340.0 / 1024));
    const GeoPoint se = UnitToLatLon(QPointF(512.0 / 1024, 341.0 / 1024));
    // South-west is (se.lat, nw.lon), north-east (nw.lat, se.lon).
    QTest::newRow("one tile exactly") << se.lat << nw.lon << nw.lat << se.lon << QSize(256, 256) << 0 << 10;
    // 255 pixels cannot hold the 256 the tile needs at zoom 10; zoom 9 needs 128.
    QTest::newRow("one pixel short") << se.lat << nw.lon << nw.lat << se.lon << QSize(255, 256) << 0 << 9;
    // 266 less 5 on each side leaves exactly 256.
    QTest::newRow("padding") << se.lat << nw.lon << nw.lat << se.lon << QSize(266, 266) << 5 << 10;
    // A single point has no extent, so the zoom goes to the maximum, 18.
    QTest::newRow("a point: max zoom") << 44.4 << 26.1 << 44.4 << 26.1 << QSize(800, 600) << 0 << 18;
    // The world fits at no zoom in range, so the minimum, 3, is returned.
    QTest::newRow("the world: min zoom") << -80.0 << -170.0 << 80.0 << 170.0 << QSize(800, 600) << 0 << 3;
    // 8 less twice 5 leaves no room, which also falls back to the minimum.
    QTest::newRow("no room") << 44.4 << 26.1 << 44.5 << 26.2 << QSize(8, 8) << 5 << 3;
}

void TestMap::fitZoom()
{
    QFETCH(double, swLat);
    QFETCH(double, swLon);
    QFETCH(double, neLat);
    QFETCH(double, neLon);
    QFETCH(QSize, viewport);
    QFETCH(int, padding);
    QFETCH(int, zoom);
    // Zoom is bounded to 3..18 here.
    QCOMPARE(FitZoom({swLat, swLon}, {neLat, neLon}, viewport, 3, 18, padding), zoom);
}

void TestMap::tileUrl_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("servers");
    QTest::addColumn<QString>("expected");
    // All rows use tile z 3, x 3, y 5 (quadkey "213", x + y = 8).
    QTest::newRow("osm") << u"http://{s}.tile.example/{z}/{x}/{y}.png"_qs << QStringList()
                         << u"http://c.tile.example/3/3/5.png"_qs;
    // Quadkey 213 for x 3 (binary 011) and y 5 (101): each level's digit is its x bit plus twice
    // its y bit, giving 2, 1, 3. The server taken is the first of four, while the osm row gets "c"
    // with none given.
    QTest::newRow("numbered servers") << u"http://t{s}.example/tiles/r{q}.png?k={key}"_qs
                                      << QStringList{u"0"_qs, u"1"_qs, u"2"_qs, u"3"_qs}
                                      << u"http://t0.example/tiles/r213.png?k=KEY"_qs;
    QTest::newRow("id and code") << u"http://maps.example/{z}/{x}/{y}/256/png8?app_id={id}&app_code={code}"_qs
                                 << QStringList() << u"http://maps.example/3/3/5/256/png8?app_id=ID&app_code=CODE"_qs;
    QTest::newRow("no placeholders") << u"http://fixed.example/tile.png"_qs << QStringList()
                                     << u"http://fixed.example/tile.png"_qs;
}

void TestMap::tileUrl()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, servers);
    QFETCH(QString, expected);
    // The {key}, {id} and {code} placeholders are filled from KEY, ID and CODE here.
    const TileSource source{u"T"_qs, pattern, servers, u"KEY"_qs, u"ID"_qs, u"CODE"_qs};
    QCOMPARE(ExpandTileUrl(source, {3, 3, 5}).toString(), expected);
    // One digit per zoom level, so zoom 0 gives an empty quadkey.
    QCOMPARE(QuadKey({1, 0, 0}), u"0"_qs);
    QCOMPARE(QuadKey({0, 0, 0}), QString());
}

void TestMap::cacheExpiry_data()
{
    QTest::addColumn<QByteArray>("cacheControl");
    QTest::addColumn<QByteArray>("expires");
    QTest::addColumn<int>("maxAgeDays");
    QTest::addColumn<qint64>("seconds");
    constexpr qint64 day = 86400;
    // The expiry lies between 7 days and maxAgeDays: with no headers it is maxAgeDays.
    QTest::newRow("no headers: max age") << QByteArray() << QByteArray() << 365 << 365 * day;
    // 3600 seconds is below the 7-day floor.
    QTest::newRow("short max-age: 7 days") << QByteArray("public, max-age=3600") << QByteArray() << 365 << 7 * day;
    // 2592000 seconds is exactly 30 days and is kept.
    QTest::newRow("30 day max-age") << QByteArray("max-age=2592000") << QByteArray() << 365 << 30 * day;
    // 99999999 seconds is about 1157 days, cut to 365.
    QTest::newRow("longer than max age") << QByteArray("max-age=99999999") << QByteArray() << 365 << 365 * day;
    QTest::newRow("expires in 10 days") << QByteArray() << QByteArray("Fri, 11 Jun 2027 12:00:00 GMT") << 365
                                        << 10 * day;
    QTest::newRow("max-age beats expires")
        << QByteArray("max-age=864000") << QByteArray("Fri, 11 Jun 2027 12:00:00 GMT") << 365 << 10 * day;
    // An Expires already past still gets the 7-day floor.
    QTest::newRow("expired already: 7 days")
        << QByteArray() << QByteArray("Sat, 01 May 2027 12:00:00 GMT") << 365 << 7 * day;
    // Unparsable headers are ignored and maxAgeDays applies.
    QTest::newRow("garbage") << QByteArray("max-age=soon") << QByteArray("tomorrow") << 30 << 30 * day;
    // The 7-day floor wins over a maxAgeDays of 1.
    QTest::newRow("max age below 7 days") << QByteArray() << QByteArray() << 1 << 7 * day;
}

void TestMap::cacheExpiry()
{
    QFETCH(QByteArray, cacheControl);
    QFETCH(QByteArray, expires);
    QFETCH(int, maxAgeDays);
    QFETCH(qint64, seconds);
    // A fixed now lets the Expires rows give exact counts: the later date is 10 days on.
    const QDateTime now(QDate(2027, 6, 1), QTime(12, 0), Qt::UTC);
    QCOMPARE(now.secsTo(TileDiskCache::ExpiryFor(now, cacheControl, expires, maxAgeDays)), seconds);
}

void TestMap::tileDecision_data()
{
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<bool>("fresh");
    QTest::addColumn<bool>("cacheOnly");
    QTest::addColumn<TileAction>("action");
    // Fresh tiles are used as they are; stale ones are shown and refreshed only when online; a
    // missing tile is downloaded only when online.
    QTest::newRow("fresh") << true << true << false << TileAction::UseCached;
    QTest::newRow("stale online") << true << false << false << TileAction::UseCachedAndRefresh;
    QTest::newRow("stale cache-only") << true << false << true << TileAction::UseCached;
    QTest::newRow("missing online") << false << false << false << TileAction::Download;
    QTest::newRow("missing cache-only") << false << false << true << TileAction::ShowBlank;
}

void TestMap::tileDecision()
{
    QFETCH(bool, onDisk);
    QFETCH(bool, fresh);
    QFETCH(bool, cacheOnly);
    QFETCH(TileAction, action);
    QCOMPARE(DecideTile(onDisk, fresh, cacheOnly), action);
}

void TestMap::diskCacheStoreAndLoad()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const TileDiskCache cache(dir.path() + QStringLiteral("/MAPS"), u"OSM"_qs);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Tiles are laid out as root/source/z/x/y.png.
    QCOMPARE(cache.PathOf({16, 37519, 23721}), dir.path() + QStringLiteral("/MAPS/OSM/16/37519/23721.png"));

    // Nothing stored yet: not found.
    QVERIFY(!cache.Load({16, 1, 2}, now).found);
    QVERIFY(cache.Store({16, 1, 2}, "tile-bytes", now.addDays(7)));
    auto hit = cache.Load({16, 1, 2}, now);
    QVERIFY(hit.found && hit.fresh);
    QCOMPARE(hit.bytes, QByteArray("tile-bytes"));
    // A week later the same file is stale but still there to show.
    hit = cache.Load({16, 1, 2}, now.addDays(8));
    QVERIFY(hit.found && !hit.fresh);
    // Stored again, it is overwritten whole.
    QVERIFY(cache.Store({16, 1, 2}, "new", now.addDays(30)));
    // The new bytes replace the old ones wholly, not appended.
    QCOMPARE(cache.Load({16, 1, 2}, now.addDays(8)).bytes, QByteArray("new"));
}

void TestMap::clusterCellsAnchoredToWorld()
{
    // 4800 / 48 = 100, so cell 100 spans 4800..4848: points 0 and 1 fall in it, point 2 at 4848.5
    // and point 3 at 4895, 4810 fall in cell 101 of row 100.
    const double worldSize = WorldSize(10);
    auto at = [&](double wx, double wy, int id) { return UnitPoint{wx / worldSize, wy / worldSize, id}; };
    // Cell borders are at multiples of 48 world pixels whatever the view.
    const std::vector<UnitPoint> points{at(4800.5, 4800.5, 0), at(4847.5, 4847.5, 1), at(4848.5, 4800.5, 2),
                                        at(4895.0, 4810.0, 3)};
    // Shifting the view, even by under a cell, must not move the cell borders.
    for (const double offset : {0.0, 13.0, 47.0, -20.0}) {
        ClusterResult out;
        ClusterGrid(points, worldSize, QRectF(4700 + offset, 4700 + offset, 400, 300), 48, out);
        QCOMPARE(out.clusters.size(), size_t(2));
        QCOMPARE(std::vector<int>(out.Members(out.clusters[0]).begin(), out.Members(out.clusters[0]).end()),
                 (std::vector<int>{0, 1}));
        QCOMPARE(std::vector<int>(out.Members(out.clusters[1]).begin(), out.Members(out.clusters[1]).end()),
                 (std::vector<int>{2, 3}));
        // 4824 is the midpoint of cell 100.
        QCOMPARE(out.clusters[0].world, QPointF(4824.0, 4824.0));
        QCOMPARE(out.clusters[0].cellX, 100);
    }
}

void TestMap::clustersStableWhilePanning()
{
    const int zoom = 12;
    const double worldSize = WorldSize(zoom);
    const QPointF base = LatLonToWorld(44.43, 26.10, zoom);
    QRandomGenerator rng(7);
    std::vector<UnitPoint> points;
    // 5000 points spread over 3000 by 2000 world pixels, wider than the 1920 by 1080 view.
    for (int i = 0; i < 5000; ++i) {
        const QPointF w = base + QPointF(rng.bounded(3000.0), rng.bounded(2000.0));
        points.push_back({w.x() / worldSize, w.y() / worldSize, i});
    }
    const QRectF viewA(base + QPointF(500, 400), QSizeF(1920, 1080));
    ClusterResult a;
    ClusterGrid(points, worldSize, viewA, 48, a);
    // Every point of a touched cell is counted, including those just outside the view.
    size_t total = 0;
    for (const Cluster &c : a.clusters)
        total += size_t(c.count);
    // Each member belongs to exactly one cluster, so the counts sum to the members.
    QCOMPARE(total, a.members.size());

    // Shifts include sub-pixel ones; every cell found in both results must have the same count,
    // centre and members in the same order.
    for (const QPointF shift : {QPointF(37.3, 91.8), QPointF(-250, 3), QPointF(0.5, -0.5)}) {
        ClusterResult b;
        ClusterGrid(points, worldSize, viewA.translated(shift), 48, b);
        int compared = 0;
        for (const Cluster &ca : a.clusters) {
            for (const Cluster &cb : b.clusters) {
                if (ca.cellX != cb.cellX || ca.cellY != cb.cellY)
                    continue;
                QCOMPARE(cb.count, ca.count);
                QCOMPARE(cb.world, ca.world);
                QVERIFY(std::ranges::equal(a.Members(ca), b.Members(cb)));
                ++compared;
            }
        }
        // Guards against the shifted views sharing too few cells to prove anything.
        QVERIFY(compared > 500);
    }
}

void TestMap::hitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("expected");
    // Boxes: 1 at (0,0) 48x48 z0, 2 at (24,0) 48x48 z0 drawn later, 3 at (40,20) 16x16 z5,
    // 4 at (100,100) z -1.
    QTest::newRow("only the first") << QPoint(10, 10) << 1;
    // 30,10 lies in boxes 1 and 2 at the same z; 2 comes later in the list.
    QTest::newRow("overlap: drawn later wins") << QPoint(30, 10) << 2;
    // 45,25 lies in boxes 1, 2 and 3; z 5 wins over list order.
    QTest::newRow("higher z wins over later") << QPoint(45, 25) << 3;
    // Box 1 ends at pixel 47, so 47,47 is inside it and inside box 2, and 2 wins.
    QTest::newRow("edge inside") << QPoint(47, 47) << 2;
    QTest::newRow("low z alone") << QPoint(110, 110) << 4;
    // No box holds 90,60, so -1.
    QTest::newRow("nothing") << QPoint(90, 60) << -1;
}

void TestMap::hitTest()
{
    QFETCH(QPoint, point);
    QFETCH(int, expected);
    // A point at 24,48 with its anchor at 24,48 of a 48x48 picture places box 1 at 0,0. The list
    // order 1, 2, 4, 3 is the drawing order that "drawn later" refers to.
    const std::vector<HitBox> boxes{{1, AnchoredBox({24, 48}, {24, 48}, {48, 48}), 0},
                                    {2, QRect(24, 0, 48, 48), 0},
                                    {4, QRect(100, 100, 20, 20), -1},
                                    {3, QRect(40, 20, 16, 16), 5}};
    QCOMPARE(HitTest(boxes, point), expected);
}

QTEST_GUILESS_MAIN(TestMap)
#include "tst_map.moc"
