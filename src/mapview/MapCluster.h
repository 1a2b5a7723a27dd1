#pragma once

#include <QPointF>
#include <QRectF>

#include <span>
#include <vector>

namespace taxi::map {

inline constexpr int DefaultClusterCellSize = 48;

// A marker as the clustering sees it: its position in the unit square (projected once when
// the marker moves) and the caller's id.
struct UnitPoint {
    double ux = 0;
    double uy = 0;
    int id = 0;
};

struct Cluster {
    QPointF world; // mean position of the members, world pixels at the clustering zoom
    int cellX = 0; // grid cell, in world cells of the cell size
    int cellY = 0;
    int count = 0;
    int firstMember = 0; // the members are ClusterResult::members[firstMember .. firstMember+count)
};

struct ClusterResult {
    std::vector<Cluster> clusters;
    std::vector<int> members;

    [[nodiscard]] std::span<const int> Members(const Cluster &c) const
    {
        return {members.data() + c.firstMember, size_t(c.count)};
    }
};

// Groups points into square cells of cellSize world pixels at a world size (256 * 2^zoom).
// The grid is anchored at the world origin, not at the view, so a cell and its members stay
// the same while the view pans; every cell that touches `worldView` is taken whole, with
// members outside the view too. Clusters come in row-major cell order, members in input order.
// `out` is reused between calls to avoid allocations per frame.
void ClusterGrid(std::span<const UnitPoint> points, double worldSize, const QRectF &worldView, int cellSize,
                 ClusterResult &out);

} // namespace taxi::map
