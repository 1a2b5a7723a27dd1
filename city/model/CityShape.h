#pragma once

// Shape values of the demo city shared by its layout and its queries.

#include "CityModel.h"

#include <cmath>
#include <numbers>

namespace taxi::city {

inline constexpr double Pi = std::numbers::pi;
inline constexpr double CentreRadius = 1300; // the old centre: dense houses
inline constexpr int Sectors = 8;            // neighbourhoods around the centre

// Distance from the centre, metres.
[[nodiscard]] inline double radius(Vec p)
{
    return std::hypot(p.x, p.y);
}

} // namespace taxi::city
