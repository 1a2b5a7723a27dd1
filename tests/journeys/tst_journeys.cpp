// Passenger journeys through the real window against the demo city and two hand-driven
// dispatches: each row of the table is one journey in one language, played with the controls a
// passenger presses, checked against what the window shows and what each dispatch received.

#include "core/Geo.h"
#include "core/RecordTable.h"
#include "fleet/FleetModel.h"
#include "location/PickupPoint.h"
#include "location/SavedAddresses.h"
#include "orders/OrderRecords.h"
#include "orders/Scheduler.h"
#include "ui/WindowNavigator.h"
#include "ui/frame/Navigation.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapController.h"

#include <QClipboard>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTime>

#include "JourneyFixture.h"

using namespace taxi;
using namespace taxi::journey;
using test::answerAll;
using test::openBoxes;

class TestJourneys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void journey_data();
    void journey();

private:
    using Journey = void (TestJourneys::*)(Passenger &);
    // The passenger's world before each journey: logged in at both dispatches with their cars
    // on the map, the map at rest on the city.
    bool ready(Passenger &p);
    // Fixes the point, opens the order screen, fills what is missing, sends to `slots` and
    // returns the passenger's key as the dispatches know it.
    QString order(Passenger &p, QList<int> slots = {1, 2});
    void announce(const QString &key, int slot, const QString &car, int minutes = 5);
    void state(const QString &key, int slot, const QString &code);
    bool markerShown(Passenger &p, int marker) const;
    // The settings screen: the language's radio button, then Save.
    void switchLanguage(Passenger &p, int language);

    void firstStart(Passenger &p);
    void fixWithoutMoving(Passenger &p);
    void dragAndRest(Passenger &p);
    void pickTwoCars(Passenger &p);
    void fullRide(Passenger &p);
    void refusal(Passenger &p);
    void cancelByPassenger(Passenger &p);
    void cancelByDispatch(Passenger &p);
    void scheduleDuringOrder(Passenger &p);
    void buttonsDuringOrder(Passenger &p);
    void backLeavesOnePin(Passenger &p);
    void cityDown(Passenger &p);
    void restartMidRide(Passenger &p);
    void messagesDuringOrder(Passenger &p);
    void historyAddressReused(Passenger &p);
    void mapButtons(Passenger &p);
    void feedback(Passenger &p);
    void privacyDeclined(Passenger &p);

    World m_world;
    std::vector<Journey> m_journeys;
    int m_autosave = 1;
};

void TestJourneys::initTestCase()
{
    QVERIFY(m_world.start());
}

bool TestJourneys::ready(Passenger &p)
{
    p.open();
    const fleet::FleetModel &fleet = p.services->fleet();
    if (!QTest::qWaitFor([&] { return fleet.reportedCars(1) > 0 && fleet.reportedCars(2) > 0; }, 30000))
        return false;
    p.map()->SetZoom(16);
    p.map()->SetCenter(Lat, Lon);
    return true;
}

QString TestJourneys::order(Passenger &p, QList<int> slots)
{
    // Says which step of the order failed.
    const auto failed = [](const char *step) {
        qWarning("order: no %s", step);
        return QString();
    };
    const QString fix = p.tr("Am ales locația mea", "I fixed my location");
    if (!p.press(fix))
        return failed("the fix button");
    if (!QTest::qWaitFor([&] { return !p.services->pickup().address().street.isEmpty(); }, 15000))
        return failed("the address");
    if (!p.press(p.tr("START comandă", "START order")))
        return failed("the START button");
    QLineEdit *number = p.field(p.tr("Număr", "Number"));
    if (!number)
        return failed("the order form");
    if (number->text().isEmpty())
        number->setText(QStringLiteral("5"));
    for (int slot = 1; slot <= 2; ++slot) {
        const QString name = p.services->config().dispatch(slot).fullName;
        for (QAbstractButton *b : p.window->findChildren<QAbstractButton *>()) {
            if (b->isCheckable() && b->accessibleName() == name && b->isChecked() != slots.contains(slot))
                b->setChecked(slots.contains(slot));
        }
    }
    const int before = int(m_world.dispatch(slots.first()).process.received(QStringLiteral("ComandaAdresa")).size());
    if (!p.press(p.tr("Continuare comandă TAXI", "Continue TAXI order")))
        return failed("the Continue button");
    if (!QTest::qWaitFor([] { return !openBoxes().isEmpty(); }, 5000))
        return failed("the confirmation");
    answerAll(QMessageBox::Yes);
    Dispatch &first = m_world.dispatch(slots.first());
    if (!QTest::qWaitFor([&] { return first.process.received(QStringLiteral("ComandaAdresa")).size() > before; },
                         10000))
        return failed("the dispatch's order");
    return first.orderKey();
}

void TestJourneys::announce(const QString &key, int slot, const QString &car, int minutes)
{
    m_world.dispatch(slot).process.command(QStringLiteral("announce %1 %2 %3 0").arg(key, car).arg(minutes));
}

void TestJourneys::state(const QString &key, int slot, const QString &code)
{
    m_world.dispatch(slot).process.command(QStringLiteral("state %1 %2").arg(key, code));
}

bool TestJourneys::markerShown(Passenger &p, int marker) const
{
    const map::MapMarker *m = p.map()->Marker(marker);
    return m && m->visible;
}

void TestJourneys::switchLanguage(Passenger &p, int language)
{
    const bool romanianNow = p.services->language() == 0;
    const QString save = romanianNow ? QStringLiteral("Salvează") : QStringLiteral("Save");
    // The captions are in the language shown now.
    const QString choice = language == 0 ? (romanianNow ? QStringLiteral("Română") : QStringLiteral("Romanian"))
                                         : (romanianNow ? QStringLiteral("Engleză") : QStringLiteral("English"));
    p.window->navigator().MenuItemClick(1);
    QVERIFY(p.press(choice));
    QVERIFY(p.press(save));
    QTRY_COMPARE_WITH_TIMEOUT(p.services->language(), language, 5000);
}

void TestJourneys::journey_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("journey");
    const struct {
        const char *name;
        Journey play;
    } journeys[] = {
        {"first start", &TestJourneys::firstStart},
        {"fix without moving", &TestJourneys::fixWithoutMoving},
        {"drag and rest", &TestJourneys::dragAndRest},
        {"pick two cars", &TestJourneys::pickTwoCars},
        {"full ride", &TestJourneys::fullRide},
        {"refusal", &TestJourneys::refusal},
        {"cancel by passenger", &TestJourneys::cancelByPassenger},
        {"cancel by dispatch", &TestJourneys::cancelByDispatch},
        {"schedule during order", &TestJourneys::scheduleDuringOrder},
        {"buttons during order", &TestJourneys::buttonsDuringOrder},
        {"back leaves one pin", &TestJourneys::backLeavesOnePin},
        {"city down", &TestJourneys::cityDown},
        {"restart mid-ride", &TestJourneys::restartMidRide},
        {"messages during order", &TestJourneys::messagesDuringOrder},
        {"history address reused", &TestJourneys::historyAddressReused},
        {"map buttons", &TestJourneys::mapButtons},
        {"feedback", &TestJourneys::feedback},
        {"privacy declined", &TestJourneys::privacyDeclined},
    };
    m_journeys.clear();
    for (const auto &j : journeys) {
        for (const int language : {0, 1}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(
                QLatin1String(j.name), language == 0 ? QStringLiteral("ro") : QStringLiteral("en"))))
                << language << int(m_journeys.size());
        }
        m_journeys.push_back(j.play);
    }
}

void TestJourneys::journey()
{
    QFETCH(int, language);
    QFETCH(int, journey);
    m_autosave = language == 0; // the Romanian rows keep "Save address" on, the English ones off
    const Journey play = m_journeys.at(std::size_t(journey));
    DeploymentConfig config = m_world.deployment(play != &TestJourneys::cityDown);
    const bool firstStart = play == &TestJourneys::firstStart || play == &TestJourneys::privacyDeclined;
    if (play == &TestJourneys::firstStart) {
        // Home lies 11 km away: only the IP position brings the map to the city.
        config.homeLatitude = Lat + 0.06;
        config.homeLongitude = Lon - 0.09;
    }
    Passenger p(config, language, nullptr, !firstStart);
    {
        AppSettings settings;
        settings.language = language;
        settings.autosave = m_autosave;
        SettingsStore(p.paths.cityDataDir).write(settings);
    }
    (this->*play)(p);
    // The dispatches know the passenger by the device: an order a failed journey left open would
    // come back in the next one.
    if (p.services && p.services->session().ExistaComandaActiva() != 0) {
        p.services->orders().cancelOrder();
        QTest::qWait(500);
    }
}

// First start: the privacy question, then the personal data; with no location sensor the IP
// position (the city, away from the deployment's home) places the map, and the cars of both
// dispatches are on it.
void TestJourneys::firstStart(Passenger &p)
{
    p.open();
    QTRY_VERIFY_WITH_TIMEOUT(!openBoxes().isEmpty(), 10000);
    answerAll(QMessageBox::Yes);
    QTRY_COMPARE_WITH_TIMEOUT(p.window->currentTab(), int(nav::TabPersonal), 5000);
    p.shot("personal-data");
    QLineEdit *name = p.field(p.tr("Nume (*)", "Name (*)"));
    QLineEdit *phone = p.field(p.tr("Număr telefon (*)", "Phone number (*)"));
    QVERIFY(name && phone);
    QTest::keyClicks(name, QStringLiteral("Ana Pop"));
    QTest::keyClicks(phone, QStringLiteral("0722123456"));
    QVERIFY(p.press(p.tr("Salvează", "Save")));
    QTRY_COMPARE_WITH_TIMEOUT(p.window->currentTab(), int(nav::TabMap), 5000);
    const fleet::FleetModel &fleet = p.services->fleet();
    QTRY_VERIFY_WITH_TIMEOUT(fleet.reportedCars(1) > 0 && fleet.reportedCars(2) > 0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(fleet.visibleCount() > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(GeoDistance(p.map()->Center().lat, p.map()->Center().lon, Lat, Lon) < 500, 15000);
    p.shot("first-map");
}

// The map shows a point; "I fixed my location" without moving looks its address up at once,
// and the order form opens with it.
void TestJourneys::fixWithoutMoving(Passenger &p)
{
    QVERIFY(ready(p));
    QVERIFY(p.press(p.tr("Am ales locația mea", "I fixed my location")));
    QCOMPARE(p.orderButton(), p.tr("START comandă", "START order"));
    // The address comes from the look-up, not after a move of the map.
    QTRY_VERIFY_WITH_TIMEOUT(!p.services->pickup().address().street.isEmpty(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(p.info(), p.services->pickup().addressText(), 5000);
    p.shot("fixed");
    const QString street = p.services->pickup().address().street;
    QVERIFY(p.press(p.tr("START comandă", "START order")));
    QCOMPARE(p.field(p.tr("Strada", "Street"))->text(), street);
    p.shot("order-form");
}

// Dragging the map and letting it rest gives the new point's address after the pause.
void TestJourneys::dragAndRest(Passenger &p)
{
    QVERIFY(ready(p));
    p.map()->SetZoom(17);
    p.drag(QPoint(0, 120));
    const map::GeoPoint centre = p.map()->Center();
    QTRY_COMPARE_WITH_TIMEOUT(p.services->pickup().lat(), centre.lat, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!p.services->pickup().addressText().isEmpty(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(p.info().startsWith(p.services->pickup().addressText()), 10000);
}

// Two cars picked on the map go with the order in its field [23]; the order's end forgets them.
void TestJourneys::pickTwoCars(Passenger &p)
{
    QVERIFY(ready(p));
    fleet::FleetModel &fleet = p.services->fleet();
    QStringList picked;
    for (int i = 0; i < fleet.carCount() && picked.size() < 2; ++i) {
        const fleet::Car &car = fleet.car(i);
        if (car.shortName != u"NUVO" || car.state != 1 || !car.visible)
            continue;
        // The passenger taps the car and presses "Select TAXI cab" in its callout.
        p.map()->SetCenter(car.lat, car.lon);
        QTest::mouseClick(p.map(), Qt::LeftButton, {}, p.map()->rect().center() - QPoint(0, 12));
        if (!p.press(p.tr("Selecție mașină TAXI", "Select TAXI cab")))
            continue;
        picked << car.callSign;
    }
    QCOMPARE(picked.size(), 2);
    p.map()->SetCenter(Lat, Lon);
    const QString key = order(p, {1});
    QVERIFY(!key.isEmpty());
    const QString sent = m_world.nuvo.process.received(QStringLiteral("ComandaAdresa")).last();
    for (const QString &sign : picked)
        QVERIFY2(TagField(23, sent.mid(int(qstrlen("^C_ComandaAdresa")))).contains(sign + u'|'), qPrintable(sent));
    state(key, 1, QStringLiteral("9"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
    QVERIFY(!fleet.hasSelection());
}

// An order to both brands: the first announcement wins, the other dispatch is withdrawn, the
// countdown follows the minutes and then the route, the view follows the car only close in,
// arrival, confirmation, pickup, finish; one history row, and the address saved only with
// "Save address" on.
void TestJourneys::fullRide(Passenger &p)
{
    QVERIFY(ready(p));
    const QString key = order(p);
    QVERIFY(!key.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m_world.tira.process.received(QStringLiteral("ComandaAdresa")).isEmpty(), 10000);
    announce(key, 1, QStringLiteral("77"), 5);
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Refuzare TAXI 77 (NUVO)", "Refuse TAXI 77 (NUVO)"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_world.tira.process.received().contains(QStringLiteral("^C_RenuntareComanda[1]1[2]^E")),
                             10000);
    QVERIFY(p.tips().startsWith(QLatin1String("00:04:")) || p.tips() == u"00:05:00");
    QVERIFY(p.info().contains(QLatin1String("77")));
    p.shot("announced");

    // The car reports where it is, 1.5 km away: its route's driving time becomes the countdown.
    const double carLat = Lat + 0.0135;
    const QString position = QStringLiteral("^C_PozitieTAXI[1]%1[2]%2[3]^E").arg(carLat, 0, 'f', 8).arg(Lon, 0, 'f', 8);
    m_world.nuvo.process.command(u"send " + key + u' ' + position);
    QTRY_VERIFY_WITH_TIMEOUT(markerShown(p, p.window->mapController().fleet().CarMarker()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(p.map()->LineCount() > 0, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!p.tips().startsWith(QLatin1String("00:04:")), 10000);
    p.shot("route");
    // Close in (zoom 16 at the start) the view holds car and pickup point.
    const auto inView = [&p](double lat, double lon) {
        return p.map()->rect().contains(p.map()->LatLonToScreen(lat, lon).toPoint());
    };
    QVERIFY(inView(carLat, Lon) && inView(Lat, Lon));
    // Zoomed out, the passenger's view stays where it is while the car moves.
    p.map()->SetZoom(13);
    p.map()->SetCenter(Lat - 0.02, Lon);
    const map::GeoPoint before = p.map()->Center();
    m_world.nuvo.process.command(
        u"send " + key + u' ' +
        QStringLiteral("^C_PozitieTAXI[1]%1[2]%2[3]^E").arg(carLat - 0.005, 0, 'f', 8).arg(Lon, 0, 'f', 8));
    QTRY_COMPARE_WITH_TIMEOUT(p.services->orders().taxiLat(), carLat - 0.005, 10000);
    QCOMPARE(p.map()->Center().lat, before.lat);
    QCOMPARE(p.map()->Zoom(), 13);

    // Arrival: the strip counts the waiting time up; the passenger answers.
    state(key, 1, QStringLiteral("2"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Da, așteptați", "OK, please wait"), 10000);
    QVERIFY(p.tips().startsWith(QLatin1String("00:00:0")));
    p.shot("arrived");
    const QString question = p.info();
    QVERIFY(p.press(p.tr("Da, așteptați", "OK, please wait")));
    QTRY_VERIFY_WITH_TIMEOUT(m_world.nuvo.process.received().contains(QStringLiteral("^C_ConfirmareTAXI[1]77[2]^E")),
                             10000);
    QVERIFY(p.info() != question);
    QVERIFY(p.info().contains(QLatin1String("77")));
    p.shot("confirmed");

    // Pickup: the passenger marker goes; then the dispatch finishes the ride.
    state(key, 1, QStringLiteral("3"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Finalizare comandă", "Finish order"), 10000);
    QVERIFY(!markerShown(p, p.window->mapController().fleet().ClientMarker()));
    p.shot("picked-up");
    state(key, 1, QStringLiteral("4"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
    QCOMPARE(p.info(), p.tr("Comanda a fost finalizată", "The order was finished"));
    p.shot("finished");
    QCOMPARE(p.services->history().count(), 1);
    QCOMPARE(p.services->savedAddresses().others().size(), m_autosave ? 1 : 0);
    // Browsing again: the cars and the address come back at once.
    QTRY_VERIFY_WITH_TIMEOUT(p.services->fleet().visibleCount() > 0, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(!p.services->pickup().addressText().isEmpty(), 8000);
    QTRY_VERIFY_WITH_TIMEOUT(p.info() != p.tr("Comanda a fost finalizată", "The order was finished"), 10000);
    p.shot("browsing-again");

    // A second order from the same place saves no second address.
    p.map()->SetZoom(16);
    p.map()->SetCenter(Lat, Lon);
    const QString again = order(p, {1});
    QVERIFY(!again.isEmpty());
    QCOMPARE(p.services->savedAddresses().others().size(), m_autosave ? 1 : 0);
    state(again, 1, QStringLiteral("9"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
}

// A car refused inside the window: the dispatch is told, the order waits for another car.
void TestJourneys::refusal(Passenger &p)
{
    QVERIFY(ready(p));
    const QString key = order(p, {1});
    QVERIFY(!key.isEmpty());
    announce(key, 1, QStringLiteral("258"));
    const QString refuse = p.tr("Refuzare TAXI 258 (NUVO)", "Refuse TAXI 258 (NUVO)");
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), refuse, 10000);
    QVERIFY(p.press(refuse));
    QTRY_VERIFY_WITH_TIMEOUT(m_world.nuvo.process.received().contains(QStringLiteral("^C_RefuzareTAXI[1]258[2]^E")),
                             10000);
    QCOMPARE(p.info(),
             p.tr("Vă rugăm să așteptați până se găsește un TAXI", "Please wait until a TAXI will be available"));
    QCOMPARE(p.orderButton(), p.tr("Anulare comandă TAXI", "Cancel order TAXI"));
    announce(key, 1, QStringLiteral("217"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Refuzare TAXI 217 (NUVO)", "Refuse TAXI 217 (NUVO)"), 10000);
    state(key, 1, QStringLiteral("4"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
    // One history entry, naming the car that drove and how the order ended.
    QCOMPARE(p.services->history().count(), 1);
    p.window->navigator().MenuItemClick(9);
    auto *list = p.child<QListView>("ListViewIstoricComenzi");
    QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 2, 5000);
    const QString entry = list->model()->index(1, 0).data().toString();
    QVERIFY2(entry.contains(QLatin1String("217")) && !entry.contains(QLatin1String("258")), qPrintable(entry));
    QVERIFY2(entry.contains(p.tr("Finalizată", "Finished")), qPrintable(entry));
    p.shot("history");
}

// The passenger cancels; the next order does not show the old order's end, and a language
// switch translates what is shown.
void TestJourneys::cancelByPassenger(Passenger &p)
{
    QVERIFY(ready(p));
    const QString key = order(p);
    QVERIFY(!key.isEmpty());
    QVERIFY(p.press(p.tr("Anulare comandă TAXI", "Cancel order TAXI")));
    QTRY_VERIFY_WITH_TIMEOUT(!openBoxes().isEmpty(), 5000);
    answerAll(QMessageBox::Yes);
    QTRY_VERIFY_WITH_TIMEOUT(m_world.nuvo.process.received().contains(QStringLiteral("^C_RenuntareComanda^E")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_world.tira.process.received().contains(QStringLiteral("^C_RenuntareComanda^E")), 10000);
    const QString cancelled = p.tr("Comanda a fost anulată", "The order was canceld");
    QCOMPARE(p.info(), cancelled);
    // The language switches on the settings screen: the box reads in the new language.
    const int other = 1 - p.language();
    switchLanguage(p, other);
    QCOMPARE(p.info(), other == 0 ? QStringLiteral("Comanda a fost anulată") : QStringLiteral("The order was canceld"));
    QCOMPARE(p.orderButton(),
             other == 0 ? QStringLiteral("Am ales locația mea") : QStringLiteral("I fixed my location"));
    switchLanguage(p, p.language());
    // A new order waits: the cancelled one's text is gone.
    p.map()->SetCenter(Lat, Lon);
    const QString again = order(p, {1});
    QVERIFY(!again.isEmpty());
    QVERIFY(p.info() != cancelled);
    state(again, 1, QStringLiteral("9"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
}

// The dispatch cancels (after a car was announced), and states arrive out of order.
void TestJourneys::cancelByDispatch(Passenger &p)
{
    QVERIFY(ready(p));
    const QString key = order(p, {2});
    QVERIFY(!key.isEmpty());
    announce(key, 2, QStringLiteral("31"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Refuzare TAXI 31 (TIRA)", "Refuse TAXI 31 (TIRA)"), 10000);
    state(key, 2, QStringLiteral("3"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Finalizare comandă", "Finish order"), 10000);
    state(key, 2, QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(p.info().contains(QLatin1String("31")), 10000);
    state(key, 2, QStringLiteral("9"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
    QCOMPARE(p.info(), p.tr("Comanda a fost anulată", "The order was canceld"));
    QCOMPARE(p.services->session().ExistaComandaActiva(), 0);
}

// A scheduled order falls due during a ride: the passenger is reminded, the schedule is kept and
// offered on the order screen once the ride ends.
void TestJourneys::scheduleDuringOrder(Passenger &p)
{
    QVERIFY(ready(p));
    Timing timing = p.services->session().state().timing;
    timing.scheduleCheck = 500; // the due check runs every half second here
    p.services->session().setTiming(timing);
    const QString key = order(p, {1});
    QVERIFY(!key.isEmpty());

    // Scheduled (a minute ago) for now.
    const QDateTime now = QDateTime::currentDateTime();
    QString record;
    for (int i = 1; i <= 22; ++i) {
        record += QStringLiteral("[%1]").arg(i);
        if (i == 1)
            record += QStringLiteral("KEY");
        else if (i == 2)
            record += QStringLiteral("Strada Programată");
        else if (i == 3)
            record += QStringLiteral("12");
        else if (i == 8)
            record += QString::number(Lat, 'f', 8);
        else if (i == 9)
            record += QString::number(Lon, 'f', 8);
    }
    record += QStringLiteral("[23]") + now.addSecs(-60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
              QStringLiteral("[24]") + now.toString(QStringLiteral("hh")) + QStringLiteral("[25]") +
              now.toString(QStringLiteral("mm")) + QStringLiteral("[26]");
    // The minute chosen need not be a multiple of five here: the check reads hour and minute.
    QVERIFY(p.services->scheduler().save(record));

    // Due during the ride: a reminder, and the schedule stays.
    const QString reminder = p.tr("Comanda programată vă va fi oferită după încheierea comenzii în curs:",
                                  "Your scheduled order will be offered when the current order ends:");
    QTRY_VERIFY_WITH_TIMEOUT(p.info().startsWith(reminder), 10000);
    p.shot("reminder");
    QVERIFY(p.services->scheduler().exists());
    QTest::qWait(1500);
    QVERIFY(p.services->scheduler().exists());

    // The ride ends: the order screen opens with the scheduled address; the schedule is used up.
    state(key, 1, QStringLiteral("9"));
    QTRY_COMPARE_WITH_TIMEOUT(p.window->currentTab(), int(nav::TabOrder), 10000);
    QCOMPARE(p.field(p.tr("Strada", "Street"))->text(), QStringLiteral("Strada Programată"));
    QCOMPARE(p.field(p.tr("Număr", "Number"))->text(), QStringLiteral("12"));
    QVERIFY(!p.services->scheduler().exists());
    // The form opened by itself: a notice says why.
    QCOMPARE(p.notice(), p.tr("Este ora comenzii programate: verificați datele și apăsați START.",
                              "It is time for your scheduled order: check it and press START."));
    p.shot("offered");
}

// The buttons that act during an order: locate-me shows the assigned car, its route button asks
// the dispatch where the car is, the radar of the order form goes back to the map.
void TestJourneys::buttonsDuringOrder(Passenger &p)
{
    QVERIFY(ready(p));
    const QString key = order(p, {1});
    QVERIFY(!key.isEmpty());
    announce(key, 1, QStringLiteral("44"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Refuzare TAXI 44 (NUVO)", "Refuse TAXI 44 (NUVO)"), 10000);
    QVERIFY(p.press(p.tr("Locația mea", "My location")));
    QTRY_VERIFY_WITH_TIMEOUT(p.child<QWidget>("CalloutInfo")->isVisible(), 5000);
    p.shot("car-callout");
    const int asked = int(m_world.nuvo.process.received(QStringLiteral("VerificaTAXI")).size());
    QVERIFY(p.press(p.tr("Arată traseu", "Show the route")));
    QTRY_VERIFY_WITH_TIMEOUT(m_world.nuvo.process.received(QStringLiteral("VerificaTAXI")).size() > asked, 10000);
    state(key, 1, QStringLiteral("9"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
}

// Back from a fixed point: one pin (the crosshair) while the map is dragged.
void TestJourneys::backLeavesOnePin(Passenger &p)
{
    QVERIFY(ready(p));
    const int client = p.window->mapController().fleet().ClientMarker();
    QVERIFY(p.press(p.tr("Am ales locația mea", "I fixed my location")));
    QVERIFY(markerShown(p, client));
    QVERIFY(p.press(p.tr("Înapoi", "Back")));
    QCOMPARE(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"));
    p.drag(QPoint(60, 0));
    QVERIFY(!markerShown(p, client));
    QVERIFY(p.child<QWidget>("TintaHarta")->isVisible());
    p.shot("one-pin");
}

// The map services are down and the dispatches never announce a car: the window says what is
// wrong, the passenger types the address, orders, and can still cancel.
void TestJourneys::cityDown(Passenger &p)
{
    QVERIFY(ready(p));
    QVERIFY(p.press(p.tr("Am ales locația mea", "I fixed my location")));
    QTRY_COMPARE_WITH_TIMEOUT(p.info(),
                              p.tr("Adresa nu a putut fi găsită; completați-o în comandă",
                                   "The address could not be found; fill it in on the order"),
                              15000);
    p.shot("no-address");
    QVERIFY(p.press(p.tr("START comandă", "START order")));
    p.field(p.tr("Strada", "Street"))->setText(QStringLiteral("Strada Lungă"));
    p.field(p.tr("Număr", "Number"))->setText(QStringLiteral("3"));
    QVERIFY(p.press(p.tr("Continuare comandă TAXI", "Continue TAXI order")));
    QTRY_VERIFY_WITH_TIMEOUT(!openBoxes().isEmpty(), 5000);
    answerAll(QMessageBox::Yes);
    QTRY_VERIFY_WITH_TIMEOUT(!m_world.nuvo.process.received(QStringLiteral("ComandaAdresa")).isEmpty(), 10000);
    QVERIFY(m_world.nuvo.process.received(QStringLiteral("ComandaAdresa")).last().contains(u"Strada Lung"));
    QTRY_VERIFY_WITH_TIMEOUT(p.child<QWidget>("Progressbar")->isVisible(), 5000);
    // The tool bar is the order's while it waits: messages, not the saved addresses.
    QVERIFY(p.button(p.tr("Mesaje", "Messages")));
    QVERIFY(!p.button(p.tr("Adrese", "Addresses")));
    QVERIFY(p.press(p.tr("Anulare comandă TAXI", "Cancel order TAXI")));
    QTRY_VERIFY_WITH_TIMEOUT(!openBoxes().isEmpty(), 5000);
    answerAll(QMessageBox::Yes);
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
}

// The client is closed mid-ride and comes back: order, car, state and countdown are there again.
void TestJourneys::restartMidRide(Passenger &p)
{
    QVERIFY(ready(p));
    const QString key = order(p, {1});
    QVERIFY(!key.isEmpty());
    announce(key, 1, QStringLiteral("66"), 7);
    QTRY_VERIFY_WITH_TIMEOUT(p.info().contains(QLatin1String("66")), 10000);
    state(key, 1, QStringLiteral("1"));
    QTRY_VERIFY_WITH_TIMEOUT(p.services->orders().orderState() == u"1", 10000);
    p.close();

    p.open();
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Refuzare TAXI 66 (NUVO)", "Refuse TAXI 66 (NUVO)"), 30000);
    QCOMPARE(p.info(), p.tr("TAXI-ul 66 (NUVO) a plecat către adresa solicitată, vă rugăm să așteptați confirmarea "
                            "sosirii",
                            "The TAXI start to requested address, please wait for arriving confirmation"));
    QVERIFY2(p.tips().startsWith(QLatin1String("00:0")), qPrintable(p.tips()));
    p.shot("recovered");
    QVERIFY(markerShown(p, p.window->mapController().fleet().ClientMarker()));
    state(key, 1, QStringLiteral("9"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
}

// Messages with the driver and the dispatch during a ride, found again later with the search box.
void TestJourneys::messagesDuringOrder(Passenger &p)
{
    QVERIFY(ready(p));
    const QString key = order(p, {1});
    QVERIFY(!key.isEmpty());
    announce(key, 1, QStringLiteral("88"));
    QTRY_VERIFY_WITH_TIMEOUT(p.info().contains(QLatin1String("88")), 10000);
    QVERIFY(p.press(p.tr("Mesaje", "Messages")));
    QTRY_COMPARE_WITH_TIMEOUT(p.window->currentTab(), int(nav::TabMessages), 5000);
    QLineEdit *text = p.field(p.tr("Scrieți mesajul aici.", "Write message here."));
    QVERIFY(text);
    QTest::keyClicks(text, QStringLiteral("I wait at the gate"));
    QVERIFY(p.press(p.tr("Trimite mesaj", "Send message")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_world.nuvo.process.received(QStringLiteral("MesajTAXI")).isEmpty(), 10000);
    QVERIFY(m_world.nuvo.process.received(QStringLiteral("MesajTAXI")).last().contains(u"I wait at the gate"));
    // The driver and the dispatch answer; each answer is shown as it comes.
    m_world.nuvo.process.command(u"driver " + key + u" Two minutes away");
    QTRY_VERIFY_WITH_TIMEOUT(test::boxText().contains(QLatin1String("Two minutes away")), 10000);
    answerAll(QMessageBox::Ok);
    m_world.nuvo.process.command(u"dispatch " + key + u" The car is white");
    QTRY_VERIFY_WITH_TIMEOUT(test::boxText().contains(QLatin1String("The car is white")), 10000);
    answerAll(QMessageBox::Ok);
    state(key, 1, QStringLiteral("4"));
    QTRY_COMPARE_WITH_TIMEOUT(p.services->session().ExistaComandaActiva(), 0, 10000);

    // Later, on the messages screen: the search keeps the entries that hold the words typed.
    p.window->navigator().MenuItemClick(6);
    QTRY_COMPARE_WITH_TIMEOUT(p.window->currentTab(), int(nav::TabMessages), 5000);
    auto *list = p.child<QListView>("ListViewMesaje");
    const auto shownEntries = [list] {
        QStringList shown;
        for (int r = 1; r < list->model()->rowCount(); ++r) {
            if (!list->isRowHidden(r))
                shown << list->model()->index(r, 0).data().toString();
        }
        return shown;
    };
    QCOMPARE(shownEntries().size(), 3);
    QTest::keyClicks(p.field(p.tr("Căutare", "Search")), QStringLiteral("white"));
    QCOMPARE(shownEntries().size(), 1);
    QVERIFY(shownEntries().first().contains(QLatin1String("The car is white")));
    p.shot("messages-searched");
}

// An address from the history: searched, shown on the map, fixed and ordered without moving the
// map; the order form holds it.
void TestJourneys::historyAddressReused(Passenger &p)
{
    QVERIFY(ready(p));
    const QString key = order(p, {1});
    QVERIFY(!key.isEmpty());
    announce(key, 1, QStringLiteral("19"));
    QTRY_VERIFY_WITH_TIMEOUT(p.services->history().count() == 1, 10000);
    const QString street = TagField(103, p.services->history().record(1));
    const QString number = TagField(104, p.services->history().record(1));
    QVERIFY(!street.isEmpty());
    state(key, 1, QStringLiteral("4"));
    QTRY_COMPARE_WITH_TIMEOUT(p.services->session().ExistaComandaActiva(), 0, 10000);
    // Elsewhere on the map now.
    p.drag(QPoint(200, 0));
    QTRY_VERIFY_WITH_TIMEOUT(p.services->pickup().address().street != street, 15000);

    p.window->navigator().MenuItemClick(9);
    auto *list = p.child<QListView>("ListViewIstoricComenzi");
    QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 2, 5000);
    QTest::keyClicks(p.field(p.tr("Căutare", "Search")), QStringLiteral("TAXI 19-"));
    QVERIFY(!list->isRowHidden(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(1, 0)).center());
    QVERIFY(p.press(p.tr("Arată adresa comandă", "Show the order address")));
    QTRY_COMPARE_WITH_TIMEOUT(p.window->currentTab(), int(nav::TabMap), 5000);
    QCOMPARE(p.services->pickup().address().street, street);
    QVERIFY(p.press(p.tr("Am ales locația mea", "I fixed my location")));
    QVERIFY(p.press(p.tr("START comandă", "START order")));
    QCOMPARE(p.field(p.tr("Strada", "Street"))->text(), street);
    QCOMPARE(p.field(p.tr("Număr", "Number"))->text(), number);
    p.shot("history-address-on-form");
}

// The map's own buttons while browsing and preparing: the marker of a saved address takes that
// address again, and the radar button of the order form goes back to the map and searches.
void TestJourneys::mapButtons(Passenger &p)
{
    const double savedLat = Lat + 0.0027; // 300 m north
    const location::PickupAddress saved{QStringLiteral("Strada Salvată"), QStringLiteral("3"), {}, {}, {}, {}, {}};
    QCOMPARE(location::SavedAddresses(p.paths.cityDataDir).add(false, location::AddressRecord(saved, savedLat, Lon)),
             location::SavedAddresses::Result::Done);
    QVERIFY(ready(p));
    p.map()->SetZoom(18);

    // Shown from the list of saved addresses: its marker is on the map.
    p.window->navigator().MenuItemClick(3);
    auto *list = p.child<QListWidget>("ListViewAdrese");
    QListWidgetItem *entry = nullptr;
    for (int row = 0; row < list->count() && !entry; ++row) {
        if (list->item(row)->text().startsWith(u"Strada Salvat"))
            entry = list->item(row);
    }
    QVERIFY(entry);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(entry).center());
    QVERIFY(p.press(p.tr("Arată adresa", "Show the address")));
    QTRY_COMPARE_WITH_TIMEOUT(p.window->currentTab(), int(nav::TabMap), 5000);
    QCOMPARE(p.services->pickup().address().street, saved.street);

    // The passenger moves the map with the keyboard, then taps the address's marker: it is the
    // pickup point again.
    p.map()->setFocus();
    QTest::keyClick(p.map(), Qt::Key_Right);
    QTest::keyClick(p.map(), Qt::Key_Down);
    QVERIFY(p.services->pickup().address().street.isEmpty());
    QTest::mouseClick(p.map(), Qt::LeftButton, {}, p.map()->LatLonToScreen(savedLat, Lon).toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(p.services->pickup().address().street, saved.street, 5000);
    QVERIFY(GeoDistance(p.map()->Center().lat, p.map()->Center().lon, savedLat, Lon) < 2);
    QCOMPARE(p.info(), p.tr("Strada Salvată Nr. 3", "Strada Salvată No. 3"));

    // The radar button of the order form: back to the map, searching around the fixed point.
    QVERIFY(p.press(p.tr("Am ales locația mea", "I fixed my location")));
    QVERIFY(p.press(p.tr("START comandă", "START order")));
    QCOMPARE(p.window->currentTab(), int(nav::TabOrder));
    QVERIFY(p.press(QStringLiteral("Radar")));
    QCOMPARE(p.window->currentTab(), int(nav::TabMap));
    QTRY_VERIFY_WITH_TIMEOUT(p.child<QWidget>("RadarImage")->isVisible(), 5000);
    p.shot("radar-from-order-form");
}

// Feedback where the passenger waits for it: a schedule confirmed with Enter says when it is
// due, finishing the ride says it is finished, and a call or a complaint this machine cannot
// start gives the number or the address to copy.
void TestJourneys::feedback(Passenger &p)
{
    QVERIFY(ready(p));
    p.window->setUrlOpener([](const QUrl &) { return false; }); // no dialer, no mail program

    QVERIFY(p.press(p.tr("Am ales locația mea", "I fixed my location")));
    QTRY_VERIFY_WITH_TIMEOUT(!p.services->pickup().address().street.isEmpty(), 15000);
    QVERIFY(p.press(p.tr("START comandă", "START order")));
    QLineEdit *number = p.field(p.tr("Număr", "Number"));
    QVERIFY(number);
    number->setText(QStringLiteral("5"));
    QVERIFY(p.press(p.tr("Programare", "Schedule")));
    // An hour from now, at minute 00 (the header is the first row of each list).
    const int hour = (QTime::currentTime().hour() + 1) % 24;
    p.child<QListWidget>("ListViewOra")->setCurrentRow(hour + 1);
    p.child<QListWidget>("ListViewMinute")->setCurrentRow(1);
    QVERIFY(p.press(p.tr("Salvează", "Save")));
    QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 5000);
    QCOMPARE(openBoxes().first()->defaultButton(), openBoxes().first()->button(QMessageBox::Yes));
    QTest::keyClick(openBoxes().first(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(p.services->scheduler().exists(), 5000);
    const QString at = QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
    QVERIFY2(p.notice().startsWith(p.tr("Comanda a fost programată ", "The order is scheduled ")) &&
                 p.notice().endsWith(at),
             qPrintable(p.notice()));
    p.shot("scheduled");

    // The ride, finished by the passenger: the information box closes, a notice says so.
    const int before = int(m_world.nuvo.process.received(QStringLiteral("ComandaAdresa")).size());
    QVERIFY(p.press(p.tr("Continuare comandă TAXI", "Continue TAXI order")));
    QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 5000);
    answerAll(QMessageBox::Yes);
    QTRY_VERIFY_WITH_TIMEOUT(m_world.nuvo.process.received(QStringLiteral("ComandaAdresa")).size() > before, 10000);
    const QString key = m_world.nuvo.orderKey();
    announce(key, 1, QStringLiteral("88"));
    QTRY_VERIFY_WITH_TIMEOUT(!p.services->orders().carId().isEmpty(), 10000);
    state(key, 1, QStringLiteral("3"));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Finalizare comandă", "Finish order"), 10000);
    QVERIFY(p.press(p.tr("Finalizare comandă", "Finish order")));
    QTRY_COMPARE_WITH_TIMEOUT(p.orderButton(), p.tr("Am ales locația mea", "I fixed my location"), 10000);
    QCOMPARE(p.info(), QString());
    QCOMPARE(p.notice(), p.tr("Comanda a fost finalizată", "The order was finished"));
    p.shot("finished-by-passenger");

    // A call with no dialer: the number, selectable, and Copy puts it on the clipboard.
    p.window->navigator().MenuItemClick(5);
    auto *row = p.child<QPushButton>("LCall1");
    QVERIFY(row && row->isVisible());
    QVERIFY(p.press(row->accessibleName()));
    QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 5000);
    const QString phone = p.services->config().dispatch(1).phone;
    QVERIFY2(openBoxes().first()->text().startsWith(
                 p.tr("Acest dispozitiv nu a putut porni apelul.", "This device could not start the call.")),
             qPrintable(openBoxes().first()->text()));
    p.shot("no-dialer");
    QApplication::clipboard()->clear();
    for (QAbstractButton *b : openBoxes().first()->buttons()) {
        if (b->text() == p.tr("&Copiază", "&Copy"))
            b->click();
    }
    QVERIFY(!QApplication::clipboard()->text().isEmpty());
    QVERIFY(phone.contains(QApplication::clipboard()->text().left(4)));
    answerAll(QMessageBox::Ok);
    p.window->navigator().BackKey();

    // A complaint with no mail program: the address to write to.
    p.window->navigator().MenuItemClick(7);
    QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 5000);
    QVERIFY(openBoxes().first()->text().endsWith(p.services->config().dispatch(1).email));
    answerAll(QMessageBox::Ok);
}

// Privacy declined at the first start: the app says why it waits and how to read the policy again.
void TestJourneys::privacyDeclined(Passenger &p)
{
    p.open();
    QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 10000);
    QVERIFY(openBoxes().first()->text().startsWith(p.tr("Politica de confidențialitate", "Privacy policy")));
    answerAll(QMessageBox::No);
    const QString why = p.tr("Fără acordul dumneavoastră cu politica de confidențialitate aplicația nu poate comanda "
                             "un TAXI. Apăsați oricare buton pentru a citi din nou politica.",
                             "Without your agreement to the privacy policy the app cannot order a TAXI. Press any "
                             "button to read the policy again.");
    QCOMPARE(p.notice(), why);
    QCOMPARE(p.info(), why);
    p.shot("declined");
}

QTEST_MAIN(TestJourneys)
#include "tst_journeys.moc"
