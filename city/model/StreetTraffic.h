#pragma once

#include "CityModel.h"

#include <QRandomGenerator>

#include <vector>

namespace taxi::city {

// A car on the street graph: on `edge`, `offset` metres from its node a, driving towards b
// when `forward`.
struct StreetCar {
    int edge = -1;
    double offset = 0;
    bool forward = true;
};

// Moves cars along the streets: at each crossing a car takes another street at random, and a
// car that strays too far from its home point turns towards it.
class StreetTraffic
{
public:
    explicit StreetTraffic(const CityModel &model);

    // A random place on a street within `radius` metres of `home` (any street when none is).
    [[nodiscard]] StreetCar place(QRandomGenerator &rng, Vec home, double radius) const;
    // The nearest place on a street (edge -1 when the point is far from every street).
    [[nodiscard]] StreetCar snap(LatLon p) const;
    // Drives `seconds` at the speed of the streets it passes, slowed to `pace` (0..1] of it.
    void drive(StreetCar &car, double seconds, double pace, QRandomGenerator &rng, Vec home, double homeRadius) const;
    [[nodiscard]] Vec position(const StreetCar &car) const;
    [[nodiscard]] LatLon latLon(const StreetCar &car) const { return m_model.toLatLon(position(car)); }

private:
    const CityModel &m_model;
};

} // namespace taxi::city
