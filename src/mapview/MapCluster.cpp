/*
 * Groups points given in the unit square into square cells of a fixed world-pixel size, counting
 * only cells that the view rectangle touches. One pass finds each point's cell and sums its
 * coordinates, a prefix sum turns the per-cell counts into slices of the member array, and a
 * second pass fills those slices with ids. Each non-empty cell then becomes one Cluster holding
 * the mean position of its members. The scratch vectors are thread_local and reused, so each
 * thread keeps its own copy between calls.
 */
#include "mapview/MapCluster.h"

#include <cmath>

namespace taxi::map {

void ClusterGrid(std::span<const UnitPoint> points, double worldSize, const QRectF &worldView, int cellSize,
                 ClusterResult &out)
{
    out.clusters.clear();
    out.members.clear();
    if (cellSize <= 0 || worldView.isEmpty())
        return;
    const double cs = cellSize;
    // Floor, not truncation, so negative coordinates fall in the cell below: x = -10 with 48-pixel
    // cells is cell -1, not 0.
    const long long cx0 = static_cast<long long>(std::floor(worldView.left() / cs));
    const long long cy0 = static_cast<long long>(std::floor(worldView.top() / cs));
    const long long cx1 = static_cast<long long>(std::floor(worldView.right() / cs));
    const long long cy1 = static_cast<long long>(std::floor(worldView.bottom() / cs));
    const long long cols = cx1 - cx0 + 1;
    const long long rows = cy1 - cy0 + 1;
    // A grid of more than 4 million cells leaves the output empty instead of allocating it.
    if (cols <= 0 || rows <= 0 || cols * rows > 4'000'000)
        return;

    // Counting sort by cell: one pass assigns cells, a prefix sum gives each cell its slice of
    // the member array, a second pass fills the slices. No per-cell allocation.
    thread_local std::vector<int> cellOf;
    thread_local std::vector<int> counts;
    thread_local std::vector<double> sumX;
    thread_local std::vector<double> sumY;
    const size_t cellCount = size_t(cols * rows);
    // One slot more than there are cells: cell c is counted in counts[c + 1], so after the prefix
    // sum counts[c] is where cell c's slice starts.
    counts.assign(cellCount + 1, 0);
    sumX.assign(cellCount, 0.0);
    sumY.assign(cellCount, 0.0);
    cellOf.resize(points.size());

    // Converts unit coordinates straight to cell coordinates: ux 0.5 at world size 1024 with
    // 48-pixel cells gives gx 10.67, which is cell 10.
    const double scale = worldSize / cs;
    for (size_t i = 0; i < points.size(); ++i) {
        const double gx = points[i].ux * scale;
        const double gy = points[i].uy * scale;
        const long long cx = static_cast<long long>(std::floor(gx)) - cx0;
        const long long cy = static_cast<long long>(std::floor(gy)) - cy0;
        // A point off the grid gets -1 and is left out of every cluster.
        if (cx < 0 || cy < 0 || cx >= cols || cy >= rows) {
            cellOf[i] = -1;
            continue;
        }
        const int cell = int(cy * cols + cx);
        cellOf[i] = cell;
        ++counts[size_t(cell) + 1];
        // The sums are kept in cell units; the mean is multiplied by the cell size below to give
        // world pixels.
        sumX[size_t(cell)] += gx;
        sumY[size_t(cell)] += gy;
    }
    for (size_t c = 1; c <= cellCount; ++c)
        counts[c] += counts[c - 1];
    out.members.resize(size_t(counts[cellCount]));
    for (size_t i = 0; i < points.size(); ++i) {
        if (cellOf[i] >= 0)
            out.members[size_t(counts[size_t(cellOf[i])]++)] = points[i].id;
    }
    // counts[c] now holds the end of cell c's slice (the start of cell c + 1).
    int start = 0;
    for (size_t c = 0; c < cellCount; ++c) {
        const int end = counts[c];
        const int n = end - start;
        if (n > 0) {
            Cluster cl;
            cl.world = QPointF(sumX[c] / n * cs, sumY[c] / n * cs);
            // Turns the row-major index back into absolute cell coordinates by adding the grid's
            // first cell.
            cl.cellX = int(cx0 + static_cast<long long>(c % size_t(cols)));
            cl.cellY = int(cy0 + static_cast<long long>(c / size_t(cols)));
            cl.count = n;
            cl.firstMember = start;
            out.clusters.push_back(cl);
        }
        start = end;
    }
}

} // namespace taxi::map
