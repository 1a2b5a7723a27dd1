// Every screen of the real window, in both languages, at a phone's size and a desktop's size,
// against the demo city and two hand-driven dispatches. Each screen is checked by geometry, not
// by comparing pixels: no text cut by its widget or its container, no control over the pickup
// point or the assigned car, no car label under a control, no list whose first row is cut, no
// question taller than the window. With TAXI_SCREENSHOTS=DIR each screen is kept as a picture
// (scripts/screenshots.sh writes the whole set for a person to look at).

#include "core/Texts.h"
#include "core/Ticks.h"
#include "fleet/FleetModel.h"
#include "location/SavedAddresses.h"
#include "mapview/MapView.h"
#include "ui/WindowNavigator.h"
#include "ui/frame/Navigation.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapController.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>

#include "JourneyFixture.h"

using namespace taxi;
using namespace taxi::journey;
using test::answerAll;
using test::openBoxes;

namespace {

QRect inWindow(const QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Inside a scrolled area content may run past the visible part by design.
bool scrolls(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(p); area && area->viewport() != w)
            return true;
    }
    return false;
}

QString shownText(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return label->pixmap().isNull() ? label->text() : QString();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    return {};
}

// What of `w`'s text does not show: cut by its own size or by an ancestor's edge.
QString clipping(const QWidget *w)
{
    const QString text = shownText(w);
    const QRect box = inWindow(w);
    // A control slid out of the window (the map's buttons while the radar searches) is away, not cut.
    if (!box.intersects(w->window()->rect()))
        return {};
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!inWindow(p).contains(box))
            return QStringLiteral("cut by %1 %2").arg(QLatin1String(p->metaObject()->className()), p->objectName());
        if (p->isWindow())
            break;
    }
    if (text.trimmed().isEmpty())
        return {};
    if (const auto *label = qobject_cast<const QLabel *>(w)) {
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        if (needed > label->height() + 2)
            return QStringLiteral("needs %1 px of height, has %2").arg(needed).arg(label->height());
        if (!label->wordWrap() && label->minimumSizeHint().width() > label->width() + 2)
            return QStringLiteral("needs %1 px of width, has %2")
                .arg(label->minimumSizeHint().width())
                .arg(label->width());
    } else if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w) ||
               qobject_cast<const QPushButton *>(w)) {
        const QFontMetrics metrics(w->font());
        QString plain = text;
        plain.remove(u'&');
        if (metrics.horizontalAdvance(plain) > w->width())
            return QStringLiteral("text of %1 px in %2 px").arg(metrics.horizontalAdvance(plain)).arg(w->width());
    }
    return {};
}

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_world.start()); }
    void screens_data();
    void screens();

private:
    // Saves the picture and checks every rule on what the window shows now.
    void check(Passenger &p, const char *screen);
    void checkTexts(Passenger &p, const char *screen);
    void checkLists(Passenger &p, const char *screen);
    void checkMap(Passenger &p, const char *screen);
    void checkBoxes(Passenger &p, const char *screen);
    // The accessible objects shown to a screen reader whose name starts with one of `prefixes`.
    static QStringList exposed(QWidget *window, const QStringList &prefixes);

    World m_world;
};

void TestScreens::screens_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QSize>("size");
    QTest::newRow("ro-phone") << 0 << QSize(420, 760);
    QTest::newRow("en-phone") << 1 << QSize(420, 760);
    QTest::newRow("ro-desktop") << 0 << QSize(1280, 900);
    QTest::newRow("en-desktop") << 1 << QSize(1280, 900);
}

void TestScreens::check(Passenger &p, const char *screen)
{
    QTest::qWait(250); // tiles, labels and overlays of the screen settle
    p.map()->repaint();
    p.shot(screen);
    // A question or message is a window of its own: kept beside the window's picture.
    if (const QString dir = qEnvironmentVariable("TAXI_SCREENSHOTS"); !dir.isEmpty()) {
        for (QMessageBox *box : openBoxes())
            box->grab().save(QStringLiteral("%1/%2-%3-box.png")
                                 .arg(dir, QLatin1String(QTest::currentDataTag()), QLatin1String(screen)));
    }
    checkTexts(p, screen);
    checkLists(p, screen);
    checkMap(p, screen);
    checkBoxes(p, screen);
}

void TestScreens::checkTexts(Passenger &p, const char *screen)
{
    QStringList cut;
    for (QWidget *w : p.window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(p.window.get()) || scrolls(w) || w->objectName() == u"FocusRing")
            continue;
        if (const QString why = clipping(w); !why.isEmpty())
            cut << QStringLiteral("%1 \"%2\": %3").arg(w->objectName(), shownText(w).left(40), why);
    }
    QVERIFY2(cut.isEmpty(), qPrintable(QString::fromLatin1(screen) + u": " + cut.join(QStringLiteral("; "))));
}

void TestScreens::checkLists(Passenger &p, const char *screen)
{
    for (QAbstractItemView *view : p.window->findChildren<QAbstractItemView *>()) {
        if (!view->isVisibleTo(p.window.get()) || !view->model() || view->model()->rowCount() == 0)
            continue;
        if (view->verticalScrollBar()->value() != view->verticalScrollBar()->minimum())
            continue;
        // The first row shown starts inside the list, not above its top edge, and each row
        // in sight is as tall as its text.
        bool first = true;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            const QModelIndex index = view->model()->index(row, 0);
            const QRect rect = view->visualRect(index);
            if (rect.isEmpty())
                continue;
            if (rect.top() > view->viewport()->height())
                break;
            if (first)
                QVERIFY2(rect.top() >= 0, qPrintable(QStringLiteral("%1: the first row of %2 is cut at its top (%3)")
                                                         .arg(QLatin1String(screen), view->objectName())
                                                         .arg(rect.top())));
            first = false;
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : view->font());
            const QString text = index.data(Qt::DisplayRole).toString();
            const int needed =
                metrics.boundingRect(QRect(0, 0, std::max(1, rect.width() - 8), 100000), int(Qt::TextWordWrap), text)
                    .height();
            QVERIFY2(needed <= rect.height(), qPrintable(QStringLiteral("%1: row %2 of %3 (\"%4\") needs %5 px, has %6")
                                                             .arg(QLatin1String(screen))
                                                             .arg(row)
                                                             .arg(view->objectName(), text.left(30))
                                                             .arg(needed)
                                                             .arg(rect.height())));
        }
    }
}

void TestScreens::checkMap(Passenger &p, const char *screen)
{
    if (p.window->currentTab() != nav::TabMap || openBoxes().size() > 0)
        return;
    // The boxes and buttons laid over the map leave each other whole.
    QList<QWidget *> overlays;
    for (const char *name : {"LayoutInfo", "LayoutTips", "Progressbar", "ButonStergeFiltre", "RButon1", "RTButon4",
                             "RTbuton5", "RTButon6"}) {
        auto *w = p.child<QWidget>(name);
        if (w && w->isVisibleTo(p.window.get()) && inWindow(w).intersects(p.window->rect()))
            overlays << w;
    }
    for (int i = 0; i < overlays.size(); ++i) {
        for (int j = i + 1; j < overlays.size(); ++j)
            QVERIFY2(!inWindow(overlays[i]).intersects(inWindow(overlays[j])),
                     qPrintable(QStringLiteral("%1: %2 over %3")
                                    .arg(QLatin1String(screen), overlays[i]->objectName(), overlays[j]->objectName())));
    }
    // A panel opened over the map (the filters) stays above the strips it overlaps.
    if (auto *panel = p.child<QWidget>("CalloutFiltru"); panel && panel->isVisibleTo(p.window.get())) {
        const QObjectList order = panel->parentWidget()->children();
        for (QWidget *strip : overlays) {
            if (strip->parentWidget() == panel->parentWidget() && inWindow(strip).intersects(inWindow(panel)))
                QVERIFY2(order.indexOf(strip) < order.indexOf(panel),
                         qPrintable(QStringLiteral("%1: %2 over the filter panel")
                                        .arg(QLatin1String(screen), strip->objectName())));
        }
    }
    const map::MapView &view = p.map()->View();
    const std::vector<QRect> &covered = view.CoveredAreas();
    // No car label is drawn under a control laid over the map.
    for (const QRect &label : view.DrawnLabels()) {
        for (const QRect &area : covered)
            QVERIFY2(!label.intersects(area), qPrintable(QStringLiteral("%1: a label at (%2,%3) under a control")
                                                             .arg(QLatin1String(screen))
                                                             .arg(label.x())
                                                             .arg(label.y())));
    }
    // The pickup point and the assigned car, while shown, stand in the map's free part.
    const fleet::FleetLayer &fleet = p.window->mapController().fleet();
    const QRect whole(QPoint(0, 0), p.map()->size());
    for (const int id : {fleet.ClientMarker(), fleet.CarMarker()}) {
        const map::MapMarker *m = view.Marker(id);
        if (!m || !m->visible || !IsValidPosition(m->position.lat, m->position.lon))
            continue;
        const QPointF at = view.LatLonToScreen(m->position.lat, m->position.lon);
        const QRect box(at.toPoint() - m->anchor, m->icon.deviceIndependentSize().toSize());
        QVERIFY2(whole.contains(box),
                 qPrintable(QStringLiteral("%1: %2 leaves the map").arg(QLatin1String(screen), m->description)));
        for (const QRect &area : covered)
            QVERIFY2(!box.intersects(area),
                     qPrintable(QStringLiteral("%1: %2 at (%3,%4) under a control at (%5,%6 %7x%8)")
                                    .arg(QLatin1String(screen), m->description)
                                    .arg(box.x())
                                    .arg(box.y())
                                    .arg(area.x())
                                    .arg(area.y())
                                    .arg(area.width())
                                    .arg(area.height())));
    }
}

void TestScreens::checkBoxes(Passenger &p, const char *screen)
{
    for (QMessageBox *box : openBoxes()) {
        QVERIFY2(box->height() <= p.window->height(),
                 qPrintable(QStringLiteral("%1: a box of %2 px in a window of %3 px")
                                .arg(QLatin1String(screen))
                                .arg(box->height())
                                .arg(p.window->height())));
        for (QAbstractButton *b : box->findChildren<QAbstractButton *>())
            QVERIFY2(!b->isVisible() || box->rect().contains(QRect(b->mapTo(box, QPoint(0, 0)), b->size())),
                     qPrintable(QLatin1String(screen) + QStringLiteral(": an answer outside its box")));
    }
}

QStringList TestScreens::exposed(QWidget *window, const QStringList &prefixes)
{
    QStringList found;
    std::vector<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(window)};
    int walked = 0;
    while (!pending.empty() && ++walked < 20000) {
        QAccessibleInterface *node = pending.back();
        pending.pop_back();
        if (!node || !node->isValid())
            continue;
        // Every object says itself whether it shows: a reader may ask any of them, not only
        // those inside a shown parent.
        const QString name = node->text(QAccessible::Name);
        for (const QString &prefix : prefixes) {
            if (!node->state().invisible && name.startsWith(prefix))
                found << name;
        }
        for (int i = 0; i < node->childCount(); ++i)
            pending.push_back(node->child(i));
    }
    return found;
}

void TestScreens::screens()
{
    QFETCH(int, language);
    QFETCH(QSize, size);
    Passenger p(m_world.deployment(), language);
    // The dispatches know the passenger by the device: an order a failed row left open would
    // come back in the next one.
    const auto withdraw = qScopeGuard([&p] {
        if (p.services && p.services->session().ExistaComandaActiva() != 0) {
            p.services->orders().cancelOrder();
            QTest::qWait(500);
        }
    });
    p.open();
    p.window->resize(size);
    const fleet::FleetModel &fleet = p.services->fleet();
    QVERIFY(QTest::qWaitFor([&] { return fleet.reportedCars(1) > 0 && fleet.reportedCars(2) > 0; }, 30000));
    p.map()->SetZoom(16);
    p.map()->SetCenter(Lat, Lon);
    WindowNavigator &nav = p.window->navigator();

    check(p, "map");

    nav.MenuItemClick(4); // filters, with their lists of cars and of dispatches
    check(p, "filters");
    QVERIFY(p.press(p.tr("Editare mașini favorite", "Edit favorite TAXI")));
    check(p, "filters-favorite-cars");
    QVERIFY(p.press(p.tr("Închide", "Close")));
    QVERIFY(p.press(p.tr("Filtru dispecerate", "Filter dispatches")));
    check(p, "filters-dispatches");
    // One brand only: the map with its filter chip and the information box.
    p.child<QListWidget>("ListViewFiltru")->item(0)->setCheckState(Qt::Unchecked);
    QVERIFY(p.press(p.tr("Aplică filtru", "Apply filter")));
    check(p, "map-filtered");
    QVERIFY(p.press(p.tr("Filtru TAXI", "TAXI filter")));

    QVERIFY(p.press(QStringLiteral("Radar")));
    check(p, "radar");
    QVERIFY(p.press(p.tr("Înapoi", "Back")));

    nav.MenuItemClick(1);
    check(p, "settings");
    nav.BackKey();

    nav.MenuItemClick(11);
    QCOMPARE(openBoxes().size(), 1);
    check(p, "help");
    answerAll(QMessageBox::Ok);

    nav.MenuItemClick(3);
    check(p, "addresses-empty");
    QVERIFY2(p.child<QLabel>("LFaraAdrese")->isVisible(), "an empty list says how to add an address");
    location::SavedAddresses &saved = p.services->savedAddresses();
    for (int n = 1; n <= 3; ++n) {
        const location::PickupAddress a{QStringLiteral("Strada Merilor"), QString::number(n), {}, {}, {}, {}, {}};
        QCOMPARE(saved.add(n < 3, location::AddressRecord(a, Lat + n * 0.001, Lon)),
                 location::SavedAddresses::Result::Done);
    }
    check(p, "addresses");
    nav.BackKey();

    // The order form, and the schedule from it.
    QVERIFY(p.press(p.tr("Am ales locația mea", "I fixed my location")));
    QVERIFY(QTest::qWaitFor([&] { return !p.services->pickup().address().street.isEmpty(); }, 15000));
    check(p, "fixed-point");
    QVERIFY(p.press(p.tr("START comandă", "START order")));
    QLineEdit *number = p.field(p.tr("Număr", "Number"));
    QVERIFY(number);
    if (number->text().isEmpty())
        number->setText(QStringLiteral("5"));
    check(p, "order-form");
    QVERIFY(p.press(p.tr("Programare", "Schedule")));
    QCOMPARE(p.window->currentTab(), int(nav::TabSchedule));
    check(p, "schedule");
    nav.BackKey();
    QCOMPARE(p.window->currentTab(), int(nav::TabOrder));

    // The order under way: a car announced, on its way, its position reported.
    const int before = int(m_world.nuvo.process.received(QStringLiteral("ComandaAdresa")).size());
    QVERIFY(p.press(p.tr("Continuare comandă TAXI", "Continue TAXI order")));
    QVERIFY(QTest::qWaitFor([] { return !openBoxes().isEmpty(); }, 5000));
    answerAll(QMessageBox::Yes);
    QVERIFY(QTest::qWaitFor(
        [&] { return m_world.nuvo.process.received(QStringLiteral("ComandaAdresa")).size() > before; }, 10000));
    const QString key = m_world.nuvo.orderKey();
    m_world.nuvo.process.command(QStringLiteral("announce %1 314 5 0").arg(key));
    QTRY_VERIFY2_WITH_TIMEOUT(
        !p.services->orders().carId().isEmpty(),
        qPrintable(m_world.nuvo.process.log().right(3000) + m_world.nuvo.process.received().join(u'\n').right(1500)),
        10000);
    m_world.nuvo.process.command(QStringLiteral("state %1 6").arg(key));
    const auto position = [&](double lat) {
        m_world.nuvo.process.command(
            u"send " + key + u' ' +
            QStringLiteral("^C_PozitieTAXI[1]%1[2]%2[3]^E").arg(lat, 0, 'f', 8).arg(Lon, 0, 'f', 8));
    };
    position(Lat - 0.004);
    const fleet::FleetLayer &layer = p.window->mapController().fleet();
    QTRY_VERIFY_WITH_TIMEOUT(p.map()->Marker(layer.CarMarker())->visible, 10000);
    check(p, "order");

    // No report for two minutes: the car fades and says since when; a new report restores it.
    {
        ManualTicks clock(Tick());
        clock.advance(125'000);
        QTRY_COMPARE_WITH_TIMEOUT(layer.assignedCarAgeText(), p.tr("acum 2 min", "2 min ago"), 5000);
        check(p, "order-stale-car");
        position(Lat - 0.003);
        QTRY_VERIFY_WITH_TIMEOUT(layer.assignedCarAgeText().isEmpty(), 10000);
    }

    nav.MenuItemClick(6);
    p.field(p.tr("Scrieți mesajul aici.", "Write message here."))->setText(QStringLiteral("Vin imediat"));
    QVERIFY(p.press(p.tr("Trimite mesaj", "Send message")));
    answerAll(QMessageBox::Ok);
    check(p, "messages");
    nav.BackKey();

    nav.MenuItemClick(9);
    check(p, "history");
    // A row opens its action panel.
    auto *history = p.child<QAbstractItemView>("ListViewIstoricComenzi");
    QVERIFY(history);
    Q_EMIT history->clicked(history->model()->index(1, 0));
    check(p, "history-actions");
    nav.BackKey();

    // Back on the map, a screen reader reads none of the screens left behind.
    QCOMPARE(p.window->currentTab(), int(nav::TabMap));
    const QStringList left = exposed(p.window.get(), {texts::HourItem.text(language), texts::MinuteItem.text(language),
                                                      QStringLiteral("Strada Merilor")});
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QStringLiteral(", "))));

    QVERIFY(p.press(p.tr("Anulare comandă TAXI", "Cancel order TAXI")));
    QCOMPARE(openBoxes().size(), 1);
    QCOMPARE(openBoxes().first()->defaultButton(), openBoxes().first()->button(QMessageBox::No));
    answerAll(QMessageBox::Yes);
    QTRY_COMPARE_WITH_TIMEOUT(p.services->orders().appMode(), 1, 10000);
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
