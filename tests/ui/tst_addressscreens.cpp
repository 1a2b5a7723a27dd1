/*
 * Tests the saved-address screens of the real window: the address list with its headers and
 * callout, the edit screen opened from the information bar, the map markers kept for each saved
 * address, and the question shown when location is refused. Each test builds its own Fixture, so
 * no state carries over between tests. Fixture marks the internet as present and starts the start
 * sequence, then adds records through SavedAddresses::add and reads them back as street lists. The
 * list is driven by the id each row keeps at Qt::UserRole + 1: the headers are -1 and -2,
 * favourites count up from 1 and other addresses from 101.
 */
#include "../location/FakeLocation.h"
#include "../session/SessionTestProbe.h"
#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/Texts.h"
#include "core/Translate.h"
#include "location/LocationService.h"
#include "location/SavedAddresses.h"
#include "net/WorkerThread.h"
#include "ui/StartSequence.h"
#include "ui/TaxiClient.h"
#include "ui/WindowNavigator.h"
#include "ui/frame/Navigation.h"
#include "ui/map/AddressMarkers.h"
#include "ui/map/MapController.h"
#include "ui/map/MapWidget.h"
#include "ui/screens/map/MapScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "WindowFixture.h"

using namespace taxi;
using namespace taxi::test;
using location::SavedAddresses;

namespace {

// Fills only street, number and landmark; every other field of the pickup address keeps its
// default.
location::PickupAddress Address(const QString &street, const QString &number = {}, const QString &landmark = {})
{
    location::PickupAddress a;
    a.street = street;
    a.number = number;
    a.landmark = landmark;
    return a;
}

// Points 1 km apart along a street, so that no two addresses are duplicates or snap together.
double LatOf(int n)
{
    // Worked values: LatOf(1) is 45.61, LatOf(5) is 45.65 and LatOf(70) is 46.30. Tests compare
    // stored and marker latitudes against this same function, so changing the step changes no
    // expected result.
    return 45.60 + n * 0.01;
}
// One longitude is shared by every point, so addresses differ only by latitude.
constexpr double Lon = 25.59;

// The real window over its own documents folder, connected (the probe's verdict set), with
// instant animations.
AppSettings InLanguage(int language)
{
    // Settings that differ from the defaults only in their language.
    AppSettings settings;
    settings.language = language;
    return settings;
}

struct Fixture : WindowFixture {
    // English by default, which the expected English texts in most tests rely on.
    explicit Fixture(int language = LanguageEnglish)
        : WindowFixture(InLanguage(language))
    {
    }

    TTaxiClient &open()
    {
        // The window opens with openWindow's default arguments.
        openWindow();
        // Connecting begins once the internet is known: the information bar answers taps.
        SessionTestProbe::state(services->session()).InternetState.ExistInternet = true;
        // The start sequence's timer step is run once by hand rather than waited for.
        window->startSequence().TMStartTimer();
        // Only warns: tests that need a connecting window fail later on their own checks.
        if (!window->isConnecting())
            qWarning("not connecting");
        return *window;
    }

    SavedAddresses &saved() { return services->savedAddresses(); }
    QListWidget *list() const { return child<QListWidget>("ListViewAdrese"); }
    // Fields are EdAdr1, EdAdr2 and so on; the tests use 1 as the street, 2 as the number, 5 as
    // the landmark and 6 as the observations.
    QLineEdit *field(int n) const { return child<QLineEdit>(qPrintable(QStringLiteral("EdAdr%1").arg(n))); }
    QAbstractButton *button(const char *name) const { return child<QAbstractButton>(name); }

    // Stores "Street n" with number n at LatOf(n); any result other than Done only prints a
    // warning.
    void addSaved(bool favorite, int n)
    {
        const QString record =
            location::AddressRecord(Address(QStringLiteral("Street %1").arg(n), QString::number(n)), LatOf(n), Lon);
        if (saved().add(favorite, record) != SavedAddresses::Result::Done)
            qWarning("could not add");
    }
    // Streets in stored order, from the favourites or the other addresses.
    QStringList streets(bool favorite)
    {
        QStringList out;
        for (const location::SavedAddress &a : favorite ? saved().favorites() : saved().others())
            out << a.address.street;
        return out;
    }
    // The identifiers of the list's entries, headers included.
    QList<int> listIds() const
    {
        // A row with no id stored gives 0 through toInt.
        QList<int> ids;
        for (int row = 0; row < list()->count(); ++row)
            ids << list()->item(row)->data(Qt::UserRole + 1).toInt();
        return ids;
    }
    // Returns the first row with that id, or nullptr when none has it.
    QListWidgetItem *entry(int id) const
    {
        for (int row = 0; row < list()->count(); ++row) {
            if (list()->item(row)->data(Qt::UserRole + 1).toInt() == id)
                return list()->item(row);
        }
        return nullptr;
    }
    // A tap on an entry of the list (press and release on it).
    void tap(int id)
    {
        // Fails the check with the missing id in its message.
        QListWidgetItem *item = entry(id);
        QVERIFY2(item, qPrintable(QString::number(id)));
        // Scrolling first keeps the row's rectangle inside the viewport, so the click at its
        // centre lands on that row.
        list()->scrollToItem(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(item).center());
    }
    void tapInfoBar()
    {
        // Only a release event is sent, at (5, 5) inside the bar, with no press before it; the
        // tests expect the bar to react to the release alone.
        QWidget *info = child<QWidget>("LayoutInfo");
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), info->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(info, &release);
    }
    void setPickup(int n, const location::PickupAddress &address)
    {
        // The point is moved before the address is set; the address's street is also the text
        // passed with it.
        services->pickup().moveTo(LatOf(n), Lon);
        services->pickup().setAddress(address, address.street);
    }
    QString infoText() const { return child<QLabel>("LInfo")->text(); }
};

} // namespace

class TestAddressScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void infoBarTapAddsEditsAndDeletes();
    void deletingInTheMiddleRenumbersListAndMarkers();
    void moveAndFullListRefusals();
    void deleteKeyEditModeDeletesTheTickedOnes();
    void showAndEditFromTheCallout();
    void damagedLineIsNotListed();
    void savingSettingsClearsRouteLinesAndPoints();
    void refusedLocationAsksToOpenTheSettings();
    void refusedLocationWithoutSettingsProgram();
    void screensSpeakBothLanguages_data();
    void screensSpeakBothLanguages();
};

void TestAddressScreens::infoBarTapAddsEditsAndDeletes()
{
    Fixture f;
    TTaxiClient &w = f.open();
    // Pickup at LatOf(1) with street and number but no saved entry, so the edit screen offers to
    // add.
    f.setPickup(1, Address(QStringLiteral("Strada Lungă"), QStringLiteral("12")));

    // A tap on the bar opens the edit screen filled from the pickup address.
    f.tapInfoBar();
    QCOMPARE(w.currentTab(), int(nav::TabAddressEdit));
    QCOMPARE(f.field(1)->text(), QStringLiteral("Strada Lungă"));
    QCOMPARE(f.field(2)->text(), QStringLiteral("12"));
    QCOMPARE(f.button("RAdr1")->text(), QStringLiteral("Add to \"Favorite addresses\""));
    QCOMPARE(f.button("RAdr2")->text(), QStringLiteral("Add to \"Other addresses\""));
    // Enter moves on to the next field.
    f.field(1)->setFocus();
    QTest::keyClick(f.field(1), Qt::Key_Return);
    QVERIFY(f.field(2)->hasFocus());
    f.field(5)->setText(QStringLiteral("Poarta verde"));
    // The first button adds to the favourites and returns to the map; the new favourite gets id 1
    // and becomes the selection.
    f.button("RAdr1")->click();
    QCOMPARE(w.currentTab(), int(nav::TabMap));
    QCOMPARE(f.streets(true), QStringList{QStringLiteral("Strada Lungă")});
    QCOMPARE(f.saved().favorites().at(0).address.landmark, QStringLiteral("Poarta verde"));
    QCOMPARE(f.saved().favorites().at(0).lat, LatOf(1));
    QCOMPARE(f.saved().selectedId(), 1);
    // The bar shows street, "No." with the number and "Landmark:" with the landmark.
    QCOMPARE(f.infoText(), QStringLiteral("Strada Lungă No. 12 Landmark: Poarta verde"));

    // The selected saved address is edited in place.
    f.tapInfoBar();
    QCOMPARE(f.button("RAdr1")->text(), QStringLiteral("Edit address"));
    QCOMPARE(f.button("RAdr2")->text(), QStringLiteral("Delete address"));
    QCOMPARE(f.field(5)->text(), QStringLiteral("Poarta verde"));
    f.field(2)->setText(QStringLiteral("14"));
    f.button("RAdr1")->click();
    QCOMPARE(f.saved().favorites().size(), 1);
    QCOMPARE(f.saved().favorites().at(0).address.number, QStringLiteral("14"));

    // ... and deleted: the selection and the information bar go.
    f.tapInfoBar();
    // Deleting clears the selection and the pickup street, which empties the bar.
    f.button("RAdr2")->click();
    QCOMPARE(w.currentTab(), int(nav::TabMap));
    QVERIFY(f.saved().favorites().isEmpty());
    QVERIFY(!f.saved().hasSelection());
    QVERIFY(f.services->pickup().address().street.isEmpty());

    // Without a selection the second button adds to the other addresses.
    f.setPickup(2, Address(QStringLiteral("Bulevardul Nou")));
    f.tapInfoBar();
    f.button("RAdr2")->click();
    QCOMPARE(f.streets(false), QStringList{QStringLiteral("Bulevardul Nou")});
    // The first other address gets id 101, which becomes the selection.
    QCOMPARE(f.saved().selectedId(), 101);

    // Without a point nothing is written, and the screen still returns to the map.
    f.services->pickup().moveTo(360, 360);
    f.tapInfoBar();
    f.field(1)->setText(QStringLiteral("Nowhere"));
    f.button("RAdr1")->click();
    QCOMPARE(w.currentTab(), int(nav::TabMap));
    QCOMPARE(f.saved().others().size(), 1);
}

void TestAddressScreens::deletingInTheMiddleRenumbersListAndMarkers()
{
    Fixture f;
    // Five favourites (ids 1 to 5) and two other addresses (ids 101 and 102).
    TTaxiClient &w = f.open();
    for (int n = 1; n <= 5; ++n)
        f.addSaved(true, n);
    f.addSaved(false, 6);
    f.addSaved(false, 7);
    // Favourite 5 is the pickup address: its marker shows.
    QVERIFY(f.services->location().showSavedAddress(5));
    w.navigator().MenuItemClick(3);
    QCOMPARE(w.currentTab(), int(nav::TabAddressList));
    // Row order: header -1, favourites 1 to 5, header -2, others 101 and 102.
    QCOMPARE(f.listIds(), (QList<int>{-1, 1, 2, 3, 4, 5, -2, 101, 102}));
    QCOMPARE(f.list()->item(0)->text(), QStringLiteral("Favorite addresses"));
    QCOMPARE(f.list()->item(6)->text(), QStringLiteral("Other addresses"));
    QCOMPARE(f.entry(3)->text(), QStringLiteral("Street 3 No. 3"));

    // Every saved address has its hidden marker.
    AddressMarkers &markers = w.mapController().addressMarkers();
    map::MapWidget *map = w.mapScreen()->mapWidget();
    // One marker per saved address: 7 here, of which only the shown one (id 5) is visible; none
    // cluster and all take clicks.
    QCOMPARE(markers.ids().size(), 7);
    QCOMPARE(markers.shownId(), 5);
    for (const int id : markers.ids()) {
        const map::MapMarker *m = map->Marker(markers.markerOf(id));
        QVERIFY(m && m->visible == (id == 5) && !m->clusterable && m->clickable);
        QCOMPARE(m->description, QStringLiteral("[0]ADDRESS[1]"));
    }

    // By keyboard: Enter on an entry opens its callout.
    f.list()->setFocus();
    // By keyboard, Enter on row 101 opens the callout, whose move button then offers the
    // favourites.
    f.list()->setCurrentItem(f.entry(101));
    QTest::keyClick(f.list(), Qt::Key_Return);
    QVERIFY(f.child<QWidget>("CallOutAdrese")->isVisible());
    QCOMPARE(f.button("ButonMutaAdresa")->text(), QStringLiteral("Move to favorite address"));
    // A header opens nothing (a touch on the list closes the callout); an address opens it.
    f.tap(-1);
    QVERIFY(!f.child<QWidget>("CallOutAdrese")->isVisible());
    f.tap(3);
    QVERIFY(f.child<QWidget>("CallOutAdrese")->isVisible());
    QCOMPARE(f.button("ButonMutaAdresa")->text(), QStringLiteral("Move to other address"));
    // The delete button closes the callout and asks first; the box's default button is No, so
    // Enter would keep the address.
    f.button("ButonStergeAdresa")->click();
    QVERIFY(!f.child<QWidget>("CallOutAdrese")->isVisible());
    // Deleting asks first, and Enter keeps the address.
    QCOMPARE(test::openBoxes().size(), 1);
    QCOMPARE(test::openBoxes().first()->defaultButton(), test::openBoxes().first()->button(QMessageBox::No));
    test::answerAll(QMessageBox::Yes);

    QCOMPARE(f.streets(true), (QStringList{QStringLiteral("Street 1"), QStringLiteral("Street 2"),
                                           QStringLiteral("Street 4"), QStringLiteral("Street 5")}));
    // Deleting id 3 renumbers the favourites after it: Street 4 becomes id 3 and Street 5 becomes
    // id 4, while the others keep 101 and 102.
    QCOMPARE(f.listIds(), (QList<int>{-1, 1, 2, 3, 4, -2, 101, 102}));
    QCOMPARE(f.entry(3)->text(), QStringLiteral("Street 4 No. 4"));
    QCOMPARE(f.entry(101)->text(), QStringLiteral("Street 6 No. 6"));
    // Six markers remain; the marker for id 3 now sits at LatOf(4), and id 5 has no marker (-1).
    QCOMPARE(markers.ids().size(), 6);
    QCOMPARE(map->Marker(markers.markerOf(3))->position.lat, LatOf(4));
    QCOMPARE(map->Marker(markers.markerOf(101))->position.lat, LatOf(6));
    QCOMPARE(markers.markerOf(5), -1);
    // The shown address moved up a row and keeps its marker.
    QCOMPARE(f.saved().selectedId(), 4);
    QCOMPARE(markers.shownId(), 4);
    QVERIFY(map->Marker(markers.markerOf(4))->visible);
    QCOMPARE(map->Marker(markers.markerOf(4))->position.lat, LatOf(5));
}

void TestAddressScreens::moveAndFullListRefusals()
{
    Fixture f;
    // Fills the favourites up to MaxSavedAddresses; the counts 49 and 50 below expect that limit
    // to be 50.
    TTaxiClient &w = f.open();
    for (int n = 1; n <= location::MaxSavedAddresses; ++n)
        f.addSaved(true, n);
    f.addSaved(false, 60);
    const QString favoritesBefore = f.streets(true).join(u'|');
    w.navigator().MenuItemClick(3);

    // Into a full favourites list: refused, told, nothing changes.
    f.tap(101);
    QCOMPARE(f.button("ButonMutaAdresa")->text(), QStringLiteral("Move to favorite address"));
    f.button("ButonMutaAdresa")->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxText(), QStringLiteral("The list is full, delete an address first."), 2000);
    // answerAll presses OK wherever the box has no No button.
    answerAll(QMessageBox::No);
    QCOMPARE(f.streets(true).join(u'|'), favoritesBefore);
    QCOMPARE(f.streets(false), QStringList{QStringLiteral("Street 60")});

    // A favourite moves to the end of the other addresses.
    f.tap(2);
    f.button("ButonMutaAdresa")->click();
    QCOMPARE(f.streets(false), (QStringList{QStringLiteral("Street 60"), QStringLiteral("Street 2")}));
    QCOMPARE(f.saved().favorites().size(), 49);
    QCOMPARE(f.entry(102)->text(), QStringLiteral("Street 2 No. 2"));
    QCOMPARE(f.entry(2)->text(), QStringLiteral("Street 3 No. 3"));

    // The edit screen's addition to a full list is refused the same way; the screen stays.
    f.addSaved(true, 2);
    QCOMPARE(f.saved().favorites().size(), 50);
    // Without a selection the first button of the edit screen adds rather than edits.
    f.saved().clearSelection();
    f.setPickup(70, Address(QStringLiteral("Strada Plină")));
    f.tapInfoBar();
    f.button("RAdr1")->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxText(), QStringLiteral("The list is full, delete an address first."), 2000);
    answerAll(QMessageBox::No);
    // After the refusal the edit screen stays open and nothing is added.
    QCOMPARE(w.currentTab(), int(nav::TabAddressEdit));
    QVERIFY(!f.streets(true).contains(QStringLiteral("Strada Plină")));
    QCOMPARE(f.saved().favorites().size(), 50);
    // The other list still has room.
    f.button("RAdr2")->click();
    QCOMPARE(w.currentTab(), int(nav::TabMap));
    QCOMPARE(f.streets(false).last(), QStringLiteral("Strada Plină"));
}

void TestAddressScreens::deleteKeyEditModeDeletesTheTickedOnes()
{
    Fixture f;
    // Five favourites and one other address; Delete on the list enters edit mode.
    TTaxiClient &w = f.open();
    for (int n = 1; n <= 5; ++n)
        f.addSaved(true, n);
    f.addSaved(false, 6);
    w.navigator().MenuItemClick(3);
    f.list()->setFocus();
    QTest::keyClick(f.list(), Qt::Key_Delete);
    // In edit mode address rows can be ticked and headers cannot.
    QVERIFY(f.entry(2)->flags() & Qt::ItemIsUserCheckable);
    QVERIFY(!(f.entry(-1)->flags() & Qt::ItemIsUserCheckable));
    // In edit mode a tap ticks, it opens no callout.
    f.tap(1);
    QVERIFY(!f.child<QWidget>("CallOutAdrese")->isVisible());
    f.entry(1)->setCheckState(Qt::Unchecked);
    f.entry(2)->setCheckState(Qt::Checked);
    f.entry(5)->setCheckState(Qt::Checked);
    f.entry(101)->setCheckState(Qt::Checked);
    // Delete again asks, and Yes deletes the ticked rows: favourites 1, 3 and 4 stay and are
    // renumbered 1 to 3, the others become empty, and edit mode ends.
    QTest::keyClick(f.list(), Qt::Key_Delete);
    test::answerAll(QMessageBox::Yes);
    QCOMPARE(f.streets(true),
             (QStringList{QStringLiteral("Street 1"), QStringLiteral("Street 3"), QStringLiteral("Street 4")}));
    QVERIFY(f.saved().others().isEmpty());
    QCOMPARE(f.listIds(), (QList<int>{-1, 1, 2, 3}));
    QVERIFY(!(f.entry(2)->flags() & Qt::ItemIsUserCheckable));

    // Nothing ticked: the second Delete only leaves edit mode.
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QCOMPARE(f.saved().favorites().size(), 3);
    QVERIFY(!(f.entry(1)->flags() & Qt::ItemIsUserCheckable));
}

void TestAddressScreens::showAndEditFromTheCallout()
{
    Fixture f;
    TTaxiClient &w = f.open();
    for (int n = 1; n <= 3; ++n)
        f.addSaved(true, n);
    // The last added favourite is selected, so the selection is cleared before showing another
    // one.
    f.saved().clearSelection();
    w.navigator().MenuItemClick(3);
    f.tap(2);
    // Show moves the pickup to that address, selects it and makes its marker the only visible one.
    f.button("ButonArataAdresa")->click();
    QCOMPARE(w.currentTab(), int(nav::TabMap));
    QCOMPARE(f.services->pickup().lat(), LatOf(2));
    QCOMPARE(f.saved().selectedId(), 2);
    QCOMPARE(f.infoText(), QStringLiteral("Street 2 No. 2"));
    AddressMarkers &markers = w.mapController().addressMarkers();
    QCOMPARE(markers.shownId(), 2);
    QVERIFY(w.mapScreen()->mapWidget()->Marker(markers.markerOf(2))->visible);
    QVERIFY(!w.mapScreen()->mapWidget()->Marker(markers.markerOf(1))->visible);

    w.navigator().MenuItemClick(3);
    f.tap(3);
    // Edit from the callout opens the edit screen for that entry; field 6 is the observations,
    // stored on the third favourite at index 2.
    f.button("ButonEditeazaAdresa")->click();
    QCOMPARE(w.currentTab(), int(nav::TabAddressEdit));
    QCOMPARE(f.field(1)->text(), QStringLiteral("Street 3"));
    QCOMPARE(f.button("RAdr1")->text(), QStringLiteral("Edit address"));
    f.field(6)->setText(QStringLiteral("ring twice"));
    f.button("RAdr1")->click();
    QCOMPARE(f.saved().favorites().at(2).address.observations, QStringLiteral("ring twice"));
    QCOMPARE(f.saved().favorites().size(), 3);
    // After the edit the edited address becomes the shown one.
    QCOMPARE(markers.shownId(), 3);

    // The back key closes the callout first; the left button leaves the list for the map.
    w.navigator().MenuItemClick(3);
    f.tap(1);
    QVERIFY(f.child<QWidget>("CallOutAdrese")->isVisible());
    // The back key closes an open callout and stays on the list; the tool bar's left button leaves
    // the list for the map.
    w.navigator().BackKey();
    QVERIFY(!f.child<QWidget>("CallOutAdrese")->isVisible());
    QCOMPARE(w.currentTab(), int(nav::TabAddressList));
    w.navigator().RTButon1Click();
    QCOMPARE(w.currentTab(), int(nav::TabMap));
}

void TestAddressScreens::damagedLineIsNotListed()
{
    // A damaged line of the file is no entry: the entries around it keep their numbers and
    // markers, and a text that is no address record is never stored.
    Fixture f;
    TTaxiClient &w = f.open();
    // A raw line without fields is appended to the favourites file between two valid records.
    f.addSaved(true, 1);
    QFile file(f.saved().favoritesPath());
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.write("no fields at all\n") > 0);
    file.close();
    f.addSaved(true, 3);
    w.navigator().MenuItemClick(3);
    // The damaged line gets no row: the record after it is listed as id 2 and still has a marker.
    QCOMPARE(f.listIds(), (QList<int>{-1, 1, 2}));
    QVERIFY(w.mapController().addressMarkers().markerOf(2) != -1);
    // add rejects a text that is not an address record, and the count stays at two.
    QCOMPARE(f.saved().add(true, QStringLiteral("no fields at all")), SavedAddresses::Result::Failed);
    QCOMPARE(f.saved().favorites().size(), 2);
}

void TestAddressScreens::savingSettingsClearsRouteLinesAndPoints()
{
    Fixture f;
    TTaxiClient &w = f.open();
    map::MapWidget *map = w.mapScreen()->mapWidget();
    // One route line and one point are put on the map before the settings are saved.
    map->AddLine({{45.6, 25.5}, {45.7, 25.6}}, Qt::blue, 4, 0.6);
    map->AddPoint(45.6, 25.5, Qt::red);
    w.navigator().ShowScreenSettings(true);
    QCOMPARE(w.currentTab(), int(nav::TabSettings));
    // Saving the settings returns to the map and leaves no line or point on it.
    w.navigator().RTButon3Click();
    QCOMPARE(w.currentTab(), int(nav::TabMap));
    QCOMPARE(map->LineCount(), 0);
    QCOMPARE(map->PointCount(), 0);
}

void TestAddressScreens::refusedLocationAsksToOpenTheSettings()
{
    Fixture f;
    TTaxiClient &w = f.open();
    // A fake position source stands in for location; the opener lambda counts its calls and
    // returns what `opens` holds at that moment.
    location::FakePositionSource source;
    w.services().location().setPositionSource(&source);
    int opened = 0;
    bool opens = false;
    w.mapController().setLocationSettingsOpener([&] {
        ++opened;
        return opens;
    });
    // The expected box text is the English translation of the location-disabled message.
    const QString warning = GetTranslate(LanguageEnglish, texts::LocationDisabled);

    // Refused: a Yes/No question; Yes opens the desktop's location settings.
    source.deny();
    QTRY_COMPARE_WITH_TIMEOUT(boxText(), warning, 2000);
    opens = true;
    // Yes calls the opener once; because it returns true, the information bar does not show the
    // warning.
    answerAll(QMessageBox::Yes);
    QCOMPARE(opened, 1);
    QVERIFY(f.child<QLabel>("LInfo")->text() != warning);

    // Asked once per run.
    source.deny();
    // A second refusal in the same run brings no box within 50 ms.
    QTest::qWait(50);
    QVERIFY(openBoxes().isEmpty());
    // The service is given nullptr before the local source is destroyed at the end of the test.
    f.services->location().setPositionSource(nullptr);
}

void TestAddressScreens::refusedLocationWithoutSettingsProgram()
{
    Fixture f;
    TTaxiClient &w = f.open();
    location::FakePositionSource source;
    w.services().location().setPositionSource(&source);
    // An opener that always returns false: after Yes the warning shows in the information bar
    // instead.
    w.mapController().setLocationSettingsOpener([] { return false; });
    const QString warning = GetTranslate(LanguageEnglish, texts::LocationDisabled);
    source.deny();
    QTRY_COMPARE_WITH_TIMEOUT(boxText(), warning, 2000);
    answerAll(QMessageBox::Yes);
    QCOMPARE(f.child<QLabel>("LInfo")->text(), warning);
    f.services->location().setPositionSource(nullptr);
}

void TestAddressScreens::screensSpeakBothLanguages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("street");
    // Each row gives the language, the expected list header and the edit screen's street label.
    QTest::newRow("ro") << LanguageRomanian << QStringLiteral("Adrese favorite") << QStringLiteral("Strada");
    QTest::newRow("en") << LanguageEnglish << QStringLiteral("Favorite addresses") << QStringLiteral("Street");
}

void TestAddressScreens::screensSpeakBothLanguages()
{
    QFETCH(int, language);
    QFETCH(QString, header);
    QFETCH(QString, street);
    Fixture f(language);
    TTaxiClient &w = f.open();
    f.addSaved(true, 1);
    f.addSaved(true, 2);
    // A third address goes to the others, so it gets id 101, which is tapped below to open its
    // callout.
    f.saved().add(false, location::AddressRecord(
                             Address(QStringLiteral("Calea Nouă"), QStringLiteral("7"), QStringLiteral("lângă parc")),
                             LatOf(3), Lon));
    w.navigator().MenuItemClick(3);
    QCOMPARE(f.list()->item(0)->text(), header);
    f.tap(101);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // Saves a screenshot under /tmp named with the row tag; a failed save fails the test.
    QVERIFY(w.grab().save(QStringLiteral("/tmp/addresses-list-%1.png").arg(tag)));

    // Every control a passenger can operate has a name in the language shown.
    const auto checkNames = [&](QWidget *screen) {
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>())
            QVERIFY2(!b->accessibleName().isEmpty() && b->accessibleName() == b->text(), qPrintable(b->objectName()));
        for (QLineEdit *e : screen->findChildren<QLineEdit *>())
            QVERIFY2(!e->accessibleName().isEmpty(), qPrintable(e->objectName()));
    };
    checkNames(f.child<QWidget>("TabAddressList"));
    QVERIFY(!f.list()->accessibleName().isEmpty());
    // Edit mode: check boxes and the hint above the list.
    f.list()->setFocus();
    // Delete enters edit mode; with an entry ticked the hint label above the list shows, and after
    // unticking, Delete leaves edit mode and hides it.
    QTest::keyClick(f.list(), Qt::Key_Delete);
    f.entry(2)->setCheckState(Qt::Checked);
    QVERIFY(f.child<QLabel>("LEditareAdrese")->isVisible());
    QVERIFY(w.grab().save(QStringLiteral("/tmp/addresses-editmode-%1.png").arg(tag)));
    f.entry(2)->setCheckState(Qt::Unchecked);
    QTest::keyClick(f.list(), Qt::Key_Delete);
    QVERIFY(!f.child<QLabel>("LEditareAdrese")->isVisible());

    // Pickup at LatOf(3) with the same street as the saved other address, then the bar opens the
    // edit screen.
    f.setPickup(3, Address(QStringLiteral("Calea Nouă"), QStringLiteral("7")));
    f.tapInfoBar();
    QCOMPARE(w.currentTab(), int(nav::TabAddressEdit));
    QCOMPARE(f.child<QLabel>("LAdr1")->text(), street);
    // The street field's accessible name matches its label in the row's language.
    QCOMPARE(f.field(1)->accessibleName(), street);
    checkNames(f.child<QWidget>("LayoutEditareAdresa"));
    // The fields sit in their rows and the buttons inside the screen.
    QWidget *edit = f.child<QWidget>("LayoutEditareAdresa");
    // Layout: fields 2 and 4 share a row with 2 left of 3, fields 5 and 6 share a row, field 6 is
    // above the first button, and the two buttons are stacked with the second inside the screen's
    // height.
    QCOMPARE(f.field(2)->y(), f.field(4)->y());
    QVERIFY(f.field(2)->geometry().right() < f.field(3)->x());
    QCOMPARE(f.field(5)->y(), f.field(6)->y());
    QVERIFY(f.button("RAdr1")->geometry().bottom() < f.button("RAdr2")->y());
    QVERIFY(f.button("RAdr2")->geometry().bottom() <= edit->height());
    QVERIFY(f.field(6)->geometry().bottom() < f.button("RAdr1")->y());
    QVERIFY(w.grab().save(QStringLiteral("/tmp/addresses-edit-%1.png").arg(tag)));
}

// QTEST_MAIN creates the application object and runs every private slot in declaration order.
QTEST_MAIN(TestAddressScreens)
#include "tst_addressscreens.moc"
