// Fleet and map-provider rules without a map (the fleet model has its own suite): which cars are shown, when the map
// clusters, label and callout texts, the ready-car count, the provider table and the map interaction arithmetic.

#include "core/DeploymentConfig.h"
#include "core/MapMath.h"
#include "core/RecordFiles.h"
#include "core/TextHelpers.h"
#include "fleet/FleetRules.h"
#include "fleet/MapProviderState.h"
#include "fleet/MapProviders.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;
using namespace taxi::fleet;
using namespace Qt::StringLiterals;

namespace {

// Centre point for readyCars and zoomOutLevels; every offset in those tests is measured from it,
// so moving it changes no expected value there.
constexpr double Lat = 44.4268;
constexpr double Lon = 26.1025;
// About 111 m of latitude per 0.001 degree.
constexpr double Step = 0.001;

// Builds a car with only call sign, short name, state and selection set; every other field keeps
// what Car's default construction gives, so tests built on it depend on these four alone.
Car MakeCar(const QString &callSign, const QString &shortName, int state, bool selected)
{
    Car car;
    car.callSign = callSign;
    car.shortName = shortName;
    car.state = state;
    car.selected = selected;
    return car;
}

} // namespace

class TestFleet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest runs private slots in the order they are declared here, and for each slot with a twin
    // named with a _data suffix it runs the slot once per row that the twin adds.
    void mapControl_data();
    void mapControl();
    void passengerChoiceSaveFails();
    void newCarVisible_data();
    void newCarVisible();
    void knownCarVisible_data();
    void knownCarVisible();
    void visibleAfterReset_data();
    void visibleAfterReset();
    void clustering_data();
    void clustering();
    void labels_data();
    void labels();
    void readyCars();
    void callouts();
    void providerTable_data();
    void providerTable();
    void tileSources();
    void mapChoiceCycle_data();
    void mapChoiceCycle();
    void codeAfterSettings_data();
    void codeAfterSettings();
    void dragThreshold_data();
    void dragThreshold();
    void zoomClamp();
    void keys_data();
    void keys();
    void zoomOutLevels_data();
    void zoomOutLevels();
};

// state, distance, passesFilter, appMode, settingRadar, radarRadius, expected
void TestFleet::newCarVisible_data()
{
    // The addColumn order must match the << order in every newRow, and QFETCH reads by name and
    // type, so writing 500 where a double column expects 500.0 fails when the row is fetched.
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<bool>("radar");
    QTest::addColumn<double>("radius");
    QTest::addColumn<bool>("visible");

    // Radius -1.0 marks no radar result, so a free car 5000 m away stays visible; with a 500 m
    // result, 500 m is still inside (two rows down) and 501 m is hidden.
    QTest::newRow("free, no radar result") << 1 << 5000.0 << true << 1 << true << -1.0 << true;
    // With the radar setting off, the 500 m radius is ignored and a car 5000 m away stays visible.
    QTest::newRow("free, radar setting off") << 8 << 5000.0 << true << 2 << false << 500.0 << true;
    QTest::newRow("free, inside radar") << 4 << 500.0 << true << 2 << true << 500.0 << true;
    QTest::newRow("free, outside radar") << 1 << 501.0 << true << 2 << true << 500.0 << false;
    // Failing the filter hides a car even at 0 m, whatever its state.
    QTest::newRow("free, filtered out") << 1 << 0.0 << false << 1 << true << -1.0 << false;
    // App mode 3 hides a state 1 car at 0 m with no radar result.
    QTest::newRow("free, order under way") << 1 << 0.0 << true << 3 << true << -1.0 << false;
    // State 3 is shown in app mode 1 and hidden in mode 2; state 2 is hidden in mode 1 once a
    // radius is set, even at 0 m.
    QTest::newRow("busy, browsing") << 3 << 0.0 << true << 1 << true << -1.0 << true;
    QTest::newRow("busy, preparing an order") << 3 << 0.0 << true << 2 << true << -1.0 << false;
    QTest::newRow("busy, radar result") << 2 << 0.0 << true << 1 << true << 500.0 << false;
    QTest::newRow("pause, browsing, filtered out") << 10 << 0.0 << false << 1 << true << -1.0 << false;
}

void TestFleet::newCarVisible()
{
    QFETCH(int, state);
    QFETCH(double, distance);
    QFETCH(bool, passes);
    QFETCH(int, appMode);
    QFETCH(bool, radar);
    QFETCH(double, radius);
    QFETCH(bool, visible);
    // The three trailing values fill the last parameter's braced struct in the order app mode,
    // radar setting, radius.
    QCOMPARE(NewCarVisible(state, distance, passes, {appMode, radar, radius}), visible);
}

void TestFleet::knownCarVisible_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<double>("distance");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<double>("radius");
    QTest::addColumn<bool>("visible");

    // Unlike a new car, a known car may be selected: selection keeps it shown 700 m outside a 500
    // m result and in state 3 during mode 2, but not in mode 3.
    QTest::newRow("free, no radar result") << 1 << false << 9000.0 << 2 << -1.0 << true;
    QTest::newRow("free, 700 m outside a 500 m result") << 1 << false << 700.0 << 1 << 500.0 << false;
    QTest::newRow("selected, outside the result") << 1 << true << 700.0 << 1 << 500.0 << true;
    QTest::newRow("busy but selected") << 3 << true << 700.0 << 2 << 500.0 << true;
    QTest::newRow("turned busy while browsing") << 3 << false << 0.0 << 1 << -1.0 << true;
    QTest::newRow("turned busy while preparing") << 3 << false << 0.0 << 2 << -1.0 << false;
    QTest::newRow("order under way") << 1 << true << 0.0 << 3 << -1.0 << false;
}

void TestFleet::knownCarVisible()
{
    QFETCH(int, state);
    QFETCH(bool, selected);
    QFETCH(double, distance);
    QFETCH(int, appMode);
    QFETCH(double, radius);
    QFETCH(bool, visible);
    // Passing the filter and the radar setting are fixed true here, so only state, selection,
    // distance, mode and radius vary between rows.
    QCOMPARE(KnownCarVisible(state, selected, distance, true, {appMode, true, radius}), visible);
    // The filter overrides everything.
    QVERIFY(!KnownCarVisible(state, selected, distance, false, {appMode, true, radius}));
}

void TestFleet::visibleAfterReset_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("freeOnly");
    QTest::addColumn<bool>("visible");

    // The show flag false hides even a free car; with the free-only flag, state 3 is hidden unless
    // selected, and state 0 is hidden even when all are shown.
    QTest::newRow("hide all") << 1 << false << false << false << false;
    QTest::newRow("free only: free") << 1 << false << true << true << true;
    QTest::newRow("free only: busy") << 3 << false << true << true << false;
    QTest::newRow("free only: busy selected") << 3 << true << true << true << true;
    QTest::newRow("all: busy") << 3 << false << true << false << true;
    QTest::newRow("all: missing car") << 0 << false << true << false << false;
}

void TestFleet::visibleAfterReset()
{
    QFETCH(int, state);
    QFETCH(bool, selected);
    QFETCH(bool, show);
    QFETCH(bool, freeOnly);
    QFETCH(bool, visible);
    const Car car = MakeCar(u"1"_s, u"N"_s, state, selected);
    // Each row is checked twice: with the last argument true against its expected value, and with
    // it false, where every row must come out hidden.
    QCOMPARE(CarVisibleAfterReset(car, show, freeOnly, true), visible);
    QVERIFY(!CarVisibleAfterReset(car, show, freeOnly, false));
}

void TestFleet::clustering_data()
{
    // The first column is the clustering state before the call; NextClustering returns the state
    // after it.
    QTest::addColumn<bool>("current");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<double>("radius");
    QTest::addColumn<bool>("filter");
    QTest::addColumn<bool>("expected");

    // At zoom 14 with every other condition favourable, clustering turns on; at 15 it turns off
    // even if already on.
    QTest::newRow("switched on below 15") << false << 14 << true << 1 << -1.0 << false << true;
    QTest::newRow("off at 15") << true << 15 << true << 1 << -1.0 << false << false;
    // Each of these rows starts from clustering off and turns just one condition against it:
    // setting off, app mode 2, a radar radius or the car list filter.
    QTest::newRow("setting off") << false << 12 << false << 1 << -1.0 << false << false;
    QTest::newRow("preparing an order") << false << 12 << true << 2 << -1.0 << false << false;
    QTest::newRow("radar result") << false << 12 << true << 1 << 500.0 << false << false;
    QTest::newRow("car list filter") << false << 12 << true << 1 << -1.0 << true << false;
    // Below 15 these rules only switch clustering on; switching off is the filter's and radar's.
    QTest::newRow("stays on below 15") << true << 12 << false << 2 << 500.0 << true << true;
}

void TestFleet::clustering()
{
    QFETCH(bool, current);
    QFETCH(int, zoom);
    QFETCH(bool, setting);
    QFETCH(int, appMode);
    QFETCH(double, radius);
    QFETCH(bool, filter);
    QFETCH(bool, expected);
    // The six values fill the argument's braced struct in the order current, zoom, setting, app
    // mode, radius, filter.
    QCOMPARE(NextClustering({current, zoom, setting, appMode, radius, filter}), expected);
}

void TestFleet::labels_data()
{
    QTest::addColumn<QString>("callSign");
    QTest::addColumn<QString>("shortName");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("dispatches");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("label");

    // With one dispatch the label is the call sign alone; with two the short name comes first;
    // selection appends a suffix in English for language 1 and Romanian for language 0.
    QTest::newRow("one dispatch") << u"12"_s << u"NUVO"_s << false << 1 << 1 << u"12"_s;
    QTest::newRow("two dispatches") << u"12"_s << u"NUVO"_s << false << 2 << 1 << u"NUVO 12"_s;
    QTest::newRow("selected, English") << u"12"_s << u"NUVO"_s << true << 2 << 1 << u"NUVO 12 (Selected)"_s;
    QTest::newRow("selected, Romanian") << u"7"_s << u"TIRA"_s << true << 1 << 0 << u"7 (Selectat)"_s;
}

void TestFleet::labels()
{
    QFETCH(QString, callSign);
    QFETCH(QString, shortName);
    QFETCH(bool, selected);
    QFETCH(int, dispatches);
    QFETCH(int, language);
    QFETCH(QString, label);
    // State is fixed at 1, so only selection, dispatch count and language shape the label.
    QCOMPARE(CarLabelText(MakeCar(callSign, shortName, 1, selected), dispatches, language), label);

    // At zoom 16 a label shows with the flag false, at 15 only with it true, and at 17 a third
    // argument of 90 hides it even with the flag true.
    QVERIFY(CarShowsLabel(16, false, 0));
    QVERIFY(!CarShowsLabel(15, false, 0));
    QVERIFY(CarShowsLabel(15, true, 0));
    QVERIFY(!CarShowsLabel(17, true, 90));
    QCOMPARE(ClusterLabelText(7), u"7 TAXI"_s);
    // A cluster of 99 cars gets point size 14 and one of 100 gets 12.
    QCOMPARE(ClusterLabelPointSize(99), 14);
    QCOMPARE(ClusterLabelPointSize(100), 12);
    // Language 0 gives the Romanian text and 1 the English one; the 1000 m in both is fixed, not
    // taken from an argument.
    QCOMPARE(ReadyCarsText(3, 0), u"3 TAXI-uri libere (1000 m)"_s);
    QCOMPARE(ReadyCarsText(0, 1), u"0 available TAXIs (1000 m)"_s);
}

void TestFleet::readyCars()
{
    const double pickupLat = Lat + 0.05; // about 5.5 km north of the centre
    const std::vector<CarPosition> cars{
        {Lat + 5 * Step, Lon, 1, true},        // 555 m from the centre
        {Lat + 8 * Step, Lon, 4, true},        // 888 m
        {Lat + 10 * Step, Lon, 8, true},       // 1110 m: too far
        {Lat, Lon, 3, true},                   // busy
        {Lat, Lon, 1, false},                  // hidden
        {pickupLat + Step, Lon, 1, true},      // near the pickup point
        {NoCoordinate, NoCoordinate, 1, true}, // unknown position
    };
    // With second argument 1 the count of 2 matches the visible cars of states 1 and 4 at 555 m
    // and 888 m; the 1110 m car is past the 1000 m that ReadyCarsText prints. The same cars give 1
    // and then 0 as the second argument goes to 2 and 3.
    QCOMPARE(CountReadyCars(cars, 1, Lat, Lon, pickupLat, Lon), 2);
    QCOMPARE(CountReadyCars(cars, 2, Lat, Lon, pickupLat, Lon), 1);
    QCOMPARE(CountReadyCars(cars, 3, Lat, Lon, pickupLat, Lon), 0);

    // NearestCar returns an index into the span: 5 is the car one Step north of the pickup point;
    // an unknown reference coordinate or an empty span gives -1.
    QCOMPARE(NearestCar(cars, pickupLat, Lon), 5);
    QCOMPARE(NearestCar(cars, NoCoordinate, Lon), -1);
    QCOMPARE(NearestCar(std::span<const CarPosition>{}, Lat, Lon), -1);
}

void TestFleet::callouts()
{
    Car car = MakeCar(u"12"_s, u"NUVO"_s, 1, false);
    car.lat = 44.5;
    car.lon = 26.123456789;
    // Empty membership and language 1: English add captions and mode 0 for each action.
    const CarCallout plain = TaxiCallout(car, {}, 1);
    QCOMPARE(plain.title, u"NUVO 12"_s);
    QCOMPARE(plain.favoriteCaption, u"Add to favorite list"_s);
    QCOMPARE(plain.favoriteMode, 0);
    QCOMPARE(plain.blockedCaption, u"Add to black list"_s);
    QCOMPARE(plain.selectCaption, u"Select TAXI cab"_s);
    QCOMPARE(plain.selectMode, 0);
    QCOMPARE(plain.routeCaption, u"Show the route"_s);
    QVERIFY(!plain.checkVisible);
    // The data string shows latitude 44.5 printed without trailing zeros and longitude
    // 26.123456789 rounded to eight decimals; field [4] carries the selection flag, 0 here and 1
    // in the selected callout below.
    QCOMPARE(plain.data, u"[0]NUVO[1]12[2]44.5[3]26.12345679[4]0[5]"_s);

    car.selected = true;
    // Both favourite and blocked set, language 0: the captions switch to removal, their modes to
    // 1, and the extra check action becomes visible.
    const CarCallout listed = TaxiCallout(car, {true, true}, 0);
    QCOMPARE(listed.favoriteCaption, u"Șterge din favorite"_s);
    QCOMPARE(listed.favoriteMode, 1);
    QCOMPARE(listed.blockedCaption, u"Șterge din  blocate"_s);
    QCOMPARE(listed.blockedMode, 1);
    QCOMPARE(listed.selectCaption, u"Șterge selecție"_s);
    QCOMPARE(listed.checkCaption, u"Selectează toate mașinile favorite"_s);
    QVERIFY(listed.checkVisible);
    QVERIFY(listed.data.endsWith(u"[4]1[5]"));

    // Coordinates come in as text and appear in the data string unchanged; field [4] stays empty
    // and the select action becomes the send-message action with mode 1.
    const CarCallout assigned = AssignedCarCallout(u"TIRA"_s, u"7"_s, u"44.1"_s, u"26.2"_s, {}, 1);
    QCOMPARE(assigned.title, u"TIRA 7"_s);
    QCOMPARE(assigned.selectCaption, u"Send message"_s);
    QCOMPARE(assigned.selectMode, 1);
    QCOMPARE(assigned.data, u"[0]TIRA[1]7[2]44.1[3]26.2[4][5]"_s);
}

void TestFleet::providerTable_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("userChoice");

    // Keys are in the order HERE id, HERE code, Bing key. Code 2 needs both HERE parts and code 3
    // the Bing key, or the label falls back to OSM; only the one-digit codes count as user
    // choices.
    const QStringList all{u"id"_s, u"code"_s, u"bing"_s};
    const QStringList none{QString(), QString(), QString()};
    QTest::newRow("1") << u"1"_s << all << u"OSM"_s << true;
    QTest::newRow("2 with keys") << u"2"_s << all << u"HERE"_s << true;
    QTest::newRow("2 without the app code") << u"2"_s << QStringList{u"id"_s, QString(), u"bing"_s} << u"OSM"_s << true;
    QTest::newRow("3 with key") << u"3"_s << all << u"BING"_s << true;
    QTest::newRow("3 without key") << u"3"_s << none << u"OSM"_s << true;
    QTest::newRow("10") << u"10"_s << all << u"OSM"_s << false;
    QTest::newRow("20 with keys") << u"20"_s << all << u"HERE"_s << false;
    QTest::newRow("20 without keys") << u"20"_s << none << u"OSM"_s << false;
    QTest::newRow("30 with key") << u"30"_s << all << u"BING"_s << false;
    QTest::newRow("empty") << QString() << all << u"OSM"_s << false;
    QTest::newRow("unknown") << u"4"_s << all << u"OSM"_s << false;
}

void TestFleet::providerTable()
{
    QFETCH(QString, code);
    QFETCH(QStringList, keys);
    QFETCH(QString, label);
    QFETCH(bool, userChoice);
    // The three list items fill MapKeys in the same order.
    const MapKeys k{keys.at(0), keys.at(1), keys.at(2)};
    const ProviderInfo info = InfoFor(ProviderForCode(code, k));
    QCOMPARE(info.label, label);
    QCOMPARE(UserMayChooseMap(code), userChoice);
}

void TestFleet::tileSources()
{
    const ServiceConfig services = DeploymentConfig::compiledIn().services;
    // Made-up keys, so the URL checks below can find them in the expanded text.
    const MapKeys keys{u"hid"_s, u"hcode"_s, u"bkey"_s};

    const ProviderInfo osm = InfoFor(MapProvider::Osm);
    QCOMPARE(osm.blankColor, 0xFFEBE7E0u);
    QCOMPARE(osm.choiceIndex, 0);
    QCOMPARE(osm.optionEn, u"Open MAP Street"_s);
    QCOMPARE(InfoFor(MapProvider::Here).blankColor, 0xFFE9EFF1u);
    QCOMPARE(InfoFor(MapProvider::Bing).blankColor, 0xFFEEE9D2u);
    QCOMPARE(InfoFor(MapProvider::Bing).optionRo, u"Hartă Bing"_s);

    // OpenStreetMap never receives the other providers' keys.
    const map::TileSource o = TileSourceFor(MapProvider::Osm, services, keys);
    // The OSM source carries no key, id or code, and its URL template is taken unchanged from the
    // compiled-in services.
    QVERIFY(o.key.isEmpty() && o.id.isEmpty() && o.code.isEmpty());
    QCOMPARE(o.urlTemplate, services.tilesOsm);

    // The tile triple appears in that order as path segments of the HERE URL, next to both HERE
    // key parts.
    const QString here =
        map::ExpandTileUrl(TileSourceFor(MapProvider::Here, services, keys), {12, 2345, 1456}).toString();
    QVERIFY2(here.contains(u"app_id=hid") && here.contains(u"app_code=hcode") && here.contains(u"/12/2345/1456/"),
             qPrintable(here));
    // r021 is the Bing quadkey for x 1, y 2 at zoom 3: from the top bit down, each digit is x's
    // bit plus twice y's bit, giving 0, 2 and 1.
    const QString bing = map::ExpandTileUrl(TileSourceFor(MapProvider::Bing, services, keys), {3, 1, 2}).toString();
    QVERIFY2(bing.contains(u"/r021.png") && bing.contains(u"key=bkey"), qPrintable(bing));
    // Different providers cache in different folders.
    QVERIFY(TileSourceFor(MapProvider::Here, services, keys).name != o.name);
}

void TestFleet::mapChoiceCycle_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<int>>("cycle"); // choices reached from 0 by successive taps

    // Choice 0 is OSM, 1 HERE and 2 Bing; a tap skips any provider whose keys are missing, so half
    // a HERE key leaves only OSM.
    QTest::newRow("all keys") << QStringList{u"i"_s, u"c"_s, u"b"_s} << QList<int>{1, 2, 0};
    QTest::newRow("HERE only") << QStringList{u"i"_s, u"c"_s, QString()} << QList<int>{1, 0};
    QTest::newRow("Bing only") << QStringList{QString(), QString(), u"b"_s} << QList<int>{2, 0};
    QTest::newRow("half a HERE key") << QStringList{u"i"_s, QString(), QString()} << QList<int>{0};
}

void TestFleet::mapChoiceCycle()
{
    QFETCH(QStringList, keys);
    QFETCH(QList<int>, cycle);
    const MapKeys k{keys.at(0), keys.at(1), keys.at(2)};
    // Every tap starts from the previous tap's result, beginning at choice 0.
    int choice = 0;
    for (const int expected : cycle) {
        choice = NextMapChoice(choice, k);
        QCOMPARE(choice, expected);
    }
}

void TestFleet::codeAfterSettings_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("code");

    // An empty result means no new code to store. In these rows choice n gives code n+1, so stored
    // 2 with choice 1 already agrees; a server code such as 30 or an empty stored code also gives
    // nothing.
    QTest::newRow("unchanged") << u"2"_s << 1 << QString();
    QTest::newRow("OSM to Bing") << u"1"_s << 2 << u"3"_s;
    QTest::newRow("Bing to HERE") << u"3"_s << 1 << u"2"_s;
    QTest::newRow("HERE to OSM") << u"2"_s << 0 << u"1"_s;
    QTest::newRow("imposed by the server") << u"30"_s << 0 << QString();
    QTest::newRow("empty") << QString() << 1 << QString();
}

void TestFleet::codeAfterSettings()
{
    QFETCH(QString, stored);
    QFETCH(int, choice);
    QFETCH(QString, code);
    QCOMPARE(MapCodeAfterSettings(stored, choice), code);
}

void TestFleet::dragThreshold_data()
{
    QTest::addColumn<QPointF>("centre");
    QTest::addColumn<bool>("drag");

    // The threshold is 5 px of straight-line distance: exactly 5 px (also as 3-4-5) is no drag,
    // while 995,999.9 lies about 5.001 px away and 4,4 about 5.66 px.
    QTest::newRow("still") << QPointF(1000, 1000) << false;
    QTest::newRow("5 px across") << QPointF(1005, 1000) << false;
    QTest::newRow("3-4-5 diagonal") << QPointF(1003, 1004) << false;
    QTest::newRow("just over 5 px") << QPointF(995, 999.9) << true;
    QTest::newRow("4+4 diagonal") << QPointF(1004, 1004) << true;
}

void TestFleet::dragThreshold()
{
    QFETCH(QPointF, centre);
    QFETCH(bool, drag);
    QCOMPARE(CalculDraging(QPointF(1000, 1000), centre), drag);
}

void TestFleet::zoomClamp()
{
    // Below, at, inside and above the range 10 to 18.
    QCOMPARE(ClampZoom(9, 10, 18), 10);
    QCOMPARE(ClampZoom(10, 10, 18), 10);
    QCOMPARE(ClampZoom(14, 10, 18), 14);
    QCOMPARE(ClampZoom(19, 10, 18), 18);
    QCOMPARE(ClampZoom(5, 10, 2), 10); // an inverted range keeps the minimum
}

void TestFleet::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPointF>("move");
    QTest::addColumn<int>("zoom");

    // Arrows pan 100 px and pass no text; plus and minus change zoom by one step; space maps to no
    // action.
    QTest::newRow("left") << int(Qt::Key_Left) << QString() << QPointF(-100, 0) << 0;
    QTest::newRow("up") << int(Qt::Key_Up) << QString() << QPointF(0, -100) << 0;
    QTest::newRow("right") << int(Qt::Key_Right) << QString() << QPointF(100, 0) << 0;
    QTest::newRow("down") << int(Qt::Key_Down) << QString() << QPointF(0, 100) << 0;
    QTest::newRow("plus") << int(Qt::Key_Plus) << u"+"_s << QPointF() << 1;
    QTest::newRow("minus on the keypad") << int(Qt::Key_Minus) << u"-"_s << QPointF() << -1;
    QTest::newRow("space") << int(Qt::Key_Space) << u" "_s << QPointF() << 0;
}

void TestFleet::keys()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QPointF, move);
    QFETCH(int, zoom);
    const MapKeyAction action = KeyAction(key, text);
    QCOMPARE(action.move, move);
    QCOMPARE(action.zoomDelta, zoom);
}

void TestFleet::zoomOutLevels_data()
{
    QTest::addColumn<int>("pixelsEast"); // distance of the car from the centre, pixels at zoom 16
    QTest::addColumn<int>("minZoom");
    QTest::addColumn<int>("levels");

    // A 400 x 400 view: inside while at most 200 px away at the current zoom.
    QTest::newRow("inside") << 150 << 10 << 0;
    // 300 px at zoom 16 is 150 px at 15, inside the 200 px half-view, so one level; 700 px needs
    // two (350, then 175); 5000 px is capped at two and further limited by the minimum zoom.
    QTest::newRow("one level out") << 300 << 10 << 1;
    QTest::newRow("two levels out") << 700 << 10 << 2;
    QTest::newRow("never more than two") << 5000 << 10 << 2;
    QTest::newRow("at the minimum zoom") << 5000 << 16 << 0;
    QTest::newRow("one above the minimum") << 5000 << 15 << 1;
}

void TestFleet::zoomOutLevels()
{
    QFETCH(int, pixelsEast);
    QFETCH(int, minZoom);
    QFETCH(int, levels);
    const int zoom = 16;
    // The centre is turned into world pixels at zoom 16 and shifted east, so the car lies exactly
    // pixelsEast pixels from the centre at that zoom.
    const QPointF centre = map::LatLonToWorld(Lat, Lon, zoom);
    const map::GeoPoint car = map::WorldToLatLon(centre + QPointF(pixelsEast, 0), zoom);
    QCOMPARE(ZoomOutLevels(car, {Lat, Lon}, QSize(400, 400), zoom, minZoom), levels);
}

void TestFleet::mapControl_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("defaultMap");
    QTest::addColumn<QStringList>("calls");
    // Expected signal order: rowVisibilityChanged prints its bool as 0 or 1, and providerChanged
    // as map. From dispatch 1, server 20 over stored 10 hides the row and changes the map; a
    // stored user choice 3 stands; server 1 over stored 30 gives 3, Bing under both codes, so no
    // map signal; dispatch 2 changes nothing.
    QTest::newRow("server imposes a code") << 1 << "10"
                                           << "20"
                                           << "20" << QStringList{QStringLiteral("row 0"), QStringLiteral("map")};
    QTest::newRow("user choice stands") << 1 << "3"
                                        << "2"
                                        << "3" << QStringList{QStringLiteral("row 1")};
    QTest::newRow("one-digit code fills an empty choice")
        << 1 << ""
        << "2"
        << "2" << QStringList{QStringLiteral("row 1"), QStringLiteral("map")};
    QTest::newRow("imposed code becomes a user choice") << 1 << "30"
                                                        << "1"
                                                        << "3" << QStringList{QStringLiteral("row 1")};
    QTest::newRow("same imposed code") << 1 << "20"
                                       << "20"
                                       << "20" << QStringList{QStringLiteral("row 0")};
    QTest::newRow("other dispatch ignored") << 2 << "10"
                                            << "20"
                                            << "10" << QStringList{};
}

void TestFleet::mapControl()
{
    QFETCH(int, from);
    QFETCH(QString, stored);
    QFETCH(QString, code);
    QFETCH(QString, defaultMap);
    QFETCH(QStringList, calls);
    QTemporaryDir dir;
    const QString codeFile = QDir(dir.path()).filePath(QStringLiteral("DefaultMap.dba"));
    const QString keysFile = QDir(dir.path()).filePath(QStringLiteral("MapsKey.dba"));
    // The stored code is wrapped as field 1; with an empty code no file is written and Load starts
    // with an empty code.
    if (!stored.isEmpty())
        QVERIFY(SalvareFisier(codeFile, u"[1]" + stored + u"[2]"));
    fleet::MapProviderState state(dir.path());
    state.Load();
    QCOMPARE(state.code(), stored);

    QStringList seen;
    connect(&state, &fleet::MapProviderState::providerChanged, this, [&seen] { seen << QStringLiteral("map"); });
    connect(&state, &fleet::MapProviderState::rowVisibilityChanged, this,
            [&seen](bool visible) { seen << QStringLiteral("row %1").arg(visible); });
    QSignalSpy identity(&state, &fleet::MapProviderState::identityChanged);
    state.onServerDefaultMap(from, code);
    QCOMPARE(state.code(), defaultMap);
    QCOMPARE(seen, calls);
    // identityChanged fires exactly when the code changes, and only then is the file rewritten
    // with the new code in field 1.
    QCOMPARE(identity.isEmpty(), stored == defaultMap);
    if (stored != defaultMap)
        QCOMPARE(TagField(1, CitireFisier(codeFile)), defaultMap);

    // Map keys from the same dispatch are stored and change the identification.
    state.onServerKeys(from, QStringLiteral("id"), QStringLiteral("code"), QString());
    // Only dispatch 1's keys are taken: the empty third key is still written as an empty field,
    // and a fresh state loading the file gives the same digest. From dispatch 2 no keys are kept
    // and no file is created.
    if (from == 1) {
        QCOMPARE(state.keys().key1, QStringLiteral("id"));
        QCOMPARE(CitireFisier(keysFile), QStringLiteral("[1]id[2]code[3][4]"));
        fleet::MapProviderState reloaded(dir.path());
        reloaded.Load();
        QCOMPARE(reloaded.keysDigest(), state.keysDigest());
    } else {
        QVERIFY(state.keys().key1.isEmpty());
        QVERIFY(!QFile::exists(keysFile));
    }
}

void TestFleet::passengerChoiceSaveFails()
{
    // The file cannot be replaced (a folder stands in its place): the passenger's choice is
    // refused, the code stays and the map does not change.
    QTemporaryDir dir;
    const QString codeFile = QDir(dir.path()).filePath(QStringLiteral("DefaultMap.dba"));
    QVERIFY(SalvareFisier(codeFile, QStringLiteral("[1]1[2]")));
    fleet::MapProviderState state(dir.path());
    state.Load();
    // A folder of the same name makes the write fail while the loaded code in memory stays 1.
    QVERIFY(QFile::remove(codeFile));
    QVERIFY(QDir().mkdir(codeFile));
    QSignalSpy changed(&state, &fleet::MapProviderState::providerChanged);
    QVERIFY(!state.applyPassengerChoice(2));
    QCOMPARE(state.code(), QStringLiteral("1"));
    QVERIFY(changed.isEmpty());

    // Once the file can be written, the same choice is stored.
    QVERIFY(QDir().rmdir(codeFile));
    // Choice 2 is stored as code 3, the same mapping codeAfterSettings shows, and providerChanged
    // fires once.
    QVERIFY(state.applyPassengerChoice(2));
    QCOMPARE(state.code(), QStringLiteral("3"));
    QCOMPARE(changed.count(), 1);
}

// The Q_OBJECT class is declared in this .cpp, so the moc output included on the next line is
// needed; the macro runs the tests under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestFleet)
#include "tst_fleet.moc"
