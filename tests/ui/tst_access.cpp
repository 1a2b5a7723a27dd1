// Screen-reader names and keyboard use of the real window, offscreen, in both languages.

#include "../session/SessionTestProbe.h"
#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/TextHelpers.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"
#include "ui/WindowNavigator.h"
#include "ui/frame/Accessibility.h"
#include "ui/frame/Navigation.h"
#include "ui/frame/ToolBar.h"
#include "ui/map/MapWidget.h"
#include "ui/screens/filter/FilterController.h"
#include "ui/screens/map/MapScreen.h"
#include "ui/screens/order/OrderController.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <memory>

#include "ServerProcess.h"
#include "WindowFixture.h"

using namespace taxi;
using namespace taxi::test;

namespace {

// Each dispatch slot's credential is Md5Hex of this phrase, and the dispatch is started with the
// phrase itself, so both sides agree.
const QString PassPhrase = QStringLiteral("proba-tastatura");

// One taxi-dispatch process on free ports.
struct Server : test::ServerProcess {
    // Starts the dispatch binary and reads its TCP port from capture 1 of the match against
    // DispatchPortsPattern; a missing or non-numeric capture gives 0, so start then returns false.
    bool start()
    {
        const auto ports = ServerProcess::start(QStringLiteral(TAXI_DISPATCH_BIN),
                                                test::DispatchArguments(QStringLiteral("NUVO"), PassPhrase, 8),
                                                test::DispatchPortsPattern);
        tcp = quint16(ports.captured(1).toUInt());
        return tcp > 0;
    }
    // Stays 0 until start has read a port.
    quint16 tcp = 0;
};

// What a screen reader hears for a widget.
QString spokenName(QWidget *w)
{
    // With no accessible interface the name is empty, which everyControlIsNamed reports as
    // unnamed.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString spokenDescription(QWidget *w)
{
    // Same as spokenName but for the description, which the read-out boxes keep equal to their
    // current text.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    return iface ? iface->text(QAccessible::Description) : QString();
}

// A control the passenger can operate, or one of the boxes the passenger reads.
bool needsName(QWidget *w)
{
    // The information, tips and car-count boxes and the map are not controls but are read, so they
    // are matched by object name.
    static const QStringList readouts{QStringLiteral("LInfo"), QStringLiteral("LTips"), QStringLiteral("Numartaxi"),
                                      QStringLiteral("Harta")};
    // Scroll bars are skipped even when they take focus.
    if (qobject_cast<QScrollBar *>(w))
        return false; // part of its list
    // Any widget that takes focus by Tab counts, so focusable widgets of types not listed here are
    // checked too.
    return qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) ||
           qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
           qobject_cast<QAbstractItemView *>(w) || (w->focusPolicy() & Qt::TabFocus) ||
           readouts.contains(w->objectName());
}

// Settings that differ from the defaults only in their language.
AppSettings InLanguage(int language)
{
    AppSettings settings;
    settings.language = language;
    return settings;
}

// A client over its own documents folder, pointed at a dispatch on `tcp` (0: none).
struct Client : WindowFixture {
    Client(int language, quint16 probePort, quint16 tcp)
        : WindowFixture(InLanguage(language))
    {
        // The probe port decides whether the reachability probe succeeds; the tests pass the
        // listening m_probe port.
        config.probePort = probePort;
        // Both dispatch slots get the loopback host and the credential, but only slot 0 gets
        // `tcp`; slot 1's TCP port and both HTTP ports are 0.
        for (int i = 0; i < 2; ++i) {
            config.dispatches[std::size_t(i)].host = QStringLiteral("127.0.0.1");
            config.dispatches[std::size_t(i)].tcpPort = i == 0 ? tcp : 0;
            config.dispatches[std::size_t(i)].httpPort = 0;
            config.dispatches[std::size_t(i)].credential = Md5Hex(PassPhrase);
        }
    }
    // Every test window opens at 480 by 720.
    void open() { openWindow(QSize(480, 720), 500); }
    [[nodiscard]] QString name(const char *object) const { return spokenName(child<QWidget>(object)); }

    // A key pressed where the keyboard focus is (the window when nothing has it).
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // With no focus widget the key goes to the window, so key() never sends to null.
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, key, modifiers);
        QCoreApplication::processEvents();
    }
    // Tab until `object` has the focus; false after a full lap without it.
    bool tabTo(const char *object)
    {
        // Focus is checked before each Tab, so a target that already has it returns true without a
        // key press; 60 presses bound the search when the target is never reached.
        for (int i = 0; i < 60; ++i) {
            if (QApplication::focusWidget() && QApplication::focusWidget()->objectName() == QLatin1String(object))
                return true;
            key(Qt::Key_Tab);
        }
        return false;
    }
    void shot(const QString &name) const
    {
        // Screenshots are written only when TAXI_ACCESS_SHOTS names a folder that can be created;
        // a failed save is ignored.
        const QString dir = qEnvironmentVariable("TAXI_ACCESS_SHOTS");
        if (!dir.isEmpty() && QDir().mkpath(dir))
            (void)window->grab().save(dir + u'/' + name + QStringLiteral(".png"));
    }
};

} // namespace

class TestAccess : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyControlIsNamed_data();
    void everyControlIsNamed();
    void pictureButtonsFollowTheirPictures_data();
    void pictureButtonsFollowTheirPictures();
    void languageSwitchRenames();
    void readoutsAnnounceTheirText();
    void keyboardOnlyOrder();

private:
    // Listens for the whole test case, so every window's reachability probe finds a listener.
    QTcpServer m_probe; // accepts the reachability probe
};

void TestAccess::initTestCase()
{
    // Port 0 lets the system pick a free loopback port.
    QVERIFY(m_probe.listen(QHostAddress::LocalHost, 0));
}

void TestAccess::everyControlIsNamed_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("tab");
    // Map, menu and filter all expect the map tab because the menu and filter open over the map.
    const QList<QPair<QString, int>> screens{{QStringLiteral("map"), nav::TabMap},
                                             {QStringLiteral("menu"), nav::TabMap},
                                             {QStringLiteral("filter"), nav::TabMap},
                                             {QStringLiteral("settings"), nav::TabSettings},
                                             {QStringLiteral("personal"), nav::TabPersonal},
                                             {QStringLiteral("addresses"), nav::TabAddressList},
                                             {QStringLiteral("address"), nav::TabAddressEdit},
                                             {QStringLiteral("history"), nav::TabHistory},
                                             {QStringLiteral("messages"), nav::TabMessages},
                                             {QStringLiteral("call"), nav::TabCall},
                                             {QStringLiteral("order"), nav::TabOrder},
                                             {QStringLiteral("schedule"), nav::TabSchedule}};
    // Twelve screens in two languages give 24 rows, tagged like "ro map" or "en settings".
    for (int language : {0, 1}) {
        for (const auto &[screen, tab] : screens)
            QTest::addRow("%s %s", language == 0 ? "ro" : "en", qPrintable(screen)) << language << screen << tab;
    }
}

void TestAccess::everyControlIsNamed()
{
    QFETCH(int, language);
    QFETCH(QString, screen);
    QFETCH(int, tab);
    // TCP port 0: no dispatch, only the probe.
    Client c(language, m_probe.serverPort(), 0);
    c.open();
    TTaxiClient &w = *c.window;
    // Each screen is reached as the passenger reaches it; the two without a way in from the
    // menu here are shown directly.
    static const QHash<QString, int> menuItems{{QStringLiteral("settings"), 1},  {QStringLiteral("personal"), 2},
                                               {QStringLiteral("addresses"), 3}, {QStringLiteral("history"), 9},
                                               {QStringLiteral("messages"), 6},  {QStringLiteral("call"), 5}};
    // Menu entries by index: 1 settings, 2 personal, 3 addresses, 5 call, 6 messages, 9 history.
    if (menuItems.contains(screen)) {
        w.navigator().MenuItemClick(menuItems.value(screen));
    } else if (screen == u"menu") {
        w.navigator().MenuKey();
        QVERIFY(c.child<QWidget>("MeniuPrincipal")->isVisible());
    } else if (screen == u"filter") {
        w.filterController().toggle();
    } else if (screen == u"order") {
        w.orderController().ShowScreenCommand();
    } else if (screen == u"address") {
        // The address editor and the schedule are shown by setting the stacked widget's page
        // directly.
        c.child<QStackedWidget>("TabControl1")->setCurrentIndex(nav::TabAddressEdit);
    } else if (screen == u"schedule") {
        c.child<QStackedWidget>("TabControl1")->setCurrentIndex(nav::TabSchedule);
    }
    // Filling the information and tips boxes makes them visible, so their names are checked too.
    w.ArataInfo(QStringLiteral("info"));
    w.ArataTips(QStringLiteral("tip"), TipsStyle::Black);
    QCoreApplication::processEvents();
    c.shot(QStringLiteral("names-%1-%2").arg(language).arg(screen));

    QStringList unnamed;
    int checked = 0;
    // Only visible widgets that needsName accepts are checked.
    for (QWidget *widget : w.findChildren<QWidget *>()) {
        if (!widget->isVisible() || !needsName(widget))
            continue;
        ++checked;
        // The name is trimmed, so a name of only spaces counts as missing.
        if (spokenName(widget).trimmed().isEmpty())
            unnamed << QStringLiteral("%1(%2)").arg(widget->objectName(),
                                                    QLatin1String(widget->metaObject()->className()));
    }
    // On failure the message lists each unnamed widget as objectName(className).
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // Confirms the steps above reached the expected tab, so the names were checked on the intended
    // screen.
    QCOMPARE(w.currentTab(), tab);
    QVERIFY(checked >= 1); // the tool bar's left button at least
}

void TestAccess::pictureButtonsFollowTheirPictures_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("ro");
    QTest::addColumn<QString>("en");
    // Each row gives a picture name and the spoken name expected for it in Romanian and in
    // English.
    QTest::newRow("Meniu") << "Meniu"
                           << "Meniu"
                           << "Menu";
    QTest::newRow("Stanga") << "Stanga"
                            << "Înapoi"
                            << "Back";
    QTest::newRow("Radar") << "Radar"
                           << "Radar"
                           << "Radar";
    QTest::newRow("Ceas") << "Ceas"
                          << "Programare"
                          << "Schedule";
    QTest::newRow("Adrese") << "Adrese"
                            << "Adrese"
                            << "Addresses";
    QTest::newRow("Mesaj") << "Mesaj"
                           << "Mesaje"
                           << "Messages";
    QTest::newRow("CheckBlack") << "CheckBlack"
                                << "Salvează"
                                << "Save";
    QTest::newRow("Delete") << "Delete"
                            << "Șterge"
                            << "Delete";
    QTest::newRow("TAXI") << "TAXI"
                          << "Mașina mea"
                          << "My TAXI";
    QTest::newRow("Localizare") << "Localizare"
                                << "Locația mea"
                                << "My location";
    QTest::newRow("zoom in") << "Mareste"
                             << "Mărire"
                             << "Zoom in";
    QTest::newRow("zoom out") << "Micsoreaza"
                              << "Micșorare"
                              << "Zoom out";
    QTest::newRow("searching") << "RadarStop"
                               << "Oprește căutarea"
                               << "Stop search";
}

void TestAccess::pictureButtonsFollowTheirPictures()
{
    QFETCH(QString, picture);
    QFETCH(QString, ro);
    QFETCH(QString, en);
    // Language 0 is Romanian and 1 is English.
    QCOMPARE(access::PictureActionName(picture, 0), ro);
    QCOMPARE(access::PictureActionName(picture, 1), en);
    // A tool-bar button is renamed with its picture and with the language.
    ToolBar bar;
    // The button gets the menu picture first, then the row's picture, so the name must follow a
    // change of picture.
    bar.setButtonImage(2, QStringLiteral("Meniu"));
    bar.setButtonImage(2, picture);
    QCOMPARE(spokenName(bar.button(2)), ro);
    // Changing only the language must rename the button for the picture it already shows.
    bar.setLanguage(1);
    QCOMPARE(spokenName(bar.button(2)), en);
}

void TestAccess::languageSwitchRenames()
{
    // The window starts in English (1); each expected pair is indexed by language, Romanian at 0
    // and English at 1.
    Client c(1, m_probe.serverPort(), 0);
    c.open();
    TTaxiClient &w = *c.window;
    const QList<QPair<const char *, QStringList>> expected{
        {"RTButon1", {QStringLiteral("Meniu"), QStringLiteral("Menu")}},
        {"RTButon2", {QStringLiteral("Radar"), QStringLiteral("Radar")}},
        {"RTButon3", {QStringLiteral("Adrese"), QStringLiteral("Addresses")}},
        {"RTButon4", {QStringLiteral("Micșorare"), QStringLiteral("Zoom out")}},
        {"RTbuton5", {QStringLiteral("Locația mea"), QStringLiteral("My location")}},
        {"RTButon6", {QStringLiteral("Mărire"), QStringLiteral("Zoom in")}},
        {"RadarImage", {QStringLiteral("Oprește căutarea"), QStringLiteral("Stop search")}},
        {"RButon1", {QStringLiteral("Am ales locația mea"), QStringLiteral("I fixed my location")}},
        {"Harta", {QStringLiteral("Hartă"), QStringLiteral("Map")}},
        {"LInfo", {QStringLiteral("Informații"), QStringLiteral("Information")}},
        {"LTips", {QStringLiteral("Indicații"), QStringLiteral("Tips")}},
        {"Numartaxi", {QStringLiteral("TAXI-uri libere"), QStringLiteral("Free TAXIs")}},
        {"EdPers1", {QStringLiteral("Nume (*)"), QStringLiteral("Name (*)")}},
        {"MLabel1", {QStringLiteral("Setări"), QStringLiteral("Settings")}},
        {"COptiune5", {QStringLiteral("Română"), QStringLiteral("Romanian")}},
    };
    auto check = [&](int language) {
        for (const auto &[object, names] : expected)
            QCOMPARE(c.name(object), names.at(language));
    };
    check(1);
    // On the settings screen the tool bar's left button goes back and the right one saves.
    w.navigator().MenuItemClick(1);
    QCOMPARE(c.name("RTButon1"), QStringLiteral("Back"));
    QCOMPARE(c.name("RTButon3"), QStringLiteral("Save"));
    // Choosing Romanian and saving switches the language and returns to the map, where every name
    // is checked again in Romanian.
    c.child<QRadioButton>("COptiune5")->click(); // Romanian
    w.navigator().RTButon3Click();
    QCOMPARE(w.language(), 0);
    QCOMPARE(w.currentTab(), int(nav::TabMap));
    check(0);

    // Questions answer in the window's language, by letter too: N answers "Nu".
    w.navigator().BackKey(); // on the map: close the app?
    QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 2000);
    QMessageBox *box = openBoxes().first();
    QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("&Da"));
    QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("&Nu"));
    QTest::keyClick(box, Qt::Key_N);
    QTRY_VERIFY_WITH_TIMEOUT(openBoxes().isEmpty(), 2000);
    QVERIFY(!w.closeConfirmed());
}

void TestAccess::readoutsAnnounceTheirText()
{
    // The boxes' current texts are their descriptions (a screen reader, when one listens, is
    // told of each change); their names stay fixed.
    Client c(1, m_probe.serverPort(), 0);
    c.open();
    c.window->ArataInfo(QStringLiteral("The TAXI is on its way"));
    c.window->ArataTips(QStringLiteral("Move the map"), TipsStyle::Orange);
    // The car count 7 becomes the car box's description "7", and the pickup address becomes the
    // map's description.
    c.child<ToolBar>("LayoutToolBar")->showCarCount(7);
    c.services->pickup().setAddress({}, QStringLiteral("Strada Lunga 5"));
    QCOMPARE(spokenDescription(c.child<QWidget>("LInfo")), QStringLiteral("The TAXI is on its way"));
    QCOMPARE(spokenDescription(c.child<QWidget>("LTips")), QStringLiteral("Move the map"));
    QCOMPARE(spokenDescription(c.child<QWidget>("Numartaxi")), QStringLiteral("7"));
    QCOMPARE(spokenDescription(c.child<QWidget>("Harta")), QStringLiteral("Strada Lunga 5"));
    // The name stays "Information" while the description follows the text.
    QCOMPARE(c.name("LInfo"), QStringLiteral("Information"));
    // A box emptied says nothing any more.
    c.window->ArataInfo(QString());
    QCOMPARE(spokenDescription(c.child<QWidget>("LInfo")), QString());
}

void TestAccess::keyboardOnlyOrder()
{
    // This test needs a running dispatch; a failed start fails it here.
    Server dispatch;
    QVERIFY(dispatch.start());
    Client c(1, m_probe.serverPort(), dispatch.tcp);
    c.open();
    // Waits up to 20 s for the session's TcpCon[1].sxProtocol to be set before using the keyboard.
    QTRY_VERIFY_WITH_TIMEOUT(SessionTestProbe::state(c.services->session()).TcpCon[1].sxProtocol, 20000);
    TTaxiClient &w = *c.window;
    // The map opens near the dispatch's cars.
    w.mapScreen()->mapWidget()->SetCenter(45.64265, 25.58868);

    // F10 opens the menu with the focus on its first entry; Escape shuts it and the focus
    // returns to the menu button.
    c.key(Qt::Key_F10);
    // F10 opens the menu with focus on its first entry; Tab moves to the second, and Escape
    // returns focus to the tool bar's left button.
    QVERIFY(c.child<QWidget>("MeniuPrincipal")->isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("MLabel1"));
    c.key(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("MLabel2"));
    c.shot(QStringLiteral("keys-1-menu"));
    c.key(Qt::Key_Escape);
    QVERIFY(!c.child<QWidget>("MeniuPrincipal")->isVisible());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("RTButon1"));

    // On the map: an arrow key moves it, Enter fixes the pickup point, Enter again opens the form.
    QVERIFY(c.tabTo("Harta"));
    c.key(Qt::Key_Right);
    c.key(Qt::Key_Return);
    QCOMPARE(c.services->orders().appMode(), 2);
    QVERIFY(c.tabTo("RButon1"));
    c.shot(QStringLiteral("keys-2-order-button"));
    // The order button is pressed with the keypad Enter, while the other steps use Return.
    c.key(Qt::Key_Enter);
    QCOMPARE(w.currentTab(), int(nav::TabOrder));

    // The form: the street field has the focus; Enter moves to the number.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("EdCom1"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Strada Lunga"));
    c.key(Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("EdCom2"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    QVERIFY(c.tabTo("RComanda1"));
    c.shot(QStringLiteral("keys-3-send"));
    c.key(Qt::Key_Return);
    // Sending asks for confirmation; the Y key answers yes, the order mode becomes 3 and the map
    // returns with the street text kept.
    QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 5000);
    QTest::keyClick(openBoxes().first(), Qt::Key_Y);
    QTRY_COMPARE_WITH_TIMEOUT(c.services->orders().appMode(), 3, 5000);
    QCOMPARE(w.currentTab(), int(nav::TabMap));
    QCOMPARE(c.child<QLineEdit>("EdCom1")->text(), QStringLiteral("Strada Lunga"));
    // The dispatch takes the order and a car is announced.
    QTRY_VERIFY_WITH_TIMEOUT(!c.services->orders().carId().isEmpty(), 15000);
    c.shot(QStringLiteral("keys-4-sent"));
}

// QTEST_MAIN creates the application object and runs every private slot in declaration order.
QTEST_MAIN(TestAccess)
#include "tst_access.moc"
