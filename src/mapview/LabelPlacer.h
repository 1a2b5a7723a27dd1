#pragma once

#include <QRect>
#include <QSize>

#include <vector>

namespace taxi::map {

// Places labels within one frame without overlaps: each label asks for its rectangle, and one
// that would overlap a label already placed is skipped (nobody can read overlapping labels, and
// drawing them is most of a crowded frame). A coarse grid of cells over the view keeps each
// question to the few labels nearby.
class LabelPlacer
{
public:
    // Starts a frame over a view of `view` pixels; `cell` should be about one label's size.
    void Reset(QSize view, QSize cell = QSize(64, 24));
    // True (and the rectangle is taken) when `rect` overlaps no label placed in this frame;
    // rectangles outside the view are refused.
    [[nodiscard]] bool Claim(const QRect &rect);
    // True when `point` lies in a label placed in this frame: any label holding that point would
    // overlap, so a caller can skip making its text at all.
    [[nodiscard]] bool Taken(QPoint point) const;
    // Takes the rectangle whatever it overlaps (a label that must show, such as a selected car's).
    void Force(const QRect &rect);
    [[nodiscard]] int Placed() const { return int(m_rects.size()); }

private:
    [[nodiscard]] QRect CellSpan(const QRect &rect) const;
    void Take(const QRect &rect, const QRect &span);

    QRect m_view;
    QSize m_cell{64, 24};
    int m_columns = 0;
    int m_rows = 0;
    std::vector<QRect> m_rects;
    std::vector<std::vector<int>> m_cells; // indices into m_rects, row-major
};

} // namespace taxi::map
