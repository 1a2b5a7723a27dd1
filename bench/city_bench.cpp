// Demo city benchmarks: one tile drawn and encoded at zoom 16 and 12, a cached tile answered
// (in process and over loopback HTTP), one route across the city, and one dispatch moving
// 1,000 cars along the streets every second (in process and as the real server's CPU use).
// Run with QT_QPA_PLATFORM=offscreen.
#include "CityModel.h"
#include "CityServer.h"
#include "Fleet.h"
#include "Router.h"
#include "TileRenderer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace taxi::city;

namespace {

struct Stats {
    double mean = 0;
    double max = 0;
};

template <typename F> Stats measure(int runs, F &&f)
{
    Stats s;
    QElapsedTimer timer;
    for (int i = 0; i < runs; ++i) {
        timer.start();
        f(i);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        s.mean += ms / runs;
        s.max = std::max(s.max, ms);
    }
    return s;
}

void report(const char *what, const Stats &s, double goalMs)
{
    std::printf("%-44s mean %8.3f ms  max %8.3f ms  (goal < %g ms)\n", what, s.mean, s.max, goalMs);
}

// CPU seconds (user + system) used so far by a process.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const LatLon centre{CityModel::DefaultLatitude, CityModel::DefaultLongitude};
    QElapsedTimer built;
    built.start();
    const CityModel model(centre, 1);
    std::printf("city: %zu streets, %zu crossings, %zu edges, %zu buildings, built in %lld ms\n",
                model.streets().size(), model.nodes().size(), model.edges().size(), model.buildings().size(),
                qint64(built.elapsed()));

    // Tiles: distinct tiles around the centre, each drawn once and encoded as PNG.
    const TileRenderer renderer(model);
    double mx = 0, my = 0;
    CityModel::toMercator(centre, mx, my);
    for (const auto &[z, goal] : {std::pair{16, 15.0}, std::pair{12, 30.0}}) {
        const int cx = int(mx * (1 << z)), cy = int(my * (1 << z));
        const int side = z == 16 ? 6 : 2; // 36 tiles at zoom 16, the 4 holding the city at 12
        const Stats s = measure(side * side, [&](int i) {
            const QByteArray png = renderer.renderPng(z, cx - side / 2 + i % side, cy - side / 2 + i / side);
            Q_UNUSED(png);
        });
        char label[64];
        std::snprintf(label, sizeof label, "tile drawn + PNG, zoom %d (%d tiles)", z, side * side);
        report(label, s, goal);
        std::vector<QImage> images;
        const Stats drawn = measure(side * side, [&](int i) {
            images.push_back(renderer.render(z, cx - side / 2 + i % side, cy - side / 2 + i / side));
        });
        const Stats encoded = measure(side * side, [&](int i) { (void)TileRenderer::encodePng(images[size_t(i)]); });
        std::printf("%-44s drawing %.3f ms + PNG %.3f ms\n", "  of which (mean)", drawn.mean, encoded.mean);
    }

    // Cached tiles: the services' answer, then over loopback HTTP with keep-alive.
    CityServer server(model);
    QString error;
    if (!server.listen(QHostAddress::LocalHost, 0, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int tx = int(mx * (1 << 16)), ty = int(my * (1 << 16));
    const QUrl tileUrl(QStringLiteral("http://127.0.0.1:%1/tiles/16/%2/%3.png").arg(server.port()).arg(tx).arg(ty));
    const CityReply first = server.services().answer(tileUrl, {});
    report("cached tile, answer in process", measure(1000, [&](int) { (void)server.services().answer(tileUrl, {}); }),
           1.0);
    QNetworkAccessManager manager;
    const Stats http = measure(200, [&](int) {
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(tileUrl)));
        QElapsedTimer guard;
        guard.start();
        while (!reply->isFinished() && guard.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    });
    report("cached tile over loopback HTTP (keep-alive)", http, 1.0);
    std::printf("%-44s %lld bytes\n", "tile size, zoom 16 centre", qint64(first.body.size()));

    // One route across the city, west to east, over several pairs.
    const Router router(model);
    const Stats route = measure(200, [&](int i) {
        const double dy = -2000 + 20.0 * i;
        const Route r = router.route(model.toLatLon({-3400, dy}), model.toLatLon({3400, -dy}));
        if (!r.found)
            std::fprintf(stderr, "no route\n");
    });
    report("route across the city (6.8 km)", route, 5.0);

    // 1,000 cars driving for one second, as the dispatch does each second.
    taxi::dispatch::Fleet fleet(7);
    fleet.useCity(std::shared_ptr<const CityModel>(&model, [](const CityModel *) {}));
    fleet.generate(1000, centre.lat, centre.lon);
    const Stats drive = measure(300, [&](int) { fleet.drift(1.0); });
    std::printf("%-44s mean %8.3f ms  max %8.3f ms  = %.3f %% of one core (goal < 5 %%)\n",
                "1,000 cars moved one second, in process", drive.mean, drive.max, drive.mean / 10.0);

#ifdef TAXI_DISPATCH_BIN
    // The real server with 1,000 cars on the streets, idle otherwise, for 10 s.
    QProcess dispatch;
    dispatch.start(QStringLiteral(TAXI_DISPATCH_BIN),
                   {QStringLiteral("--tcp-port"), QStringLiteral("0"), QStringLiteral("--http-port"),
                    QStringLiteral("0"), QStringLiteral("--pass-phrase"), QStringLiteral("bench"),
                    QStringLiteral("--short-name"), QStringLiteral("BENCH"), QStringLiteral("--cars"),
                    QStringLiteral("1000"), QStringLiteral("--city-seed"), QStringLiteral("1")});
    dispatch.setStandardErrorFile(QProcess::nullDevice());
    if (dispatch.waitForStarted(5000) && dispatch.waitForReadyRead(10000)) {
        QThread::msleep(1000);
        const double before = cpuSeconds(dispatch.processId());
        QThread::msleep(10000);
        const double after = cpuSeconds(dispatch.processId());
        std::printf("%-44s %.2f %% of one core over 10 s (goal < 5 %%)\n", "taxi-dispatch, 1,000 cars on streets",
                    (after - before) * 10.0);
    }
    dispatch.write("quit\n");
    if (!dispatch.waitForFinished(3000))
        dispatch.kill();
    dispatch.waitForFinished(3000);
#endif
    return 0;
}
