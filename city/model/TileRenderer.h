#pragma once

#include "CityModel.h"

#include <QByteArray>
#include <QImage>

#include <functional>
#include <vector>

class QFont;
class QPainter;

namespace taxi::city {

// Draws 256-pixel web-mercator tiles of the city with QPainter: land, the river, parks,
// buildings (zoom 15 and closer), streets by class, and street, park and landmark names at
// close zooms. Outside the city a tile is plain.
class TileRenderer
{
public:
    static constexpr int MinZoom = 10;
    static constexpr int MaxZoom = 18;
    static constexpr int TileSize = 256;

    explicit TileRenderer(const CityModel &model);

    [[nodiscard]] static bool isValidTile(int z, int x, int y);
    // True when nothing of the city shows on the tile.
    [[nodiscard]] bool isPlain(int z, int x, int y) const;
    [[nodiscard]] QImage render(int z, int x, int y) const;
    [[nodiscard]] QByteArray renderPng(int z, int x, int y) const;
    [[nodiscard]] static QByteArray encodePng(const QImage &image);

private:
    [[nodiscard]] QRectF tileBox(int z, int x, int y, double marginPx) const; // metres
    void drawStreetNames(QPainter &painter, const QFont &font, bool allStreets, const std::vector<int> &ids,
                         const std::function<QPointF(int)> &nodePx, std::vector<QRectF> &placed) const;

    const CityModel &m_model;
    QPolygonF m_urban; // the built-up area, metres
};

} // namespace taxi::city
