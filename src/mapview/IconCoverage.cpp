/*
 * Keeps track of which parts of a view opaque pictures already hide, so that pictures beneath can
 * be left out or clipped. MeasureIconShape examines a picture once: its visible bounding box, its
 * largest fully opaque rectangle and, for small unscaled pictures, bit masks of 2 × 2 pixel cells
 * for each of the four pixel parities. IconCoverage holds one bit per 2 × 2 cell of the view,
 * packed into 64-bit words row by row; Reset comes first for each area, then pictures are handled
 * from the top down, each asking Uncovered what still shows and then marking its opaque cells with
 * Cover. PictureCache measures each pixmap once per cache key.
 */
#include "mapview/IconCoverage.h"

#include <QPixmap>

#include <algorithm>
#include <bit>
#include <cmath>

namespace taxi::map {

namespace {

// Bits first..last (inclusive) of one word.
std::uint64_t Span(int first, int last)
{
    // The special case avoids shifting by 64, which is undefined; for example Span(2, 4) gives
    // binary 11100.
    const std::uint64_t high = last >= 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (last + 1)) - 1;
    return high & ~((std::uint64_t(1) << first) - 1);
}

} // namespace

IconShape MeasureIconShape(const QImage &source)
{
    IconShape shape;
    // A null image yields empty rectangles and masks of zero rows, so coverage falls back to the
    // (empty) boxes.
    if (source.isNull())
        return shape;
    // The scan reads 32-bit ARGB pixels directly; both ARGB32 formats hold alpha in the same
    // place, so only other formats are converted.
    const QImage image =
        source.format() == QImage::Format_ARGB32_Premultiplied || source.format() == QImage::Format_ARGB32
            ? source
            : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const bool alpha = image.hasAlphaChannel();
    // The bounds start past the far edges, so `right` stays −1 when no pixel has any alpha.
    int left = w, top = h, right = -1, bottom = -1;
    // Largest opaque rectangle: heights of opaque runs per column, and the largest rectangle
    // under that histogram for each row (a stack of rising heights).
    std::vector<int> heights(size_t(w) + 1, 0);
    std::vector<int> stack;
    stack.reserve(size_t(w) + 1);
    int bestArea = 0;
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = alpha ? qAlpha(line[x]) : 255;
            if (a > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            // heights[x] counts fully opaque pixels ending at row y in column x; any pixel less
            // than fully opaque resets it to 0.
            heights[size_t(x)] = a == 255 ? heights[size_t(x)] + 1 : 0;
        }
        stack.clear();
        // x == w acts as a bar of height 0 that empties the stack at the end of each row.
        for (int x = 0; x <= w; ++x) {
            const int current = x < w ? heights[size_t(x)] : 0;
            // Each popped bar reaches left to just after the new top of the stack and right to x −
            // 1. For heights 2, 3, 1: at x = 2 the 3 gives area 3 and the 2 gives 2 × 2 = 4; at x
            // = 3 the 1 spans all three columns for area 3, so 4 wins.
            while (!stack.empty() && heights[size_t(stack.back())] >= current) {
                const int height = heights[size_t(stack.back())];
                stack.pop_back();
                const int start = stack.empty() ? 0 : stack.back() + 1;
                const int area = height * (x - start);
                // Strictly greater, so of equal areas the first found is kept.
                if (height > 0 && area > bestArea) {
                    bestArea = area;
                    shape.opaque = QRect(start, y - height + 1, x - start, height);
                }
            }
            if (x < w)
                stack.push_back(x);
        }
    }
    if (right >= 0)
        shape.visible = QRect(QPoint(left, top), QPoint(right, bottom));
    // Device pixels to the picture's own: the visible box grows, the opaque one shrinks.
    const qreal ratio = image.devicePixelRatio();
    // With w ≤ 126, a mask row holds at most (w + 2) / 2 = 64 cells, one 64-bit word.
    if (ratio == 1.0 && w <= 126 && right >= 0) {
        static_assert(IconCoverage::Cell == 2, "the masks hold cells of 2 x 2 pixels");
        // The alpha of every pixel, with a transparent border of one pixel all round.
        const int stride = w + 2;
        std::vector<std::uint8_t> alphas(size_t(stride) * size_t(h + 2), 0);
        for (int y = 0; y < h; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < w; ++x)
                alphas[size_t(y + 1) * size_t(stride) + size_t(x + 1)] = alpha ? std::uint8_t(qAlpha(line[x])) : 255;
        }
        const auto alphaAt = [&alphas, stride](int x, int y) {
            return int(alphas[size_t(y + 1) * size_t(stride) + size_t(x + 1)]);
        };
        // One mask per parity of the picture's position in the view: with px = 1 the picture
        // starts on a cell's second pixel, so cell k holds picture columns 2k − 1 and 2k.
        for (int py = 0; py < 2; ++py) {
            for (int px = 0; px < 2; ++px) {
                CellMask &mask = shape.masks[size_t(px + 2 * py)];
                // Enough cells to hold the shifted picture's last column: w = 5 with px = 1 gives
                // 3 cells, covering columns −1..4.
                const int columns = (px + w + 1) / 2;
                mask.rows = (py + h + 1) / 2;
                mask.visible.assign(size_t(mask.rows), 0);
                mask.opaque.assign(size_t(mask.rows), 0);
                for (int r = 0; r < mask.rows; ++r) {
                    for (int k = 0; k < columns; ++k) {
                        bool any = false;
                        bool all = true;
                        for (int d = 0; d < 4; ++d) {
                            // d walks the four pixels of the cell; bit 0 picks the column and bit
                            // 1 the row.
                            const int a = alphaAt(2 * k + (d & 1) - px, 2 * r + (d >> 1) - py);
                            any = any || a > 0;
                            all = all && a == 255;
                        }
                        // A cell is visible when any of its pixels has alpha, but opaque only when
                        // all four are fully opaque, so Cover never marks a cell with a hole in
                        // it.
                        mask.visible[size_t(r)] |= any ? std::uint64_t(1) << k : 0;
                        mask.opaque[size_t(r)] |= all ? std::uint64_t(1) << k : 0;
                    }
                }
            }
        }
    }
    // Rectangles so far are in device pixels: the visible box is rounded outward over partial
    // pixels, the opaque one inward so it is never overstated; at ratio 2, opaque columns 1..6
    // become 1..2.
    if (ratio != 1.0 && ratio > 0) {
        const auto outward = [ratio](const QRect &r) {
            return QRect(
                QPoint(int(std::floor(r.left() / ratio)), int(std::floor(r.top() / ratio))),
                QPoint(int(std::ceil((r.right() + 1) / ratio)) - 1, int(std::ceil((r.bottom() + 1) / ratio)) - 1));
        };
        const auto inward = [ratio](const QRect &r) {
            return QRect(
                QPoint(int(std::ceil(r.left() / ratio)), int(std::ceil(r.top() / ratio))),
                QPoint(int(std::floor((r.right() + 1) / ratio)) - 1, int(std::floor((r.bottom() + 1) / ratio)) - 1));
        };
        shape.visible = shape.visible.isEmpty() ? QRect() : outward(shape.visible);
        shape.opaque = shape.opaque.isEmpty() ? QRect() : inward(shape.opaque);
    }
    return shape;
}

void IconCoverage::Reset(const QRect &area)
{
    // An invalid area gives an empty view with no cells, and later queries return empty
    // rectangles.
    m_view = area.isValid() ? area : QRect();
    // Cells round up, so a partial cell at the right or bottom edge counts: width 101 gives 51
    // columns.
    m_columns = std::max(0, (m_view.width() + Cell - 1) / Cell);
    m_rows = std::max(0, (m_view.height() + Cell - 1) / Cell);
    m_words = (m_columns + 63) / 64;
    m_bits.assign(size_t(m_words) * size_t(m_rows), 0);
    // Masks off the bits beyond the last column in a row's final word; 70 columns give 2 words,
    // the last keeping its low 6 bits.
    m_lastWordMask = m_columns % 64 == 0 ? ~std::uint64_t(0) : (std::uint64_t(1) << (m_columns % 64)) - 1;
}

QRect IconCoverage::Uncovered(const QRect &visible) const
{
    const QRect r = visible.intersected(m_view).translated(-m_view.topLeft());
    if (r.isEmpty())
        return {};
    const int c0 = r.left() / Cell;
    const int c1 = r.right() / Cell;
    int top = -1, bottom = -1, left = m_columns, right = -1;
    for (int row = r.top() / Cell; row <= r.bottom() / Cell; ++row) {
        const std::uint64_t *line = m_bits.data() + size_t(row) * size_t(m_words);
        bool open = false;
        // Free cells are wanted bits not yet set; the leftmost and rightmost free ones in each row
        // widen the result.
        for (int word = c0 / 64; word <= c1 / 64; ++word) {
            const std::uint64_t need = Span(word == c0 / 64 ? c0 % 64 : 0, word == c1 / 64 ? c1 % 64 : 63);
            const std::uint64_t free = need & ~line[word];
            if (free == 0)
                continue;
            open = true;
            left = std::min(left, word * 64 + std::countr_zero(free));
            right = std::max(right, word * 64 + 63 - std::countl_zero(free));
        }
        if (open) {
            if (top < 0)
                top = row;
            bottom = row;
        }
    }
    if (top < 0)
        return {};
    // Whole cells can reach past the asked rectangle, so the box is trimmed back to it before
    // returning to view coordinates.
    return QRect(QPoint(left * Cell, top * Cell), QPoint(right * Cell + Cell - 1, bottom * Cell + Cell - 1))
        .intersected(r)
        .translated(m_view.topLeft());
}

void IconCoverage::Cover(const QRect &opaque)
{
    const QRect r = opaque.intersected(m_view).translated(-m_view.topLeft());
    if (r.isEmpty())
        return;
    // Only cells wholly inside: first cell starting at or after the left edge, last cell ending
    // at or before the right edge (the view's last, partial cell counts when the view ends there).
    const int c0 = (r.left() + Cell - 1) / Cell;
    const int c1 = (r.right() + 1 == m_view.width() ? m_columns : (r.right() + 1) / Cell) - 1;
    const int r0 = (r.top() + Cell - 1) / Cell;
    const int r1 = (r.bottom() + 1 == m_view.height() ? m_rows : (r.bottom() + 1) / Cell) - 1;
    if (c0 > c1 || r0 > r1)
        return;
    for (int row = r0; row <= r1; ++row) {
        std::uint64_t *line = m_bits.data() + size_t(row) * size_t(m_words);
        for (int word = c0 / 64; word <= c1 / 64; ++word)
            line[word] |= Span(word == c0 / 64 ? c0 % 64 : 0, word == c1 / 64 ? c1 % 64 : 63);
    }
}

IconCoverage::Placement IconCoverage::Place(const IconShape &shape, QPoint at) const
{
    Placement place;
    const int x = at.x() - m_view.left();
    const int y = at.y() - m_view.top();
    const int px = x & 1; // also for a negative x (two's complement)
    const int py = y & 1;
    place.mask = &shape.masks[size_t(px + 2 * py)];
    if (place.mask->rows == 0) {
        place.mask = nullptr;
        return place;
    }
    // x − px is even, so the division is exact for negative positions too: x = −3 gives px = 1 and
    // column −2.
    const int column = (x - px) / 2;
    place.row = (y - py) / 2;
    place.low = column >> 6; // floor, also for a negative column
    // A mask row shifted by `shift` bits falls into word `low` and, when the shift is not zero,
    // word `low + 1`; a shift of zero leaves out the second word, which would otherwise need a
    // shift by 64. lowIn and highIn drop words outside the view, as for a picture starting left of
    // it.
    place.shift = column & 63;
    place.lowIn = place.low >= 0 && place.low < m_words;
    place.highIn = place.shift != 0 && place.low + 1 >= 0 && place.low + 1 < m_words;
    // Clears bits past the last column when a word is the row's last.
    place.lowLimit = place.low == m_words - 1 ? m_lastWordMask : ~std::uint64_t(0);
    place.highLimit = place.low + 1 == m_words - 1 ? m_lastWordMask : ~std::uint64_t(0);
    // Only mask rows that land inside the view are visited.
    place.firstRow = std::max(0, -place.row);
    place.lastRow = std::min(place.mask->rows, m_rows - place.row) - 1;
    return place;
}

QRect IconCoverage::Uncovered(const IconShape &shape, QPoint at) const
{
    const Placement place = Place(shape, at);
    // Pictures without masks (large, scaled or empty) fall back to their visible box.
    if (!place.mask)
        return Uncovered(shape.visible.translated(at));
    const int low = place.low;
    int top = -1, bottom = -1, left = m_columns, right = -1;
    for (int r = place.firstRow; r <= place.lastRow; ++r) {
        const std::uint64_t need = place.mask->visible[size_t(r)];
        const std::uint64_t *line = m_bits.data() + size_t(place.row + r) * size_t(m_words);
        // Mask bit k lands on view cell column + k: shifted left into word `low`, and the bits
        // that overflow it shifted right by 64 − shift into word `low + 1`.
        const std::uint64_t freeLow = place.lowIn ? (need << place.shift) & place.lowLimit & ~line[low] : 0;
        const std::uint64_t freeHigh =
            place.highIn ? (need >> (64 - place.shift)) & place.highLimit & ~line[low + 1] : 0;
        if ((freeLow | freeHigh) == 0)
            continue;
        if (freeLow != 0) {
            left = std::min(left, low * 64 + std::countr_zero(freeLow));
            right = std::max(right, low * 64 + 63 - std::countl_zero(freeLow));
        }
        if (freeHigh != 0) {
            left = std::min(left, (low + 1) * 64 + std::countr_zero(freeHigh));
            right = std::max(right, (low + 1) * 64 + 63 - std::countl_zero(freeHigh));
        }
        top = top < 0 ? place.row + r : top;
        bottom = place.row + r;
    }
    if (top < 0)
        return {};
    // Cells can reach beyond the picture's own box, so the result is clipped to its visible box
    // and to the view.
    return QRect(QPoint(left * Cell, top * Cell), QPoint(right * Cell + Cell - 1, bottom * Cell + Cell - 1))
        .translated(m_view.topLeft())
        .intersected(shape.visible.translated(at))
        .intersected(m_view);
}

void IconCoverage::Cover(const IconShape &shape, QPoint at)
{
    const Placement place = Place(shape, at);
    if (!place.mask) {
        // The largest opaque rectangle stands in for the mask; Cover marks only the cells it fills
        // entirely.
        Cover(shape.opaque.translated(at));
        return;
    }
    for (int r = place.firstRow; r <= place.lastRow; ++r) {
        const std::uint64_t bits = place.mask->opaque[size_t(r)];
        std::uint64_t *line = m_bits.data() + size_t(place.row + r) * size_t(m_words);
        // The shifts match those in Uncovered, so the same cells are addressed; only opaque bits
        // are set.
        if (place.lowIn)
            line[place.low] |= (bits << place.shift) & place.lowLimit;
        if (place.highIn)
            line[place.low + 1] |= (bits >> (64 - place.shift)) & place.highLimit;
    }
}

const PictureCache::Picture &PictureCache::Of(const QPixmap &pixmap)
{
    // Keyed by the pixmap's cache key, so copies of one pixmap share one entry.
    auto it = m_pictures.find(pixmap.cacheKey());
    if (it == m_pictures.end()) {
        // Past 256 entries all are dropped at once; shapes are held by shared pointer, so anyone
        // still holding one keeps it alive.
        if (m_pictures.size() > 256)
            m_pictures.clear(); // pictures come and go; the ones in use are made again
        QImage image = pixmap.toImage();
        auto shape = std::make_shared<const IconShape>(MeasureIconShape(image));
        it = m_pictures.insert(pixmap.cacheKey(), {std::move(image), std::move(shape)});
    }
    return it.value();
}

} // namespace taxi::map
