/*
 * Picks the free car to quote for the pickup point and its arrival time, mixing straight-line
 * estimates with driving routes from a RouteEstimator. refresh records up to Candidates nearest
 * free cars from the FleetModel. It sends one request for each cache key that is neither answered
 * nor pending. onAnswer files each reply under its key, and decide runs after both to choose the
 * result and emit changed only when it differs. m_answers survives refreshes and is emptied only
 * once it grows past MaxRemembered. m_pending is dropped on clear or on an estimator change, so
 * late replies are ignored.
 */
#include "fleet/NearestCarEta.h"

#include "core/Geo.h"
#include "core/Translate.h"
#include "fleet/FleetModel.h"

#include <cmath>

namespace taxi::fleet {

using namespace Qt::StringLiterals;

RouteEstimator::~RouteEstimator() = default;

namespace {

QString PositionKey(double lat, double lon)
{
    // About 10 m: a car that has not moved further keeps its route.
    return QString::number(lat, 'f', 4) + u',' + QString::number(lon, 'f', 4);
}

} // namespace

NearestCarEta::NearestCarEta(FleetModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
}

void NearestCarEta::setEstimator(RouteEstimator *estimator)
{
    // Cuts off replies from the previous estimator and forgets its pending ids. m_nextId keeps
    // rising, so ids are never reused.
    if (m_connection)
        disconnect(m_connection);
    m_estimator = estimator;
    m_pending.clear();
    if (estimator)
        m_connection = connect(estimator, &RouteEstimator::routeAnswered, this, &NearestCarEta::onAnswer);
}

void NearestCarEta::clear()
{
    m_candidates.clear();
    m_pending.clear();
    if (m_result.valid) {
        m_result = {};
        Q_EMIT changed();
    }
}

void NearestCarEta::refresh(double lat, double lon)
{
    m_lat = lat;
    m_lon = lon;
    m_candidates.clear();
    // The cache is emptied whole, not trimmed, once it passes the limit, so every route is asked
    // again afterwards.
    if (m_answers.size() > MaxRemembered)
        m_answers.clear();
    const QString point = PositionKey(lat, lon);
    for (int index : m_model.nearestFreeCars(lat, lon, Candidates)) {
        const Car &car = m_model.car(index);
        Candidate c;
        c.index = index;
        // The key joins the car, its position rounded to 4 decimals, and the point. A car that
        // moves less than the rounding step reuses its answer, while a point that crosses a
        // rounding step asks again.
        c.cacheKey = car.key() + u'@' + PositionKey(car.lat, car.lon) + u'>' + point;
        c.straightMetres = GeoDistance(car.lat, car.lon, lat, lon);
        m_candidates.push_back(c);
        // Pending keys are searched linearly, so a route still in flight for the same key is not
        // requested twice.
        const bool known = m_answers.contains(c.cacheKey) ||
                           std::find(m_pending.cbegin(), m_pending.cend(), c.cacheKey) != m_pending.cend();
        if (!known && m_estimator) {
            const quint64 id = m_nextId++;
            m_pending.insert(id, c.cacheKey);
            ++m_requestsSent;
            m_estimator->requestRoute(id, car.lat, car.lon, lat, lon);
        }
    }
    decide();
}

void NearestCarEta::onAnswer(quint64 id, bool ok, double metres, double seconds)
{
    const auto found = m_pending.constFind(id);
    if (found == m_pending.cend())
        return;
    const QString key = found.value();
    m_pending.erase(found);
    // Failed, non-finite or negative replies are stored as failed answers. Their key then counts
    // as known and is not asked again, and that car is timed by straight line.
    const bool usable = ok && std::isfinite(metres) && std::isfinite(seconds) && metres >= 0 && seconds >= 0;
    m_answers.insert(key, {usable, usable ? metres : 0, usable ? seconds : 0});
    decide();
}

void NearestCarEta::decide()
{
    Result best;
    // The shortest driving time among the cars whose route is known...
    for (const Candidate &c : m_candidates) {
        const auto answer = m_answers.constFind(c.cacheKey);
        if (answer == m_answers.cend() || !answer->ok)
            continue;
        // The strict comparison keeps the earlier, straight-line nearer candidate when driving
        // times are equal.
        if (!best.valid || answer->seconds < best.seconds) {
            best = {true, m_model.car(c.index).key(), answer->metres, answer->seconds, true};
        }
    }
    // ...else the nearest car in straight line.
    if (!best.valid && !m_candidates.empty()) {
        const Candidate &c = m_candidates.front();
        // 25 km/h is about 6.94 m/s, so a car 1000 m away is timed at about 144 s.
        best = {true, m_model.car(c.index).key(), c.straightMetres, c.straightMetres / (StraightLineKmh / 3.6), false};
    }
    // m_result is always replaced, but changed fires only when the validity, car key, metres or
    // seconds differ.
    const bool same = best.valid == m_result.valid && best.carKey == m_result.carKey &&
                      best.metres == m_result.metres && best.seconds == m_result.seconds;
    m_result = best;
    if (!same)
        Q_EMIT changed();
}

QString NearestCarEta::Text(const Result &result, int language)
{
    if (!result.valid)
        return {};
    // Rounds up, with a floor of 1 minute: 61 s gives 2 min, and 0 s gives 1 min.
    const int minutes = std::max(1, int(std::ceil(result.seconds / 60.0)));
    QString distance;
    if (result.metres < 1000.0)
        distance = QString::number(qint64(std::max(10.0, std::round(result.metres / 10.0) * 10.0))) + u" m"_s;
    else
        distance = QString::number(result.metres / 1000.0, 'f', 1) + u" km"_s;
    return GetTranslate(language, u"TAXI în "_s, u"TAXI in "_s) + QString::number(minutes) + u" min, "_s + distance;
}

} // namespace taxi::fleet
