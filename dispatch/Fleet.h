#pragma once

#include "StreetTraffic.h"
#include "protocol/CarList.h"

#include <QList>
#include <QRandomGenerator>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

namespace taxi::dispatch {

// Car states as the car list carries them.
inline constexpr int CarFree = 1;
inline constexpr int CarToPickup = 2; // busy: on its way to a passenger
inline constexpr int CarRiding = 3;   // busy: with a passenger

// The simulated cars of one dispatch. Cars serving an order of this server are "reserved":
// their state and position are then driven by the order, and the idle drift leaves them alone.
class Fleet
{
public:
    explicit Fleet(quint32 seed = QRandomGenerator::global()->generate());

    // From now on cars stand and drive on the streets of this city (before generate or load).
    void useCity(std::shared_ptr<const city::CityModel> city);
    [[nodiscard]] const city::CityModel *city() const { return m_city.get(); }

    // `count` cars "101", "102", ... scattered within about 3 km of the centre, about three in
    // four free and the others busy.
    void generate(int count, double centerLat, double centerLon);
    // Lines "callsign,lat,lon,state"; empty lines and "#" comments are skipped. Returns false
    // and describes the first bad line in `error`.
    [[nodiscard]] bool load(const QString &text, QString *error);

    [[nodiscard]] const QList<CarRecord> &cars() const { return m_cars; }
    [[nodiscard]] qsizetype size() const { return m_cars.size(); }
    [[nodiscard]] const CarRecord *find(const QString &callSign) const;
    [[nodiscard]] bool isReserved(const QString &callSign) const { return m_reserved.contains(callSign); }

    // The free, unreserved car nearest to the point; when `onlyThese` is not empty only those
    // call signs are candidates. Cars in `excluded` are never chosen. Empty when none fits.
    [[nodiscard]] QString nearestFree(double lat, double lon, const QStringList &onlyThese,
                                      const QSet<QString> &excluded) const;

    void reserve(const QString &callSign, int state);
    void release(const QString &callSign); // free again where it stands (on the nearest street)
    void place(const QString &callSign, double lat, double lon);
    void setState(const QString &callSign, int state);

    // One step of idle life: unreserved cars move a few tens of metres, staying near the
    // centre. In a generated fleet now and then a busy car also becomes free or a free one
    // busy; a loaded fleet keeps the states its file gives. On city streets the cars drive
    // `seconds` of time along the streets instead.
    void drift(double seconds = 5.0);

    [[nodiscard]] QString listText() const { return FormatCarList(m_cars); }
    // Changes with every change of a car's place or state: a list built at one revision holds
    // until the next.
    [[nodiscard]] quint64 revision() const { return m_revision; }

    // A point `metres` away from (lat, lon) towards `bearingRad` (flat-earth approximation,
    // good enough inside a city).
    static void offset(double lat, double lon, double metres, double bearingRad, double &outLat, double &outLon);

    QRandomGenerator &random() { return m_random; }

private:
    CarRecord *findMutable(const QString &callSign);
    void putOnStreet(qsizetype index);

    QList<CarRecord> m_cars;
    QSet<QString> m_reserved;
    bool m_changeStates = false;
    quint64 m_revision = 0;
    double m_centerLat = 45.64265;
    double m_centerLon = 25.58868;
    QRandomGenerator m_random;
    std::shared_ptr<const city::CityModel> m_city;
    std::unique_ptr<city::StreetTraffic> m_traffic;
    std::vector<city::StreetCar> m_onStreet; // per car, in city mode
};

} // namespace taxi::dispatch
