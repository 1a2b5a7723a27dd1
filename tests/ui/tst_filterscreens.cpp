// The filter callout, the car callout's buttons, the radar and the nearest car's arrival time in
// the real window, offscreen. With TAXI_SCREENSHOTS=DIR set, each step is also saved as a
// picture in DIR for a person to look at.

#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/FixedFormats.h"
#include "core/Ticks.h"
#include "core/Translate.h"
#include "fleet/FleetModel.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"
#include "ui/WindowNavigator.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapController.h"
#include "ui/map/MapWidget.h"
#include "ui/map/RadarController.h"
#include "ui/screens/filter/FilterCallout.h"
#include "ui/screens/filter/FilterController.h"
#include "ui/screens/map/CarCallout.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "WindowFixture.h"

using namespace taxi;
using namespace taxi::test;
using namespace Qt::StringLiterals;

namespace {

QString Record(const QString &callSign, double lat, double lon, int state = 1)
{
    return callSign + u',' + FormatFixed(lat, 8) + u',' + FormatFixed(lon, 8) + u',' + QString::number(state) + u'|';
}

AppSettings WithoutClusters(int language)
{
    AppSettings settings;
    settings.language = language;
    settings.clusters = false;
    return settings;
}

struct Fixture : WindowFixture {
    int language;

    explicit Fixture(int lang)
        : WindowFixture(WithoutClusters(lang))
        , language(lang)
    {
        openWindow(QSize(420, 760));
    }
    void click(const char *name) { child<QAbstractButton>(name)->click(); }
    fleet::FleetModel &model() { return services->fleet(); }
    // Cars of both dispatches around the map centre; returns when both lists are applied.
    bool cars()
    {
        map::MapWidget *map = window->mapScreen()->mapWidget();
        const map::GeoPoint c = map->Center();
        services->pickup().moveTo(c.lat, c.lon);
        QSignalSpy applied(&model(), &fleet::FleetModel::listApplied);
        model().applyCarList(1, Record(u"12"_s, c.lat + 0.0006, c.lon) +
                                    Record(u"21"_s, c.lat - 0.0008, c.lon + 0.0004) +
                                    Record(u"33"_s, c.lat + 0.0002, c.lon - 0.0009, 3));
        // The lists are parsed in parallel: the second waits, so that the cars keep one order.
        if (!QTest::qWaitFor([&] { return applied.size() >= 1; }, 5000))
            return false;
        model().applyCarList(2, Record(u"12"_s, c.lat - 0.0004, c.lon - 0.0003) +
                                    Record(u"7"_s, c.lat + 0.001, c.lon + 0.001));
        return QTest::qWaitFor([&] { return applied.size() >= 2; }, 5000);
    }
    // Opens the callout of a car as a tap on its marker does.
    void tapCar(const QString &shortName, const QString &callSign)
    {
        fleet::FleetLayer &layer = window->fleet();
        const int marker = layer.MarkerExists(callSign, shortName);
        QVERIFY(marker >= 0);
        const fleet::FleetLayer::MarkerTap tap = layer.mapShapeClick(marker);
        QCOMPARE(tap.kind, fleet::FleetLayer::MarkerTap::OpenCallout);
        window->carCallout().fill(tap.callout);
        window->mapController().ArataCarInfo();
        QVERIFY(window->carCallout().isOpen());
    }
    void shot(const QString &name)
    {
        const QString dirName = qEnvironmentVariable("TAXI_SCREENSHOTS");
        if (dirName.isEmpty())
            return;
        QCoreApplication::processEvents();
        window->grab().save(dirName + u'/' + name + u'-' + (language == LanguageEnglish ? u"en"_s : u"ro"_s) + u".png");
    }
};

} // namespace

class TestFilterScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passengerFlow_data();
    void passengerFlow();
    void searchNeedsACallSign();
};

void TestFilterScreens::passengerFlow_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("en") << LanguageEnglish;
    QTest::newRow("ro") << LanguageRomanian;
}

void TestFilterScreens::passengerFlow()
{
    QFETCH(int, language);
    ManualTicks clock;
    Fixture f(language);
    QVERIFY(f.cars());
    QCOMPARE(f.model().visibleCount(), 5);

    // Favourite and blocked from the car callout.
    f.tapCar(u"NUVO"_s, u"12"_s);
    f.shot(u"1-car-callout"_s);
    f.click("ButonAddDelFavorite");
    QVERIFY(f.services->carLists().isFavorite(u"NUVO,12"_s));
    f.tapCar(u"TIRA"_s, u"7"_s);
    f.click("ButonAddDelBlocate");
    QVERIFY(f.services->carLists().isBlocked(u"TIRA,7"_s));
    f.tapCar(u"NUVO"_s, u"12"_s);
    QCOMPARE(f.window->carCallout().content().favoriteMode, 1);
    f.window->carCallout().close();

    // The favourite filter through the filter callout (long tap / menu item).
    f.window->filterController().toggle();
    FilterCallout &callout = f.window->filterController().callout();
    QVERIFY(callout.isOpen());
    f.shot(u"2-filter-callout"_s);
    f.click("ButonSelFavorite");
    QVERIFY(callout.onPage2());
    QCOMPARE(callout.entries().size(), 1);
    QVERIFY(callout.entries().first().ticked);
    f.shot(u"3-favourite-list"_s);
    f.click("ButonActiune");
    QVERIFY(!callout.isOpen());
    QCOMPARE(f.model().visibleCount(), 1);
    QVERIFY(f.child<QPushButton>("ButonStergeFiltre")->isVisible());
    f.shot(u"4-favourite-filter"_s);

    // A dispatch ("brand") filter with the favourites gone, then the search of a call sign.
    f.click("ButonStergeFiltre");
    QCOMPARE(f.model().visibleCount(), 5);
    f.window->filterController().toggle();
    f.click("ButonSelDispatch");
    QCOMPARE(callout.entries().size(), 2);
    auto *list = f.child<QListWidget>("ListViewFiltru");
    list->item(0)->setCheckState(Qt::Unchecked); // leave TIRA only
    f.click("ButonActiune");
    QCOMPARE(f.model().visibleCount(), 2);
    f.click("ButonStergeFiltre");
    f.window->filterController().toggle();
    f.child<QLineEdit>("Indicativ")->setText(u"12"_s);
    f.click("ButonCauta");
    QCOMPARE(f.model().visibleCount(), 2); // NUVO 12 and TIRA 12
    f.shot(u"5-search-12"_s);
    f.click("ButonStergeFiltre");

    // Two cars selected from the callout; an order goes only to them.
    f.tapCar(u"NUVO"_s, u"21"_s);
    f.click("ButonSelect");
    f.tapCar(u"TIRA"_s, u"12"_s);
    f.click("ButonSelect");
    f.shot(u"6-two-selected"_s);
    QVERIFY(f.model().commitSelection());
    QCOMPARE(f.model().selectedCars(), (QStringList{u"NUVO,21"_s, u"TIRA,12"_s}));
    QCOMPARE(f.model().selectedCarsField(1), u"21|"_s);
    QCOMPARE(f.model().selectedCarsField(2), u"12|"_s);
    f.model().clearSelection();

    // The nearest car's arrival time (straight line: no route source here).
    f.services->pickup().moveTo(f.model().pickupLat() + 0.0001, f.model().pickupLon()); // the map rests
    QVERIFY(f.services->nearestCar().result().valid);
    QVERIFY(f.child<QLabel>("LTips")->text().startsWith(language == LanguageEnglish ? u"TAXI in "_s : u"TAXI în "_s));
    f.shot(u"7-arrival-time"_s);

    // The radar from the centre button, on the driven clock.
    f.window->navigator().RTButon2Click();
    QVERIFY(f.services->radar().isRunning());
    QCOMPARE(f.window->mapScreen()->mapWidget()->Zoom(), 18);
    f.shot(u"8-radar-running"_s);
    for (int i = 0; i < 12 && f.services->radar().isRunning(); ++i) {
        clock.advance(fleet::RadarSearch::SweepMs);
        QTest::qWait(60);
    }
    QVERIFY(!f.services->radar().isRunning());
    QVERIFY(f.model().radarRadius() > 0);
    QVERIFY(f.model().visibleCount() > 0);
    QCOMPARE(f.child<QToolButton>("RTButon1")->property("image").toString(), u"Stanga"_s);
    f.shot(u"9-radar-result"_s);
    // The radius under the pickup marker shows while an order is prepared, below the crosshair
    // that stands over the point: what the label adds to the map lies under the crosshair.
    map::MapWidget *mapWidget = f.window->mapScreen()->mapWidget();
    const QImage without = mapWidget->grab().toImage();
    f.model().setAppMode(2);
    mapWidget->repaint();
    f.shot(u"10-radar-radius"_s);
    const QImage with = mapWidget->grab().toImage();
    QRect label;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                label |= QRect(x, y, 1, 1);
    const QRect crosshair = f.window->mapScreen()->crosshairRect();
    QVERIFY(!label.isEmpty());
    QVERIFY(!crosshair.isEmpty());
    QVERIFY2(label.top() > crosshair.bottom() && qAbs(label.center().x() - crosshair.center().x()) <= 2,
             qPrintable(u"label %1,%2 %3x%4"_s.arg(label.x()).arg(label.y()).arg(label.width()).arg(label.height())));
    f.model().setAppMode(1);
    // The left button leaves the result and shows every car again.
    f.window->navigator().RTButon1Click();
    QCOMPARE(f.model().radarRadius(), -1.0);
    QCOMPARE(f.model().visibleCount(), 5);
    QCOMPARE(f.child<QToolButton>("RTButon1")->property("image").toString(), u"Meniu"_s);
}

void TestFilterScreens::searchNeedsACallSign()
{
    Fixture f(LanguageEnglish);
    QVERIFY(f.cars());
    f.window->filterController().toggle();
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                QCOMPARE(box->text(), u"Please enter a TAXI ID!"_s);
                box->done(QMessageBox::Ok);
            }
        }
    });
    f.click("ButonCauta");
    QTest::qWait(50);
    QCOMPARE(f.model().visibleCount(), 5);
    // A filter that leaves no car says so; clearing brings them back.
    f.services->carFilter().setDispatches({u"NONE"_s});
    QCOMPARE(f.model().visibleCount(), 0);
    QVERIFY(f.child<QLabel>("LTips")->text().startsWith(u"No TAXI matches"_s));
    f.click("ButonStergeFiltre");
    QCOMPARE(f.model().visibleCount(), 5);
}

QTEST_MAIN(TestFilterScreens)
#include "tst_filterscreens.moc"
