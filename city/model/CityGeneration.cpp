// How the demo city is laid out from its seed, step by step. Every step draws from the one random
// generator in a fixed order, so the same centre and seed always give the same city.
#include "CityModel.h"

#include "CityNames.h"
#include "CityShape.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace taxi::city {

using namespace Qt::StringLiterals;

namespace {

double length(Vec a, Vec b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

// Where the segment from a (inside the circle) to b (outside) meets the circle of radius r.
Vec circleCrossing(Vec a, Vec b, double r)
{
    // Solves |a + t(b − a)|² = r² as the quadratic qa·t² + qb·t + qc = 0. For a = (0,0), b =
    // (10,0), r = 5: qa = 100, qb = 0, qc = −25, t = 100/200 = 0.5, giving (5,0).
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double qa = dx * dx + dy * dy;
    const double qb = 2 * (a.x * dx + a.y * dy);
    const double qc = a.x * a.x + a.y * a.y - r * r;
    // Clamping the discriminant at zero stops rounding from taking the square root of a negative
    // number.
    const double disc = std::max(0.0, qb * qb - 4 * qa * qc);
    double t = (-qb + std::sqrt(disc)) / (2 * qa);
    // The larger root is tried first. If it falls outside the segment, the smaller one is used,
    // and the clamp keeps the point on the segment.
    if (t < 0 || t > 1)
        t = (-qb - std::sqrt(disc)) / (2 * qa);
    t = std::clamp(t, 0.0, 1.0);
    return {a.x + dx * t, a.y + dy * t};
}

// Half the width of a street of this class, metres (as drawn and for house set-backs).
double halfWidth(RoadClass cls)
{
    switch (cls) {
    case RoadClass::Ring:
        return 11;
    case RoadClass::Boulevard:
        return 9;
    case RoadClass::Street:
        return 5.5;
    case RoadClass::Alley:
        return 4;
    }
    // Reached only for a value outside the four listed classes.
    return 5;
}

template <typename T> void shuffle(QList<T> &list, QRandomGenerator &rng)
{
    // Fisher–Yates: each position from the end swaps with a uniform index at or below it. This
    // takes exactly size − 1 draws, which keeps the draws of later steps at fixed positions.
    for (qsizetype i = list.size() - 1; i > 0; --i)
        list.swapItemsAt(i, qsizetype(rng.bounded(quint32(i + 1))));
}

// Builds a rectangle in a frame from origin along dir (s from along0 to along1) and normal (offset
// from off0 to off1). The corners are listed in order around it.
QPolygonF rectAlong(Vec origin, Vec dir, Vec normal, double along0, double along1, double off0, double off1)
{
    auto at = [&](double s, double o) {
        return QPointF(origin.x + dir.x * s + normal.x * o, origin.y + dir.y * s + normal.y * o);
    };
    return QPolygonF({at(along0, off0), at(along1, off0), at(along1, off1), at(along0, off1)});
}

// Blocks of flats stand in three of the neighbourhoods outside the old centre.
bool flatsDistrict(Vec p)
{
    if (radius(p) < CentreRadius)
        return false;
    // Shifting atan2 by Pi maps the angle to 0…2Pi, which is then cut into Sectors equal slices.
    // The modulo folds the angle 2Pi, from atan2 = Pi, back into slice 0.
    const int sector = int(std::floor((std::atan2(p.y, p.x) + Pi) / (2 * Pi) * Sectors)) % Sectors;
    return sector == 1 || sector == 3 || sector == 6;
}

} // namespace

// An edge of the street graph before it belongs to a street.
struct CityModel::RawEdge {
    // a and b are node indices, in walking order along the line.
    int a, b;
    int line; // column i, rows cols + j, ring -1
    // The position along the line: k×2 or k×2+1 at step k, so the two halves of a ring crossing
    // sort in the order they were walked.
    int seq;
    // Marks an edge that crosses the river.
    bool bridge;
};

// What the steps hand on to each other.
struct CityModel::Generation {
    explicit Generation(quint32 seed)
        : rng(seed)
    {
    }

    QRandomGenerator rng;
    int cols = 0, rows = 0;   // grid lines
    int c0 = 0, r0 = 0;       // the lines through the centre
    // Column-major: gid(i, j) = i × rows + j, so with 30 rows node (2,5) is at 65.
    std::vector<Vec> gridPos; // node positions, column-major
    std::vector<RawEdge> raw;

    [[nodiscard]] size_t gid(int i, int j) const { return size_t(i) * size_t(rows) + size_t(j); }
    // Always non-negative: mod(−7, 6) = 5.
    [[nodiscard]] static int mod(int a, int m) { return ((a % m) + m) % m; }
    // Every sixth column counted from the centre column is a boulevard. Row boulevards are shifted
    // by 3, so they fall at r0 ± 3, r0 ± 9 and so on. Bridge columns are every third column, which
    // includes every boulevard column.
    [[nodiscard]] bool colBoulevard(int i) const { return mod(i - c0, 6) == 0; }
    [[nodiscard]] bool rowBoulevard(int j) const { return mod(j - r0 - 3, 6) == 0; }
    [[nodiscard]] bool colBridge(int i) const { return colBoulevard(i) || mod(i - c0, 3) == 0; }
};

void CityModel::generate()
{
    // The steps run in this order because each reads what the earlier ones built, and because it
    // fixes the order of the generator's draws. Parks need the grid, and the street graph leaves
    // park cells uncut. Names need the raw edges, and buildings need edges and streets. Landmarks
    // need buildings and adjacency. Calling the steps in another order changes the city for the
    // same seed.
    Generation g(m_seed ^ 0x5EEDC17Eu);
    layGrid(g);
    placeParks(g);
    buildStreetGraph(g);
    nameStreets(g);
    buildAdjacency();
    placeBuildings(g);
    placeLandmarks(g);
    drawRiver();
}

// The turn, the grid lines, the river's course and the grid's node positions.
void CityModel::layGrid(Generation &g)
{
    QRandomGenerator &rng = g.rng;
    // A turn between −14° and +14°, in radians.
    m_turn = (-14.0 + 28.0 * rng.generateDouble()) * Pi / 180.0;

    // Grid lines 140 to 210 m apart, one of them through the centre.
    auto makeLines = [&rng](std::vector<double> &out) {
        out.clear();
        const double extent = OuterRadius + 250;
        const double first = -25.0 + 50.0 * rng.generateDouble();
        for (double u = first; u < extent; u += 140.0 + 70.0 * rng.generateDouble())
            out.push_back(u);
        for (double u = first - (140.0 + 70.0 * rng.generateDouble()); u > -extent;
             u -= 140.0 + 70.0 * rng.generateDouble())
            out.push_back(u);
        std::sort(out.begin(), out.end());
    };
    makeLines(m_colU);
    makeLines(m_rowV);
    const int cols = int(m_colU.size());
    const int rows = int(m_rowV.size());
    // The index of the line nearest zero. On a tie the lower index stays.
    auto centreIndex = [](const std::vector<double> &lines) {
        int best = 0;
        for (int i = 0; i < int(lines.size()); ++i)
            if (std::abs(lines[size_t(i)]) < std::abs(lines[size_t(best)]))
                best = i;
        return best;
    };
    const int c0 = centreIndex(m_colU);
    const int r0 = centreIndex(m_rowV);
    g.cols = cols;
    g.rows = rows;
    g.c0 = c0;
    g.r0 = r0;

    // River parameters are drawn after the lines, at fixed positions in the draw sequence.
    m_riverY0 = -750.0 - 450.0 * rng.generateDouble();
    m_riverAmp = 160.0 + 100.0 * rng.generateDouble();
    m_riverWave = 4500.0 + 1800.0 * rng.generateDouble();
    m_riverPhase = 2 * Pi * rng.generateDouble();

    // Node positions of the grid, jittered a little except across boulevards.
    const double tc = std::cos(m_turn), ts = std::sin(m_turn);
    std::vector<Vec> &gridPos = g.gridPos;
    gridPos.assign(size_t(cols) * size_t(rows), Vec{});
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j) {
            // Each node moves by up to ±12 m along each axis, except along a boulevard's own line,
            // which stays straight.
            const double ju = g.colBoulevard(i) ? 0 : -12.0 + 24.0 * rng.generateDouble();
            const double jv = g.rowBoulevard(j) ? 0 : -12.0 + 24.0 * rng.generateDouble();
            const double u = m_colU[size_t(i)] + ju, v = m_rowV[size_t(j)] + jv;
            // Rotates the grid coordinates (u, v) by the turn.
            gridPos[g.gid(i, j)] = {u * tc - v * ts, u * ts + v * tc};
        }
}

// Parks: whole cells of the grid.
void CityModel::placeParks(Generation &g)
{
    QRandomGenerator &rng = g.rng;
    const int cols = g.cols;
    const int rows = g.rows;
    const std::vector<Vec> &gridPos = g.gridPos;
    const auto gid = [&g](int i, int j) { return g.gid(i, j); };
    const int c0 = g.c0;
    const int r0 = g.r0;

    // Parks: cells of the grid, a large one near the centre and smaller ones elsewhere.
    const int cellRows = rows - 1;
    // One entry per grid cell, (cols − 1) × (rows − 1), indexed i × cellRows + j. The value −1
    // means no park.
    m_parkOfCell.assign(size_t(cols - 1) * size_t(cellRows), -1);
    auto cellCentre = [&](int i, int j) {
        const Vec a = gridPos[gid(i, j)], b = gridPos[gid(i + 1, j + 1)];
        return Vec{(a.x + b.x) / 2, (a.y + b.y) / 2};
    };
    auto cellFree = [&](int i, int j) {
        // Cells in the outer frame are rejected: column 0, row 0, and the last columns and rows.
        if (i < 1 || j < 1 || i >= cols - 2 || j >= cellRows - 1)
            return false;
        // Any park in the 3×3 neighbourhood rejects the cell, so two parks never share an edge or
        // a corner.
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj)
                if (m_parkOfCell[size_t(i + di) * size_t(cellRows) + size_t(j + dj)] >= 0)
                    return false;
        const Vec c = cellCentre(i, j);
        // The cell centre must also lie 350 m inside the ring and not in the river at margin 180.
        return radius(c) < RingRadius - 350 && !inRiver(c, 180);
    };
    QStringList parkNames = names::Parks();
    shuffle(parkNames, rng);
    auto addPark = [&](int i, int j, int w, int h) {
        // All cells are checked before any is marked, so a rejected park leaves nothing behind,
        // and cells of the same park do not block each other.
        for (int di = 0; di < w; ++di)
            for (int dj = 0; dj < h; ++dj)
                if (!cellFree(i + di, j + dj))
                    return false;
        Park park;
        // Names cycle through the shuffled list by park count and repeat once there are more parks
        // than names.
        park.name = parkNames.at(qsizetype(m_parks.size()) % parkNames.size());
        double sx = 0, sy = 0;
        for (int di = 0; di < w; ++di)
            for (int dj = 0; dj < h; ++dj) {
                const int ci = i + di, cj = j + dj;
                m_parkOfCell[size_t(ci) * size_t(cellRows) + size_t(cj)] = int(m_parks.size());
                const Vec a = gridPos[gid(ci, cj)], b = gridPos[gid(ci + 1, cj)], c = gridPos[gid(ci + 1, cj + 1)],
                          d = gridPos[gid(ci, cj + 1)];
                park.cells.push_back(
                    QPolygonF({QPointF(a.x, a.y), QPointF(b.x, b.y), QPointF(c.x, c.y), QPointF(d.x, d.y)}));
                const Vec cc = cellCentre(ci, cj);
                sx += cc.x;
                sy += cc.y;
            }
        // The park's centre is the mean of its cell centres.
        park.centre = {sx / (w * h), sy / (w * h)};
        m_parks.push_back(std::move(park));
        return true;
    };
    // A 2×2 park next to the centre is tried first, and the other diagonal side only if that
    // fails.
    if (!addPark(c0 + 1, r0 + 1, 2, 2))
        addPark(c0 - 3, r0 - 3, 2, 2);
    // Up to three two-cell parks, wide (2×1) or tall (1×2), in 200 tries, then up to 14 one-cell
    // parks in 400 tries. Random positions that cellFree rejects just use up a try.
    for (int tries = 0, big = 0; tries < 200 && big < 3; ++tries) {
        const bool wide = rng.bounded(2) == 0;
        if (addPark(int(rng.bounded(quint32(cols))), int(rng.bounded(quint32(cellRows))), wide ? 2 : 1, wide ? 1 : 2))
            ++big;
    }
    for (int tries = 0, small = 0; tries < 400 && small < 14; ++tries)
        if (addPark(int(rng.bounded(quint32(cols))), int(rng.bounded(quint32(cellRows))), 1, 1))
            ++small;
}

// The street graph: nodes and edges along the grid lines and the ring road, its largest connected part.
void CityModel::buildStreetGraph(Generation &gen)
{
    const int cols = gen.cols;
    const int rows = gen.rows;
    const std::vector<Vec> &gridPos = gen.gridPos;
    const auto gid = [&gen](int i, int j) { return gen.gid(i, j); };
    const auto colBoulevard = [&gen](int i) { return gen.colBoulevard(i); };
    const auto rowBoulevard = [&gen](int j) { return gen.rowBoulevard(j); };
    const auto colBridge = [&gen](int i) { return gen.colBridge(i); };
    const int cellRows = rows - 1;
    const auto cellPark = [&](int i, int j) {
        // Outside the cell range the answer is "no park".
        if (i < 0 || j < 0 || i >= cols - 1 || j >= cellRows)
            return -1;
        return m_parkOfCell[size_t(i) * size_t(cellRows) + size_t(j)];
    };

    // Nodes and edges along every grid line.
    std::vector<int> nodeOfGrid(gridPos.size(), -1);
    // Creates a node for a grid point only when an edge first uses it, so grid points no edge
    // reaches never become nodes.
    auto nodeFor = [&](size_t g) {
        if (nodeOfGrid[g] < 0) {
            nodeOfGrid[g] = int(m_nodes.size());
            m_nodes.push_back({gridPos[g]});
        }
        return nodeOfGrid[g];
    };
    std::vector<RawEdge> &raw = gen.raw;
    struct RingNode {
        double angle;
        int node;
        int line; // the grid line that meets the ring there
    };
    std::vector<RingNode> ring;
    // A point counts as dry when it is not in the river at margin 20.
    auto dry = [&](Vec p) { return !inRiver(p, 20); };
    auto inside = [](Vec p) { return radius(p) < RingRadius; };

    // Walks one grid line node by node and adds edges oriented in walking order. A step that
    // straddles the ring gets a crossing node, an inner half if the inner point is dry, and an
    // outer half only for boulevards ending dry inside OuterRadius. Steps wholly outside the ring
    // get edges only on boulevards. Steps wholly inside join consecutive dry nodes, crossing the
    // river only where bridges are allowed. Where wet nodes intervened, they join the last dry
    // node to this one as a bridge.
    auto walkLine = [&](int line, bool boulevard, bool bridges, auto gridIdAt, int count, auto separated) {
        int lastDry = -1; // index along the line of the last dry inside node, while only wet nodes follow
        for (int k = 0; k < count; ++k) {
            const size_t g = gridIdAt(k);
            const Vec p = gridPos[g];
            if (k > 0) {
                const size_t gp = gridIdAt(k - 1);
                const Vec q = gridPos[gp];
                const bool inQ = inside(q), inP = inside(p);
                if (inQ != inP) {
                    // The line meets the ring road here.
                    const Vec c = inQ ? circleCrossing(q, p, RingRadius) : circleCrossing(p, q, RingRadius);
                    const int cn = int(m_nodes.size());
                    m_nodes.push_back({c});
                    ring.push_back({std::atan2(c.y, c.x), cn, line});
                    const size_t gin = inQ ? gp : g, gout = inQ ? g : gp;
                    const bool outerOk = boulevard && radius(gridPos[gout]) < OuterRadius && dry(gridPos[gout]);
                    // An inner half that would cut through a single park is left out.
                    if (dry(gridPos[gin]) && !separated(k)) {
                        if (inQ)
                            raw.push_back({nodeFor(gin), cn, line, k * 2, false});
                        else
                            raw.push_back({cn, nodeFor(gin), line, k * 2 + 1, false});
                    }
                    if (outerOk) {
                        if (inQ)
                            raw.push_back({cn, nodeFor(gout), line, k * 2 + 1, false});
                        else
                            raw.push_back({nodeFor(gout), cn, line, k * 2, false});
                    }
                    lastDry = -1;
                } else if (!inP) {
                    if (boulevard && radius(p) < OuterRadius && radius(q) < OuterRadius && dry(p) && dry(q))
                        raw.push_back({nodeFor(gp), nodeFor(g), line, k * 2, false});
                    lastDry = -1;
                } else if (dry(p)) {
                    if (lastDry == k - 1) {
                        // The river side is the sign of y − riverY(x). Different signs at the two
                        // ends mean the edge crosses the river.
                        const bool crosses = (q.y - riverY(q.x) > 0) != (p.y - riverY(p.x) > 0);
                        if ((!crosses || bridges) && !separated(k))
                            raw.push_back({nodeFor(gp), nodeFor(g), line, k * 2, crosses});
                    } else if (lastDry >= 0 && bridges) {
                        raw.push_back({nodeFor(gridIdAt(lastDry)), nodeFor(g), line, k * 2, true});
                    }
                }
            }
            // Wet nodes inside the ring leave lastDry unchanged, so a later dry node can bridge
            // back to it. Leaving the ring resets it.
            if (inside(p) && dry(p))
                lastDry = k;
            else if (!inside(p))
                lastDry = -1;
        }
    };
    for (int i = 0; i < cols; ++i) {
        // A column edge between rows j-1 and j separates the cells (i-1, j-1) and (i, j-1).
        auto separated = [&, i](int k) {
            const int a = cellPark(i - 1, k - 1), b = cellPark(i, k - 1);
            return a >= 0 && a == b;
        };
        walkLine(
            i, colBoulevard(i), colBridge(i), [&, i](int k) { return gid(i, k); }, rows, separated);
    }
    for (int j = 0; j < rows; ++j) {
        // The row edge between columns k − 1 and k borders cells (k − 1, j − 1) and (k − 1, j).
        auto separated = [&, j](int k) {
            const int a = cellPark(k - 1, j - 1), b = cellPark(k - 1, j);
            return a >= 0 && a == b;
        };
        walkLine(
            cols + j, rowBoulevard(j), false, [&, j](int k) { return gid(k, j); }, cols, separated);
    }

    // The ring road through every point where a line meets it.
    std::sort(ring.begin(), ring.end(), [](const RingNode &a, const RingNode &b) { return a.angle < b.angle; });
    // Each crossing joins the next by angle, and the last wraps to the first, closing the ring.
    // seq is the position by angle, and a river crossing is marked as a bridge.
    for (size_t k = 0; k < ring.size(); ++k) {
        const RingNode &a = ring[k];
        const RingNode &b = ring[(k + 1) % ring.size()];
        const Vec pa = m_nodes[size_t(a.node)].p, pb = m_nodes[size_t(b.node)].p;
        const bool crosses = (pa.y - riverY(pa.x) > 0) != (pb.y - riverY(pb.x) > 0);
        raw.push_back({a.node, b.node, -1, int(k), crosses});
    }

    // Keep the largest connected part only.
    {
        // Builds an undirected neighbour list, then labels components with an iterative
        // depth-first search. Nodes without edges get no label and are dropped. On equal sizes the
        // first component found stays.
        std::vector<std::vector<int>> adj(m_nodes.size());
        for (size_t e = 0; e < raw.size(); ++e) {
            adj[size_t(raw[e].a)].push_back(raw[e].b);
            adj[size_t(raw[e].b)].push_back(raw[e].a);
        }
        std::vector<int> comp(m_nodes.size(), -1);
        int best = -1;
        size_t bestSize = 0;
        for (size_t start = 0, c = 0; start < m_nodes.size(); ++start) {
            if (comp[start] >= 0 || adj[start].empty())
                continue;
            size_t size = 0;
            std::vector<int> stack{int(start)};
            comp[start] = int(c);
            while (!stack.empty()) {
                const int n = stack.back();
                stack.pop_back();
                ++size;
                for (int m : adj[size_t(n)])
                    if (comp[size_t(m)] < 0) {
                        comp[size_t(m)] = int(c);
                        stack.push_back(m);
                    }
            }
            if (size > bestSize) {
                bestSize = size;
                best = int(c);
            }
            ++c;
        }
        // Kept nodes are renumbered in their old order, and edges are kept only when both ends
        // survive.
        std::vector<int> renumber(m_nodes.size(), -1);
        std::vector<Node> kept;
        for (size_t n = 0; n < m_nodes.size(); ++n)
            if (comp[n] == best) {
                renumber[n] = int(kept.size());
                kept.push_back(m_nodes[n]);
            }
        m_nodes = std::move(kept);
        std::vector<RawEdge> keptEdges;
        for (RawEdge e : raw)
            if (renumber[size_t(e.a)] >= 0 && renumber[size_t(e.b)] >= 0) {
                e.a = renumber[size_t(e.a)];
                e.b = renumber[size_t(e.b)];
                keptEdges.push_back(e);
            }
        raw = std::move(keptEdges);
    }
    // Mercator coordinates are computed only for the nodes that remain.
    for (Node &n : m_nodes) {
        const LatLon ll = toLatLon(n.p);
        toMercator(ll, n.mx, n.my);
    }
}

// Streets and their names, edges in driving order.
void CityModel::nameStreets(Generation &g)
{
    QRandomGenerator &rng = g.rng;
    std::vector<RawEdge> &raw = g.raw;
    const int cols = g.cols;
    const auto colBoulevard = [&g](int i) { return g.colBoulevard(i); };
    const auto rowBoulevard = [&g](int j) { return g.rowBoulevard(j); };

    // Streets: the edges of one line in order, cut where the line is broken and into named
    // pieces of about one kilometre; boulevards keep one name inside the ring.
    std::stable_sort(raw.begin(), raw.end(), [](const RawEdge &a, const RawEdge &b) {
        return a.line != b.line ? a.line < b.line : a.seq < b.seq;
    });
    QStringList bases = names::StreetBases();
    shuffle(bases, rng);
    QStringList boulevards = names::BoulevardBases();
    shuffle(boulevards, rng);
    qsizetype nextBase = 0, nextBoulevard = 0;
    QSet<QString> used;
    // Boulevards take the shuffled boulevard names first and then fall back to street bases, which
    // cycle. Once the rounds exceed the number of bases, a round number is appended, so a free
    // name is always found. The used set spans every street, and base receives the base actually
    // chosen.
    auto takeName = [&](const QString &prefix, bool boulevard, QString &base) {
        for (int round = 0;; ++round) {
            if (boulevard && nextBoulevard < boulevards.size())
                base = boulevards.at(nextBoulevard++);
            else
                base = bases.at(nextBase++ % bases.size());
            QString name = prefix + u' ' + base;
            if (round > bases.size())
                name += u' ' + QString::number(round);
            if (!used.contains(name)) {
                used.insert(name);
                return name;
            }
        }
    };
    auto edgeMid = [&](const RawEdge &e) {
        const Vec a = m_nodes[size_t(e.a)].p, b = m_nodes[size_t(e.b)].p;
        return Vec{(a.x + b.x) / 2, (a.y + b.y) / 2};
    };
    // The street with its edges in driving order, each knowing how far along the street it starts.
    auto appendStreet = [&](Street street, const std::vector<const RawEdge *> &piece) {
        const int sid = int(m_streets.size());
        double offset = 0;
        for (const RawEdge *r : piece) {
            Edge e;
            e.a = r->a;
            e.b = r->b;
            e.street = sid;
            e.cls = street.cls;
            e.bridge = r->bridge;
            e.length = length(m_nodes[size_t(e.a)].p, m_nodes[size_t(e.b)].p);
            e.startOffset = offset;
            offset += e.length;
            street.edges.push_back(int(m_edges.size()));
            m_edges.push_back(e);
        }
        street.length = offset;
        m_streets.push_back(std::move(street));
    };
    auto addStreet = [&](const std::vector<const RawEdge *> &piece, RoadClass cls, const QString &prefix,
                         bool boulevard) {
        Street street;
        street.cls = cls;
        street.name = takeName(prefix, boulevard, street.baseName);
        appendStreet(std::move(street), piece);
    };
    std::vector<const RawEdge *> ringEdges;
    for (size_t k = 0; k < raw.size();) {
        const int line = raw[k].line;
        size_t end = k;
        // Finds the end of this line's edges. Ring edges are set aside to be named after all the
        // lines.
        while (end < raw.size() && raw[end].line == line)
            ++end;
        if (line < 0) {
            for (size_t m = k; m < end; ++m)
                ringEdges.push_back(&raw[m]);
            k = end;
            continue;
        }
        const bool boulevard = line < cols ? colBoulevard(line) : rowBoulevard(line - cols);
        // Runs of edges that follow each other.
        std::vector<std::vector<const RawEdge *>> runs;
        for (size_t m = k; m < end; ++m) {
            // A new run starts wherever an edge does not begin at the previous edge's end node,
            // that is, where the river, a park or the ring broke the line.
            if (runs.empty() || runs.back().back()->b != raw[m].a)
                runs.emplace_back();
            runs.back().push_back(&raw[m]);
        }
        for (const auto &run : runs) {
            // A boulevard run becomes a new street each time its edges pass the ring. Inside it is
            // "Bulevardul" with a boulevard name, outside "Calea" with a street base, so a run
            // through the ring yields Calea, Bulevardul, Calea.
            if (boulevard) {
                // Inside the ring one boulevard; outside it a road out of town on each side.
                std::vector<const RawEdge *> piece;
                bool pieceInside = false;
                for (const RawEdge *r : run) {
                    const bool in = radius(edgeMid(*r)) < RingRadius;
                    if (!piece.empty() && in != pieceInside) {
                        addStreet(piece, RoadClass::Boulevard, pieceInside ? u"Bulevardul"_s : u"Calea"_s, pieceInside);
                        piece.clear();
                    }
                    pieceInside = in;
                    piece.push_back(r);
                }
                if (!piece.empty())
                    addStreet(piece, RoadClass::Boulevard, pieceInside ? u"Bulevardul"_s : u"Calea"_s, pieceInside);
                continue;
            }
            size_t m = 0;
            while (m < run.size()) {
                // Other runs are cut into pieces of 5–9 edges. A piece that would leave fewer than
                // 3 edges takes the rest: with 10 edges and a draw of 8, the piece takes all 10.
                size_t take = 5 + rng.bounded(5);
                if (run.size() - m - std::min(take, run.size() - m) < 3)
                    take = run.size() - m;
                std::vector<const RawEdge *> piece(run.begin() + qsizetype(m), run.begin() + qsizetype(m + take));
                m += take;
                // Since later pieces always leave at least 3 edges, pieces of one or two edges
                // arise only from runs that short, and these become alleys.
                if (piece.size() <= 2) {
                    addStreet(piece, RoadClass::Alley, u"Intrarea"_s, false);
                } else {
                    // The flats district is judged at the piece's middle edge.
                    const bool flats = flatsDistrict(edgeMid(*piece[piece.size() / 2]));
                    addStreet(piece, RoadClass::Street, flats ? u"Aleea"_s : u"Strada"_s, false);
                }
            }
        }
        k = end;
    }
    // The ring in four named arcs, starting in the west.
    if (!ringEdges.empty()) {
        static const char16_t *const arcNames[] = {u"Șoseaua de Centură Vest", u"Șoseaua de Centură Sud",
                                                   u"Șoseaua de Centură Est", u"Șoseaua de Centură Nord"};
        for (int q = 0; q < 4; ++q) {
            std::vector<const RawEdge *> piece;
            for (const RawEdge *r : ringEdges) {
                const Vec mid = edgeMid(*r);
                const double a = std::atan2(mid.y, mid.x) + Pi; // 0 at west, growing counter-clockwise
                // The quarter is picked by the angle at each edge's middle. The modulo folds the
                // full turn back into the west arc.
                if (int(a / (Pi / 2)) % 4 == q)
                    piece.push_back(r);
            }
            if (piece.empty())
                continue;
            // In driving order: from the edge no other edge of the arc leads to.
            std::vector<const RawEdge *> chain;
            // The chain starts at an edge whose start node ends no other edge in the arc, then
            // follows the edge leaving each end node in turn.
            for (const RawEdge *r : piece)
                if (std::none_of(piece.begin(), piece.end(), [r](const RawEdge *o) { return o->b == r->a; }))
                    chain.push_back(r);
            if (chain.empty())
                chain.push_back(piece.front()); // a closed loop
            while (chain.size() < piece.size()) {
                const auto next = std::find_if(piece.begin(), piece.end(),
                                               [&chain](const RawEdge *o) { return o->a == chain.back()->b; });
                if (next == piece.end())
                    break;
                chain.push_back(*next);
            }
            piece = chain;
            Street street;
            street.cls = RoadClass::Ring;
            street.name = QString::fromUtf16(arcNames[q]);
            // Drops "Șoseaua " (8 UTF-16 units), leaving "de Centură Vest" and so on as the base
            // name.
            street.baseName = street.name.mid(8);
            appendStreet(std::move(street), piece);
        }
    }
}

// Edges leaving each node.
void CityModel::buildAdjacency()
{
    // Adjacency.
    m_adjStart.assign(m_nodes.size() + 1, 0);
    // A compressed adjacency list. Each edge is counted at both ends in slot n + 1, prefix sums
    // turn the counts into start offsets, and per-node cursors fill in the edge indices. Degrees 2
    // and 3 give starts 0, 2, 5, so node 1's edges sit at positions 2–4.
    for (const Edge &e : m_edges) {
        ++m_adjStart[size_t(e.a) + 1];
        ++m_adjStart[size_t(e.b) + 1];
    }
    for (size_t n = 0; n < m_nodes.size(); ++n)
        m_adjStart[n + 1] += m_adjStart[n];
    m_adjacency.assign(size_t(m_adjStart.back()), 0);
    {
        std::vector<int> fill(m_adjStart.begin(), m_adjStart.end() - 1);
        for (size_t e = 0; e < m_edges.size(); ++e) {
            m_adjacency[size_t(fill[size_t(m_edges[e].a)]++)] = int(e);
            m_adjacency[size_t(fill[size_t(m_edges[e].b)]++)] = int(e);
        }
    }
}

// What each side of each edge faces, and the buildings along it.
void CityModel::placeBuildings(Generation &g)
{
    QRandomGenerator &rng = g.rng;

    // What each side of each edge faces, and the buildings along it.
    auto frontageAt = [&](Vec p) {
        if (inRiver(p, 25))
            return Frontage::Water;
        if (parkAt(p))
            return Frontage::Park;
        if (radius(p) > RingRadius - 5)
            return Frontage::Open;
        return flatsDistrict(p) ? Frontage::Flats : Frontage::Houses;
    };
    QHash<QString, int> blocksPerDistrict;
    for (Edge &e : m_edges) {
        const Vec a = m_nodes[size_t(e.a)].p, b = m_nodes[size_t(e.b)].p;
        // dir is the unit direction and leftN its counter-clockwise normal. Each side is judged at
        // a probe 28 m from the midpoint, and both sides of a bridge face water.
        const Vec dir{(b.x - a.x) / e.length, (b.y - a.y) / e.length};
        const Vec leftN{-dir.y, dir.x};
        const Vec mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
        e.left = e.bridge ? Frontage::Water : frontageAt({mid.x + leftN.x * 28, mid.y + leftN.y * 28});
        e.right = e.bridge ? Frontage::Water : frontageAt({mid.x - leftN.x * 28, mid.y - leftN.y * 28});
        const double hw = halfWidth(e.cls);
        const bool centre = radius(mid) < CentreRadius;
        for (int side = 0; side < 2; ++side) {
            const Frontage f = side == 0 ? e.left : e.right;
            const Vec n = side == 0 ? leftN : Vec{-leftN.x, -leftN.y};
            // House slots are numbered along the whole street: slot k is centred (k + 0.5) ×
            // HouseSpacing from the street's start. Only slots whose centres lie at least 12 m
            // inside this edge are used.
            const int first = int(std::ceil((e.startOffset + 12) / HouseSpacing - 0.5));
            const int last = int(std::floor((e.startOffset + e.length - 12) / HouseSpacing - 0.5));
            if (f == Frontage::Houses) {
                for (int k = first; k <= last; ++k) {
                    const double s = (k + 0.5) * HouseSpacing - e.startOffset;
                    // Centre houses have a fixed width and a 1.5 m set-back. Outside the centre
                    // these are random, and so is a one-in-ten chance that a slot stays empty. The
                    // number of draws per house therefore differs between the two areas, but stays
                    // fixed for the seed.
                    const double width = centre ? 19 : 12 + 3 * rng.generateDouble();
                    const double depth = centre ? 18 + 6 * rng.generateDouble() : 10 + 6 * rng.generateDouble();
                    const double back = hw + (centre ? 1.5 : 3 + 3 * rng.generateDouble());
                    Building bld;
                    bld.outline = rectAlong(a, dir, n, s - width / 2, s + width / 2, back, back + depth);
                    bld.street = e.street;
                    // The left side gets odd numbers (2k + 1) and the right side even ones (2k +
                    // 2).
                    bld.number = 2 * k + 1 + side;
                    if (centre || rng.bounded(10) != 0)
                        m_buildings.push_back(std::move(bld));
                }
            } else if (f == Frontage::Flats) {
                const QString district = districtAt(mid);
                const QChar letter(char16_t(u'A' + names::Districts().indexOf(district)));
                // A block of flats spans three slots starting at a multiple of 3. The block starts
                // at ceil(first / 3) and is placed only while its third slot fits within last. It
                // stands 14–26 m beyond the road edge and is inset 3 m at both ends.
                for (int m = (first + 2) / 3; 3 * m + 2 <= last; ++m) {
                    const double s0 = 3 * m * HouseSpacing - e.startOffset;
                    Building bld;
                    bld.outline = rectAlong(a, dir, n, s0 + 3, s0 + 3 * HouseSpacing - 3, hw + 14, hw + 26);
                    bld.street = e.street;
                    bld.number = 2 * (3 * m) + 1 + side;
                    // The block label is a letter from the district's list position, plus a
                    // running count within that district.
                    bld.block = QString(letter) + QString::number(++blocksPerDistrict[district]);
                    m_buildings.push_back(std::move(bld));
                }
            }
        }
    }
}

// Bus stops, parks and places in some of the buildings.
void CityModel::placeLandmarks(Generation &g)
{
    QRandomGenerator &rng = g.rng;

    // Landmarks: bus stops along the boulevards, parks, and places in some of the houses.
    for (size_t sid = 0; sid < m_streets.size(); ++sid) {
        const Street &street = m_streets[sid];
        if (street.cls != RoadClass::Boulevard)
            continue;
        // Stops go on every second edge of a boulevard from index 1, skipping edges shorter than
        // 60 m and bridges.
        for (size_t k = 1; k < street.edges.size(); k += 2) {
            const Edge &e = m_edges[size_t(street.edges[k])];
            if (e.length < 60 || e.bridge)
                continue;
            // Named after a street crossing at the node where the stop stands.
            QString name = street.baseName;
            // Takes the base name of the first other street meeting the edge's start node, and
            // keeps the boulevard's own name when there is none.
            for (int adj = m_adjStart[size_t(e.a)]; adj < m_adjStart[size_t(e.a) + 1]; ++adj) {
                const Edge &other = m_edges[size_t(m_adjacency[size_t(adj)])];
                if (other.street != int(sid)) {
                    name = m_streets[size_t(other.street)].baseName;
                    break;
                }
            }
            const Vec a = m_nodes[size_t(e.a)].p, b = m_nodes[size_t(e.b)].p;
            const Vec dir{(b.x - a.x) / e.length, (b.y - a.y) / e.length};
            const double s = 30;
            Landmark stop;
            stop.kind = LandmarkKind::BusStop;
            stop.name = name;
            // The stop stands 30 m along the edge and 12 m off to its right, since (dir.y, −dir.x)
            // is the right normal.
            stop.p = {a.x + dir.x * s + dir.y * 12, a.y + dir.y * s - dir.x * 12};
            stop.street = int(sid);
            const int slot = int(std::floor((e.startOffset + s) / HouseSpacing));
            // It takes the even number of its slot, as the right side's houses do, or 0 when the
            // right side faces no buildings.
            stop.number = e.right == Frontage::Houses || e.right == Frontage::Flats ? 2 * slot + 2 : 0;
            m_landmarks.push_back(stop);
        }
    }
    for (const Park &park : m_parks) {
        Landmark l;
        l.kind = LandmarkKind::Park;
        l.name = park.name;
        l.p = park.centre;
        m_landmarks.push_back(l);
    }
    QSet<int> taken;
    auto placeAll = [&](LandmarkKind kind, const QStringList &list, int count, double maxRadius) {
        // Tries random buildings, at most count × 50 times. Buildings already holding a place,
        // blocks of flats and those farther than maxRadius from the origin are skipped, so fewer
        // than count places may result. taken spans every kind, and names repeat when count
        // exceeds the list.
        for (int k = 0, tries = 0; k < count && tries < count * 50 && !m_buildings.empty(); ++tries) {
            const int b = int(rng.bounded(quint32(m_buildings.size())));
            const Building &bld = m_buildings[size_t(b)];
            const QPointF c = bld.outline.boundingRect().center();
            if (taken.contains(b) || !bld.block.isEmpty() || std::hypot(c.x(), c.y()) > maxRadius)
                continue;
            taken.insert(b);
            Landmark l;
            l.kind = kind;
            l.name = list.at(k % list.size());
            l.p = {c.x(), c.y()};
            l.street = bld.street;
            l.number = bld.number;
            m_landmarks.push_back(l);
            ++k;
        }
    };
    placeAll(LandmarkKind::Building, names::PublicBuildings(), int(names::PublicBuildings().size()), 2200);
    placeAll(LandmarkKind::Hospital, names::Hospitals(), int(names::Hospitals().size()), RingRadius);
    placeAll(LandmarkKind::Bank, names::Banks(), 24, 2500);
    placeAll(LandmarkKind::Restaurant, names::Restaurants(), 40, RingRadius);
}

// The river's outline.
void CityModel::drawRiver()
{
    // The river as a band along its centre line, across everything drawn.
    {
        QPolygonF north, south;
        // The centre line is sampled every 40 m. North points are appended and south points
        // prepended, so the joined polygon runs out along the north bank and back along the south.
        for (double x = -OuterRadius - 600; x <= OuterRadius + 600; x += 40) {
            const double y = riverY(x);
            north.append(QPointF(x, y + RiverHalfWidth));
            south.prepend(QPointF(x, y - RiverHalfWidth));
        }
        m_river = north + south;
    }
}

} // namespace taxi::city
