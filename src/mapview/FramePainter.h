#pragma once

#include "mapview/IconCoverage.h"

#include <QColor>
#include <QImage>
#include <QPolygonF>
#include <QRect>
#include <QThreadPool>

#include <memory>
#include <vector>

class QPainter;

namespace taxi::map {

// What a frame draws under its labels, made on the user-interface thread: the tile pictures,
// the lines, the points and the marker pictures in drawing order. It holds only images and
// plain values, so that two threads may paint two bands of it at once.
struct FramePlan {
    struct Tile {
        QImage image; // null: the blank colour
        QRect target;
        QRect source; // null: the whole image
    };
    struct Line {
        QPolygonF path;
        QColor color;
        qreal weight = 1;
        qreal opacity = 1;
    };
    struct Dot {
        QPointF centre;
        QColor color;
        qreal radius = 1;
    };
    struct Picture {
        QImage image;
        QRect box;                              // where it goes, in view pixels
        std::shared_ptr<const IconShape> shape; // never null
    };

    QSize size;
    QColor blank;
    bool fillBlank = false; // the view starts blank (the world does not fill it, or tiles let light through)
    std::vector<Tile> tiles;
    std::vector<Line> lines;
    std::vector<Dot> dots;
    std::vector<Picture> pictures; // the first drawn first
    bool skipHidden = true;

    void Clear();
};

// Paints frame plans. A picture that the pictures drawn after it hide completely is left out, and
// one partly hidden is drawn only where it shows (when the painter draws plainly). A crowded
// frame is painted as two bands at once: the upper one here, the lower one on a worker thread
// into an image of its own, which is then copied into place. The frame is the same either way.
// Where the two bands meet follows how long each took (and what this thread did meanwhile), so
// that both end together.
class FramePainter
{
public:
    // Pictures from which on a frame is painted in two bands.
    static constexpr int CrowdedPictures = 256;
    // How long the lower band may take before it is painted here instead.
    static constexpr int BandWaitMs = 2000;

    FramePainter();
    ~FramePainter();
    Q_DISABLE_COPY_MOVE(FramePainter)

    // Paints `plan` over the whole view in two steps, so that this thread can do other work while
    // a worker paints the lower band: Begin paints the upper band (or the whole frame), End waits
    // for the lower one, copies it into place and returns how many pictures the frame left out as
    // hidden. `otherNanoseconds`, the time the work in between took, moves the seam so that the
    // worker's band takes as long as this thread's band and that work.
    void Begin(QPainter &painter, const std::shared_ptr<const FramePlan> &plan);
    int End(QPainter &painter, qint64 otherNanoseconds = 0);

    // Frames with at least this many pictures are split (0: never).
    void SetCrowdedPictures(int pictures) { m_crowded = pictures; }
    // Whether the last frame was painted in two bands.
    [[nodiscard]] bool LastSplit() const { return m_lastSplit; }
    // The share of the view's height the upper band takes.
    [[nodiscard]] double UpperShare() const { return m_upperShare; }

private:
    struct Band;

    std::shared_ptr<Band> m_upper;
    std::shared_ptr<Band> m_lower;
    std::shared_ptr<Band> m_inFlight; // the lower band between Begin and End
    std::shared_ptr<const FramePlan> m_plan;
    bool m_plain = true;
    QThreadPool m_pool;
    int m_crowded = CrowdedPictures;
    bool m_lastSplit = false;
    bool m_started = false;
    double m_upperShare = 0.5;
};

} // namespace taxi::map
