/*
 * Parses the answers of the dispatch and four public reverse geocoders into a GeocodeAnswer, which
 * holds a matched point and a PickupAddress. It also builds the request URL for each of them. The
 * parsers clean their strings through CleanAddressValue and set a point that fails IsValidPosition
 * to NoCoordinate. NextGeocoder steps the public chain down the enum's numeric values as far as
 * Photon. ComposeAddressText and LandmarkWithLocality turn an address into its shown text and
 * stored landmark, and ParseIpPosition reads a position service's JSON.
 */
#include "location/Geocoders.h"

#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/TextHelpers.h"
#include "core/Translate.h"
#include "protocol/Messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <cmath>

namespace taxi::location {

namespace {

// The value of `key` in `object`, the key compared without regard to case.
QJsonValue valueCi(const QJsonObject &object, QLatin1String key)
{
    // The exact key is tried first; otherwise the first key, in the object's order, that matches
    // without regard to case wins.
    const auto exact = object.constFind(key);
    if (exact != object.constEnd())
        return *exact;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

// Anything but a JSON string yields an empty value.
QString text(const QJsonValue &value)
{
    return value.isString() ? CleanAddressValue(value.toString()) : QString();
}

// Only JSON numbers count: a coordinate sent as a string, NaN or a value beyond ±limit gives
// NoCoordinate.
double coordinate(const QJsonValue &value, double limit)
{
    if (!value.isDouble())
        return NoCoordinate;
    const double v = value.toDouble();
    return std::isfinite(v) && std::abs(v) <= limit ? v : NoCoordinate;
}

// The size cap runs before parsing. A parse error, or a document whose root is an array, gives
// nullopt.
std::optional<QJsonDocument> json(const QString &body)
{
    if (body.size() > MaxAnswerSize)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc;
}

// Only ASCII digits count.
bool hasDigit(const QString &value)
{
    return std::any_of(value.begin(), value.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Number rule, then the street prefix (as for Photon and Nominatim).
void finishHouseAddress(PickupAddress &a)
{
    // The number rule runs only when no landmark is set, so a number that looks like a name cannot
    // replace one.
    a.street = StreetWithoutPrefix(a.street);
    if (a.landmark.isEmpty())
        ApplyNumberRule(a);
}

} // namespace

Geocoder NextGeocoder(Geocoder provider)
{
    const int next = int(provider) - 1;
    // Dispatch and None give None here; the callers step from Dispatch to FirstPublicGeocoder
    // themselves. Stepping down from Photon falls below it and gives None, which ends the chain.
    if (provider == Geocoder::Dispatch || provider == Geocoder::None)
        return Geocoder::None;
    return next >= int(Geocoder::Photon) ? Geocoder(next) : Geocoder::None;
}

QString CleanAddressValue(const QString &value)
{
    // The first cut bounds the work of the cleaning steps. The final cut to MaxValueLength comes
    // after whitespace is collapsed.
    QString v = value.left(MaxValueLength * 4);
    for (QChar &c : v) {
        // Control characters and Unicode line and paragraph separators become spaces, which
        // simplified() then collapses.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    v = msg::SafeValue(v).simplified();
    // Brackets never survive into a value: they would open a field of a stored record.
    v.replace(u'[', u'(').replace(u']', u')');
    if (v.size() > MaxValueLength)
        v = v.left(MaxValueLength).trimmed();
    return v;
}

QString StreetWithoutPrefix(const QString &street)
{
    // The trailing space is part of the prefix. "Strada Lunga" becomes "Lunga", while "Stradal" or
    // a bare "Strada" stay as they are.
    static const QLatin1String prefix("STRADA ");
    if (street.startsWith(prefix, Qt::CaseInsensitive))
        return street.mid(prefix.size()).trimmed();
    return street;
}

void ApplyNumberRule(PickupAddress &address)
{
    if (address.number.isEmpty())
        return;
    // For example, "12A" stays a number, while "FN" (no digit) and "123456" (six characters) move
    // to the landmark, replacing any landmark already set.
    if (address.number.size() >= 6 || !hasDigit(address.number)) {
        address.landmark = address.number;
        address.number.clear();
    }
}

GeocodeAnswer ParseDispatchAddress(const QString &body)
{
    GeocodeAnswer answer;
    if (body.size() > MaxAnswerSize)
        return answer;
    PickupAddress &a = answer.address;
    // Fields are read by tag number: street, number, block, entrance and landmark, then latitude
    // and longitude in 6 and 7.
    a.street = CleanAddressValue(TagField(1, body));
    a.number = CleanAddressValue(TagField(2, body));
    a.block = CleanAddressValue(TagField(3, body));
    a.entrance = CleanAddressValue(TagField(4, body));
    a.landmark = CleanAddressValue(TagField(5, body));
    // A number such as "0 RP. Mall" splits into landmark "Mall" and number "0", and the "0" is
    // then dropped; "12 RP. x" keeps "12". The split replaces the landmark read from field 5.
    const qsizetype rp = a.number.indexOf(QLatin1String("RP."), 0, Qt::CaseInsensitive);
    if (rp >= 0) {
        a.landmark = a.number.mid(rp + 3).trimmed();
        a.number = a.number.left(rp).trimmed();
        if (!a.landmark.isEmpty() && a.number == u"0")
            a.number.clear();
    }
    answer.lat = FloatOrDefault(TagField(6, body), NoCoordinate);
    answer.lon = FloatOrDefault(TagField(7, body), NoCoordinate);
    if (!IsValidPosition(answer.lat, answer.lon))
        answer.lat = answer.lon = NoCoordinate;
    return answer;
}

GeocodeAnswer ParsePhoton(const QString &body, double lat, double lon)
{
    GeocodeAnswer answer;
    const auto doc = json(body);
    if (!doc)
        return answer;
    const QJsonArray features = doc->object().value(QLatin1String("features")).toArray();
    if (features.isEmpty())
        return answer;
    // The last feature, as a scan from the end of the answer finds it.
    const QJsonObject feature = features.last().toObject();
    const QJsonObject properties = feature.value(QLatin1String("properties")).toObject();
    const QJsonArray point =
        feature.value(QLatin1String("geometry")).toObject().value(QLatin1String("coordinates")).toArray();
    double matchLat = NoCoordinate;
    double matchLon = NoCoordinate;
    // GeoJSON order is longitude, then latitude.
    if (point.size() >= 2) {
        matchLon = coordinate(point.at(0), 180);
        matchLat = coordinate(point.at(1), 90);
    }
    // Without a valid matched point, the whole answer is empty.
    if (!IsValidPosition(matchLat, matchLon))
        return answer;
    answer.lat = matchLat;
    answer.lon = matchLon;

    PickupAddress a;
    const QString locality = text(properties.value(QLatin1String("city")));
    a.street = text(properties.value(QLatin1String("street")));
    a.number = text(properties.value(QLatin1String("housenumber")));
    const QString name = text(properties.value(QLatin1String("name")));
    // The name becomes the street when no street is given, and the landmark otherwise.
    if (a.street.isEmpty())
        a.street = name;
    else
        a.landmark = name;
    finishHouseAddress(a);
    // If the match lies at or beyond PhotonMaxDistance, or the requested point is invalid, the
    // answer keeps the matched point but no address. hasStreet() then fails and the chain moves
    // on.
    if (!IsValidPosition(lat, lon) || GeoDistance(lat, lon, matchLat, matchLon) >= PhotonMaxDistance)
        return answer;
    a.locality = locality;
    answer.address = a;
    return answer;
}

GeocodeAnswer ParseNominatim(const QString &body, int language)
{
    GeocodeAnswer answer;
    if (body.size() > MaxAnswerSize)
        return answer;
    // Unknown elements are skipped, and for a repeated tag the last one read wins.
    QXmlStreamReader xml(body);
    QString road;
    QString street;
    QString number;
    QString locality;
    // Landmark sources, in rising precedence.
    enum { BusStop, Bank, Hospital, Building, Restaurant, Name, SourceCount };
    std::array<QString, SourceCount> landmarks;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView tag = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        // Any element with both lat and lon attributes sets the point, so the last such element
        // decides.
        if (attributes.hasAttribute(QLatin1String("lat")) && attributes.hasAttribute(QLatin1String("lon"))) {
            answer.lat = FloatOrDefault(attributes.value(QLatin1String("lat")).toString(), NoCoordinate);
            answer.lon = FloatOrDefault(attributes.value(QLatin1String("lon")).toString(), NoCoordinate);
        }
        // readElementText consumes the element together with its children, so a tag nested inside
        // an element that is read is never seen as a start element.
        auto read = [&xml] { return CleanAddressValue(xml.readElementText(QXmlStreamReader::IncludeChildElements)); };
        if (tag == u"city")
            locality = read();
        else if (tag == u"road")
            road = read();
        else if (tag == u"street")
            street = read();
        else if (tag == u"house_number")
            number = read();
        else if (tag == u"bus_stop")
            landmarks[BusStop] = read();
        else if (tag == u"bank")
            landmarks[Bank] = read();
        else if (tag == u"hospital")
            landmarks[Hospital] = read();
        else if (tag == u"building")
            landmarks[Building] = read();
        else if (tag == u"restaurant")
            landmarks[Restaurant] = read();
        else if (tag == u"name")
            landmarks[Name] = read();
    }
    // A malformed document discards everything read so far.
    if (xml.hasError())
        return GeocodeAnswer{};
    if (!IsValidPosition(answer.lat, answer.lon))
        answer.lat = answer.lon = NoCoordinate;

    PickupAddress &a = answer.address;
    a.street = street.isEmpty() ? road : street;
    a.number = number;
    a.locality = locality;
    const QString prefixes[SourceCount] = {
        GetTranslate(language, QStringLiteral("În stația "), QStringLiteral("On bus station ")),
        GetTranslate(language, QStringLiteral("La banca "), QStringLiteral("To bank ")),
        GetTranslate(language, QStringLiteral("La "), QStringLiteral("To ")),
        QString(),
        GetTranslate(language, QStringLiteral("La "), QStringLiteral("To ")),
        QString(),
    };
    // Each later source overwrites an earlier one. A name beats a restaurant, which beats a
    // building, and so on down to a bus stop; Building and Name get no prefix.
    for (int k = 0; k < SourceCount; ++k) {
        if (!landmarks[std::size_t(k)].isEmpty())
            a.landmark = CleanAddressValue(prefixes[k] + landmarks[std::size_t(k)]);
    }
    finishHouseAddress(a);
    return answer;
}

GeocodeAnswer ParseOsrmNearest(const QString &body)
{
    GeocodeAnswer answer;
    const auto doc = json(body);
    if (!doc)
        return answer;
    const QJsonArray waypoints = valueCi(doc->object(), QLatin1String("waypoints")).toArray();
    // Only the first waypoint with a name is used, together with that waypoint's point; later
    // waypoints are ignored.
    for (const QJsonValue &w : waypoints) {
        const QJsonObject waypoint = w.toObject();
        const QString name = text(valueCi(waypoint, QLatin1String("name")));
        if (name.isEmpty())
            continue;
        answer.address.street = StreetWithoutPrefix(name);
        const QJsonArray location = valueCi(waypoint, QLatin1String("location")).toArray();
        if (location.size() >= 2) {
            answer.lon = coordinate(location.at(0), 180);
            answer.lat = coordinate(location.at(1), 90);
        }
        if (!IsValidPosition(answer.lat, answer.lon))
            answer.lat = answer.lon = NoCoordinate;
        break;
    }
    return answer;
}

GeocodeAnswer ParseArcGis(const QString &body)
{
    GeocodeAnswer answer;
    const auto doc = json(body);
    if (!doc)
        return answer;
    const QJsonObject root = doc->object();
    const QJsonObject address = valueCi(root, QLatin1String("address")).toObject();
    const QJsonObject location = valueCi(root, QLatin1String("location")).toObject();
    // The point is set from the location's x and y even when no address line follows.
    answer.lon = coordinate(valueCi(location, QLatin1String("x")), 180);
    answer.lat = coordinate(valueCi(location, QLatin1String("y")), 90);
    if (!IsValidPosition(answer.lat, answer.lon))
        answer.lat = answer.lon = NoCoordinate;
    const QString line = text(valueCi(address, QLatin1String("Address")));
    if (line.isEmpty())
        return answer;
    PickupAddress &a = answer.address;
    a.number = text(valueCi(address, QLatin1String("AddNum")));
    a.locality = text(valueCi(address, QLatin1String("City")));
    a.street = line;
    // When a separate number is given, the last word of the line is taken as that number and cut
    // off. For example, "Strada Lunga 12" with AddNum "12" gives street "Lunga", while a line with
    // no space gives an empty street.
    if (!a.number.isEmpty()) {
        const qsizetype blank = line.lastIndexOf(u' ');
        a.street = blank > 0 ? line.left(blank).trimmed() : QString();
    }
    a.street = StreetWithoutPrefix(a.street);
    return answer;
}

// Only Photon uses the requested point, and only Nominatim uses the language; None gives an empty
// answer.
GeocodeAnswer ParseGeocodeAnswer(Geocoder provider, const QString &body, double lat, double lon, int language)
{
    switch (provider) {
    case Geocoder::Dispatch:
        return ParseDispatchAddress(body);
    case Geocoder::Photon:
        return ParsePhoton(body, lat, lon);
    case Geocoder::Nominatim:
        return ParseNominatim(body, language);
    case Geocoder::OsrmNearest:
        return ParseOsrmNearest(body);
    case Geocoder::ArcGis:
        return ParseArcGis(body);
    case Geocoder::None:
        break;
    }
    return {};
}

QString ComposeAddressText(const PickupAddress &a, Geocoder provider, int language)
{
    if (a.street.isEmpty())
        return {};
    // For example, street "Lunga", number "12" and landmark "Mall" give "Lunga Nr. 12 (Mall)" with
    // the first translation. An empty street gives empty text whatever else is set.
    QString out = a.street + u' ';
    if (!a.number.isEmpty())
        out += GetTranslate(language, QStringLiteral("Nr. "), QStringLiteral("No. ")) + a.number + u' ';
    // Block and entrance appear only in the dispatch's answers.
    if (provider == Geocoder::Dispatch) {
        if (!a.block.isEmpty())
            out += QStringLiteral("Bl. ") + a.block + u' ';
        if (!a.entrance.isEmpty())
            out += GetTranslate(language, QStringLiteral("Sc. "), QStringLiteral("En. ")) + a.entrance + u' ';
    }
    if (!a.landmark.trimmed().isEmpty())
        out += u'(' + a.landmark + u')';
    return out.trimmed();
}

QString LandmarkWithLocality(const PickupAddress &a, const QString &cityName, int language)
{
    // The locality is added unless it is empty, already in the landmark, or the configured city,
    // compared ignoring diacritics and case. With an empty landmark, cleaning trims the leading
    // space, leaving "Loc. X".
    if (a.locality.isEmpty() || a.landmark.contains(a.locality) ||
        StripDiacritics(a.locality).toUpper() == StripDiacritics(cityName).toUpper())
        return a.landmark;
    return CleanAddressValue(a.landmark + u' ' +
                             GetTranslate(language, QStringLiteral("Loc. "), QStringLiteral("Place ")) + a.locality);
}

QString GeocodeUrl(Geocoder provider, const ServiceConfig &services, double lat, double lon)
{
    // Photon and Nominatim take lat and lon as query parameters, while OSRM and ArcGIS take
    // "lon,lat". Dispatch and None give an empty URL, which AddressLookup::send treats as a failed
    // request.
    const QString la = FormatFixed(lat, 8);
    const QString lo = FormatFixed(lon, 8);
    switch (provider) {
    case Geocoder::Photon:
        return services.photon + QStringLiteral("reverse?lon=") + lo + QStringLiteral("&lat=") + la;
    case Geocoder::Nominatim:
        return services.nominatim + QStringLiteral("reverse?format=xml&addressdetails=1&lat=") + la +
               QStringLiteral("&lon=") + lo;
    case Geocoder::OsrmNearest:
        return services.osrmNearest + QStringLiteral("nearest/v1/drive/") + lo + u',' + la +
               QStringLiteral("?number=10");
    case Geocoder::ArcGis:
        return services.arcGis + QStringLiteral("arcgis/rest/services/World/GeocodeServer/reverseGeocode?location=") +
               lo + u',' + la + QStringLiteral("&langCode=ro&outSR=&forStorage=false&f=pjson");
    case Geocoder::Dispatch:
    case Geocoder::None:
        break;
    }
    return {};
}

QString DispatchAddressUrl(const DispatchConfig &dispatch, double lat, double lon, const QString &stampId)
{
    if (!dispatch.hasHttpChannel())
        return {};
    // Code is the hash of the stamp, and PwdCode is the hash of the credential joined with Code;
    // without an HTTP channel no hash is computed.
    const QString code = Md5Hex(stampId);
    const QString proof = Md5Hex(dispatch.credential + code);
    return QStringLiteral("http://") + dispatch.host + u':' + QString::number(dispatch.httpPort) +
           QStringLiteral("/?Command=GetAddress&PwdCode=") + proof + QStringLiteral("&Code=") + code +
           QStringLiteral("&Lat=") + FormatFixed(lat, 8) + QStringLiteral("&Lon=") + FormatFixed(lon, 8);
}

bool ParseIpPosition(const QString &body, double *lat, double *lon)
{
    const auto doc = json(body);
    if (!doc)
        return false;
    const QJsonObject root = doc->object();
    // The service says "fail" (with a reason in "message") when it has no position for the caller
    // or refuses the request; only "success", or an answer without a status, may carry one.
    const QJsonValue status = root.value(QLatin1String("status"));
    // A missing status passes, while any other status than "success", a non-string included,
    // fails.
    if (!status.isUndefined() && status.toString() != u"success")
        return false;
    const double la = coordinate(root.value(QLatin1String("lat")), 90);
    const double lo = coordinate(root.value(QLatin1String("lon")), 180);
    // The presence of both keys decides the result. A value that is not a number within range is
    // written out as NoCoordinate, and true is still returned.
    if (!root.contains(QLatin1String("lat")) || !root.contains(QLatin1String("lon")))
        return false;
    *lat = la;
    *lon = lo;
    return true;
}

} // namespace taxi::location
