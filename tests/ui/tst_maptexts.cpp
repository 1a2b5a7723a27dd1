// Every text drawn on the map is drawn the way the app draws it and its contrast is read from
// the pixels: the colour of the text against the colour it actually stands on, for every car
// state, over dark and light map pictures.

#include "fleet/FleetModel.h"
#include "fleet/FleetRules.h"
#include "mapview/Contrast.h"
#include "ui/frame/ToolBar.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapWidget.h"
#include "ui/map/RadarController.h"
#include "ui/screens/map/MapScreen.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <array>

#include <memory>

using namespace taxi;
using namespace taxi::fleet;
using namespace Qt::StringLiterals;

namespace {

constexpr double Lat = 44.4268;
constexpr double Lon = 26.1025;

// What one text looks like on screen: the picture, the box its letters lie in and its font.
struct Drawn {
    QImage image;
    QRect box;
    QFont font;
};

struct Reading {
    QColor text;
    QColor ground;
    double ratio = 1;
    int inked = 0; // pixels of the text's own colour
};

// The ground is the commonest colour in the box; the text is the colour farthest from it (the
// fully covered pixels of the letters; edges are blends of the two).
Reading Read(const Drawn &d)
{
    QHash<QRgb, int> counts;
    const QRect box = d.box & d.image.rect();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            ++counts[d.image.pixel(x, y) | 0xFF000000];
    Reading r;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            r.ground = QColor::fromRgb(it.key());
        }
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = map::ContrastRatio(QColor::fromRgb(it.key()), r.ground);
        if (ratio > r.ratio) {
            r.ratio = ratio;
            r.text = QColor::fromRgb(it.key());
        }
    }
    r.inked = counts.value(r.text.rgb());
    return r;
}

QRect Inner(QRect r)
{
    return r.adjusted(2, 2, -2, -2);
}

// Where a label's letters lie inside a label widget.
QRect LetterBox(const QLabel *label, const QWidget *top)
{
    const QRect inside =
        QFontMetrics(label->font())
            .boundingRect(label->contentsRect(), int(label->alignment()) | Qt::TextWordWrap, label->text());
    return inside.translated(label->mapTo(top, QPoint(0, 0)));
}

// A car of state `state` on a map at a zoom that shows labels.
Drawn CarLabel(int state)
{
    FleetModel model;
    model.setDispatches({u"NUVO"_s, u"TIRA"_s}, 2);
    map::MapWidget map;
    map.resize(320, 240);
    map.Tiles().SetCacheOnly(true);
    map.SetZoomRange(10, 18);
    map.SetZoom(17);
    map.SetCenter(Lat, Lon);
    FleetLayer layer(&map, &model);
    model.setSettings(true, false);
    QSignalSpy applied(&model, &FleetModel::listApplied);
    model.applyCarList(1, u"12,%1,%2,%3|"_s.arg(Lat, 0, 'f', 8).arg(Lon, 0, 'f', 8).arg(state));
    if (!applied.wait(5000) && applied.isEmpty())
        qWarning("car list not applied");
    map.SetCenter(Lat, Lon);
    const QFont font = layer.LabelFont(14);
    const QSize size = FleetLayer::MakeLabel(u"NUVO 12"_s, font, 4).size();
    const QPoint foot = map.LatLonToScreen(Lat, Lon).toPoint();
    const QRect marker(foot.x() - FleetLayer::MarkerSide / 2, foot.y() - FleetLayer::MarkerSide, FleetLayer::MarkerSide,
                       FleetLayer::MarkerSide);
    const QRect place(marker.left() + (marker.width() - size.width()) / 2, marker.top() - size.height(), size.width(),
                      size.height());
    return {map.grab().toImage(), Inner(place), font};
}

Drawn ClusterLabel(int count)
{
    FleetModel model;
    map::MapWidget map;
    FleetLayer layer(&map, &model);
    const QFont font = layer.LabelFont(ClusterLabelPointSize(count));
    const QImage image = FleetLayer::MakeLabel(ClusterLabelText(count), font, 8).toImage();
    return {image, Inner(image.rect()), font};
}

// The radius label over a map of one colour, with the passenger's font at `points`.
Drawn RadiusLabel(const QColor &ground, int points)
{
    QFont base = QApplication::font();
    base.setPointSize(points);
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    const QRect box = RadarController::DrawRadiusLabel(p, base, u"1.5 km"_s, QPoint(150, 30));
    p.end();
    return {image, Inner(box), RadarController::RadiusLabelFont(base)};
}

// The map screen over a map of one colour (a dark or light picture), with the information box
// shown, or the tips strip in `tips` (0: the information box).
Drawn MapScreenBox(const QColor &ground, int tips, bool fade)
{
    MapScreen screen;
    screen.setAnimationTimes({0, 0, 0, 0});
    screen.resize(480, 640);
    screen.mapWidget()->Tiles().SetCacheOnly(true);
    screen.mapWidget()->SetBlankColor(ground);
    screen.layOut(1.2);
    screen.show();
    const QString text = u"Strada Lipscani 12\r\n7 available TAXIs (1000 m)"_s;
    QLabel *label = nullptr;
    if (tips == 0) {
        screen.ArataInfo(text, fade);
        label = screen.findChild<QLabel *>(u"LInfo"_s);
    } else {
        screen.ArataTips(text, std::array{TipsStyle::Black, TipsStyle::Orange, TipsStyle::Green}.at(tips - 1));
        label = screen.findChild<QLabel *>(u"LTips"_s);
    }
    return {screen.grab().toImage(), LetterBox(label, &screen), label->font()};
}

// The free-car counter on the turning radar picture of the tool bar.
Drawn CarCounter()
{
    ToolBar bar;
    bar.layOut(480, 1.2);
    bar.show();
    bar.startRadar();
    bar.showCarCount(17);
    auto *count = bar.findChild<QLabel *>(u"Numartaxi"_s);
    return {bar.grab().toImage(), LetterBox(count, &bar), count->font()};
}

} // namespace

class TestMapTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contrast_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("variant");
        QTest::addColumn<QColor>("ground");
        // Car states 1 free (yellow), 2 order alert (green), 3 to a customer (violet), 4 busy
        // (red), 5 pause (blue): the label stands on its own plate above each marker.
        for (int state = 1; state <= 5; ++state)
            QTest::addRow("car label, state %d", state) << u"car"_s << state << QColor();
        QTest::newRow("cluster label") << u"cluster"_s << 12 << QColor();
        QTest::newRow("cluster label, 100 and more") << u"cluster"_s << 150 << QColor();
        // The radius label's box is opaque: large text at the usual font, body text at a small one.
        QTest::newRow("radius label") << u"radius"_s << 9 << QColor(0xEB, 0xE7, 0xE0);
        QTest::newRow("radius label at a small font") << u"radius"_s << 7 << QColor(0x2E, 0x5E, 0x2E);
        // The information box's plate lets the map through: dark and light pictures under it.
        const QList<std::pair<const char *, QColor>> grounds = {
            {"black map", QColor(Qt::black)},
            {"white map", QColor(Qt::white)},
            {"blank tile", QColor(0xEB, 0xE7, 0xE0)},
            {"dark green park", QColor(0x2E, 0x5E, 0x2E)},
        };
        for (const auto &[name, colour] : grounds) {
            QTest::addRow("information box faded, %s", name) << u"info"_s << 1 << colour;
            QTest::addRow("information box, order under way, %s", name) << u"info"_s << 0 << colour;
        }
        for (const int style : {1, 2, 3})
            QTest::addRow("tips box, style %d", style) << u"tips"_s << style << QColor(Qt::black);
        QTest::newRow("car counter on the radar") << u"counter"_s << 0 << QColor();
    }

    void contrast()
    {
        QFETCH(QString, kind);
        QFETCH(int, variant);
        QFETCH(QColor, ground);
        Drawn drawn;
        if (kind == u"car")
            drawn = CarLabel(variant);
        else if (kind == u"cluster")
            drawn = ClusterLabel(variant);
        else if (kind == u"radius")
            drawn = RadiusLabel(ground, variant);
        else if (kind == u"info")
            drawn = MapScreenBox(ground, 0, variant == 1);
        else if (kind == u"tips")
            drawn = MapScreenBox(ground, variant, false);
        else
            drawn = CarCounter();
        QVERIFY(!drawn.box.isEmpty());
        const Reading r = Read(drawn);
        qInfo("%s: text %s on %s, %.2f:1", QTest::currentDataTag(), qPrintable(r.text.name()),
              qPrintable(r.ground.name()), r.ratio);
        QVERIFY2(r.inked >= 10, "no letters in the box");
        // AA: 4.5:1, or 3:1 for large text (the radius label at the usual size and up).
        QVERIFY2(r.ratio >= map::RequiredContrast(drawn.font), qPrintable(QString::number(r.ratio)));
    }
};

QTEST_MAIN(TestMapTexts)
#include "tst_maptexts.moc"
