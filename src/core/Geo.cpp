/*
 * Converts between degrees and radians and computes the spherical great-circle distance between
 * two positions in metres.
 */
#include "core/Geo.h"

#include <cmath>
#include <numbers>

namespace taxi {

double DegToRad(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

double RadToDeg(double radians)
{
    return radians * 180.0 / std::numbers::pi;
}

double GeoDistance(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double metresPerArcMinute = 1853.159616;
    const double phi1 = DegToRad(lat1);
    const double phi2 = DegToRad(lat2);
    const double deltaLambda = DegToRad(std::fabs(lon1 - lon2));
    const double cosine = std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(deltaLambda);
    // Rounding can push the cosine of two equal points just above 1, where acos gives NaN. Such
    // values, and NaN from bad input, give a distance of 0.
    if (!std::isfinite(cosine) || cosine > 1.0 || cosine < -1.0)
        return 0.0;
    // The angle in degrees times 60 gives arc minutes. One degree of arc is 60 × 1853.159616 =
    // 111189.57696 m.
    const double distance = RadToDeg(std::acos(cosine)) * 60.0 * metresPerArcMinute;
    return std::isfinite(distance) ? distance : 0.0;
}

} // namespace taxi
