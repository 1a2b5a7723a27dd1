/*
 * Fetches the driving route between the car and the pickup point, trying OSRM first and YOURS
 * second, and stores the parsed points and summary for the map. Every new request and every clear
 * increments m_serial, which travels with the request as its context. onHttpResult drops any
 * answer whose context differs or that arrives while nothing is pending, so only the latest
 * request is ever drawn.
 */
#include "location/RouteService.h"

namespace taxi::location {

RouteService::RouteService(HttpSend send, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
{
}

void RouteService::showRoute(LatLon car, LatLon pickup)
{
    if (!car.isValid() || !pickup.isValid())
        return;
    m_car = car;
    m_pickup = pickup;
    ++m_serial;
    request(RouteProvider::Osrm);
}

void RouteService::request(RouteProvider provider)
{
    // With no sender set, or when sending returns false, nothing is pending. For OSRM the request
    // then falls straight through to YOURS under the same serial.
    m_pending = m_send && m_send(provider == RouteProvider::Osrm ? HttpKind::OsrmRoute : HttpKind::YoursRoute,
                                 RouteUrl(provider, m_services, m_car, m_pickup), QString::number(m_serial));
    if (!m_pending && provider == RouteProvider::Osrm)
        request(RouteProvider::Yours);
}

void RouteService::clearRoute()
{
    ++m_serial; // an answer still on its way is not drawn
    m_pending = false;
    // routeChanged is emitted only when something was drawn, so repeated clears from followCar
    // stay silent.
    const bool had = !m_points.isEmpty() || !m_summary.isEmpty();
    m_points.clear();
    m_summary.clear();
    if (had)
        Q_EMIT routeChanged();
}

void RouteService::followCar(LatLon car, LatLon pickup, const QString &orderState)
{
    if (!car.isValid() || !pickup.isValid() ||
        GeoDistance(car.lat, car.lon, pickup.lat, pickup.lon) <= FollowDistance) {
        clearRoute();
        return;
    }
    // In any other state, beyond FollowDistance, the route already shown is left as it is.
    if (orderState == u"1" || orderState == u"6")
        showRoute(car, pickup);
}

void RouteService::onHttpResult(const HttpResult &result)
{
    if (result.kind != HttpKind::OsrmRoute && result.kind != HttpKind::YoursRoute)
        return;
    if (!m_pending || result.context != QString::number(m_serial))
        return; // an answer to an earlier request
    // The OSRM parser is given the stored car and pickup points because it frames its path with
    // them.
    const RouteAnswer answer = result.kind == HttpKind::OsrmRoute ? ParseOsrmRoute(result.body, m_car, m_pickup)
                                                                  : ParseYoursRoute(result.body);
    if (!answer.ok) {
        if (result.kind == HttpKind::OsrmRoute)
            request(RouteProvider::Yours);
        else
            m_pending = false; // the route shown before stays
        return;
    }
    m_pending = false;
    m_points = RouteLinePoints(answer.path, m_fallback);
    m_summary = RouteSummaryText(answer.metres, answer.seconds);
    Q_EMIT routeChanged();
    Q_EMIT routeFound(answer.metres, answer.seconds, m_summary);
}

} // namespace taxi::location
