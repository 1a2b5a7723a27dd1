// The demo city model: determinism, addresses in every answer format, routes, tiles.
#include "CityModel.h"
#include "Router.h"
#include "ServiceFormats.h"
#include "StreetTraffic.h"
#include "TileRenderer.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <limits>
#include <memory>
#include <queue>

using namespace taxi::city;
using namespace Qt::StringLiterals;

namespace {

// The model's default centre; it is the origin of the local plane, whose coordinates these tests
// give in metres.
const LatLon Centre{CityModel::DefaultLatitude, CityModel::DefaultLongitude};

// Straight-line distance in metres, measured on the model's local plane rather than on the sphere.
double metres(const CityModel &model, LatLon a, LatLon b)
{
    const Vec p = model.toLocal(a), q = model.toLocal(b);
    return std::hypot(p.x - q.x, p.y - q.y);
}

double distanceToEdge(const CityModel &model, Vec p, int edge)
{
    const Edge &e = model.edges()[size_t(edge)];
    const Vec a = model.nodes()[size_t(e.a)].p, b = model.nodes()[size_t(e.b)].p;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(a.x + dx * t - p.x, a.y + dy * t - p.y);
}

// What a reverse geocoding answer says, whatever its format.
struct Parsed {
    bool found = false;
    QString street;
    QString number;
    QString landmark;
    // Latitude and longitude of 360 lie outside any valid range, marking that no point was read.
    LatLon point{360, 360};
};

// Reads only the first feature. GeoJSON coordinates come as [longitude, latitude], hence the
// swapped indices below.
Parsed parsePhoton(const QByteArray &body)
{
    Parsed out;
    const QJsonArray features = QJsonDocument::fromJson(body).object().value(u"features"_s).toArray();
    if (features.isEmpty())
        return out;
    const QJsonObject feature = features.first().toObject();
    const QJsonObject p = feature.value(u"properties"_s).toObject();
    const QJsonArray c = feature.value(u"geometry"_s).toObject().value(u"coordinates"_s).toArray();
    out.found = true;
    out.street = p.value(u"street"_s).toString();
    out.number = p.value(u"housenumber"_s).toString();
    out.landmark = p.value(u"name"_s).toString();
    if (out.street.isEmpty()) { // a street on its own is a named feature
        out.street = out.landmark;
        out.landmark.clear();
    }
    out.point = {c.at(1).toDouble(), c.at(0).toDouble()};
    return out;
}

// Scans the whole document. A result element marks the answer found and carries lat and lon
// attributes, and road and house_number give the address. Any tag in landmarkParts sets the
// landmark, a later one replacing an earlier one.
Parsed parseNominatim(const QByteArray &body)
{
    Parsed out;
    QXmlStreamReader xml(body);
    static const QSet<QString> landmarkParts{u"bus_stop"_s, u"bank"_s,       u"hospital"_s,
                                             u"building"_s, u"restaurant"_s, u"leisure"_s};
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == u"result") {
            out.found = true;
            out.point = {xml.attributes().value(u"lat"_s).toDouble(), xml.attributes().value(u"lon"_s).toDouble()};
        } else if (name == u"road") {
            out.street = xml.readElementText();
        } else if (name == u"house_number") {
            out.number = xml.readElementText();
        } else if (landmarkParts.contains(name)) {
            out.landmark = xml.readElementText();
        }
    }
    // Any XML error throws away what was read, so a damaged answer counts as not found.
    return xml.hasError() ? Parsed{} : out;
}

// When AddNum is present, the street is the Address line without its last space-separated word,
// taken to be the number: "Main Street 12" leaves "Main Street". Without AddNum, the whole line is
// the street. The point comes from location, with x as longitude and y as latitude.
Parsed parseArcGis(const QByteArray &body)
{
    Parsed out;
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const QJsonObject address = root.value(u"address"_s).toObject();
    if (address.isEmpty())
        return out;
    out.found = true;
    out.number = address.value(u"AddNum"_s).toString();
    const QString line = address.value(u"Address"_s).toString();
    out.street = out.number.isEmpty() ? line : line.section(u' ', 0, -2);
    out.landmark = address.value(u"PlaceName"_s).toString();
    const QJsonObject location = root.value(u"location"_s).toObject();
    out.point = {location.value(u"y"_s).toDouble(), location.value(u"x"_s).toDouble()};
    return out;
}

// Only an answer with code "Ok" and at least one waypoint counts; the first waypoint's name is
// taken as the street, and its location is [longitude, latitude].
Parsed parseOsrmNearest(const QByteArray &body)
{
    Parsed out;
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const QJsonArray waypoints = root.value(u"waypoints"_s).toArray();
    if (root.value(u"code"_s).toString() != u"Ok" || waypoints.isEmpty())
        return out;
    const QJsonObject first = waypoints.first().toObject();
    const QJsonArray location = first.value(u"location"_s).toArray();
    out.found = true;
    out.street = first.value(u"name"_s).toString();
    out.point = {location.at(1).toDouble(), location.at(0).toDouble()};
    return out;
}

// Returns the text between the marker [n] and the next [n+1] after it, or up to the end when [n+1]
// is absent; a missing [n] gives an empty string. In "[1]Elm[2]4[3]", tag 1 is "Elm" and tag 2 is
// "4".
QString tag(const QString &record, int n)
{
    const QString open = u'[' + QString::number(n) + u']';
    const qsizetype start = record.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = record.indexOf(u'[' + QString::number(n + 1) + u']', start);
    return record.mid(start + open.size(), end < 0 ? -1 : end - start - open.size());
}

// Fastest driving time between two nodes by plain Dijkstra, to check the router against.
double dijkstraSeconds(const CityModel &model, int from, int to)
{
    // Driving seconds from `from`; every other node stays infinite until it is reached.
    std::vector<double> cost(model.nodes().size(), std::numeric_limits<double>::infinity());
    using Item = std::pair<double, int>;
    // std::greater<> makes this a min-heap on (seconds, node), so the cheapest open node comes out
    // first.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    cost[size_t(from)] = 0;
    open.push({0, from});
    while (!open.empty()) {
        const auto [c, n] = open.top();
        open.pop();
        // With non-negative edge times, the cost is final the first time the target is popped.
        if (n == to)
            return c;
        // A node can be pushed several times; entries costlier than the best known cost are stale
        // and skipped.
        if (c > cost[size_t(n)])
            continue;
        // The adjacency is stored flat: the ids of the edges touching node n are
        // adjacency[adjStart[n]] up to but not including adjacency[adjStart[n+1]]. Edges are
        // walked both ways, the far end being whichever of a and b is not n.
        for (int k = model.adjStart()[size_t(n)]; k < model.adjStart()[size_t(n) + 1]; ++k) {
            const Edge &e = model.edges()[size_t(model.adjacency()[size_t(k)])];
            const int m = e.a == n ? e.b : e.a;
            // An edge takes its length divided by the speed of its road class, the same measure
            // the test below sums for route durations.
            const double next = c + e.length / SpeedMps(e.cls);
            if (next < cost[size_t(m)]) {
                cost[size_t(m)] = next;
                open.push({next, m});
            }
        }
    }
    // The target is unreachable from `from`.
    return -1;
}

} // namespace

// Tests run against one model with seed 1, built in initTestCase and only read afterwards. The
// data functions use it too, and QtTest runs them after initTestCase.
class TestCity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sameSeedSameCity();
    void cityShape();
    void reverseGeocoding_data();
    void reverseGeocoding();
    void answerLayouts();
    void routes_data();
    void routes();
    void routeAnswers();
    void tiles_data();
    void tiles();
    void carsStayOnStreets();

private:
    // A point `side` metres beside the street centre line at house number `number`.
    LatLon besideHouse(int street, int number, double side) const;

    std::unique_ptr<CityModel> m_model;
};

void TestCity::initTestCase()
{
    m_model = std::make_unique<CityModel>(Centre, 1);
    // A city with fewer than 200 streets fails here, before any other test runs.
    QVERIFY(m_model->streets().size() >= 200);
}

LatLon TestCity::besideHouse(int street, int number, double side) const
{
    const CityModel &model = *m_model;
    // Two house numbers share each HouseSpacing slot along the street, an odd one and the even one
    // after it, placed at the slot's middle: number 7 gives (6 / 2 + 0.5) = 3.5 spacings, and so
    // does number 8.
    const double s = ((number - 1) / 2 + 0.5) * CityModel::HouseSpacing;
    // Walks the street's edges to find the one whose span of offsets from the street's start
    // contains s.
    for (int id : model.streets()[size_t(street)].edges) {
        const Edge &e = model.edges()[size_t(id)];
        if (s < e.startOffset || s > e.startOffset + e.length)
            continue;
        const Vec a = model.nodes()[size_t(e.a)].p, b = model.nodes()[size_t(e.b)].p;
        const Vec dir{(b.x - a.x) / e.length, (b.y - a.y) / e.length};
        const double sign = number % 2 == 1 ? 1 : -1; // odd numbers on the left
        const double along = s - e.startOffset;
        // The offset is along the perpendicular (-dir.y, dir.x), scaled by side and flipped for
        // even numbers.
        return model.toLatLon({a.x + dir.x * along - dir.y * side * sign, a.y + dir.y * along + dir.x * side * sign});
    }
    // s lies beyond the street's last edge, so no house point exists.
    return {360, 360};
}

void TestCity::sameSeedSameCity()
{
    // The same seed built again must give the same city, while seed 2 shows that the output
    // depends on the seed.
    const CityModel again(Centre, 1);
    const CityModel other(Centre, 2);
    QCOMPARE(again.streets().size(), m_model->streets().size());
    QCOMPARE(again.edges().size(), m_model->edges().size());
    QCOMPARE(again.buildings().size(), m_model->buildings().size());
    for (size_t s = 0; s < again.streets().size(); ++s)
        QCOMPARE(again.streets()[s].name, m_model->streets()[s].name);
    // Every 97th node is compared, a sample spread across the whole node list.
    for (size_t n = 0; n < again.nodes().size(); n += 97) {
        QCOMPARE(again.nodes()[n].p.x, m_model->nodes()[n].p.x);
        QCOMPARE(again.nodes()[n].p.y, m_model->nodes()[n].p.y);
    }
    // Tiles and answers too, byte for byte; another seed is another city.
    const TileRenderer a(*m_model), b(again), c(other);
    double mx = 0, my = 0;
    // toMercator yields coordinates that, multiplied by 2^z, give tile numbers; at zoom 12 that is
    // 4096 tiles per axis.
    CityModel::toMercator(Centre, mx, my);
    for (const int z : {12, 15, 17}) {
        const int x = int(mx * (1 << z)), y = int(my * (1 << z));
        const QByteArray png = a.renderPng(z, x, y);
        QVERIFY(!png.isEmpty());
        QCOMPARE(b.renderPng(z, x, y), png);
        // The seed 2 city only has to differ from zoom 15 upward; its zoom 12 tile is not
        // compared.
        if (z >= 15)
            QVERIFY(c.renderPng(z, x, y) != png);
    }
    const LatLon p{45.6411, 25.5933};
    QCOMPARE(formats::NominatimReverse(again, p), formats::NominatimReverse(*m_model, p));
    QCOMPARE(formats::OsrmRoute(again, Router(again).route(p, Centre)),
             formats::OsrmRoute(*m_model, Router(*m_model).route(p, Centre)));
}

void TestCity::cityShape()
{
    const CityModel &model = *m_model;
    // One connected network: every crossing reachable from the first.
    std::vector<char> seen(model.nodes().size(), 0);
    // An iterative depth-first walk from node 0 over the undirected edges; seen is set on push, so
    // no node is counted twice.
    std::vector<int> stack{0};
    seen[0] = 1;
    size_t reached = 0;
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        ++reached;
        for (int k = model.adjStart()[size_t(n)]; k < model.adjStart()[size_t(n) + 1]; ++k) {
            const Edge &e = model.edges()[size_t(model.adjacency()[size_t(k)])];
            const int m = e.a == n ? e.b : e.a;
            if (!seen[size_t(m)]) {
                seen[size_t(m)] = 1;
                stack.push_back(m);
            }
        }
    }
    QCOMPARE(reached, model.nodes().size());
    // Streets have unique names and are chains of edges; no street runs through the river
    // except on a bridge.
    QSet<QString> names;
    for (const Street &s : model.streets()) {
        QVERIFY2(!names.contains(s.name), qPrintable(s.name));
        names.insert(s.name);
        // Each edge of a street must start where the previous one ends, which also fixes the order
        // and direction of the edges.
        for (size_t k = 1; k < s.edges.size(); ++k)
            QCOMPARE(model.edges()[size_t(s.edges[k])].a, model.edges()[size_t(s.edges[k - 1])].b);
    }
    int bridges = 0;
    for (const Edge &e : model.edges()) {
        bridges += e.bridge ? 1 : 0;
        const Vec a = model.nodes()[size_t(e.a)].p, b = model.nodes()[size_t(e.b)].p;
        // An edge crosses the river when its two ends lie on different sides of the river line
        // riverY(x).
        const bool crosses = (a.y - model.riverY(a.x) > 0) != (b.y - model.riverY(b.x) > 0);
        QVERIFY(!crosses || e.bridge);
    }
    QVERIFY(bridges >= 4);
    QVERIFY(model.parks().size() >= 10);
    // Each of the six landmark kinds counted here must occur at least once.
    int kinds[6] = {};
    for (const Landmark &l : model.landmarks())
        ++kinds[int(l.kind)];
    for (int k : kinds)
        QVERIFY(k > 0);
}

// Rows are taken from the generated city itself, so they follow the model whatever its layout.
void TestCity::reverseGeocoding_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QStringList>("streets"); // any of them; empty: outside the city
    QTest::addColumn<QString>("number");      // "*": any number
    QTest::addColumn<QString>("landmark");
    QTest::addColumn<QString>("block");
    QTest::addColumn<double>("within"); // metres from the asked point to the answered one

    const CityModel &model = *m_model;
    // A house and a block of flats well away from crossings and landmarks.
    auto farFromLandmarks = [&](LatLon p) {
        for (const Landmark &l : model.landmarks())
            if (metres(model, p, model.toLatLon(l.p)) < 60)
                return false;
        return true;
    };
    // Only the first plain house and the first block of flats that pass the checks become rows;
    // these flags skip later buildings of a kind already found.
    bool house = false, flats = false;
    for (const Building &b : model.buildings()) {
        const Street &street = model.streets()[size_t(b.street)];
        if (street.cls != RoadClass::Street || (b.block.isEmpty() ? house : flats))
            continue;
        const LatLon p = besideHouse(b.street, b.number, 6);
        const Address check = model.addressAt(p);
        // The point 6 m beside the house must resolve to an address within 7 m and lie within 3 km
        // of the centre. It must also be 60 m or more from every landmark, so that no landmark
        // name comes back.
        if (check.distance > 7 || !farFromLandmarks(p) || std::hypot(model.toLocal(p).x, model.toLocal(p).y) > 3000)
            continue;
        if (b.block.isEmpty()) {
            house = true;
            QTest::newRow("on a street") << p.lat << p.lon << QStringList{street.name} << QString::number(b.number)
                                         << QString() << QString() << 30.0;
        } else {
            flats = true;
            QTest::newRow("block of flats") << p.lat << p.lon << QStringList{street.name} << QString::number(b.number)
                                            << QString() << b.block << 30.0;
        }
    }
    // Both kinds must exist in the seed 1 city, or the data function fails.
    QVERIFY(house && flats);

    // A crossing of at least three streets.
    for (size_t n = 0; n < model.nodes().size(); ++n) {
        QStringList streets;
        // Collects the distinct street names over the edges meeting at node n; a node inside a
        // single street yields only that street's name.
        for (int k = model.adjStart()[n]; k < model.adjStart()[n + 1]; ++k) {
            const QString &name =
                model.streets()[size_t(model.edges()[size_t(model.adjacency()[size_t(k)])].street)].name;
            if (!streets.contains(name))
                streets << name;
        }
        const LatLon p = model.toLatLon(model.nodes()[n].p);
        // The first crossing of three or more streets that lies within 2 km of the centre, away
        // from landmarks and outside parks, becomes the row. Its number is "*" because the answer
        // may use any of its streets.
        if (streets.size() >= 3 && std::hypot(model.nodes()[n].p.x, model.nodes()[n].p.y) < 2000 &&
            farFromLandmarks(p) && !model.parkAt(model.nodes()[n].p)) {
            QTest::newRow("at a crossing") << p.lat << p.lon << streets << u"*"_s << QString() << QString() << 60.0;
            break;
        }
    }

    // Any street name is accepted in the park; the checks are that the park's name comes back as
    // the landmark and that the answer lies within MaxAddressDistance.
    const Park &park = model.parks().front();
    QStringList around;
    for (const Street &s : model.streets())
        around << s.name;
    const LatLon pc = model.toLatLon(park.centre);
    QTest::newRow("in a park") << pc.lat << pc.lon << around << QString() << park.name << QString()
                               << CityModel::MaxAddressDistance;

    for (const Landmark &l : model.landmarks()) {
        const LatLon p = model.toLatLon(l.p);
        const Address a = model.addressAt(p);
        // The bank row needs a bank whose own position looks up to its own street and number, so
        // the number can be checked exactly.
        if (l.kind == LandmarkKind::Bank && a.streetId == l.street && a.number == l.number) {
            QTest::newRow("at a bank") << p.lat << p.lon << QStringList{model.streets()[size_t(l.street)].name}
                                       << QString::number(l.number) << l.name << QString() << 30.0;
            break;
        }
    }
    // A point 15 km and 12 km off the centre on the two local axes, where every format must report
    // nothing.
    const LatLon outside = model.toLatLon({15000, -12000});
    QTest::newRow("outside the city") << outside.lat << outside.lon << QStringList() << QString() << QString()
                                      << QString() << 0.0;
}

void TestCity::reverseGeocoding()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QStringList, streets);
    QFETCH(QString, number);
    QFETCH(QString, landmark);
    QFETCH(QString, block);
    QFETCH(double, within);
    const CityModel &model = *m_model;
    const LatLon p{lat, lon};

    // Photon, Nominatim and ArcGIS answers for the same point are parsed into the same shape and
    // must each agree with the row.
    const Parsed answers[] = {parsePhoton(formats::PhotonReverse(model, p)),
                              parseNominatim(formats::NominatimReverse(model, p)),
                              parseArcGis(formats::ArcGisReverse(model, p))};
    for (const Parsed &a : answers) {
        // An answer is found exactly when the row lists streets, so the outside row checks that
        // all three report nothing.
        QCOMPARE(a.found, !streets.isEmpty());
        if (!a.found)
            continue;
        QVERIFY2(streets.contains(a.street), qPrintable(a.street));
        if (number != u"*")
            QCOMPARE(a.number, number);
        QVERIFY(metres(model, a.point, p) < within);
    }
    // Landmarks: in the feature's name and the address parts.
    QCOMPARE(answers[0].landmark, landmark);
    // ArcGIS's PlaceName is not compared.
    QCOMPARE(answers[1].landmark, landmark);

    // The nearest-road answer must agree about finding something, and its point may lie no further
    // away than MaxAddressDistance.
    const Parsed nearest = parseOsrmNearest(formats::OsrmNearest(model, p, 10));
    QCOMPARE(nearest.found, !streets.isEmpty());
    if (nearest.found) {
        // The park row, with its empty number, accepts any road name here.
        QVERIFY2(streets.contains(nearest.street) || number.isEmpty(), qPrintable(nearest.street));
        QVERIFY(metres(model, nearest.point, p) <= CityModel::MaxAddressDistance);
    }

    // The dispatch server's record: street, number, block, entrance, landmark, point.
    const QString record = formats::AddressRecord(model, p);
    // The record always ends with the marker [8], which also bounds tag 7.
    QVERIFY(record.endsWith(u"[8]"));
    if (streets.isEmpty()) {
        QVERIFY(tag(record, 1).isEmpty());
        // Outside the city the record still carries the point: tag 6 is the asked latitude with 8
        // decimals.
        QCOMPARE(tag(record, 6), QString::number(lat, 'f', 8));
        return;
    }
    QVERIFY(streets.contains(tag(record, 1)));
    if (number != u"*")
        QCOMPARE(tag(record, 2), number);
    QCOMPARE(tag(record, 3), block);
    // Tag 4 is filled exactly when the row has a block.
    QCOMPARE(tag(record, 4).isEmpty(), block.isEmpty());
    // Every string ends with an empty landmark, so this only constrains rows that name one.
    QVERIFY(tag(record, 5).endsWith(landmark));
    // Tags 6 and 7 are the latitude and longitude of the answered point.
    QVERIFY(metres(model, {tag(record, 6).toDouble(), tag(record, 7).toDouble()}, p) < within);
}

void TestCity::answerLayouts()
{
    // The app reads some answers as text, not as documents: key order and spacing matter.
    const CityModel &model = *m_model;
    // A point 5 m beside the first building's house.
    const LatLon p = besideHouse(model.buildings().front().street, model.buildings().front().number, 5);
    const QString arcgis = QString::fromUtf8(formats::ArcGisReverse(model, p));
    // ArcGIS fields must be indented by two spaces with a newline after each, and AddNum must come
    // before Address.
    QVERIFY(QRegularExpression(u"\"location\": \\{\\n  \"x\": -?[0-9.]+,\\n  \"y\": -?[0-9.]+,\\n"_s)
                .match(arcgis)
                .hasMatch());
    QVERIFY(QRegularExpression(u"\"AddNum\": \"\\d+\",\\n"_s).match(arcgis).hasMatch());
    QVERIFY(arcgis.indexOf(u"\"AddNum\""_s) < arcgis.indexOf(u"\"Address\": \""_s));

    // The IP answer must contain the coordinates as exact text and echo the asked address in
    // query.
    const QString ip = QString::fromUtf8(formats::IpPosition(model, u"10.1.2.3"_s));
    QVERIFY(ip.contains(u"\"lat\":45.64265,"_s) && ip.contains(u"\"lon\":25.58868,"_s));
    QCOMPARE(QJsonDocument::fromJson(ip.toUtf8()).object().value(u"query"_s).toString(), u"10.1.2.3"_s);

    const QString osrm = QString::fromUtf8(formats::OsrmRoute(model, Router(model).route(p, Centre)));
    QVERIFY(osrm.contains(u"\"code\":\"Ok\""_s));
    // The offset 11 is the length of "geometry":; the geometry object must open with its
    // coordinates, compact and with no spaces.
    QVERIFY(osrm.mid(osrm.indexOf(u"\"geometry\":"_s) + 11).startsWith(u"{\"coordinates\":[["_s));
    QVERIFY(osrm.contains(u"]],\"type\":\"LineString\""_s));
    // The first distance ends at the next ",\"", the first duration at the next ",".
    const qsizetype d = osrm.indexOf(u"\"distance\":"_s) + 11;
    bool ok = false;
    // d points just past "distance":, 11 characters long; the text up to the next ," must parse as
    // a positive number.
    QVERIFY(osrm.mid(d, osrm.indexOf(u",\""_s, d) - d).toDouble(&ok) > 0 && ok);
    // ,"duration": is 12 characters long, so t lands on the first digit of the first duration.
    const qsizetype t = osrm.indexOf(u",\"duration\":"_s) + 12;
    QVERIFY(osrm.mid(t, osrm.indexOf(u","_s, t) - t).toDouble(&ok) > 0 && ok);
}

// Start and end points in local metres: across the whole city, across the river, 30 m apart, and
// out to 4.8 km along x on a road.
void TestCity::routes_data()
{
    QTest::addColumn<double>("fromX");
    QTest::addColumn<double>("fromY");
    QTest::addColumn<double>("toX");
    QTest::addColumn<double>("toY");
    QTest::newRow("across the city") << -3300.0 << 200.0 << 3300.0 << -300.0;
    QTest::newRow("over the river") << 300.0 << 1500.0 << -200.0 << -2500.0;
    QTest::newRow("next door") << 10.0 << 10.0 << 40.0 << 12.0;
    QTest::newRow("out of town on a road") << 0.0 << 0.0 << 4800.0 << 100.0;
}

void TestCity::routes()
{
    QFETCH(double, fromX);
    QFETCH(double, fromY);
    QFETCH(double, toX);
    QFETCH(double, toY);
    const CityModel &model = *m_model;
    const Router router(model);
    // The route's ends lie on edges rather than at the asked points; the checks below work on
    // those points.
    const Route route = router.route(model.toLatLon({fromX, fromY}), model.toLatLon({toX, toY}));
    QVERIFY(route.found);
    // Points and segmentEdge run in step: segment k goes from point k to point k + 1 along edge
    // segmentEdge[k].
    QCOMPARE(route.points.size(), route.segmentEdge.size() + 1);

    // Every segment lies on its edge; inner points are crossings; the length and the time add up.
    double length = 0, seconds = 0;
    for (size_t k = 0; k < route.segmentEdge.size(); ++k) {
        const int e = route.segmentEdge[k];
        QVERIFY(distanceToEdge(model, route.points[k], e) < 0.01);
        QVERIFY(distanceToEdge(model, route.points[k + 1], e) < 0.01);
        const double len =
            std::hypot(route.points[k + 1].x - route.points[k].x, route.points[k + 1].y - route.points[k].y);
        length += len;
        // The time is recomputed per segment from its length and its edge's speed, and must add up
        // to route.duration.
        seconds += len / SpeedMps(model.edges()[size_t(e)].cls);
        // Inner segments run from crossing to crossing, so each must cover its whole edge; the
        // first and last may be partial.
        if (k > 0 && k + 1 < route.segmentEdge.size()) {
            const Edge &edge = model.edges()[size_t(e)];
            QCOMPARE(len, edge.length);
        }
    }
    QVERIFY(std::abs(length - route.length) < 0.01);
    QVERIFY(std::abs(seconds - route.duration) < 0.01);
    const Vec a = model.pointOn(route.from), b = model.pointOn(route.to);
    // The route cannot be shorter than the straight line between its ends, allowing 1 cm.
    QVERIFY(route.length >= std::hypot(b.x - a.x, b.y - a.y) - 0.01);

    // No faster way between the same crossings.
    if (route.segmentEdge.size() >= 3) {
        // Finds the node at a point to within 1 cm by a linear search; returns -1 when no node is
        // there.
        const auto nodeAt = [&](Vec p) {
            for (size_t n = 0; n < model.nodes().size(); ++n)
                if (std::hypot(model.nodes()[n].p.x - p.x, model.nodes()[n].p.y - p.y) < 0.01)
                    return int(n);
            return -1;
        };
        // points[1] and the second-to-last point are the first and last crossings. Removing the
        // seconds of the two end segments leaves the time between those crossings, which must
        // equal the plain Dijkstra time.
        const int first = nodeAt(route.points[1]), last = nodeAt(route.points[route.points.size() - 2]);
        QVERIFY(first >= 0 && last >= 0);
        const double inner = route.duration - route.segmentSeconds.front() - route.segmentSeconds.back();
        QVERIFY(std::abs(dijkstraSeconds(model, first, last) - inner) < 0.01);
    }
}

void TestCity::routeAnswers()
{
    const CityModel &model = *m_model;
    // One route between two fixed points is written in both answer formats and compared with the
    // Route it came from.
    const Route route = Router(model).route(model.toLatLon({-2000, 800}), model.toLatLon({1500, -1800}));
    QVERIFY(route.found);

    const QJsonObject osrm = QJsonDocument::fromJson(formats::OsrmRoute(model, route)).object();
    const QJsonObject r = osrm.value(u"routes"_s).toArray().first().toObject();
    // OSRM distance and duration are rounded to a tenth: 1234.56 m is written as 1234.6.
    QCOMPARE(r.value(u"distance"_s).toDouble(), std::round(route.length * 10) / 10);
    QCOMPARE(r.value(u"duration"_s).toDouble(), std::round(route.duration * 10) / 10);
    const QJsonArray coords = r.value(u"geometry"_s).toObject().value(u"coordinates"_s).toArray();
    QCOMPARE(size_t(coords.size()), route.points.size());
    for (qsizetype k = 0; k < coords.size(); ++k) {
        const LatLon ll{coords.at(k).toArray().at(1).toDouble(), coords.at(k).toArray().at(0).toDouble()};
        // Coordinates are written rounded, so each may be slightly off; 0.2 m is the tolerance.
        QVERIFY(metres(model, ll, model.toLatLon(route.points[size_t(k)])) < 0.2);
    }

    QXmlStreamReader kml(formats::YoursRoute(model, route));
    double km = -1, travel = -1;
    QStringList lines;
    while (!kml.atEnd()) {
        if (kml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (kml.name() == u"distance")
            km = kml.readElementText().toDouble();
        else if (kml.name() == u"traveltime")
            travel = kml.readElementText().toDouble();
        else if (kml.name() == u"coordinates")
            lines = kml.readElementText().split(u'\n', Qt::SkipEmptyParts);
    }
    QVERIFY(!kml.hasError());
    // YOURS gives the distance in kilometres, so it is scaled back to metres and allowed 1 m; the
    // travel time may be off by half a second.
    QVERIFY(std::abs(km * 1000 - route.length) < 1);
    QVERIFY(std::abs(travel - route.duration) <= 0.5);
    QStringList points;
    // Blank and padded lines in the coordinates text are dropped before counting, leaving one line
    // per route point.
    for (const QString &line : lines)
        if (!line.trimmed().isEmpty())
            points << line.trimmed();
    QCOMPARE(size_t(points.size()), route.points.size());
    // Each point is written with six decimals on both numbers.
    QVERIFY(QRegularExpression(u"^\\d+\\.\\d{6},\\d+\\.\\d{6}$"_s).match(points.first()).hasMatch());

    // Points far from every street have no route.
    const Route none = Router(model).route(model.toLatLon({20000, 20000}), Centre);
    // A start 20 km out on both axes reaches no street, so no route is found.
    QVERIFY(!none.found);
    // An unfound route still produces answers: OSRM's NoSegment code and a YOURS document without
    // coordinates.
    QVERIFY(formats::OsrmRoute(model, none).contains("\"code\":\"NoSegment\""));
    QVERIFY(!formats::YoursRoute(model, none).contains("<coordinates>"));
}

// Rows give a zoom, a point in local metres and whether the tile must be a single colour.
void TestCity::tiles_data()
{
    QTest::addColumn<int>("z");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y"); // metres from the centre
    QTest::addColumn<bool>("plain");
    QTest::newRow("z12 centre") << 12 << 0.0 << 0.0 << false;
    QTest::newRow("z15 river") << 15 << 0.0 << m_model->riverY(0) << false;
    QTest::newRow("z17 centre") << 17 << 0.0 << 0.0 << false;
    // Below the park's name.
    QTest::newRow("z18 park") << 18 << m_model->parks().front().centre.x << m_model->parks().front().centre.y - 40
                              << false;
    // Far outside the city the tile must be plain.
    QTest::newRow("z14 far away") << 14 << 40000.0 << 40000.0 << true;
    // Where the first edge of all starts: the streets' walk begins there with no edge before
    // it (a read before the table, seen by the sanitizer build, once crashed the server).
    const Vec first = m_model->nodes()[size_t(m_model->edges().front().a)].p;
    QTest::newRow("z17 first edge") << 17 << first.x << first.y << false;
}

void TestCity::tiles()
{
    QFETCH(int, z);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(bool, plain);
    const TileRenderer renderer(*m_model);
    double mx = 0, my = 0;
    CityModel::toMercator(m_model->toLatLon({x, y}), mx, my);
    // The integer parts give the tile; the fractional parts times 256 give the pixel inside it,
    // used below.
    const int tx = int(mx * (1 << z)), ty = int(my * (1 << z));
    QCOMPARE(renderer.isPlain(z, tx, ty), plain);
    // The PNG must decode to a 256 by 256 tile.
    const QImage image = QImage::fromData(renderer.renderPng(z, tx, ty), "PNG");
    QCOMPARE(image.size(), QSize(256, 256));
    QSet<QRgb> colours;
    // Every fourth pixel in each direction is sampled, 64 × 64 = 4096 pixels, to count the
    // colours.
    for (int py = 0; py < 256; py += 4)
        for (int px = 0; px < 256; px += 4)
            colours.insert(image.pixel(px, py));
    if (plain) {
        QCOMPARE(colours.size(), 1);
        return;
    }
    QVERIFY(colours.size() > 4);
    // The pixel at the point shows what lies there.
    const QRgb at = image.pixel(int((mx * (1 << z) - tx) * 256), int((my * (1 << z) - ty) * 256));
    // Only the river and park rows check the colour under the point itself.
    if (QTest::currentDataTag() == QByteArray("z15 river"))
        QCOMPARE(at, qRgb(0xAA, 0xD3, 0xDF));
    if (QTest::currentDataTag() == QByteArray("z18 park"))
        QCOMPARE(at, qRgb(0xC8, 0xE6, 0xB4));
    // Zoom 99 is out of range, and at zoom 12 the columns run from 0 to 4095, so -1 and 4096 are
    // rejected.
    QVERIFY(!TileRenderer::isValidTile(99, 0, 0));
    QVERIFY(!TileRenderer::isValidTile(12, -1, 0));
    QVERIFY(!TileRenderer::isValidTile(12, 4096, 0));
}

void TestCity::carsStayOnStreets()
{
    const CityModel &model = *m_model;
    const StreetTraffic traffic(model);
    // A fixed seed makes every run place and drive the cars the same way.
    QRandomGenerator rng(5);
    std::vector<StreetCar> cars;
    // 200 cars start within 3000 m of the centre.
    for (int i = 0; i < 200; ++i)
        cars.push_back(traffic.place(rng, {0, 0}, 3000));
    for (int step = 0; step < 120; ++step) {
        for (StreetCar &car : cars) {
            const Vec before = traffic.position(car);
            // A step of 1.0 with factor 0.7 matches the bound below: one second at 70 % of the top
            // speed.
            traffic.drive(car, 1.0, 0.7, rng, {0, 0}, 3500);
            const Vec after = traffic.position(car);
            // After every step, the car's position must lie on the edge it reports.
            QVERIFY(distanceToEdge(model, after, car.edge) < 0.01);
            // One second at 70 % of at most 60 km/h.
            QVERIFY(std::hypot(after.x - before.x, after.y - before.y) <= 0.7 * MaxSpeedMps + 0.01);
        }
    }
    // After all the steps, every car must be within 3500 m of the centre plus a 1200 m margin.
    for (const StreetCar &car : cars) {
        const Vec p = traffic.position(car);
        QVERIFY(std::hypot(p.x, p.y) < 3500 + 1200);
    }
}

QTEST_MAIN(TestCity)
#include "tst_city.moc"
