// The address look-up chain, routes, saved addresses and the location rules, with a fake HTTP
// channel, a position source the test drives and a hand-driven clock.

#include "FakeLocation.h"

#include "core/FixedFormats.h"
#include "core/RecordFiles.h"
#include "core/RecordTable.h"
#include "core/TextHelpers.h"
#include "core/Ticks.h"
#include "location/LocationService.h"
#include "location/RouteService.h"
#include "location/SavedAddresses.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;
using namespace taxi::location;

namespace {

constexpr double MetresPerDegree = 60 * 1853.159616; // along a meridian, as GeoDistance measures
constexpr double HomeLat = 45.64265;
constexpr double HomeLon = 25.58868;

QString fixture(const char *name)
{
    QFile file(QStringLiteral(TAXI_TEST_DATA_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return QString::fromUtf8(file.readAll());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

PickupAddress street(const QString &name, const QString &landmark = QString())
{
    PickupAddress a;
    a.street = name;
    a.number = QStringLiteral("1");
    a.landmark = landmark;
    return a;
}

} // namespace

class TestAddresses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chainMovesOnFailure_data();
    void chainMovesOnFailure();
    void dispatchFirstForSingleDispatch();
    void staleAnswerDropped();
    void etiquette();
    void routes();
    void savedAddressEditing();
    void fullListsRefuse();
    void duplicates_data();
    void duplicates();
    void damagedRow();
    void locationFixes();
    void snapping();
    void ipPosition();
    void ipAnswerWithoutPosition_data();
    void ipAnswerWithoutPosition();
    void keyboardAndTimer();
    void nmeaReplay();
};

// Each provider that fails (refused: empty body) or answers without a street hands over to the
// next; the chain ends without an address after Photon.
void TestAddresses::chainMovesOnFailure_data()
{
    QTest::addColumn<QStringList>("bodies"); // answers in chain order: ArcGIS, OSRM, Nominatim, Photon
    QTest::addColumn<QString>("text");
    QTest::newRow("arcgis answers") << QStringList{fixture("arcgis_house.json")} << "Morii Nr. 12";
    QTest::newRow("arcgis fails") << QStringList{QString(), fixture("osrm_nearest.json")} << "Michael Weiss";
    QTest::newRow("to nominatim") << QStringList{fixture("arcgis_error.json"), QStringLiteral("<html>500</html>"),
                                                 fixture("nominatim_house.xml")}
                                  << "Michael Weiss Nr. 12-14";
    QTest::newRow("to photon") << QStringList{QString(), QString(), fixture("nominatim_error.xml"),
                                              fixture("photon_house.json")}
                               << "Michael Weiss Nr. 12";
    QTest::newRow("nothing") << QStringList{QString(), QString(), QString(), fixture("photon_empty.json")} << "";
}

void TestAddresses::chainMovesOnFailure()
{
    QFETCH(QStringList, bodies);
    QFETCH(QString, text);
    ManualTicks ticks;
    SentRequests http;
    PickupPoint pickup;
    AddressLookup lookup(pickup, http.sender());
    lookup.setServices(DeploymentConfig::compiledIn().services);
    lookup.setLanguage(0);
    lookup.setNominatimInterval(0);
    QSignalSpy notFound(&lookup, &AddressLookup::addressNotFound);
    pickup.moveTo(45.6427203, 25.5889131);
    lookup.lookUp();
    const QList<HttpKind> order{HttpKind::ArcGis, HttpKind::OsrmNearest, HttpKind::Nominatim, HttpKind::Photon};
    for (int k = 0; k < bodies.size(); ++k) {
        QCOMPARE(http.sent.size(), k + 1);
        QCOMPARE(http.sent.at(k).kind, order.at(k));
        lookup.onHttpResult(http.answer(k, bodies.at(k)));
    }
    QCOMPARE(http.sent.size(), bodies.size()); // nothing after an address or the chain's end
    QCOMPARE(pickup.addressText(), text);
    QCOMPARE(pickup.infoText(), text);
    QCOMPARE(notFound.size(), text.isEmpty() ? 1 : 0);
    QVERIFY(!lookup.running());
}

void TestAddresses::dispatchFirstForSingleDispatch()
{
    SentRequests http;
    PickupPoint pickup;
    AddressLookup lookup(pickup, http.sender());
    DispatchConfig d;
    d.host = QStringLiteral("127.0.0.1");
    d.httpPort = 8080;
    lookup.setDispatch(d, true);
    lookup.setLanguage(0);
    pickup.moveTo(45.6427, 25.5889);
    lookup.lookUp();
    QCOMPARE(http.sent.size(), 1);
    QCOMPARE(http.sent.at(0).kind, HttpKind::DispatchAddress);
    QVERIFY(http.sent.at(0).url.startsWith(QLatin1String("http://127.0.0.1:8080/?Command=GetAddress")));
    lookup.onHttpResult(http.answer(0, fixture("dispatch_block.txt")));
    QCOMPARE(pickup.addressText(), QStringLiteral("Strada Carpaților Nr. 7 Bl. A4 Sc. 2"));
    QCOMPARE(pickup.address().block, QStringLiteral("A4"));

    // A failed dispatch look-up goes on to the public chain.
    pickup.moveTo(45.65, 25.60);
    lookup.lookUp();
    lookup.onHttpResult(http.answer(1, QString()));
    QCOMPARE(http.sent.last().kind, HttpKind::ArcGis);
}

// An answer for a point the pickup point has left is never applied, even when it arrives late.
void TestAddresses::staleAnswerDropped()
{
    SentRequests http;
    PickupPoint pickup;
    AddressLookup lookup(pickup, http.sender());
    lookup.setLanguage(0);
    pickup.moveTo(45.6427, 25.5889);
    lookup.lookUp();
    pickup.moveTo(45.6500, 25.6000); // the passenger moved on before the answer came
    lookup.onHttpResult(http.answer(0, fixture("arcgis_house.json")));
    QVERIFY(pickup.addressText().isEmpty());
    lookup.lookUp();
    QCOMPARE(http.sent.size(), 2);
    lookup.onHttpResult(http.answer(0, fixture("arcgis_house.json"))); // the old one, again
    QVERIFY(pickup.addressText().isEmpty());
    lookup.onHttpResult(http.answer(1, fixture("arcgis_street.json")));
    QCOMPARE(pickup.addressText(), QStringLiteral("Bulevardul Eroilor"));
    // A late failure of the old chain does not move the new one on.
    lookup.onHttpResult(http.answer(0, QString()));
    QCOMPARE(http.sent.size(), 2);
}

// Remembered answers, at most one Nominatim request a second, nothing while dragging.
void TestAddresses::etiquette()
{
    ManualTicks ticks;
    SentRequests http;
    PickupPoint pickup;
    AddressLookup lookup(pickup, http.sender());
    lookup.setLanguage(0);
    lookup.setNominatimInterval(300);
    pickup.moveTo(45.6427, 25.5889);
    lookup.lookUp();
    lookup.onHttpResult(http.answer(0, fixture("arcgis_house.json")));
    // Back to a point 3 m away: the remembered answer, no request.
    pickup.moveTo(45.6427 + 3 / MetresPerDegree, 25.5889);
    lookup.lookUp();
    QCOMPARE(http.sent.size(), 1);
    QCOMPARE(pickup.addressText(), QStringLiteral("Morii Nr. 12"));

    // Two chains reaching Nominatim within the interval: the second waits.
    auto toNominatim = [&](double lat) {
        pickup.moveTo(lat, 25.5);
        lookup.lookUp();
        lookup.onHttpResult(http.answer(int(http.sent.size()) - 1, QString()));
        lookup.onHttpResult(http.answer(int(http.sent.size()) - 1, QString()));
    };
    toNominatim(45.1);
    QCOMPARE(http.sent.last().kind, HttpKind::Nominatim);
    const qsizetype before = http.sent.size();
    ticks.advance(100);
    toNominatim(45.2);
    QCOMPARE(http.sent.last().kind, HttpKind::OsrmNearest); // Nominatim not yet asked
    ticks.advance(250);
    QTRY_COMPARE_WITH_TIMEOUT(http.sent.size(), before + 3, 2000);
    QCOMPARE(http.sent.last().kind, HttpKind::Nominatim);
    QVERIFY(http.sent.last().url.contains(QLatin1String("lat=45.20000000")));

    // Dragging: the running look-up stops, nothing is sent, late answers are dropped.
    const qsizetype sent = http.sent.size();
    lookup.setDragging(true);
    lookup.onHttpResult(http.answer(int(sent) - 1, fixture("nominatim_house.xml")));
    QVERIFY(pickup.addressText().isEmpty());
    pickup.moveTo(45.3, 25.5);
    lookup.lookUp();
    QCOMPARE(http.sent.size(), sent);
    lookup.setDragging(false);
    lookup.lookUp();
    QCOMPARE(http.sent.size(), sent + 1);
}

void TestAddresses::routes()
{
    SentRequests http;
    RouteService routes(http.sender());
    routes.setServices(DeploymentConfig::compiledIn().services);
    QSignalSpy found(&routes, &RouteService::routeFound);
    const LatLon car{45.6427, 25.5887};
    const LatLon pickup{45.6441, 25.5908};
    routes.showRoute(car, pickup);
    QCOMPARE(http.sent.size(), 1);
    QCOMPARE(http.sent.at(0).kind, HttpKind::OsrmRoute);
    routes.onHttpResult(http.answer(0, fixture("osrm_route.json")));
    QCOMPARE(routes.points().size(), 5); // the car and the line's four points; the pickup end is not drawn
    QCOMPARE(routes.summary(), QStringLiteral("950 m  /  00:02:05"));
    QCOMPARE(found.size(), 1);

    // OSRM fails: the same route from YOURS; YOURS fails too: the line drawn before stays.
    routes.showRoute(car, {45.65, 25.60});
    routes.onHttpResult(http.answer(1, fixture("osrm_route_nosegment.json")));
    QCOMPARE(http.sent.size(), 3);
    QCOMPARE(http.sent.at(2).kind, HttpKind::YoursRoute);
    QVERIFY(http.sent.at(2).url.contains(QLatin1String("flat=45.6427&flon=25.5887&tlat=45.65&tlon=25.6&")));
    routes.onHttpResult(http.answer(2, QStringLiteral("<html>503</html>")));
    QCOMPARE(routes.points().size(), 5);
    QCOMPARE(routes.summary(), QStringLiteral("950 m  /  00:02:05"));

    // An answer to an earlier request is not drawn over a newer one.
    routes.showRoute(car, pickup);
    routes.onHttpResult(http.answer(1, fixture("osrm_route.json")));
    QCOMPARE(found.size(), 1);
    routes.onHttpResult(http.answer(3, QString()));
    routes.onHttpResult(http.answer(4, fixture("yours_route.kml")));
    QCOMPARE(routes.summary(), QStringLiteral("1.2 km  /  00:03:25"));

    // During an order: 60 m away the route follows the car, 40 m away it goes.
    const qsizetype sent = http.sent.size();
    routes.followCar({pickup.lat + 60 / MetresPerDegree, pickup.lon}, pickup, QStringLiteral("1"));
    QCOMPARE(http.sent.size(), sent + 1);
    routes.followCar({pickup.lat + 60 / MetresPerDegree, pickup.lon}, pickup, QStringLiteral("3"));
    QCOMPARE(http.sent.size(), sent + 1); // not while the passenger rides
    routes.followCar({pickup.lat + 40 / MetresPerDegree, pickup.lon}, pickup, QStringLiteral("1"));
    QVERIFY(routes.points().isEmpty());
    routes.onHttpResult(http.answer(int(sent), fixture("osrm_route.json")));
    QVERIFY(routes.points().isEmpty()); // the answer that was on its way is not drawn
}

void TestAddresses::savedAddressEditing()
{
    QTemporaryDir dir;
    SavedAddresses saved(dir.path());
    QSignalSpy changed(&saved, &SavedAddresses::changed);
    int id = 0;
    for (int k = 1; k <= 5; ++k) {
        QCOMPARE(saved.add(true, AddressRecord(street(QStringLiteral("F%1").arg(k)), 45 + k * 0.01, 25), &id),
                 SavedAddresses::Result::Done);
        QCOMPARE(id, k);
    }
    QCOMPARE(saved.add(false, AddressRecord(street(QStringLiteral("O1")), 46, 26), &id), SavedAddresses::Result::Done);
    QCOMPARE(id, 101);
    QCOMPARE(saved.selectedId(), 101);
    QCOMPARE(TagField(0, saved.selectedRecord()), QStringLiteral("101"));

    // Select favourite 4, delete favourite 3: 4 and 5 become 3 and 4; the selection follows.
    saved.select(4, saved.find(4)->record);
    QCOMPARE(saved.remove(3), SavedAddresses::Result::Done);
    const QList<SavedAddress> favorites = saved.favorites();
    QCOMPARE(favorites.size(), 4);
    QCOMPARE(favorites.at(2).id, 3);
    QCOMPARE(favorites.at(2).address.street, QStringLiteral("F4"));
    QCOMPARE(saved.selectedId(), 3);
    QCOMPARE(saved.others().first().id, 101);
    QCOMPARE(RecordTable(saved.favoritesPath()).count(), 4);

    // Deleting the selected address clears the selection.
    QCOMPARE(saved.remove(3), SavedAddresses::Result::Done);
    QVERIFY(!saved.hasSelection());

    // Edit, move there and back.
    QCOMPARE(saved.edit(2, AddressRecord(street(QStringLiteral("F2 bis")), 45.02, 25)), SavedAddresses::Result::Done);
    QCOMPARE(saved.find(2)->address.street, QStringLiteral("F2 bis"));
    QCOMPARE(saved.move(2), SavedAddresses::Result::Done);
    QCOMPARE(saved.favorites().size(), 2);
    QCOMPARE(saved.others().last().address.street, QStringLiteral("F2 bis"));
    QCOMPARE(saved.others().last().id, 102);
    QCOMPARE(saved.move(101), SavedAddresses::Result::Done);
    QCOMPARE(saved.favorites().last().address.street, QStringLiteral("O1"));

    // Ticking favourites 1 and 3 (of 3) and deleting removes exactly those.
    QCOMPARE(saved.removeAll({1, 3}), SavedAddresses::Result::Done);
    QCOMPARE(saved.favorites().size(), 1);
    QCOMPARE(saved.favorites().first().address.street, QStringLiteral("F5"));
    // Unknown identifiers change nothing.
    QCOMPARE(saved.remove(0), SavedAddresses::Result::Failed);
    QCOMPARE(saved.remove(40), SavedAddresses::Result::Failed);
    QVERIFY(changed.size() >= 10);
}

// A full list refuses an addition and a move; both files stay byte for byte.
void TestAddresses::fullListsRefuse()
{
    QTemporaryDir dir;
    SavedAddresses saved(dir.path());
    for (int k = 1; k <= MaxSavedAddresses; ++k) {
        QCOMPARE(saved.add(true, AddressRecord(street(QStringLiteral("F%1").arg(k)), 45, 25)),
                 SavedAddresses::Result::Done);
    }
    QCOMPARE(saved.add(false, AddressRecord(street(QStringLiteral("O1")), 46, 26)), SavedAddresses::Result::Done);
    const QByteArray favorites = fileBytes(saved.favoritesPath());
    const QByteArray others = fileBytes(saved.othersPath());
    QCOMPARE(saved.add(true, AddressRecord(street(QStringLiteral("F51")), 45, 25)), SavedAddresses::Result::Full);
    QCOMPARE(saved.move(101), SavedAddresses::Result::Full);
    QCOMPARE(fileBytes(saved.favoritesPath()), favorites);
    QCOMPARE(fileBytes(saved.othersPath()), others);
    QCOMPARE(saved.favorites().at(49).address.street, QStringLiteral("F50"));
}

void TestAddresses::duplicates_data()
{
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("landmark");
    QTest::addColumn<bool>("duplicate");
    QTest::newRow("49 m") << 49.0 << "" << true;
    QTest::newRow("50 m") << 50.01 << "" << false;
    QTest::newRow("other landmark") << 0.0 << "Gara" << false;
}

void TestAddresses::duplicates()
{
    QFETCH(double, metres);
    QFETCH(QString, landmark);
    QTemporaryDir dir;
    SavedAddresses saved(dir.path());
    QCOMPARE(saved.add(false, AddressRecord(street(QStringLiteral("Morii")), 45.6, 25.5)),
             SavedAddresses::Result::Done);
    const QString near =
        AddressRecord(street(QStringLiteral("Morii"), landmark), 45.6 + metres / MetresPerDegree, 25.5);
    QTEST(saved.isDuplicate(near), "duplicate");
    // An order's address is kept once: a duplicate adds no row and leaves the selection alone.
    saved.clearSelection();
    QCOMPARE(saved.keepAddress(near), SavedAddresses::Result::Done);
    QFETCH(bool, duplicate);
    QCOMPARE(saved.others().size(), duplicate ? 1 : 2);
    QCOMPARE(saved.keepAddress(near), SavedAddresses::Result::Done);
    QCOMPARE(saved.others().size(), duplicate ? 1 : 2);
    QVERIFY(!saved.hasSelection());
}

void TestAddresses::damagedRow()
{
    // A damaged line is no address: not listed, not counted against the 50, kept aside.
    QTemporaryDir dir;
    SavedAddresses saved(dir.path());
    QCOMPARE(saved.add(true, AddressRecord(street(QStringLiteral("A")), 45.1, 25)), SavedAddresses::Result::Done);
    QFile file(saved.favoritesPath());
    QVERIFY(file.open(QIODevice::Append));
    for (int line = 0; line < 60; ++line)
        QVERIFY(file.write("%%not a record%%\n") > 0);
    file.close();
    QCOMPARE(saved.add(true, AddressRecord(street(QStringLiteral("C")), 45.3, 25)), SavedAddresses::Result::Done);
    const QList<SavedAddress> list = saved.favorites();
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.at(1).address.street, QStringLiteral("C"));
    QCOMPARE(saved.remove(1), SavedAddresses::Result::Done);
    QCOMPARE(saved.favorites().size(), 1);
    QFile aside(RecordTable(saved.favoritesPath()).damagedPath());
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll().count('\n'), 60);
    // Values that would open a field are neutralised in the record.
    const QString record = AddressRecord(street(QStringLiteral("X[7]1[8]2^E")), 45, 25);
    QCOMPARE(TagField(7, record), QStringLiteral("45.0000000000"));
}

namespace {

struct Rig {
    QTemporaryDir dir;
    SentRequests http;
    PickupPoint pickup;
    DeviceLocation device;
    SavedAddresses saved{dir.path()};
    AddressLookup lookup{pickup, http.sender()};
    FakePositionSource source;
    LocationService service{
        {dir.path(), HomeLat, HomeLon, QStringLiteral("https://ip.example/json"), QStringLiteral("VELMORA")},
        pickup,
        device,
        saved,
        lookup,
        http.sender()};
    Rig()
    {
        service.setPositionSource(&source);
        service.setInternetOk(true);
        service.setLanguage(0);
        lookup.setLanguage(0);
        service.setMapView(HomeLat, HomeLon, 16);
    }
    [[nodiscard]] QString path(const char *name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
};

} // namespace

void TestAddresses::locationFixes()
{
    ManualTicks ticks;
    Rig rig;
    QSignalSpy centre(&rig.service, &LocationService::centreRequested);
    QSignalSpy warning(&rig.service, &LocationService::accessWarning);
    rig.service.startUp();
    QVERIFY(rig.source.running);
    QVERIFY(rig.service.fixTimerActive());
    QCOMPARE(rig.http.sent.size(), 1); // the IP position, as nothing is known yet
    QCOMPARE(rig.http.sent.at(0).kind, HttpKind::IpPosition);

    // Two fixes in a row: only the first is taken.
    rig.source.fix(45.65, 25.60, 12);
    rig.source.fix(45.70, 25.70, 12);
    QCOMPARE(rig.device.lat(), 45.65);
    QCOMPARE(rig.pickup.lat(), 45.65);
    QVERIFY(!rig.source.running);
    QVERIFY(!rig.service.fixTimerActive());
    QVERIFY(rig.service.locationKnown());
    QCOMPARE(TagField(1, CitireFisier(rig.path("Localizare.dba"))), QStringLiteral("45.65000000"));
    QVERIFY(!centre.isEmpty());

    // The time-out restores the platform's freshest last fix; a device position that shares a
    // coordinate with the IP position does not move the map.
    rig.source.known = {{45.61, 25.61, 30, 9000}, {45.62, 25.62, 20, 4000}, {45.63, 25.63, 10, 4000}};
    rig.service.locateMe();
    QVERIFY(rig.service.requestPending());
    rig.service.fixTimerFired();
    QVERIFY(!rig.service.requestPending());
    QCOMPARE(rig.device.lat(), 45.62);
    QCOMPARE(rig.device.accuracy(), 20.0);
    rig.service.fixTimerFired(); // no request: nothing
    QCOMPARE(rig.device.lat(), 45.62);

    // A refused location warns once.
    rig.source.deny();
    rig.source.deny();
    QCOMPARE(warning.size(), 1);
}

void TestAddresses::snapping()
{
    Rig rig;
    QSignalSpy marker(&rig.service, &LocationService::savedAddressMarkerShown);
    QCOMPARE(rig.saved.add(true, AddressRecord(street(QStringLiteral("Morii")), 45.6, 25.5)),
             SavedAddresses::Result::Done);
    rig.saved.clearSelection();
    const double at150 = 45.6 + 150.0 / MetresPerDegree;
    QVERIFY(GeoDistance(at150, 25.5, 45.6, 25.5) >= 150.0);
    QVERIFY(!rig.service.snapToSavedAddress(at150, 25.5));
    QVERIFY(!rig.saved.hasSelection());
    QVERIFY(rig.service.snapToSavedAddress(45.6 + 149.9 / MetresPerDegree, 25.5));
    QCOMPARE(rig.saved.selectedId(), 1);
    QCOMPARE(marker.size(), 1);
    QCOMPARE(rig.pickup.lat(), 45.6);
    QCOMPARE(rig.pickup.infoText(), QStringLiteral("Morii Nr. 1"));
}

void TestAddresses::ipPosition()
{
    // Without "Localizare.dba" the map jumps to the IP position at zoom 10 and the file is made.
    {
        Rig rig;
        QSignalSpy centre(&rig.service, &LocationService::centreRequested);
        rig.service.startUp();
        rig.service.onHttpResult(rig.http.answer(0, fixture("ipapi.json")));
        QCOMPARE(rig.device.lat(), 45.6486);
        QCOMPARE(centre.size(), 1);
        QCOMPARE(centre.first().at(2).toInt(), 10);
        QCOMPARE(TagField(3, CitireFisier(rig.path("Localizare.dba"))), QStringLiteral("10"));
        // A later result changes only the IP position.
        rig.service.onHttpResult(rig.http.answer(0, QStringLiteral(R"({"lat":44.1,"lon":26.1})")));
        QCOMPARE(rig.service.ipLat(), 44.1);
        QCOMPARE(rig.device.lat(), 45.6486);
    }
    // With it, the device position is set but the map stays.
    {
        Rig rig;
        QVERIFY(SalvareFisier(rig.path("Localizare.dba"), QStringLiteral("[1]45.6[2]25.5[3]15[4]")));
        QSignalSpy centre(&rig.service, &LocationService::centreRequested);
        rig.service.startUp();
        rig.service.onHttpResult(rig.http.answer(0, fixture("ipapi_fail.json"))); // ignored
        QVERIFY(!rig.service.locationKnown());
        rig.service.onHttpResult(rig.http.answer(0, fixture("ipapi.json")));
        QCOMPARE(rig.device.lat(), 45.6486);
        QVERIFY(centre.isEmpty());
        QCOMPARE(TagField(3, CitireFisier(rig.path("Localizare.dba"))), QStringLiteral("15"));
    }
}

void TestAddresses::ipAnswerWithoutPosition_data()
{
    QTest::addColumn<QString>("body");
    // The HTTP channel turns an error status (the https endpoint's 403) into an empty body.
    QTest::newRow("HTTP 403") << QString();
    QTest::newRow("status fail") << QStringLiteral(
        R"({"status":"fail","message":"SSL unavailable for this endpoint, order a key"})");
    QTest::newRow("status fail with coordinates") << QStringLiteral(R"({"status":"fail","lat":0,"lon":0})");
    QTest::newRow("garbage") << QStringLiteral("<html>403 Forbidden</html>");
}

void TestAddresses::ipAnswerWithoutPosition()
{
    QFETCH(QString, body);
    // A first run with nothing stored, where a position would move the map and be stored.
    {
        Rig rig;
        QSignalSpy centre(&rig.service, &LocationService::centreRequested);
        QSignalSpy device(&rig.device, &DeviceLocation::changed);
        rig.service.startUp();
        const double pickupLat = rig.pickup.lat();
        const double pickupLon = rig.pickup.lon();
        rig.service.onHttpResult(rig.http.answer(0, body));
        QVERIFY(!rig.service.locationKnown());
        QCOMPARE(rig.service.ipLat(), NoCoordinate);
        QVERIFY(device.isEmpty());
        QVERIFY(centre.isEmpty());
        QCOMPARE(rig.pickup.lat(), pickupLat);
        QCOMPARE(rig.pickup.lon(), pickupLon);
        QVERIFY(!QFile::exists(rig.path("Localizare.dba")));
        // The position is still unknown: locate-me asks again and a good answer is taken.
        rig.service.locateMe();
        QCOMPARE(rig.http.sent.size(), 2);
        QCOMPARE(rig.http.sent.at(1).kind, HttpKind::IpPosition);
        rig.service.onHttpResult(rig.http.answer(1, fixture("ipapi.json")));
        QVERIFY(rig.service.locationKnown());
        QCOMPARE(rig.device.lat(), 45.6486);
    }
    // A stored position and an earlier IP position stay as they were.
    {
        Rig rig;
        QVERIFY(SalvareFisier(rig.path("Localizare.dba"), QStringLiteral("[1]45.6[2]25.5[3]15[4]")));
        const QByteArray stored = fileBytes(rig.path("Localizare.dba"));
        rig.service.startUp();
        rig.service.onHttpResult(rig.http.answer(0, fixture("ipapi.json")));
        rig.service.onHttpResult(rig.http.answer(0, body));
        QCOMPARE(rig.service.ipLat(), 45.6486);
        QCOMPARE(rig.service.ipLon(), 25.6061);
        QCOMPARE(rig.device.lat(), 45.6486);
        QCOMPARE(fileBytes(rig.path("Localizare.dba")), stored);
    }
}

void TestAddresses::keyboardAndTimer()
{
    Rig rig;
    QSignalSpy info(&rig.service, &LocationService::infoRequested);
    rig.pickup.moveTo(HomeLat, HomeLon);
    // 5 m or less: the point and the timer stay.
    rig.service.setMapView(HomeLat + 5 / MetresPerDegree, HomeLon, 16);
    rig.service.keyboardMoved();
    QCOMPARE(rig.pickup.lat(), HomeLat);
    QVERIFY(!rig.service.addressTimerActive());
    // More: the pickup point follows and the address timer runs (zoom 15 or more).
    rig.service.setMapView(HomeLat + 6 / MetresPerDegree, HomeLon, 15);
    rig.service.keyboardMoved();
    QCOMPARE(rig.pickup.lat(), HomeLat + 6 / MetresPerDegree);
    QVERIFY(rig.service.addressTimerActive());
    // The timer: "Search address ..." and the look-up of the point.
    rig.service.addressTimerFired();
    QCOMPARE(info.last().first().toString(), QStringLiteral("Căutare adresă ..."));
    QCOMPARE(rig.http.sent.last().kind, HttpKind::ArcGis);
    rig.lookup.onHttpResult(rig.http.answer(int(rig.http.sent.size()) - 1, fixture("arcgis_house.json")));
    QCOMPARE(rig.pickup.infoText(), QStringLiteral("Morii Nr. 12"));
    QVERIFY(CitireFisier(rig.path("UltimaAdresa.dba")).isEmpty()); // the file is the services' choice
    // An order being prepared without a point: the timer does nothing.
    rig.service.setAppMode(2);
    rig.pickup.moveTo(NoCoordinate, NoCoordinate);
    const qsizetype sent = rig.http.sent.size();
    rig.service.addressTimerFired();
    QCOMPARE(rig.http.sent.size(), sent);
    // Without the internet neither.
    rig.service.setAppMode(1);
    rig.service.setInternetOk(false);
    rig.service.addressTimerFired();
    QCOMPARE(rig.http.sent.size(), sent);
}

// The Qt Positioning source replays a recorded NMEA log; a missing file or plugin is no source.
void TestAddresses::nmeaReplay()
{
    QtPositionSource replay(QStringLiteral("nmea:" TAXI_TEST_DATA_DIR "/velmora.nmea"));
    QVERIFY(replay.available());
    QSignalSpy fix(&replay, &PositionSource::positionFix);
    replay.start();
    QVERIFY(fix.wait(5000));
    QVERIFY(qAbs(fix.first().at(0).toDouble() - HomeLat) < 1e-4);
    QVERIFY(qAbs(fix.first().at(1).toDouble() - HomeLon) < 1e-4);
    replay.stop();
    QVERIFY(!QtPositionSource(QStringLiteral("nmea:/nonexistent.nmea")).available());
    QVERIFY(!QtPositionSource(QStringLiteral("no-such-plugin")).available());
    QVERIFY(!QtPositionSource(QString()).available());
    // Without a source the fall-backs apply: the time-out restores the stored position.
    Rig rig;
    rig.service.setPositionSource(nullptr);
    QVERIFY(SalvareFisier(rig.path("Localizare.dba"), QStringLiteral("[1]45.6[2]25.5[3]15[4]")));
    rig.service.startUp();
    rig.service.fixTimerFired();
    QCOMPARE(rig.service.mapCenterLat(), 45.6);
}

QTEST_GUILESS_MAIN(TestAddresses)
#include "tst_addresses.moc"
