// Painting a frame in two bands at once: the frame is the same as painted in one, the seam
// moves to where the work is, coverage works on a band of the view, and labels go over every
// picture.

#include "TestPictures.h"
#include "mapview/FramePainter.h"
#include "mapview/IconCoverage.h"
#include "mapview/MapView.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

using namespace taxi::map;
using taxi::map::test::Picture;

namespace {

constexpr double CityLat = 44.4268;
constexpr double CityLon = 26.1025;

// A view of `size` with `count` pictures scattered over the rows from `top` to `bottom`.
void Crowd(MapView &view, QSize size, int count, int top, int bottom)
{
    view.SetViewportSize(size);
    view.SetZoom(16);
    view.SetCenter(CityLat, CityLon);
    const QPixmap pictures[] = {Picture(Qt::yellow), Picture(Qt::red), Picture(Qt::green)};
    QRandomGenerator rng(11);
    for (int i = 0; i < count; ++i) {
        const QPointF at(rng.bounded(size.width() + 20.0) - 10, top + rng.bounded(double(bottom - top)));
        const GeoPoint where = view.ScreenToLatLon(at);
        (void)view.AddMarker(where.lat, where.lon, pictures[i % 3], QPoint(12, 23));
    }
}

QImage Frame(MapView &view)
{
    QImage image(view.ViewportSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.Render(painter);
    return image;
}

} // namespace

class TestFramePainter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A band of the view keeps its own cells: what lies outside it counts as hidden there.
    void coverageOfABand()
    {
        IconCoverage coverage;
        coverage.Reset(QRect(0, 50, 100, 50));
        coverage.Cover(QRect(10, 40, 40, 40)); // rows 50..79 of it fall in the band
        QVERIFY(coverage.Uncovered(QRect(20, 45, 10, 20)).isEmpty());
        QCOMPARE(coverage.Uncovered(QRect(20, 70, 10, 20)), QRect(20, 80, 10, 10));
        QVERIFY(coverage.Uncovered(QRect(20, 10, 10, 10)).isEmpty()); // above the band
        QCOMPARE(coverage.Uncovered(QRect(95, 95, 10, 10)), QRect(95, 95, 5, 5));
    }

    // Hundreds of pictures, a route across the seam, points and labels: the frame painted in two
    // bands is the frame painted in one, pixel for pixel.
    void splitFrameLooksTheSame()
    {
        MapView view;
        Crowd(view, QSize(320, 240), 900, -10, 250);
        const GeoPoint a = view.ScreenToLatLon(QPointF(10, 20));
        const GeoPoint b = view.ScreenToLatLon(QPointF(300, 220));
        const GeoPoint c = view.ScreenToLatLon(QPointF(40, 200));
        view.AddLine({a, b, c}, QColor(0, 90, 200), 5, 0.7);
        view.AddPoint(b.lat, b.lon, Qt::magenta, 9);
        QPixmap plate(32, 8);
        plate.fill(Qt::darkBlue);
        for (int i = 0; i < view.MarkerCount(); i += 5) {
            const int id = view.Markers()[size_t(i)].id;
            if (i % 10 == 0) {
                view.SetMarkerAfterDraw(id, [&view](QPainter &p, const MapMarker &, const QRect &box) {
                    const QRect place(box.left() - 4, box.top() - 8, 32, 8);
                    if (view.Labels().Claim(place))
                        p.fillRect(place, Qt::black);
                });
            } else {
                view.SetMarkerLabel(id, [&view, plate](const MapMarker &, const QRect &box) {
                    const QRect place(box.left() - 4, box.top() - 8, 32, 8);
                    return view.Labels().Claim(place) ? MarkerLabel{plate, place.topLeft()} : MarkerLabel{};
                });
            }
        }
        view.Frames().SetCrowdedPictures(0);
        const QImage whole = Frame(view);
        QVERIFY(!view.Frames().LastSplit());
        const int hidden = view.HiddenIcons();
        QVERIFY2(hidden > 40, qPrintable(QString::number(hidden)));

        view.Frames().SetCrowdedPictures(FramePainter::CrowdedPictures);
        for (int frame = 0; frame < 4; ++frame) { // the seam moves between frames
            QCOMPARE(Frame(view), whole);
            QVERIFY(view.Frames().LastSplit());
            // Each band hides on its own grid of cells, so the count may differ a little.
            QVERIFY2(view.HiddenIcons() > hidden * 3 / 4, qPrintable(QString::number(view.HiddenIcons())));
        }
    }

    // A few pictures are painted in one band.
    void fewPicturesStayInOneBand()
    {
        MapView view;
        Crowd(view, QSize(320, 240), 20, 0, 240);
        (void)Frame(view);
        QVERIFY(!view.Frames().LastSplit());
    }

    // All the pictures in the lower half: the upper band grows to take a larger share of rows.
    void seamFollowsTheWork()
    {
        MapView view;
        Crowd(view, QSize(1000, 600), 6000, 300, 620);
        for (int frame = 0; frame < 12; ++frame)
            (void)Frame(view);
        QVERIFY(view.Frames().LastSplit());
        QVERIFY2(view.Frames().UpperShare() > 0.6, qPrintable(QString::number(view.Frames().UpperShare())));
    }

    // This thread's other work between Begin and End (choosing labels) gives the worker a larger
    // band.
    void seamLeavesRoomForOtherWork()
    {
        auto plan = std::make_shared<FramePlan>();
        plan->size = QSize(800, 600);
        plan->blank = Qt::white;
        plan->fillBlank = true;
        const QImage image = Picture(Qt::yellow).toImage();
        const auto shape = std::make_shared<const IconShape>(MeasureIconShape(image));
        QRandomGenerator rng(3);
        for (int i = 0; i < 2000; ++i) {
            const QPoint at(int(rng.bounded(790)), int(rng.bounded(590)));
            plan->pictures.push_back({image, QRect(at, image.size()), shape});
        }
        FramePainter painter;
        QImage frame(plan->size, QImage::Format_ARGB32_Premultiplied);
        for (int i = 0; i < 12; ++i) {
            QPainter p(&frame);
            painter.Begin(p, plan);
            QVERIFY(painter.LastSplit());
            (void)painter.End(p, 50'000'000); // 50 ms of other work
        }
        QVERIFY2(painter.UpperShare() < 0.3, qPrintable(QString::number(painter.UpperShare())));
    }

    // A marker's label goes over the pictures of the markers drawn after it, whether a label
    // hook chooses it or an after-draw hook paints it.
    void labelsGoOverEveryPicture_data()
    {
        QTest::addColumn<bool>("labelHook");
        QTest::newRow("label hook") << true;
        QTest::newRow("after-draw hook") << false;
    }
    void labelsGoOverEveryPicture()
    {
        QFETCH(bool, labelHook);
        MapView view;
        view.SetViewportSize(QSize(200, 200));
        view.SetZoom(16);
        view.SetCenter(CityLat, CityLon);
        const GeoPoint first = view.ScreenToLatLon(QPointF(100, 100));
        const GeoPoint second = view.ScreenToLatLon(QPointF(100, 80)); // its picture covers the label
        const int id = view.AddMarker(first.lat, first.lon, Picture(Qt::yellow), QPoint(12, 23));
        (void)view.AddMarker(second.lat, second.lon, Picture(Qt::red), QPoint(12, 23));
        if (labelHook) {
            QPixmap plate(24, 10);
            plate.fill(Qt::blue);
            view.SetMarkerLabel(id, [plate](const MapMarker &, const QRect &box) {
                return MarkerLabel{plate, QPoint(box.left(), box.top() - 10)};
            });
        } else {
            view.SetMarkerAfterDraw(id, [](QPainter &p, const MapMarker &, const QRect &box) {
                p.fillRect(QRect(box.left(), box.top() - 10, box.width(), 10), Qt::blue);
            });
        }
        const QImage frame = Frame(view);
        QCOMPARE(frame.pixelColor(100, 70), QColor(Qt::blue));
    }
};

QTEST_MAIN(TestFramePainter)
#include "tst_framepainter.moc"
