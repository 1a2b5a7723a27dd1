/*
 * Checks RouteEtaSource, which sends one OSRM route request per id tagged "eta:<id>". When that
 * answer yields no route, it sends a YOURS request under the same tag, and it emits routeAnswered
 * once with id, success, metres and seconds. FakeChannel records what would go out over HTTP, and
 * each test feeds recorded bodies back through onHttpResult by hand, so the event loop is only
 * needed where answers arrive later. Further cases share one channel with location::RouteService,
 * refuse or reject requests, overflow the pending limit, and check that ClientServices hands the
 * source to the nearest-car search.
 */
#include "app/ClientServices.h"
#include "app/RouteEtaSource.h"
#include "core/AppConstants.h"
#include "location/RouteService.h"
#include "net/WorkerThread.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;

namespace {

// Reads a body the location tests recorded, relative to the compiled-in test data directory. A
// missing file stops the whole run with qFatal rather than returning an empty string, which the
// rows below use to mean a refused or empty answer.
QString recorded(const char *name)
{
    // The recorded answers of the location tests.
    QFile file(QDir::cleanPath(QStringLiteral(TAXI_TEST_DATA_DIR "/../../location/data/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing recorded answer %s", name);
    return QString::fromUtf8(file.readAll());
}

// One call the source made through the channel; context is the tag an answer must carry back to be
// matched to its request.
struct Sent {
    HttpKind kind;
    QString url;
    QString context;
};

// The HTTP channel as the route sources see it: it records requests and may refuse them.
struct FakeChannel {
    QList<Sent> sent;
    bool accept = true;
    // The returned function captures this, so the channel must outlive every source built from it.
    // A refused call is not recorded and reports false to the caller.
    location::HttpSend send()
    {
        return [this](HttpKind kind, const QString &url, const QString &context) {
            if (accept)
                sent.append({kind, url, context});
            return accept;
        };
    }
};

} // namespace

class TestRouteEta : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersThroughOsrmThenYours_data();
    void answersThroughOsrmThenYours();
    void drawnRouteAndArrivalTimeKeepTheirOwnAnswers();
    void refusedOrInvalidRequestsAnswerNoRoute();
    void clientServicesInstallsIt();
};

// Each row gives the OSRM body, the YOURS body, whether a YOURS request must follow, and the
// expected success, metres and seconds. The 950 m / 125 s and 1235 m / 205 s figures are those in
// the recorded files; failed answers report zero for both.
void TestRouteEta::answersThroughOsrmThenYours_data()
{
    QTest::addColumn<QString>("osrm");
    QTest::addColumn<QString>("yours");
    QTest::addColumn<bool>("askedYours");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("metres");
    QTest::addColumn<double>("seconds");

    const QString osrm = recorded("osrm_route.json");
    const QString yours = recorded("yours_route.kml");
    QTest::newRow("osrm answers") << osrm << QString() << false << true << 950.0 << 125.0;
    QTest::newRow("osrm refused, yours answers") << QString() << yours << true << true << 1235.0 << 205.0;
    QTest::newRow("osrm no segment, yours answers")
        << recorded("osrm_route_nosegment.json") << yours << true << true << 1235.0 << 205.0;
    QTest::newRow("osrm html, yours truncated")
        << QStringLiteral("<html>502</html>") << yours.left(300) << true << false << 0.0 << 0.0;
    QTest::newRow("both fail") << QString() << QString() << true << false << 0.0 << 0.0;
}

void TestRouteEta::answersThroughOsrmThenYours()
{
    QFETCH(QString, osrm);
    QFETCH(QString, yours);
    QFETCH(bool, askedYours);
    QFETCH(bool, ok);
    QFETCH(double, metres);
    QFETCH(double, seconds);

    FakeChannel channel;
    RouteEtaSource source(channel.send());
    QSignalSpy answered(&source, &RouteEtaSource::routeAnswered);
    // Arguments are the id, then from and to as latitude, longitude; the URL check below shows
    // OSRM gets them as longitude,latitude pairs joined by a semicolon.
    source.requestRoute(7, 45.6427, 25.5887, 45.6441, 25.5908);
    QCOMPARE(channel.sent.size(), 1);
    QCOMPARE(channel.sent.at(0).kind, HttpKind::OsrmRoute);
    QCOMPARE(channel.sent.at(0).context, QStringLiteral("eta:7"));
    QVERIFY(channel.sent.at(0).url.contains(QStringLiteral("25.5887,45.6427;25.5908,45.6441")));

    // The answer is delivered directly; the source matches it by its kind and by the "eta:7"
    // context.
    source.onHttpResult({0, HttpKind::OsrmRoute, QStringLiteral("eta:7"), osrm});
    QCOMPARE(channel.sent.size(), askedYours ? 2 : 1);
    if (askedYours) {
        // Falling back must not report anything yet; only the YOURS answer decides the outcome.
        QCOMPARE(answered.size(), 0);
        QCOMPARE(channel.sent.at(1).kind, HttpKind::YoursRoute);
        QCOMPARE(channel.sent.at(1).context, QStringLiteral("eta:7"));
        // A second OSRM answer for the same request is late: it changes nothing.
        source.onHttpResult({0, HttpKind::OsrmRoute, QStringLiteral("eta:7"), recorded("osrm_route.json")});
        QCOMPARE(answered.size(), 0);
        source.onHttpResult({0, HttpKind::YoursRoute, QStringLiteral("eta:7"), yours});
    }
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.at(0).at(0).toULongLong(), 7ULL);
    QCOMPARE(answered.at(0).at(1).toBool(), ok);
    QCOMPARE(answered.at(0).at(2).toDouble(), metres);
    QCOMPARE(answered.at(0).at(3).toDouble(), seconds);
    // Once answered, the request is forgotten, which is what makes the repeated answer below
    // change nothing.
    QCOMPARE(source.pendingCount(), 0);
    // Answered once: a repeated answer is not taken again.
    source.onHttpResult({0, HttpKind::YoursRoute, QStringLiteral("eta:7"), yours});
    QCOMPARE(answered.size(), 1);
}

// Both route users send through one channel and every answer is offered to both; each must take
// only the answer to its own request, so exactly one signal fires on each side.
void TestRouteEta::drawnRouteAndArrivalTimeKeepTheirOwnAnswers()
{
    FakeChannel channel;
    RouteEtaSource source(channel.send());
    location::RouteService drawn(channel.send());
    QSignalSpy answered(&source, &RouteEtaSource::routeAnswered);
    QSignalSpy found(&drawn, &location::RouteService::routeFound);

    drawn.showRoute({45.6427, 25.5887}, {45.6441, 25.5908});
    source.requestRoute(1, 45.6427, 25.5887, 45.6441, 25.5908);
    QCOMPARE(channel.sent.size(), 2);
    const QString body = recorded("osrm_route.json");
    for (const Sent &s : std::as_const(channel.sent)) {
        const HttpResult result{0, s.kind, s.context, body};
        source.onHttpResult(result);
        drawn.onHttpResult(result);
    }
    QCOMPARE(answered.size(), 1);
    QCOMPARE(found.size(), 1);
    // The same recorded body reads as 950 m and 125 s, shown here as 00:02:05.
    QCOMPARE(drawn.summary(), QStringLiteral("950 m  /  00:02:05"));
    // Answers of unknown requests and of other kinds are left alone.
    source.onHttpResult({0, HttpKind::OsrmRoute, QStringLiteral("eta:99"), body});
    // A context whose id is not a number must be ignored rather than read as some id.
    source.onHttpResult({0, HttpKind::OsrmRoute, QStringLiteral("eta:x"), body});
    source.onHttpResult({0, HttpKind::Photon, QStringLiteral("eta:1"), body});
    QCOMPARE(answered.size(), 1);
}

// A refused send and invalid coordinates both end in a failed answer, delivered later rather than
// from inside requestRoute, so the spy has to wait on the event loop.
void TestRouteEta::refusedOrInvalidRequestsAnswerNoRoute()
{
    FakeChannel channel;
    channel.accept = false;
    RouteEtaSource source(channel.send());
    QSignalSpy answered(&source, &RouteEtaSource::routeAnswered);
    source.requestRoute(3, 45.6427, 25.5887, 45.6441, 25.5908);
    QCOMPARE(answered.size(), 0); // never from inside the request
    QVERIFY(answered.wait(1000));
    QCOMPARE(answered.at(0).at(0).toULongLong(), 3ULL);
    QVERIFY(!answered.at(0).at(1).toBool());

    channel.accept = true;
    // Latitude 360 is out of range, so nothing is sent at all.
    source.requestRoute(4, 360, 360, 45.6441, 25.5908);
    QVERIFY(answered.wait(1000));
    QVERIFY(!answered.at(1).at(1).toBool());
    QVERIFY(channel.sent.isEmpty());

    // Requests nobody answers are bounded: the oldest gives up with no route.
    for (quint64 id = 10; id < 10 + RouteEtaSource::MaxPending + 2; ++id)
        source.requestRoute(id, 45.6427, 25.5887, 45.6441, 25.5908);
    // MaxPending + 2 requests leave MaxPending pending: ids 10 and 11 are dropped with no route,
    // taking the spy from 2 signals to 4.
    QCOMPARE(source.pendingCount(), RouteEtaSource::MaxPending);
    QVERIFY(QTest::qWaitFor([&] { return answered.size() == 4; }, 1000));
    QCOMPARE(answered.at(2).at(0).toULongLong(), 10ULL);
    QCOMPARE(answered.at(3).at(0).toULongLong(), 11ULL);
}

// With a temporary data directory and the compiled-in deployment, the nearest-car search must use
// the services' own route source as its estimator. The inner scope destroys the services before
// StopAllWorkers, which must then finish within 5000 ms.
void TestRouteEta::clientServicesInstallsIt()
{
    QTemporaryDir dir;
    const DataPaths paths = DataPaths::resolve(dir.path(), app::CityName);
    QVERIFY(paths.create());
    {
        ClientServices services(DeploymentConfig::compiledIn(), paths);
        QCOMPARE(services.nearestCar().estimator(), &services.etaRoutes());
    }
    QVERIFY(StopAllWorkers(5000));
}

QTEST_GUILESS_MAIN(TestRouteEta)
#include "tst_routeeta.moc"
