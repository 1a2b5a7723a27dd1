// The window's texts follow the passenger's font (the application font): a larger font makes
// the map's texts and the screens' labels larger without cutting any of them off, and the old
// size comes back with the old font.

#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/RecordFiles.h"
#include "fleet/FleetModel.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"
#include "ui/WindowNavigator.h"
#include "ui/frame/Navigation.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapWidget.h"
#include "ui/map/RadarController.h"
#include "ui/screens/map/MapScreen.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "WindowFixture.h"

using namespace taxi;
using namespace taxi::test;
using namespace Qt::StringLiterals;

namespace {

// The labels measured: map overlays, the car counter, call rows, address captions and the
// schedule badge.
const QStringList Labels = {u"LInfo"_s,  u"LTips"_s, u"Numartaxi"_s, u"CCall1"_s,
                            u"CCall2"_s, u"LAdr1"_s, u"LAdr6"_s,     u"COra"_s};

struct Measures {
    QHash<QString, int> pixels; // label -> pixel size of its font
    int carLabel = 0;           // height of the car label drawn on the map
    int radiusLabel = 0;        // height of the radius label's font
    int infoBox = 0;            // height of the information box
};

// Whether a label's text fits in it at its font.
bool Fits(const QLabel *label)
{
    const QRect room = label->contentsRect();
    const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
    const QRect need = QFontMetrics(label->font()).boundingRect(room, flags, label->text());
    return need.height() <= room.height() && need.width() <= room.width();
}

AppSettings EnglishSettings()
{
    AppSettings settings;
    settings.language = English;
    return settings;
}

struct Fixture : WindowFixture {
    Fixture()
        : WindowFixture(EnglishSettings())
    {
        config.dispatches[0].fullName = u"NUVO TAXI"_s;
        config.dispatches[0].phone = u"0268945945"_s;
        config.dispatches[1].fullName = u"TIRA TAXI"_s;
        config.dispatches[1].phone = u"0740123456"_s;
        for (int i = 2; i < app::MaxDispatches; ++i)
            config.dispatches[std::size_t(i)] = DispatchConfig{};
    }
    TTaxiClient &open() { return openWindow(); }
    QString info; // the information box's text while measuring

    // Height of the label drawn above car `foot`: its rows of black plate plus the border.
    [[nodiscard]] int carLabelHeight(QPoint foot) const
    {
        map::MapWidget *map = window->mapScreen()->mapWidget();
        const QImage frame = map->grab().toImage();
        const int top = foot.y() - fleet::FleetLayer::MarkerSide;
        int rows = 0;
        for (int y = std::max(0, top - 100); y < top; ++y) {
            int black = 0;
            for (int x = foot.x() - 20; x <= foot.x() + 20; ++x)
                black += (frame.pixel(x, y) & 0xFFFFFF) == 0 ? 1 : 0;
            rows += black >= 5 ? 1 : 0;
        }
        return rows == 0 ? 0 : rows + 2;
    }

    [[nodiscard]] Measures measure(QPoint foot) const
    {
        // The font change, then the layouts it asks for. A relayout before connecting hides the
        // information box, whenever its timer comes: the text is shown again at the new font.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!info.isEmpty() && window->mapScreen()->infoText() != info) {
            window->ArataInfo(info);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        Measures m;
        for (const QString &name : Labels)
            m.pixels.insert(name, QFontInfo(child<QLabel>(name)->font()).pixelSize());
        m.carLabel = carLabelHeight(foot);
        m.radiusLabel =
            QFontMetrics(RadarController::RadiusLabelFont(window->mapScreen()->mapWidget()->font())).height();
        m.infoBox = child<QWidget>("LayoutInfo")->height();
        return m;
    }
    [[nodiscard]] bool allFit() const
    {
        bool all = true;
        for (const QString &name : Labels) {
            const QLabel *label = child<QLabel>(name);
            if (!Fits(label)) {
                qWarning("%s is cut off: %s in %d x %d", qPrintable(name), qPrintable(label->text()), label->width(),
                         label->height());
                all = false;
            }
        }
        return all;
    }
};

} // namespace

class TestTextSize : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textsFollowTheApplicationFont();
};

void TestTextSize::textsFollowTheApplicationFont()
{
    const QFont original = QApplication::font();
    Fixture f;
    TTaxiClient &w = f.open();
    // The call rows and the address captions are laid out once their screens have been shown.
    w.navigator().MenuItemClick(5);
    QCOMPARE(w.currentTab(), int(nav::TabCall));
    w.navigator().ArataEcranPrincipal();
    f.child<QWidget>("LayoutEditareAdresa")->resize(w.mapScreen()->size()); // as when it is shown

    // A car close up (its label shows), the counter, the information and tips boxes.
    map::MapWidget *map = w.mapScreen()->mapWidget();
    map->SetZoom(17);
    const map::GeoPoint centre = map->Center();
    const QString list = u"101,%1,%2,1|"_s.arg(centre.lat, 0, 'f', 8).arg(centre.lon, 0, 'f', 8);
    QSignalSpy applied(&w.services().fleet(), &fleet::FleetModel::listApplied);
    w.services().session().OnNetClientReceive(1, u"^C_NumarMasini[1]1[2]"_s + list + u"[3]^E"_s);
    QVERIFY(applied.wait(5000) || !applied.isEmpty());
    f.info = u"Strada Lipscani 12, Bucuresti\r\n1 available TAXIs (1000 m)"_s;
    w.ArataInfo(f.info);
    w.ArataTips(u"The nearest TAXI is 2 min away"_s, TipsStyle::Black);
    QVERIFY(f.child<QLabel>("Numartaxi")->isVisible());
    const QPoint foot = map->LatLonToScreen(centre.lat, centre.lon).toPoint();

    const Measures normal = f.measure(foot);
    QVERIFY(f.allFit());
    // The car label on the map is the label picture at the label font.
    QCOMPARE(normal.carLabel, QFontMetrics(w.fleet().LabelFont(14)).height());

    QFont larger = original;
    larger.setPointSizeF(original.pointSizeF() * 1.5);
    QApplication::setFont(larger);
    const Measures large = f.measure(foot);
    for (const QString &name : Labels)
        QVERIFY2(large.pixels.value(name) >= normal.pixels.value(name) * 1.35,
                 qPrintable(u"%1: %2 -> %3"_s.arg(name).arg(normal.pixels.value(name)).arg(large.pixels.value(name))));
    QVERIFY2(f.allFit(), "a text is cut off at the larger font");
    QVERIFY2(large.carLabel >= normal.carLabel * 1.3,
             qPrintable(u"%1 -> %2"_s.arg(normal.carLabel).arg(large.carLabel)));
    QCOMPARE(large.carLabel, QFontMetrics(w.fleet().LabelFont(14)).height());
    QVERIFY(large.radiusLabel >= normal.radiusLabel * 1.3);
    QVERIFY(large.infoBox > normal.infoBox);

    // Back to the desktop's font: back to the old sizes.
    QApplication::setFont(original);
    const Measures back = f.measure(foot);
    QCOMPARE(back.pixels, normal.pixels);
    QCOMPARE(back.carLabel, normal.carLabel);
    QCOMPARE(back.radiusLabel, normal.radiusLabel);
    QCOMPARE(back.infoBox, normal.infoBox);
    QVERIFY(f.allFit());
}

QTEST_MAIN(TestTextSize)
#include "tst_textsize.moc"
