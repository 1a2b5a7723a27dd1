#pragma once

#include "core/DeploymentConfig.h"
#include "core/Geo.h"

#include <QList>
#include <QString>

// Routes between a car and the pickup point: the request of each routing service and one pure
// parser per service (answer body in, route out).
namespace taxi::location {

struct LatLon {
    double lat = NoCoordinate;
    double lon = NoCoordinate;
    [[nodiscard]] bool isValid() const { return IsValidPosition(lat, lon); }
    [[nodiscard]] bool operator==(const LatLon &) const = default;
};

enum class RouteProvider : int { Osrm = 4, Yours = 5 };

// One route: the path as lines "longitude,latitude", its length and driving time.
struct RouteAnswer {
    bool ok = false;
    QString path;
    qint64 metres = 0;
    qint64 seconds = 0;
};

// OSRM route (GeoJSON geometry): the car point, every point of the line, the pickup point.
// Not ok when the answer's code is not "Ok".
[[nodiscard]] RouteAnswer ParseOsrmRoute(const QString &body, LatLon car, LatLon pickup);
// YOURS (KML): distance in kilometres, travel time in seconds, the coordinates as they are.
[[nodiscard]] RouteAnswer ParseYoursRoute(const QString &body);

// The points drawn for a path: nothing for 3 lines or fewer; otherwise every non-blank line but
// the last. A line that is no coordinate pair gives `fallback`.
[[nodiscard]] QList<LatLon> RouteLinePoints(const QString &path, LatLon fallback);
// "950 m  /  00:02:05", "12.3 km  /  01:02:05".
[[nodiscard]] QString RouteSummaryText(qint64 metres, qint64 seconds);

[[nodiscard]] QString RouteUrl(RouteProvider provider, const ServiceConfig &services, LatLon car, LatLon pickup);

} // namespace taxi::location
