/*
 * Sends each route request through the injected send function and turns the matching HTTP result
 * into a routeAnswered signal. m_pending holds the car, pickup and current provider for each id.
 * m_order keeps ids in request order so the oldest can be dropped. onHttpResult must see the HTTP
 * results and ignores those whose kind or context are not its own.
 */
#include "app/RouteEtaSource.h"

#include <QMetaObject>

namespace taxi {

using location::RouteProvider;

RouteEtaSource::RouteEtaSource(location::HttpSend send, QObject *parent)
    : fleet::RouteEstimator(parent)
    , m_send(std::move(send))
{
}

QString RouteEtaSource::Context(quint64 id)
{
    // Id 42 gives "eta:42"; onHttpResult reads the number back from after the four-character
    // prefix.
    return QStringLiteral("eta:") + QString::number(id);
}

void RouteEtaSource::answerLater(quint64 id, bool ok, double metres, double seconds)
{
    // Never from inside requestRoute: the caller is still building its list of requests.
    QMetaObject::invokeMethod(
        this, [this, id, ok, metres, seconds] { Q_EMIT routeAnswered(id, ok, metres, seconds); }, Qt::QueuedConnection);
}

bool RouteEtaSource::send(quint64 id, const Pending &pending)
{
    const HttpKind kind = pending.provider == RouteProvider::Osrm ? HttpKind::OsrmRoute : HttpKind::YoursRoute;
    // False when no send function was given or when it refused the request.
    return m_send &&
           m_send(kind, location::RouteUrl(pending.provider, m_services, pending.car, pending.pickup), Context(id));
}

void RouteEtaSource::requestRoute(quint64 id, double fromLat, double fromLon, double toLat, double toLon)
{
    Pending pending{{fromLat, fromLon}, {toLat, toLon}, RouteProvider::Osrm};
    // A bad coordinate never reaches the network, and the failure is answered queued like a
    // refused send.
    if (!pending.car.isValid() || !pending.pickup.isValid()) {
        answerLater(id, false, 0, 0);
        return;
    }
    // If OSRM's send is refused, the same request is tried once with YOURS.
    if (!send(id, pending)) {
        pending.provider = RouteProvider::Yours;
        if (!send(id, pending)) {
            answerLater(id, false, 0, 0);
            return;
        }
    }
    m_pending.insert(id, pending);
    m_order.append(id);
    // With MaxPending 64, the 65th waiting request evicts the first id in m_order; it is answered
    // false only if still pending.
    while (m_order.size() > MaxPending) {
        const quint64 oldest = m_order.takeFirst();
        if (m_pending.remove(oldest) > 0)
            answerLater(oldest, false, 0, 0);
    }
}

void RouteEtaSource::onHttpResult(const HttpResult &result)
{
    if (result.kind != HttpKind::OsrmRoute && result.kind != HttpKind::YoursRoute)
        return;
    if (!result.context.startsWith(QLatin1String("eta:")))
        return; // the drawn route's answer
    bool number = false;
    const quint64 id = result.context.mid(4).toULongLong(&number);
    const auto it = m_pending.find(id);
    // An id that was evicted or already answered is dropped here.
    if (!number || it == m_pending.end())
        return;
    const RouteProvider expected = result.kind == HttpKind::OsrmRoute ? RouteProvider::Osrm : RouteProvider::Yours;
    if (it->provider != expected)
        return; // a late answer of the service already given up on
    const location::RouteAnswer answer = expected == RouteProvider::Osrm
                                             ? location::ParseOsrmRoute(result.body, it->car, it->pickup)
                                             : location::ParseYoursRoute(result.body);
    // Only an OSRM failure falls back: the request stays pending under YOURS. If that send is
    // refused, the failure is reported below.
    if (!answer.ok && expected == RouteProvider::Osrm) {
        it->provider = RouteProvider::Yours;
        if (send(id, *it))
            return;
    }
    m_pending.erase(it);
    m_order.removeOne(id);
    // A negative distance or time counts as a failure, and a failure reports zeros.
    const bool ok = answer.ok && answer.seconds >= 0 && answer.metres >= 0;
    // Emitted directly, since this runs from an HTTP result and not inside requestRoute.
    Q_EMIT routeAnswered(id, ok, ok ? double(answer.metres) : 0, ok ? double(answer.seconds) : 0);
}

} // namespace taxi
