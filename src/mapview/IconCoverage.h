#pragma once

#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

class QPixmap;

namespace taxi::map {

// The shape of a marker picture as far as hiding goes: the box of its visible (not fully
// transparent) pixels and the largest rectangle of fully opaque pixels, both in the picture's
// own pixels (device independent).
struct IconShape {
    QRect visible;
    QRect opaque;
};
[[nodiscard]] IconShape MeasureIconShape(const QImage &image);

// Finds the markers of a crowded frame that the markers drawn after them hide completely, so
// that their pictures need not be drawn (on a screen full of cars most are). The frame is walked
// from the topmost marker down: each marker asks whether its visible box lies wholly under the
// opaque parts of those above it, and adds its own opaque rectangle. The view is kept as a grid of
// small cells, a cell counting as covered only when an opaque rectangle holds all of it, so
// the answer errs only towards drawing.
class IconCoverage
{
public:
    static constexpr int Cell = 2; // pixels per cell side

    // Starts a frame over a view of `view` pixels, nothing covered.
    void Reset(QSize view) { Reset(QRect(QPoint(0, 0), view)); }
    // The same over one part of a view (a band of it), in view pixels.
    void Reset(const QRect &area);
    // True when every pixel of `visible` inside the view is already covered (a box wholly off
    // the view counts as hidden).
    [[nodiscard]] bool Hidden(const QRect &visible) const;
    // The part of `visible` (inside the view) that is not covered, as the bounding box of its
    // uncovered cells clipped to `visible`; empty when all of it is hidden. Drawing only this
    // part of a picture leaves the frame as it would be.
    [[nodiscard]] QRect Uncovered(const QRect &visible) const;
    // Marks the cells `opaque` holds completely.
    void Cover(const QRect &opaque);

private:
    QRect m_view;
    int m_columns = 0;
    int m_rows = 0;
    int m_words = 0;                   // 64-bit words per row
    std::vector<std::uint64_t> m_bits; // row-major, bit set = covered
};

// Marker pictures as frames are painted from them: the image (which any thread may read) and its
// shape, made once per picture.
class PictureCache
{
public:
    struct Picture {
        QImage image;
        IconShape shape;
    };
    [[nodiscard]] const Picture &Of(const QPixmap &pixmap);

private:
    QHash<qint64, Picture> m_pictures;
};

} // namespace taxi::map
