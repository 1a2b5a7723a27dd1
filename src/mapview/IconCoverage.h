#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QPixmap;

namespace taxi::map {

// A picture's pixels on the grid of cells that IconCoverage keeps, for one placement of the
// picture against the grid (the picture's left and top edges at an even or odd pixel). Row r of
// a mask is the picture's row of cells r; bit k of it is the cell k cells right of the cell
// holding the picture's first column.
struct CellMask {
    int rows = 0;
    std::vector<std::uint64_t> visible; // the cell holds a pixel that is not fully transparent
    std::vector<std::uint64_t> opaque;  // every pixel of the cell is the picture's and opaque
};

// The shape of a marker picture as far as hiding goes, in the picture's own pixels (device
// independent): the box of its visible (not fully transparent) pixels, the largest rectangle of
// fully opaque pixels and, for pictures up to 126 pixels wide, its pixels cell by cell for each
// of the four placements against the grid.
struct IconShape {
    QRect visible;
    QRect opaque;
    std::array<CellMask, 4> masks; // by placement: odd left edge + 2 x odd top edge; empty: none
};
[[nodiscard]] IconShape MeasureIconShape(const QImage &image);

// Finds the markers of a crowded frame that the markers drawn after them hide completely, so
// that their pictures need not be drawn (on a screen full of cars most are). The frame is walked
// from the topmost marker down: each marker asks whether its visible pixels lie wholly under the
// opaque parts of those above it, and adds its own opaque parts. The view is kept as a grid of
// small cells, a cell counting as covered only when opaque pixels fill all of it, so the answer
// errs only towards drawing.
class IconCoverage
{
public:
    static constexpr int Cell = 2; // pixels per cell side

    // Starts a frame over a view of `view` pixels, nothing covered.
    void Reset(QSize view) { Reset(QRect(QPoint(0, 0), view)); }
    // The same over one part of a view (a band of it), in view pixels.
    void Reset(const QRect &area);
    // The part of `visible` (inside the view) that is not covered, as the bounding box of its
    // uncovered cells clipped to `visible`; empty when all of it is hidden (or off the view).
    // Drawing only this part of a picture leaves the frame as it would be.
    [[nodiscard]] QRect Uncovered(const QRect &visible) const;
    // Marks the cells `opaque` holds completely.
    void Cover(const QRect &opaque);

    // The same for a picture of `shape` whose top-left corner is at `at` (view pixels), cell by
    // cell where the shape has masks, else by its boxes.
    [[nodiscard]] QRect Uncovered(const IconShape &shape, QPoint at) const;
    void Cover(const IconShape &shape, QPoint at);

private:
    // Where the mask of a picture lands on the grid: mask row r on grid row `row` + r (rows
    // `firstRow`..`lastRow` of the mask fall in the grid); a mask row's bits go to word `low`
    // shifted up by `shift`, and what overflows to the next word.
    struct Placement {
        const CellMask *mask = nullptr; // none: the shape has no masks
        int row = 0;
        int firstRow = 0;
        int lastRow = -1;
        int low = 0;
        int shift = 0;
        bool lowIn = false;
        bool highIn = false;
        std::uint64_t lowLimit = 0;
        std::uint64_t highLimit = 0;
    };
    [[nodiscard]] Placement Place(const IconShape &shape, QPoint at) const;

    QRect m_view;
    int m_columns = 0;
    int m_rows = 0;
    int m_words = 0;                   // 64-bit words per row
    std::vector<std::uint64_t> m_bits; // row-major, bit set = covered
    std::uint64_t m_lastWordMask = 0;  // the columns of a row's last word that are in the view
};

// Marker pictures as frames are painted from them: the image (which any thread may read) and its
// shape, made once per picture.
class PictureCache
{
public:
    struct Picture {
        QImage image;
        std::shared_ptr<const IconShape> shape; // shared with the frames painted from it
    };
    [[nodiscard]] const Picture &Of(const QPixmap &pixmap);

private:
    QHash<qint64, Picture> m_pictures;
};

} // namespace taxi::map
