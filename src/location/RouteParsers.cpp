/*
 * Builds the request URL for each routing service and turns each service's answer into a
 * RouteAnswer whose path is newline-separated "longitude,latitude" text, then into drawable points
 * and a summary line. ParseOsrmRoute reads GeoJSON and frames the line with the car and pickup
 * points. ParseYoursRoute cuts the distance, travel time and coordinates out of the KML text by
 * searching for tags. Both parsers give up, leaving ok false, on bodies over MaxRouteAnswer and on
 * distances or times that roundedNonNegative rejects. RouteLinePoints reads a path back into
 * points.
 */
#include "location/RouteParsers.h"

#include "core/FixedFormats.h"
#include "core/TextHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace taxi::location {

namespace {

// Route answers are bounded too: a long cross-country route is a few hundred kilobytes.
constexpr qsizetype MaxRouteAnswer = 4 * 1024 * 1024;

// General format, up to 15 significant digits, "." as separator.
QString urlNumber(double value)
{
    // The 'g' format gives at most 15 significant digits and drops trailing zeros, so 44.4268
    // stays "44.4268" in the URL.
    return QString::number(value, 'g', 15);
}

// Longitude comes first, matching the path format, with 8 passed to FormatUpTo as the decimal
// limit.
QString pointLine(double lon, double lat)
{
    return FormatUpTo(lon, 8) + u',' + FormatUpTo(lat, 8);
}

// Rounds to whole metres or seconds, with -1 meaning unusable: NaN, infinity, any negative value
// and anything above 1e12, which also keeps llround within qint64. For example, 1234.5 gives 1235
// and -0.2 gives -1. Every caller treats -1 as a failed answer.
qint64 roundedNonNegative(double value)
{
    if (!std::isfinite(value) || value < 0 || value > 1e12)
        return -1;
    return qint64(std::llround(value));
}

// The text between `open` and the `close` after it, from `from` on; null when absent.
QString between(const QString &body, QLatin1String open, QLatin1String close, qsizetype from = 0)
{
    const qsizetype start = body.indexOf(open, from);
    if (start < 0)
        return {};
    // The close tag is searched for only after the whole open tag. For example, in "x<d>5</d>"
    // start is 1, the search begins at 4, end is 5, and mid(4, 1) gives "5".
    const qsizetype end = body.indexOf(close, start + open.size());
    if (end < 0)
        return {};
    return body.mid(start + open.size(), end - start - open.size());
}

} // namespace

RouteAnswer ParseOsrmRoute(const QString &body, LatLon car, LatLon pickup)
{
    RouteAnswer answer;
    // The size limit is checked before any JSON parsing.
    if (body.size() > MaxRouteAnswer)
        return answer;
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8());
    const QJsonObject root = doc.object();
    // A body that is not JSON gives an empty object, and its missing code fails this same test.
    if (root.value(QLatin1String("code")).toString() != u"Ok")
        return answer;
    // Only the first route is read. A missing distance or duration defaults to -1 and is rejected
    // below.
    const QJsonObject route = root.value(QLatin1String("routes")).toArray().first().toObject();
    const QJsonArray coordinates =
        route.value(QLatin1String("geometry")).toObject().value(QLatin1String("coordinates")).toArray();
    const qint64 metres = roundedNonNegative(route.value(QLatin1String("distance")).toDouble(-1));
    const qint64 seconds = roundedNonNegative(route.value(QLatin1String("duration")).toDouble(-1));
    if (metres < 0 || seconds < 0)
        return answer;
    // The path always starts with the car point and ends with the pickup point, so the drawn line
    // reaches both ends whatever the geometry holds in between.
    QStringList lines{pointLine(car.lon, car.lat)};
    for (const QJsonValue &value : coordinates) {
        const QJsonArray pair = value.toArray();
        const double lon = pair.at(0).toDouble(NoCoordinate);
        const double lat = pair.at(1).toDouble(NoCoordinate);
        // A pair with fewer than two numbers, or one that is not a valid position, is skipped
        // instead of failing the whole route.
        if (pair.size() < 2 || !IsValidPosition(lat, lon))
            continue;
        lines << pointLine(lon, lat);
    }
    lines << pointLine(pickup.lon, pickup.lat);
    answer.ok = true;
    answer.path = lines.join(u'\n');
    answer.metres = metres;
    answer.seconds = seconds;
    return answer;
}

RouteAnswer ParseYoursRoute(const QString &body)
{
    RouteAnswer answer;
    // All three tags must be present before anything is extracted.
    if (body.size() > MaxRouteAnswer || !body.contains(QLatin1String("<coordinates>")) ||
        !body.contains(QLatin1String("<distance>")) || !body.contains(QLatin1String("<traveltime>")))
        return answer;
    const double km =
        FloatOrDefault(between(body, QLatin1String("<distance>"), QLatin1String("</distance>")).trimmed(), -1);
    const double time =
        FloatOrDefault(between(body, QLatin1String("<traveltime>"), QLatin1String("</traveltime>")).trimmed(), -1);
    // The distance arrives in kilometres, so 12.345 becomes 12345 m. An unreadable value defaults
    // to -1, scales to -1000 and is then rejected.
    const qint64 metres = roundedNonNegative(km * 1000);
    const qint64 seconds = roundedNonNegative(time);
    // The coordinates are searched for from the first "<description>" onward, or from the start
    // when there is none (indexOf gives -1, clamped to 0).
    const qsizetype description = body.indexOf(QLatin1String("<description>"));
    const QString path = between(body, QLatin1String("<coordinates>"), QLatin1String("</coordinates>"),
                                 std::max<qsizetype>(0, description));
    // A null path means the coordinates element was not closed after the search start.
    if (metres < 0 || seconds < 0 || path.isNull())
        return answer;
    answer.ok = true;
    answer.path = path;
    answer.metres = metres;
    answer.seconds = seconds;
    return answer;
}

QList<LatLon> RouteLinePoints(const QString &path, LatLon fallback)
{
    QList<LatLon> points;
    const QStringList lines = path.split(u'\n');
    if (path.isEmpty() || lines.size() <= 3)
        return points;
    // The loop stops one line short, so the final line is never read, and blank lines produce no
    // point.
    for (qsizetype k = 0; k + 1 < lines.size(); ++k) {
        const QString line = lines.at(k).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype comma = line.indexOf(u',');
        // LatLon takes latitude first, so the text after the first comma fills lat and the text
        // before it fills lon. For example, "26.1,44.4" gives lat 44.4 and lon 26.1.
        LatLon p{FloatOrDefault(line.mid(comma + 1), NoCoordinate), FloatOrDefault(line.left(comma), NoCoordinate)};
        // A line with no comma still yields a point, the fallback one, so every non-blank line
        // read adds exactly one point.
        if (comma < 0 || !p.isValid())
            p = fallback;
        points << p;
    }
    return points;
}

QString RouteSummaryText(qint64 metres, qint64 seconds)
{
    // Under 1000 m the whole metres are shown. From 1000 m up the value is rounded to tenths of a
    // kilometre: 12345 gives round(123.45) = 123, then 12.3 km.
    const QString distance = metres < 1000
                                 ? QString::number(metres) + QStringLiteral(" m")
                                 : FormatUpTo(std::round(double(metres) / 100.0) / 10.0, 1) + QStringLiteral(" km");
    return distance + QStringLiteral("  /  ") + SecondsToClock(seconds);
}

QString RouteUrl(RouteProvider provider, const ServiceConfig &services, LatLon car, LatLon pickup)
{
    // OSRM takes lon,lat pairs joined by ';' in the path. Any provider other than Osrm gets the
    // YOURS form, with separate from/to latitude and longitude query parameters.
    if (provider == RouteProvider::Osrm)
        return services.osrmRoute + QStringLiteral("route/v1/driving/") + urlNumber(car.lon) + u',' +
               urlNumber(car.lat) + u';' + urlNumber(pickup.lon) + u',' + urlNumber(pickup.lat) +
               QStringLiteral("?steps=false&annotations=false&geometries=geojson&alternatives=false");
    return services.yours + QStringLiteral("api/dev/route.php?flat=") + urlNumber(car.lat) + QStringLiteral("&flon=") +
           urlNumber(car.lon) + QStringLiteral("&tlat=") + urlNumber(pickup.lat) + QStringLiteral("&tlon=") +
           urlNumber(pickup.lon) + QStringLiteral("&v=motorcar&fast=1&layer=mapnik&instructions=0");
}

} // namespace taxi::location
