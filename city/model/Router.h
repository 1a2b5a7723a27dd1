#pragma once

#include "CityModel.h"

#include <vector>

namespace taxi::city {

// A driving route on the street graph: points from the start (its nearest point on a street)
// to the end, each segment on one edge, driven at the speed of that edge's class.
struct Route {
    bool found = false;
    std::vector<Vec> points;            // metres; points.size() == segments + 1
    std::vector<int> segmentEdge;       // the edge of each segment
    std::vector<double> segmentSeconds; // driving time of each segment
    double length = 0;                  // metres
    double duration = 0;                // seconds
    StreetPoint from;
    StreetPoint to;

    // The point reached after driving `seconds` from the start (the end once they are over).
    [[nodiscard]] Vec pointAfter(double seconds) const;
};

// Fastest paths (A* over driving times) on the model's street graph.
class Router
{
public:
    static constexpr double MaxSnapDistance = 1000; // metres from a street for a point to be routable

    explicit Router(const CityModel &model)
        : m_model(model)
    {
    }

    [[nodiscard]] Route route(LatLon from, LatLon to) const;
    [[nodiscard]] Route route(const StreetPoint &from, const StreetPoint &to) const;

private:
    const CityModel &m_model;
};

} // namespace taxi::city
