#pragma once

#include "location/AddressLookup.h"
#include "location/RouteParsers.h"

#include <QObject>

namespace taxi::location {

// The driving route between a car and the pickup point: asked of OSRM, of YOURS when OSRM
// fails, drawn by whoever shows the map. Only the answer to the latest request is taken; a
// request that fails on both services keeps the route shown before.
class RouteService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouteService)

public:
    // While an order runs, a car farther than this from the pickup point gets a route.
    static constexpr double FollowDistance = 50.0;

    RouteService(HttpSend send, QObject *parent = nullptr);

    void setServices(const ServiceConfig &services) { m_services = services; }
    // The point drawn for a coordinate that cannot be read.
    void setFallbackPoint(LatLon point) { m_fallback = point; }

    // Asks for the route from `car` to `pickup` (nothing when either is no position).
    void showRoute(LatLon car, LatLon pickup);
    // Removes the route.
    void clearRoute();
    // A position report of the assigned car during an order: the route follows the car while
    // it is more than 50 m from the pickup point and the order waits for it (state "1" or "6");
    // nearer, the route is removed.
    void followCar(LatLon car, LatLon pickup, const QString &orderState);

    [[nodiscard]] const QList<LatLon> &points() const { return m_points; }
    [[nodiscard]] const QString &summary() const { return m_summary; }
    [[nodiscard]] bool pending() const { return m_pending; }

    void onHttpResult(const HttpResult &result);

Q_SIGNALS:
    // The line to draw changed (empty: none).
    void routeChanged();
    // A route arrived: its length, driving time and summary text ("950 m  /  00:02:05").
    void routeFound(qint64 metres, qint64 seconds, const QString &summary);

private:
    void request(RouteProvider provider);

    HttpSend m_send;
    ServiceConfig m_services;
    LatLon m_fallback;
    LatLon m_car;
    LatLon m_pickup;
    quint64 m_serial = 0;
    bool m_pending = false;
    QList<LatLon> m_points;
    QString m_summary;
};

} // namespace taxi::location
