/*
 * Writes the model's answers as response bodies shaped like those of several geocoding and routing
 * services, plus one bracketed address record. Reverse lookups call CityModel::addressAt once and
 * branch on whether an address was found, whether a landmark is near and whether there is a house
 * number; the route writers take a Router result and convert its metre points back to degrees.
 * JSON coordinate pairs go out as longitude then latitude, rounded to six decimals. Ids are built
 * from the street id times 1000 plus the house number, each format adding its own base.
 */
#include "ServiceFormats.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>

#include <cmath>

namespace taxi::city::formats {

using namespace Qt::StringLiterals;

namespace {

// Country name written into the Photon, Nominatim, ArcGIS and IP answers.
const QString Country = u"România"_s;

// Six decimals of a degree is about a tenth of a metre in latitude; for example 25.5886789 becomes
// 25.588679.
double round6(double v)
{
    return std::round(v * 1e6) / 1e6;
}

// One decimal place, for metres and seconds: 123.456 becomes 123.5.
double round1(double v)
{
    return std::round(v * 10) / 10;
}

// Fixed notation with exactly `decimals` places, trailing zeros kept, so fixed(45.6, 8) is
// "45.60000000"; the default number() format would give "45.6".
QString fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// A JSON string literal with its quotes.
QString jsonString(const QString &text)
{
    // Uses Qt's JSON escaping: a compact one-element array such as ["He said \"hi\""] loses its
    // first and last character, the brackets, and leaves the quoted, escaped string. This depends
    // on compact output having nothing outside the brackets.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Compact output with no spaces or line breaks; every JSON answer except the ArcGIS and IP ones is
// written this way.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Together with osmValueOf this gives pairs such as highway=bus_stop and leisure=park; banks,
// hospitals and restaurants fall to "amenity" through the default.
QString osmKeyOf(LandmarkKind kind)
{
    switch (kind) {
    case LandmarkKind::BusStop:
        return u"highway"_s;
    case LandmarkKind::Park:
        return u"leisure"_s;
    case LandmarkKind::Building:
        return u"building"_s;
    default:
        return u"amenity"_s;
    }
}

// The final return is only reached for a value outside the enumerators.
QString osmValueOf(LandmarkKind kind)
{
    switch (kind) {
    case LandmarkKind::BusStop:
        return u"bus_stop"_s;
    case LandmarkKind::Bank:
        return u"bank"_s;
    case LandmarkKind::Hospital:
        return u"hospital"_s;
    case LandmarkKind::Restaurant:
        return u"restaurant"_s;
    case LandmarkKind::Building:
        return u"public"_s;
    case LandmarkKind::Park:
        return u"park"_s;
    }
    return {};
}

// The element of the address parts that names the landmark.
QString addressPartOf(LandmarkKind kind)
{
    // Differs from osmValueOf for public buildings ("building" rather than "public") and parks
    // ("leisure" rather than "park"); the result is used as an XML element name.
    switch (kind) {
    case LandmarkKind::BusStop:
        return u"bus_stop"_s;
    case LandmarkKind::Bank:
        return u"bank"_s;
    case LandmarkKind::Hospital:
        return u"hospital"_s;
    case LandmarkKind::Restaurant:
        return u"restaurant"_s;
    case LandmarkKind::Building:
        return u"building"_s;
    case LandmarkKind::Park:
        return u"leisure"_s;
    }
    return {};
}

QString hintOf(int edge, double offset)
{
    // Text "edge:offset in tenths of a metre", then Base64. Example: edge 42 at 12.34 m gives
    // "42:123", which encodes to "NDI6MTIz".
    const QByteArray text = QByteArray::number(edge) + ':' + QByteArray::number(qint64(std::lround(offset * 10)));
    return QString::fromLatin1(text.toBase64());
}

QJsonObject waypoint(const CityModel &model, const StreetPoint &sp)
{
    // Expects sp.edge to be a valid edge index; the name comes from the street that owns the edge.
    const LatLon ll = model.toLatLon(model.pointOn(sp));
    const Edge &e = model.edges()[size_t(sp.edge)];
    return QJsonObject{{u"hint"_s, hintOf(sp.edge, sp.offset)},
                       {u"distance"_s, round6(sp.distance)},
                       {u"name"_s, model.streets()[size_t(e.street)].name},
                       {u"location"_s, QJsonArray{round6(ll.lon), round6(ll.lat)}}};
}

} // namespace

QString LandmarkText(const Landmark &landmark)
{
    // Bus stops get the "Stația " prefix; every other kind uses its name as is.
    if (landmark.kind == LandmarkKind::BusStop)
        return u"Stația "_s + landmark.name;
    return landmark.name;
}

// Returns an empty feature collection when no address is found. Otherwise there are three cases: a
// landmark (its name, with the street as a separate field), a numbered house, or the street
// itself. osm_id is 1000000 + streetId * 1000 + number; for example street 12, number 45 gives
// 1012045.
QByteArray PhotonReverse(const CityModel &model, LatLon p)
{
    const Address a = model.addressAt(p);
    QJsonArray features;
    if (a.found) {
        QJsonObject properties{{u"country"_s, Country},
                               {u"countrycode"_s, u"RO"_s},
                               {u"city"_s, model.name()},
                               {u"district"_s, a.district},
                               {u"postcode"_s, a.postcode},
                               {u"osm_type"_s, u"N"_s},
                               {u"osm_id"_s, 1000000 + a.streetId * 1000 + a.number}};
        LatLon point = a.point;
        if (a.landmark) {
            properties.insert(u"name"_s, a.landmark->name);
            properties.insert(u"street"_s, a.street);
            properties.insert(u"osm_key"_s, osmKeyOf(a.landmark->kind));
            properties.insert(u"osm_value"_s, osmValueOf(a.landmark->kind));
            properties.insert(u"type"_s, u"house"_s);
        } else if (a.number > 0) {
            properties.insert(u"street"_s, a.street);
            properties.insert(u"osm_key"_s, u"place"_s);
            properties.insert(u"osm_value"_s, u"house"_s);
            properties.insert(u"type"_s, u"house"_s);
        } else {
            // The street itself.
            properties.insert(u"name"_s, a.street);
            properties.insert(u"osm_key"_s, u"highway"_s);
            properties.insert(u"osm_value"_s, u"residential"_s);
            properties.insert(u"type"_s, u"street"_s);
            properties.insert(u"osm_type"_s, u"W"_s);
            // A bare street is reported as a way, placed at the nearest point of its centre line
            // rather than at a.point.
            point = a.onStreet;
        }
        // A house number is added whenever one exists, so it also appears beside a landmark.
        if (a.number > 0)
            properties.insert(u"housenumber"_s, QString::number(a.number));
        features.append(QJsonObject{
            {u"type"_s, u"Feature"_s},
            {u"geometry"_s, QJsonObject{{u"type"_s, u"Point"_s},
                                        {u"coordinates"_s, QJsonArray{round6(point.lon), round6(point.lat)}}}},
            {u"properties"_s, properties}});
    }
    return compact(QJsonObject{{u"type"_s, u"FeatureCollection"_s}, {u"features"_s, features}});
}

QByteArray NominatimReverse(const CityModel &model, LatLon p)
{
    const Address a = model.addressAt(p);
    QByteArray out;
    // The writer appends straight into `out`; the explicit "\n" characters supply the line breaks
    // because auto-formatting is not turned on.
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeCharacters(u"\n"_s);
    xml.writeStartElement(u"reversegeocode"_s);
    xml.writeAttribute(u"attribution"_s, u"Demo city data, generated"_s);
    // Echoes the asked point to eight decimals, the way a request string would show it.
    xml.writeAttribute(u"querystring"_s,
                       u"format=xml&addressdetails=1&lat="_s + fixed(p.lat, 8) + u"&lon="_s + fixed(p.lon, 8));
    xml.writeCharacters(u"\n"_s);
    if (!a.found) {
        xml.writeTextElement(u"error"_s, u"Unable to geocode"_s);
    } else {
        // Display line in this order: landmark, number, street, district, city, postcode, country,
        // joined by ", ".
        QStringList line;
        if (a.landmark)
            line << a.landmark->name;
        if (a.number > 0)
            line << QString::number(a.number);
        line << a.street << a.district << model.name() << a.postcode << Country;
        xml.writeStartElement(u"result"_s);
        xml.writeAttribute(u"place_id"_s, QString::number(100000 + a.streetId * 1000 + a.number));
        // Numbered addresses are nodes and bare streets are ways; lat and lon still come from
        // a.point in both cases.
        xml.writeAttribute(u"osm_type"_s, a.number > 0 ? u"node"_s : u"way"_s);
        xml.writeAttribute(u"osm_id"_s, QString::number(2000000 + a.streetId * 1000 + a.number));
        xml.writeAttribute(u"lat"_s, fixed(a.point.lat, 7));
        xml.writeAttribute(u"lon"_s, fixed(a.point.lon, 7));
        xml.writeCharacters(line.join(u", "_s));
        xml.writeEndElement();
        xml.writeCharacters(u"\n"_s);
        xml.writeStartElement(u"addressparts"_s);
        if (a.landmark)
            xml.writeTextElement(addressPartOf(a.landmark->kind), a.landmark->name);
        if (a.number > 0)
            xml.writeTextElement(u"house_number"_s, QString::number(a.number));
        xml.writeTextElement(u"road"_s, a.street);
        xml.writeTextElement(u"suburb"_s, a.district);
        xml.writeTextElement(u"city"_s, model.name());
        // The county is filled with the city name as well.
        xml.writeTextElement(u"county"_s, model.name());
        xml.writeTextElement(u"postcode"_s, a.postcode);
        xml.writeTextElement(u"country"_s, Country);
        xml.writeTextElement(u"country_code"_s, u"ro"_s);
        xml.writeEndElement();
    }
    xml.writeCharacters(u"\n"_s);
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

QByteArray OsrmNearest(const CityModel &model, LatLon p, int number)
{
    // `number` is held between 1 and 100, and only streets within MaxAddressDistance (350 m)
    // count.
    const std::vector<StreetPoint> found =
        model.nearestStreets(model.toLocal(p), std::clamp(number, 1, 100), CityModel::MaxAddressDistance);
    if (found.empty())
        return compact(QJsonObject{{u"code"_s, u"NoSegment"_s},
                                   {u"message"_s, u"Could not find a matching segments for coordinate"_s}});
    QJsonArray waypoints;
    for (const StreetPoint &sp : found) {
        QJsonObject w = waypoint(model, sp);
        const Edge &e = model.edges()[size_t(sp.edge)];
        // Each waypoint also lists the two node ids of its edge.
        w.insert(u"nodes"_s, QJsonArray{e.a, e.b});
        waypoints.append(w);
    }
    return compact(QJsonObject{{u"code"_s, u"Ok"_s}, {u"waypoints"_s, waypoints}});
}

// Builds the text by hand so the fields keep this order and layout; a QJsonObject stores its keys
// sorted and would reorder them. A point outside the city gets a fixed error body.
QByteArray ArcGisReverse(const CityModel &model, LatLon p)
{
    const Address a = model.addressAt(p);
    if (!a.found)
        return QByteArrayLiteral("{\n \"error\": {\n  \"code\": 400,\n  \"message\": \"Cannot perform query. "
                                 "Invalid query parameters.\",\n  \"details\": [\n   \"Unable to find address "
                                 "for the specified location.\"\n  ]\n }\n}");
    const QString number = a.number > 0 ? QString::number(a.number) : QString();
    // ShortLabel and Address are the street alone, or "street number" when the house has a number,
    // such as "Strada Morii 12".
    const QString line = number.isEmpty() ? a.street : a.street + u' ' + number;
    const QString matched = line + u", "_s + a.postcode + u", "_s + model.name();
    const LatLon point = a.point;
    const QList<std::pair<QString, QString>> fields = {
        {u"Match_addr"_s, matched},
        {u"LongLabel"_s, matched + u", ROU"_s},
        {u"ShortLabel"_s, line},
        {u"Addr_type"_s, number.isEmpty() ? u"StreetName"_s : u"PointAddress"_s},
        {u"Type"_s, {}},
        {u"PlaceName"_s, a.landmark ? a.landmark->name : QString()},
        {u"AddNum"_s, number},
        {u"Address"_s, line},
        {u"Block"_s, {}},
        {u"Sector"_s, {}},
        {u"Neighborhood"_s, a.district},
        {u"District"_s, {}},
        {u"City"_s, model.name()},
        {u"MetroArea"_s, {}},
        {u"Subregion"_s, model.name()},
        {u"Region"_s, model.name()},
        {u"RegionAbbr"_s, u"VL"_s},
        {u"Territory"_s, {}},
        {u"Postal"_s, a.postcode},
        {u"PostalExt"_s, {}},
        {u"CntryName"_s, Country},
        {u"CountryCode"_s, u"ROU"_s},
    };
    QString text = u"{\n \"address\": {\n"_s;
    // A comma after every field except the last.
    for (qsizetype k = 0; k < fields.size(); ++k)
        text += u"  "_s + jsonString(fields[k].first) + u": "_s + jsonString(fields[k].second) +
                (k + 1 < fields.size() ? u",\n"_s : u"\n"_s);
    text += u" },\n \"location\": {\n  \"x\": "_s + fixed(point.lon, 8) + u",\n  \"y\": "_s + fixed(point.lat, 8) +
            u",\n  \"spatialReference\": {\n   \"wkid\": 4326,\n   \"latestWkid\": 4326\n  }\n }\n}"_s;
    return text.toUtf8();
}

QByteArray OsrmRoute(const CityModel &model, const Route &route)
{
    // An unfound route gives the NoSegment body; otherwise the edges in route.from and route.to
    // are valid, which waypoint requires.
    if (!route.found)
        return compact(QJsonObject{{u"code"_s, u"NoSegment"_s},
                                   {u"message"_s, u"Could not find a matching segment for any coordinate."_s}});
    QJsonArray coordinates;
    for (const Vec &v : route.points) {
        const LatLon ll = model.toLatLon(v);
        coordinates.append(QJsonArray{round6(ll.lon), round6(ll.lat)});
    }
    // Weight and duration are the same rounded seconds; the answer has one leg with no steps.
    const double distance = round1(route.length);
    const double duration = round1(route.duration);
    const QJsonObject leg{{u"steps"_s, QJsonArray()},
                          {u"summary"_s, QString()},
                          {u"weight"_s, duration},
                          {u"duration"_s, duration},
                          {u"distance"_s, distance}};
    const QJsonObject r{{u"geometry"_s, QJsonObject{{u"coordinates"_s, coordinates}, {u"type"_s, u"LineString"_s}}},
                        {u"legs"_s, QJsonArray{leg}},
                        {u"weight_name"_s, u"duration"_s},
                        {u"weight"_s, duration},
                        {u"duration"_s, duration},
                        {u"distance"_s, distance}};
    return compact(QJsonObject{{u"code"_s, u"Ok"_s},
                               {u"routes"_s, QJsonArray{r}},
                               {u"waypoints"_s, QJsonArray{waypoint(model, route.from), waypoint(model, route.to)}}});
}

QByteArray YoursRoute(const CityModel &model, const Route &route)
{
    QString text = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml xmlns=\"http://earth.google.com/kml/2.0\">\n"
                   u"  <Document>\n    <name>KML Samples</name>\n    <open>1</open>\n"_s;
    // An unfound route still produces a complete document, with zero distance and travel time.
    if (!route.found)
        return (text + u"    <distance>0</distance>\n    <traveltime>0</traveltime>\n"
                       u"    <description>No route found</description>\n  </Document>\n</kml>\n"_s)
            .toUtf8();
    // Distance is in kilometres with six decimals; travel time is whole seconds.
    text += u"    <distance>"_s + fixed(route.length / 1000.0, 6) + u"</distance>\n    <traveltime>"_s +
            QString::number(std::lround(route.duration)) + u"</traveltime>\n    <description>Driving route in "_s +
            model.name() +
            u"</description>\n    <Folder>\n      <name>Paths</name>\n      <visibility>0</visibility>\n"
            u"      <description>Route</description>\n      <Placemark>\n        <name>Route</name>\n"
            u"        <visibility>0</visibility>\n        <description>Driving route</description>\n"
            u"        <LineString>\n          <tessellate>1</tessellate>\n          <coordinates>"_s;
    for (const Vec &v : route.points) {
        const LatLon ll = model.toLatLon(v);
        // One "lon,lat" line per route point.
        text += fixed(ll.lon, 6) + u',' + fixed(ll.lat, 6) + u'\n';
    }
    text += u"          </coordinates>\n        </LineString>\n      </Placemark>\n    </Folder>\n"
            u"  </Document>\n</kml>\n"_s;
    return text.toUtf8();
}

QByteArray IpPosition(const CityModel &model, const QString &address)
{
    const LatLon c = model.centre();
    // Every request gets the city centre to five decimals, whatever the address; the model name
    // fills region and city, and the asked address is echoed, escaped, as "query".
    const QString text = u"{\"status\":\"success\",\"country\":\"Romania\",\"countryCode\":\"RO\",\"region\":\"VL\","
                         u"\"regionName\":"_s +
                         jsonString(model.name()) + u",\"city\":"_s + jsonString(model.name()) +
                         u",\"zip\":\"500001\",\"lat\":"_s + fixed(c.lat, 5) + u",\"lon\":"_s + fixed(c.lon, 5) +
                         u",\"timezone\":\"Europe/Bucharest\",\"isp\":\"Ravocab demo city\",\"org\":\"Ravocab demo "
                         u"city\",\"as\":\"AS64512 Ravocab demo city\",\"query\":"_s +
                         jsonString(address) + u'}';
    return text.toUtf8();
}

QString AddressRecord(const CityModel &model, LatLon p)
{
    const Address a = model.addressAt(p);
    // Without an address the asked point is written, and the text fields stay empty.
    const LatLon point = a.found ? a.point : p;
    // Tags [1] to [8] enclose street, number, block, entrance, landmark text, latitude and
    // longitude, in that order; for example "[1]Strada Morii[2]12[3][4][5][6]…" for a house with
    // no block.
    return u"[1]"_s + a.street + u"[2]"_s + (a.number > 0 ? QString::number(a.number) : QString()) + u"[3]"_s +
           a.block + u"[4]"_s + a.entrance + u"[5]"_s + (a.landmark ? LandmarkText(*a.landmark) : QString()) +
           u"[6]"_s + fixed(point.lat, 8) + u"[7]"_s + fixed(point.lon, 8) + u"[8]"_s;
}

} // namespace taxi::city::formats
