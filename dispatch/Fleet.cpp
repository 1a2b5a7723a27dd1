/*
 * Keeps the simulated cars (call sign, position, state), generated on a disc around a centre or
 * loaded from text, and moves them. With a city model from useCity, each car also has a street
 * place in m_onStreet at the same index and its position follows the street traffic; without it
 * cars wander in random steps. Reserved cars are kept out of drift and nearestFree until released.
 * m_revision grows on generate, load, drift and each findMutable call. useCity has to come before
 * generate or load for street places to be built.
 */
#include "Fleet.h"

#include "core/FixedFormats.h"
#include "core/Geo.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace taxi::dispatch {

namespace {

// Flat approximation: one degree of latitude is taken as 111,320 metres everywhere.
constexpr double MetresPerDegreeLat = 111320.0;
constexpr double FleetRadius = 3000.0; // generated cars start within this distance
constexpr double DriftLimit = 4000.0;  // drifting cars turn back beyond this distance
constexpr double DriftStep = 60.0;     // at most this far per drift step
constexpr double StreetPace = 0.7;     // cars drive at this share of the street's speed

} // namespace

Fleet::Fleet(quint32 seed)
    : m_random(seed)
{
}

void Fleet::useCity(std::shared_ptr<const city::CityModel> city)
{
    m_city = std::move(city);
    // A null city removes the traffic, so the fleet falls back to random steps.
    m_traffic = m_city ? std::make_unique<city::StreetTraffic>(*m_city) : nullptr;
}

void Fleet::putOnStreet(qsizetype index)
{
    if (!m_traffic)
        return;
    // Keeps one street entry per car, as load places cars one at a time into an empty list.
    m_onStreet.resize(size_t(m_cars.size()));
    CarRecord &car = m_cars[index];
    city::StreetCar &street = m_onStreet[size_t(index)];
    street = m_traffic->snap({car.latitude, car.longitude});
    street.forward = m_random.bounded(2) == 0;
    // Only a snap that found an edge moves the car onto the street; otherwise it keeps its own
    // position.
    if (street.edge >= 0) {
        const city::LatLon p = m_traffic->latLon(street);
        car.latitude = p.lat;
        car.longitude = p.lon;
    }
}

// 1000 m due east at 60° latitude changes longitude by about 1000 / (111320 × 0.5) ≈ 0.018°. The
// cosine is held at 0.01 or more so it never divides by zero near the poles.
void Fleet::offset(double lat, double lon, double metres, double bearingRad, double &outLat, double &outLon)
{
    const double north = metres * std::cos(bearingRad);
    const double east = metres * std::sin(bearingRad);
    outLat = lat + north / MetresPerDegreeLat;
    const double cosLat = std::max(0.01, std::cos(DegToRad(lat)));
    outLon = lon + east / (MetresPerDegreeLat * cosLat);
}

void Fleet::generate(int count, double centerLat, double centerLon)
{
    ++m_revision;
    m_centerLat = centerLat;
    m_centerLon = centerLon;
    // Only a generated fleet has its free and busy states changed by drift.
    m_changeStates = true;
    m_cars.clear();
    m_reserved.clear();
    m_cars.reserve(count);
    m_onStreet.clear();
    for (int i = 0; i < count; ++i) {
        CarRecord car;
        // Call signs run 101, 102, and so on.
        car.callSign = QString::number(101 + i);
        // Square root keeps the cars evenly spread over the disc instead of crowding the centre.
        const double distance = FleetRadius * std::sqrt(m_random.generateDouble());
        const double bearing = 2 * std::numbers::pi * m_random.generateDouble();
        offset(centerLat, centerLon, distance, bearing, car.latitude, car.longitude);
        // With streets, the disc position above is replaced by a street place within FleetRadius
        // of the centre, though its random draws were still taken.
        if (m_traffic) {
            const city::StreetCar street =
                m_traffic->place(m_random, m_city->toLocal({centerLat, centerLon}), FleetRadius);
            m_onStreet.push_back(street);
            const city::LatLon p = m_traffic->latLon(street);
            car.latitude = p.lat;
            car.longitude = p.lon;
        }
        // Of each eight cars six are free, number 3 drives to a pickup and number 7 is riding.
        car.state = i % 4 == 3 ? (i % 8 == 3 ? CarToPickup : CarRiding) : CarFree;
        m_cars.append(car);
    }
}

bool Fleet::load(const QString &text, QString *error)
{
    QList<CarRecord> cars;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList parts = line.split(u',');
        CarRecord car;
        // A line with any other number of fields keeps an empty call sign and fails the check
        // below.
        if (parts.size() == 4) {
            car.callSign = parts.at(0).trimmed();
            car.latitude = FloatOrDefault(parts.at(1), NoCoordinate);
            car.longitude = FloatOrDefault(parts.at(2), NoCoordinate);
            car.state = IntOrDefault(parts.at(3), 0);
        }
        const bool duplicate =
            std::any_of(cars.cbegin(), cars.cend(), [&car](const CarRecord &c) { return c.callSign == car.callSign; });
        // Any bad line fails the whole load with its 1-based number, leaving the current fleet
        // unchanged.
        if (car.callSign.isEmpty() || car.callSign.contains(u'|') || !IsValidPosition(car.latitude, car.longitude) ||
            car.state <= 0 || duplicate) {
            if (error)
                *error = u"line " + QString::number(i + 1) + u": expected \"callsign,lat,lon,state\" with a " +
                         u"unique call sign, a position and a state above 0: " + line;
            return false;
        }
        cars.append(car);
    }
    // The fleet is replaced only after every line has passed.
    m_cars = cars;
    ++m_revision;
    m_reserved.clear();
    m_changeStates = false;
    m_onStreet.clear();
    for (qsizetype i = 0; i < m_cars.size(); ++i)
        putOnStreet(i);
    // The centre becomes the mean position; an empty list keeps the previous centre.
    if (!m_cars.isEmpty()) {
        double lat = 0;
        double lon = 0;
        for (const CarRecord &car : m_cars) {
            lat += car.latitude;
            lon += car.longitude;
        }
        m_centerLat = lat / double(m_cars.size());
        m_centerLon = lon / double(m_cars.size());
    }
    return true;
}

const CarRecord *Fleet::find(const QString &callSign) const
{
    for (const CarRecord &car : m_cars) {
        if (car.callSign == callSign)
            return &car;
    }
    return nullptr;
}

CarRecord *Fleet::findMutable(const QString &callSign)
{
    // Every change goes through here.
    ++m_revision;
    for (CarRecord &car : m_cars) {
        if (car.callSign == callSign)
            return &car;
    }
    return nullptr;
}

// Returns an empty string when no car qualifies. An empty onlyThese allows every car; with equal
// distances the first in the list wins, as only a smaller distance replaces it.
QString Fleet::nearestFree(double lat, double lon, const QStringList &onlyThese, const QSet<QString> &excluded) const
{
    QString best;
    double bestDistance = 0;
    for (const CarRecord &car : m_cars) {
        if (car.state != CarFree || m_reserved.contains(car.callSign) || excluded.contains(car.callSign))
            continue;
        if (!onlyThese.isEmpty() && !onlyThese.contains(car.callSign))
            continue;
        const double distance = GeoDistance(lat, lon, car.latitude, car.longitude);
        if (best.isEmpty() || distance < bestDistance) {
            best = car.callSign;
            bestDistance = distance;
        }
    }
    return best;
}

void Fleet::reserve(const QString &callSign, int state)
{
    // An unknown call sign still bumps the revision but changes nothing.
    if (CarRecord *car = findMutable(callSign)) {
        m_reserved.insert(callSign);
        car->state = state;
    }
}

void Fleet::release(const QString &callSign)
{
    if (CarRecord *car = findMutable(callSign)) {
        m_reserved.remove(callSign);
        car->state = CarFree;
        // The pointer difference is the car's index; the released car is snapped back onto a
        // street with a new random direction.
        putOnStreet(car - m_cars.data());
    }
}

void Fleet::place(const QString &callSign, double lat, double lon)
{
    // Only the coordinates change; the street place is rebuilt from them when release runs.
    if (CarRecord *car = findMutable(callSign)) {
        car->latitude = lat;
        car->longitude = lon;
    }
}

void Fleet::setState(const QString &callSign, int state)
{
    if (CarRecord *car = findMutable(callSign))
        car->state = state;
}

void Fleet::drift(double seconds)
{
    ++m_revision;
    if (m_traffic) {
        const city::Vec home = m_city->toLocal({m_centerLat, m_centerLon});
        for (qsizetype i = 0; i < m_cars.size(); ++i) {
            CarRecord &car = m_cars[i];
            // Reserved cars keep both their position and their street place.
            if (m_reserved.contains(car.callSign))
                continue;
            city::StreetCar &street = m_onStreet[size_t(i)];
            m_traffic->drive(street, seconds, StreetPace, m_random, home, DriftLimit);
            const city::LatLon p = m_traffic->latLon(street);
            car.latitude = p.lat;
            car.longitude = p.lon;
            // About one car in fifty changes between free and busy per five seconds.
            if (m_changeStates && m_random.generateDouble() < seconds / 250.0)
                car.state = car.state == CarFree ? CarRiding : CarFree;
        }
        return;
    }
    for (CarRecord &car : m_cars) {
        if (m_reserved.contains(car.callSign))
            continue;
        double bearing = 2 * std::numbers::pi * m_random.generateDouble();
        // Beyond DriftLimit the bearing points at the centre: atan2 of the east offset, scaled by
        // the cosine of latitude, over the north offset.
        if (GeoDistance(car.latitude, car.longitude, m_centerLat, m_centerLon) > DriftLimit) {
            // Head back towards the centre.
            bearing = std::atan2((m_centerLon - car.longitude) * std::cos(DegToRad(car.latitude)),
                                 m_centerLat - car.latitude);
        }
        // A random step of up to DriftStep metres.
        offset(car.latitude, car.longitude, DriftStep * m_random.generateDouble(), bearing, car.latitude,
               car.longitude);
        // About one car in fifty changes between free and busy per step.
        if (m_changeStates && m_random.bounded(50) == 0)
            car.state = car.state == CarFree ? CarRiding : CarFree;
    }
}

} // namespace taxi::dispatch
