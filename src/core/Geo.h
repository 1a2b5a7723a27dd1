#pragma once

namespace taxi {

// A latitude or longitude of this value means "no position".
inline constexpr double NoCoordinate = 360.0;

[[nodiscard]] constexpr bool IsValidLatitude(double lat)
{
    return lat >= -90.0 && lat <= 90.0;
}
[[nodiscard]] constexpr bool IsValidLongitude(double lon)
{
    return lon >= -180.0 && lon <= 180.0;
}
[[nodiscard]] constexpr bool IsValidPosition(double lat, double lon)
{
    return IsValidLatitude(lat) && IsValidLongitude(lon);
}

[[nodiscard]] double DegToRad(double degrees);
[[nodiscard]] double RadToDeg(double radians);

// Great-circle distance in metres (spherical law of cosines, one arc minute = 1853.159616 m).
// Returns 0 when the computation is undefined.
[[nodiscard]] double GeoDistance(double lat1, double lon1, double lat2, double lon2);

} // namespace taxi
