// Pictures hidden under the ones drawn after them: what counts as hidden, and a crowded frame that
// leaves them out looks exactly like one that draws them all.

#include "TestPictures.h"
#include "mapview/IconCoverage.h"
#include "mapview/MapView.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace taxi::map;
using taxi::map::test::Picture;

class TestIconCoverage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shape()
    {
        const IconShape plain = MeasureIconShape(Picture(Qt::yellow, false).toImage());
        QCOMPARE(plain.visible, QRect(1, 0, 22, 24)); // the antialiased pen reaches a pixel further
        QVERIFY(QRect(2, 1, 20, 22).contains(plain.opaque));
        QVERIFY(plain.opaque.width() >= 14 && plain.opaque.height() >= 14);
        // The hole splits the opaque part: the largest rectangle keeps clear of it.
        const IconShape holed = MeasureIconShape(Picture(Qt::yellow, true).toImage());
        QVERIFY(!holed.opaque.intersects(QRect(9, 9, 6, 6)));
        QCOMPARE(holed.visible, plain.visible);
        QVERIFY(MeasureIconShape(QImage(8, 8, QImage::Format_RGB32)).opaque == QRect(0, 0, 8, 8));
        QImage clear(8, 8, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        QVERIFY(MeasureIconShape(clear).visible.isEmpty());
    }

    void uncovered_data()
    {
        QTest::addColumn<QRect>("cover");
        QTest::addColumn<QRect>("visible");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("wholly under") << QRect(10, 10, 40, 40) << QRect(20, 20, 10, 10) << QRect();
        QTest::newRow("apart") << QRect(10, 10, 40, 40) << QRect(60, 60, 10, 10) << QRect(60, 60, 10, 10);
        QTest::newRow("top half under") << QRect(0, 0, 100, 20) << QRect(10, 10, 10, 20) << QRect(10, 20, 10, 10);
        QTest::newRow("right edge one pixel out")
            << QRect(10, 10, 40, 40) << QRect(20, 20, 31, 10) << QRect(50, 20, 1, 10);
        // An opaque edge off the cell grid covers only the cells wholly inside it.
        QTest::newRow("odd edge") << QRect(11, 11, 20, 20) << QRect(11, 11, 20, 20) << QRect(11, 11, 20, 20);
        QTest::newRow("off the view") << QRect() << QRect(-40, 10, 20, 20) << QRect();
        QTest::newRow("at the view's odd edge") << QRect(90, 0, 11, 50) << QRect(95, 5, 10, 10) << QRect();
    }
    void uncovered()
    {
        QFETCH(QRect, cover);
        QFETCH(QRect, visible);
        QFETCH(QRect, expected);
        IconCoverage coverage;
        coverage.Reset(QSize(101, 81));
        coverage.Cover(cover);
        const QRect part = coverage.Uncovered(visible);
        if (expected.isEmpty()) {
            QVERIFY2(
                part.isEmpty(),
                qPrintable(
                    QStringLiteral("%1,%2 %3x%4").arg(part.x()).arg(part.y()).arg(part.width()).arg(part.height())));
            QVERIFY(coverage.Uncovered(visible).isEmpty());
        } else {
            QVERIFY(part.contains(expected));
            QVERIFY(visible.contains(part));
            QVERIFY(!coverage.Uncovered(visible).isEmpty());
        }
    }

    // Pictures placed cell by cell, at even and odd pixels, partly off the view and in a band of
    // it: no pixel that shows (visible in the picture, not under an opaque pixel of a picture
    // covered before) is ever left out of the part to draw. Checked against every pixel.
    void masksNeverHideAShowingPixel()
    {
        const QImage pictures[] = {Picture(Qt::yellow, false).toImage(), Picture(Qt::red, true).toImage()};
        const IconShape shapes[] = {MeasureIconShape(pictures[0]), MeasureIconShape(pictures[1])};
        QVERIFY(shapes[0].masks[0].rows > 0 && shapes[1].masks[3].rows > 0);
        for (const QRect &area : {QRect(0, 0, 101, 81), QRect(0, 37, 101, 44)}) {
            IconCoverage coverage;
            coverage.Reset(area);
            std::vector<char> opaque(size_t(101 * 81), 0); // what the covered pictures hide
            QRandomGenerator rng(5);
            int hidden = 0;
            for (int i = 0; i < 400; ++i) {
                const int kind = int(rng.bounded(2));
                const QPoint at(int(rng.bounded(121)) - 20, int(rng.bounded(101)) - 20);
                const QImage &image = pictures[kind];
                const QRect part = coverage.Uncovered(shapes[kind], at);
                hidden += part.isEmpty() ? 1 : 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const QPoint p = at + QPoint(x, y);
                        if (!area.contains(p) || qAlpha(image.pixel(x, y)) == 0 || opaque[size_t(p.y() * 101 + p.x())])
                            continue;
                        QVERIFY2(part.contains(p),
                                 qPrintable(QStringLiteral("picture %1 pixel %2,%3").arg(i).arg(p.x()).arg(p.y())));
                    }
                }
                coverage.Cover(shapes[kind], at);
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        const QPoint p = at + QPoint(x, y);
                        if (QRect(0, 0, 101, 81).contains(p) && qAlpha(image.pixel(x, y)) == 255)
                            opaque[size_t(p.y() * 101 + p.x())] = 1;
                    }
                }
            }
            QVERIFY2(hidden > 100, qPrintable(QString::number(hidden))); // and the crowd hides many
        }
    }

    // Hundreds of pictures on a small view, some with holes, under labels and a cluster: the
    // frame that leaves out hidden pictures is the same, pixel for pixel.
    void crowdedFrameLooksTheSame()
    {
        MapView view;
        view.SetViewportSize(QSize(200, 150));
        view.SetZoom(16);
        view.SetCenter(44.4268, 26.1025);
        const QPixmap pictures[] = {Picture(Qt::yellow, false), Picture(Qt::red, true), Picture(Qt::green, false)};
        QRandomGenerator rng(7);
        for (int i = 0; i < 600; ++i) {
            const GeoPoint at = view.ScreenToLatLon(QPointF(rng.bounded(220.0) - 10, rng.bounded(170.0) - 10));
            const int id = view.AddMarker(at.lat, at.lon, pictures[i % 3], QPoint(12, 23));
            view.SetMarkerZOrder(id, int(rng.bounded(3)));
            if (i % 7 == 0) {
                view.SetMarkerAfterDraw(id, [&view](QPainter &p, const MapMarker &, const QRect &box) {
                    const QRect place(box.left() - 4, box.top() - 8, 32, 8);
                    if (view.Labels().Claim(place))
                        p.fillRect(place, Qt::black);
                });
            }
        }
        const auto frame = [&view](bool skip) {
            view.SetSkipHiddenIcons(skip);
            QImage image(view.ViewportSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            view.Render(painter);
            return image;
        };
        const QImage all = frame(false);
        QCOMPARE(view.HiddenIcons(), 0);
        const QImage skipped = frame(true);
        QVERIFY2(view.HiddenIcons() > 40, qPrintable(QString::number(view.HiddenIcons()))); // a crowd hides many
        QCOMPARE(skipped, all);
        // With clustering the cluster pictures take part the same way.
        view.SetClustering(true);
        view.SetClusterCellSize(20);
        QCOMPARE(frame(true), frame(false));
    }
};

QTEST_MAIN(TestIconCoverage)
#include "tst_iconcoverage.moc"
