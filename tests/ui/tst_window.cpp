/*
 * Drives the taxi client's main window through what the passenger sees: toolbar and menu
 * decisions, the back key, personal-data checks, the start-up passes, language switching, the call
 * and complaint screens, slides, the map's pickup point, map provider choice, car markers, the
 * tile cache and failed saves. Each test builds a Fixture over its own documents folder with
 * English settings, opens the window, and acts through clicks, key presses, session messages or
 * navigator calls. Open message boxes are read with boxText and openBoxes and answered with
 * answerAll. Some tests set the internet verdict directly in the session's state through
 * SessionTestProbe.
 */
#include "../session/SessionTestProbe.h"
#include "app/ClientServices.h"
#include "app/DeploymentFile.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/HelpTexts.h"
#include "core/RecordFiles.h"
#include "core/Texts.h"
#include "fleet/FleetModel.h"
#include "net/WorkerThread.h"
#include "protocol/Messages.h"
#include "ui/StartSequence.h"
#include "ui/TaxiClient.h"
#include "ui/WindowNavigator.h"
#include "ui/frame/Navigation.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapController.h"
#include "ui/map/MapWidget.h"
#include "ui/screens/map/MapScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "TileServer.h"
#include "WindowFixture.h"

using namespace taxi;
using namespace taxi::test;

namespace {

// Only the language is set and every other field keeps AppSettings' defaults, so captions and box
// texts can be compared with the English translations.
AppSettings EnglishSettings()
{
    AppSettings settings;
    settings.language = English;
    return settings;
}

// A window over its own documents folder, with instant animations and a probe that fails.
struct Fixture : WindowFixture {
    // personalValid chooses whether the stored personal data passes the checks, and agreement
    // whether the privacy agreement is already recorded. Both default to true, so start-up reaches
    // the map. WindowFixture takes them in the other order, agreement first.
    explicit Fixture(bool personalValid = true, bool agreement = true)
        : WindowFixture(EnglishSettings(), agreement, personalValid)
    {
    }
    // The window opens at 480x640 unless a test asks for another size. repeatMs goes to openWindow
    // and is 60000 by default; publicServicesShareOneAgent lowers it to 500 so that the start
    // passes repeat.
    TTaxiClient &open(QSize size = QSize(480, 640), int repeatMs = 60000) { return openWindow(size, repeatMs); }

    [[nodiscard]] QString image(const char *button) const
    {
        // The toolbar buttons carry their picture name in the dynamic property "image". An unset
        // property converts to an empty string.
        return child<QToolButton>(button)->property("image").toString();
    }
    // The button is found by object name. click() emits the same signals a passenger's click
    // would.
    void click(const char *name) { child<QAbstractButton>(name)->click(); }
    // The back key goes to the window in front (a message box answered before gives it back).
    void escape()
    {
        // The key goes to the window that is active, so the window is activated first. If
        // activation times out, only a warning is logged and the key is still sent.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get(), 2000))
            qWarning("window not active");
        QTest::keyClick(window.get(), Qt::Key_Escape);
    }
};

// The probe's verdict as the session would take it.
void setOnline(TTaxiClient &w, bool online)
{
    // The probe's result is written straight into the session state, and RefreshInternetVerdict
    // then makes the session act on it at once. Its return value is not needed here.
    SessionTestProbe::state(w.services().session()).InternetState.ExistInternet = online;
    (void)w.services().session().RefreshInternetVerdict();
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolbarTable_data();
    void toolbarTable();
    void menuVisibility_data();
    void menuVisibility();
    void leftRightButtonsAndBackKey();
    void personalDataValidation_data();
    void personalDataValidation();
    void startupStopsWithoutPersonalDataOrAgreement();
    void startupWithoutInternetWarnsOnFourthAttempt();
    void languageSwitchRecaptionsAtOnce();
    void callScreenRowsAndDialing();
    void complaintMail();
    void transitionsRunAndMayBeInterrupted();
    void draggingTheMapFixesThePickupPoint();
    void settingsMapRowChoosesTheProvider();
    void carTapOpensTheCallout();
    void locationCircle();
    void pointTapFixesThePickupPoint();
    void internetVerdictSwitchesTheTileCache();
    void publicServicesShareOneAgent();
    void carCounterAndSuspension();
    void failedSavesKeepThePreviousState_data();
    void failedSavesKeepThePreviousState();
};

// Each row gives a tab number, an app mode and four flags: an order is held, the radar is shown,
// cars are selected, a scheduled order exists. It then gives the expected left picture, whether
// the centre and right buttons show, and the right picture.
void TestWindow::toolbarTable_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<bool>("order");
    QTest::addColumn<bool>("radar");
    QTest::addColumn<bool>("cars");
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<QString>("left");
    QTest::addColumn<bool>("centre");
    QTest::addColumn<bool>("rightShown");
    QTest::addColumn<QString>("right");

    // One-letter names keep the rows short. none is a null string, expected where the button has
    // no picture.
    const QString M = QStringLiteral("Meniu"), S = QStringLiteral("Stanga"), A = QStringLiteral("Adrese"),
                  C = QStringLiteral("Ceas"), K = QStringLiteral("CheckBlack"), D = QStringLiteral("Delete"),
                  X = QStringLiteral("Mesaj"), none;
    QTest::newRow("map browsing") << 0 << 1 << false << false << false << false << M << true << true << A;
    // Only the scheduled flag differs from the first row, and it turns the right picture from
    // Adrese into Ceas.
    QTest::newRow("map browsing, scheduled") << 0 << 1 << false << false << false << true << M << true << true << C;
    QTest::newRow("map, radar shown") << 0 << 1 << false << true << false << false << S << true << true << A;
    QTest::newRow("map, order prepared") << 0 << 2 << false << false << false << false << S << true << true << A;
    // Selecting cars hides the centre button on the map but leaves both side pictures as in plain
    // browsing.
    QTest::newRow("map, cars selected") << 0 << 1 << false << false << true << false << M << false << true << A;
    // The order state machine owns the left picture during an order.
    QTest::newRow("map, order under way") << 0 << 3 << true << false << false << true << none << true << true << X;
    // On the address list, the address editor and the call screen, the right button is hidden and
    // its picture is expected to be none.
    QTest::newRow("address list") << 1 << 1 << false << false << false << false << S << false << false << none;
    QTest::newRow("settings") << 2 << 1 << false << false << false << false << S << false << true << K;
    QTest::newRow("personal") << 3 << 1 << false << false << false << false << S << false << true << K;
    QTest::newRow("address edit") << 4 << 2 << false << false << false << false << S << false << false << none;
    QTest::newRow("history") << 5 << 1 << false << false << false << false << S << false << true << D;
    QTest::newRow("messages") << 6 << 3 << true << false << false << false << S << false << true << D;
    QTest::newRow("call") << 7 << 1 << false << false << false << false << S << false << false << none;
    QTest::newRow("order form") << 8 << 2 << false << false << false << false << S << true << true << C;
    // On the order form, selecting cars hides the right button too, yet the right picture is still
    // expected to be Ceas.
    QTest::newRow("order form, cars selected") << 8 << 2 << false << false << true << false << S << false << false << C;
    QTest::newRow("schedule, none yet") << 9 << 1 << false << false << false << false << S << false << true << K;
    QTest::newRow("schedule, existing") << 9 << 1 << false << false << false << true << S << false << true << D;
}

void TestWindow::toolbarTable()
{
    QFETCH(int, tab);
    QFETCH(int, appMode);
    QFETCH(bool, order);
    QFETCH(bool, radar);
    QFETCH(bool, cars);
    QFETCH(bool, scheduled);
    // The decision is taken from the tab and a context alone, with no window built. The braces
    // give the context in the order of the columns above.
    const nav::ToolbarState s = nav::DecideToolbar(tab, {appMode, order, radar, cars, scheduled});
    QTEST(s.left, "left");
    QTEST(s.centreVisible, "centre");
    QTEST(s.rightVisible, "rightShown");
    QTEST(s.right, "right");
}

void TestWindow::menuVisibility_data()
{
    // Only the first dispatch's email address varies: absent, only spaces, or two addresses joined
    // by a semicolon.
    QTest::addColumn<QString>("complaint");
    QTest::addColumn<bool>("complaintShown");

    QTest::newRow("no complaint address") << QString() << false;
    QTest::newRow("blank complaint address") << QStringLiteral("  ") << false;
    QTest::newRow("complaint address") << QStringLiteral("a@nuvo.ro;b@nuvo.ro") << true;
}

void TestWindow::menuVisibility()
{
    QFETCH(QString, complaint);
    Fixture f;
    f.config.dispatches[0].email = complaint;
    f.open();
    f.click("RTButon1"); // the menu, recomputed as it opens
    // The menu may still be coming in when the click returns, so its visibility is polled. The x
    // of 0 shows that it ends at the left edge.
    QTRY_VERIFY_WITH_TIMEOUT(f.child<QWidget>("MeniuPrincipal")->isVisible(), 2000);
    QCOMPARE(f.child<QWidget>("MeniuPrincipal")->x(), 0);
    QTEST(!f.child<QWidget>("MLabel7")->isHidden(), "complaintShown");
    QVERIFY(f.child<QWidget>("MLabel8")->isHidden());  // no scheduled order
    QVERIFY(!f.child<QWidget>("MLabel3")->isHidden()); // browsing the map
    QVERIFY(!f.child<QWidget>("MLabel5")->isHidden());
    // The menu stays at most 320 pixels wide inside the 480-pixel window.
    QVERIFY(f.child<QWidget>("MeniuPrincipal")->width() <= 320);

    // Outside browsing the saved-address item goes; nothing else depends on the mode.
    nav::MenuContext context;
    // Visibility is asked of the navigator directly with a context. In mode 2, item 3 is hidden.
    // Item 8 shows once a scheduled order exists.
    context.appMode = 2;
    QVERIFY(!nav::MenuItemVisible(3, context));
    context.scheduledOrderExists = true;
    QVERIFY(nav::MenuItemVisible(8, context));
}

void TestWindow::leftRightButtonsAndBackKey()
{
    Fixture f;
    TTaxiClient &w = f.open();
    QCOMPARE(w.currentTab(), 0);
    // On the map while browsing, the left button shows the menu picture, as in the first toolbar
    // row.
    QCOMPARE(f.image("RTButon1"), QStringLiteral("Meniu"));

    // Left button and the back key open and close the menu.
    f.click("RTButon1");
    QVERIFY(f.child<QWidget>("MeniuPrincipal")->isVisible());
    f.escape();
    QVERIFY(!f.child<QWidget>("MeniuPrincipal")->isVisible());
    QVERIFY(openBoxes().isEmpty()); // closing the menu asks nothing

    // Right button on the map: the saved addresses, with only the way back.
    f.click("RTButon3");
    QCOMPARE(w.currentTab(), int(nav::TabAddressList));
    QCOMPARE(f.image("RTButon1"), QStringLiteral("Stanga"));
    // On the address list these map buttons are hidden, so the left button is the only way back.
    QVERIFY(f.child<QWidget>("LTButon3")->isHidden());
    QVERIFY(f.child<QWidget>("LTButon2")->isHidden());
    f.click("RTButon1");
    QCOMPARE(w.currentTab(), 0);
    QVERIFY(!f.child<QWidget>("LTButon3")->isHidden());

    // A menu item closes the menu and opens its screen; back returns without saving.
    f.click("RTButon1");
    f.click("MLabel1");
    QVERIFY(!f.child<QWidget>("MeniuPrincipal")->isVisible());
    QCOMPARE(w.currentTab(), int(nav::TabSettings));
    QCOMPARE(f.image("RTButon3"), QStringLiteral("CheckBlack"));
    f.child<QRadioButton>("COptiune5")->setChecked(true);
    f.escape();
    QCOMPARE(w.currentTab(), 0);
    // The settings file is read again from disk: the language picked with COptiune5 was not
    // written, because the back key leaves without saving.
    QCOMPARE(SettingsStore(f.paths.cityDataDir).read(QStringLiteral("EN")).language, int(English));
    QVERIFY(f.child<QRadioButton>("COptiune6")->isChecked()); // the edit was discarded

    // Back on the map while browsing asks to close; No keeps everything running.
    f.escape();
    // The close question appears after the key is handled, so its text is polled.
    QTRY_COMPARE_WITH_TIMEOUT(boxText(), GetTranslate(English, texts::CloseQuestion), 2000);
    answerAll(QMessageBox::No);
    QVERIFY(w.isVisible());
    QVERIFY(w.services().session().state().AppRunning);
    // Yes closes the window and lets the workers go.
    f.escape();
    QTRY_VERIFY_WITH_TIMEOUT(!openBoxes().isEmpty(), 2000);
    answerAll(QMessageBox::Yes);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 3000);
    // AppRunning was still set after No and is cleared only once Yes closes the window.
    QVERIFY(!w.services().session().state().AppRunning);
    QVERIFY(w.closeConfirmed());
}

void TestWindow::personalDataValidation_data()
{
    // message is the expected box text and is empty when the save should succeed. storedPhone is
    // the phone as written to the file and is checked only on success.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<QString>("storedPhone");

    const QString nameMsg = GetTranslate(English, texts::NameTooShort);
    const QString phoneMsg = GetTranslate(English, texts::IncorrectPhone);
    const QString mailMsg = GetTranslate(English, texts::IncorrectEmail);
    // A two-letter name is refused with the name message.
    QTest::newRow("short name") << "Al"
                                << "0722123456"
                                << "" << nameMsg << "";
    // A leading plus is stored as 00: +40722123456 is written as 0040722123456.
    QTest::newRow("leading plus becomes 00") << "Ana"
                                             << "+40722123456"
                                             << ""
                                             << ""
                                             << "0040722123456";
    // A plus anywhere but first is kept as typed.
    QTest::newRow("inner plus stays") << "Ana"
                                      << "07+22123456"
                                      << ""
                                      << ""
                                      << "07+22123456";
    // Two or nine digits, three characters with a letter, and an empty phone are all refused with
    // the phone message. The ten-digit numbers, and the eleven characters with a dash below, are
    // accepted.
    QTest::newRow("two digits") << "Ana"
                                << "12"
                                << "" << phoneMsg << "";
    QTest::newRow("nine digits") << "Ana"
                                 << "072212345"
                                 << "" << phoneMsg << "";
    QTest::newRow("three with a letter") << "Ana"
                                         << "12a"
                                         << "" << phoneMsg << "";
    QTest::newRow("empty phone") << "Ana"
                                 << ""
                                 << "" << phoneMsg << "";
    QTest::newRow("eleven with a dash") << "Ana"
                                        << "0722-123456"
                                        << ""
                                        << ""
                                        << "0722-123456";
    QTest::newRow("dot before at") << "Ana"
                                   << "0722123456"
                                   << "ana.pop@mail" << mailMsg << "";
    QTest::newRow("no at") << "Ana"
                           << "0722123456"
                           << "ana.mail.ro" << mailMsg << "";
    QTest::newRow("dot after at") << "Ana"
                                  << "0722123456"
                                  << "ana@mail.ro"
                                  << ""
                                  << "0722123456";
}

void TestWindow::personalDataValidation()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, mail);
    QFETCH(QString, message);
    // The stored personal data fails the checks but the agreement is given, so start-up stops on
    // the personal-data screen.
    Fixture f(false, true);
    TTaxiClient &w = f.open();
    QCOMPARE(w.currentTab(), int(nav::TabPersonal)); // start-up stopped for the data
    f.child<QLineEdit>("EdPers1")->setText(name);
    f.child<QLineEdit>("EdPers2")->setText(phone);
    f.child<QLineEdit>("EdPers3")->setText(mail);
    f.click("RTButon3");
    // The file is read right after the click. In the refused rows it must still hold no name.
    const PersonalData stored = PersonalStore(f.paths.cityDataDir).read();
    if (!message.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(boxText(), message, 2000);
        QCOMPARE(w.currentTab(), int(nav::TabPersonal));
        QVERIFY(stored.name.isEmpty()); // nothing written
        // The back key re-reads the stored (invalid) data and refuses to leave as well.
        answerAll(QMessageBox::Ok);
        f.escape();
        // Whichever field failed in this row, the back key re-checks the stored data and brings
        // the name message, the message that data fails on.
        QTRY_COMPARE_WITH_TIMEOUT(boxText(), GetTranslate(English, texts::NameTooShort), 2000);
        QCOMPARE(w.currentTab(), int(nav::TabPersonal));
        return;
    }
    QVERIFY(openBoxes().isEmpty());
    QCOMPARE(w.currentTab(), 0);
    QCOMPARE(stored.name, name);
    // On success the phone is compared in its stored form, after the leading plus has been
    // rewritten.
    QTEST(stored.phone, "storedPhone");
    // Start-up resumes: the next pass reads the saved data and enables the network.
    QTRY_VERIFY_WITH_TIMEOUT(f.services->session().state().NetworkEnabled, 3000);
}

void TestWindow::startupStopsWithoutPersonalDataOrAgreement()
{
    {
        // Neither: the personal-data screen and the privacy question.
        Fixture f(false, false);
        TTaxiClient &w = f.open();
        QCOMPARE(w.currentTab(), int(nav::TabPersonal));
        // The privacy question comes up after the window opens, so its appearance is polled.
        QTRY_VERIFY_WITH_TIMEOUT(!openBoxes().isEmpty(), 2000);
        QCOMPARE(boxText(), PoliticaSecuritateText(English));
        // Until the agreement is given, the session does not enable the network.
        QVERIFY(!f.services->session().state().NetworkEnabled);
        // Without the agreement the buttons only ask again.
        answerAll(QMessageBox::No);
        f.click("RTButon3");
        // Saving without the agreement brings exactly one box, the same question, in place of the
        // data checks.
        QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 2000);
        QCOMPARE(boxText(), PoliticaSecuritateText(English));
        answerAll(QMessageBox::Yes);
        // Yes records the agreement, but the screen stays because the stored data is still
        // invalid.
        QVERIFY(SettingsStore(f.paths.cityDataDir).readAgreement());
        QCOMPARE(w.currentTab(), int(nav::TabPersonal));
    }
    {
        // Valid data, no agreement: the question on the map; No leaves it unconnected.
        Fixture f(true, false);
        TTaxiClient &w = f.open();
        QCOMPARE(w.currentTab(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(boxText(), PoliticaSecuritateText(English), 2000);
        answerAll(QMessageBox::No);
        QVERIFY(!SettingsStore(f.paths.cityDataDir).readAgreement());
        // No keeps the agreement unrecorded. The network is enabled because the data is valid, but
        // no connection is started.
        QVERIFY(!w.isConnecting());
        QVERIFY(f.services->session().state().NetworkEnabled);
    }
}

void TestWindow::startupWithoutInternetWarnsOnFourthAttempt()
{
    Fixture f;
    TTaxiClient &w = f.open(); // first attempt ran with the probe failing
    auto *info = f.child<QLabel>("LInfo");
    // The probe keeps failing. Passes 2 and 3 show no warning, and the info text is the failure
    // message so that an early warning is seen.
    for (int attempt = 2; attempt <= 3; ++attempt) {
        QVERIFY(!w.services().session().state().InternetState.ExistInternet);
        w.startSequence().TMStartTimer();
        QVERIFY2(f.child<QWidget>("LayoutInfo")->isHidden(), qPrintable(info->text()));
    }
    // The fourth pass, counting the one made while opening, shows the no-internet warning and
    // still does not connect.
    w.startSequence().TMStartTimer();
    QVERIFY(!f.child<QWidget>("LayoutInfo")->isHidden());
    QCOMPARE(info->text(), QStringLiteral("No internet connection!"));
    QVERIFY(!w.isConnecting());
    QVERIFY(!w.services().session().state().InternetOk);

    // Once the probe reports the internet, the warning goes, connecting begins and the
    // passenger is invited to move the map.
    SessionTestProbe::state(w.services().session()).InternetState.ExistInternet = true;
    // One more pass after the probe reports the internet replaces the warning with the invitation
    // to move the map and starts connecting.
    w.startSequence().TMStartTimer();
    QCOMPARE(info->text(), QStringLiteral("Move the map to fix your location"));
    QVERIFY(w.isConnecting());
    QVERIFY(w.services().session().state().InternetOk);
}

void TestWindow::languageSwitchRecaptionsAtOnce()
{
    Fixture f;
    TTaxiClient &w = f.open();
    QCOMPARE(f.child<QAbstractButton>("MLabel1")->text(), QStringLiteral("Settings"));
    QCOMPARE(f.child<QLabel>("CButon1")->text(), QStringLiteral("I fixed my location"));
    // Item 1 opens settings and option 5 is Romanian. Saving returns to the map with the new
    // language applied and written.
    w.navigator().MenuItemClick(1);
    f.child<QRadioButton>("COptiune5")->setChecked(true);
    f.click("RTButon3");
    QCOMPARE(w.currentTab(), 0);
    QCOMPARE(w.language(), int(Romanian));
    QCOMPARE(SettingsStore(f.paths.cityDataDir).read(QStringLiteral("EN")).language, int(Romanian));
    // Captions built before the switch, on the menu, the personal screen and the map, change
    // without the screens being rebuilt.
    QCOMPARE(f.child<QAbstractButton>("MLabel1")->text(), QStringLiteral("Setări"));
    QCOMPARE(f.child<QLabel>("LbPers1")->text(), QStringLiteral("Nume (*)"));
    QCOMPARE(f.child<QLabel>("CButon1")->text(), QStringLiteral("Am ales locația mea"));
    QCOMPARE(f.child<QAbstractButton>("COptiune6")->text(), QStringLiteral("Engleză"));
    // Messages follow at once too.
    w.navigator().MenuItemClick(8);
    // Item 8 with no scheduled order brings a box, already in Romanian.
    QTRY_COMPARE_WITH_TIMEOUT(boxText(), QStringLiteral("Nicio comandă programată!"), 2000);
    // Boxes queue: a second one does not replace the first, and the window goes on meanwhile.
    w.navigator().MenuItemClick(12);
    QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 2, 2000);
    QStringList texts;
    for (QMessageBox *box : openBoxes())
        texts << box->text();
    QVERIFY(texts.contains(DespreText(Romanian)));
    w.navigator().MenuItemClick(1);
    QCOMPARE(w.currentTab(), int(nav::TabSettings));
}

void TestWindow::callScreenRowsAndDialing()
{
    Fixture f;
    f.config.dispatches[0].fullName = QStringLiteral("NUVO TAXI");
    f.config.dispatches[0].phone = QStringLiteral("0268 945 945");
    f.config.dispatches[1].fullName = QStringLiteral("TIRA TAXI");
    f.config.dispatches[1].phone = QStringLiteral("*9400");
    f.config.dispatches[2].fullName = QStringLiteral("ONLY A NAME");
    f.config.dispatches[2].host.clear();
    // The 640-pixel window leaves a 590-pixel screen area under the toolbar, the height the row
    // positions below are laid out in.
    TTaxiClient &w = f.open(QSize(320, 640)); // a screen area 590 high below the tool bar
    QCOMPARE(w.centralWidget()->size(), QSize(320, 640));
    w.navigator().MenuItemClick(5);
    QCOMPARE(w.currentTab(), int(nav::TabCall));
    QVERIFY(f.child<QWidget>("LTButon3")->isHidden());

    // Three entries: the third has a name but no number.
    QCOMPARE(f.child<QWidget>("LCall1")->geometry(), QRect(10, 82, 300, 50));
    QVERIFY(f.child<QWidget>("LCall4")->isHidden());
    // A row's caption is the name over the number, with the number as configured.
    QCOMPARE(f.child<QLabel>("CCall2")->text(), QStringLiteral("TIRA TAXI\n*9400"));
    f.click("LCall1");
    f.click("LCall3"); // no digits: no call
    // Only the first row opened a link, and the spaces of "0268 945 945" are dropped from the tel:
    // URL.
    QCOMPARE(f.opened, QList<QUrl>{QUrl(QStringLiteral("tel:0268945945"))});

    // Two entries on 590: rows at 110 and 369, both 50 high.
    Fixture g;
    g.config.dispatches[0].fullName = QStringLiteral("NUVO TAXI");
    g.config.dispatches[0].phone = QStringLiteral("0268945945");
    g.config.dispatches[1].fullName = QStringLiteral("TIRA TAXI");
    g.config.dispatches[1].phone = QStringLiteral("0740123456");
    // The dispatches after the second are reset to defaults, so only two entries remain.
    for (int i = 2; i < app::MaxDispatches; ++i)
        g.config.dispatches[std::size_t(i)] = DispatchConfig{};
    TTaxiClient &v = g.open(QSize(320, 640));
    v.navigator().MenuItemClick(5);
    // With two entries on 590 pixels the rows move apart: the first lies at 110 rather than 82,
    // and the second at 369.
    QCOMPARE(g.child<QWidget>("LCall1")->geometry(), QRect(10, 110, 300, 50));
    QCOMPARE(g.child<QWidget>("LCall2")->geometry(), QRect(10, 369, 300, 50));
    QVERIFY(g.child<QWidget>("LCall3")->isHidden());
    // Back returns to the map.
    g.escape();
    QCOMPARE(v.currentTab(), 0);
}

void TestWindow::complaintMail()
{
    Fixture f;
    f.config.dispatches[0].email = QStringLiteral("a@nuvo.ro;b@nuvo.ro");
    // The stored name holds a space, an ampersand and a question mark. Unencoded, these would end
    // or split a field of the mail link's query.
    PersonalStore(f.paths.cityDataDir).write({QStringLiteral("Ana & Co?"), QStringLiteral("0722123456"), {}, {}});
    TTaxiClient &w = f.open();
    w.navigator().MenuItemClick(7);
    // f.opened holds the URLs the window asked to open. The complaint item added one.
    QCOMPARE(f.opened.size(), 1);
    const QUrl url = f.opened.first();
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    // Both addresses stay together, with their semicolon, in the mailto path.
    QCOMPARE(url.path(), QStringLiteral("a@nuvo.ro;b@nuvo.ro"));
    const QString query = url.query(QUrl::FullyEncoded);
    QVERIFY2(query.startsWith(QStringLiteral("subject=Complain&body=")), qPrintable(query));
    // FullyEncoded shows the query as sent. Because the name appears as %20, %26 and %3F, it stays
    // inside the body field.
    QVERIFY2(query.contains(QStringLiteral("Ana%20%26%20Co%3F")), qPrintable(query)); // no injected field
    // During an order the item only closes the menu.
    w.services().session().setHoldsOrder(1, true);
    w.navigator().MenuItemClick(7);
    QCOMPARE(f.opened.size(), 1);
}

void TestWindow::transitionsRunAndMayBeInterrupted()
{
    Fixture f;
    TTaxiClient &w = f.open();
    w.setAnimationTimes(AnimationTimes{}); // the real durations
    QWidget *settings = f.child<QWidget>("TabSetari");
    w.navigator().MenuItemClick(1);
    // Read right after the item is chosen: a positive x shows that the screen starts to the right
    // and slides in.
    QVERIFY(settings->x() > 0); // slides in from the right
    QTRY_COMPARE_WITH_TIMEOUT(settings->pos(), QPoint(0, 0), 2000);

    // Screens and the menu changed again before their slides end still come to rest.
    auto *menu = f.child<QWidget>("MeniuPrincipal");
    // Each round goes back, opens item 2, goes back, and then opens, closes and reopens the menu,
    // each step possibly before the previous slide ends. The rounds end with the menu open over
    // the map.
    for (int round = 0; round < 3; ++round) {
        f.escape();
        w.navigator().MenuItemClick(2);
        f.escape();
        f.click("RTButon1");
        f.escape();
        f.click("RTButon1");
    }
    QCOMPARE(w.currentTab(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(menu->x(), 0, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(f.child<QWidget>("TabHarta")->pos(), QPoint(0, 0), 2000);
    f.escape();
    QVERIFY(!menu->isVisible());
}

void TestWindow::draggingTheMapFixesThePickupPoint()
{
    Fixture f;
    TTaxiClient &w = f.open();
    // The session is told the internet is there, as the zoom buttons below need it.
    setOnline(w, true);
    const location::PickupPoint &pickup = w.services().pickup();
    QWidget *map = w.mapScreen()->mapWidget();
    {
        // A dispatch reported cars near the centre.
        const map::GeoPoint c = w.mapScreen()->mapWidget()->Center();
        QString list;
        // Three cars, numbered 100 to 102, lie 0.001 degrees of latitude apart starting at the
        // centre. Each entry gives its coordinates with 8 decimals.
        for (int i = 0; i < 3; ++i)
            list += QStringLiteral("10%1,%2,%3,1|").arg(i).arg(c.lat + 0.001 * i, 0, 'f', 8).arg(c.lon, 0, 'f', 8);
        QSignalSpy applied(&w.services().fleet(), &fleet::FleetModel::listApplied);
        w.services().fleet().applyCarList(1, list);
        // wait returns false if the signal came before it was called, so an emission the spy
        // already holds also counts.
        QVERIFY(applied.wait(5000) || !applied.isEmpty());
    }
    const double startLat = pickup.lat();
    const QPoint from = map->rect().center();

    // A move of up to 5 pixels is no drag.
    QTest::mousePress(map, Qt::LeftButton, {}, from);
    // 3 pixels across and 2 down stays within the 5 pixels allowed, so the pickup point is
    // unchanged.
    QTest::mouseMove(map, from + QPoint(3, 2));
    QTest::mouseRelease(map, Qt::LeftButton, {}, from + QPoint(3, 2));
    QCOMPARE(pickup.lat(), startLat);

    QTest::mousePress(map, Qt::LeftButton, {}, from);
    // Eight moves of 10 pixels each, 80 in all. The crosshair changes picture while the drag lasts
    // and changes back on release.
    for (int step = 1; step <= 8; ++step)
        QTest::mouseMove(map, from + QPoint(0, 10 * step));
    QCOMPARE(w.mapScreen()->crosshairImage(), QStringLiteral("Clepsidra"));
    QTest::mouseRelease(map, Qt::LeftButton, {}, from + QPoint(0, 80));

    // The pickup point is the map centre, north of where it was (the map moved down).
    const map::GeoPoint centre = w.mapScreen()->mapWidget()->Center();
    QCOMPARE(pickup.lat(), centre.lat);
    // Dragging the map down brings land from the north to the centre, so the latitude grows.
    QVERIFY(pickup.lat() > startLat);
    QCOMPARE(w.mapScreen()->crosshairImage(), QStringLiteral("Client"));
    // The bottom block returns and the free-car count is shown.
    QTRY_VERIFY_WITH_TIMEOUT(w.mapScreen()->infoShown(), 2000);
    QVERIFY(w.mapScreen()->infoText().endsWith(QLatin1String(" available TAXIs (1000 m)")));

    // Zooming keeps the pickup point in the centre; arrow keys move it with the map.
    map::MapWidget *mapWidget = w.mapScreen()->mapWidget();
    // Zooming out by one level keeps the pickup point exactly on the centre's latitude.
    mapWidget->SetZoom(mapWidget->Zoom() - 1);
    QCOMPARE(mapWidget->Center().lat, pickup.lat());
    const double beforeKey = pickup.lon();
    mapWidget->setFocus();
    // The right arrow moves the map so that the centre's longitude grows, and the pickup point
    // follows it.
    QTest::keyClick(mapWidget, Qt::Key_Right);
    QVERIFY(pickup.lon() > beforeKey);
    QCOMPARE(pickup.lon(), mapWidget->Center().lon);

    // Zoom buttons act only while the internet is there.
    const int zoom = mapWidget->Zoom();
    // Offline, RTButon6 leaves the zoom unchanged. Online it adds one level, and RTButon4 takes it
    // back.
    setOnline(w, false);
    f.click("RTButon6");
    QCOMPARE(mapWidget->Zoom(), zoom);
    setOnline(w, true);
    f.click("RTButon6");
    QCOMPARE(mapWidget->Zoom(), zoom + 1);
    f.click("RTButon4");
    QCOMPARE(mapWidget->Zoom(), zoom);
}

void TestWindow::settingsMapRowChoosesTheProvider()
{
    Fixture f;
    TTaxiClient &w = f.open();
    const fleet::MapProviderState &provider = w.services().mapProvider();
    auto *row = f.child<QWidget>("ChangeMap");
    auto *label = f.child<QLabel>("LabelMap");
    // Before any key message the row is hidden.
    QVERIFY(row->isHidden()); // an imposed or missing code gives no choice

    // The dispatch hands out HERE keys and lets the passenger choose.
    w.services().session().OnNetClientReceive(
        1, msg::RefreshMapKey(QStringLiteral("id"), QStringLiteral("code"), QString()) +
               msg::RefreshMapDef(QStringLiteral("1")));
    QCOMPARE(provider.code(), QStringLiteral("1"));
    QVERIFY(!row->isHidden());
    QCOMPARE(label->text(), QStringLiteral("OSM"));

    w.navigator().MenuItemClick(1); // settings
    f.click("ChangeMapOption");
    // The option is ignored while the session has no internet, and taken once it has.
    QCOMPARE(label->text(), QStringLiteral("OSM")); // no internet: no change
    setOnline(w, true);
    f.click("ChangeMapOption");
    QCOMPARE(label->text(), QStringLiteral("HERE"));
    f.click("RTButon3"); // save
    // Saving sets the provider code to 2 and writes it to DefaultMap.dba in the city folder.
    QCOMPARE(provider.code(), QStringLiteral("2"));
    QCOMPARE(CitireFisier(f.paths.cityFile(QStringLiteral("DefaultMap.dba"))), QStringLiteral("[1]2[2]"));
    QCOMPARE(label->text(), QStringLiteral("HERE"));
}

void TestWindow::carTapOpensTheCallout()
{
    Fixture f;
    TTaxiClient &w = f.open();
    map::MapWidget *mapWidget = w.mapScreen()->mapWidget();
    const map::GeoPoint centre = mapWidget->Center();
    // The session stores a list and hands it to the fleet model.
    const QString list = QStringLiteral("101,%1,%2,1|").arg(centre.lat + 0.001, 0, 'f', 8).arg(centre.lon, 0, 'f', 8);
    QSignalSpy applied(&w.services().fleet(), &fleet::FleetModel::listApplied);
    // The message holds the count and the list between its markers. The session keeps the list
    // text for dispatch 1 and hands it to the fleet model.
    w.services().session().OnNetClientReceive(1,
                                              QStringLiteral("^C_NumarMasini[1]1[2]") + list + QStringLiteral("[3]^E"));
    QCOMPARE(w.services().session().state().TcpCon[1].sxCarsData, list);
    QVERIFY(applied.wait(5000) || !applied.isEmpty());
    // A negative result would mean no marker exists for car 101 of that dispatch.
    const int id = w.fleet().MarkerExists(QStringLiteral("101"), QStringLiteral("NUVO"));
    QVERIFY(id >= 0);

    // Emitting MarkerClick directly acts as a tap on the car's marker.
    Q_EMIT mapWidget->MarkerClick(id);
    auto *callout = f.child<QWidget>("CalloutInfo");
    QVERIFY(callout->isVisible());
    QCOMPARE(f.child<QLabel>("LabelName")->text(), QStringLiteral("NUVO 101"));
    QCOMPARE(f.child<QAbstractButton>("ButonAddDelFavorite")->text(), QStringLiteral("Add to favorite list"));
    QCOMPARE(f.child<QAbstractButton>("ButonRuta")->text(), QStringLiteral("Show the route"));
    QVERIFY(f.child<QWidget>("CheckAllFavorite")->isHidden());
    // The callout stays at most 350 pixels wide inside the 480-pixel window.
    QVERIFY(callout->width() <= 350);

    // The back key closes the callout first, and only the callout.
    f.escape();
    QVERIFY(!callout->isVisible());
    QCOMPARE(w.currentTab(), 0);

    // A right click or the space bar on the map asks for the car filter.
    QSignalSpy filter(&w.mapController(), &MapController::filterRequested);
    // The right click away from the centre and the space key each ask for the filter once, two
    // requests in all.
    QTest::mouseClick(mapWidget, Qt::RightButton, {}, mapWidget->rect().center() + QPoint(60, -60));
    mapWidget->setFocus();
    QTest::keyClick(mapWidget, Qt::Key_Space);
    QCOMPARE(filter.count(), 2);
}

void TestWindow::locationCircle()
{
    Fixture f;
    TTaxiClient &w = f.open();
    map::MapWidget *mapWidget = w.mapScreen()->mapWidget();
    // The test expects this pixel, 40 pixels right of and below the centre, to lie inside the
    // circle drawn around a device position at the centre.
    const QPoint probe = mapWidget->rect().center() + QPoint(40, 40);
    auto blueish = [&] {
        const QColor c = mapWidget->grab().toImage().pixelColor(probe);
        // The pixel counts as blueish when its blue exceeds its red by more than 10.
        return c.blue() > c.red() + 10;
    };
    QVERIFY(!blueish()); // the blank map colour

    const map::GeoPoint centre = mapWidget->Center();
    // The device position is put at the map centre, and the repaint then shows the circle.
    w.services().device().update(centre.lat, centre.lon, 200);
    mapWidget->update();
    QVERIFY(blueish());
    // Preparing an order takes the map out of browsing, and the circle goes.
    w.services().orders().prepareOrder(); // only while browsing
    mapWidget->update();
    QVERIFY(!blueish());
}

void TestWindow::pointTapFixesThePickupPoint()
{
    Fixture f;
    TTaxiClient &w = f.open();
    map::MapWidget *mapWidget = w.mapScreen()->mapWidget();
    mapWidget->SetZoom(14);
    const map::GeoPoint centre = mapWidget->Center();
    const int id = mapWidget->AddPoint(centre.lat + 0.002, centre.lon + 0.002, Qt::red);
    mapWidget->AddLine({centre, {centre.lat + 0.01, centre.lon}}, Qt::blue, 4, 1);
    // Tapping the point centres the map and the pickup point on it, zooms from 14 to 16, and
    // removes every point and line.
    Q_EMIT mapWidget->PointClick(id);
    QCOMPARE(mapWidget->Center().lat, centre.lat + 0.002);
    QCOMPARE(w.services().fleet().pickupLat(), centre.lat + 0.002);
    QCOMPARE(mapWidget->Zoom(), 16);
    QCOMPARE(mapWidget->PointCount(), 0);
    QCOMPARE(mapWidget->LineCount(), 0);
}

void TestWindow::internetVerdictSwitchesTheTileCache()
{
    Fixture f;
    TTaxiClient &w = f.open();
    DispatchSession &session = w.services().session();
    SessionState &records = SessionTestProbe::state(session);
    map::MapWidget *mapWidget = w.mapScreen()->mapWidget();
    auto pass = [&](bool online) {
        records.InternetState.ExistInternet = online;
        records.LastConnectivityCheck = 0; // the verdict is due at this pass
        session.DoTimer();
    };
    // Tiles come only from the cache until an online verdict arrives.
    QVERIFY(mapWidget->Tiles().CacheOnly()); // until the probe finds the internet
    pass(true);
    QVERIFY(!mapWidget->Tiles().CacheOnly());
    QVERIFY(session.state().InternetOk);
    pass(false);
    QVERIFY(mapWidget->Tiles().CacheOnly());
    // An offline verdict returns to cache-only tiles and shows the no-internet text in the info
    // label.
    QCOMPARE(f.child<QLabel>("LInfo")->text(), GetTranslate(English, texts::NoInternet));
    // Off the map screen the verdict waits.
    w.navigator().MenuItemClick(1);
    pass(true);
    QVERIFY(mapWidget->Tiles().CacheOnly());
}

void TestWindow::publicServicesShareOneAgent()
{
    // One loopback server plays every public service and the host of the reachability probe.
    TileServer server;
    QVERIFY(server.Listen());
    const QByteArray port = QByteArray::number(server.Port());
    QByteArray deployment = "[Client]\nProbeHost=127.0.0.1\nProbePort=PORT\n"
                            "ContactUrl=https://taxi.example.org/contact\n"
                            "[Services]\nPhoton=BASE/photon/\nNominatim=BASE/nominatim/\nOsrmNearest=BASE/osrm/\n"
                            "ArcGis=BASE/arcgis/\nOsrmRoute=BASE/osrm/\nYours=BASE/yours/\nIpApi=BASE/json\n"
                            "TilesOsm=BASE/{z}/{x}/{y}.png\n";
    // BASE and PORT in the text are replaced by the loopback server's address and port before the
    // text is parsed.
    deployment.replace("BASE", QByteArray("http://127.0.0.1:" + port)).replace("PORT", port);
    QStringList problems;
    const DeploymentConfig config = ParseDeploymentConfig(deployment, QStringLiteral("test.ini"), &problems);
    // Any complaint from the parser fails the test and is shown in the message.
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    Fixture f;
    f.config = config;
    f.open(QSize(480, 640), 500); // the start passes repeat until the probe has found the server

    // Once the probe has found the server the map asks for its tiles (at its next paint); the start
    // has asked for the IP position.
    map::MapWidget *mapWidget = f.window->mapScreen()->mapWidget();
    // The probe needs several start passes to find the server, so up to 20 seconds are allowed.
    QTRY_VERIFY_WITH_TIMEOUT(!mapWidget->Tiles().CacheOnly(), 20000);
    mapWidget->update();
    auto asked = [&server](const QByteArray &suffix) {
        const QByteArrayList &paths = server.Paths();
        return std::any_of(paths.begin(), paths.end(), [&](const QByteArray &p) { return p.endsWith(suffix); });
    };
    // A path ending in .png is a tile request, and one ending in /json is the IP position request.
    QTRY_VERIFY_WITH_TIMEOUT(asked(".png") && asked("/json"), 10000);
    const QByteArray agent = "RavocabTaxi/" + app::AppVersion.toUtf8() + " (+https://taxi.example.org/contact)";
    // The server recorded as many agents as paths, so every request carried one. Each agent must
    // be the application's name and version followed by the configured contact URL in parentheses.
    QCOMPARE(server.UserAgents().size(), server.Paths().size());
    for (const QByteArray &sent : server.UserAgents())
        QCOMPARE(sent, agent);
}

void TestWindow::carCounterAndSuspension()
{
    Fixture f;
    TTaxiClient &w = f.open();
    auto *counter = f.child<QLabel>("Numartaxi");
    // The counter stays hidden until a car list arrives.
    QVERIFY(counter->isHidden());
    const map::GeoPoint c = w.mapScreen()->mapWidget()->Center();
    QString list;
    // Four cars, numbered 200 to 203, lie 0.001 degrees of latitude apart from the centre.
    for (int i = 0; i < 4; ++i)
        list += QStringLiteral("20%1,%2,%3,1|").arg(i).arg(c.lat + 0.001 * i, 0, 'f', 8).arg(c.lon, 0, 'f', 8);
    QSignalSpy applied(&w.services().fleet(), &fleet::FleetModel::listApplied);
    w.services().session().OnNetClientReceive(1,
                                              QStringLiteral("^C_NumarMasini[1]4[2]") + list + QStringLiteral("[3]^E"));
    QVERIFY(applied.wait(5000) || !applied.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!counter->isHidden(), 2000);
    // The counter shows the number of cars in the list, 4.
    QCOMPARE(counter->text(), QStringLiteral("4"));
    const int marker = w.fleet().MarkerExists(QStringLiteral("200"), QStringLiteral("NUVO"));
    QVERIFY(w.mapScreen()->mapWidget()->Marker(marker)->visible);

    // Connections suspended in the background: the fleet is out of date, so it goes.
    w.services().session().SuspendConnection(false);
    QVERIFY(counter->isHidden());
    QVERIFY(!w.mapScreen()->mapWidget()->Marker(marker)->visible);
}

void TestWindow::failedSavesKeepThePreviousState_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    // Each row names a screen, the file it saves and the message expected when saving fails.
    QTest::newRow("settings") << int(nav::TabSettings) << SettingsFileName
                              << GetTranslate(English, texts::SettingsNotSaved);
    QTest::newRow("personal data") << int(nav::TabPersonal) << PersonalFileName
                                   << GetTranslate(English, texts::PersonalNotSaved);
}

void TestWindow::failedSavesKeepThePreviousState()
{
    // The file cannot be replaced (a folder stands in its place): the passenger is told, stays
    // on the screen and the application keeps what it had.
    QFETCH(int, tab);
    QFETCH(QString, file);
    QFETCH(QString, message);
    Fixture f;
    TTaxiClient &w = f.open();
    // Item 1 opens settings and item 2 personal data, the two tabs of the rows.
    w.navigator().MenuItemClick(tab == nav::TabSettings ? 1 : 2);
    QCOMPARE(w.currentTab(), tab);
    const QString path = f.paths.cityFile(file);
    // The file exists after start-up, so it can be removed. A folder made at its path then makes
    // the rewrite fail.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    if (tab == nav::TabSettings)
        f.child<QRadioButton>("COptiune5")->setChecked(true); // Romanian
    else
        f.child<QLineEdit>("EdPers1")->setText(QStringLiteral("Maria Pop"));
    f.click("RTButon3");
    QTRY_COMPARE_WITH_TIMEOUT(boxText(), message, 2000);
    answerAll(QMessageBox::Ok);
    QCOMPARE(w.currentTab(), tab);
    // The language is still English and the stored name is still the one from start-up, so nothing
    // half-saved was taken into use.
    QCOMPARE(w.language(), int(English));
    QCOMPARE(w.services().personal().name, QStringLiteral("Ana Pop"));
    // In the personal-data row the failed save must not start connecting. In the settings row
    // connecting is not checked.
    QVERIFY(!w.isConnecting() || tab == nav::TabSettings);
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
