/*
 * Keeps the label rectangles placed in one frame and, for each cell of a coarse grid over the
 * view, the indices of the rectangles touching that cell. Reset sizes and empties the grid. Claim
 * checks only the cells a new rectangle spans and then Take records it in each of them. Force
 * records a rectangle without checking, and Taken looks only in the one cell holding a point.
 * Until Reset has run the grid is empty, so Claim and Taken answer false and Force does nothing.
 */
#include "mapview/LabelPlacer.h"

#include <algorithm>

namespace taxi::map {

void LabelPlacer::Reset(QSize view, QSize cell)
{
    m_view = QRect(QPoint(0, 0), view);
    // Cells are at least one pixel each way, so the divisions below never divide by zero.
    m_cell = QSize(std::max(1, cell.width()), std::max(1, cell.height()));
    // Rounds up so the last, partial cell is counted: a 100-pixel-wide view with 64-pixel cells
    // has 2 columns.
    const int columns = std::max(1, (view.width() + m_cell.width() - 1) / m_cell.width());
    const int rows = std::max(1, (view.height() + m_cell.height() - 1) / m_cell.height());
    m_rects.clear();
    // Only a new grid shape reallocates.
    if (columns != m_columns || rows != m_rows) {
        m_columns = columns;
        m_rows = rows;
        m_cells.assign(size_t(columns) * size_t(rows), {});
    } else {
        for (std::vector<int> &c : m_cells)
            c.clear(); // keeps the cells' memory from frame to frame
    }
}

QRect LabelPlacer::CellSpan(const QRect &rect) const
{
    // Clipped to the view first, so no index is negative: with 64-pixel cells a rectangle over x
    // 60..130 spans columns 0..2.
    const QRect r = rect.intersected(m_view);
    return QRect(QPoint(r.left() / m_cell.width(), r.top() / m_cell.height()),
                 QPoint(std::min(m_columns - 1, r.right() / m_cell.width()),
                        std::min(m_rows - 1, r.bottom() / m_cell.height())));
}

bool LabelPlacer::Claim(const QRect &rect)
{
    if (rect.isEmpty() || !rect.intersects(m_view) || m_cells.empty())
        return false;
    const QRect span = CellSpan(rect);
    for (int row = span.top(); row <= span.bottom(); ++row) {
        for (int column = span.left(); column <= span.right(); ++column) {
            // A rectangle spanning several cells is listed in each, so it may be tested more than
            // once here; the first overlap refuses.
            for (const int index : m_cells[size_t(row) * size_t(m_columns) + size_t(column)]) {
                if (m_rects[size_t(index)].intersects(rect))
                    return false;
            }
        }
    }
    Take(rect, span);
    return true;
}

bool LabelPlacer::Taken(QPoint point) const
{
    if (!m_view.contains(point) || m_cells.empty())
        return false;
    // The point is inside the view, so this index is in range.
    const size_t cell = size_t(point.y() / m_cell.height()) * size_t(m_columns) + size_t(point.x() / m_cell.width());
    for (const int index : m_cells[cell]) {
        if (m_rects[size_t(index)].contains(point))
            return true;
    }
    return false;
}

void LabelPlacer::Force(const QRect &rect)
{
    if (!rect.isEmpty() && rect.intersects(m_view) && !m_cells.empty())
        Take(rect, CellSpan(rect));
}

void LabelPlacer::Take(const QRect &rect, const QRect &span)
{
    // The index of the rectangle in m_rects is what every cell it spans stores.
    const int index = int(m_rects.size());
    m_rects.push_back(rect);
    for (int row = span.top(); row <= span.bottom(); ++row) {
        for (int column = span.left(); column <= span.right(); ++column)
            m_cells[size_t(row) * size_t(m_columns) + size_t(column)].push_back(index);
    }
}

} // namespace taxi::map
