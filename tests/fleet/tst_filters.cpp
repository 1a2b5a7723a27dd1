// Favourite and blocked cars, the car filter, the selection of cars for an order, the radar
// search on a driven clock and the nearest car's arrival time, all without a widget.

#include "core/FixedFormats.h"
#include "core/RecordFiles.h"
#include "core/Ticks.h"
#include "fleet/CarFilter.h"
#include "fleet/CarLists.h"
#include "fleet/FleetModel.h"
#include "fleet/NearestCarEta.h"
#include "fleet/RadarSearch.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;
using namespace taxi::fleet;
using namespace Qt::StringLiterals;

namespace {

constexpr double Lat = 45.64265;
constexpr double Lon = 25.58868;
// Metres per degree of latitude, near enough for placing test cars.
constexpr double MetresPerDegree = 111'195.0;

QString Record(const QString &callSign, double lat, double lon, int state)
{
    return callSign + u',' + FormatFixed(lat, 8) + u',' + FormatFixed(lon, 8) + u',' + QString::number(state) + u'|';
}

// A car `metres` north of the centre.
QString North(const QString &callSign, double metres, int state = 1)
{
    return Record(callSign, Lat + metres / MetresPerDegree, Lon, state);
}

struct Fleet {
    FleetModel model;

    Fleet()
    {
        model.setDispatches({u"NUVO"_s, u"TIRA"_s}, 2);
        model.setMapCentre(Lat, Lon);
        model.setPickupPoint(Lat, Lon);
    }
    bool Apply(const QString &list, int slot = 1)
    {
        QSignalSpy applied(&model, &FleetModel::listApplied);
        model.applyCarList(slot, list);
        return applied.wait(5000) || !applied.isEmpty();
    }
    [[nodiscard]] const Car &Get(const QString &key) const { return model.car(model.indexOf(key)); }
    [[nodiscard]] QStringList Visible() const
    {
        QStringList keys;
        for (const Car &car : model.cars()) {
            if (car.visible)
                keys.append(car.key());
        }
        keys.sort();
        return keys;
    }
};

QString ReadFile(const QString &path)
{
    return CitireFisier(path);
}

// Answers route requests when the test says so.
class FakeRoutes : public RouteEstimator
{
public:
    struct Request {
        quint64 id;
        double fromLat;
        double fromLon;
    };
    QList<Request> requests;
    void requestRoute(quint64 id, double fromLat, double fromLon, double, double) override
    {
        requests.append({id, fromLat, fromLon});
    }
    void answer(int request, double metres, double seconds, bool ok = true)
    {
        Q_EMIT routeAnswered(requests[request].id, ok, metres, seconds);
    }
};

} // namespace

class TestFilters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listTexts_data();
    void listTexts();
    void favouritesAndBlockedExcludeEachOther();
    void damagedFilesAreNeverWrittenBack();
    void editListDeletesTickedEntries();
    void carFilterAndDispatchFilter();
    void favouriteFilterWithNothingTickedClears();
    void searchCallSign_data();
    void searchCallSign();
    void filterMatchingNoCar();
    void selectionForTheOrder();

    void radarRadiusText_data();
    void radarRadiusText();
    void radarFirstSweepsAndEnough();
    void radarZoomOuts_data();
    void radarZoomOuts();
    void radarKeepsSelectedCarOutside();
    void radarTapStopAndLeave();

    void nearestCarByRoute();
    void nearestCarStraightLineAndMemory();
};

// ---- favourite and blocked lists ----------------------------------------------------------------

void TestFilters::listTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one bar") << u"|"_s << QStringList();
    QTest::newRow("bars only") << u"||||"_s << QStringList();
    QTest::newRow("two keys") << u"|NUVO,12|TIRA,7|"_s << QStringList{u"NUVO,12"_s, u"TIRA,7"_s};
    QTest::newRow("blanks, doubles, junk")
        << u"| NUVO,12 ||junk|,5|NUVO,|NUVO,12|TIRA,7,8|"_s << QStringList{u"NUVO,12"_s, u"TIRA,7,8"_s};
    QTest::newRow("control characters") << u"|NUVO,1\u0003E|TIRA,2|"_s << QStringList{u"TIRA,2"_s};
}

void TestFilters::listTexts()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keys);
    QCOMPARE(ParseCarListText(text), keys);
    QCOMPARE(ParseCarListText(CarListText(keys)), keys);
}

void TestFilters::favouritesAndBlockedExcludeEachOther()
{
    QTemporaryDir dir;
    CarLists lists(dir.path());
    QVERIFY(lists.AdaugaLaBlocate(u"NUVO,12"_s, true));
    QVERIFY(lists.isBlocked(u"NUVO"_s, u"12"_s));
    QVERIFY(lists.AdaugaLaFavorite(u"NUVO,12"_s, true));
    QVERIFY(lists.isFavorite(u"NUVO,12"_s));
    QVERIFY(!lists.isBlocked(u"NUVO,12"_s));
    QVERIFY(lists.AdaugaLaFavorite(u"TIRA,7"_s, true));
    QVERIFY(lists.AdaugaLaBlocate(u"TIRA,7"_s, true));
    QCOMPARE(lists.favorites(), QStringList{u"NUVO,12"_s});
    QCOMPARE(lists.blocked(), QStringList{u"TIRA,7"_s});
    // What is on disk says the same to a fresh reader.
    QCOMPARE(ReadFile(QDir(dir.path()).filePath(CarLists::FavoritesFile)), u"|NUVO,12|"_s);
    QCOMPARE(ReadFile(QDir(dir.path()).filePath(CarLists::BlockedFile)), u"|TIRA,7|"_s);
    // Removing the last favourite leaves the empty text.
    QVERIFY(lists.AdaugaLaFavorite(u"NUVO,12"_s, false));
    QCOMPARE(ReadFile(QDir(dir.path()).filePath(CarLists::FavoritesFile)), QString());
    CarLists again(dir.path());
    QCOMPARE(again.favorites(), QStringList());
    QCOMPARE(again.membership(u"TIRA,7"_s).blocked, true);
    // Keys that cannot be kept are refused and change nothing.
    for (const QString &bad :
         {u"NUVO,1|TIRA,2"_s, u"NUVO"_s, u",12"_s, u"NUVO,"_s, QString(QString(130, u'x') + u",1"_s)})
        QVERIFY2(!lists.AdaugaLaFavorite(bad, true), qPrintable(bad));
    QCOMPARE(lists.favorites(), QStringList());
}

void TestFilters::damagedFilesAreNeverWrittenBack()
{
    QTemporaryDir dir;
    const QString favorites = QDir(dir.path()).filePath(CarLists::FavoritesFile);
    // A megabyte of junk with a few keys in it reads as the keys that fit.
    QString junk = u"|NUVO,1|"_s;
    while (junk.size() < 1024 * 1024)
        junk += u"^C_ACK[1]1[2]^E|,,,|"_s;
    junk += u"TIRA,9|"_s;
    QVERIFY(SalvareFisier(favorites, junk));
    CarLists lists(dir.path());
    QVERIFY(lists.favorites().contains(u"NUVO,1"_s));
    QVERIFY(lists.favorites().size() <= MaxListedCars);
    QVERIFY(lists.AdaugaLaFavorite(u"NUVO,2"_s, true));
    const QString written = ReadFile(favorites);
    QVERIFY(written.size() < 64 * 1024);
    QCOMPARE(ParseCarListText(written), lists.favorites());
    QVERIFY(!written.contains(u"^C_"_s));
}

void TestFilters::editListDeletesTickedEntries()
{
    QTemporaryDir dir;
    CarLists lists(dir.path());
    for (const QString &key : {u"TIRA,7"_s, u"nuvo,3"_s, u"NUVO,12"_s})
        QVERIFY(lists.AdaugaLaFavorite(key, true));
    QCOMPARE(SortListText(CarListText(lists.favorites())), u"|NUVO,12|nuvo,3|TIRA,7|"_s);
    QVERIFY(lists.removeAll(CarLists::Favorites, {u"nuvo,3"_s}));
    QCOMPARE(lists.favorites(), (QStringList{u"TIRA,7"_s, u"NUVO,12"_s}));
    // Every entry ticked: the list is emptied.
    QVERIFY(lists.removeAll(CarLists::Favorites, lists.favorites()));
    QCOMPARE(lists.favorites(), QStringList());
    QCOMPARE(ParseCarListText(ReadFile(QDir(dir.path()).filePath(CarLists::FavoritesFile))), QStringList());
}

// ---- the filter ---------------------------------------------------------------------------------

void TestFilters::carFilterAndDispatchFilter()
{
    Fleet f;
    FleetFilter filter(f.model);
    QVERIFY(f.Apply(North(u"12"_s, 100) + North(u"7"_s, 200, 3)));
    QVERIFY(f.Apply(North(u"12"_s, 300) + North(u"5"_s, 400), 2));
    QCOMPARE(f.Visible().size(), 4);

    QSignalSpy applied(&filter, &FleetFilter::applied);
    filter.setCars({u"NUVO,12"_s, u"TIRA,12"_s, u"NUVO,7"_s});
    QCOMPARE(f.Visible(), (QStringList{u"NUVO,12"_s, u"NUVO,7"_s, u"TIRA,12"_s}));
    QVERIFY(f.model.carListFilterSet());
    filter.setDispatches({u"TIRA"_s});
    QCOMPARE(f.Visible(), QStringList{u"TIRA,12"_s}); // both parts must pass
    QCOMPARE(filter.filter().text(), u"[1]|NUVO,12|TIRA,12|NUVO,7|[2]|TIRA|[3]"_s);
    QCOMPARE(CarFilter::fromText(filter.filter().text()), filter.filter());
    QCOMPARE(applied.last().at(1).toInt(), 1);

    // A busy car passes the filter but is shown only while browsing without a radar result.
    filter.setDispatches({});
    f.model.setAppMode(2);
    filter.apply();
    QCOMPARE(f.Visible(), (QStringList{u"NUVO,12"_s, u"TIRA,12"_s}));
    f.model.setAppMode(1);
    filter.clear();
    QCOMPARE(f.Visible().size(), 4);
    QVERIFY(!f.model.carListFilterSet());
    QCOMPARE(applied.last().at(0).toBool(), false);
}

void TestFilters::favouriteFilterWithNothingTickedClears()
{
    Fleet f;
    FleetFilter filter(f.model);
    QVERIFY(f.Apply(North(u"12"_s, 100) + North(u"13"_s, 100)));
    filter.setCars({u"NUVO,12"_s});
    QCOMPARE(f.Visible().size(), 1);
    filter.setCars({}); // the favourite filter applied with no entry ticked
    QVERIFY(!filter.isSet());
    QCOMPARE(f.Visible().size(), 2);
}

void TestFilters::searchCallSign_data()
{
    QTest::addColumn<int>("dispatches");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("visible");
    QTest::newRow("all of two") << 2 << u"12"_s << 0 << QStringList{u"NUVO,12"_s, u"TIRA,12"_s};
    QTest::newRow("second row") << 2 << u"12"_s << 2 << QStringList{u"TIRA,12"_s};
    QTest::newRow("blanks around") << 2 << u" 12 "_s << 1 << QStringList{u"NUVO,12"_s};
    QTest::newRow("one dispatch") << 1 << u"12"_s << 0 << QStringList{u"NUVO,12"_s};
    QTest::newRow("bar typed") << 2 << u"12|NUVO,5"_s << 0 << QStringList();
    QTest::newRow("protocol typed") << 2 << u"^C_ACK[1]1[2]^E"_s << 0 << QStringList();
}

void TestFilters::searchCallSign()
{
    QFETCH(int, dispatches);
    QFETCH(QString, typed);
    QFETCH(int, row);
    QFETCH(QStringList, visible);
    Fleet f;
    f.model.setDispatches({u"NUVO"_s, u"TIRA"_s}, dispatches);
    FleetFilter filter(f.model);
    QVERIFY(f.Apply(North(u"12"_s, 100) + North(u"5"_s, 100)));
    QVERIFY(f.Apply(North(u"12"_s, 100) + North(u"5"_s, 100), 2));
    QCOMPARE(filter.searchRows(u"Toate"_s),
             dispatches == 2 ? (QStringList{u"Toate"_s, u"NUVO"_s, u"TIRA"_s}) : QStringList{u"NUVO"_s});
    QVERIFY(!filter.searchCallSign(u"  "_s, 0));
    QVERIFY(filter.searchCallSign(typed, row));
    QCOMPARE(f.Visible(), visible);
}

void TestFilters::filterMatchingNoCar()
{
    Fleet f;
    FleetFilter filter(f.model);
    QVERIFY(f.Apply(North(u"12"_s, 100)));
    QSignalSpy applied(&filter, &FleetFilter::applied);
    filter.setDispatches({u"TIRA"_s});
    QCOMPARE(applied.last().at(0).toBool(), true);
    QCOMPARE(applied.last().at(1).toInt(), 0);
    QCOMPARE(f.model.visibleCount(), 0);
    filter.clear();
    QCOMPARE(f.model.visibleCount(), 1);
}

// ---- selection ----------------------------------------------------------------------------------

void TestFilters::selectionForTheOrder()
{
    Fleet f;
    QVERIFY(f.Apply(North(u"12"_s, 100) + North(u"13"_s, 100) + North(u"14"_s, 100)));
    QVERIFY(f.Apply(North(u"7"_s, 100), 2));
    f.model.select(u"NUVO,12"_s, true);
    f.model.select(u"NUVO,14"_s, true);
    f.model.select(u"TIRA,7"_s, true);
    // NUVO,14 leaves its dispatch's list: state 0, not counted when the pickup point is fixed.
    QVERIFY(f.Apply(North(u"12"_s, 100) + North(u"13"_s, 100)));
    QVERIFY(f.model.commitSelection());
    QCOMPARE(f.model.selectedCars(), (QStringList{u"NUVO,12"_s, u"TIRA,7"_s}));
    QCOMPARE(f.model.selectedCarsField(1), u"12|"_s);
    QCOMPARE(f.model.selectedCarsField(2), u"7|"_s);
    QCOMPARE(f.model.selectedCarsField(3), QString());
    QCOMPARE(f.Visible(), (QStringList{u"NUVO,12"_s, u"TIRA,7"_s}));
    f.model.clearSelection();
    QCOMPARE(f.model.selectedCarsField(1), QString());
    // Selecting several at once (all favourites of the callout).
    f.model.selectKeys({u"NUVO,12"_s, u"NUVO,13"_s, u"GONE,1"_s}, true);
    QVERIFY(f.Get(u"NUVO,13"_s).selected);
    QVERIFY(f.model.commitSelection());
    QCOMPARE(f.model.selectedCars(), (QStringList{u"NUVO,12"_s, u"NUVO,13"_s}));
}

// ---- radar --------------------------------------------------------------------------------------

void TestFilters::radarRadiusText_data()
{
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("text");
    QTest::newRow("1249") << 1249.0 << u"1 km"_s;
    QTest::newRow("1250") << 1250.0 << u"1 km"_s;
    QTest::newRow("1251") << 1251.0 << u"1.5 km"_s;
    QTest::newRow("1750") << 1750.0 << u"2 km"_s;
    QTest::newRow("449") << 449.0 << u"400 m"_s;
    QTest::newRow("250") << 250.0 << u"200 m"_s;
}

void TestFilters::radarRadiusText()
{
    QFETCH(double, metres);
    QFETCH(QString, text);
    QCOMPARE(RadarSearch::RadiusText(metres), text);
}

void TestFilters::radarFirstSweepsAndEnough()
{
    ManualTicks clock;
    Fleet f;
    // Five free cars well inside the circle of zoom 17, none inside that of 18 less the margin.
    const double r18 = RadarSearch::StepRadius(18, 380);
    const double r17 = RadarSearch::StepRadius(17, 380);
    QVERIFY(r17 - RadarSearch::CountMargin > r18 + 20);
    QString list;
    for (int i = 0; i < 5; ++i)
        list += North(u"F"_s + QString::number(i), r18 + 10 + i);
    list += North(u"BUSY"_s, 10, 3);
    QVERIFY(f.Apply(list));
    RadarSearch radar(f.model);
    radar.setRadarWidth(380);
    radar.setZoomRange(10, 18);
    QSignalSpy zooms(&radar, &RadarSearch::zoomRequested);
    QSignalSpy sweeps(&radar, &RadarSearch::sweepStarted);
    QSignalSpy finished(&radar, &RadarSearch::finished);
    QVERIFY(radar.start(15));
    QCOMPARE(radar.zoom(), 18); // no earlier result: close in
    QCOMPARE(f.model.radarRadius(), r18);
    QCOMPARE(sweeps.size(), 1);
    QCOMPARE(f.model.visibleCount(), 0); // nothing within the first circle

    clock.advance(RadarSearch::SweepMs - 1);
    radar.poll();
    QCOMPARE(sweeps.size(), 1);
    clock.advance(1);
    radar.poll(); // the first sweep ends: out to 17, five cars inside
    QCOMPARE(radar.zoom(), 17);
    QCOMPARE(zooms.last().at(0).toInt(), 17);
    QCOMPARE(sweeps.size(), 2);
    QCOMPARE(f.model.visibleCount(), 5);
    QVERIFY(radar.isRunning());
    clock.advance(RadarSearch::SweepMs);
    radar.poll(); // the second sweep ends the search
    QVERIFY(!radar.isRunning());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.last().at(0).toInt(), 5);
    QCOMPARE(f.model.radarRadius(), r17);
    QCOMPARE(radar.zoom(), 17);
    // Refused while an order is under way or cars are selected for it.
    f.model.setAppMode(3);
    QVERIFY(!radar.start(17));
}

void TestFilters::radarZoomOuts_data()
{
    QTest::addColumn<double>("carMetres"); // one or two free cars this far north; 0: none
    QTest::addColumn<int>("cars");
    QTest::addColumn<int>("endZoom");
    QTest::addColumn<int>("sweeps");
    // Circles less the margin: 130 m at 17, 290 m at 16, 610 m at 15, 1250 m at 14.
    // Two cars found at 16: the map keeps zooming out past 15 (at most 4 cars there) and the
    // search ends once they are seen at 14.
    QTest::newRow("two cars at 16") << 200.0 << 2 << 14 << 5;
    // A car first seen at 14 ends the search at the next sweep end.
    QTest::newRow("a car at 14") << 1000.0 << 1 << 14 << 5;
    // No car anywhere: eight zoom-outs, the last without a sweep.
    QTest::newRow("none") << 0.0 << 0 << 10 << 8;
}

void TestFilters::radarZoomOuts()
{
    QFETCH(double, carMetres);
    QFETCH(int, cars);
    QFETCH(int, endZoom);
    QFETCH(int, sweeps);
    ManualTicks clock;
    Fleet f;
    QString list = North(u"FAR"_s, 200'000); // a car outside the city keeps the list non-empty
    for (int i = 0; i < cars; ++i)
        list += North(u"C"_s + QString::number(i), carMetres + i);
    QVERIFY(f.Apply(list));
    RadarSearch radar(f.model);
    radar.setRadarWidth(380);
    radar.setZoomRange(1, 18);
    QSignalSpy sweepSpy(&radar, &RadarSearch::sweepStarted);
    QSignalSpy finished(&radar, &RadarSearch::finished);
    QVERIFY(radar.start(16));
    QList<int> zoomBySweep{radar.zoom()};
    for (int i = 0; i < 20 && radar.isRunning(); ++i) {
        clock.advance(RadarSearch::SweepMs);
        radar.poll();
        if (radar.isRunning())
            zoomBySweep.append(radar.zoom());
    }
    QCOMPARE(finished.size(), 1);
    QCOMPARE(radar.zoom(), endZoom);
    QCOMPARE(sweepSpy.size(), sweeps);
    QCOMPARE(zoomBySweep.first(), 18);
    QCOMPARE(f.model.visibleCount(), cars);
    if (cars == 2)
        QVERIFY(zoomBySweep.contains(16) && zoomBySweep.contains(15)); // found at 16, went on
}

void TestFilters::radarKeepsSelectedCarOutside()
{
    ManualTicks clock;
    Fleet f;
    QVERIFY(f.Apply(North(u"NEAR"_s, 20) + North(u"SEL"_s, 5000) + North(u"OTHER"_s, 5000)));
    f.model.select(u"NUVO,SEL"_s, true);
    RadarSearch radar(f.model);
    radar.setRadarWidth(380);
    QVERIFY(radar.start(16));
    clock.advance(RadarSearch::SweepMs);
    radar.poll();
    QCOMPARE(f.Visible(), (QStringList{u"NUVO,NEAR"_s, u"NUVO,SEL"_s}));
}

void TestFilters::radarTapStopAndLeave()
{
    ManualTicks clock;
    Fleet f;
    QVERIFY(f.Apply(North(u"NEAR"_s, 20)));
    RadarSearch radar(f.model);
    QSignalSpy stopped(&radar, &RadarSearch::stopped);
    QVERIFY(radar.start(16));
    QVERIFY(!radar.start(16)); // already running
    radar.tap();
    QVERIFY(!radar.isRunning());
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(f.model.visibleCount(), 1);
    QVERIFY(f.model.radarRadius() > 0);
    // The poll after a stop does nothing.
    clock.advance(10 * RadarSearch::SweepMs);
    radar.poll();
    QCOMPARE(stopped.size(), 1);
    // A second search starts from the map's zoom when a result is shown.
    QVERIFY(radar.start(15));
    QCOMPARE(radar.zoom(), 15);
    radar.leaveResult();
    QCOMPARE(f.model.radarRadius(), -1.0);
    QVERIFY(radar.start(15));
    QCOMPARE(radar.zoom(), 18);
}

// ---- nearest car --------------------------------------------------------------------------------

void TestFilters::nearestCarByRoute()
{
    Fleet f;
    // A is nearer in straight line, B has the shorter drive.
    QVERIFY(f.Apply(North(u"A"_s, 300) + North(u"B"_s, 600) + North(u"BUSY"_s, 10, 3)));
    NearestCarEta eta(f.model);
    FakeRoutes routes;
    eta.setEstimator(&routes);
    eta.refresh(Lat, Lon);
    QCOMPARE(routes.requests.size(), 2); // the busy car is not asked about
    QCOMPARE(eta.result().carKey, u"NUVO,A"_s);
    QVERIFY(!eta.result().byRoute);
    QCOMPARE(qRound(eta.result().seconds), qRound(300 / (25 / 3.6)));
    const bool aFirst = routes.requests[0].fromLat < routes.requests[1].fromLat;
    routes.answer(aFirst ? 0 : 1, 2400, 420);
    QCOMPARE(eta.result().carKey, u"NUVO,A"_s);
    QVERIFY(eta.result().byRoute);
    routes.answer(aFirst ? 1 : 0, 700, 90);
    QCOMPARE(eta.result().carKey, u"NUVO,B"_s);
    QCOMPARE(NearestCarEta::Text(eta.result(), 1), u"TAXI in 2 min, 700 m"_s);
    QCOMPARE(NearestCarEta::Text(eta.result(), 0), u"TAXI în 2 min, 700 m"_s);
    // A late or unknown answer changes nothing.
    routes.answer(0, 1, 1);
    QCOMPARE(eta.result().carKey, u"NUVO,B"_s);
}

void TestFilters::nearestCarStraightLineAndMemory()
{
    Fleet f;
    QVERIFY(f.Apply(North(u"A"_s, 1200)));
    NearestCarEta eta(f.model);
    eta.refresh(Lat, Lon); // no route source: straight line
    QCOMPARE(NearestCarEta::Text(eta.result(), 1), u"TAXI in 3 min, 1.2 km"_s);
    FakeRoutes routes;
    eta.setEstimator(&routes);
    eta.refresh(Lat, Lon);
    QCOMPARE(routes.requests.size(), 1);
    routes.answer(0, 0, 0, false); // no route: straight line stays
    QVERIFY(!eta.result().byRoute);
    QCOMPARE(eta.result().carKey, u"NUVO,A"_s);
    eta.refresh(Lat, Lon); // same car, same point: nothing asked again
    QCOMPARE(routes.requests.size(), 1);
    eta.refresh(Lat + 0.01, Lon);
    QCOMPARE(routes.requests.size(), 2);
    eta.clear();
    QVERIFY(!eta.result().valid);
    QCOMPARE(NearestCarEta::Text(eta.result(), 1), QString());
}

QTEST_GUILESS_MAIN(TestFilters)
#include "tst_filters.moc"
