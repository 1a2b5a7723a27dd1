// The fleet layer on an offscreen map: markers kept in step with the fleet model (cars added,
// moved, recoloured, hidden), the zoom that brings the nearest car into view, the clustering
// switch, labels, the fixed markers and taps. What the model decides has its own suite.

#include "core/DeploymentConfig.h"
#include "core/FixedFormats.h"
#include "core/RecordFiles.h"
#include "core/TextHelpers.h"
#include "fleet/FleetModel.h"
#include "fleet/MapProviderState.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapSetup.h"
#include "ui/map/MapWidget.h"

#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace taxi;
using namespace taxi::fleet;
using namespace Qt::StringLiterals;

namespace {

constexpr double Lat = 44.4268;
constexpr double Lon = 26.1025;
constexpr int Side = 400;

QString Record(const QString &callSign, double lat, double lon, int state)
{
    return callSign + u',' + FormatFixed(lat, 8) + u',' + FormatFixed(lon, 8) + u',' + QString::number(state) + u'|';
}

// A position `px` screen pixels east of the centre at zoom 16.
double LonEast(double px)
{
    const QPointF c = map::LatLonToWorld(Lat, Lon, 16);
    return map::WorldToLatLon(c + QPointF(px, 0), 16).lon;
}

// Black label pixels in the band just above a 48-pixel icon standing on `foot`, within
// `halfWidth` of its middle.
int LabelPixels(const QImage &frame, QPoint foot, int halfWidth)
{
    int black = 0;
    for (int y = foot.y() - 48 - 12; y < foot.y() - 48; ++y) {
        for (int x = foot.x() - halfWidth; x < foot.x() + halfWidth; ++x)
            black += (frame.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
    }
    return black;
}

struct Fixture {
    FleetModel model;
    std::unique_ptr<map::MapWidget> map;
    std::unique_ptr<FleetLayer> layer;

    Fixture()
    {
        model.setDispatches({u"NUVO"_s, u"TIRA"_s}, 2);
        map = std::make_unique<map::MapWidget>();
        map->resize(Side, Side);
        map->Tiles().SetCacheOnly(true);
        map->SetZoomRange(10, 18);
        map->SetZoom(16);
        map->SetCenter(Lat, Lon);
        layer = std::make_unique<FleetLayer>(map.get(), &model);
        model.setSettings(true, false);
    }

    // Applies a list and waits until it is applied.
    bool Apply(const QString &list, int slot = 1)
    {
        QSignalSpy applied(&model, &FleetModel::listApplied);
        model.applyCarList(slot, list);
        return applied.wait(5000) || !applied.isEmpty();
    }
    [[nodiscard]] const map::MapMarker *Car(const QString &callSign, const QString &shortName = u"NUVO"_s) const
    {
        return map->Marker(layer->MarkerExists(callSign, shortName));
    }
};

} // namespace

class TestFleetLayer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fixedMarkers();
    void listThenMovedList();
    void missingCarAndTwoDispatches();
    void setMarkerVisible();
    void mapCentreFeedsTheModel();
    void clusteringAndTaps();
    void labelsByZoom();
    void labelFollowsSelectionAndDispatches();
    void labelsMadeOverFrames();
    void schimbaMap();
    void locationCircle_data();
    void locationCircle();
};

void TestFleetLayer::fixedMarkers()
{
    Fixture f;
    QCOMPARE(f.layer->ClientMarker(), 0);
    QCOMPARE(f.layer->CarMarker(), 1);
    QVERIFY(!f.map->Marker(0)->visible);
    QVERIFY(!f.map->Marker(1)->clusterable);
    QCOMPARE(f.map->Marker(1)->description, u"[0]CAR[1]"_s);
    QCOMPARE(f.map->Marker(0)->anchor, QPoint(24, 48));

    // Both known: the view fits the pair.
    const double farLat = Lat + 0.05;
    f.layer->ShowClient(Lat, Lon);
    f.layer->ShowTaxi(farLat, Lon + 0.05);
    f.layer->BoundTaxiClient();
    QVERIFY(f.map->Zoom() < 16);
    const QPointF client = f.map->LatLonToScreen(Lat, Lon);
    const QPointF taxi = f.map->LatLonToScreen(farLat, Lon + 0.05);
    QVERIFY(QRectF(0, 0, Side, Side).contains(client) && QRectF(0, 0, Side, Side).contains(taxi));

    // Pickup hidden: the view follows the car alone.
    f.layer->AscundeClient();
    QCOMPARE(f.model.pickupLat(), NoCoordinate);
    QVERIFY(!f.map->Marker(0)->visible);
    f.map->SetCenter(Lat, Lon);
    f.layer->BoundTaxiClient();
    QCOMPARE(f.map->Center().lat, farLat);

    f.layer->AscundeTaxi();
    QVERIFY(!f.map->Marker(1)->visible);
    QCOMPARE(f.model.assignedCarLon(), NoCoordinate);
}

void TestFleetLayer::listThenMovedList()
{
    Fixture f;
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1) + Record(u"B7"_s, Lat + 0.001, Lon, 3) + u",,,|"_s));
    const map::MapMarker *car = f.Car(u"12"_s);
    QVERIFY(car);
    QVERIFY(car->id > 1);
    QVERIFY(car->visible && car->clusterable && car->clickable && !car->draggable);
    QCOMPARE(car->anchor, QPoint(24, 48));
    QCOMPARE(car->icon.toImage(), f.layer->CarIcon(1).toImage());
    QVERIFY(f.Car(u"B7"_s)->visible); // busy cars are shown while browsing
    QCOMPARE(f.Car(u"B7"_s)->position.lat, Lat + 0.001);
    QCOMPARE(f.layer->CarMarkers().size(), 2);

    // The passenger prepares an order: the markers follow the model's cars.
    f.model.setAppMode(2);
    f.model.select(u"NUVO,B7"_s, true);
    QVERIFY(f.Apply(Record(u"12"_s, Lat + 0.002, Lon + 0.002, 3) + Record(u"B7"_s, Lat, Lon, 3)));
    car = f.Car(u"12"_s);
    QCOMPARE(car->position.lat, Lat + 0.002);
    QCOMPARE(car->position.lon, Lon + 0.002);
    QCOMPARE(car->icon.toImage(), f.layer->CarIcon(3).toImage()); // yellow to red
    QVERIFY(!car->visible);                                       // busy while preparing an order
    QVERIFY(f.Car(u"B7"_s)->visible);                             // selected
    QCOMPARE(f.map->MarkerCount(), 4);                            // moved, not added
}

void TestFleetLayer::missingCarAndTwoDispatches()
{
    Fixture f;
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1), 1));
    QVERIFY(f.Apply(Record(u"12"_s, Lat + 0.001, Lon, 1), 2));
    const int nuvo = f.layer->MarkerExists(u"12"_s, u"NUVO"_s);
    const int tira = f.layer->MarkerExists(u"12"_s, u"TIRA"_s);
    QVERIFY(nuvo >= 2 && tira >= 2 && nuvo != tira);
    QCOMPARE(f.layer->MarkerExists(u"13"_s, u"NUVO"_s), -1);

    // An empty list of one dispatch hides its car and leaves the other's alone.
    QVERIFY(f.Apply(QString(), 1));
    QVERIFY(!f.map->Marker(nuvo)->visible);
    QVERIFY(f.map->Marker(tira)->visible);
    QCOMPARE(f.map->Marker(nuvo)->icon.toImage(), f.layer->CarIcon(1).toImage());
    // It comes back with the next list that names it, on the same marker.
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 4), 1));
    QVERIFY(f.map->Marker(nuvo)->visible);
    QCOMPARE(f.map->Marker(nuvo)->icon.toImage(), f.layer->CarIcon(4).toImage());
    QCOMPARE(f.map->MarkerCount(), 4);

    // A layer made after the model knew cars draws them too.
    map::MapWidget other;
    FleetLayer late(&other, &f.model);
    QCOMPARE(late.CarMarkers().size(), 2);
    QVERIFY(other.Marker(late.MarkerExists(u"12"_s, u"TIRA"_s))->visible);
}

void TestFleetLayer::setMarkerVisible()
{
    Fixture f;
    // The only car lies 700 px east of the centre at zoom 16: two levels out bring it in.
    QVERIFY(f.Apply(Record(u"FAR"_s, Lat, LonEast(700), 3) + Record(u"FREE"_s, Lat, LonEast(700), 1)));
    f.layer->ShowClient(Lat, Lon);
    QSignalSpy counts(&f.model, &FleetModel::countsChanged);
    f.layer->SetMarkerVisible(true, true);
    QCOMPARE(f.map->Zoom(), 14);
    QVERIFY(!f.Car(u"FAR"_s)->visible);
    QVERIFY(f.Car(u"FREE"_s)->visible);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(f.model.visibleCount(), 1);

    f.layer->SetMarkerVisible(true, false); // every car with a state, and no zoom change
    QVERIFY(f.Car(u"FAR"_s)->visible);
    QCOMPARE(f.map->Zoom(), 14);

    f.layer->SetMarkerVisible(false, true);
    QVERIFY(!f.Car(u"FAR"_s)->visible && !f.Car(u"FREE"_s)->visible);
}

void TestFleetLayer::mapCentreFeedsTheModel()
{
    Fixture f;
    const double farLat = Lat + 0.05;
    QVERIFY(f.Apply(Record(u"A"_s, Lat + 0.005, Lon, 1) + Record(u"C"_s, farLat, Lon, 4) +
                    Record(u"D"_s, farLat, Lon + 0.0001, 1)));
    QCOMPARE(f.model.readyCount(), 1); // around the map centre
    f.map->SetCenter(farLat, Lon);
    QCOMPARE(f.model.readyCount(), 2);
}

void TestFleetLayer::clusteringAndTaps()
{
    Fixture f;
    f.model.setSettings(true, true);
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1)));
    const int id = f.layer->MarkerExists(u"12"_s, u"NUVO"_s);
    QVERIFY(!f.map->Clustering());

    FleetLayer::MarkerTap tap = f.layer->mapShapeClick(id);
    QCOMPARE(tap.kind, FleetLayer::MarkerTap::OpenCallout);
    QCOMPARE(tap.callout.title, u"NUVO 12"_s);

    f.map->SetZoom(14);
    QVERIFY(f.map->Clustering());
    tap = f.layer->mapShapeClick(id);
    QCOMPARE(tap.kind, FleetLayer::MarkerTap::ZoomedIn);
    QCOMPARE(f.map->Zoom(), 15);
    QVERIFY(!f.map->Clustering());

    // During an order taps on cars do nothing; the assigned car opens its own callout.
    const FleetLayer::OrderContext order{2, u"7"_s};
    f.model.setAppMode(3);
    f.layer->ShowTaxi(Lat, Lon);
    QCOMPARE(f.layer->mapShapeClick(id, order).kind, FleetLayer::MarkerTap::None);
    tap = f.layer->mapShapeClick(f.layer->CarMarker(), order);
    QCOMPARE(tap.kind, FleetLayer::MarkerTap::OpenCallout);
    QCOMPARE(tap.callout.data, u"[0]TIRA[1]7[2]44.4268[3]26.1025[4][5]"_s);
    QCOMPARE(f.layer->mapShapeClick(f.layer->CarMarker()).kind, FleetLayer::MarkerTap::None); // no order

    // The pickup marker reports the ready cars, in the layer's language.
    f.model.setAppMode(2);
    f.layer->context().InfoText = u"Str. Lunga 1"_s;
    f.layer->ShowClient(Lat, Lon);
    tap = f.layer->mapShapeClick(f.layer->ClientMarker());
    QCOMPARE(tap.kind, FleetLayer::MarkerTap::Info);
    QCOMPARE(tap.info, u"Str. Lunga 1\r\n1 available TAXIs (1000 m)"_s);
    f.layer->SetLanguage(0);
    QCOMPARE(f.layer->mapShapeClick(f.layer->ClientMarker()).info, u"Str. Lunga 1\r\n1 TAXI-uri libere (1000 m)"_s);
    // A selected car's callout offers to clear the selection.
    f.model.select(u"NUVO,12"_s, true);
    f.map->SetZoom(16);
    tap = f.layer->mapShapeClick(id);
    QCOMPARE(tap.kind, FleetLayer::MarkerTap::OpenCallout);
    QCOMPARE(tap.callout.selectCaption, u"Șterge selecție"_s);
}

void TestFleetLayer::labelsByZoom()
{
    Fixture f;
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1)));
    f.map->SetCenter(Lat, Lon);
    const auto labelPixels = [&f] {
        return LabelPixels(f.map->grab().toImage(), f.map->LatLonToScreen(Lat, Lon).toPoint(), 30);
    };
    QVERIFY(labelPixels() > 20);
    f.map->SetZoom(15);
    f.map->SetCenter(Lat, Lon);
    QCOMPARE(labelPixels(), 0);
    // A selected car keeps its label at 15.
    f.model.select(u"NUVO,12"_s, true);
    QVERIFY(labelPixels() > 20);
}

// Each car keeps its label picture between frames: the picture still follows what its text
// depends on (the selection, the number of dispatches).
void TestFleetLayer::labelFollowsSelectionAndDispatches()
{
    Fixture f;
    QVERIFY(f.Apply(Record(u"12"_s, Lat, Lon, 1)));
    f.map->SetCenter(Lat, Lon);
    const auto labelWidth = [&f] {
        const QImage frame = f.map->grab().toImage();
        const QPoint foot = f.map->LatLonToScreen(Lat, Lon).toPoint();
        const int y = foot.y() - 48 - 6;
        int left = foot.x(), right = foot.x();
        while (left > 0 && (frame.pixel(left - 1, y) & 0xFFFFFF) != 0xEBE7E0)
            --left;
        while (right < frame.width() - 1 && (frame.pixel(right + 1, y) & 0xFFFFFF) != 0xEBE7E0)
            ++right;
        return right - left + 1;
    };
    const int plain = labelWidth(); // "NUVO 12"
    QVERIFY(plain > 20);
    f.model.select(u"NUVO,12"_s, true);
    const int selected = labelWidth(); // "NUVO 12 (Selected)"
    QVERIFY2(selected > plain + 20, qPrintable(QStringLiteral("%1 %2").arg(plain).arg(selected)));
    f.model.select(u"NUVO,12"_s, false);
    QCOMPARE(labelWidth(), plain);
    f.model.setDispatches({u"NUVO"_s}, 1); // one dispatch: the call sign alone
    f.map->update();
    QVERIFY(labelWidth() < plain - 10);
}

// Label pictures are made within a time budget per frame: what is left waits for the next frame,
// which the layer asks for; in the end every label shows.
void TestFleetLayer::labelsMadeOverFrames()
{
    Fixture f;
    QString list;
    for (int i = 0; i < 3; ++i)
        list += Record(QString::number(10 + i), Lat, LonEast(-150 + 150 * i), 1);
    QVERIFY(f.Apply(list));
    f.map->SetCenter(Lat, Lon);
    // Cars whose label band above the icon holds black label pixels.
    const auto labelsShown = [&f] {
        const QImage frame = f.map->grab().toImage();
        int shown = 0;
        for (int i = 0; i < 3; ++i) {
            const QPoint foot = f.map->LatLonToScreen(Lat, LonEast(-150 + 150 * i)).toPoint();
            shown += LabelPixels(frame, foot, 20) > 20 ? 1 : 0;
        }
        return shown;
    };
    QCOMPARE(labelsShown(), 3);
    f.layer->SetLanguage(0);          // every label picture is made again
    f.layer->SetLabelMakingBudget(0); // one new picture per frame
    QCOMPARE(labelsShown(), 1);
    QCOMPARE(labelsShown(), 2);
    QCOMPARE(labelsShown(), 3);
    QCOMPARE(labelsShown(), 3); // made pictures are kept
}

void TestFleetLayer::schimbaMap()
{
    Fixture f;
    QTemporaryDir dir;
    const auto store = [&dir](const QString &code, const QString &keys) {
        QVERIFY(SalvareFisier(QDir(dir.path()).filePath(u"DefaultMap.dba"_s), u"[1]"_s + code + u"[2]"_s));
        QVERIFY(SalvareFisier(QDir(dir.path()).filePath(u"MapsKey.dba"_s), keys));
    };
    const ServiceConfig services = DeploymentConfig::compiledIn().services;
    MapProviderState provider(dir.path());
    store(u"3"_s, u"[1][2][3]bkey[4]"_s);
    provider.Load();
    MapChoice choice = SchimbaMap(*f.map, provider, services, false, true);
    QCOMPARE(choice.info.label, u"BING"_s);
    QVERIFY(choice.rowVisible);
    QVERIFY(f.map->Tiles().CacheOnly());
    QCOMPARE(f.map->Tiles().Source().key, u"bkey"_s);
    QCOMPARE(f.map->BlankColor(), QColor::fromRgb(0xEEE9D2));
    QVERIFY(f.map->Clustering());
    QCOMPARE(f.map->ClusterCellSize(), 48);

    // "2" without the HERE code falls back to OpenStreetMap and keeps the row.
    store(u"2"_s, u"[1]id[2][3]bkey[4]"_s);
    provider.Load();
    choice = SchimbaMap(*f.map, provider, services, true, false);
    QCOMPARE(choice.info.label, u"OSM"_s);
    QVERIFY(choice.rowVisible);
    QVERIFY(!f.map->Tiles().CacheOnly());
    QVERIFY(f.map->Tiles().Source().key.isEmpty());
    QCOMPARE(f.map->BlankColor(), QColor::fromRgb(0xEBE7E0));

    store(u"30"_s, u"[1]id[2][3]bkey[4]"_s);
    provider.Load();
    QVERIFY(!SchimbaMap(*f.map, provider, services, true, false).rowVisible);
}

void TestFleetLayer::locationCircle_data()
{
    QTest::addColumn<int>("appMode");
    QTest::addColumn<double>("accuracy");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("browsing") << 1 << 50.0 << true;
    QTest::newRow("preparing an order") << 2 << 50.0 << false;
    QTest::newRow("no accuracy") << 1 << 0.0 << false;
}

void TestFleetLayer::locationCircle()
{
    QFETCH(int, appMode);
    QFETCH(double, accuracy);
    QFETCH(bool, drawn);
    Fixture f;
    f.map->SetAfterPaint(
        [&f, appMode, accuracy](QPainter &p) { DrawLocationCircle(p, *f.map, Lat, Lon, accuracy, appMode); });
    // 50 m is about 29 pixels at zoom 16 here: a pixel 15 px from the position is inside.
    const QPoint probe = f.map->LatLonToScreen(Lat, Lon).toPoint() + QPoint(15, 0);
    const QRgb pixel = f.map->grab().toImage().pixel(probe);
    QCOMPARE(qBlue(pixel) > qRed(pixel), drawn); // the blank tile colour is warm: red above blue
}

QTEST_MAIN(TestFleetLayer)
#include "tst_fleetlayer.moc"
