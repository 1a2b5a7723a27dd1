// Where the map opens and the owners of the pickup point and the device position.

#include "core/AppConstants.h"
#include "core/FixedFormats.h"
#include "core/RecordFiles.h"
#include "core/TextHelpers.h"
#include "location/PickupPoint.h"
#include "location/StartPosition.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;
using location::ReadStartPosition;

class TestLocation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startPosition();
    void pickupPointOwner();
};

void TestLocation::startPosition()
{
    QTemporaryDir dir;
    const double homeLat = 45.64265;
    const double homeLon = 25.58868;
    const QString localizare = QDir(dir.path()).filePath(QStringLiteral("Localizare.dba"));
    const QString ultima = QDir(dir.path()).filePath(QStringLiteral("UltimaAdresa.dba"));

    // Latitude stored, longitude missing, zoom 14: the last address is consulted for the
    // position and the zoom is kept; the start still ends on the home city.
    QVERIFY(SalvareFisier(localizare, QStringLiteral("[1]45.1[2][3]14[4]")));
    QVERIFY(SalvareFisier(ultima, QStringLiteral("[1]44.5[2]26.1[3]X[4]")));
    location::StartView view = ReadStartPosition(dir.path(), homeLat, homeLon, NoCoordinate, NoCoordinate);
    QCOMPARE(view.zoom, 14);
    QCOMPARE(view.lat, homeLat);
    QCOMPARE(view.lon, homeLon);
    QVERIFY(view.atHome);
    const QString rewritten = CitireFisier(ultima);
    QCOMPARE(TagField(3, rewritten), app::CityName);
    QCOMPARE(FloatOrDefault(TagField(1, rewritten), 360), homeLat);

    // A device known to be near home keeps the stored position.
    QVERIFY(SalvareFisier(localizare, QStringLiteral("[1]45.2[2]25.3[3]15[4]")));
    view = ReadStartPosition(dir.path(), homeLat, homeLon, homeLat + 0.01, homeLon);
    QCOMPARE(view.lat, 45.2);
    QCOMPARE(view.lon, 25.3);
    QCOMPARE(view.zoom, 15);
    QVERIFY(!view.atHome);

    // Nothing stored: the home city at the default zoom.
    QFile::remove(localizare);
    QFile::remove(ultima);
    view = ReadStartPosition(dir.path(), homeLat, homeLon, NoCoordinate, NoCoordinate);
    QCOMPARE(view.zoom, 16);
    QCOMPARE(view.lon, homeLon);
}

void TestLocation::pickupPointOwner()
{
    location::PickupPoint pickup;
    QVERIFY(!pickup.isValid());
    QSignalSpy moved(&pickup, &location::PickupPoint::moved);
    pickup.moveTo(45.6, 25.6);
    pickup.moveTo(45.6, 25.6); // no change, no signal
    QCOMPARE(moved.count(), 1);
    QVERIFY(pickup.isValid());
    QCOMPARE(pickup.lat(), 45.6);

    // An address belongs to its point: moving the point forgets it.
    QSignalSpy address(&pickup, &location::PickupPoint::addressChanged);
    location::PickupAddress found;
    found.street = QStringLiteral("Strada Lungă");
    found.number = QStringLiteral("12");
    pickup.setAddress(found, QStringLiteral("Strada Lungă Nr. 12"));
    QCOMPARE(pickup.address().number, QStringLiteral("12"));
    pickup.moveTo(45.7, 25.6);
    QCOMPARE(address.count(), 2);
    QVERIFY(pickup.addressText().isEmpty());
    QVERIFY(pickup.address().street.isEmpty());
}

QTEST_GUILESS_MAIN(TestLocation)
#include "tst_location.moc"
