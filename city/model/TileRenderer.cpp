/*
 * Paints Web Mercator map tiles of the city model into QImages and encodes them as PNG. Each tile
 * is mapped to a box in the model's local metres that selects what to draw. Layers go down in a
 * fixed order: land, river, parks, buildings, bridge casings, street casings, street fills,
 * landmark dots, then labels. Street labels and park labels share one list of taken rectangles, so
 * a park name never covers a street name. Which layers appear, and how wide each is drawn, depends
 * on the zoom level.
 */
#include "TileRenderer.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace taxi::city {

namespace {

constexpr double Pi = std::numbers::pi;

const QColor Plain(0xEB, 0xE7, 0xE0);
const QColor Land(0xF2, 0xEF, 0xE9);
const QColor Water(0xAA, 0xD3, 0xDF);
const QColor ParkFill(0xC8, 0xE6, 0xB4);
const QColor BuildingFill(0xD9, 0xD0, 0xC9);
const QColor BuildingEdge(0xC4, 0xB6, 0xAB);
const QColor LabelText(0x33, 0x33, 0x33);
const QColor ParkText(0x2E, 0x6B, 0x2E);

// Each class has a real width in metres and a per-zoom minimum in pixels, so roads never get
// thinner than minPx on screen.
struct RoadStyle {
    QColor fill;
    QColor casing;
    double metres;               // real width
    std::array<double, 9> minPx; // zoom 10 .. 18
};

const RoadStyle &styleOf(RoadClass cls)
{
    // Zero entries in minPx hide the class at those zooms, as for alleys at the two lowest.
    static const RoadStyle ring{
        QColor(0xF9, 0xB2, 0x9C), QColor(0xC8, 0x4E, 0x2F), 22, {1.6, 2.0, 2.6, 3.2, 4.2, 5.5, 7, 8, 9}};
    static const RoadStyle boulevard{
        QColor(0xFC, 0xD6, 0xA4), QColor(0xA0, 0x6B, 0x00), 18, {1.2, 1.6, 2.2, 2.8, 3.8, 5, 6, 7, 8}};
    static const RoadStyle street{
        QColor(0xFF, 0xFF, 0xFF), QColor(0xC2, 0xBB, 0xB2), 11, {0.6, 0.7, 0.9, 1.3, 2.2, 3.2, 4, 5, 6}};
    static const RoadStyle alley{
        QColor(0xFF, 0xFF, 0xFF), QColor(0xC2, 0xBB, 0xB2), 8, {0, 0, 0.7, 1.0, 1.6, 2.4, 3, 4, 5}};
    switch (cls) {
    case RoadClass::Ring:
        return ring;
    case RoadClass::Boulevard:
        return boulevard;
    case RoadClass::Street:
        return street;
    case RoadClass::Alley:
        return alley;
    }
    // Reached only for a value outside the four classes; such edges are styled as streets.
    return street;
}

double metresPerPixel(double lat, int z)
{
    // 156543.03392 is the metres per pixel at the equator at zoom 0 for 256-pixel tiles; it is
    // scaled by cos(latitude) and halved per zoom level, e.g. about 39136 at latitude 60 and zoom
    // 1.
    return 156543.03392 * std::cos(lat * Pi / 180.0) / double(1 << z);
}

} // namespace

TileRenderer::TileRenderer(const CityModel &model)
    : m_model(model)
{
    // The built-up area is a 180-sided circle 60 m outside the ring road, kept in local metres and
    // projected when each tile is drawn.
    const double r = CityModel::RingRadius + 60;
    for (int k = 0; k < 180; ++k)
        m_urban.append(QPointF(r * std::cos(2 * Pi * k / 180), r * std::sin(2 * Pi * k / 180)));
}

bool TileRenderer::isValidTile(int z, int x, int y)
{
    // A tile exists only for x and y in [0, 2^z) at a supported zoom.
    return z >= MinZoom && z <= MaxZoom && x >= 0 && y >= 0 && x < (1 << z) && y < (1 << z);
}

QRectF TileRenderer::tileBox(int z, int x, int y, double marginPx) const
{
    const double n = double(1 << z);
    // Tile corners go from normalised Mercator (x / 2^z) to latitude and longitude, then to local
    // metres.
    const Vec nw = m_model.toLocal(CityModel::fromMercator(x / n, y / n));
    const Vec se = m_model.toLocal(CityModel::fromMercator((x + 1) / n, (y + 1) / n));
    // The pixel margin is turned into metres at the city centre's latitude: 16 px at 2 m per pixel
    // gives 32 m on each side.
    const double margin = marginPx * metresPerPixel(m_model.centre().lat, z);
    // min and max order the corners, whichever way the local y axis runs relative to the tile's y.
    return QRectF(QPointF(std::min(nw.x, se.x), std::min(nw.y, se.y)),
                  QPointF(std::max(nw.x, se.x), std::max(nw.y, se.y)))
        .adjusted(-margin, -margin, margin, margin);
}

bool TileRenderer::isPlain(int z, int x, int y) const
{
    // A tile that, even with a 16 px margin, misses the city's bounds gets only the background
    // colour.
    return !tileBox(z, x, y, 16).intersects(m_model.bounds());
}

void TileRenderer::drawStreetNames(QPainter &painter, const QFont &font, bool allStreets, const std::vector<int> &ids,
                                   const std::function<QPointF(int)> &nodePx, std::vector<QRectF> &placed) const
{
    const auto &edges = m_model.edges();
    const QFontMetricsF metrics(font);
    const QRectF inner(3, 3, TileSize - 6, TileSize - 6);
    const QPen halo(QColor(255, 255, 255, 230), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    // The edges of each street in the tile, in street order, joined into runs.
    std::vector<int> sorted;
    for (int id : ids) {
        const RoadClass cls = edges[size_t(id)].cls;
        // At lower zooms only boulevards and the ring are named.
        if (allStreets || cls == RoadClass::Boulevard || cls == RoadClass::Ring)
            sorted.push_back(id);
    }
    std::sort(sorted.begin(), sorted.end(), [&edges](int a, int b) {
        const Edge &x = edges[size_t(a)], &y = edges[size_t(b)];
        return x.street != y.street ? x.street < y.street : x.startOffset < y.startOffset;
    });
    struct Label {
        double length = 0;
        QPolygonF line; // the part of the street inside the tile that carries the name
    };
    std::vector<std::pair<int, Label>> labels;
    for (size_t k = 0; k < sorted.size();) {
        const int street = edges[size_t(sorted[k])].street;
        Label best;
        while (k < sorted.size() && edges[size_t(sorted[k])].street == street) {
            // One run of edges that follow each other.
            QPolygonF run;
            run.append(nodePx(edges[size_t(sorted[k])].a));
            int last = -1;
            while (k < sorted.size() && edges[size_t(sorted[k])].street == street &&
                   (last < 0 || edges[size_t(sorted[k])].a == edges[size_t(last)].b)) {
                last = sorted[k];
                run.append(nodePx(edges[size_t(last)].b));
                ++k;
            }
            // The longest stretch of the run inside the tile, sampled every 2 px.
            QPolygonF current;
            double currentLength = 0;
            // Each break in the stretch (a sample outside the inner box) closes it, and only the
            // longest stretch of the street, over all its runs, is kept.
            auto flush = [&] {
                if (currentLength > best.length)
                    best = {currentLength, current};
                current.clear();
                currentLength = 0;
            };
            for (qsizetype i = 0; i + 1 < run.size(); ++i) {
                const QPointF a = run[i], b = run[i + 1];
                const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
                // About one sample every 2 px, and at least one step per segment so a short
                // segment is still sampled at both ends.
                const int steps = std::max(1, int(len / 2));
                for (int j = 0; j <= steps; ++j) {
                    const QPointF p = a + (b - a) * (double(j) / steps);
                    if (!inner.contains(p)) {
                        flush();
                        continue;
                    }
                    if (!current.isEmpty()) {
                        const QPointF q = current.last();
                        currentLength += std::hypot(p.x() - q.x(), p.y() - q.y());
                    }
                    current.append(p);
                }
            }
            flush();
        }
        if (best.length > 0)
            labels.emplace_back(street, std::move(best));
    }
    // Longer stretches first: main streets get their names before side streets.
    std::sort(labels.begin(), labels.end(), [this](const auto &a, const auto &b) {
        const RoadClass ca = m_model.streets()[size_t(a.first)].cls, cb = m_model.streets()[size_t(b.first)].cls;
        // Lower class values come first, and within a class the longer stretch; earlier labels
        // claim space first in placed.
        return ca != cb ? ca < cb : a.second.length > b.second.length;
    });
    for (auto &[street, label] : labels) {
        const QString &name = m_model.streets()[size_t(street)].name;
        const double width = metrics.horizontalAdvance(name);
        // The name needs 8 px of slack at each end of its stretch.
        if (width + 16 > label.length)
            continue;
        if (label.line.last().x() < label.line.first().x()) // read from left to right
            std::reverse(label.line.begin(), label.line.end());
        QPainterPath line;
        line.addPolygon(label.line);
        // The name is centred on the stretch.
        const double start = (label.length - width) / 2;
        QPainterPath text;
        double advance = 0;
        bool straightEnough = true;
        double previousAngle = 0;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const QString ch = name.mid(i, 1);
            const double w = metrics.horizontalAdvance(ch);
            // Each glyph's centre is placed as a fraction of the sampled length and then mapped
            // onto the path's own length, so the two length measures need not agree.
            const double at = std::clamp((start + advance + w / 2) / label.length, 0.0, 1.0);
            // percentAtLength turns a length along the path into the parameter that pointAtPercent
            // and angleAtPercent take.
            const double percent = line.percentAtLength(at * line.length());
            const QPointF p = line.pointAtPercent(percent);
            const double angle = line.angleAtPercent(percent);
            if (i > 0) {
                double turn = std::abs(angle - previousAngle);
                // Angles wrap at 360, so 350° and 5° count as a 15° turn; any turn of 30° or more
                // between neighbouring glyphs drops the label.
                turn = std::min(turn, 360 - turn);
                straightEnough = straightEnough && turn < 30;
            }
            previousAngle = angle;
            QTransform t;
            t.translate(p.x(), p.y());
            // The rotation is negated because angleAtPercent counts angles counter-clockwise while
            // the image's y axis points down.
            t.rotate(-angle);
            QPainterPath glyph;
            glyph.addText(-w / 2, (metrics.ascent() - metrics.descent()) / 2, font, ch);
            text.addPath(t.map(glyph));
            advance += w;
        }
        const QRectF box = text.boundingRect();
        if (!straightEnough || !inner.contains(box) ||
            std::any_of(placed.begin(), placed.end(), [&](const QRectF &r) { return r.intersects(box); }))
            continue;
        // The 4 px padding keeps later labels from touching this one.
        placed.push_back(box.adjusted(-4, -4, 4, 4));
        // The white halo is stroked first so the fill stays readable over roads.
        painter.strokePath(text, halo);
        painter.fillPath(text, LabelText);
    }
}

QImage TileRenderer::render(int z, int x, int y) const
{
    QImage image(TileSize, TileSize, QImage::Format_RGB32);
    image.fill(Plain);
    if (!isValidTile(z, x, y) || isPlain(z, x, y))
        return image;

    // scale is the world's width in pixels at this zoom; ox and oy shift world pixels into this
    // tile.
    const double scale = double(1 << z) * TileSize;
    const double ox = double(x) * TileSize, oy = double(y) * TileSize;
    const CityModel &model = m_model;
    auto px = [&](Vec v) {
        double mx = 0, my = 0;
        CityModel::toMercator(model.toLatLon(v), mx, my);
        // Goes from local metres through latitude and longitude to Mercator, then to tile pixels.
        return QPointF(mx * scale - ox, my * scale - oy);
    };
    auto polygonPx = [&](const QPolygonF &metres) {
        QPolygonF out;
        out.reserve(metres.size());
        for (const QPointF &p : metres)
            out.append(px({p.x(), p.y()}));
        return out;
    };
    const double mpp = metresPerPixel(model.centre().lat, z);
    // The 40 px margin lets shapes just outside the tile, whose wide strokes or labels reach into
    // it, still be drawn.
    const QRectF box = tileBox(z, x, y, 40);
    const QRectF tileRect(0, 0, TileSize, TileSize);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    // Land of the built-up area, the river and the parks.
    painter.setBrush(Land);
    painter.drawPolygon(polygonPx(m_urban));
    if (model.river().boundingRect().intersects(box)) {
        painter.setBrush(Water);
        // Below zoom 14 an outline of the water colour widens the river by about a pixel on each
        // side.
        painter.setPen(z < 14 ? QPen(Water, 2.0) : QPen(Qt::NoPen));
        painter.drawPolygon(polygonPx(model.river()));
        painter.setPen(Qt::NoPen);
    }
    for (const Park &park : model.parks()) {
        for (const QPolygonF &cell : park.cells) {
            if (!cell.boundingRect().intersects(box))
                continue;
            painter.setBrush(ParkFill);
            painter.setPen(QPen(ParkFill, 0.8)); // closes the seams between the cells of a park
            painter.drawPolygon(polygonPx(cell));
        }
    }
    painter.setPen(Qt::NoPen);

    // Buildings.
    std::vector<int> ids;
    if (z >= 15) {
        model.buildingsIn(box, ids);
        painter.setBrush(BuildingFill);
        painter.setPen(z >= 16 ? QPen(BuildingEdge, 0.8) : Qt::NoPen);
        for (int id : ids)
            painter.drawPolygon(polygonPx(model.buildings()[size_t(id)].outline));
    }

    // Streets: casings first, then fills, the slowest class below.
    model.edgesIn(box, ids);
    const auto &edges = model.edges();
    const auto &nodes = model.nodes();
    auto nodePx = [&](int n) {
        const Node &node = nodes[size_t(n)];
        // Nodes carry their Mercator coordinates already, so street vertices skip the projection
        // px does.
        return QPointF(node.mx * scale - ox, node.my * scale - oy);
    };
    const int zi = z - MinZoom;
    constexpr std::array<RoadClass, 4> order{RoadClass::Alley, RoadClass::Street, RoadClass::Boulevard,
                                             RoadClass::Ring};
    std::array<QPainterPath, 4> paths;
    QPainterPath bridges;
    // A street's edges are stored one after the other: draw each stretch as one polyline.
    int previous = -1;
    for (int id : ids) {
        const Edge &e = edges[size_t(id)];
        // paths is filled in the order of order, so index 3 - class gives the alley path index 0
        // and the ring index 3.
        QPainterPath &path = paths[size_t(3 - int(e.cls))];
        // A new subpath starts unless this edge directly follows the previous id, starts at its
        // end node and has its class, so joined edges draw as one polyline without seams.
        if (previous < 0 || previous != id - 1 || edges[size_t(previous)].b != e.a ||
            edges[size_t(previous)].cls != e.cls)
            path.moveTo(nodePx(e.a));
        path.lineTo(nodePx(e.b));
        previous = id;
        if (e.bridge) {
            bridges.moveTo(nodePx(e.a));
            bridges.lineTo(nodePx(e.b));
        }
    }
    auto widthOf = [&](RoadClass cls) {
        const RoadStyle &style = styleOf(cls);
        const double minPx = style.minPx[size_t(zi)];
        // A zero minimum hides the class; otherwise the real width is used when it is wider, e.g.
        // an 11 m street at 1 m per pixel draws 11 px.
        return minPx <= 0 ? 0.0 : std::max(minPx, style.metres / mpp);
    };
    const bool casings = z >= 12;
    // Round ends only where they show.
    const Qt::PenCapStyle cap = z >= 14 ? Qt::RoundCap : Qt::FlatCap;
    const Qt::PenJoinStyle join = z >= 14 ? Qt::RoundJoin : Qt::BevelJoin;
    painter.setBrush(Qt::NoBrush);
    if (casings) {
        // The grey bridge casing is drawn before all street casings, so it only shows as a border
        // beside the road.
        if (!bridges.isEmpty() && z >= 14) {
            painter.setPen(
                QPen(QColor(0x80, 0x80, 0x80), widthOf(RoadClass::Boulevard) + 3, Qt::SolidLine, Qt::FlatCap));
            painter.drawPath(bridges);
        }
        // All casings go down before any fill, so at junctions the fills join over the casings;
        // alleys come first and the ring last, on top.
        for (size_t k = 0; k < order.size(); ++k) {
            const double w = widthOf(order[k]);
            if (w <= 0 || paths[k].isEmpty())
                continue;
            painter.setPen(QPen(styleOf(order[k]).casing,
                                w + (z >= 16   ? 2.0
                                     : z >= 13 ? 1.4
                                               : 0.8),
                                Qt::SolidLine, cap, join));
            painter.drawPath(paths[k]);
        }
    }
    for (size_t k = 0; k < order.size(); ++k) {
        const double w = widthOf(order[k]);
        if (w <= 0 || paths[k].isEmpty())
            continue;
        painter.setPen(QPen(styleOf(order[k]).fill, w, Qt::SolidLine, cap, join));
        painter.drawPath(paths[k]);
    }

    // Landmarks as small dots.
    if (z >= 17) {
        for (const Landmark &l : model.landmarks()) {
            // Parks get no dot; their names are placed further down instead.
            if (!box.contains(QPointF(l.p.x, l.p.y)) || l.kind == LandmarkKind::Park)
                continue;
            QColor c;
            switch (l.kind) {
            case LandmarkKind::BusStop:
                c = QColor(0x2F, 0x6F, 0xD0);
                break;
            case LandmarkKind::Hospital:
                c = QColor(0xD0, 0x30, 0x30);
                break;
            case LandmarkKind::Bank:
                c = QColor(0x7A, 0x5C, 0x2E);
                break;
            case LandmarkKind::Restaurant:
                c = QColor(0xC0, 0x6A, 0x10);
                break;
            default:
                c = QColor(0x73, 0x4A, 0x8C);
                break;
            }
            painter.setPen(QPen(Qt::white, 1.2));
            painter.setBrush(c);
            painter.drawEllipse(px(l.p), 4, 4);
        }
    }

    // Names: street names follow the street, parks' names sit at their centre.
    if (z >= 15) {
        QFont font(QStringLiteral("DejaVu Sans"));
        // The font grows from 10 px at zoom 15 and 16 to 12 px from zoom 18.
        font.setPixelSize(z >= 18 ? 12 : z == 17 ? 11 : 10);
        std::vector<QRectF> placed;
        // At zoom 15 only main streets are named; nodePx and ids are the same as for the street
        // layer.
        drawStreetNames(painter, font, z >= 16, ids, nodePx, placed);
        if (z >= 16) {
            QFont parkFont = font;
            parkFont.setItalic(true);
            const QFontMetricsF pm(parkFont);
            const QRectF inner = tileRect.adjusted(2, 2, -2, -2);
            for (const Park &park : model.parks()) {
                const QPointF c = px(park.centre);
                const double width = pm.horizontalAdvance(park.name);
                const QRectF textBox(c.x() - width / 2, c.y() - pm.height() / 2, width, pm.height());
                // A park name is skipped when it would leave the tile or cross a street name
                // already placed.
                if (!inner.contains(textBox) ||
                    std::any_of(placed.begin(), placed.end(), [&](const QRectF &r) { return r.intersects(textBox); }))
                    continue;
                QPainterPath text;
                text.addText(textBox.left(), c.y() + (pm.ascent() - pm.descent()) / 2, parkFont, park.name);
                painter.strokePath(text, QPen(QColor(255, 255, 255, 200), 2.5));
                painter.fillPath(text, ParkText);
            }
        }
    }
    painter.end();
    return image;
}

QByteArray TileRenderer::encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // For PNG the quality value only sets how hard zlib compresses, so the pixels stay exact.
    writer.setQuality(70); // lighter compression: faster, a little larger
    writer.write(image);
    return bytes;
}

QByteArray TileRenderer::renderPng(int z, int x, int y) const
{
    return encodePng(render(z, x, y));
}

} // namespace taxi::city
