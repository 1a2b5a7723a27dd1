// The parsers of every address and route provider on recorded answers, and on hostile bodies.

#include "location/Geocoders.h"
#include "location/RouteParsers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace taxi;
using namespace taxi::location;

namespace {

// Reads a recorded answer from the test data directory as UTF-8. A missing file ends the whole run
// through qFatal, so no row can quietly parse an empty body as if the provider had sent nothing.
QString fixture(const QString &name)
{
    QFile file(QStringLiteral(TAXI_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

// A value that could break a record or a message: a tag, message framing, a control character.
bool unsafe(const QString &value)
{
    // The expression is built once and shared by every call. Any bracket, either framing sequence,
    // or any character below 0x20 (which covers NUL, CR and LF) marks the value as unsafe.
    static const QRegularExpression pattern(QStringLiteral(R"(\[|\]|\^E|\^C_|[\x00-\x1f])"));
    // Length counts too, so an over-long value fails even when all its characters are harmless;
    // the 5000-character street row relies on this.
    return value.contains(pattern) || value.size() > MaxValueLength;
}

} // namespace

// Each slot that has a _data twin runs once per row of that table; the other slots run once. QTest
// runs private slots as test functions in the order they are declared.
class TestGeocoders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void providers_data();
    void providers();
    void hostileBodies_data();
    void hostileBodies();
    void numberRule_data();
    void numberRule();
    void localityNote();
    void urls();
    void ipPosition_data();
    void ipPosition();
    void routes();
    void routeSummary_data();
    void routeSummary();
    void routeLinePoints();
};

// The provider column holds the Geocoder value as an int, and the rows below use 1 for the
// dispatch, 2 for Photon, 3 for Nominatim, 4 for OSRM nearest and 5 for ArcGIS. As the expected
// texts show, language 0 writes "Nr." and language 1 writes "No.".
void TestGeocoders::providers_data()
{
    QTest::addColumn<int>("provider");
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("landmark");
    QTest::addColumn<QString>("locality");
    QTest::addColumn<QString>("text");

    // This is the point the Photon fixtures were recorded around; the rows that shift it test the
    // distance limit.
    const double lat = 45.6427203;
    const double lon = 25.5889131;
    // Photon: the street prefix goes; the name is the landmark when there is a street, the
    // street when there is none; a match 50 m away or more is no address.
    QTest::newRow("photon house") << 2 << "photon_house.json" << lat << lon << 0 << "Michael Weiss"
                                  << "12"
                                  << ""
                                  << "Brașov"
                                  << "Michael Weiss Nr. 12";
    // 0.00044 degrees of latitude is about 0.00044 × 111 km ≈ 48.9 m, just inside the limit, so
    // the address is kept. Switching to language 1 changes only "Nr." to "No.".
    QTest::newRow("photon 48.9 m") << 2 << "photon_house.json" << lat + 0.00044 << lon << 1 << "Michael Weiss"
                                   << "12"
                                   << ""
                                   << "Brașov"
                                   << "Michael Weiss No. 12";
    // 0.00046 degrees is about 51 m, past the limit, so every field and the composed text come
    // back empty.
    QTest::newRow("photon 51 m") << 2 << "photon_house.json" << lat + 0.00046 << lon << 1 << ""
                                 << ""
                                 << ""
                                 << ""
                                 << "";
    // When the match has both a street and a name, the name goes to the landmark and the composed
    // text shows it in parentheses after the number.
    QTest::newRow("photon named") << 2 << "photon_named.json" << 45.64255 << 25.58845 << 0 << "Republicii"
                                  << "Bloc A"
                                  << "Banca Transilvania"
                                  << "Pădureni"
                                  << "Republicii Nr. Bloc A (Banca Transilvania)";
    QTest::newRow("photon street") << 2 << "photon_street_only.json" << 45.6426 << 25.5886 << 0 << "Republicii"
                                   << ""
                                   << ""
                                   << "Brașov"
                                   << "Republicii";
    QTest::newRow("photon nothing") << 2 << "photon_empty.json" << lat << lon << 0 << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "";
    // Nominatim: the name outranks the bank; a bus stop reads "În stația"; no distance limit.
    QTest::newRow("nominatim house") << 3 << "nominatim_house.xml" << 0.0 << 0.0 << 0 << "Michael Weiss"
                                     << "12-14"
                                     << ""
                                     << "Brașov"
                                     << "Michael Weiss Nr. 12-14";
    // The fixture carries both a name and a bank. The name takes the landmark slot, and here the
    // six-character value stays in the number field.
    QTest::newRow("nominatim name over bank") << 3 << "nominatim_bank_name.xml" << 0.0 << 0.0 << 0 << "Republicii"
                                              << "123456"
                                              << "Sucursala Centru"
                                              << "Brașov"
                                              << "Republicii Nr. 123456 (Sucursala Centru)";
    // A bus stop's landmark gets a prefix that depends on the language: "În stația" for 0 here,
    // and "On bus station" for 1 in the next row, parsed from the same file.
    QTest::newRow("nominatim bus stop ro") << 3 << "nominatim_bus_stop.xml" << 0.0 << 0.0 << 0 << "Bulevardul Eroilor"
                                           << ""
                                           << "În stația Livada Poștei"
                                           << "Brașov"
                                           << "Bulevardul Eroilor (În stația Livada Poștei)";
    QTest::newRow("nominatim bus stop en") << 3 << "nominatim_bus_stop.xml" << 0.0 << 0.0 << 1 << "Bulevardul Eroilor"
                                           << ""
                                           << "On bus station Livada Poștei"
                                           << "Brașov"
                                           << "Bulevardul Eroilor (On bus station Livada Poștei)";
    // An error document gives empty fields rather than a failed test.
    QTest::newRow("nominatim error") << 3 << "nominatim_error.xml" << 0.0 << 0.0 << 0 << ""
                                     << ""
                                     << ""
                                     << ""
                                     << "";
    // OSRM nearest: the first waypoint with a name; only the street.
    QTest::newRow("osrm first named") << 4 << "osrm_nearest.json" << 0.0 << 0.0 << 0 << "Michael Weiss"
                                      << ""
                                      << ""
                                      << ""
                                      << "Michael Weiss";
    // When no waypoint carries a name, the OSRM parse gives nothing at all.
    QTest::newRow("osrm no name") << 4 << "osrm_nearest_noname.json" << 0.0 << 0.0 << 0 << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "";
    // ArcGIS: the address line without its number.
    QTest::newRow("arcgis house") << 5 << "arcgis_house.json" << 0.0 << 0.0 << 0 << "Morii"
                                  << "12"
                                  << ""
                                  << "Brașov"
                                  << "Morii Nr. 12";
    // A street-only ArcGIS match has no number, so the text is the bare street. The locality is
    // filled in but does not appear in the text.
    QTest::newRow("arcgis street") << 5 << "arcgis_street.json" << 0.0 << 0.0 << 1 << "Bulevardul Eroilor"
                                   << ""
                                   << ""
                                   << "Velmoră"
                                   << "Bulevardul Eroilor";
    // An ArcGIS error body empties every field, as the Nominatim error does.
    QTest::newRow("arcgis error") << 5 << "arcgis_error.json" << 0.0 << 0.0 << 0 << ""
                                  << ""
                                  << ""
                                  << ""
                                  << "";
    // The dispatch: "0 RP. X" makes X the landmark and no number; block and entrance in the text.
    QTest::newRow("dispatch RP") << 1 << "dispatch_rp.txt" << 0.0 << 0.0 << 0 << "Strada Lungă"
                                 << ""
                                 << "Piata Noua"
                                 << ""
                                 << "Strada Lungă (Piata Noua)";
    // Block and entrance are not compared as columns, but the composed text adds them after the
    // number as "Bl." and "Sc.".
    QTest::newRow("dispatch block") << 1 << "dispatch_block.txt" << 0.0 << 0.0 << 0 << "Strada Carpaților"
                                    << "7"
                                    << ""
                                    << ""
                                    << "Strada Carpaților Nr. 7 Bl. A4 Sc. 2";
}

// Parses the recorded body with the row's provider, point and language. It then compares the four
// address fields and the composed text with their columns by name through QTEST.
void TestGeocoders::providers()
{
    QFETCH(int, provider);
    QFETCH(QString, file);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(int, language);
    const GeocodeAnswer answer = ParseGeocodeAnswer(Geocoder(provider), fixture(file), lat, lon, language);
    QTEST(answer.address.street, "street");
    QTEST(answer.address.number, "number");
    QTEST(answer.address.landmark, "landmark");
    QTEST(answer.address.locality, "locality");
    QTEST(ComposeAddressText(answer.address, Geocoder(provider), language), "text");
    // Any answer that found a street must also carry a position, except for the dispatch rows,
    // which this check skips.
    if (answer.hasStreet() && provider != 1)
        QVERIFY(answer.hasPoint());
}

// These are bodies a provider might send instead of a real answer: nothing, an error page, cut-off
// JSON and XML, an oversized body, wrong value types, out-of-range numbers, upper-case keys, an
// over-long street, and values full of framing characters.
void TestGeocoders::hostileBodies_data()
{
    QTest::addColumn<QString>("body");
    const QString longStreet(5000, u'x');
    QTest::newRow("empty") << QString();
    QTest::newRow("html") << "<html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>";
    QTest::newRow("truncated json") << fixture(QStringLiteral("photon_house.json")).left(120);
    QTest::newRow("truncated xml") << fixture(QStringLiteral("nominatim_house.xml")).left(400);
    // Ten mebibytes of "{" is far beyond any real answer; the row passes only if no unsafe value
    // comes out of it.
    QTest::newRow("10 MB") << QString(10 * 1024 * 1024, u'{');
    // One body carries the keys of several providers at once (features, waypoints, address,
    // location), so each provider's parse meets its own part with values of the wrong type.
    QTest::newRow("wrong types")
        << R"({"features":[{"geometry":{"coordinates":"x"},"properties":{"street":7,"name":[1]}}],"waypoints":{"name":3},"address":{"Address":false},"location":{"x":"a"}})";
    // 1e400 overflows a double, and 999 and -500 lie outside the latitude and longitude ranges.
    // The point check in hostileBodies then accepts only a valid point or both coordinates equal
    // to NoCoordinate.
    QTest::newRow("huge coordinates")
        << R"({"features":[{"geometry":{"coordinates":[1e308,-1e308]},"properties":{"street":"S"}}],"waypoints":[{"name":"S","location":[999,999]}],"address":{"Address":"S 1","AddNum":"1"},"location":{"x":1e400,"y":-500}})";
    QTest::newRow("keys in capitals")
        << R"({"FEATURES":[],"WAYPOINTS":[{"NAME":"Strada Mare","LOCATION":[25.1,45.1]}],"ADDRESS":{"ADDRESS":"Strada Mare 3","ADDNUM":"3"},"LOCATION":{"X":25.1,"Y":45.1}})";
    QTest::newRow("street of 5000")
        << QStringLiteral(
               R"({"features":[{"geometry":{"coordinates":[25.5889131,45.6427203]},"properties":{"street":"%1"}}],"waypoints":[{"name":"%1","location":[25.1,45.1]}],"address":{"Address":"%1"}})")
               .arg(longStreet);
    QTest::newRow("protocol characters")
        << R"({"features":[{"geometry":{"coordinates":[25.5889131,45.6427203]},"properties":{"street":"A[1]B^E^C_X\u0000\r\n","housenumber":"[7]9","name":"]["}}],"waypoints":[{"name":"[2]^E","location":[25.1,45.1]}],"address":{"Address":"[3]x 4","AddNum":"4","City":"^C_Y"}})";
    QTest::newRow("xml with tags")
        << "<r><addressparts><road>A[1]^E</road><house_number>[2]</house_number><name>\x01</name></addressparts></r>";
    // This body is shaped like a tagged record, with nan and inf among its values.
    QTest::newRow("tagged with tags") << "[1]A^E[2][3]9[4]^C_[5][1]x[6]nan[7]inf[8]";
}

// Each body goes through all five providers in both languages, which makes ten parses per row.
void TestGeocoders::hostileBodies()
{
    QFETCH(QString, body);
    for (int provider = 1; provider <= 5; ++provider) {
        for (int language = 0; language <= 1; ++language) {
            const GeocodeAnswer a = ParseGeocodeAnswer(Geocoder(provider), body, 45.6427203, 25.5889131, language);
            // The composed text is checked as well as the six fields, so any characters added
            // during composing are covered too.
            for (const QString &value :
                 {a.address.street, a.address.number, a.address.block, a.address.entrance, a.address.landmark,
                  a.address.locality, ComposeAddressText(a.address, Geocoder(provider), language)}) {
                // QFAIL names the provider and only the first 80 characters of the bad value,
                // which keeps the 5000-character case readable.
                if (unsafe(value))
                    QFAIL(qPrintable(QStringLiteral("provider %1 returned %2").arg(provider).arg(value.left(80))));
            }
            // A parse may find a point or none, but never a half-set one: without a point, both
            // coordinates must be NoCoordinate.
            QVERIFY(a.hasPoint() || (a.lat == NoCoordinate && a.lon == NoCoordinate));
        }
    }
}

// In these rows a value with a digit stays a number. A value without a digit, or the six-character
// all-digit value, moves to the landmark and leaves the number empty.
void TestGeocoders::numberRule_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("landmark");
    QTest::newRow("12") << "12"
                        << "12"
                        << "";
    QTest::newRow("12-14") << "12-14"
                           << "12-14"
                           << "";
    QTest::newRow("no digit") << "Bloc A"
                              << ""
                              << "Bloc A";
    QTest::newRow("six characters") << "123456"
                                    << ""
                                    << "123456";
}

void TestGeocoders::numberRule()
{
    QFETCH(QString, number);
    PickupAddress a;
    a.number = number;
    // ApplyNumberRule changes the address in place; only the number is set before the call.
    ApplyNumberRule(a);
    QTEST(a.number, "kept");
    QTEST(a.landmark, "landmark");
    // The prefix match ignores case, collapses the double space and trims the end. "Stradela", a
    // longer word with the same start, is left uncut.
    QCOMPARE(StreetWithoutPrefix(QStringLiteral("strada  Morii ")), QStringLiteral("Morii"));
    QCOMPARE(StreetWithoutPrefix(QStringLiteral("Stradela Morii")), QStringLiteral("Stradela Morii"));
}

void TestGeocoders::localityNote()
{
    PickupAddress a;
    a.landmark = QStringLiteral("Gara");
    a.locality = QStringLiteral("Velmoră");
    // The home city is passed in capitals without diacritics, yet "Velmoră" still counts as the
    // home city, so only the landmark is returned.
    QCOMPARE(LandmarkWithLocality(a, QStringLiteral("VELMORA"), 0), QStringLiteral("Gara"));
    a.locality = QStringLiteral("Pădureni");
    // A different locality is appended after "Loc." in language 0 and after "Place" in language 1.
    // With no landmark, the note stands alone.
    QCOMPARE(LandmarkWithLocality(a, QStringLiteral("VELMORA"), 0), QStringLiteral("Gara Loc. Pădureni"));
    QCOMPARE(LandmarkWithLocality(a, QStringLiteral("VELMORA"), 1), QStringLiteral("Gara Place Pădureni"));
    a.landmark.clear();
    QCOMPARE(LandmarkWithLocality(a, QStringLiteral("VELMORA"), 0), QStringLiteral("Loc. Pădureni"));
}

void TestGeocoders::urls()
{
    // Reads the compiled-in service bases as a copy; changing Photon below then affects only this
    // local value.
    ServiceConfig s = DeploymentConfig::compiledIn().services;
    // The passenger's position never leaves in plain text by default.
    for (const QString &base : {s.photon, s.nominatim, s.osrmNearest, s.arcGis, s.osrmRoute, s.yours})
        QVERIFY2(base.startsWith(QLatin1String("https://")), qPrintable(base));
    // The IP look-up carries no position; the service serves its free tier on plain http only.
    QCOMPARE(s.ipApi, QStringLiteral("http://ip-api.com/json"));
    // The URL is only built and compared, never requested.
    s.photon = QStringLiteral("http://127.0.0.1:9/photon/");
    // Photon puts the longitude first and prints both coordinates with eight decimals, so 25.25
    // becomes 25.25000000. ArcGIS does the same in its location pair.
    QCOMPARE(GeocodeUrl(Geocoder::Photon, s, 45.5, 25.25),
             QStringLiteral("http://127.0.0.1:9/photon/reverse?lon=25.25000000&lat=45.50000000"));
    QCOMPARE(GeocodeUrl(Geocoder::ArcGis, s, 45.5, 25.25),
             s.arcGis + QStringLiteral("arcgis/rest/services/World/GeocodeServer/reverseGeocode?location=25.25000000,"
                                       "45.50000000&langCode=ro&outSR=&forStorage=false&f=pjson"));
    // The route URL lists lon,lat for the car, then for the pickup, in their shortest form: 25.25,
    // not 25.25000000.
    QCOMPARE(RouteUrl(RouteProvider::Osrm, s, {45.5, 25.25}, {45.6, 25.3}),
             s.osrmRoute + QStringLiteral("route/v1/driving/25.25,45.5;25.3,45.6?steps=false&annotations=false"
                                          "&geometries=geojson&alternatives=false"));
    DispatchConfig d;
    d.host = QStringLiteral("127.0.0.1");
    d.httpPort = 8080;
    // The password code between the two checked ends is not compared. Only the host, port, command
    // and the eight-decimal coordinates are fixed.
    const QString url = DispatchAddressUrl(d, 45.5, 25.25, QStringLiteral("stamp"));
    QVERIFY(url.startsWith(QLatin1String("http://127.0.0.1:8080/?Command=GetAddress&PwdCode=")));
    QVERIFY(url.endsWith(QLatin1String("&Lat=45.50000000&Lon=25.25000000")));
}

void TestGeocoders::ipPosition_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("parsed");
    // The bool column is the return value. The lat and lon columns are what the outputs hold
    // afterwards, where 0.0 means they were left untouched.
    QTest::addColumn<double>("lat"); // NoCoordinate: not a position
    QTest::addColumn<double>("lon");

    QTest::newRow("success") << fixture(QStringLiteral("ipapi.json")) << true << 45.6486 << 25.6061;
    // A body with coordinates but no status field is still accepted.
    QTest::newRow("no status") << QStringLiteral(R"({"lat":44.1,"lon":26.1})") << true << 44.1 << 26.1;
    // Latitude 91 and longitude 1e300 are out of range. The body still counts as parsed, but
    // NoCoordinate is written to both outputs.
    QTest::newRow("out of range") << QStringLiteral(R"({"lat":91,"lon":1e300})") << true << NoCoordinate
                                  << NoCoordinate;
    // A refused request (HTTP 403 from the https endpoint) reaches the parser as an empty body.
    QTest::newRow("HTTP error") << QString() << false << 0.0 << 0.0;
    QTest::newRow("reserved range") << fixture(QStringLiteral("ipapi_fail.json")) << false << 0.0 << 0.0;
    QTest::newRow("refused endpoint")
        << QStringLiteral(R"({"status":"fail","message":"SSL unavailable for this endpoint, order a key"})") << false
        << 0.0 << 0.0;
    // A fail status wins over coordinates present in the same body, so the outputs stay at 0.
    QTest::newRow("fail with coordinates")
        << QStringLiteral(R"({"status":"fail","message":"invalid query","lat":0,"lon":0})") << false << 0.0 << 0.0;
    QTest::newRow("html") << QStringLiteral("<html><body>403 Forbidden</body></html>") << false << 0.0 << 0.0;
    // A JSON array instead of an object makes the parse fail.
    QTest::newRow("not an object") << QStringLiteral("[45.6,25.6]") << false << 0.0 << 0.0;
}

void TestGeocoders::ipPosition()
{
    QFETCH(QString, body);
    QFETCH(bool, parsed);
    QFETCH(double, lat);
    QFETCH(double, lon);
    // Without a position the outputs keep what they held.
    double gotLat = 0;
    double gotLon = 0;
    // The return value is compared first, then both outputs exactly.
    QCOMPARE(ParseIpPosition(body, &gotLat, &gotLon), parsed);
    QCOMPARE(gotLat, lat);
    QCOMPARE(gotLon, lon);
}

void TestGeocoders::routes()
{
    // The car and pickup points frame the returned line in the OSRM path; the YOURS parse below
    // takes only the body.
    const LatLon car{45.6427, 25.5887};
    const LatLon pickup{45.6441, 25.5908};
    const RouteAnswer osrm = ParseOsrmRoute(fixture(QStringLiteral("osrm_route.json")), car, pickup);
    QVERIFY(osrm.ok);
    QCOMPARE(osrm.metres, 950);
    QCOMPARE(osrm.seconds, 125);
    // 125 s is 2 min 5 s, so it prints 00:02:05; under 1000 m the distance prints in whole metres.
    QCOMPARE(RouteSummaryText(osrm.metres, osrm.seconds), QStringLiteral("950 m  /  00:02:05"));
    // The path is newline-separated "lon,lat" text.
    const QStringList lines = osrm.path.split(u'\n');
    QCOMPARE(lines.size(), 6); // the car, four points of the line, the pickup point
    QCOMPARE(lines.first(), QStringLiteral("25.5887,45.6427"));
    // The second line is the first point of the OSRM line, in lon,lat order.
    QCOMPARE(lines.at(1), QStringLiteral("25.58878,45.64274"));
    QCOMPARE(lines.last(), QStringLiteral("25.5908,45.6441"));
    // A route without a segment, an empty body and JSON cut off before its closing brace all give
    // ok false.
    QVERIFY(!ParseOsrmRoute(fixture(QStringLiteral("osrm_route_nosegment.json")), car, pickup).ok);
    QVERIFY(!ParseOsrmRoute(QString(), car, pickup).ok);
    QVERIFY(!ParseOsrmRoute(QStringLiteral("{\"code\":\"Ok\""), car, pickup).ok);

    const RouteAnswer yours = ParseYoursRoute(fixture(QStringLiteral("yours_route.kml")));
    QVERIFY(yours.ok);
    QCOMPARE(yours.metres, 1235);
    QCOMPARE(yours.seconds, 205);
    // 1235 m prints with one decimal as "1.2 km", and 205 s is 00:03:25.
    QCOMPARE(RouteSummaryText(yours.metres, yours.seconds), QStringLiteral("1.2 km  /  00:03:25"));
    // The fallback here is a default-constructed LatLon.
    QCOMPARE(RouteLinePoints(yours.path, {}).size(), 4);
    QVERIFY(!ParseYoursRoute(QStringLiteral("<html>busy</html>")).ok);
    // The first 300 characters of the KML are rejected as a cut-off document.
    QVERIFY(!ParseYoursRoute(fixture(QStringLiteral("yours_route.kml")).left(300)).ok);
}

void TestGeocoders::routeSummary_data()
{
    QTest::addColumn<qint64>("metres");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // Distances under 1000 m print as whole metres, and 1000 m switches to kilometres with no
    // decimal. 12345 m prints as "12.3 km", and 3725 s = 1 h 2 min 5 s prints as 01:02:05.
    QTest::newRow("850 m") << qint64(850) << qint64(205) << "850 m  /  00:03:25";
    QTest::newRow("999 m") << qint64(999) << qint64(59) << "999 m  /  00:00:59";
    QTest::newRow("1 km") << qint64(1000) << qint64(60) << "1 km  /  00:01:00";
    QTest::newRow("12.3 km") << qint64(12345) << qint64(3725) << "12.3 km  /  01:02:05";
}

void TestGeocoders::routeSummary()
{
    QFETCH(qint64, metres);
    QFETCH(qint64, seconds);
    QTEST(RouteSummaryText(metres, seconds), "text");
}

void TestGeocoders::routeLinePoints()
{
    const LatLon fallback{45.0, 25.0};
    // A path of three well-formed lines gives an empty list.
    QVERIFY(RouteLinePoints(QStringLiteral("25.1,45.1\n25.2,45.2\n25.3,45.3"), fallback).isEmpty());
    // Here the blank line is skipped, "x,y" turns into the fallback point, and the final line is
    // not returned, which leaves three points.
    const QList<LatLon> points = RouteLinePoints(QStringLiteral("25.1,45.1\n25.2,45.2\n\nx,y\n25.4,45.4"), fallback);
    QCOMPARE(points.size(), 3); // blank skipped, the last line not drawn
    // Points come back as LatLon with latitude first, although the text is lon,lat.
    QCOMPARE(points.at(0), (LatLon{45.1, 25.1}));
    QCOMPARE(points.at(2), fallback);
}

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestGeocoders)
#include "tst_geocoders.moc"
