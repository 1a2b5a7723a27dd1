#pragma once

#include <QString>

namespace taxi {

enum class RouteEncoding {
    Polyline5 = 1, // encoded polyline, 1e-5 degrees
    Polyline6 = 2, // encoded polyline, 1e-6 degrees
    Brackets = 3,  // "[lon,lat]" groups
};

// Route geometry as lines "longitude,latitude" joined by "\n", framed by the header and the
// footer when they are non-empty. An unknown kind yields only header and footer.
[[nodiscard]] QString DecodeRoutePoints(const QString &encoded, int kind, const QString &header, const QString &footer);

} // namespace taxi
