// Map benchmarks: clustering a full-HD view, painting one frame offscreen with 10,000 car
// markers (clustered at zoom 12, labelled at zoom 16), showing a screen of cached tiles after a
// jump, and the fleet layer's own frames with 10,000 cars in view ("map-bench fleet" runs only
// those). Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "core/MapMath.h"
#include "core/TileSource.h"
#include "fleet/FleetModel.h"
#include "mapview/LabelCache.h"
#include "mapview/MapCluster.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace taxi::map;

namespace {

constexpr double CityLat = 44.4268;
constexpr double CityLon = 26.1025;
const QSize View(1920, 1080);

struct Stats {
    double mean = 0;
    double median = 0;
    double max = 0;
};

template <typename F> Stats Measure(int runs, F &&body)
{
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        body();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    Stats s;
    for (const double v : ms)
        s.mean += v;
    s.mean /= double(ms.size());
    s.median = ms[ms.size() / 2];
    s.max = ms.back();
    return s;
}

void Report(const char *what, const Stats &s)
{
    std::printf("%-58s mean %7.3f ms  median %7.3f ms  max %7.3f ms\n", what, s.mean, s.median, s.max);
}

// Random positions in a box of `widthPx` x `heightPx` world pixels at `zoom` around the city.
std::vector<GeoPoint> Scatter(int count, int zoom, double widthPx, double heightPx, quint32 seed)
{
    QRandomGenerator rng(seed);
    const QPointF centre = LatLonToWorld(CityLat, CityLon, zoom);
    std::vector<GeoPoint> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const QPointF w = centre + QPointF(rng.bounded(widthPx) - widthPx / 2, rng.bounded(heightPx) - heightPx / 2);
        out.push_back(WorldToLatLon(w, zoom));
    }
    return out;
}

void BenchClustering()
{
    const int zoom = 12;
    const double worldSize = WorldSize(zoom);
    const QPointF centre = LatLonToWorld(CityLat, CityLon, zoom);
    const QRectF view(centre - QPointF(View.width() / 2.0, View.height() / 2.0), QSizeF(View));
    for (const int count : {10000, 50000}) {
        // All markers inside (or just around) the view: the worst case for one frame.
        std::vector<UnitPoint> points;
        for (const GeoPoint &g : Scatter(count, zoom, View.width() * 1.1, View.height() * 1.1, 11)) {
            const QPointF u = LatLonToUnit(g.lat, g.lon);
            points.push_back({u.x(), u.y(), int(points.size())});
        }
        ClusterResult out;
        ClusterGrid(points, worldSize, view, DefaultClusterCellSize, out); // warm-up
        const Stats s = Measure(300, [&] { ClusterGrid(points, worldSize, view, DefaultClusterCellSize, out); });
        char label[96];
        std::snprintf(label, sizeof label, "cluster %d markers, 1920x1080, %zu clusters", count, out.clusters.size());
        Report(label, s);
    }
}

QPixmap CarIcon(const QColor &colour)
{
    QPixmap p(48, 48);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawRoundedRect(QRectF(8, 4, 32, 40), 8, 8);
    return p;
}

ClusterSprite ClusterPicture(int count)
{
    const QString text = QString::number(count) + u" TAXI";
    QFont font;
    font.setBold(true);
    font.setPixelSize(count >= 100 ? 12 : 14);
    const QFontMetrics fm(font);
    const int labelW = fm.horizontalAdvance(text) + 8;
    const int labelH = fm.height();
    const int w = std::max(48, labelW);
    QPixmap p(w, 48 + labelH + 1);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 200, 0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect((w - 48) / 2, labelH + 1, 48, 48));
    painter.setFont(font);
    const QRect box((w - labelW) / 2, 0, labelW, labelH);
    painter.fillRect(box, Qt::black);
    painter.setPen(Qt::white);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, text);
    return {p, {w / 2, labelH + 1 + 24}, {}, {}};
}

// A call-sign label above the marker, drawn directly each frame as the after-draw hook does.
void Label(QPainter &painter, const MapMarker &marker, const QRect &box)
{
    static const QFont font = [] {
        QFont f;
        f.setBold(true);
        f.setPixelSize(14);
        return f;
    }();
    painter.setFont(font);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(marker.description) + 4;
    const int h = fm.height();
    const QRect label(box.center().x() - w / 2, box.top() - h, w, h);
    painter.fillRect(label, Qt::black);
    painter.setPen(Qt::white);
    painter.drawRect(label.adjusted(0, 0, -1, -1));
    painter.drawText(label, Qt::AlignCenter, marker.description);
}

void FillTileCache(const QString &root, double lat, double lon, int zoom)
{
    const TileDiskCache cache(root, QStringLiteral("OSM"));
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xEB, 0xE7, 0xE0));
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(0, 128, 256, 100);
    p.drawLine(60, 0, 90, 256);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QPointF centre = LatLonToWorld(lat, lon, zoom);
    const TileRange range = VisibleTiles(centre - QPointF(View.width() / 2.0, View.height() / 2.0), View, zoom);
    // The screen and one ring of tiles around it.
    for (int y = range.y0 - 1; y <= range.y1 + 1; ++y)
        for (int x = range.x0 - 1; x <= range.x1 + 1; ++x)
            (void)cache.Store({zoom, x, y}, bytes, QDateTime::currentDateTimeUtc().addDays(30));
}

// Paints frames until every visible tile is in memory; returns the milliseconds it took.
double ShowAfterJump(MapWidget &map, QImage &frame, double lat, double lon)
{
    QElapsedTimer t;
    t.start();
    map.SetCenter(lat, lon);
    for (;;) {
        {
            QPainter p(&frame);
            map.Render(p);
        }
        if (map.Tiles().InFlight() == 0)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

void BenchFrames(const QString &root)
{
    MapWidget map;
    map.Tiles().SetSource(
        {QStringLiteral("OSM"), QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), {}, {}, {}, {}});
    map.Tiles().SetCacheRoot(root);
    map.Tiles().SetCacheOnly(true);
    map.SetZoomRange(3, 18);
    map.resize(View);
    map.SetClusterCellSize(DefaultClusterCellSize);
    map.SetClusterPainter(ClusterPicture);
    QImage frame(View, QImage::Format_ARGB32_Premultiplied);

    const QPixmap icons[] = {CarIcon(Qt::yellow), CarIcon(QColor(0x80, 0, 0x80)), CarIcon(Qt::red), CarIcon(Qt::green),
                             CarIcon(Qt::blue)};
    // 10,000 cars over about 25 x 15 km of city.
    const std::vector<GeoPoint> cars = Scatter(10000, 12, 3600, 2200, 5);
    for (size_t i = 0; i < cars.size(); ++i) {
        const int id = map.AddMarker(cars[i].lat, cars[i].lon, icons[i % 5], {24, 48});
        map.SetMarkerDescription(id, QStringLiteral("NUVO %1").arg(100 + int(i)));
    }

    // Tiles after a jump: the disk holds the screen, memory does not.
    FillTileCache(root, CityLat, CityLon, 12);
    FillTileCache(root, CityLat, CityLon, 16);
    FillTileCache(root, 44.48, 26.05, 16);
    map.SetZoom(12);
    const double firstShow = ShowAfterJump(map, frame, CityLat, CityLon);
    std::printf("%-58s %7.1f ms\n", "full screen of cached tiles (zoom 12, 40 tiles, cold)", firstShow);

    map.SetClustering(true);
    const Stats z12 = Measure(60, [&] {
        map.Pan(3, 1);
        QPainter p(&frame);
        map.Render(p);
    });
    Report("frame, 10,000 cars, zoom 12, clustering on", z12);

    map.SetClustering(false);
    map.SetZoom(16);
    (void)ShowAfterJump(map, frame, CityLat, CityLon);
    for (const MapMarker &m : map.Markers())
        map.SetMarkerAfterDraw(m.id, Label);
    int inView = 0;
    const QRectF viewRect(QPointF(0, 0), QSizeF(View));
    for (const MapMarker &m : map.Markers())
        inView += viewRect.contains(map.LatLonToScreen(m.position.lat, m.position.lon)) ? 1 : 0;
    const Stats z16 = Measure(60, [&] {
        map.Pan(3, 1);
        QPainter p(&frame);
        map.Render(p);
    });
    char label[96];
    std::snprintf(label, sizeof label, "frame, 10,000 cars, zoom 16, labels (%d in view)", inView);
    Report(label, z16);

    const double jump = ShowAfterJump(map, frame, 44.48, 26.05);
    std::printf("%-58s %7.1f ms\n", "jump at zoom 16 to another cached area (cold)", jump);
    // Once the tiles around the view are in memory, a pan by one tile needs nothing from disk.
    for (int i = 0; i < 1000 && map.Tiles().Prefetching() > 0; ++i) {
        QThread::msleep(2);
        QCoreApplication::processEvents();
    }
    const GeoPoint beside = map.ScreenToLatLon(QPointF(View.width() / 2.0 + TileSize, View.height() / 2.0));
    const double pan = ShowAfterJump(map, frame, beside.lat, beside.lon);
    std::printf("%-58s %7.1f ms\n", "pan by one tile at zoom 16 (tiles around the view warm)", pan);

    // Worst case: all 10,000 cars inside the view at zoom 16, each with its label.
    const std::vector<GeoPoint> dense = Scatter(10000, 16, View.width(), View.height(), 9);
    map.SetCenter(CityLat, CityLon);
    map.BeginUpdate();
    for (size_t i = 0; i < dense.size(); ++i)
        map.SetMarkerPosition(map.Markers()[i].id, dense[i].lat, dense[i].lon);
    map.EndUpdate();
    const Stats denseLabels = Measure(20, [&] {
        QPainter p(&frame);
        map.Render(p);
    });
    Report("frame, all 10,000 cars in view, zoom 16, labels as text", denseLabels);

    // The same labels made once per text and blitted.
    LabelCache labels(
        [](const QString &text) {
            QFont font;
            font.setBold(true);
            font.setPixelSize(14);
            const QFontMetrics fm(font);
            // Premultiplied ARGB like the frame, so the blit is a plain copy with no conversion.
            QImage pixmap(fm.horizontalAdvance(text) + 4, fm.height(), QImage::Format_ARGB32_Premultiplied);
            pixmap.fill(Qt::black);
            QPainter p(&pixmap);
            p.setFont(font);
            p.setPen(Qt::white);
            p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
            p.drawText(pixmap.rect(), Qt::AlignCenter, text);
            p.end();
            return QPixmap::fromImage(std::move(pixmap));
        },
        16384);
    for (const MapMarker &m : map.Markers()) {
        map.SetMarkerAfterDraw(m.id, [&labels](QPainter &p, const MapMarker &marker, const QRect &box) {
            const QPixmap &picture = labels.Get(marker.description);
            p.drawPixmap(box.center().x() - picture.width() / 2, box.top() - picture.height(), picture);
        });
    }
    {
        QPainter p(&frame);
        map.Render(p); // makes the label pictures once
    }
    const Stats denseCached = Measure(20, [&] {
        QPainter p(&frame);
        map.Render(p);
    });
    Report("frame, all 10,000 cars in view, zoom 16, cached labels", denseCached);

    // As the fleet layer draws them: each car keeps its label picture, a label that would overlap
    // another is skipped, and labels are chosen while the worker paints its band.
    struct CarLabel {
        QPixmap picture;
        QSize size; // kept apart so that a label with no room never touches its picture
    };
    std::vector<CarLabel> carLabels(map.Markers().size());
    for (const MapMarker &m : map.Markers()) {
        map.SetMarkerAfterDraw(m.id, {});
        map.SetMarkerLabel(m.id, [&labels, &map, &carLabels](const MapMarker &marker, const QRect &box) {
            if (map.View().Labels().Taken(QPoint(box.center().x(), box.top() - 1)))
                return MarkerLabel{};
            CarLabel &car = carLabels[size_t(marker.id)];
            if (car.size.isEmpty()) {
                car.picture = labels.Get(marker.description);
                car.size = car.picture.size();
            }
            const QRect place(box.center().x() - car.size.width() / 2, box.top() - car.size.height(), car.size.width(),
                              car.size.height());
            if (!map.View().Labels().Claim(place))
                return MarkerLabel{};
            return MarkerLabel{car.picture, place.topLeft()};
        });
    }
    // The first frame takes each car's label picture; the frames after it move the view by two
    // pixels back and forth, as a slow drag does, and each is painted afresh.
    const Stats denseFirst = Measure(1, [&] {
        QPainter p(&frame);
        map.Render(p);
    });
    int step = 0;
    const Stats denseDecluttered = Measure(60, [&] {
        map.Pan((step++ % 2) != 0 ? -2 : 2, 0);
        QPainter p(&frame);
        map.Render(p);
    });
    // The same frame painted in one band, and with every picture drawn, hidden ones included: it
    // must look the same.
    {
        QImage bands(View, QImage::Format_ARGB32_Premultiplied);
        QImage one(View, QImage::Format_ARGB32_Premultiplied);
        for (QImage *image : {&bands, &one}) {
            map.View().Frames().SetCrowdedPictures(image == &bands ? FramePainter::CrowdedPictures : 0);
            QPainter p(image);
            map.Render(p);
        }
        map.View().Frames().SetCrowdedPictures(FramePainter::CrowdedPictures);
        std::printf("%-58s %s\n", "frame painted in two bands equals the frame painted in one",
                    bands == one ? "yes" : "NO");
    }
    {
        QImage skipped(View, QImage::Format_ARGB32_Premultiplied);
        QImage all(View, QImage::Format_ARGB32_Premultiplied);
        for (QImage *image : {&skipped, &all}) {
            map.View().SetSkipHiddenIcons(image == &skipped);
            QPainter p(image);
            map.Render(p);
        }
        map.View().SetSkipHiddenIcons(true);
        std::printf("%-58s %s\n", "frame with hidden pictures left out equals the full frame",
                    skipped == all ? "yes" : "NO");
        const QByteArray saveTo = qgetenv("MAP_BENCH_SAVE");
        if (!saveTo.isEmpty()) {
            (void)skipped.save(QString::fromLocal8Bit(saveTo) + QStringLiteral("/dense-skipped.png"));
            (void)all.save(QString::fromLocal8Bit(saveTo) + QStringLiteral("/dense-all.png"));
        }
    }
    char placed[96];
    std::snprintf(placed, sizeof placed, "frame, all 10,000 cars in view, zoom 16, labels, overlaps skipped (%d drawn)",
                  map.View().Labels().Placed());
    Report(placed, denseDecluttered);
    std::printf("%-58s %7.1f ms\n", "  its first frame (each label picture taken once)", denseFirst.max);
    for (const MapMarker &m : map.Markers())
        map.SetMarkerLabel(m.id, {});
    const Stats denseIcons = Measure(20, [&] {
        QPainter p(&frame);
        map.Render(p);
    });
    char iconsOnly[96];
    std::snprintf(iconsOnly, sizeof iconsOnly, "frame, all 10,000 cars in view, zoom 16, icons only (%d hidden)",
                  map.View().HiddenIcons());
    Report(iconsOnly, denseIcons);
    map.View().SetSkipHiddenIcons(false);
    const Stats denseAll = Measure(20, [&] {
        QPainter p(&frame);
        map.Render(p);
    });
    Report("frame, all 10,000 cars in view, zoom 16, icons only, every one drawn", denseAll);
    map.View().SetSkipHiddenIcons(true);
}

// The same crowd as the application draws it: the fleet layer over cars of two dispatches, with
// its own label pictures (made within a budget per frame) and its cluster rules.
void BenchFleetLayer(const QString &cacheRoot)
{
    taxi::fleet::FleetModel model;
    model.setDispatches({QStringLiteral("NUVO"), QStringLiteral("TIRA")}, 2);
    MapWidget map;
    map.Tiles().SetSource(
        {QStringLiteral("OSM"), QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), {}, {}, {}, {}});
    map.Tiles().SetCacheRoot(cacheRoot);
    map.Tiles().SetCacheOnly(true);
    map.SetZoomRange(3, 18);
    map.resize(View);
    map.SetZoom(16);
    QImage frame(View, QImage::Format_ARGB32_Premultiplied);
    (void)ShowAfterJump(map, frame, CityLat, CityLon);
    taxi::fleet::FleetLayer layer(&map, &model);
    model.setSettings(true, false);

    const std::vector<GeoPoint> dense = Scatter(10000, 16, View.width(), View.height(), 9);
    for (int slot = 1; slot <= 2; ++slot) {
        QString list;
        for (size_t i = size_t(slot - 1); i < dense.size(); i += 2) {
            list += QString::number(100 + int(i)) + u',' + QString::number(dense[i].lat, 'f', 8) + u',' +
                    QString::number(dense[i].lon, 'f', 8) + u",1|";
        }
        QEventLoop wait;
        QObject::connect(&model, &taxi::fleet::FleetModel::listApplied, &wait, &QEventLoop::quit);
        QTimer::singleShot(30000, &wait, &QEventLoop::quit);
        model.applyCarList(slot, list);
        wait.exec();
    }
    map.SetCenter(CityLat, CityLon);

    // Frames until every label that has room shows: each makes label pictures for 2 ms at most.
    double slowest = 0;
    int frames = 0;
    int placed = -1;
    for (; frames < 200; ++frames) {
        QElapsedTimer t;
        t.start();
        {
            QPainter p(&frame);
            map.Render(p);
        }
        slowest = std::max(slowest, double(t.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents(); // the frame asked for next
        if (map.View().Labels().Placed() == placed)
            break;
        placed = map.View().Labels().Placed();
    }
    char label[96];
    std::snprintf(label, sizeof label, "fleet layer, 10,000 cars in view: frames making labels (%d)", frames);
    std::printf("%-58s %7.1f ms slowest\n", label, slowest);
    int step = 0;
    const Stats panned = Measure(60, [&] {
        map.Pan((step++ % 2) != 0 ? -2 : 2, 0);
        QPainter p(&frame);
        map.Render(p);
    });
    std::snprintf(label, sizeof label, "fleet layer, 10,000 cars in view, zoom 16 (%d labels)", placed);
    Report(label, panned);
    const QByteArray saveTo = qgetenv("MAP_BENCH_SAVE");
    if (!saveTo.isEmpty())
        (void)frame.save(QString::fromLocal8Bit(saveTo) + QStringLiteral("/fleet.png"));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // "map-bench fleet": only the fleet layer's frames (for profiling them).
    const bool fleetOnly = app.arguments().contains(QStringLiteral("fleet"));
    if (!fleetOnly)
        BenchClustering();
    // Text is drawn once before any frame is measured, as the application's window does: the
    // first text of a process loads the fonts.
    (void)ClusterPicture(1);
    QTemporaryDir tiles;
    const QString root = tiles.path() + QStringLiteral("/MAPS");
    if (fleetOnly) {
        FillTileCache(root, CityLat, CityLon, 16);
    } else {
        BenchFrames(root);
    }
    BenchFleetLayer(root);
    return 0;
}
