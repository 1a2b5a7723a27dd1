#pragma once

#include <QColor>
#include <QFont>

namespace taxi::map {

// Readability of texts as WCAG 2.x measures it: the relative luminance of an sRGB colour, the
// contrast ratio of a text colour and the colour it stands on, and the choice of colours that
// reach a wanted ratio. Translucent colours are composited before they are measured.

// Ratios wanted for body text and for large text (18 pt, or 14 pt bold, and above).
inline constexpr double NormalTextContrast = 4.5;
inline constexpr double LargeTextContrast = 3.0;

// Relative luminance 0 (black) .. 1 (white) of the colour's sRGB channels; alpha is ignored.
[[nodiscard]] double RelativeLuminance(const QColor &color);
// `top` painted over `under` (source-over); the result is opaque when `under` is.
[[nodiscard]] QColor Composite(const QColor &top, const QColor &under);
// Contrast ratio 1 .. 21 of a text colour on a background; a translucent background is first
// composited over `behind` (opaque), a translucent text over the resulting background.
[[nodiscard]] double ContrastRatio(const QColor &text, const QColor &background, const QColor &behind = Qt::white);
// The lowest ratio a text reaches on a translucent plate lying over any picture at all (a map
// tile): the plate over black and over white bound what the text can stand on.
[[nodiscard]] double WorstContrastOverAnything(const QColor &text, const QColor &plate);
// 3:1 for large text, 4.5:1 otherwise.
[[nodiscard]] double RequiredContrast(const QFont &font);

// Colours to draw a text with: the text itself and the plate or halo behind it.
struct TextColours {
    QColor text;
    QColor plate;
    double ratio = 1; // the ratio reached (over anything when the plate is translucent)
};

// Keeps `text` and `plate` when they reach `required`; otherwise moves the plate away from the
// text (towards black under a light text, towards white under a dark one) until they do, and
// the text too when the plate alone cannot get there. A translucent plate is judged over any
// picture and, when its colours are not enough, made just dense enough.
[[nodiscard]] TextColours ReadableColours(const QColor &text, const QColor &plate, double required);
// The smallest opacity (in hundredths) of `plate` under `text` that still gives `required` over
// any picture once painting has rounded it to 8 bits (1 when even an opaque plate falls short).
[[nodiscard]] double MinimumPlateOpacity(const QColor &text, const QColor &plate, double required);

} // namespace taxi::map
