/*
 * Builds a city around a geographic centre and answers map lookups on it. The constructor derives
 * the longitude scale, calls generate to fill nodes, edges, streets, buildings and landmarks, and
 * then calls buildIndex to put edges, buildings and landmarks into uniform 150 m spatial grids.
 * Positions live on a local metre plane with x east and y north, and helpers convert them to and
 * from latitude/longitude and Web Mercator unit coordinates. Lookups such as nearestStreets and
 * addressAt query those grids for candidates and then test exact geometry.
 */
#include "CityModel.h"

#include "CityNames.h"
#include "CityShape.h"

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

// Latitude degrees have a fixed length in metres here. Longitude degrees are shortened by
// cos(latitude) in the constructor.
constexpr double MetresPerDegLat = 111320.0;

} // namespace

// Any value outside the listed cases falls back to the Street speed of 30 km/h.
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
    // Dividing by 3.6 turns km/h into m/s, so 60 km/h becomes 16.67 m/s.
    return SpeedKmh(cls) / 3.6;
}

// ---- Spatial grid ----

void CityModel::Grid::init(const QRectF &box, double cellSize)
{
    x0 = box.left();
    y0 = box.top();
    cell = cellSize;
    // The grid always has at least one cell per axis, even for an empty box. A box 1000 m wide
    // with 150 m cells gets ceil(6.67) = 7 columns.
    cols = std::max(1, int(std::ceil(box.width() / cell)));
    rows = std::max(1, int(std::ceil(box.height() / cell)));
    cells.assign(size_t(cols) * size_t(rows), {});
}

void CityModel::Grid::insert(const QRectF &box, int id)
{
    // Corners outside the grid are clamped, so such items land in the border cells. An id is
    // pushed into every cell its box overlaps, so one id can appear in several cells.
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
    // A box lying wholly outside the grid returns an empty result instead of clamping onto the
    // border cells.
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
    // Sorting and then removing duplicates drops the repeats of ids that span several cells,
    // leaving the ids ascending.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// ---- Model ----

CityModel::CityModel(LatLon centre, quint32 seed)
    : m_centre(centre)
    , m_seed(seed)
    , m_name(QStringLiteral("Velmora"))
{
    // At 60° latitude this gives about 55660 m per degree of longitude.
    m_metresPerDegLon = MetresPerDegLat * std::cos(m_centre.lat * Pi / 180.0);
    // buildIndex reads the nodes, edges, buildings and landmarks, so it has to run after generate.
    generate();
    buildIndex();
}

Vec CityModel::toLocal(LatLon p) const
{
    // This flat approximation around the centre is exactly inverted by toLatLon.
    return {(p.lon - m_centre.lon) * m_metresPerDegLon, (p.lat - m_centre.lat) * MetresPerDegLat};
}

LatLon CityModel::toLatLon(Vec v) const
{
    return {m_centre.lat + v.y / MetresPerDegLat, m_centre.lon + v.x / m_metresPerDegLon};
}

void CityModel::toMercator(LatLon p, double &mx, double &my)
{
    // Latitude is clamped to ±85.0511° so that tan and sec stay finite. mx runs from 0 at -180° to
    // 1 at +180°, and my runs from 0 in the north downward. Latitude 0, longitude 0 maps to (0.5,
    // 0.5).
    const double lat = std::clamp(p.lat, -85.05112878, 85.05112878) * Pi / 180.0;
    mx = (p.lon + 180.0) / 360.0;
    my = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / Pi) / 2.0;
}

LatLon CityModel::fromMercator(double mx, double my)
{
    const double n = Pi - 2.0 * Pi * my;
    // Inverts toMercator, using (e^n - e^-n)/2 as sinh(n) and its atan as the latitude.
    return {180.0 / Pi * std::atan(0.5 * (std::exp(n) - std::exp(-n))), mx * 360.0 - 180.0};
}

double CityModel::riverY(double x) const
{
    return m_riverY0 + m_riverAmp * std::sin(2 * Pi * x / m_riverWave + m_riverPhase);
}

bool CityModel::inRiver(Vec p, double margin) const
{
    // A point is in the river when its vertical distance from the sine centre line is less than
    // the half-width plus the margin.
    return std::abs(p.y - riverY(p.x)) < RiverHalfWidth + margin;
}

QString CityModel::districtAt(Vec p) const
{
    const QStringList &names = names::Districts();
    if (radius(p) < CentreRadius)
        return names.first();
    // atan2 + Pi lies in [0, 2Pi] and is scaled to [0, Sectors]. The modulo folds the exact upper
    // end back to sector 0, and the names after the first wrap around when there are fewer names
    // than sectors.
    const int sector = int(std::floor((std::atan2(p.y, p.x) + Pi) / (2 * Pi) * Sectors)) % Sectors;
    return names.at(1 + sector % (names.size() - 1));
}

const Park *CityModel::parkAt(Vec p) const
{
    // Turn back into grid coordinates and find the cell between the grid lines.
    const double c = std::cos(-m_turn), s = std::sin(-m_turn);
    const double u = p.x * c - p.y * s;
    const double v = p.x * s + p.y * c;
    // upper_bound - 1 gives the last grid line at or before u, which is the index of the cell that
    // u falls in. A point past the last line gets an index equal to the line count minus one and
    // is rejected below.
    const auto ci = std::upper_bound(m_colU.begin(), m_colU.end(), u) - m_colU.begin() - 1;
    const auto ri = std::upper_bound(m_rowV.begin(), m_rowV.end(), v) - m_rowV.begin() - 1;
    if (ci < 0 || ri < 0 || ci >= qsizetype(m_colU.size()) - 1 || ri >= qsizetype(m_rowV.size()) - 1)
        return nullptr;
    // Park ids are stored column by column: the column index times the number of row cells, plus
    // the row index. A negative id means no park.
    const int park = m_parkOfCell[size_t(ci) * (m_rowV.size() - 1) + size_t(ri)];
    if (park < 0)
        return nullptr;
    // The grid nodes are jittered a little: check the real outline too.
    for (const QPolygonF &cell : m_parks[size_t(park)].cells)
        if (cell.containsPoint(QPointF(p.x, p.y), Qt::OddEvenFill))
            return &m_parks[size_t(park)];
    return nullptr;
}

void CityModel::buildIndex()
{
    QRectF box;
    for (const Node &n : m_nodes)
        box |= QRectF(n.p.x - 1, n.p.y - 1, 2, 2);
    // The bounds are the union of 2 m squares around each node, padded by 300 m on every side.
    m_bounds = box.adjusted(-300, -300, 300, 300);
    m_edgeGrid.init(m_bounds, 150);
    // Each edge is indexed by its axis-aligned bounding box. For an edge parallel to an axis this
    // box has zero width or zero height.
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
    // Non-finite points, or a count of zero or less, give an empty result.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || count <= 0)
        return found;
    std::vector<int> ids;
    // The grid returns candidates from the square around p. The exact distance test below removes
    // those beyond maxDistance in the corners.
    m_edgeGrid.query(QRectF(p.x - maxDistance, p.y - maxDistance, 2 * maxDistance, 2 * maxDistance), ids);
    for (int id : ids) {
        const Edge &e = m_edges[size_t(id)];
        const Vec a = m_nodes[size_t(e.a)].p, b = m_nodes[size_t(e.b)].p;
        const double dx = b.x - a.x, dy = b.y - a.y;
        // t is the projection of p onto the segment, clamped to its ends. For a = (0,0), b =
        // (100,0) and p = (30,40), t = 0.3, the distance is 40 and the offset is 0.3 times the
        // edge length.
        const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        const double d = std::hypot(a.x + dx * t - p.x, a.y + dy * t - p.y);
        if (d <= maxDistance)
            found.push_back({id, t * e.length, d});
    }
    // Ties in distance are broken by edge id, so the order is deterministic.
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
    // When nothing is found, the default StreetPoint is returned. addressAt reads a negative edge
    // as no street.
    return found.empty() ? StreetPoint{} : found.front();
}

Vec CityModel::pointOn(const StreetPoint &sp) const
{
    const Edge &e = m_edges[size_t(sp.edge)];
    const Vec a = m_nodes[size_t(e.a)].p, b = m_nodes[size_t(e.b)].p;
    // A zero-length edge yields node a.
    const double t = e.length > 0 ? sp.offset / e.length : 0;
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

Address CityModel::addressAt(LatLon ll) const
{
    Address address;
    // Invalid coordinates return an Address whose found flag is left unset.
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
    // The cross product is non-negative when p lies left of the direction from a to b, in the y-up
    // frame.
    const bool left = dir.x * (p.y - a.y) - dir.y * (p.x - a.x) >= 0;
    const Frontage f = left ? e.left : e.right;
    const Vec on = pointOn(sp);

    address.found = true;
    address.street = street.name;
    address.streetId = e.street;
    address.distance = sp.distance;
    address.district = districtAt(p);
    // 1000 + (street*37)%9000 always has four digits. For street 3 this is 1000 + 111 = 1111,
    // giving the postcode "501111".
    address.postcode = u"50" + QString::number(1000 + (e.street * 37) % 9000).right(4);
    address.onStreet = toLatLon(on);
    address.point = address.onStreet;
    if (f == Frontage::Houses || f == Frontage::Flats) {
        // House slots k are centred at (k+0.5)*HouseSpacing along the whole street, with
        // startOffset placing this edge on that street. first and last keep 12 m clear of both
        // ends of the edge. If no slot fits, no number is given.
        const int first = int(std::ceil((e.startOffset + 12) / HouseSpacing - 0.5));
        const int last = int(std::floor((e.startOffset + e.length - 12) / HouseSpacing - 0.5));
        if (first <= last) {
            const int k = std::clamp(int(std::floor((e.startOffset + sp.offset) / HouseSpacing)), first, last);
            // The left side gets odd numbers and the right side gets even ones. Slot 4 is number 9
            // on the left and 10 on the right.
            address.number = 2 * k + (left ? 1 : 2);
            const double s = (k + 0.5) * HouseSpacing - e.startOffset;
            const double side = left ? 1 : -1;
            const double back = f == Frontage::Flats ? 20 : 12;
            // The point is moved from the slot centre perpendicular to the edge, toward the chosen
            // side, by the setback of 12 m for houses or 20 m for flats.
            address.point = toLatLon({a.x + dir.x * s - dir.y * back * side, a.y + dir.y * s + dir.x * back * side});
            if (f == Frontage::Flats) {
                // Flat slots are grouped in threes that share one block, numbered after the
                // group's first slot. For k = 7 on the left, m = 2, the block number is 13 and the
                // entrance is "2".
                const int m = k / 3;
                const int blockNumber = 2 * (3 * m) + (left ? 1 : 2);
                // The block that holds this number, when one was built there.
                std::vector<int> ids;
                const Vec hp = toLocal(address.point);
                // The block is searched for in an 80 m square around the house point and must
                // match both the street and the block number.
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
    // The nearest non-park landmark within 40 m wins.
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
        // Park landmarks are reached only through parkAt and are matched to the park by name.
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
