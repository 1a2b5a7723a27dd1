#pragma once

#include <QFont>

namespace taxi::map {

// Texts follow the passenger's font setting (the application font). Each text keeps its look
// as a size relative to that font: a design size drawn for the usual 9 pt desktop font grows and
// shrinks with the font the passenger chose.

// The desktop font size that the design sizes were drawn for.
inline constexpr double ReferencePointSize = 9.0;

// `base` with its size multiplied by `factor` (family, weight and style kept).
[[nodiscard]] QFont ScaledFont(const QFont &base, double factor);
// `base` sized as `designPixels` (pixels at 96 dpi) is to the 9 pt reference font.
[[nodiscard]] QFont DesignFont(const QFont &base, double designPixels);
// Same, with a design size in points.
[[nodiscard]] QFont DesignPointFont(const QFont &base, double designPoints);

} // namespace taxi::map
