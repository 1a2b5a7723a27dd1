// The fleet model without a map: lists applied and superseded, missing cars, two dispatches,
// the selection, showing cars again, the counts, and lists applied in slices.

#include "core/DeploymentConfig.h"
#include "core/FixedFormats.h"
#include "fleet/FleetModel.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace taxi;
using namespace taxi::fleet;
using namespace Qt::StringLiterals;

namespace {

constexpr double Lat = 44.4268;
constexpr double Lon = 26.1025;

QString Record(const QString &callSign, double lat, double lon, int state)
{
    return callSign + u',' + FormatFixed(lat, 8) + u',' + FormatFixed(lon, 8) + u',' + QString::number(state) + u'|';
}

struct Fixture {
    FleetModel model;

    Fixture()
    {
        model.setDispatches({u"NUVO"_s, u"TIRA"_s}, 2);
        model.setMapCentre(Lat, Lon);
    }
    // Applies a list and waits until it is applied.
    bool Apply(const QString &list, int slot = 1)
    {
        QSignalSpy applied(&model, &FleetModel::listApplied);
        model.applyCarList(slot, list);
        return applied.wait(5000) || !applied.isEmpty();
    }
    [[nodiscard]] const Car &Get(const QString &key) const
    {
        const int index = model.indexOf(key);
        Q_ASSERT(index >= 0);
        return model.car(index);
    }
};

} // namespace

class TestFleetModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listThenMovedList();
    void missingCar_data();
    void missingCar();
    void twoDispatches();
    void listsIgnored();
    void newerListSupersedes();
    void selection();
    void showCarsAndNearest();
    void readyCarsPerMode();
    void filterHook();
    void observersWorkInsideTheSlice();
};

void TestFleetModel::listThenMovedList()
{
    Fixture f;
    QSignalSpy counts(&f.model, &FleetModel::countsChanged);
    QSignalSpy changed(&f.model, &FleetModel::carsChanged);
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1) + Record(u"B7"_s, Lat + 0.001, Lon, 3) + u",,,|"_s));
    QCOMPARE(f.model.carCount(), 2);
    QCOMPARE(f.model.reportedCars(1), 2);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(changed.first().at(0).value<QList<int>>(), QList<int>({0, 1}));
    const Car &car = f.Get(u"NUVO,12"_s);
    QCOMPARE(car.callSign, u"12"_s);
    QCOMPARE(car.slot, 1);
    QCOMPARE(car.state, 1);
    QVERIFY(car.visible && !car.selected);
    QVERIFY(f.Get(u"NUVO,B7"_s).visible); // busy cars are shown while browsing
    QCOMPARE(f.model.visibleCount(), 2);

    // The passenger prepares an order; the mark of a known car survives the update.
    f.model.setAppMode(2);
    f.model.select(u"NUVO,B7"_s, true);
    QVERIFY(f.Apply(Record(u"12"_s, Lat + 0.002, Lon + 0.002, 3) + Record(u"B7"_s, Lat, Lon, 3)));
    QCOMPARE(f.model.carCount(), 2); // moved, not added
    QCOMPARE(car.lat, Lat + 0.002);
    QCOMPARE(car.lon, Lon + 0.002);
    QCOMPARE(car.state, 3);
    QVERIFY(!car.visible); // busy while preparing an order
    QVERIFY(f.Get(u"NUVO,B7"_s).selected);
    QVERIFY(f.Get(u"NUVO,B7"_s).visible);
    QCOMPARE(f.model.visibleCount(), 1);
}

void TestFleetModel::missingCar_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("state 0") << Record(u"12"_s, Lat, Lon, 0);
    QTest::newRow("unreadable latitude") << u"12,4a.1,26.1,1|"_s;
    QTest::newRow("no longitude") << u"12,44.4,360,1|"_s;
    QTest::newRow("empty list") << QString();
}

void TestFleetModel::missingCar()
{
    QFETCH(QString, second);
    Fixture f;
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1)));
    f.model.select(u"NUVO,12"_s, true);
    QVERIFY(f.Apply(second));
    const Car &car = f.Get(u"NUVO,12"_s);
    QCOMPARE(f.model.reportedCars(1), 0);
    QVERIFY(!car.visible);
    QCOMPARE(car.state, 0);
    QVERIFY(!car.selected);
    // It comes back with the next list that names it.
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1)));
    QVERIFY(car.visible);
    QCOMPARE(f.model.carCount(), 1);
}

void TestFleetModel::twoDispatches()
{
    Fixture f;
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1), 1));
    QVERIFY(f.Apply(Record(u"12"_s, Lat + 0.001, Lon, 1), 2));
    QCOMPARE(f.model.carCount(), 2);
    QCOMPARE(f.Get(u"TIRA,12"_s).slot, 2);
    QCOMPARE(f.Get(u"TIRA,12"_s).lat, Lat + 0.001);
    QCOMPARE(f.model.reportedCars(), 2);
    QCOMPARE(f.model.slotOf(u"TIRA"_s), 2);
    QCOMPARE(f.model.slotOf(u"NONE"_s), -1);

    // An empty list of one dispatch leaves the other's cars alone.
    QVERIFY(f.Apply(QString(), 1));
    QCOMPARE(f.model.reportedCars(1), 0);
    QCOMPARE(f.model.reportedCars(2), 1);
    QVERIFY(!f.Get(u"NUVO,12"_s).visible);
    QVERIFY(f.Get(u"TIRA,12"_s).visible);
    QCOMPARE(f.Get(u"TIRA,12"_s).state, 1);

    // The deployment names the slots; only slots with a message channel count as dispatches.
    DeploymentConfig config;
    config.dispatches[0].shortName = u"NUVO"_s;
    config.dispatches[0].host = u"nuvo.example"_s;
    config.dispatches[0].tcpPort = 8811;
    config.dispatches[1].shortName = u"TIRA"_s;
    f.model.setDispatches(config);
    QCOMPARE(f.model.dispatchCount(), 1);
    QCOMPARE(f.model.shortName(2), u"TIRA"_s);
}

void TestFleetModel::listsIgnored()
{
    Fixture f;
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1)));
    f.model.select(u"NUVO,12"_s, true);
    QVERIFY(f.model.commitSelection());
    f.model.applyCarList(1, Record(u"13"_s, Lat, Lon, 1));
    QVERIFY(!f.model.isBusy());

    f.model.clearSelection();
    f.model.setAppMode(3);
    f.model.applyCarList(1, Record(u"13"_s, Lat, Lon, 1));
    QVERIFY(!f.model.isBusy());
    f.model.setAppMode(1);
    f.model.applyCarList(0, Record(u"13"_s, Lat, Lon, 1));
    f.model.applyCarList(11, Record(u"13"_s, Lat, Lon, 1));
    QVERIFY(!f.model.isBusy());
    QCOMPARE(f.model.indexOf(u"NUVO,13"_s), -1);
    QVERIFY(f.Apply(Record(u"13"_s, Lat, Lon, 1)));
    QVERIFY(f.model.indexOf(u"NUVO,13"_s) >= 0);
}

void TestFleetModel::newerListSupersedes()
{
    Fixture f;
    QSignalSpy applied(&f.model, &FleetModel::listApplied);
    f.model.applyCarList(1, Record(u"OLD"_s, Lat, Lon, 1));
    f.model.applyCarList(2, Record(u"OTHER"_s, Lat, Lon, 1));
    f.model.applyCarList(1, Record(u"NEW"_s, Lat, Lon, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!f.model.isBusy(), 5000);
    QCOMPARE(applied.size(), 2); // one per dispatch
    QCOMPARE(f.model.indexOf(u"NUVO,OLD"_s), -1);
    QVERIFY(f.Get(u"NUVO,NEW"_s).visible);
    QVERIFY(f.Get(u"TIRA,OTHER"_s).visible); // another dispatch's list is not superseded
}

void TestFleetModel::selection()
{
    Fixture f;
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1) + Record(u"13"_s, Lat, Lon, 3)));
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1) + Record(u"GONE"_s, Lat, Lon, 1), 2));
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1), 2)); // TIRA,GONE is now missing

    QVERIFY(!f.model.commitSelection()); // nothing marked
    f.model.select(u"TIRA,GONE"_s, true);
    QVERIFY(!f.model.commitSelection()); // a missing car does not count
    QVERIFY(!f.model.hasSelection());

    QSignalSpy selectionChanged(&f.model, &FleetModel::selectionChanged);
    f.model.select(u"NUVO,13"_s, true);
    f.model.select(u"TIRA,12"_s, true);
    f.model.select(u"NONE,1"_s, true); // unknown: ignored
    QVERIFY(f.model.commitSelection());
    QVERIFY(f.model.hasSelection());
    QCOMPARE(f.model.selectedCars(), QStringList({u"NUVO,13"_s, u"TIRA,12"_s}));
    QCOMPARE(f.model.selectedCallSigns(1), QStringList({u"13"_s}));
    QCOMPARE(f.model.selectedCallSigns(2), QStringList({u"12"_s}));
    QVERIFY(f.model.selectedCallSigns(3).isEmpty());
    // Only the selected cars stay on the map.
    QVERIFY(!f.Get(u"NUVO,12"_s).visible);
    QVERIFY(f.Get(u"NUVO,13"_s).visible);
    QCOMPARE(f.model.visibleCount(), 2);

    // Fixing the point again with the marks taken off forgets the fixed selection.
    f.model.select(u"NUVO,13"_s, false);
    f.model.select(u"TIRA,12"_s, false);
    QVERIFY(!f.model.commitSelection());
    QVERIFY(!f.model.hasSelection());
    QCOMPARE(selectionChanged.size(), 2);
    f.model.select(u"NUVO,13"_s, true);
    QVERIFY(f.model.commitSelection());

    f.model.clearSelection();
    QVERIFY(!f.model.hasSelection());
    QCOMPARE(selectionChanged.size(), 4);
    for (const Car &car : f.model.cars())
        QVERIFY(!car.selected);
}

void TestFleetModel::showCarsAndNearest()
{
    Fixture f;
    QVERIFY(f.Apply(Record(u"FREE"_s, Lat + 0.01, Lon, 1) + Record(u"BUSY"_s, Lat + 0.002, Lon, 3) +
                    Record(u"GONE"_s, Lat, Lon, 1)));
    QVERIFY(f.Apply(Record(u"FREE"_s, Lat + 0.01, Lon, 1) + Record(u"BUSY"_s, Lat + 0.002, Lon, 3)));
    QSignalSpy counts(&f.model, &FleetModel::countsChanged);

    f.model.showCars(true, true);
    QCOMPARE(f.model.visibleCount(), 1);
    QVERIFY(f.Get(u"NUVO,FREE"_s).visible);
    f.model.showCars(true, false); // every car its list named
    QCOMPARE(f.model.visibleCount(), 2);
    QVERIFY(!f.Get(u"NUVO,GONE"_s).visible);
    f.model.showCars(false, true);
    QCOMPARE(f.model.visibleCount(), 0);
    QCOMPARE(counts.size(), 3);

    // The nearest car of any state and visibility.
    QCOMPARE(f.model.nearestCar(Lat, Lon), f.model.indexOf(u"NUVO,GONE"_s));
    QCOMPARE(f.model.nearestCar(Lat + 0.009, Lon), f.model.indexOf(u"NUVO,FREE"_s));
    QCOMPARE(f.model.nearestCar(NoCoordinate, NoCoordinate), -1);
}

void TestFleetModel::readyCarsPerMode()
{
    Fixture f;
    const double pickupLat = Lat + 0.05;
    f.model.setPickupPoint(pickupLat, Lon);
    QVERIFY(f.Apply(Record(u"A"_s, Lat + 0.005, Lon, 1) + Record(u"B"_s, Lat, Lon, 3) +
                    Record(u"C"_s, pickupLat, Lon, 4) + Record(u"D"_s, pickupLat, Lon + 0.0001, 8)));
    QCOMPARE(f.model.readyCount(), 1); // around the map centre
    f.model.setAppMode(2);
    QCOMPARE(f.model.readyCount(), 2); // around the pickup point
    f.model.setMapCentre(pickupLat, Lon);
    f.model.setAppMode(1);
    QCOMPARE(f.model.readyCount(), 2); // the centre moved
    f.model.setAppMode(3);
    QCOMPARE(f.model.readyCount(), 0);
}

void TestFleetModel::filterHook()
{
    Fixture f;
    f.model.setFilterHook([](const Car &car) { return car.shortName == u"TIRA"; });
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1), 1));
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1), 2));
    QVERIFY(!f.Get(u"NUVO,12"_s).visible);
    QVERIFY(f.Get(u"TIRA,12"_s).visible);
    f.model.setFilterHook({});
    f.model.showCars(true, true);
    QCOMPARE(f.model.visibleCount(), 2);
}

// What observers do on carsChanged counts against the slice: an observer slower than the budget
// gets one group of cars per turn of the event loop, and the window gets its turns in between.
void TestFleetModel::observersWorkInsideTheSlice()
{
    Fixture f;
    f.model.setSliceBudget(1);
    QString list;
    for (int i = 0; i < 64; ++i)
        list += Record(QString::number(100 + i), Lat, Lon, 1);

    int turns = 0;
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, this, [&turns] { ++turns; });
    QList<int> turnOfGroup;
    connect(&f.model, &FleetModel::carsChanged, this, [&](const QList<int> &indexes) {
        QVERIFY(indexes.size() <= 16);
        turnOfGroup.append(turns);
        QElapsedTimer busy; // drawing a group takes longer than the whole budget
        busy.start();
        while (busy.elapsed() < 2) {
        }
    });
    probe.start();
    QVERIFY(f.Apply(list));
    QCOMPARE(f.model.carCount(), 64);
    QCOMPARE(turnOfGroup.size(), 4);
    for (qsizetype i = 1; i < turnOfGroup.size(); ++i)
        QVERIFY2(turnOfGroup[i] > turnOfGroup[i - 1], "two groups in one slice");
}

QTEST_GUILESS_MAIN(TestFleetModel)
#include "tst_fleetmodel.moc"
