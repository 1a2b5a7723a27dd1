// Contrast ratios of colour pairs, the colours chosen for texts on plates and over map pictures,
// and fonts scaled with the passenger's font.

#include "mapview/Contrast.h"
#include "mapview/FontScale.h"

#include <QTest>

using namespace taxi::map;

// Expected ratios are rounded to two decimals, so most checks allow a difference of 0.02.
class TestContrast : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ratio_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("white on black, same") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        QTest::newRow("same colour") << QColor(0x33, 0x66, 0x99) << QColor(0x33, 0x66, 0x99) << 1.0;
        // #777777 and #767676 sit on either side of 4.5 against white, one step apart in each
        // channel.
        QTest::newRow("#777 on white just fails") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        QTest::newRow("#767676 on white just passes") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        // Pure red has relative luminance 0.2126, so white on it gives 1.05 / (0.2126 + 0.05) ≈
        // 4.0.
        QTest::newRow("white on pure red") << QColor(Qt::white) << QColor(0xFF, 0, 0) << 4.0;
        QTest::newRow("black on pure green") << QColor(Qt::black) << QColor(0, 0xFF, 0) << 15.3;
        QTest::newRow("black on orange") << QColor(Qt::black) << QColor(0xFF, 0xA5, 0) << 10.63;
        QTest::newRow("white on #2060C0") << QColor(Qt::white) << QColor(0x20, 0x60, 0xC0) << 6.0;
        // Translucent colours are composited first: half white over black is #808080.
        QTest::newRow("black on half-white over black") << QColor(Qt::black) << QColor(255, 255, 255, 128) << 5.32;
        // Half-black text over white shows as a mid grey, about 4.0 against white.
        QTest::newRow("half-black text on white") << QColor(0, 0, 0, 128) << QColor(Qt::white) << 4.0;
    }
    void ratio()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        // A translucent background is composited over black and an opaque one over white; for an
        // opaque colour the ground changes nothing.
        const QColor behind = background.alpha() < 255 ? QColor(Qt::black) : QColor(Qt::white);
        QVERIFY2(qAbs(ContrastRatio(text, background, behind) - ratio) < 0.02,
                 qPrintable(QString::number(ContrastRatio(text, background, behind))));
        // With the arguments swapped, the result must still be at least 1.
        QCOMPARE(ContrastRatio(background, text, behind) >= 1.0, true);
    }

    void luminanceEnds()
    {
        // Black and white are the exact ends, 0 and 1; pure red gives only the red coefficient,
        // 0.2126.
        QCOMPARE(RelativeLuminance(Qt::black), 0.0);
        QCOMPARE(RelativeLuminance(Qt::white), 1.0);
        QVERIFY(qAbs(RelativeLuminance(QColor(0xFF, 0, 0)) - 0.2126) < 1e-6);
    }

    // A plate over an unknown picture: judged on whatever lies under it.
    void overAnything_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("plate");
        QTest::addColumn<double>("worst");
        // An opaque plate hides the picture, so the worst case is simply white on black, 21.
        QTest::newRow("opaque plate") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
        // A fully transparent plate lets a black picture sit behind black text, which gives a
        // ratio of 1.
        QTest::newRow("no plate at all") << QColor(Qt::black) << QColor(0, 0, 0, 0) << 1.0;
        // Over a black picture the plate is #4D4D4D.
        QTest::newRow("white plate at 0.3 under black text") << QColor(Qt::black) << QColor(255, 255, 255, 77) << 2.48;
        // Over a white picture the plate is #333333.
        QTest::newRow("black plate at 0.8 under white text") << QColor(Qt::white) << QColor(0, 0, 0, 204) << 12.63;
        // A half-white plate over any picture spans #808080 to white, so #808080 text can meet its
        // own colour, and the worst case is 1.
        QTest::newRow("grey text within the plate's range")
            << QColor(0x80, 0x80, 0x80) << QColor(255, 255, 255, 128) << 1.0;
    }
    void overAnything()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, plate);
        QFETCH(double, worst);
        const double got = WorstContrastOverAnything(text, plate);
        QVERIFY2(qAbs(got - worst) < 0.02, qPrintable(QString::number(got)));
        // Never better than on the plate's two extreme grounds.
        QVERIFY(got <= ContrastRatio(text, plate, Qt::black) + 1e-9);
        QVERIFY(got <= ContrastRatio(text, plate, Qt::white) + 1e-9);
    }

    void required_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<double>("ratio");
        // Large text means 18 points, or 14 points bold. At 13.5 points bold, or 14 points
        // regular, the normal ratio still applies.
        QTest::newRow("9 pt") << 9.0 << false << NormalTextContrast;
        QTest::newRow("14 pt") << 14.0 << false << NormalTextContrast;
        QTest::newRow("14 pt bold") << 14.0 << true << LargeTextContrast;
        QTest::newRow("13.5 pt bold") << 13.5 << true << NormalTextContrast;
        QTest::newRow("18 pt") << 18.0 << false << LargeTextContrast;
    }
    void required()
    {
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(double, ratio);
        QFont font;
        font.setPointSizeF(points);
        font.setBold(bold);
        QCOMPARE(RequiredContrast(font), ratio);
    }

    void chooser_data()
    {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("plate");
        QTest::addColumn<double>("required");
        QTest::addColumn<bool>("kept");
        // kept is true only when both colours come back unchanged. White on red, at 4.0, passes
        // the 3.0 level but not 4.5.
        QTest::newRow("white on black kept") << QColor(Qt::white) << QColor(Qt::black) << 4.5 << true;
        QTest::newRow("white on red darkened") << QColor(Qt::white) << QColor(0xFF, 0, 0) << 4.5 << false;
        QTest::newRow("white on red, large text") << QColor(Qt::white) << QColor(0xFF, 0, 0) << 3.0 << true;
        QTest::newRow("yellow on white darkened") << QColor(0xFF, 0xD7, 0) << QColor(Qt::white) << 4.5 << false;
        QTest::newRow("black on mid grey lightened") << QColor(Qt::black) << QColor(0x50, 0x50, 0x50) << 4.5 << false;
        // Grey on grey cannot reach 7.0 by changing the plate alone, so the text colour changes
        // too.
        QTest::newRow("grey on grey: text moves too")
            << QColor(0x80, 0x80, 0x80) << QColor(0x78, 0x78, 0x78) << 7.0 << false;
        // A white plate at alpha 77 (about 0.3) gives only 2.48 over any picture, so the chooser
        // raises its alpha.
        QTest::newRow("translucent white plate made denser")
            << QColor(Qt::black) << QColor(255, 255, 255, 77) << 4.5 << false;
    }
    void chooser()
    {
        QFETCH(QColor, text);
        QFETCH(QColor, plate);
        QFETCH(double, required);
        QFETCH(bool, kept);
        const TextColours c = ReadableColours(text, plate, required);
        // The reported ratio must match the plain ratio for an opaque plate, and the worst case
        // over any picture for a translucent one.
        const double reached =
            c.plate.alpha() == 255 ? ContrastRatio(c.text, c.plate) : WorstContrastOverAnything(c.text, c.plate);
        QCOMPARE(c.ratio, reached);
        // The plate may only become more opaque, never less.
        QVERIFY(c.plate.alpha() >= plate.alpha());
        QCOMPARE(c.text == text && c.plate == plate, kept);
        QVERIFY2(reached >= required, qPrintable(QString::number(reached)));
    }

    void plateOpacity()
    {
        // Black text needs a white plate of a bit under half opacity over any picture.
        const double alpha = MinimumPlateOpacity(Qt::black, Qt::white, NormalTextContrast);
        // The alpha proves minimal: 0.02 less already fails the worst-case check below.
        QVERIFY2(alpha > 0.4 && alpha < 0.5, qPrintable(QString::number(alpha)));
        QColor plate(Qt::white);
        plate.setAlphaF(float(alpha));
        QVERIFY(WorstContrastOverAnything(Qt::black, plate) >= NormalTextContrast);
        plate.setAlphaF(float(alpha - 0.02));
        QVERIFY(WorstContrastOverAnything(Qt::black, plate) < NormalTextContrast);
        // Mid grey on white can never reach 7:1.
        QCOMPARE(MinimumPlateOpacity(QColor(0x80, 0x80, 0x80), Qt::white, 7.0), 1.0);
    }

    void scaledFonts()
    {
        QFont base;
        base.setFamily(QStringLiteral("DejaVu Sans"));
        base.setBold(true);
        base.setPointSizeF(9);
        // At a 9-point base, a design size of 14 stays 14 points, and DesignFont maps 16 to 12
        // points. A 13.5-point base scales by 1.5, so 14 becomes 21.
        QCOMPARE(DesignPointFont(base, 14).pointSizeF(), 14.0);
        QCOMPARE(DesignFont(base, 16).pointSizeF(), 12.0);
        base.setPointSizeF(13.5); // a 1.5x desktop font
        QCOMPARE(DesignPointFont(base, 14).pointSizeF(), 21.0);
        // Scaling keeps the bold weight and the family.
        QVERIFY(ScaledFont(base, 2).bold());
        QCOMPARE(ScaledFont(base, 2).family(), base.family());
        QFont pixels;
        pixels.setPixelSize(12);
        // A pixel-sized font scales its pixel size: 12 × 1.5 = 18.
        QCOMPARE(ScaledFont(pixels, 1.5).pixelSize(), 18);
    }
};

// QTEST_MAIN creates a GUI application, which QFont needs.
QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
