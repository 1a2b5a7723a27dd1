/*
 * Keeps cars on the model's street graph as an edge, an offset and a direction, and turns them
 * into positions through the model's pointOn and toLatLon. place and snap put a car on a street,
 * and drive then moves it edge by edge using the model's adjacency lists: adjStart[node] up to
 * adjStart[node + 1] indexes that node's edges in adjacency. The class holds only a reference to
 * the model, so the model must outlive it.
 */
#include "StreetTraffic.h"

#include <cmath>
#include <numbers>

namespace taxi::city {

StreetTraffic::StreetTraffic(const CityModel &model)
    : m_model(model)
{
}

StreetCar StreetTraffic::place(QRandomGenerator &rng, Vec home, double radius) const
{
    const auto &edges = m_model.edges();
    StreetCar car;
    if (edges.empty())
        return car;
    // Drawing a point in the disc and taking its street keeps the cars spread evenly.
    for (int tries = 0; tries < 50; ++tries) {
        // The square root makes the density uniform over the disc's area, not its radius: a draw
        // of 0.25 gives r = radius / 2.
        const double r = radius * std::sqrt(rng.generateDouble());
        const double a = 2 * std::numbers::pi * rng.generateDouble();
        const StreetPoint sp = m_model.nearestStreet({home.x + r * std::cos(a), home.y + r * std::sin(a)}, 400);
        if (sp.edge >= 0) {
            car.edge = sp.edge;
            car.offset = sp.offset;
            car.forward = rng.bounded(2) == 0;
            return car;
        }
    }
    // After 50 misses, the car goes on any edge at a uniform offset, so it always leaves with edge
    // ≥ 0 when the graph has edges.
    car.edge = int(rng.bounded(quint32(edges.size())));
    car.offset = edges[size_t(car.edge)].length * rng.generateDouble();
    return car;
}

StreetCar StreetTraffic::snap(LatLon p) const
{
    // The search reaches 2000 m, much wider than place's 400 m; the car keeps forward = true.
    const StreetPoint sp = m_model.nearestStreet(m_model.toLocal(p), 2000);
    StreetCar car;
    car.edge = sp.edge;
    car.offset = sp.offset;
    return car;
}

Vec StreetTraffic::position(const StreetCar &car) const
{
    if (car.edge < 0)
        return {};
    return m_model.pointOn({car.edge, car.offset, 0});
}

void StreetTraffic::drive(StreetCar &car, double seconds, double pace, QRandomGenerator &rng, Vec home,
                          double homeRadius) const
{
    if (car.edge < 0)
        return;
    const auto &edges = m_model.edges();
    const auto &nodes = m_model.nodes();
    const auto &adjStart = m_model.adjStart();
    const auto &adjacency = m_model.adjacency();
    double left = seconds;
    // The 1000-hop cap bounds the work of one call. Example: offset 80 on a 100 m edge going
    // forward at 10 m/s for 5 s gives toEnd 20, which takes 2 s, so 3 s are left on the next edge.
    for (int hops = 0; hops < 1000 && left > 0; ++hops) {
        const Edge &e = edges[size_t(car.edge)];
        const double speed = SpeedMps(e.cls) * pace;
        const double toEnd = car.forward ? e.length - car.offset : car.offset;
        if (speed * left < toEnd) {
            car.offset += car.forward ? speed * left : -speed * left;
            return;
        }
        left -= toEnd / speed;
        const int node = car.forward ? e.b : e.a;
        const Vec p = nodes[size_t(node)].p;
        // Whether the car turns homeward is decided at each crossing by the crossing node's
        // distance from home, not the car's.
        const bool away = std::hypot(p.x - home.x, p.y - home.y) > homeRadius;
        int next = car.edge;
        const int first = adjStart[size_t(node)], count = adjStart[size_t(node) + 1] - first;
        // With one edge at the node (a dead end), next stays the current edge and the car turns
        // back along it.
        if (count > 1) {
            if (away) {
                // Towards home: the street whose other end is nearest to it.
                double best = 0;
                for (int k = 0; k < count; ++k) {
                    const int cand = adjacency[size_t(first + k)];
                    if (cand == car.edge)
                        continue;
                    const Edge &c = edges[size_t(cand)];
                    const Vec q = nodes[size_t(c.a == node ? c.b : c.a)].p;
                    const double d = std::hypot(q.x - home.x, q.y - home.y);
                    // The first candidate always takes best, because next still equals car.edge
                    // until one is chosen.
                    if (next == car.edge || d < best) {
                        best = d;
                        next = cand;
                    }
                }
            } else {
                // Draws again until the draw differs from the street the car came from.
                do {
                    next = adjacency[size_t(first) + rng.bounded(quint32(count))];
                } while (next == car.edge);
            }
        }
        const Edge &n = edges[size_t(next)];
        car.edge = next;
        // The direction is set so the car leaves the crossing node, starting at offset 0 from a or
        // at the full length from b.
        car.forward = n.a == node;
        car.offset = car.forward ? 0 : n.length;
    }
}

} // namespace taxi::city
