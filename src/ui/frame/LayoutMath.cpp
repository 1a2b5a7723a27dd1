/*
 * Pure functions that turn the client size into layout numbers: a scale, the menu width, the call
 * screen's row positions and a font size. None keeps state, and RoundHalfEven is the rounding the
 * row positions share.
 */
#include "ui/frame/LayoutMath.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace taxi::layout {

double UiScale(QSize client, double lowerBound)
{
    const int shorter = std::min(client.width(), client.height());
    double scale = double(shorter) / 320.0;
    scale = std::min(scale, 1.5);
    scale = std::max(scale, lowerBound);
    return std::min(scale, 1.2);
}

int MenuWidth(QSize container)
{
    return std::min(int(0.7 * std::min(container.width(), container.height())), 320);
}

int RoundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5)
        return int(floor) + 1;
    if (fraction < 0.5)
        return int(floor);
    return std::fmod(floor, 2.0) == 0.0 ? int(floor) : int(floor) + 1;
}

CallRows CallRowLayout(int screenHeight, int shown, int clientWidth)
{
    CallRows rows;
    const int v = std::max(shown, 1);
    const double h = screenHeight;
    // With screenHeight 500 and 4 rows shown: a = 62 (62.5 rounds to even), step = 110 (109.5
    // rounds to even), row 1 sits at 55 and row 2 at 172. A shown of 0 counts as 1, so nothing
    // divides by zero.
    const int a = RoundHalfEven(h / v / 2.0);
    const int step = RoundHalfEven((h - a) / v);
    rows.y.reserve(10);
    rows.y << RoundHalfEven((h - a) / v / 2.0);
    for (int k = 2; k <= 10; ++k)
        rows.y << (k - 1) * step + a;
    const int squeezed = RoundHalfEven((h - 50.0) / v);
    if (v * 50 > screenHeight - 50 && squeezed < 50)
        rows.height = squeezed;
    rows.width = clientWidth > 319 ? 300 : int(0.9 * clientWidth);
    rows.x = clientWidth / 2 - rows.width / 2;
    return rows;
}

double ScaledFontSize(double size, int clientHeight)
{
    return std::min(size, size * clientHeight / 640.0);
}

} // namespace taxi::layout
