#include "mapview/FramePainter.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QSemaphore>

#include <algorithm>
#include <cmath>

namespace taxi::map {

void FramePlan::Clear()
{
    size = {};
    fillBlank = false;
    tiles.clear();
    lines.clear();
    dots.clear();
    pictures.clear();
    skipHidden = true;
}

// One band of a frame with what painting it needs. The lower band's is shared with the worker
// painting it, so that a band given up on stays whole until the worker is done with it.
struct FramePainter::Band {
    std::shared_ptr<const FramePlan> plan;
    QRect area;
    QImage buffer; // as large as the view, so that a moving seam needs no new memory
    QImage image;  // the lower band paints here (the first rows of `buffer`); the upper one
                   // paints straight on the frame
    IconCoverage coverage;
    std::vector<QRect> parts; // per picture: the part to draw, empty when hidden
    qint64 nanoseconds = 0;   // how long painting it took
    QSemaphore done;
};

namespace {

// Only plain drawing lets a picture hide what lies under it.
bool Plain(const QPainter &painter)
{
    return painter.opacity() >= 1.0 && painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
           painter.transform().type() <= QTransform::TxTranslate;
}

// Finds, from the topmost picture down, what of each picture inside `area` shows.
void FindParts(const FramePlan &plan, const QRect &area, bool plain, IconCoverage &coverage, std::vector<QRect> &parts)
{
    parts.assign(plan.pictures.size(), QRect());
    if (!plain || !plan.skipHidden) {
        for (size_t i = 0; i < plan.pictures.size(); ++i)
            parts[i] = plan.pictures[i].box;
        return;
    }
    coverage.Reset(area);
    for (size_t i = plan.pictures.size(); i-- > 0;) {
        const FramePlan::Picture &picture = plan.pictures[i];
        const QRect &box = picture.box;
        if (box.right() < area.left() || box.left() > area.right() || box.bottom() < area.top() ||
            box.top() > area.bottom())
            continue;
        const QPoint at = picture.box.topLeft();
        const QRect part = coverage.Uncovered(*picture.shape, at);
        if (part.isEmpty())
            continue;
        parts[i] = part;
        coverage.Cover(*picture.shape, at);
    }
}

void DrawPicture(QPainter &painter, const FramePlan::Picture &picture, const QRect &part)
{
    if (part == picture.box) {
        painter.drawImage(picture.box.topLeft(), picture.image);
        return;
    }
    // Only the part not hidden by later pictures, pixel for pixel (no scaling).
    const qreal ratio = picture.image.devicePixelRatio();
    const QRect local = part.translated(-picture.box.topLeft());
    painter.drawImage(QRectF(part), picture.image,
                      QRectF(local.x() * ratio, local.y() * ratio, local.width() * ratio, local.height() * ratio));
}

// Paints what of `plan` lies in `area` (view pixels); the painter may draw beyond it.
void PaintBand(QPainter &painter, const FramePlan &plan, const QRect &area, bool plain, IconCoverage &coverage,
               std::vector<QRect> &parts)
{
    if (plan.fillBlank)
        painter.fillRect(area, plan.blank);
    for (const FramePlan::Tile &tile : plan.tiles) {
        if (!tile.target.intersects(area))
            continue;
        if (tile.image.isNull())
            painter.fillRect(tile.target, plan.blank);
        else if (tile.source.isNull())
            painter.drawImage(tile.target.topLeft(), tile.image);
        else
            painter.drawImage(tile.target, tile.image, tile.source);
    }
    if (!plan.lines.empty() || !plan.dots.empty()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        for (const FramePlan::Line &line : plan.lines) {
            painter.setOpacity(line.opacity);
            painter.setPen(QPen(line.color, line.weight, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(line.path);
        }
        painter.setOpacity(1.0);
        painter.setPen(Qt::NoPen);
        for (const FramePlan::Dot &dot : plan.dots) {
            painter.setBrush(dot.color);
            painter.drawEllipse(dot.centre, dot.radius, dot.radius);
        }
        painter.restore();
    }
    FindParts(plan, area, plain, coverage, parts);
    for (size_t i = 0; i < plan.pictures.size(); ++i) {
        if (!parts[i].isEmpty())
            DrawPicture(painter, plan.pictures[i], parts[i]);
    }
}

} // namespace

FramePainter::FramePainter()
    : m_upper(std::make_shared<Band>())
{
    m_pool.setMaxThreadCount(1);
    // The worker waits for bands without waking; it is not ended and made again between crowds.
    m_pool.setExpiryTimeout(-1);
}

FramePainter::~FramePainter()
{
    // A band in flight owns what it uses; this only keeps its thread from outliving the pool.
    (void)m_pool.waitForDone(BandWaitMs);
}

void FramePainter::Begin(QPainter &painter, const std::shared_ptr<const FramePlan> &plan)
{
    m_plan = plan;
    const FramePlan &frame = *plan;
    const QRect view(QPoint(0, 0), frame.size);
    m_plain = Plain(painter);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const bool split = m_crowded > 0 && int(frame.pictures.size()) >= m_crowded && m_plain &&
                       ratio == std::floor(ratio) && view.height() >= 64 && view.width() > 0;
    m_lastSplit = split;
    if (!m_started) {
        m_started = true;
        m_pool.start([] {}); // the worker starts now, not in the first crowded frame
    }

    Band &upper = *m_upper;
    const int upperRows = std::clamp(int(std::lround(view.height() * m_upperShare)), 1, view.height() - 1);
    upper.area = split ? QRect(0, 0, view.width(), upperRows) : view;
    m_inFlight.reset();
    if (split) {
        if (!m_lower)
            m_lower = std::make_shared<Band>();
        std::shared_ptr<Band> lower = m_lower;
        lower->plan = plan;
        lower->area = QRect(0, upper.area.bottom() + 1, view.width(), view.height() - upper.area.height());
        const QSize pixels = lower->area.size() * int(ratio);
        if (lower->buffer.width() != pixels.width() || lower->buffer.height() < view.height() * int(ratio))
            lower->buffer = QImage(view.size() * int(ratio), QImage::Format_ARGB32_Premultiplied);
        lower->image = QImage(lower->buffer.bits(), pixels.width(), pixels.height(), lower->buffer.bytesPerLine(),
                              lower->buffer.format());
        lower->image.setDevicePixelRatio(ratio);
        const QPainter::RenderHints hints = painter.renderHints();
        m_pool.start([lower, hints] {
            QElapsedTimer clock;
            clock.start();
            if (lower->plan->fillBlank)
                lower->image.fill(lower->plan->blank);
            {
                QPainter p(&lower->image);
                p.setRenderHints(hints);
                p.translate(-lower->area.topLeft());
                PaintBand(p, *lower->plan, lower->area, true, lower->coverage, lower->parts);
            }
            lower->plan.reset();
            lower->nanoseconds = clock.nsecsElapsed();
            lower->done.release();
        });
        m_inFlight = std::move(lower);
    }

    QElapsedTimer clock;
    clock.start();
    painter.save();
    if (split)
        painter.setClipRect(upper.area, Qt::IntersectClip);
    PaintBand(painter, frame, upper.area, m_plain, upper.coverage, upper.parts);
    painter.restore();
    upper.nanoseconds = clock.nsecsElapsed();
}

int FramePainter::End(QPainter &painter, qint64 otherNanoseconds)
{
    if (!m_plan)
        return 0;
    const FramePlan &frame = *m_plan;
    const QRect view(QPoint(0, 0), frame.size);
    Band &upper = *m_upper;
    std::shared_ptr<Band> lower = std::move(m_inFlight);
    if (lower) {
        if (!lower->done.tryAcquire(1, BandWaitMs)) {
            // The worker is late (a stalled machine): it keeps its band, this frame paints its own.
            m_lower.reset();
            lower = std::make_shared<Band>();
            lower->area = QRect(0, upper.area.bottom() + 1, view.width(), view.height() - upper.area.height());
            painter.save();
            painter.setClipRect(lower->area, Qt::IntersectClip);
            PaintBand(painter, frame, lower->area, m_plain, lower->coverage, lower->parts);
            painter.restore();
        } else {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(lower->area.topLeft(), lower->image);
            painter.restore();
            // Move the seam to where this thread's band plus its other work (`otherNanoseconds`)
            // would take as long as the worker's band, from the time per row of each.
            const double upperPerRow = double(upper.nanoseconds) / upper.area.height();
            const double lowerPerRow = double(lower->nanoseconds) / lower->area.height();
            if (upperPerRow > 0 && lowerPerRow > 0) {
                const double rows = view.height();
                const double even =
                    (rows * lowerPerRow - double(otherNanoseconds)) / (rows * (upperPerRow + lowerPerRow));
                m_upperShare = std::clamp(0.7 * m_upperShare + 0.3 * even, 0.15, 0.85);
            }
        }
    }

    // Hidden: in view, yet drawn in no band.
    int hidden = 0;
    for (size_t i = 0; i < frame.pictures.size(); ++i) {
        const bool drawn = !upper.parts[i].isEmpty() || (lower && !lower->parts[i].isEmpty());
        if (!drawn && frame.pictures[i].box.intersects(view))
            ++hidden;
    }
    m_plan.reset();
    return hidden;
}

} // namespace taxi::map
