#include "CityModel.h"

#include "CityNames.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <queue>

namespace taxi::city {

using namespace Qt::StringLiterals;

namespace {

constexpr double MetresPerDegLat = 111320.0;
constexpr double Pi = std::numbers::pi;
constexpr double CentreRadius = 1300; // the old centre: dense houses
constexpr int Sectors = 8;            // neighbourhoods around the centre

double length(Vec a, Vec b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}

double radius(Vec p)
{
    return std::hypot(p.x, p.y);
}

// Where the segment from a (inside the circle) to b (outside) meets the circle of radius r.
Vec circleCrossing(Vec a, Vec b, double r)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double qa = dx * dx + dy * dy;
    const double qb = 2 * (a.x * dx + a.y * dy);
    const double qc = a.x * a.x + a.y * a.y - r * r;
    const double disc = std::max(0.0, qb * qb - 4 * qa * qc);
    double t = (-qb + std::sqrt(disc)) / (2 * qa);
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
    return 5;
}

template <typename T> void shuffle(QList<T> &list, QRandomGenerator &rng)
{
    for (qsizetype i = list.size() - 1; i > 0; --i)
        list.swapItemsAt(i, qsizetype(rng.bounded(quint32(i + 1))));
}

QPolygonF rectAlong(Vec origin, Vec dir, Vec normal, double along0, double along1, double off0, double off1)
{
    auto at = [&](double s, double o) {
        return QPointF(origin.x + dir.x * s + normal.x * o, origin.y + dir.y * s + normal.y * o);
    };
    return QPolygonF({at(along0, off0), at(along1, off0), at(along1, off1), at(along0, off1)});
}

} // namespace

double SpeedKmh(RoadClass cls)
{
    switch (cls) {
    case RoadClass::Ring:
        return 60;
    case RoadClass::Boulevard:
        return 50;
    case RoadClass::Street:
        return 30;
    case RoadClass::Alley:
        return 15;
    }
    return 30;
}

double SpeedMps(RoadClass cls)
{
    return SpeedKmh(cls) / 3.6;
}

// ---- Spatial grid ----

void CityModel::Grid::init(const QRectF &box, double cellSize)
{
    x0 = box.left();
    y0 = box.top();
    cell = cellSize;
    cols = std::max(1, int(std::ceil(box.width() / cell)));
    rows = std::max(1, int(std::ceil(box.height() / cell)));
    cells.assign(size_t(cols) * size_t(rows), {});
}

void CityModel::Grid::insert(const QRectF &box, int id)
{
    const int c0 = std::clamp(int(std::floor((box.left() - x0) / cell)), 0, cols - 1);
    const int c1 = std::clamp(int(std::floor((box.right() - x0) / cell)), 0, cols - 1);
    const int r0 = std::clamp(int(std::floor((box.top() - y0) / cell)), 0, rows - 1);
    const int r1 = std::clamp(int(std::floor((box.bottom() - y0) / cell)), 0, rows - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            cells[size_t(r) * size_t(cols) + size_t(c)].push_back(id);
}

void CityModel::Grid::query(const QRectF &box, std::vector<int> &out) const
{
    out.clear();
    if (box.right() < x0 || box.bottom() < y0 || box.left() > x0 + cols * cell || box.top() > y0 + rows * cell)
        return;
    const int c0 = std::clamp(int(std::floor((box.left() - x0) / cell)), 0, cols - 1);
    const int c1 = std::clamp(int(std::floor((box.right() - x0) / cell)), 0, cols - 1);
    const int r0 = std::clamp(int(std::floor((box.top() - y0) / cell)), 0, rows - 1);
    const int r1 = std::clamp(int(std::floor((box.bottom() - y0) / cell)), 0, rows - 1);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const auto &ids = cells[size_t(r) * size_t(cols) + size_t(c)];
            out.insert(out.end(), ids.begin(), ids.end());
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// ---- Model ----

CityModel::CityModel(LatLon centre, quint32 seed)
    : m_centre(centre)
    , m_seed(seed)
    , m_name(QStringLiteral("Velmora"))
{
    m_metresPerDegLon = MetresPerDegLat * std::cos(m_centre.lat * Pi / 180.0);
    generate();
    buildIndex();
}

Vec CityModel::toLocal(LatLon p) const
{
    return {(p.lon - m_centre.lon) * m_metresPerDegLon, (p.lat - m_centre.lat) * MetresPerDegLat};
}

LatLon CityModel::toLatLon(Vec v) const
{
    return {m_centre.lat + v.y / MetresPerDegLat, m_centre.lon + v.x / m_metresPerDegLon};
}

void CityModel::toMercator(LatLon p, double &mx, double &my)
{
    const double lat = std::clamp(p.lat, -85.05112878, 85.05112878) * Pi / 180.0;
    mx = (p.lon + 180.0) / 360.0;
    my = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / Pi) / 2.0;
}

LatLon CityModel::fromMercator(double mx, double my)
{
    const double n = Pi - 2.0 * Pi * my;
    return {180.0 / Pi * std::atan(0.5 * (std::exp(n) - std::exp(-n))), mx * 360.0 - 180.0};
}

double CityModel::riverY(double x) const
{
    return m_riverY0 + m_riverAmp * std::sin(2 * Pi * x / m_riverWave + m_riverPhase);
}

bool CityModel::inRiver(Vec p, double margin) const
{
    return std::abs(p.y - riverY(p.x)) < RiverHalfWidth + margin;
}

QString CityModel::districtAt(Vec p) const
{
    const QStringList &names = names::Districts();
    if (radius(p) < CentreRadius)
        return names.first();
    const int sector = int(std::floor((std::atan2(p.y, p.x) + Pi) / (2 * Pi) * Sectors)) % Sectors;
    return names.at(1 + sector % (names.size() - 1));
}

const Park *CityModel::parkAt(Vec p) const
{
    // Turn back into grid coordinates and find the cell between the grid lines.
    const double c = std::cos(-m_turn), s = std::sin(-m_turn);
    const double u = p.x * c - p.y * s;
    const double v = p.x * s + p.y * c;
    const auto ci = std::upper_bound(m_colU.begin(), m_colU.end(), u) - m_colU.begin() - 1;
    const auto ri = std::upper_bound(m_rowV.begin(), m_rowV.end(), v) - m_rowV.begin() - 1;
    if (ci < 0 || ri < 0 || ci >= qsizetype(m_colU.size()) - 1 || ri >= qsizetype(m_rowV.size()) - 1)
        return nullptr;
    const int park = m_parkOfCell[size_t(ci) * (m_rowV.size() - 1) + size_t(ri)];
    if (park < 0)
        return nullptr;
    // The grid nodes are jittered a little: check the real outline too.
    for (const QPolygonF &cell : m_parks[size_t(park)].cells)
        if (cell.containsPoint(QPointF(p.x, p.y), Qt::OddEvenFill))
            return &m_parks[size_t(park)];
    return nullptr;
}

void CityModel::generate()
{
    QRandomGenerator rng(m_seed ^ 0x5EEDC17Eu);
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
    auto centreIndex = [](const std::vector<double> &lines) {
        int best = 0;
        for (int i = 0; i < int(lines.size()); ++i)
            if (std::abs(lines[size_t(i)]) < std::abs(lines[size_t(best)]))
                best = i;
        return best;
    };
    const int c0 = centreIndex(m_colU);
    const int r0 = centreIndex(m_rowV);
    auto mod = [](int a, int m) { return ((a % m) + m) % m; };
    auto colBoulevard = [&](int i) { return mod(i - c0, 6) == 0; };
    auto rowBoulevard = [&](int j) { return mod(j - r0 - 3, 6) == 0; };
    auto colBridge = [&](int i) { return colBoulevard(i) || mod(i - c0, 3) == 0; };

    m_riverY0 = -750.0 - 450.0 * rng.generateDouble();
    m_riverAmp = 160.0 + 100.0 * rng.generateDouble();
    m_riverWave = 4500.0 + 1800.0 * rng.generateDouble();
    m_riverPhase = 2 * Pi * rng.generateDouble();

    // Node positions of the grid, jittered a little except across boulevards.
    const double tc = std::cos(m_turn), ts = std::sin(m_turn);
    std::vector<Vec> gridPos(size_t(cols) * size_t(rows));
    auto gid = [rows](int i, int j) { return size_t(i) * size_t(rows) + size_t(j); };
    for (int i = 0; i < cols; ++i)
        for (int j = 0; j < rows; ++j) {
            const double ju = colBoulevard(i) ? 0 : -12.0 + 24.0 * rng.generateDouble();
            const double jv = rowBoulevard(j) ? 0 : -12.0 + 24.0 * rng.generateDouble();
            const double u = m_colU[size_t(i)] + ju, v = m_rowV[size_t(j)] + jv;
            gridPos[gid(i, j)] = {u * tc - v * ts, u * ts + v * tc};
        }

    // Parks: cells of the grid, a large one near the centre and smaller ones elsewhere.
    const int cellRows = rows - 1;
    m_parkOfCell.assign(size_t(cols - 1) * size_t(cellRows), -1);
    auto cellCentre = [&](int i, int j) {
        const Vec a = gridPos[gid(i, j)], b = gridPos[gid(i + 1, j + 1)];
        return Vec{(a.x + b.x) / 2, (a.y + b.y) / 2};
    };
    auto cellFree = [&](int i, int j) {
        if (i < 1 || j < 1 || i >= cols - 2 || j >= cellRows - 1)
            return false;
        for (int di = -1; di <= 1; ++di)
            for (int dj = -1; dj <= 1; ++dj)
                if (m_parkOfCell[size_t(i + di) * size_t(cellRows) + size_t(j + dj)] >= 0)
                    return false;
        const Vec c = cellCentre(i, j);
        return radius(c) < RingRadius - 350 && !inRiver(c, 180);
    };
    QStringList parkNames = names::Parks();
    shuffle(parkNames, rng);
    auto addPark = [&](int i, int j, int w, int h) {
        for (int di = 0; di < w; ++di)
            for (int dj = 0; dj < h; ++dj)
                if (!cellFree(i + di, j + dj))
                    return false;
        Park park;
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
        park.centre = {sx / (w * h), sy / (w * h)};
        m_parks.push_back(std::move(park));
        return true;
    };
    if (!addPark(c0 + 1, r0 + 1, 2, 2))
        addPark(c0 - 3, r0 - 3, 2, 2);
    for (int tries = 0, big = 0; tries < 200 && big < 3; ++tries) {
        const bool wide = rng.bounded(2) == 0;
        if (addPark(int(rng.bounded(quint32(cols))), int(rng.bounded(quint32(cellRows))), wide ? 2 : 1, wide ? 1 : 2))
            ++big;
    }
    for (int tries = 0, small = 0; tries < 400 && small < 14; ++tries)
        if (addPark(int(rng.bounded(quint32(cols))), int(rng.bounded(quint32(cellRows))), 1, 1))
            ++small;
    auto cellPark = [&](int i, int j) {
        if (i < 0 || j < 0 || i >= cols - 1 || j >= cellRows)
            return -1;
        return m_parkOfCell[size_t(i) * size_t(cellRows) + size_t(j)];
    };

    // Nodes and edges along every grid line.
    std::vector<int> nodeOfGrid(gridPos.size(), -1);
    auto nodeFor = [&](size_t g) {
        if (nodeOfGrid[g] < 0) {
            nodeOfGrid[g] = int(m_nodes.size());
            m_nodes.push_back({gridPos[g]});
        }
        return nodeOfGrid[g];
    };
    struct RawEdge {
        int a, b;
        int line; // column i, rows cols + j, ring -1
        int seq;
        bool bridge;
    };
    std::vector<RawEdge> raw;
    struct RingNode {
        double angle;
        int node;
        int line; // the grid line that meets the ring there
    };
    std::vector<RingNode> ring;
    auto dry = [&](Vec p) { return !inRiver(p, 20); };
    auto inside = [](Vec p) { return radius(p) < RingRadius; };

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
                        const bool crosses = (q.y - riverY(q.x) > 0) != (p.y - riverY(p.x) > 0);
                        if ((!crosses || bridges) && !separated(k))
                            raw.push_back({nodeFor(gp), nodeFor(g), line, k * 2, crosses});
                    } else if (lastDry >= 0 && bridges) {
                        raw.push_back({nodeFor(gridIdAt(lastDry)), nodeFor(g), line, k * 2, true});
                    }
                }
            }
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
        auto separated = [&, j](int k) {
            const int a = cellPark(k - 1, j - 1), b = cellPark(k - 1, j);
            return a >= 0 && a == b;
        };
        walkLine(
            cols + j, rowBoulevard(j), false, [&, j](int k) { return gid(k, j); }, cols, separated);
    }

    // The ring road through every point where a line meets it.
    std::sort(ring.begin(), ring.end(), [](const RingNode &a, const RingNode &b) { return a.angle < b.angle; });
    for (size_t k = 0; k < ring.size(); ++k) {
        const RingNode &a = ring[k];
        const RingNode &b = ring[(k + 1) % ring.size()];
        const Vec pa = m_nodes[size_t(a.node)].p, pb = m_nodes[size_t(b.node)].p;
        const bool crosses = (pa.y - riverY(pa.x) > 0) != (pb.y - riverY(pb.x) > 0);
        raw.push_back({a.node, b.node, -1, int(k), crosses});
    }

    // Keep the largest connected part only.
    {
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
    for (Node &n : m_nodes) {
        const LatLon ll = toLatLon(n.p);
        toMercator(ll, n.mx, n.my);
    }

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
    auto flatsDistrict = [&](Vec p) {
        if (radius(p) < CentreRadius)
            return false;
        const int sector = int(std::floor((std::atan2(p.y, p.x) + Pi) / (2 * Pi) * Sectors)) % Sectors;
        return sector == 1 || sector == 3 || sector == 6;
    };
    auto addStreet = [&](const std::vector<const RawEdge *> &piece, RoadClass cls, const QString &prefix,
                         bool boulevard) {
        Street street;
        street.cls = cls;
        street.name = takeName(prefix, boulevard, street.baseName);
        const int sid = int(m_streets.size());
        double offset = 0;
        for (const RawEdge *r : piece) {
            Edge e;
            e.a = r->a;
            e.b = r->b;
            e.street = sid;
            e.cls = cls;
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
    std::vector<const RawEdge *> ringEdges;
    for (size_t k = 0; k < raw.size();) {
        const int line = raw[k].line;
        size_t end = k;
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
            if (runs.empty() || runs.back().back()->b != raw[m].a)
                runs.emplace_back();
            runs.back().push_back(&raw[m]);
        }
        for (const auto &run : runs) {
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
                size_t take = 5 + rng.bounded(5);
                if (run.size() - m - std::min(take, run.size() - m) < 3)
                    take = run.size() - m;
                std::vector<const RawEdge *> piece(run.begin() + qsizetype(m), run.begin() + qsizetype(m + take));
                m += take;
                if (piece.size() <= 2) {
                    addStreet(piece, RoadClass::Alley, u"Intrarea"_s, false);
                } else {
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
                if (int(a / (Pi / 2)) % 4 == q)
                    piece.push_back(r);
            }
            if (piece.empty())
                continue;
            // In driving order: from the edge no other edge of the arc leads to.
            std::vector<const RawEdge *> chain;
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
            street.baseName = street.name.mid(8);
            const int sid = int(m_streets.size());
            double offset = 0;
            for (const RawEdge *r : piece) {
                Edge e{r->a, r->b, sid, RoadClass::Ring, 0, 0, Frontage::Open, Frontage::Open, r->bridge};
                e.length = length(m_nodes[size_t(e.a)].p, m_nodes[size_t(e.b)].p);
                e.startOffset = offset;
                offset += e.length;
                street.edges.push_back(int(m_edges.size()));
                m_edges.push_back(e);
            }
            street.length = offset;
            m_streets.push_back(std::move(street));
        }
    }

    // Adjacency.
    m_adjStart.assign(m_nodes.size() + 1, 0);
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
            const int first = int(std::ceil((e.startOffset + 12) / HouseSpacing - 0.5));
            const int last = int(std::floor((e.startOffset + e.length - 12) / HouseSpacing - 0.5));
            if (f == Frontage::Houses) {
                for (int k = first; k <= last; ++k) {
                    const double s = (k + 0.5) * HouseSpacing - e.startOffset;
                    const double width = centre ? 19 : 12 + 3 * rng.generateDouble();
                    const double depth = centre ? 18 + 6 * rng.generateDouble() : 10 + 6 * rng.generateDouble();
                    const double back = hw + (centre ? 1.5 : 3 + 3 * rng.generateDouble());
                    Building bld;
                    bld.outline = rectAlong(a, dir, n, s - width / 2, s + width / 2, back, back + depth);
                    bld.street = e.street;
                    bld.number = 2 * k + 1 + side;
                    if (centre || rng.bounded(10) != 0)
                        m_buildings.push_back(std::move(bld));
                }
            } else if (f == Frontage::Flats) {
                const QString district = districtAt(mid);
                const QChar letter(char16_t(u'A' + names::Districts().indexOf(district)));
                for (int m = (first + 2) / 3; 3 * m + 2 <= last; ++m) {
                    const double s0 = 3 * m * HouseSpacing - e.startOffset;
                    Building bld;
                    bld.outline = rectAlong(a, dir, n, s0 + 3, s0 + 3 * HouseSpacing - 3, hw + 14, hw + 26);
                    bld.street = e.street;
                    bld.number = 2 * (3 * m) + 1 + side;
                    bld.block = QString(letter) + QString::number(++blocksPerDistrict[district]);
                    m_buildings.push_back(std::move(bld));
                }
            }
        }
    }

    // Landmarks: bus stops along the boulevards, parks, and places in some of the houses.
    for (size_t sid = 0; sid < m_streets.size(); ++sid) {
        const Street &street = m_streets[sid];
        if (street.cls != RoadClass::Boulevard)
            continue;
        for (size_t k = 1; k < street.edges.size(); k += 2) {
            const Edge &e = m_edges[size_t(street.edges[k])];
            if (e.length < 60 || e.bridge)
                continue;
            // Named after a street crossing at the node where the stop stands.
            QString name = street.baseName;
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
            stop.p = {a.x + dir.x * s + dir.y * 12, a.y + dir.y * s - dir.x * 12};
            stop.street = int(sid);
            const int slot = int(std::floor((e.startOffset + s) / HouseSpacing));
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

    // The river as a band along its centre line, across everything drawn.
    {
        QPolygonF north, south;
        for (double x = -OuterRadius - 600; x <= OuterRadius + 600; x += 40) {
            const double y = riverY(x);
            north.append(QPointF(x, y + RiverHalfWidth));
            south.prepend(QPointF(x, y - RiverHalfWidth));
        }
        m_river = north + south;
    }
}

void CityModel::buildIndex()
{
    QRectF box;
    for (const Node &n : m_nodes)
        box |= QRectF(n.p.x - 1, n.p.y - 1, 2, 2);
    m_bounds = box.adjusted(-300, -300, 300, 300);
    m_edgeGrid.init(m_bounds, 150);
    for (size_t e = 0; e < m_edges.size(); ++e) {
        const Vec a = m_nodes[size_t(m_edges[e].a)].p, b = m_nodes[size_t(m_edges[e].b)].p;
        m_edgeGrid.insert(
            QRectF(QPointF(std::min(a.x, b.x), std::min(a.y, b.y)), QPointF(std::max(a.x, b.x), std::max(a.y, b.y))),
            int(e));
    }
    m_buildingGrid.init(m_bounds, 150);
    for (size_t b = 0; b < m_buildings.size(); ++b)
        m_buildingGrid.insert(m_buildings[b].outline.boundingRect(), int(b));
    m_landmarkGrid.init(m_bounds, 150);
    for (size_t l = 0; l < m_landmarks.size(); ++l)
        m_landmarkGrid.insert(QRectF(m_landmarks[l].p.x, m_landmarks[l].p.y, 0, 0), int(l));
}

void CityModel::edgesIn(const QRectF &box, std::vector<int> &out) const
{
    m_edgeGrid.query(box, out);
}

void CityModel::buildingsIn(const QRectF &box, std::vector<int> &out) const
{
    m_buildingGrid.query(box, out);
}

std::vector<StreetPoint> CityModel::nearestStreets(Vec p, int count, double maxDistance) const
{
    std::vector<StreetPoint> found;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || count <= 0)
        return found;
    std::vector<int> ids;
    m_edgeGrid.query(QRectF(p.x - maxDistance, p.y - maxDistance, 2 * maxDistance, 2 * maxDistance), ids);
    for (int id : ids) {
        const Edge &e = m_edges[size_t(id)];
        const Vec a = m_nodes[size_t(e.a)].p, b = m_nodes[size_t(e.b)].p;
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double d = std::hypot(a.x + dx * t - p.x, a.y + dy * t - p.y);
        if (d <= maxDistance)
            found.push_back({id, t * e.length, d});
    }
    std::sort(found.begin(), found.end(), [](const StreetPoint &x, const StreetPoint &y) {
        return x.distance != y.distance ? x.distance < y.distance : x.edge < y.edge;
    });
    if (found.size() > size_t(count))
        found.resize(size_t(count));
    return found;
}

StreetPoint CityModel::nearestStreet(Vec p, double maxDistance) const
{
    const auto found = nearestStreets(p, 1, maxDistance);
    return found.empty() ? StreetPoint{} : found.front();
}

Vec CityModel::pointOn(const StreetPoint &sp) const
{
    const Edge &e = m_edges[size_t(sp.edge)];
    const Vec a = m_nodes[size_t(e.a)].p, b = m_nodes[size_t(e.b)].p;
    const double t = e.length > 0 ? sp.offset / e.length : 0;
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Address CityModel::addressAt(LatLon ll) const
{
    Address address;
    if (!std::isfinite(ll.lat) || !std::isfinite(ll.lon) || std::abs(ll.lat) > 90 || std::abs(ll.lon) > 180)
        return address;
    const Vec p = toLocal(ll);
    const StreetPoint sp = nearestStreet(p, MaxAddressDistance);
    if (sp.edge < 0)
        return address;
    const Edge &e = m_edges[size_t(sp.edge)];
    const Street &street = m_streets[size_t(e.street)];
    const Vec a = m_nodes[size_t(e.a)].p, b = m_nodes[size_t(e.b)].p;
    const Vec dir{(b.x - a.x) / e.length, (b.y - a.y) / e.length};
    const bool left = dir.x * (p.y - a.y) - dir.y * (p.x - a.x) >= 0;
    const Frontage f = left ? e.left : e.right;
    const Vec on = pointOn(sp);

    address.found = true;
    address.street = street.name;
    address.streetId = e.street;
    address.distance = sp.distance;
    address.district = districtAt(p);
    address.postcode = u"50" + QString::number(1000 + (e.street * 37) % 9000).right(4);
    address.onStreet = toLatLon(on);
    address.point = address.onStreet;
    if (f == Frontage::Houses || f == Frontage::Flats) {
        const int first = int(std::ceil((e.startOffset + 12) / HouseSpacing - 0.5));
        const int last = int(std::floor((e.startOffset + e.length - 12) / HouseSpacing - 0.5));
        if (first <= last) {
            const int k = std::clamp(int(std::floor((e.startOffset + sp.offset) / HouseSpacing)), first, last);
            address.number = 2 * k + (left ? 1 : 2);
            const double s = (k + 0.5) * HouseSpacing - e.startOffset;
            const double side = left ? 1 : -1;
            const double back = f == Frontage::Flats ? 20 : 12;
            address.point = toLatLon({a.x + dir.x * s - dir.y * back * side, a.y + dir.y * s + dir.x * back * side});
            if (f == Frontage::Flats) {
                const int m = k / 3;
                const int blockNumber = 2 * (3 * m) + (left ? 1 : 2);
                // The block that holds this number, when one was built there.
                std::vector<int> ids;
                const Vec hp = toLocal(address.point);
                m_buildingGrid.query(QRectF(hp.x - 40, hp.y - 40, 80, 80), ids);
                for (int id : ids) {
                    const Building &bld = m_buildings[size_t(id)];
                    if (bld.street == e.street && bld.number == blockNumber && !bld.block.isEmpty()) {
                        address.block = bld.block;
                        address.entrance = QString::number(k - 3 * m + 1);
                        break;
                    }
                }
            }
        }
    }
    // A landmark next to the point, or the park the point lies in.
    std::vector<int> ids;
    m_landmarkGrid.query(QRectF(p.x - 40, p.y - 40, 80, 80), ids);
    double best = 40;
    for (int id : ids) {
        const Landmark &l = m_landmarks[size_t(id)];
        const double d = std::hypot(l.p.x - p.x, l.p.y - p.y);
        if (l.kind != LandmarkKind::Park && d < best) {
            best = d;
            address.landmark = &l;
        }
    }
    if (!address.landmark) {
        if (const Park *park = parkAt(p)) {
            for (const Landmark &l : m_landmarks)
                if (l.kind == LandmarkKind::Park && l.name == park->name) {
                    address.landmark = &l;
                    break;
                }
        }
    }
    return address;
}

} // namespace taxi::city
