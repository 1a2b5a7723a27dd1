/*
 * Scales fonts relative to a 9 pt reference, keeping the unit, points or pixels, that the base
 * font is set in.
 */
#include "mapview/FontScale.h"

#include <algorithm>

namespace taxi::map {

QFont ScaledFont(const QFont &base, double factor)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(1.0, base.pointSizeF() * factor));
    else if (base.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(base.pixelSize() * factor + 0.5)));
    return font;
}

QFont DesignPointFont(const QFont &base, double designPoints)
{
    return ScaledFont(base, designPoints / ReferencePointSize);
}

QFont DesignFont(const QFont &base, double designPixels)
{
    // Pixels at 96 dpi to points: a design size of 12 px becomes 9 pt, which leaves the base
    // font's size unchanged.
    return DesignPointFont(base, designPixels * 0.75);
}

} // namespace taxi::map
