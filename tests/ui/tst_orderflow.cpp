// The order flow end to end: the real window against two real taxi-dispatch servers on loopback.

#include "../session/SessionTestProbe.h"
#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/TextHelpers.h"
#include "net/WorkerThread.h"
#include "orders/OrderRecords.h"
#include "ui/TaxiClient.h"
#include "ui/WindowNavigator.h"
#include "ui/frame/Navigation.h"
#include "ui/map/MapWidget.h"
#include "ui/screens/history/HistoryController.h"
#include "ui/screens/map/MapScreen.h"
#include "ui/screens/messages/MessagesController.h"
#include "ui/screens/order/OrderController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "ServerProcess.h"
#include "WindowTestHelpers.h"

using namespace taxi;
using namespace taxi::test;

namespace {

// Drives the real taxi window end to end. Each test starts taxi-dispatch processes on loopback
// where it needs them and builds a Client over a fresh temporary documents folder. It then clicks,
// types and waits until the session, order machine, history or message stores reach the expected
// state. Servers are checked through their logs or driven by commands, and every client is pointed
// at the listener m_probe for its reachability probe. PassPhrase is given both to the servers and,
// as an MD5 hex credential, to the clients. Tests without a server pass port 0 and work only on
// stored history and messages.
const QString PassPhrase = QStringLiteral("proba-comenzi");
// The pickup point is centred on the map and also stored in every history record the tests write.
constexpr double Lat = 45.64265;
constexpr double Lon = 25.58868;

// One taxi-dispatch process on free ports; its log is kept for the checks.
class Server : public test::ServerProcess
{
public:
    explicit Server(const QString &shortName)
        : m_shortName(shortName)
    {
    }
    // Speed is handed to the dispatch simulation: here 8 announces quickly, 0.5 much later, 0.3 in
    // about ten seconds, and 0.02 so slowly that the test drives the order by command.
    bool start(double speed)
    {
        const auto ports =
            ServerProcess::start(QStringLiteral(TAXI_DISPATCH_BIN),
                                 test::DispatchArguments(m_shortName, PassPhrase, speed), test::DispatchPortsPattern);
        // The first capture of the port pattern is the TCP port; without a match it reads as 0 and
        // start() returns false.
        tcp = quint16(ports.captured(1).toUInt());
        return ports.hasMatch();
    }
    quint16 tcp = 0;

private:
    QString m_shortName;
};

// A client over its own documents folder, pointed at the servers, with a probe that succeeds.
struct Client {
    // Refers to a folder owned by the test, which must outlive the Client; restartRecoversOrder
    // builds a second Client over the same folder to reuse its data.
    QTemporaryDir &dir;
    DataPaths paths;
    // Starts from the compiled-in deployment and is then pointed at loopback below.
    DeploymentConfig config = DeploymentConfig::compiledIn();
    std::unique_ptr<ClientServices> services;
    // Owned here so close() can destroy the window before the services it was built over.
    std::unique_ptr<TTaxiClient> window;

    Client(QTemporaryDir &docs, quint16 probePort, quint16 tcp1, quint16 tcp2)
        : dir(docs)
    {
        paths = DataPaths::resolve(dir.path(), app::CityName);
        (void)paths.create();
        config.probeHost = QStringLiteral("127.0.0.1");
        config.probePort = probePort;
        // Configuration slot i takes tcp1 or tcp2 and the MD5 hex of PassPhrase, the credential
        // the server was started with. The session counts slots from 1, so loggedIn(1) checks
        // tcp1. Port 0 is passed where a test runs no server for that slot.
        for (int i = 0; i < 2; ++i) {
            config.dispatches[std::size_t(i)].host = QStringLiteral("127.0.0.1");
            config.dispatches[std::size_t(i)].tcpPort = i == 0 ? tcp1 : tcp2;
            config.dispatches[std::size_t(i)].httpPort = 0;
            config.dispatches[std::size_t(i)].credential = Md5Hex(PassPhrase);
        }
        // Settings, agreement and personal data are on disk before open() builds the services; a
        // test may overwrite the settings in between, as listSearch and accessibleNames do.
        AppSettings settings;
        settings.language = LanguageEnglish;
        SettingsStore(paths.cityDataDir).write(settings);
        SettingsStore(paths.cityDataDir).writeAgreement(true);
        PersonalStore(paths.cityDataDir).write({QStringLiteral("Ana Pop"), QStringLiteral("0722123456"), {}, {}});
    }
    // Closing on scope exit tears down the window, services and workers at the end of each test.
    ~Client() { close(); }

    void open()
    {
        // Services come first because the window takes a reference to them.
        services = std::make_unique<ClientServices>(config, paths);
        window = std::make_unique<TTaxiClient>(*services);
        window->setAnimationTimes({0, 0, 0, 0});
        window->setStartIntervals(0, 500);
        window->resize(480, 720);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get(), 5000);
    }
    void close()
    {
        // Answers any message box still open with No before its window goes away.
        answerAll(QMessageBox::No);
        // Window before services, since the window holds a reference to them.
        window.reset();
        services.reset();
        (void)StopAllWorkers(5000);
    }
    // True once the session state shows sxProtocol for that connection slot, counted from 1.
    [[nodiscard]] bool loggedIn(int slot) const
    {
        return SessionTestProbe::state(services->session()).TcpCon[std::size_t(slot)].sxProtocol;
    }
    // Looks a widget up by object name; a missing name or a different type gives nullptr.
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }
};

} // namespace

class TestOrderFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void orderToTwoDispatches();
    void restartRecoversOrder();
    void handDrivenOrder();
    void historyScreen();
    void listSearch_data();
    void listSearch();
    void accessibleNames_data();
    void accessibleNames();

private:
    QTcpServer m_probe; // accepts the reachability probe
};

void TestOrderFlow::initTestCase()
{
    // Port 0 lets the system choose a free port; the listen backlog completes the probe's
    // connection without any accept here.
    QVERIFY(m_probe.listen(QHostAddress::LocalHost, 0));
}

void TestOrderFlow::orderToTwoDispatches()
{
    Server fast(QStringLiteral("NUVO"));
    Server slow(QStringLiteral("TIRA"));
    QVERIFY(fast.start(8));
    QVERIFY(slow.start(0.5)); // announces much later: the first dispatch wins
    QTemporaryDir docs;
    Client c(docs, m_probe.serverPort(), fast.tcp, slow.tcp);
    c.open();
    // Both dispatches must be logged in before ordering, so that the confirmation lists both of
    // them.
    QTRY_VERIFY_WITH_TIMEOUT(c.loggedIn(1) && c.loggedIn(2), 20000);

    // The passenger fixes the point and opens the order screen.
    c.window->mapScreen()->mapWidget()->SetCenter(Lat, Lon);
    // The first press fixes the pickup point (mode 2), and the second opens the order screen.
    c.window->mapScreen()->orderButton()->click();
    QCOMPARE(c.services->orders().appMode(), 2);
    c.window->mapScreen()->orderButton()->click();
    QCOMPARE(c.window->currentTab(), int(nav::TabOrder));
    c.child<QLineEdit>("EdCom1")->setText(QStringLiteral("Strada Lungă"));
    c.child<QLineEdit>("EdCom2")->setText(QStringLiteral("5"));
    c.child<QPushButton>("RComanda1")->click();
    // Sending asks for confirmation in a message box whose text ends with the dispatches the order
    // goes to.
    QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 5000);
    QVERIFY(openBoxes().first()->text().endsWith(QLatin1String("To: \rNUVO, TIRA")));
    answerAll(QMessageBox::Yes);
    // Confirming starts the order (mode 3) and returns to the map.
    QCOMPARE(c.services->orders().appMode(), 3);
    QCOMPARE(c.window->currentTab(), int(nav::TabMap));

    // The fast dispatch announces a car; the slow one is withdrawn; one history entry.
    QTRY_VERIFY_WITH_TIMEOUT(!c.services->orders().carId().isEmpty(), 15000);
    // Once the fast dispatch has a car, the order to the slow one is withdrawn, which the slow
    // server's log records.
    QTRY_VERIFY_WITH_TIMEOUT(slow.log().contains(QLatin1String("^C_RenuntareComanda[1]1[2]^E")), 10000);
    QCOMPARE(c.services->session().ExistaComandaActiva(), 1);
    QCOMPARE(c.services->history().count(), 1);
    // Field 102 of a history record holds car and dispatch, as 4-NUVO in historyScreen, so here it
    // ends with the dispatch that won.
    QVERIFY(TagField(102, c.services->history().record(1)).endsWith(QLatin1String("-NUVO")));

    // A message to the driver gets its answer into the inbox.
    QCOMPARE(c.services->messenger().send(QStringLiteral("I wait at the gate"), true),
             orders::Messenger::SendResult::Sent);
    // The inbox holds the sent message and the answer; record 2, the answer, has 3 in field 101,
    // the same value listSearch gives the reply naming car 17.
    QTRY_COMPARE_WITH_TIMEOUT(c.services->messenger().inbox().count(), 2, 15000);
    QCOMPARE(TagField(101, c.services->messenger().inbox().record(2)), QStringLiteral("3"));
    answerAll(QMessageBox::Ok);

    // The states arrive up to the end of the ride.
    QStringList seen;
    // Keeps each state once in the order seen, skipping repeats of the last one.
    connect(&c.services->orders(), &orders::OrderMachine::statusChanged, this, [&] {
        const QString s = c.services->orders().orderState();
        if (seen.isEmpty() || seen.last() != s)
            seen << s;
    });
    // Mode 1 ends the wait; by then the connection above has collected every state change.
    QTRY_COMPARE_WITH_TIMEOUT(c.services->orders().appMode(), 1, 30000);
    QVERIFY2(seen.contains(QStringLiteral("3")), qPrintable(seen.join(u',')));
    QCOMPARE(c.services->orders().infoText(), QStringLiteral("The order was finished"));
    // The end of the ride adds no second history entry.
    QCOMPARE(c.services->history().count(), 1);
    QCOMPARE(c.services->session().ExistaComandaActiva(), 0);
}

void TestOrderFlow::restartRecoversOrder()
{
    Server server(QStringLiteral("NUVO"));
    QVERIFY(server.start(0.3)); // a slow order: it is still running after the restart
    QTemporaryDir docs;
    {
        // At the end of this block the Client closes, but the server keeps running with the order
        // open and docs keeps the client's data.
        Client c(docs, m_probe.serverPort(), server.tcp, 0);
        c.open();
        QTRY_VERIFY_WITH_TIMEOUT(c.loggedIn(1), 20000);
        c.window->mapScreen()->mapWidget()->SetCenter(Lat, Lon);
        c.window->mapScreen()->orderButton()->click();
        c.window->mapScreen()->orderButton()->click();
        c.child<QLineEdit>("EdCom1")->setText(QStringLiteral("Lunga"));
        c.child<QLineEdit>("EdCom2")->setText(QStringLiteral("7"));
        c.window->orderController().StartComanda();
        QTRY_VERIFY_WITH_TIMEOUT(!c.services->orders().carId().isEmpty(), 40000); // about 10 s, more on a busy machine
    }
    // The client comes back: the open order is recovered with its car.
    Client again(docs, m_probe.serverPort(), server.tcp, 0);
    again.open();
    // A new Client over the same folder and server gets the car back without ordering again.
    QTRY_VERIFY_WITH_TIMEOUT(!again.services->orders().carId().isEmpty(), 20000);
    QCOMPARE(again.services->orders().appMode(), 3);
    QCOMPARE(again.services->orders().address().street, QStringLiteral("Lunga"));
    QCOMPARE(again.services->session().ExistaComandaActiva(), 1);
    // The caption depends on how far the slow simulation has got, so any of the three is accepted.
    QVERIFY(again.child<QLabel>("CButon1")->text().startsWith(QLatin1String("Refuse TAXI ")) ||
            again.child<QLabel>("CButon1")->text() == QStringLiteral("Cancel order TAXI") ||
            again.child<QLabel>("CButon1")->text() == QStringLiteral("OK, please wait"));
    // The passenger cancels: the dispatch ends it.
    again.services->orders().cancelOrder();
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(QLatin1String("<- ^C_RenuntareComanda^E")), 10000);
}

void TestOrderFlow::handDrivenOrder()
{
    Server server(QStringLiteral("NUVO"));
    QVERIFY(server.start(0.02)); // the simulation would take minutes: the tester drives it
    QTemporaryDir docs;
    Client c(docs, m_probe.serverPort(), server.tcp, 0);
    c.open();
    QTRY_VERIFY_WITH_TIMEOUT(c.loggedIn(1), 20000);
    // The session's hardware key names this client in the server commands below.
    const QString key = SessionTestProbe::state(c.services->session()).HardwareKey;
    c.window->mapScreen()->mapWidget()->SetCenter(Lat, Lon);
    c.window->mapScreen()->orderButton()->click();
    c.window->mapScreen()->orderButton()->click();
    c.child<QLineEdit>("EdCom1")->setText(QStringLiteral("Lunga"));
    c.child<QLineEdit>("EdCom2")->setText(QStringLiteral("9"));
    c.window->orderController().StartComanda();
    // Commands are sent only after the server has logged the order's address, so there is an order
    // for them to act on.
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(QLatin1String("^C_ComandaAdresa")), 10000);

    // Announces car 77 for this client's order.
    server.command(u"announce " + key + u" 77 3 0");
    QTRY_COMPARE_WITH_TIMEOUT(c.services->orders().carId(), QStringLiteral("77"), 10000);
    // The announced car appears in the refuse caption.
    QCOMPARE(c.child<QLabel>("CButon1")->text(), QStringLiteral("Refuse TAXI 77"));
    server.command(u"notice-dispatch " + key + u" Traffic on the bridge");
    QTRY_COMPARE_WITH_TIMEOUT(c.window->mapScreen()->infoText(), QStringLiteral("Traffic on the bridge"), 10000);
    // States out of order: each one sets the button and the information box it owns.
    server.command(u"state " + key + u" 3");
    QTRY_COMPARE_WITH_TIMEOUT(c.child<QLabel>("CButon1")->text(), QStringLiteral("Finish order"), 10000);
    server.command(u"state " + key + u" 1");
    QTRY_COMPARE_WITH_TIMEOUT(c.child<QLabel>("CButon1")->text(), QStringLiteral("Cancel order TAXI"), 10000);
    QVERIFY(c.window->mapScreen()->infoText().startsWith(QLatin1String("The TAXI start to requested address")));
    server.command(u"state " + key + u" 7");
    QTRY_COMPARE_WITH_TIMEOUT(c.services->orders().orderState(), QStringLiteral("7"), 10000);
    // State "7" keeps the order open: the finish button works.
    QCOMPARE(c.child<QLabel>("CButon1")->text(), QStringLiteral("Finish order"));
    QCOMPARE(c.services->orders().appMode(), 3);
    // In state 7 the order button finishes the order: the mode drops to 1, the acceptance reaches
    // the server, and the caption goes back to fixing the location.
    c.window->mapScreen()->orderButton()->click();
    QCOMPARE(c.services->orders().appMode(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(QLatin1String("<- ^C_AcceptareComanda[1][2]^E")), 10000);
    QCOMPARE(c.child<QLabel>("CButon1")->text(), QStringLiteral("I fixed my location"));
}

void TestOrderFlow::historyScreen()
{
    QTemporaryDir docs;
    // Port 0 for both slots means no dispatch runs; the screen works from history written to the
    // folder before open().
    Client c(docs, m_probe.serverPort(), 0, 0);
    const orders::HistoryStore history(c.paths.cityFile(QStringLiteral("Istoric.dba")));
    // Record i has car i and house number i, so tags, car numbers and addresses can be traced
    // after each deletion.
    for (int i = 1; i <= 5; ++i)
        history.append(orders::HistoryRecord(QDateTime(QDate(2026, 1, 1), QTime(1, i)), QString::number(i),
                                             QStringLiteral("NUVO"),
                                             {QStringLiteral("Lunga"), QString::number(i), {}, {}, {}, {}}, Lat, Lon));
    c.open();
    // Menu item 9 opens the history screen.
    c.window->navigator().MenuItemClick(9);
    HistoryController &h = c.window->historyController();
    // Newest first after a leading -1: row 1 is record 5 and row 3 is record 3.
    QCOMPARE(h.tags(), (QList<int>{-1, 5, 4, 3, 2, 1}));
    auto *list = c.child<QListView>("ListViewIstoricComenzi");
    // Entries are as tall as their text needs at the passenger's font, also after it changes.
    const auto entryHeight = [list] { return list->visualRect(list->model()->index(1, 0)).height(); };
    const int usual = entryHeight();
    const QFont original = QApplication::font();
    QFont larger = original;
    larger.setPointSizeF(original.pointSizeF() * 2);
    QApplication::setFont(larger);
    QTRY_VERIFY_WITH_TIMEOUT(entryHeight() > usual, 2000);
    const QString text = list->model()->index(1, 0).data().toString();
    // The text wraps in the viewport width less 10 px, with no height limit.
    const QRect room(0, 0, list->viewport()->width() - 10, 100000);
    const int textHeight = QFontMetrics(list->font()).boundingRect(room, Qt::TextWordWrap, text).height();
    // The height is the wrapped text plus 40 px, but never less than a tenth of the window: at 720
    // px high that is at least 72, and text 50 px high gives 90.
    QCOMPARE(entryHeight(), std::max(textHeight + 40, c.window->height() / 10));
    QApplication::setFont(original);
    // Restoring the font must bring the entries back to their first height.
    QTRY_COMPARE_WITH_TIMEOUT(entryHeight(), usual, 2000);
    // The entry of row 3: its panel deletes it; the rows after it take one number less.
    Q_EMIT list->clicked(list->model()->index(3, 0));
    QVERIFY(c.child<QWidget>("CalloutIstoric")->isVisible());
    QCOMPARE(c.child<QPushButton>("BIstoricFavorit")->text(), QStringLiteral("Add to favorite list"));
    c.child<QPushButton>("BIstoricSterge")->click();
    // Record 3 (car 3) is gone; records 4 and 5 become 3 and 4, so record 3 now holds car 4.
    QCOMPARE(h.tags(), (QList<int>{-1, 4, 3, 2, 1}));
    QCOMPARE(history.count(), 4);
    QCOMPARE(TagField(102, history.record(3)), QStringLiteral("4-NUVO"));
    // The blocked button writes the car list and flips its caption.
    Q_EMIT list->clicked(list->model()->index(1, 0));
    c.child<QPushButton>("BIstoricBlocat")->click();
    // Row 1 is now tag 4, the renumbered record with car 5, and it is stored in the blocked list
    // as dispatch and car.
    QVERIFY(c.services->isBlockedCar(QStringLiteral("NUVO,5")));
    // Delete key: edit mode with check boxes; the second press deletes the checked entries.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(h.editMode());
    auto *model = qobject_cast<QStandardItemModel *>(list->model());
    model->item(1)->setCheckState(Qt::Checked); // row 4, car 5
    model->item(3)->setCheckState(Qt::Checked); // row 2, car 2
    // Records 2 (car 2) and 4 (car 5) go, leaving cars 1 and 4 as records 1 and 2.
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(!h.editMode());
    QCOMPARE(h.tags(), (QList<int>{-1, 2, 1}));
    QCOMPARE(TagField(102, history.record(2)), QStringLiteral("4-NUVO"));
    // Show the address: the pickup point moves there and the map shows.
    Q_EMIT list->clicked(list->model()->index(1, 0));
    c.child<QPushButton>("BIstoricAdresa")->click();
    QCOMPARE(c.window->currentTab(), int(nav::TabMap));
    QCOMPARE(c.services->pickup().address().number, QStringLiteral("4"));
    // Delete all: the right button asks first.
    c.window->navigator().MenuItemClick(9);
    c.window->navigator().RTButon3Click();
    QTRY_VERIFY_WITH_TIMEOUT(!openBoxes().isEmpty(), 2000);
    answerAll(QMessageBox::Yes);
    QCOMPARE(history.count(), 0);
    // After deleting everything, not even the leading -1 remains.
    QVERIFY(h.tags().isEmpty());
}

void TestOrderFlow::listSearch_data()
{
    // Each row gives a language index (0 for the ro row, 1 for en) and the texts expected in that
    // language.
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("otherPrompt"); // after switching to the other language
    QTest::addColumn<QString>("finished");
    QTest::addColumn<QString>("cancelled");
    QTest::addColumn<QString>("cancelledTyped"); // a piece of it, typed in capitals
    QTest::newRow("ro") << 0 << "Căutare"
                        << "Search"
                        << "Finalizată"
                        << "Anulată de dumneavoastră"
                        << "DUMNEAVOASTR";
    QTest::newRow("en") << 1 << "Search"
                        << "Căutare"
                        << "Finished"
                        << "Cancelled by you"
                        << "BY YOU";
}

void TestOrderFlow::listSearch()
{
    QFETCH(int, language);
    QFETCH(QString, prompt);
    QFETCH(QString, otherPrompt);
    QFETCH(QString, finished);
    QFETCH(QString, cancelled);
    QFETCH(QString, cancelledTyped);
    QTemporaryDir docs;
    Client c(docs, m_probe.serverPort(), 0, 0);
    // Replaces the English settings the Client wrote, before open().
    AppSettings settings;
    settings.language = language;
    SettingsStore(c.paths.cityDataDir).write(settings);
    // Row 1 was written before orders kept their outcome; rows 2 and 3 keep it.
    const orders::HistoryStore history(c.paths.cityFile(QStringLiteral("Istoric.dba")));
    const auto address = [](const QString &street, int number) {
        return orders::OrderAddress{street, QString::number(number), {}, {}, {}, {}};
    };
    history.append(orders::HistoryRecord(QDateTime(QDate(2026, 1, 1), QTime(1, 1)), QStringLiteral("5"),
                                         QStringLiteral("NUVO"), address(QStringLiteral("Lunga"), 1), Lat, Lon));
    history.append(orders::HistoryRecord(QDateTime(QDate(2026, 1, 2), QTime(1, 2)), QStringLiteral("17"),
                                         QStringLiteral("NUVO"), address(QStringLiteral("Lunga"), 2), Lat, Lon,
                                         orders::HistoryOutcome::Finished));
    history.append(orders::HistoryRecord(QDateTime(QDate(2026, 1, 3), QTime(1, 3)), QStringLiteral("217"),
                                         QStringLiteral("TIRA"), address(QStringLiteral("Scurtă"), 3), Lat, Lon,
                                         orders::HistoryOutcome::CancelledByPassenger));
    // All three messages share one moment, so a single date and time matches every one of them.
    const orders::MessageStore inbox(c.paths.cityFile(QStringLiteral("Mesaje.dba")));
    const QDateTime when(QDate(2026, 1, 3), QTime(2, 0));
    inbox.append(orders::MessageRecord(2, when, QStringLiteral("I wait at the Gate"), {}));
    inbox.append(orders::MessageRecord(4, when, QStringLiteral("NUVO: The car is late"), {}));
    inbox.append(orders::MessageRecord(3, when, QStringLiteral("Coming"), QStringLiteral("17")));
    c.open();

    // History: the outcome is the row's last line; the older row shows none.
    c.window->navigator().MenuItemClick(9);
    HistoryController &h = c.window->historyController();
    auto *list = c.child<QListView>("ListViewIstoricComenzi");
    auto *search = c.child<QLineEdit>("SearchIstoric");
    QVERIFY(search != nullptr && search->isVisible());
    QCOMPARE(search->placeholderText(), prompt);
    QCOMPARE(search->accessibleName(), prompt);
    const auto rowText = [list](int r) { return list->model()->index(r, 0).data().toString(); };
    // Rows run newest first: row 1 is record 3, row 2 record 2, and row 3 is record 1, which has
    // no outcome line and therefore only one line break.
    QVERIFY2(rowText(1).endsWith(u'\n' + cancelled), qPrintable(rowText(1)));
    QVERIFY2(rowText(2).endsWith(u'\n' + finished), qPrintable(rowText(2)));
    QCOMPARE(rowText(3).count(u'\n'), 1);
    // The list has the focus as the screen opens; Tab goes on to the search box.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), search);
    // Any text of a row, ignoring case: address, car, date, outcome.
    const auto typed = [&](const char *text) {
        // Clearing first makes each call a fresh search; the result is the tags now shown.
        search->clear();
        QTest::keyClicks(search, QString::fromUtf8(text));
        return h.tags();
    };
    // Case is ignored: LUNGA matches records 1 and 2; the car field 217-TIRA and record 2's date
    // narrow the list the same way.
    QCOMPARE(typed("LUNGA"), (QList<int>{-1, 2, 1}));
    QCOMPARE(typed("217-tira"), (QList<int>{-1, 3}));
    QCOMPARE(typed("2026-01-02"), (QList<int>{-1, 2}));
    QCOMPARE(typed(cancelledTyped.toUtf8().constData()), (QList<int>{-1, 3}));
    // When nothing matches, only the leading -1 remains.
    QCOMPARE(typed("nowhere"), (QList<int>{-1}));
    QCOMPARE(typed(""), (QList<int>{-1, 3, 2, 1}));
    // Edit mode under a search deletes only the checked entries shown; the rebuilt list shows all.
    QCOMPARE(typed("lunga"), (QList<int>{-1, 2, 1}));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(h.editMode());
    auto *model = qobject_cast<QStandardItemModel *>(list->model());
    model->item(1)->setCheckState(Qt::Checked); // row 3, hidden by the search
    model->item(2)->setCheckState(Qt::Checked); // row 2
    QTest::keyClick(list, Qt::Key_Delete);
    QVERIFY(!h.editMode());
    QVERIFY(search->text().isEmpty());
    // Only record 2 (car 17) was deleted; the checked record 3 was hidden by the search, so it
    // survives and becomes record 2, 217-TIRA.
    QCOMPARE(h.tags(), (QList<int>{-1, 2, 1}));
    QCOMPARE(TagField(102, history.record(2)), QStringLiteral("217-TIRA"));
    // Reopening the screen empties the box.
    QCOMPARE(typed("217"), (QList<int>{-1, 2}));
    // Reopening clears the box even though it held text, and all entries show again.
    c.window->navigator().MenuItemClick(9);
    QVERIFY(search->text().isEmpty());
    QCOMPARE(h.tags(), (QList<int>{-1, 2, 1}));

    // Messages: the same box between the sending block and the list, before the list in Tab order.
    c.window->navigator().MenuItemClick(6);
    MessagesController &m = c.window->messagesController();
    auto *messages = c.child<QListView>("ListViewMesaje");
    auto *messageSearch = c.child<QLineEdit>("SearchMesaje");
    QVERIFY(messageSearch != nullptr && messageSearch->isVisible());
    QCOMPARE(messageSearch->placeholderText(), prompt);
    QCOMPARE(messageSearch->accessibleName(), prompt);
    messages->setFocus();
    QTest::keyClick(messages, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), messageSearch);
    const auto typedMessage = [&](const char *text) {
        messageSearch->clear();
        QTest::keyClicks(messageSearch, QString::fromUtf8(text));
        return m.tags();
    };
    QCOMPARE(typedMessage("gate"), (QList<int>{-1, 1}));
    QCOMPARE(typedMessage("nuvo:"), (QList<int>{-1, 2}));
    QCOMPARE(typedMessage("(17)"), (QList<int>{-1, 3})); // the direction line names the driver's car
    // All three messages share this timestamp, so all of them match.
    QCOMPARE(typedMessage("2026-01-03 02:00"), (QList<int>{-1, 3, 2, 1}));
    // The Delete key removes the entry chosen among those shown and empties the box.
    QCOMPARE(typedMessage("late"), (QList<int>{-1, 2}));
    // The model keeps hidden rows: rows run -1, 3, 2, 1, so row 2 is message 2, the only one
    // shown.
    messages->setCurrentIndex(messages->model()->index(2, 0));
    QTest::keyClick(messages, Qt::Key_Delete);
    QVERIFY(messageSearch->text().isEmpty());
    QCOMPARE(m.tags(), (QList<int>{-1, 2, 1}));
    // Message 3 moves up to record 2 after the deletion.
    QCOMPARE(TagField(103, inbox.record(2)), QStringLiteral("Coming"));

    // Both boxes follow a language switch.
    c.window->navigator().MenuItemClick(1);
    // Picks the other language: from Romanian (0) COptiune6 selects English, from English
    // COptiune5 selects Romanian.
    c.child<QRadioButton>(language == 0 ? "COptiune6" : "COptiune5")->click();
    c.window->navigator().RTButon3Click(); // the tick on the settings screen saves
    QCOMPARE(c.services->language(), 1 - language);
    QCOMPARE(search->placeholderText(), otherPrompt);
    QCOMPARE(search->accessibleName(), otherPrompt);
    QCOMPARE(messageSearch->placeholderText(), otherPrompt);
    QCOMPARE(messageSearch->accessibleName(), otherPrompt);
}

void TestOrderFlow::accessibleNames_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("send");
    QTest::newRow("ro") << 0 << "Continuare comandă TAXI"
                        << "Trimite mesaj";
    QTest::newRow("en") << 1 << "Continue TAXI order"
                        << "Send message";
}

void TestOrderFlow::accessibleNames()
{
    QFETCH(int, language);
    QFETCH(QString, order);
    QFETCH(QString, send);
    QTemporaryDir docs;
    Client c(docs, m_probe.serverPort(), 0, 0);
    AppSettings settings;
    settings.language = language;
    SettingsStore(c.paths.cityDataDir).write(settings);
    c.open();
    c.window->orderController().ShowScreenCommand();
    c.window->messagesController().ShowScreenSendMessage();
    QCOMPARE(c.child<QPushButton>("RComanda1")->accessibleName(), order);
    QCOMPARE(c.child<QPushButton>("RButonMesaj")->accessibleName(), send);
    // Every child of the four tab pages that is visible within the window and can take focus must
    // have an accessible name; a failure names the widget by its object name.
    for (const char *screen : {"TabOrder", "TabMessages", "TabSchedule", "TabHistory"}) {
        for (QWidget *w : c.child<QWidget>(screen)->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(c.window.get()) || w->focusPolicy() == Qt::NoFocus)
                continue;
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
    }
}

QTEST_MAIN(TestOrderFlow)
#include "tst_orderflow.moc"
