// Fleet benchmark: a 5,000-car list of new cars applied to a full-HD map, then a second list
// moving every car. Reports the wall time of each list (from the fleet model receiving it to the
// list being applied and drawn) and the longest stretch the UI thread was busy, measured as the largest gap between
// two turns of a zero-interval probe timer (so slices, repaints and anything else in between
// count). Run with QT_QPA_PLATFORM=offscreen.

#include "fleet/FleetModel.h"
#include "protocol/CarList.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace taxi;

namespace {

constexpr double CityLat = 44.4268;
constexpr double CityLon = 26.1025;
// Cars per list: 5,000 unless the first argument says otherwise (fleet-bench 20000).
int Cars = 5000;

QString MakeList(quint32 seed)
{
    QRandomGenerator rng(seed);
    QList<CarRecord> cars;
    cars.reserve(Cars);
    for (int i = 0; i < Cars; ++i) {
        const int state = 1 + int(rng.bounded(10));
        cars.append(
            {QString::number(1000 + i), CityLat + rng.bounded(0.2) - 0.1, CityLon + rng.bounded(0.3) - 0.15, state});
    }
    return FormatCarList(cars);
}

struct Run {
    double totalMs = 0;
    double longestMs = 0;
    double longestSliceMs = 0;
    int turns = 0;
};

Run ApplyList(fleet::FleetModel &model, const QString &list)
{
    Run run;
    QEventLoop loop;
    QElapsedTimer wall;
    QElapsedTimer gap;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        run.longestMs = std::max(run.longestMs, double(gap.nsecsElapsed()) / 1e6);
        ++run.turns;
        gap.start();
    });
    QObject::connect(&model, &fleet::FleetModel::listApplied, &loop, [&] {
        run.totalMs = double(wall.nsecsElapsed()) / 1e6;
        // The turn that finished the list counts too.
        run.longestMs = std::max(run.longestMs, double(gap.nsecsElapsed()) / 1e6);
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    model.resetSliceStats();
    wall.start();
    gap.start();
    probe.start();
    model.applyCarList(1, list);
    loop.exec();
    probe.stop();
    run.longestSliceMs = model.longestSliceMs();
    QObject::disconnect(&model, &fleet::FleetModel::listApplied, &loop, nullptr);
    return run;
}

void Report(const char *what, const Run &run)
{
    std::printf("%-34s total %7.2f ms  longest slice %6.2f ms  longest UI stretch %6.2f ms (%d turns)\n", what,
                run.totalMs, run.longestSliceMs, run.longestMs, run.turns);
}

// One round on a fresh map and layer: new cars, then every car moved, at zoom 12 (clustered),
// then every car moved again at zoom 16 (labels, no clusters).
void Round(int round, const QString &first, const QString &second, std::vector<Run> &all)
{
    fleet::FleetModel model;
    model.setDispatches({QStringLiteral("NUVO")}, 1);

    map::MapWidget map;
    map.resize(1920, 1080);
    map.Tiles().SetCacheOnly(true);
    map.SetZoomRange(10, 18);
    map.SetCenter(CityLat, CityLon);
    map.SetZoom(12);
    fleet::FleetLayer layer(&map, &model);
    model.setSettings(true, true);
    layer.UpdateClustering();
    map.show();
    QApplication::processEvents();

    std::printf("round %d\n", round);
    all.push_back(ApplyList(model, first));
    Report("  zoom 12, list of new cars", all.back());
    QElapsedTimer frame;
    frame.start();
    map.repaint();
    std::printf("  one frame, %d cars clustered        %7.2f ms\n", Cars, double(frame.nsecsElapsed()) / 1e6);
    all.push_back(ApplyList(model, second));
    Report("  zoom 12, list moving every car", all.back());

    map.SetZoom(16);
    model.setSettings(true, false);
    layer.UpdateClustering();
    QApplication::processEvents();
    all.push_back(ApplyList(model, first));
    Report("  zoom 16, list moving every car", all.back());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0)
        Cars = QByteArray(argv[1]).toInt();
    // The window has drawn text long before a car list arrives: load the fonts here too, so the
    // first frame does not carry the font database's one-off set-up.
    (void)fleet::FleetLayer::MakeLabel(QStringLiteral("12 TAXI"), 14, 8);

    const QString first = MakeList(1);
    const QString second = MakeList(2);
    std::printf("fleet: %d cars, map 1920 x 1080, slice budget %d ms\n", Cars, fleet::FleetModel::DefaultSliceBudgetMs);
    std::vector<Run> all;
    constexpr int Rounds = 5;
    for (int i = 1; i <= Rounds; ++i)
        Round(i, first, second, all);

    std::vector<double> totals;
    std::vector<double> stretches;
    double worstSlice = 0;
    for (const Run &r : all) {
        totals.push_back(r.totalMs);
        stretches.push_back(r.longestMs);
        worstSlice = std::max(worstSlice, r.longestSliceMs);
    }
    std::sort(totals.begin(), totals.end());
    std::sort(stretches.begin(), stretches.end());
    std::printf("over %d lists: total median %.2f ms max %.2f ms; longest UI stretch median %.2f ms max %.2f ms; "
                "longest slice %.2f ms\n",
                int(all.size()), totals[totals.size() / 2], totals.back(), stretches[stretches.size() / 2],
                stretches.back(), worstSlice);

    // Label pictures are made once per text; their cost shows in the first frame that needs them.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 200; ++i)
        (void)fleet::FleetLayer::MakeLabel(QStringLiteral("NUVO %1").arg(i), 14, 4);
    std::printf("one label picture                      %7.3f ms\n", double(t.nsecsElapsed()) / 1e6 / 200);
    return 0;
}
