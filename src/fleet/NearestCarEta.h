#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace taxi::fleet {

class FleetModel;

// A source of driving routes for the arrival time of the nearest car. The route service of the
// application answers through an adapter; a request may stay unanswered.
class RouteEstimator : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RouteEstimator)

public:
    using QObject::QObject;
    ~RouteEstimator() override;

    // Asks for the driving route from a car to the pickup point. The answer, if any, comes
    // through routeAnswered with the same id.
    virtual void requestRoute(quint64 id, double fromLat, double fromLon, double toLat, double toLon) = 0;

Q_SIGNALS:
    // `ok` false: no route (the car then counts by straight line).
    void routeAnswered(quint64 id, bool ok, double metres, double seconds);
};

// Speed of the straight-line estimate used until (or unless) a route answers.
inline constexpr double StraightLineKmh = 25.0;

// The free car nearest to the pickup point and its arrival time. Each refresh (the map at rest,
// the end of a radar search) takes the few cars nearest in straight line and asks the estimator
// for the route of each one it has no answer for (answers are remembered per car, car position
// and point, so a second rest at the same point asks nothing). Until routes answer, the nearest
// car is timed by straight line at 25 km/h; once any answers, the car with the shortest driving
// time among the answered ones is the nearest.
class NearestCarEta : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NearestCarEta)

public:
    static constexpr int Candidates = 3;
    static constexpr int MaxRemembered = 2000;

    struct Result {
        bool valid = false;
        QString carKey;
        double metres = 0;
        double seconds = 0;
        bool byRoute = false; // false: the straight-line estimate
    };

    // The model must outlive this object.
    explicit NearestCarEta(FleetModel &model, QObject *parent = nullptr);

    // The route source; none (nullptr): straight line only. Not owned.
    void setEstimator(RouteEstimator *estimator);
    [[nodiscard]] RouteEstimator *estimator() const { return m_estimator; }

    // Looks at the cars again for the point and asks for the routes not known yet.
    void refresh(double lat, double lon);
    // Forgets the current result (the map moves, an order starts); remembered routes stay.
    void clear();

    [[nodiscard]] const Result &result() const { return m_result; }
    [[nodiscard]] int requestsSent() const { return m_requestsSent; }

    // "TAXI in 4 min, 1.2 km" / "TAXI în 4 min, 1.2 km"; empty without a result.
    [[nodiscard]] static QString Text(const Result &result, int language);

Q_SIGNALS:
    void changed();

private:
    struct Candidate {
        int index = -1;
        QString cacheKey;
        double straightMetres = 0;
    };
    struct Answer {
        bool ok = false;
        double metres = 0;
        double seconds = 0;
    };

    void onAnswer(quint64 id, bool ok, double metres, double seconds);
    void decide();

    FleetModel &m_model;
    QPointer<RouteEstimator> m_estimator;
    QMetaObject::Connection m_connection;
    std::vector<Candidate> m_candidates;
    QHash<QString, Answer> m_answers;  // cache key -> route
    QHash<quint64, QString> m_pending; // request id -> cache key
    quint64 m_nextId = 1;
    int m_requestsSent = 0;
    double m_lat = 0;
    double m_lon = 0;
    Result m_result;
};

} // namespace taxi::fleet
