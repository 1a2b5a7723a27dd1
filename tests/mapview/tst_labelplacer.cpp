// Labels of one frame placed without overlaps, and a frame that skips the hidden ones.

#include "mapview/LabelPlacer.h"
#include "mapview/MapView.h"

#include <QImage>
#include <QPainter>
#include <QTest>

using namespace taxi::map;

// Each case claims rectangles on a fresh LabelPlacer and checks which are granted, which are
// refused and what Placed() counts after.
class TestLabelPlacer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A first claim on an empty placer is always granted; `placed` says whether the second is too.
    // In "one pixel over" the first covers x 10..59, y 10..25 and the second starts at 59,25, so
    // they share exactly one pixel. In "partly outside the view" the first reaches -20,-5 but is
    // still granted, and its part inside the view, 0..29 by 0..10, blocks the second.
    void claims_data()
    {
        QTest::addColumn<QRect>("first");
        QTest::addColumn<QRect>("second");
        QTest::addColumn<bool>("placed");
        QTest::newRow("apart") << QRect(10, 10, 50, 16) << QRect(100, 10, 50, 16) << true;
        // First spans x 10..59 and the second starts at 60: touching edges share no pixel.
        QTest::newRow("touching edges") << QRect(10, 10, 50, 16) << QRect(60, 10, 50, 16) << true;
        QTest::newRow("one pixel over") << QRect(10, 10, 50, 16) << QRect(59, 25, 50, 16) << false;
        QTest::newRow("across cells") << QRect(60, 20, 140, 30) << QRect(190, 45, 20, 10) << false;
        QTest::newRow("wider than a cell, far") << QRect(0, 0, 300, 40) << QRect(0, 41, 300, 40) << true;
        QTest::newRow("same place") << QRect(300, 200, 40, 16) << QRect(300, 200, 40, 16) << false;
        QTest::newRow("partly outside the view") << QRect(-20, -5, 50, 16) << QRect(0, 0, 8, 8) << false;
    }
    void claims()
    {
        QFETCH(QRect, first);
        QFETCH(QRect, second);
        QFETCH(bool, placed);
        LabelPlacer placer;
        placer.Reset(QSize(640, 480));
        QVERIFY(placer.Claim(first));
        // A refused claim is not counted, so Placed() is 1 when the second fails.
        QCOMPARE(placer.Claim(second), placed);
        QCOMPARE(placer.Placed(), placed ? 2 : 1);
    }

    void outsideAndForcedAndReset()
    {
        LabelPlacer placer;
        placer.Reset(QSize(200, 100));
        // x 300 lies wholly past the 200-pixel width.
        QVERIFY(!placer.Claim(QRect(300, 10, 40, 16))); // off the view: nothing to draw
        QVERIFY(!placer.Claim(QRect()));
        // Force places without checking, yet forced labels still block later claims: 30,14 10x10
        // lies over both.
        placer.Force(QRect(10, 10, 40, 16));
        placer.Force(QRect(20, 12, 40, 16)); // forced labels may overlap each other
        QVERIFY(!placer.Claim(QRect(30, 14, 10, 10)));
        QCOMPARE(placer.Placed(), 2);
        // After Reset the same rectangle is granted again, so nothing from before carries over.
        placer.Reset(QSize(200, 100)); // a new frame starts empty
        QVERIFY(placer.Claim(QRect(30, 14, 10, 10)));
        // At 200x100 this rectangle would be off the view; at 400x300 it fits, so Reset takes the
        // new size.
        placer.Reset(QSize(400, 300)); // and may change size
        QVERIFY(placer.Claim(QRect(350, 250, 40, 16)));
    }

    // A crowd of markers on one spot: every icon is drawn, one label only.
    void frameSkipsOverlappingLabels()
    {
        MapView view;
        view.SetViewportSize(QSize(320, 240));
        view.SetZoom(16);
        view.SetCenter(44.4268, 26.1025);
        QPixmap icon(8, 8);
        icon.fill(Qt::red);
        int drawn = 0;
        int hooks = 0;
        for (int i = 0; i < 50; ++i) {
            // Every marker has the same spot, picture and anchor, so every hook computes the same
            // label rectangle and only the first claim can win.
            const int id = view.AddMarker(44.4268, 26.1025, icon, QPoint(4, 8));
            // Captures by reference: hooks and drawn are read after Render returns.
            view.SetMarkerAfterDraw(id, [&](QPainter &p, const MapMarker &, const QRect &box) {
                ++hooks;
                const QRect place(box.left() - 20, box.top() - 14, 48, 14);
                if (view.Labels().Claim(place)) {
                    ++drawn;
                    p.fillRect(place, Qt::black);
                }
            });
        }
        QImage frame(320, 240, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&frame);
        view.Render(painter);
        // The hook runs for all 50 markers, including the 49 whose labels are refused.
        QCOMPARE(hooks, 50);
        QCOMPARE(drawn, 1);
        // drawn rising to 2 shows Render resets the labels each frame; without that the spot would
        // stay claimed and drawn stay 1.
        view.Render(painter); // the next frame places its labels afresh
        QCOMPARE(drawn, 2);
    }
};

QTEST_MAIN(TestLabelPlacer)
#include "tst_labelplacer.moc"
