/*
 * Measures how readable a text colour is on the colour behind it, by WCAG 2.x rules, and adjusts
 * colours until a wanted ratio is reached. Luminance comes from linearised sRGB channels, and
 * translucent colours are composited source-over before they are measured. A translucent plate is
 * judged by the worst result it can give over any picture, bounded by the plate over black and
 * over white. ReadableColours checks the given pair first, then moves the plate and afterwards the
 * text towards an extreme, and finally asks MinimumPlateOpacity for a denser plate.
 */
#include "mapview/Contrast.h"

#include <algorithm>
#include <cmath>

namespace taxi::map {

namespace {

double Linear(double channel)
{
    // sRGB decoding: below the 0.04045 knee the curve is linear, above it a 2.4 power; for example
    // 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Ratio(double a, double b)
{
    // The order of the arguments does not matter, and the 0.05 keeps black from dividing by zero:
    // white against black gives 1.05 / 0.05 = 21, two equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor Opaque(const QColor &c)
{
    QColor o = c.toRgb();
    // Used where only the colour counts: to decide which of two colours is lighter, and to make
    // the backdrop in ContrastRatio opaque.
    o.setAlphaF(1);
    return o;
}

// `c` moved a fraction `t` of the way towards `target`, alpha kept.
QColor Towards(const QColor &c, const QColor &target, double t)
{
    const QColor a = c.toRgb();
    const QColor b = target.toRgb();
    // Channels are interpolated linearly in sRGB, not in luminance; t = 0 gives `c` and t = 1
    // gives `target`.
    QColor m =
        QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                         float(a.blueF() + (b.blueF() - a.blueF()) * t));
    m.setAlphaF(a.alphaF());
    return m;
}

double Reached(const QColor &text, const QColor &plate)
{
    // An opaque plate hides the picture, so one ratio against it is enough; a translucent one
    // takes the worst case over any picture.
    return plate.alphaF() >= 1 ? ContrastRatio(text, plate) : WorstContrastOverAnything(text, plate);
}

} // namespace

double RelativeLuminance(const QColor &color)
{
    const QColor c = color.toRgb();
    return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

QColor Composite(const QColor &top, const QColor &under)
{
    const QColor t = top.toRgb();
    const QColor u = under.toRgb();
    const double ta = t.alphaF();
    const double ua = u.alphaF();
    // Source-over alpha; for example a top at alpha 0.5 over an opaque colour gives 0.5 + 1 × 0.5
    // = 1.
    const double a = ta + ua * (1 - ta);
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    // Each channel is weighted by how much of it shows, then divided by the result's alpha, so the
    // result is not premultiplied.
    const auto mix = [&](double tc, double uc) { return (tc * ta + uc * ua * (1 - ta)) / a; };
    return QColor::fromRgbF(float(mix(t.redF(), u.redF())), float(mix(t.greenF(), u.greenF())),
                            float(mix(t.blueF(), u.blueF())), float(a));
}

double ContrastRatio(const QColor &text, const QColor &background, const QColor &behind)
{
    // Because `behind` is made opaque, the ground and the text composited on it are opaque too, so
    // both luminances are of colours as painted.
    const QColor ground = Composite(background, Opaque(behind));
    return Ratio(RelativeLuminance(Composite(text, ground)), RelativeLuminance(ground));
}

double WorstContrastOverAnything(const QColor &text, const QColor &plate)
{
    const QColor overBlack = Composite(plate, Qt::black);
    const QColor overWhite = Composite(plate, Qt::white);
    // A translucent text is judged on each ground it may end up on.
    const double onBlack = ContrastRatio(text, overBlack);
    const double onWhite = ContrastRatio(text, overWhite);
    const double low = RelativeLuminance(overBlack);
    const double high = RelativeLuminance(overWhite);
    const double lt = RelativeLuminance(Composite(text, overBlack));
    const double ht = RelativeLuminance(Composite(text, overWhite));
    // Some picture in between gives the plate the text's own luminance.
    if ((lt >= low && lt <= high) || (ht >= low && ht <= high))
        return 1;
    // Otherwise the text's luminance lies beyond the plate's range on one side, and the nearer
    // end, over black or over white, is the worst ground.
    return std::min(onBlack, onWhite);
}

double RequiredContrast(const QFont &font)
{
    // A font set in pixels is converted at 96 dpi, 0.75 pt per pixel, so 24 px counts as 18 pt and
    // is large.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    const bool large = points >= 18 || (points >= 14 && font.weight() >= QFont::Bold);
    return large ? LargeTextContrast : NormalTextContrast;
}

TextColours ReadableColours(const QColor &text, const QColor &plate, double required)
{
    TextColours out{text.toRgb(), plate.toRgb(), Reached(text, plate)};
    if (out.ratio >= required)
        return out;
    // The direction is chosen from opaque luminances: a lighter text gets a plate pushed to black
    // and is itself pushed to white.
    const bool lightText = RelativeLuminance(Opaque(text)) > RelativeLuminance(Opaque(plate));
    const QColor plateGoal = lightText ? QColor(Qt::black) : QColor(Qt::white);
    const QColor textGoal = lightText ? QColor(Qt::white) : QColor(Qt::black);
    // Plate first, in small steps so that its hue stays recognisable; then the text.
    constexpr int Steps = 50;
    // Each step starts again from the original plate with t = step / 50 (step 10 is 20% of the
    // way), and the loop stops at the first step that is enough; at step 50 the plate is pure
    // black or white with its alpha kept.
    for (int step = 1; step <= Steps && out.ratio < required; ++step) {
        out.plate = Towards(plate, plateGoal, double(step) / Steps);
        out.ratio = Reached(out.text, out.plate);
    }
    // The text moves only when even the fully moved plate falls short; the plate stays at its last
    // value.
    for (int step = 1; step <= Steps && out.ratio < required; ++step) {
        out.text = Towards(text, textGoal, double(step) / Steps);
        out.ratio = Reached(out.text, out.plate);
    }
    // A translucent plate that still lets too much of the picture through is made denser.
    if (out.ratio < required && out.plate.alphaF() < 1) {
        out.plate.setAlphaF(float(MinimumPlateOpacity(out.text, out.plate, required)));
        out.ratio = Reached(out.text, out.plate);
    }
    return out;
}

double MinimumPlateOpacity(const QColor &text, const QColor &plate, double required)
{
    QColor p = plate.toRgb();
    // Opacities are tried from 0% upwards, so the first that passes is the smallest.
    for (int percent = 0; percent < 100; ++percent) {
        // Judged one 8-bit step below: painting rounds the opacity and the blend.
        p.setAlpha(std::max(0, percent * 255 / 100 - 1));
        if (WorstContrastOverAnything(text, p) >= required)
            return percent / 100.0;
    }
    // Not even 99%, judged at alpha 251, reaches the ratio.
    return 1;
}

} // namespace taxi::map
