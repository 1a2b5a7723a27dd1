// The real window against the demo city and a dispatch whose cars drive its streets, all on
// loopback: the map shows the city's tiles, the pickup point gets the city's address, and a
// route on its streets is drawn.

#include "../session/SessionTestProbe.h"
#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/TextHelpers.h"
#include "fleet/FleetModel.h"
#include "location/LocationService.h"
#include "location/RouteService.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"
#include "ui/map/MapWidget.h"
#include "ui/screens/map/MapScreen.h"

#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "ServerProcess.h"

using namespace taxi;

namespace {

const QString PassPhrase = QStringLiteral("proba-oras");
const QString CityCenter = QStringLiteral("45.64265,25.58868");

} // namespace

class TestDemoCity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowShowsTheCity();
};

void TestDemoCity::windowShowsTheCity()
{
    test::ServerProcess city(test::ServerProcess::Ending::Kill);
    const auto cityPort = city.start(QStringLiteral(TAXI_CITY_BIN),
                                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
                                      QStringLiteral("1"), QStringLiteral("--center"), CityCenter},
                                     QStringLiteral("^http=(\\d+)"));
    QVERIFY(cityPort.hasMatch());
    test::ServerProcess dispatch;
    const auto dispatchPorts = dispatch.start(
        QStringLiteral(TAXI_DISPATCH_BIN),
        {QStringLiteral("--tcp-port"), QStringLiteral("0"), QStringLiteral("--http-port"), QStringLiteral("0"),
         QStringLiteral("--pass-phrase"), PassPhrase, QStringLiteral("--short-name"), QStringLiteral("NUVO"),
         QStringLiteral("--cars"), QStringLiteral("40"), QStringLiteral("--city-seed"), QStringLiteral("1"),
         QStringLiteral("--city-center"), CityCenter},
        test::DispatchPortsPattern);
    QVERIFY(dispatchPorts.hasMatch());

    // The deployment points every service at the city and the one dispatch at its server.
    QTemporaryDir docs;
    const DataPaths paths = DataPaths::resolve(docs.path(), app::CityName);
    QVERIFY(paths.create());
    DeploymentConfig config = DeploymentConfig::compiledIn();
    DispatchConfig &nuvo = config.dispatches[0];
    nuvo.host = QStringLiteral("127.0.0.1");
    nuvo.tcpPort = dispatchPorts.captured(1).toInt();
    nuvo.httpPort = dispatchPorts.captured(2).toInt();
    nuvo.credential = Md5Hex(PassPhrase);
    config.dispatches[1] = DispatchConfig{};
    config.probeHost = QStringLiteral("127.0.0.1");
    config.probePort = nuvo.tcpPort;
    test::PointServicesAtCity(config.services, cityPort.captured(1).toInt());
    AppSettings settings;
    settings.language = LanguageEnglish;
    QVERIFY(SettingsStore(paths.cityDataDir).write(settings));
    QVERIFY(SettingsStore(paths.cityDataDir).writeAgreement(true));
    QVERIFY(PersonalStore(paths.cityDataDir).write({QStringLiteral("Ana Pop"), QStringLiteral("0722123456"), {}, {}}));

    {
        ClientServices services(config, paths);
        TTaxiClient window(services);
        window.setAnimationTimes({0, 0, 0, 0});
        window.setStartIntervals(0, 500);
        window.resize(480, 720);
        map::MapWidget *map = window.mapScreen()->mapWidget();
        QSignalSpy tiles(&map->Tiles(), &map::TileManager::TileReady);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 5000));

        // Logged in, the city's tiles arrive and the dispatch's cars are on the map.
        QTRY_VERIFY_WITH_TIMEOUT(SessionTestProbe::state(services.session()).TcpCon[1].sxProtocol, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!map->Tiles().CacheOnly(), 20000);
        map->update();
        QTRY_VERIFY_WITH_TIMEOUT(tiles.count() >= 4, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(services.fleet().reportedCars() > 0, 20000);

        // The map comes to rest: the pickup point gets the city's address. The start-up's own
        // moves (the IP position) may still land and make an answer stale, so rest again then.
        map::GeoPoint centre;
        for (int attempt = 0; attempt < 3 && services.pickup().addressText().isEmpty(); ++attempt) {
            centre = map->Center();
            services.pickup().moveTo(centre.lat, centre.lon);
            services.location().mapRested();
            (void)QTest::qWaitFor([&] { return !services.pickup().addressText().isEmpty(); }, 15000);
        }
        QVERIFY(!services.pickup().addressText().isEmpty());
        QVERIFY(!services.pickup().address().street.isEmpty());

        // A route from the nearest car to the pickup point runs along the city's streets.
        const int nearest = services.fleet().nearestCar(centre.lat, centre.lon);
        QVERIFY(nearest >= 0);
        const fleet::Car &car = services.fleet().car(nearest);
        QSignalSpy route(&services.routes(), &location::RouteService::routeChanged);
        services.routes().showRoute({car.lat, car.lon}, {centre.lat, centre.lon});
        QTRY_VERIFY_WITH_TIMEOUT(services.routes().points().size() >= 2, 20000);
        QVERIFY(!services.routes().summary().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(map->LineCount() > 0, 5000);

        // With TAXI_SCREENSHOTS=DIR the window is kept as pictures at three zoom levels.
        if (const QString dir = qEnvironmentVariable("TAXI_SCREENSHOTS"); !dir.isEmpty()) {
            for (const int zoom : {12, 15, 17}) {
                map->SetZoom(zoom);
                QTest::qWait(3000); // the tiles of the new level arrive
                window.grab().save(dir + QStringLiteral("/city-zoom%1.png").arg(zoom));
            }
        }
        services.session().CloseApp();
    }
    QVERIFY(StopAllWorkers(5000));
}

QTEST_MAIN(TestDemoCity)
#include "tst_democity.moc"
