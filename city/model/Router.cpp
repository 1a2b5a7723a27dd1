/*
 * Finds driving routes on the model's street graph and replays them over time. route(LatLon,
 * LatLon) snaps both points to streets and hands them to route(StreetPoint, StreetPoint), which
 * runs A* on driving seconds from both ends of the start edge to both ends of the goal edge. It
 * then walks back along the edges that reached each node and emits the route as a polyline, one
 * segment per edge with that edge's speed. pointAfter interpolates along that polyline using the
 * per-segment seconds.
 */
#include "Router.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>

namespace taxi::city {

// Walks the segments, subtracting each segment's time until the remaining time falls inside one,
// then interpolates linearly. Example: segments of 10 s and 20 s, seconds = 15: after the first, 5
// s are left, so the point lies at 5/20 = 0.25 of the second segment.
Vec Route::pointAfter(double seconds) const
{
    if (points.empty())
        return {};
    // Negative times count as the start.
    double left = std::max(0.0, seconds);
    for (size_t k = 0; k < segmentSeconds.size(); ++k) {
        const double t = segmentSeconds[k];
        // Skips segments with no time so that the division below never divides by zero.
        if (left <= t && t > 0) {
            const double f = left / t;
            return {points[k].x + (points[k + 1].x - points[k].x) * f,
                    points[k].y + (points[k + 1].y - points[k].y) * f};
        }
        left -= t;
    }
    // Reached when seconds exceed the route's duration, and also for a route with a single point.
    return points.back();
}

Route Router::route(LatLon from, LatLon to) const
{
    // Both ends must lie within MaxSnapDistance (1000 m) of a street; otherwise the default Route
    // with found == false is returned.
    const StreetPoint a = m_model.nearestStreet(m_model.toLocal(from), MaxSnapDistance);
    const StreetPoint b = m_model.nearestStreet(m_model.toLocal(to), MaxSnapDistance);
    if (a.edge < 0 || b.edge < 0)
        return {};
    return route(a, b);
}

Route Router::route(const StreetPoint &from, const StreetPoint &to) const
{
    Route result;
    result.from = from;
    result.to = to;
    const auto &nodes = m_model.nodes();
    const auto &edges = m_model.edges();
    // Rejects edge ids that are unset or out of range before they are used as indexes; the result
    // then has from and to filled in but found == false.
    if (from.edge < 0 || to.edge < 0 || size_t(from.edge) >= edges.size() || size_t(to.edge) >= edges.size())
        return result;
    const Edge &ef = edges[size_t(from.edge)];
    const Edge &et = edges[size_t(to.edge)];
    const Vec start = m_model.pointOn(from);
    const Vec goal = m_model.pointOn(to);
    // Appends the straight piece from the last point to p, timed at `speed`. Pieces shorter than 1
    // cm are dropped, for example when the start already lies on a node, which keeps points.size()
    // == segments + 1 and every segment time above zero.
    auto addSegment = [&result](Vec p, int edge, double speed) {
        const Vec q = result.points.back();
        const double len = std::hypot(p.x - q.x, p.y - q.y);
        if (len < 0.01)
            return;
        result.points.push_back(p);
        result.segmentEdge.push_back(edge);
        result.segmentSeconds.push_back(len / speed);
        result.length += len;
        result.duration += len / speed;
    };
    result.points.push_back(start);

    // Both points on one edge: the route is the straight run along it, with no search.
    if (from.edge == to.edge) {
        addSegment(goal, from.edge, SpeedMps(ef.cls));
        result.found = true;
        return result;
    }

    // A* from the two ends of the start edge to the two ends of the goal edge.
    const size_t n = nodes.size();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    std::vector<double> cost(n, Inf);
    std::vector<int> via(n, -1); // edge that reached the node; -1 for the start edge's ends
    std::vector<char> done(n, 0);
    using Item = std::pair<double, int>; // estimated total, node
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    // Straight-line distance to the goal at the top speed of any road class, so the estimate stays
    // below the real driving time along straight edges; that is what makes the early stop below
    // correct.
    auto heuristic = [&](int node) {
        const Vec p = nodes[size_t(node)].p;
        return std::hypot(goal.x - p.x, goal.y - p.y) / MaxSpeedMps;
    };
    const double vf = SpeedMps(ef.cls);
    // Seeds the search with the time from the start point to each end of its edge. Example: offset
    // 30 m on a 100 m street at 30 km/h (8.33 m/s) gives 3.6 s to `a` and 8.4 s to `b`; the min
    // covers an edge whose two ends are the same node.
    cost[size_t(ef.a)] = from.offset / vf;
    cost[size_t(ef.b)] = std::min(cost[size_t(ef.b)], (ef.length - from.offset) / vf);
    open.push({cost[size_t(ef.a)] + heuristic(ef.a), ef.a});
    open.push({cost[size_t(ef.b)] + heuristic(ef.b), ef.b});
    const double vt = SpeedMps(et.cls);
    double best = Inf;
    int bestNode = -1;
    const auto &adjStart = m_model.adjStart();
    const auto &adjacency = m_model.adjacency();
    while (!open.empty()) {
        const auto [estimate, node] = open.top();
        open.pop();
        // Entries come out in order of estimate, so once the smallest estimate reaches the best
        // finished time, no open node can lead to a faster route.
        if (estimate >= best)
            break;
        // A node can be queued several times with falling costs; only the first, cheapest pop is
        // expanded, and later ones are stale.
        if (done[size_t(node)])
            continue;
        done[size_t(node)] = 1;
        const double g = cost[size_t(node)];
        // An end of the goal edge: the candidate total adds the drive along that edge to the goal
        // point, measured from whichever end this is.
        if (node == et.a || node == et.b) {
            const double rest = (node == et.a ? to.offset : et.length - to.offset) / vt;
            if (g + rest < best) {
                best = g + rest;
                bestNode = node;
            }
        }
        for (int k = adjStart[size_t(node)]; k < adjStart[size_t(node) + 1]; ++k) {
            const int e = adjacency[size_t(k)];
            const Edge &edge = edges[size_t(e)];
            // Edges are two-way: the neighbour is whichever end is not the current node.
            const int other = edge.a == node ? edge.b : edge.a;
            const double c = g + edge.length / SpeedMps(edge.cls);
            if (c < cost[size_t(other)]) {
                cost[size_t(other)] = c;
                via[size_t(other)] = e;
                open.push({c + heuristic(other), other});
            }
        }
    }
    // No end of the goal edge was reached, so the graph does not connect the two edges and found
    // stays false.
    if (bestNode < 0)
        return result;

    // Walk back from the goal edge's end to one of the start edge's ends.
    std::vector<int> pathEdges;
    std::vector<int> pathNodes{bestNode};
    // Follows the edges that last improved each node until it reaches a node whose via is still
    // -1, which can only be one of the start edge's ends.
    for (int node = bestNode; via[size_t(node)] >= 0;) {
        const Edge &edge = edges[size_t(via[size_t(node)])];
        pathEdges.push_back(via[size_t(node)]);
        node = edge.a == node ? edge.b : edge.a;
        pathNodes.push_back(node);
    }
    std::reverse(pathEdges.begin(), pathEdges.end());
    std::reverse(pathNodes.begin(), pathNodes.end());
    // The first segment runs from the start point to that end along the start edge; the times
    // stored come from the geometry of the points, not from the search costs.
    addSegment(nodes[size_t(pathNodes.front())].p, from.edge, vf);
    for (size_t k = 0; k < pathEdges.size(); ++k)
        addSegment(nodes[size_t(pathNodes[k + 1])].p, pathEdges[k], SpeedMps(edges[size_t(pathEdges[k])].cls));
    addSegment(goal, to.edge, vt);
    result.found = true;
    return result;
}

} // namespace taxi::city
