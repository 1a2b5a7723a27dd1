// The order service without a window: the order machine driven by the dispatches' messages and a
// hand-driven clock, the composer, the scheduled order, the history and the inbox.

#include "../session/SessionTestProbe.h"
#include "core/FixedFormats.h"
#include "core/RecordCodec.h"
#include "core/RecordFiles.h"
#include "core/RecordTable.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"
#include "core/Ticks.h"
#include "orders/Messenger.h"
#include "orders/OrderComposer.h"
#include "orders/OrderMachine.h"
#include "orders/OrderRecords.h"
#include "orders/RecordLists.h"
#include "orders/Scheduler.h"
#include "protocol/Messages.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;
using orders::ButtonMode;

namespace {

// Drives orders::OrderMachine, the composer, the scheduler, the history store and the messenger
// through a DispatchSession whose two dispatch slots are marked started by hand, so each outgoing
// message lands in that slot's BufferOut, where the assertions read it. Time moves only through
// ManualTicks::advance followed by DoTimer or onPulse, and both wall clocks are pinned, so
// windows, countdowns and stored timestamps are exact. A typical case calls sendOrder, feeds the
// machine announcements, states, positions or recoveries as dispatch text, then checks the button,
// information text, application mode and what each slot was sent. QtTest calls init before and
// cleanup after every case, and some cases call both themselves to start again midway.
const QString Car = QStringLiteral("17");
// Pickup point of every composed order. The history and the order body store it with eight
// decimals, so 45.64265 is written as "45.64265000". routeDistance places the car a given number
// of metres north of it.
constexpr double PickLat = 45.64265;
constexpr double PickLon = 25.58868;

// Builds an announcement as a dispatch sends it. The default "5 min" is what the countdown turns
// into 300000 ms; autoAccept sets the flag that makes the machine accept the car by itself once
// the refusal window closes.
QString announce(const QString &car, const QString &eta = QStringLiteral("5 min"), bool autoAccept = false)
{
    return msg::AnuntareTaxi(car, eta, autoAccept);
}

// Address with only street and number filled and the other four fields empty. The composed order
// therefore begins with "[1]<key>[2]Lunga[3]5", which sendOrderToTwoDispatches asserts.
orders::OrderAddress lunga()
{
    return {QStringLiteral("Lunga"), QStringLiteral("5"), {}, {}, {}, {}};
}

} // namespace

// Each private slot is one case. A slot ending in _data supplies rows that QFETCH reads in the
// slot of the same name, which runs once per row, each time between a fresh init and cleanup.
class TestOrders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // The order machine
    void sendOrderToTwoDispatches();
    void firstAnnouncementWins();
    void blockedCarIsRefused();
    void emptyAnnouncementEndsOrder();
    void statesTable_data();
    void statesTable();
    void refuseWindow_data();
    void refuseWindow();
    void autoAccept_data();
    void autoAccept();
    void finishButton_data();
    void finishButton();
    void confirmArrival();
    void countdownFollowsRoute();
    void languageSwitchRetranslates();
    void cancelWithdrawsEverywhere();
    void countdown_data();
    void countdown();
    void routeDistance_data();
    void routeDistance();
    void orderStateReplay_data();
    void orderStateReplay();
    void recovery_data();
    void recovery();
    void recoveryWithCarKnownIsRefused();
    void recoveryWritesHistoryOnce();
    void historyServedCarAndOutcome_data();
    void historyServedCarAndOutcome();
    void repeatedStatesCoalesced();
    void statesOutOfOrder_data();
    void statesOutOfOrder();
    void checkTaxiEvery15s();
    void messagesForOtherOrders();

    // Composition
    void optionsText();
    void validation_data();
    void validation();
    void confirmationText();
    void orderBody();

    // Scheduled order
    void schedulePhrase_data();
    void schedulePhrase();
    void dueWindow_data();
    void dueWindow();
    void scheduleBadRecords();

    // History and inbox
    void historyRolling();
    void renumberAfterDelete();
    void removeRowsHighestFirst();
    void hostileValuesStaySafe();
    void historyCarKey_data();
    void historyCarKey();
    void olderHistoryRecords();
    void damagedRow();
    void inboxReceive();
    void inboxSend();

private:
    // Composes and sends the standard order to the given slots, both by default. The cases with a
    // single dispatch pass {1}.
    void sendOrder(QList<int> slots = {1, 2});
    // Delivers an announcement to the machine as if dispatch `slot` had sent it, with the same
    // defaults as announce.
    void announceFrom(int slot, const QString &car = Car, const QString &eta = QStringLiteral("5 min"),
                      bool autoAccept = false);
    // Empties both slots' outgoing buffers, so a later comparison sees only what the following
    // steps queued.
    void clearBuffers();
    // Owns every data file of the case, so each case starts with empty history, inbox and schedule
    // files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Hand-driven clock. Nothing time-based fires unless a case advances it and then runs DoTimer
    // or onPulse.
    std::unique_ptr<ManualTicks> m_clock;
    std::unique_ptr<DispatchSession> m_session;
    // Holds a reference to *m_session, so cleanup must destroy it before the session.
    std::unique_ptr<orders::OrderMachine> m_orders;
    std::unique_ptr<orders::HistoryStore> m_history;
    std::unique_ptr<orders::Messenger> m_messenger;
    // Keys in the form "brand,car" that the machine's blocked check reports as blocked, the same
    // form HistoryStore::CarKeyOf produces.
    QStringList m_blocked;
    // Reaches the session's private connection table through SessionTestProbe. The cases use
    // indices 1 and 2 for the two dispatches, and BufferOut and the sx flags are read and written
    // directly.
    TTCPCon &con(int i) { return SessionTestProbe::state(*m_session).TcpCon[std::size_t(i)]; }
    QString file(const QString &name) const { return m_dir->filePath(name); }
};

void TestOrders::init()
{
    // A new directory for each case; assigning it destroys the previous case's directory.
    m_dir = std::make_unique<QTemporaryDir>();
    // The clock starts at a fixed tick and moves only by advance, so now() values computed in a
    // case stay valid until it advances again.
    m_clock = std::make_unique<ManualTicks>(10'000'000);
    // Starts from the built-in deployment and points both dispatches at the loopback address. No
    // answer from them is ever awaited, because messages are read straight from BufferOut.
    DeploymentConfig config = DeploymentConfig::compiledIn();
    config.dispatches[0].host = QStringLiteral("127.0.0.1");
    config.dispatches[0].tcpPort = 1;
    config.dispatches[0].httpPort = 0;
    config.dispatches[1].host = QStringLiteral("127.0.0.1");
    config.dispatches[1].tcpPort = 2;
    config.dispatches[1].httpPort = 0;
    // QVERIFY inside init aborts the case if the data directories cannot be created under the
    // temporary directory.
    const DataPaths paths = DataPaths::resolve(m_dir->path(), app::CityName);
    QVERIFY(paths.create());
    m_session = std::make_unique<DispatchSession>(config, paths);
    // The session's background workers are switched off, so the only activity is what a case
    // drives by hand.
    m_session->setWorkersEnabled(false);
    m_session->Initialise();
    m_session->SetPersonalData(QStringLiteral("Ion Popescu"), QStringLiteral("0722123456"), QString());
    // Both connections are marked started directly, which is what lets sendOrder write the order
    // to both dispatches.
    con(1).Started = true;
    con(2).Started = true;
    // Same directory as the order mark file IstoricComanda.dba that olderHistoryRecords writes,
    // which the store reads to find the running order's row.
    m_history = std::make_unique<orders::HistoryStore>(file(QStringLiteral("Istoric.dba")));
    m_orders = std::make_unique<orders::OrderMachine>(*m_session);
    m_orders->setHistory(m_history.get());
    // Pinned wall clock. Every history row this machine writes therefore carries 14:30:00 in field
    // 101, as the history assertions expect.
    m_orders->setWallClock([] { return QDateTime(QDate(2026, 5, 4), QTime(14, 30, 0)); });
    // The lambda captures this and reads m_blocked at call time, so keys added after init still
    // take effect.
    m_orders->setBlockedCheck([this](const QString &key) { return m_blocked.contains(key); });
    m_messenger = std::make_unique<orders::Messenger>(*m_session, *m_orders, file(QStringLiteral("Mesaje.dba")));
    // One minute after the machine's clock, so inbox rows show 14:31:00 and can be told apart from
    // history times.
    m_messenger->setWallClock([] { return QDateTime(QDate(2026, 5, 4), QTime(14, 31, 0)); });
    // Runs last, after the lambda is installed, and leaves the list empty for the case.
    m_blocked.clear();
}

// Releases in reverse order of dependence: messenger and machine refer to the session, so they go
// first. m_history and m_dir are kept until the next init replaces them.
void TestOrders::cleanup()
{
    m_messenger.reset();
    m_orders.reset();
    m_session.reset();
    m_clock.reset();
}

void TestOrders::clearBuffers()
{
    for (int i = 1; i <= 2; ++i)
        con(i).BufferOut.clear();
}

// Option string of fourteen '0' characters, the same text OptionsText gives for no ticked option.
// prepareOrder then sendOrder follows the application's order of calls.
void TestOrders::sendOrder(QList<int> slots)
{
    orders::OrderSender sender;
    sender.hardwareKey = QStringLiteral("HK1");
    const msg::OrderFields body = orders::ComposeOrder(sender, lunga(), PickLat, PickLon, QString(14, u'0'));
    m_orders->prepareOrder(PickLat, PickLon);
    m_orders->sendOrder(body, lunga(), PickLat, PickLon, slots);
}

void TestOrders::announceFrom(int slot, const QString &car, const QString &eta, bool autoAccept)
{
    m_orders->onCarAnnounced(slot, announce(car, eta, autoAccept));
}

// --- The order machine -------------------------------------------------------------------------

void TestOrders::sendOrderToTwoDispatches()
{
    // Mode 3 is what the cases see while an order is held, and mode 1 once it has ended. The
    // session's copy of the mode must follow the machine's.
    sendOrder();
    QCOMPARE(m_orders->appMode(), 3);
    QCOMPARE(m_session->state().Order.appMode, 3);
    for (int i = 1; i <= 2; ++i) {
        QVERIFY(con(i).sxComandaActiva);
        // Each slot receives the same framed ComandaAdresa text: field 1 the hardware key, then
        // street and number. Field 23 stays empty because no cars were picked.
        QVERIFY(con(i).BufferOut.startsWith(QLatin1String("^C_ComandaAdresa[1]HK1[2]Lunga[3]5")));
        QVERIFY(con(i).BufferOut.endsWith(QLatin1String("[23][24]^E")));
    }
    // While waiting for a car the single button cancels, and the progress indicator is shown.
    QCOMPARE(m_orders->buttonText(), QStringLiteral("Cancel order TAXI"));
    QCOMPARE(m_orders->buttonMode(), ButtonMode::Cancel);
    QVERIFY(m_orders->progressVisible());

    // A second order while the first is held goes nowhere.
    clearBuffers();
    // The machine still holds the first order, so this send must queue nothing.
    sendOrder();
    QVERIFY(con(1).BufferOut.isEmpty());

    // Picked cars: only the dispatches with cars, each with its own list.
    cleanup();
    init();
    orders::OrderSender sender;
    // Slot 1 is listed but has no entry in the picked-car map, so it is skipped: nothing is sent
    // to it and it is not marked active. Slot 2's list goes into field 23.
    m_orders->sendOrder(orders::ComposeOrder(sender, lunga(), PickLat, PickLon, QString(14, u'0')), lunga(), PickLat,
                        PickLon, {1, 2}, {{2, QStringLiteral("21|22|")}});
    QVERIFY(con(1).BufferOut.isEmpty());
    QVERIFY(!con(1).sxComandaActiva);
    QVERIFY(con(2).BufferOut.endsWith(QLatin1String("[23]21|22|[24]^E")));
}

void TestOrders::firstAnnouncementWins()
{
    sendOrder();
    clearBuffers();
    QSignalSpy sounds(m_orders.get(), &orders::OrderMachine::soundRequested);
    // The first announcement makes slot 1 the holder: slot 2 gets RetragereComanda and loses its
    // active flag, state becomes "6", the button turns into Confirm mode with the refusal text,
    // and a VerificaTaxi for the car is queued at once.
    announceFrom(1);
    QCOMPARE(con(2).BufferOut, msg::RetragereComanda());
    QVERIFY(con(1).sxComandaActiva);
    QVERIFY(!con(2).sxComandaActiva);
    QCOMPARE(m_orders->carId(), Car);
    QCOMPARE(m_orders->orderState(), QStringLiteral("6"));
    QCOMPARE(m_orders->buttonText(), QStringLiteral("Refuse TAXI 17 (NUVO)"));
    QCOMPARE(m_orders->buttonMode(), ButtonMode::Confirm);
    QCOMPARE(sounds.first().first().value<Sound>(), Sound::Disconnect);
    QVERIFY(con(1).BufferOut.contains(msg::VerificaTaxi(Car)));
    QVERIFY(!m_orders->progressVisible());

    // The other dispatch's late announcement is withdrawn again; the car stays.
    clearBuffers();
    // Hands the machine's status to the session before a second dispatch answers late. That
    // announcement is withdrawn again and the first car stays.
    m_session->setOrderStatus(m_orders->status());
    announceFrom(2, QStringLiteral("33"));
    QCOMPARE(con(2).BufferOut, msg::RetragereComanda());
    QCOMPARE(m_orders->carId(), Car);
    // One history entry for the order.
    QCOMPARE(m_history->count(), 1);
    QCOMPARE(TagField(102, m_history->record(1)), QStringLiteral("17-NUVO"));
    QCOMPARE(TagField(101, m_history->record(1)), QStringLiteral("2026-05-04 14:30:00"));
}

void TestOrders::blockedCarIsRefused()
{
    // Blocks car 17 only for slot 2's brand. The refusal goes to slot 2 alone, both dispatches
    // keep the order active, and no car is taken.
    m_blocked << QStringLiteral("TIRA,17");
    sendOrder();
    clearBuffers();
    announceFrom(2);
    QCOMPARE(con(2).BufferOut, msg::RefuzareTaxi(Car));
    QVERIFY(con(1).BufferOut.isEmpty());
    QVERIFY(con(1).sxComandaActiva);
    QVERIFY(con(2).sxComandaActiva);
    QVERIFY(m_orders->carId().isEmpty());
    // The same call sign of the other brand is not blocked.
    announceFrom(1);
    QCOMPARE(m_orders->carId(), Car);
}

void TestOrders::emptyAnnouncementEndsOrder()
{
    // An announcement with an empty car ends the order instead of selecting one: mode 1, "Cancel
    // order" information, no active order in the session and no history row, since no car was ever
    // named.
    sendOrder();
    announceFrom(1, QString());
    QCOMPARE(m_orders->appMode(), 1);
    QCOMPARE(m_orders->infoText(), QStringLiteral("Cancel order"));
    QCOMPARE(m_orders->buttonText(), QStringLiteral("I fixed my location"));
    QCOMPARE(m_session->ExistaComandaActiva(), 0);
    QCOMPARE(m_history->count(), 0);
}

// One row per state code sent after the car has been announced in state "6". sound is the emitted
// Sound as int, or -1 when none was emitted; appMode 3 means the order is still held.
void TestOrders::statesTable_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("info");
    QTest::addColumn<int>("sound");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<QString>("sent");

    const QString refuse = QStringLiteral("Refuse TAXI 17 (NUVO)");
    const QString selected =
        QStringLiteral("Was selected the TAXI 17 (NUVO), the arrived time given by the driver is 5 min");
    // Waiting for a car again: the button cancels (a refusal has no car left to refuse).
    QTest::newRow("0 waiting") << "0"
                               << "0"
                               << "Cancel order TAXI" << 3 << "Please wait until a TAXI will be available" << 1 << 3
                               << "";
    QTest::newRow("1 on the way") << "1"
                                  << "1" << refuse << 4
                                  << "The TAXI start to requested address, please wait for arriving confirmation" << 1
                                  << 3 << "";
    QTest::newRow("2 arrived") << "2"
                               << "2"
                               << "OK, please wait" << 4
                               << "The TAXI arrived to requested address, please confirm to driver" << 1 << 3 << "";
    QTest::newRow("3 picked up") << "3"
                                 << "3"
                                 << "Finish order" << 2 << "The customer was picked-up by TAXI 17 (NUVO)" << 1 << 3
                                 << "";
    // States "4" and "9" end the order and clear the state; "8" ends it too but leaves state "6"
    // in place.
    QTest::newRow("4 finished") << "4"
                                << ""
                                << "I fixed my location" << 1 << "The order was finished" << 1 << 1 << "";
    QTest::newRow("5 no change") << "5"
                                 << "5" << refuse << 4 << selected << 1 << 3 << "";
    QTest::newRow("7 finish, phase kept") << "7"
                                          << "7"
                                          << "Finish order" << 2 << "" << 0 << 3 << "";
    QTest::newRow("8 ended by dispatch") << "8"
                                         << "6"
                                         << "I fixed my location" << 1 << "Cancel order" << 0 << 1 << "";
    QTest::newRow("9 cancelled") << "9"
                                 << ""
                                 << "I fixed my location" << 1 << "The order was canceld" << 1 << 1 << "";
    // Codes outside the table, including two-digit ones, change nothing and emit no sound.
    QTest::newRow("unknown code") << "x"
                                  << "6" << refuse << 4 << selected << -1 << 3 << "";
    QTest::newRow("two digits") << "12"
                                << "6" << refuse << 4 << selected << -1 << 3 << "";
}

void TestOrders::statesTable()
{
    QFETCH(QString, code);
    QFETCH(QString, state);
    QFETCH(QString, button);
    QFETCH(int, mode);
    QFETCH(QString, info);
    QFETCH(int, sound);
    QFETCH(int, appMode);
    sendOrder();
    announceFrom(1);
    clearBuffers();
    m_clock->advance(orders::OrderMachine::MinSoundRepeat); // not in the same instant as the announcement
    QSignalSpy sounds(m_orders.get(), &orders::OrderMachine::soundRequested);
    // The state arrives from slot 1, which holds the order after the announcement.
    m_orders->onCarState(1, code);
    QCOMPARE(m_orders->orderState(), state);
    QCOMPARE(m_orders->buttonText(), button);
    QCOMPARE(int(m_orders->buttonMode()), mode);
    QCOMPARE(m_orders->infoText(), info);
    QCOMPARE(sounds.isEmpty() ? -1 : int(sounds.last().first().value<Sound>()), sound);
    QCOMPARE(m_orders->appMode(), appMode);
    // The session reports an active order exactly when the machine is still in mode 3.
    QCOMPARE(m_session->ExistaComandaActiva() != 0, appMode == 3);
    // A state from a dispatch that does not hold the order: withdrawn, nothing changes.
    m_orders->onCarState(2, QStringLiteral("9"));
    QCOMPARE(con(2).BufferOut, msg::RetragereComanda());
    QCOMPARE(m_orders->orderState(), state);
}

// The window in which the passenger may refuse lasts 15 s (autoAccept shows it open at 15000 ms
// and closed at 15001). 10 s falls inside it, 15.2 s after it.
void TestOrders::refuseWindow_data()
{
    QTest::addColumn<qint64>("after");
    QTest::addColumn<bool>("refused");
    QTest::newRow("10 s: refused") << qint64(10000) << true;
    QTest::newRow("15.2 s: cancel asked") << qint64(15200) << false;
}

void TestOrders::refuseWindow()
{
    QFETCH(qint64, after);
    QFETCH(bool, refused);
    sendOrder();
    announceFrom(1);
    clearBuffers();
    con(1).sxLastACK = m_clock->now() + after; // no keep-alive in the way
    // Steps of 200 ms with a DoTimer each, as the main loop would run. For 10000 ms that is 50
    // ticks.
    for (qint64 t = 0; t < after; t += 200) {
        m_clock->advance(200);
        m_session->DoTimer();
    }
    const orders::PressResult result = m_orders->pressButton();
    // Inside the window a press refuses: RefuzareTaxi goes to the holder, the car and its texts
    // are dropped, state returns to "0" and the button cancels again.
    if (refused) {
        QCOMPARE(result, orders::PressResult::Done);
        QVERIFY(con(1).BufferOut.contains(msg::RefuzareTaxi(Car)));
        QCOMPARE(m_orders->infoText(), QStringLiteral("Please wait until a TAXI will be available"));
        QCOMPARE(m_orders->orderState(), QStringLiteral("0"));
        QVERIFY(m_orders->carId().isEmpty());
        QCOMPARE(m_orders->buttonMode(), ButtonMode::Cancel);
        QVERIFY(con(1).sxComandaActiva); // the dispatch keeps the order and may find another car
        // It announces another car: accepted, with a new window.
        m_session->setOrderStatus(m_orders->status());
        announceFrom(1, QStringLiteral("18"));
        QCOMPARE(m_orders->carId(), QStringLiteral("18"));
        QCOMPARE(m_history->count(), 1); // still one entry per order
    } else {
        QCOMPARE(result, orders::PressResult::AskCancel);
        QVERIFY(!con(1).BufferOut.contains(QLatin1String("RefuzareTAXI")));
        QCOMPARE(m_orders->buttonText(), QStringLiteral("Cancel order TAXI"));
    }
}

void TestOrders::autoAccept_data()
{
    QTest::addColumn<bool>("autoAccept");
    QTest::newRow("\"1\": accepted when the window ends") << true;
    QTest::newRow("\"0\": left to the passenger") << false;
}

void TestOrders::autoAccept()
{
    QFETCH(bool, autoAccept);
    sendOrder();
    // Announced with "4 min." and the auto-accept flag taken from the row.
    announceFrom(1, Car, QStringLiteral("4 min."), autoAccept);
    clearBuffers();
    QSignalSpy closed(m_orders.get(), &orders::OrderMachine::refuseWindowClosed);
    // Pushes the last acknowledgement a minute ahead, so no keep-alive text joins the buffer being
    // counted.
    con(1).sxLastACK = m_clock->now() + 60000;
    // At exactly 15000 ms the window is still open; one more millisecond closes it and emits
    // refuseWindowClosed once.
    m_clock->advance(15000);
    m_session->DoTimer();
    QVERIFY(m_orders->refuseWindowOpen());
    m_clock->advance(1);
    m_session->DoTimer();
    QCOMPARE(closed.count(), 1);
    // The automatic acceptance carries only the car number and is sent only when the announcement
    // asked for it.
    QCOMPARE(con(1).BufferOut.count(QLatin1String("^C_AcceptareTAXI[1]17[2]^E")), autoAccept ? 1 : 0);
    // Five more seconds of ticking must neither close the window a second time nor repeat the
    // acceptance.
    m_clock->advance(5000);
    m_session->DoTimer();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(con(1).BufferOut.count(QLatin1String("^C_AcceptareTAXI")), autoAccept ? 1 : 0);
}

// States "3" and "7" both put the button in Finish mode, so a press finishes in both rows.
void TestOrders::finishButton_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("finishes");
    QTest::newRow("3") << "3" << true;
    QTest::newRow("7") << "7" << true;
}

void TestOrders::finishButton()
{
    QFETCH(QString, state);
    QFETCH(bool, finishes);
    sendOrder();
    announceFrom(1);
    m_orders->onCarState(1, state);
    clearBuffers();
    QSignalSpy ended(m_orders.get(), &orders::OrderMachine::orderEnded);
    // Finishing sends AcceptareComanda to the holder, marks the connection for a drop, returns to
    // mode 1, emits orderEnded once and leaves the state code untouched.
    QCOMPARE(m_orders->pressButton() == orders::PressResult::Done, finishes);
    QCOMPARE(con(1).BufferOut, msg::AcceptareComanda());
    QVERIFY(con(1).sxDisconnect);
    QCOMPARE(m_orders->appMode(), 1);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(m_orders->orderState(), state); // the finish leaves the state as it was
    QCOMPARE(m_session->ExistaComandaActiva(), 0);
    // The drop ends the ride, not the passenger's use of the dispatch: it connects again.
    QVERIFY(con(1).ReconnectAfterDrop);

    // A message sent during the ride keeps the connection for its answer: no drop at the finish.
    cleanup();
    init();
    sendOrder();
    announceFrom(1);
    m_orders->onCarState(1, state);
    // Passing true sends to the driver (inboxSend shows it goes out as MesajTaxi). A message sent
    // during the ride postpones the drop.
    QCOMPARE(m_messenger->send(QStringLiteral("I am at the gate"), true), orders::Messenger::SendResult::Sent);
    clearBuffers();
    QCOMPARE(m_orders->pressButton() == orders::PressResult::Done, finishes);
    QCOMPARE(con(1).BufferOut, msg::AcceptareComanda());
    QVERIFY(!con(1).sxDisconnect);
    // Instead of dropping at once, the connection is kept for the answer until AnswerWindowMs
    // after now.
    QCOMPARE(con(1).sxDelayDisconnect, m_clock->now() + orders::Messenger::AnswerWindowMs);

    // In the finish role but in another state the press does nothing.
    cleanup();
    init();
    sendOrder();
    announceFrom(1);
    m_orders->onCarState(1, QStringLiteral("3"));
    // "5" keeps the screen as it is, so the button stays in Finish mode while the state is "5".
    // The press then does nothing and the order stays held.
    m_orders->onCarState(1, QStringLiteral("5")); // no visible change: the button stays
    QCOMPARE(m_orders->buttonMode(), ButtonMode::Finish);
    QCOMPARE(m_orders->pressButton(), orders::PressResult::None);
    QCOMPARE(m_orders->appMode(), 3);
}

void TestOrders::confirmArrival()
{
    sendOrder();
    announceFrom(1);
    // In state "2" the button is in Confirm mode, and a press sends ConfirmareTaxi for the car,
    // not a refusal.
    m_orders->onCarState(1, QStringLiteral("2"));
    clearBuffers();
    QCOMPARE(m_orders->pressButton(), orders::PressResult::Done);
    QCOMPARE(con(1).BufferOut, msg::ConfirmareTaxi(Car));
    QCOMPARE(m_orders->buttonMode(), ButtonMode::Cancel);
    // The box no longer asks for the answer just given.
    QVERIFY(!m_orders->infoText().contains(QLatin1String("please confirm")));
    QVERIFY(m_orders->infoText().contains(Car));
}

void TestOrders::countdownFollowsRoute()
{
    sendOrder();
    announceFrom(1, Car, QStringLiteral("5 min"));
    // The route's driving time re-targets the countdown while the car comes ...
    m_orders->followRouteTime(125);
    QCOMPARE(m_orders->countdownTarget(), m_clock->now() + 125000);
    QCOMPARE(m_orders->tipsText(), QStringLiteral("00:02:05"));
    m_orders->onCarState(1, QStringLiteral("1"));
    m_orders->followRouteTime(60);
    QCOMPARE(m_orders->tipsText(), QStringLiteral("00:01:00"));
    // ... not once it is there: the strip counts the waiting time.
    m_orders->onCarState(1, QStringLiteral("2"));
    const qint64 arrived = m_orders->countdownTarget();
    m_orders->followRouteTime(300);
    QCOMPARE(m_orders->countdownTarget(), arrived);
}

void TestOrders::languageSwitchRetranslates()
{
    sendOrder();
    announceFrom(1);
    QSignalSpy retranslated(m_orders.get(), &orders::OrderMachine::infoRetranslated);
    // Index 0 yields the Romanian texts and 1 the English. Switching retranslates the current
    // information text and button and emits infoRetranslated once.
    m_orders->setLanguage(0);
    QCOMPARE(retranslated.size(), 1);
    QVERIFY(m_orders->infoText().startsWith(QLatin1String("A fost selectat TAXI-ul")));
    QVERIFY(m_orders->buttonText().startsWith(QLatin1String("Refuzare TAXI ")));
    m_orders->cancelOrder();
    // The ended order's text is kept and follows later language switches, until the next order
    // clears it.
    QCOMPARE(m_orders->infoText(), QStringLiteral("Comanda a fost anulată"));
    m_orders->setLanguage(1);
    QCOMPARE(m_orders->infoText(), QStringLiteral("The order was canceld"));
    QCOMPARE(m_orders->buttonText(), QStringLiteral("I fixed my location"));
    // A new order hides what the last one ended with.
    sendOrder();
    QVERIFY(m_orders->infoText().isEmpty());
}

void TestOrders::cancelWithdrawsEverywhere()
{
    sendOrder();
    clearBuffers();
    // Before any car, the press returns AskCancel and sends nothing. The caller then confirms with
    // cancelOrder.
    QCOMPARE(m_orders->pressButton(), orders::PressResult::AskCancel);
    m_orders->cancelOrder();
    // A passenger's cancellation sends RenuntareComanda to every dispatch holding the order, not
    // the RetragereComanda used for withdrawals.
    QCOMPARE(con(1).BufferOut, msg::RenuntareComanda());
    QCOMPARE(con(2).BufferOut, msg::RenuntareComanda());
    QCOMPARE(m_session->ExistaComandaActiva(), 0);
    QCOMPARE(m_orders->infoText(), QStringLiteral("The order was canceld"));
    QCOMPARE(m_orders->appMode(), 1);

    // A dispatch ending the order before any car withdraws the other one.
    cleanup();
    init();
    sendOrder();
    clearBuffers();
    // State "9" from slot 1 before any car ends the order, and slot 2's copy is withdrawn.
    m_orders->onCarState(1, QStringLiteral("9"));
    QCOMPARE(con(2).BufferOut, msg::RetragereComanda());
    QCOMPARE(m_session->ExistaComandaActiva(), 0);
}

void TestOrders::countdown_data()
{
    QTest::addColumn<QString>("eta");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<QString>("tips");
    // Only the "<minutes> min" form is understood: 5 min gives 300000 ms. A bare number or other
    // text gives a target of now, shown as "00:00:00".
    QTest::newRow("5 min") << "5 min" << qint64(300000) << "00:05:00";
    QTest::newRow("5 (no blank)") << "5" << qint64(0) << "00:00:00";
    QTest::newRow("garbage") << "soon ish" << qint64(0) << "00:00:00";
}

void TestOrders::countdown()
{
    QFETCH(QString, eta);
    QFETCH(qint64, offset);
    QFETCH(QString, tips);
    sendOrder();
    const qint64 now = m_clock->now();
    announceFrom(1, Car, eta);
    QCOMPARE(m_orders->countdownTarget(), now + offset);
    QCOMPARE(m_orders->tipsText(), tips);
    // Each second of the main loop refreshes it; past the target it counts upwards again.
    con(1).sxLastACK = m_clock->now() + 1'000'000;
    // 61 s past the target the strip counts upward again and shows "00:01:01".
    m_clock->advance(offset + 61000);
    m_session->DoTimer();
    QCOMPARE(m_orders->tipsText(), QStringLiteral("00:01:01"));
    // 100 h plus 1499 ms prints as "100:00:01": the hours do not wrap at 24 and the leftover
    // milliseconds make no extra second.
    QCOMPARE(orders::OrderMachine::GetTimeFormat(0, 100 * 3600 * 1000 + 1499), QStringLiteral("100:00:01"));
}

void TestOrders::routeDistance_data()
{
    QTest::addColumn<double>("metres");
    QTest::addColumn<bool>("shown");
    // The third argument of carMoved tells whether the distance is shown. 40 m hides it and 60 m
    // shows it, so the limit lies between the two.
    QTest::newRow("40 m hides") << 40.0 << false;
    QTest::newRow("60 m shows") << 60.0 << true;
}

void TestOrders::routeDistance()
{
    QFETCH(double, metres);
    QFETCH(bool, shown);
    sendOrder();
    announceFrom(1);
    QSignalSpy moved(m_orders.get(), &orders::OrderMachine::carMoved);
    // About 111195 m per degree of latitude, so 60 m north is roughly 0.00054 degrees added to the
    // pickup latitude.
    const double lat = PickLat + metres / 111195.0; // metres north
    m_orders->onCarPosition(1, msg::PozitieTaxi(lat, PickLon));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(moved.first().at(2).toBool(), shown);
    // Garbage coordinates move nothing; the other dispatch is withdrawn.
    m_orders->onCarPosition(1, QStringLiteral("^C_PozitieTAXI[1]abc[2][3]^E"));
    QCOMPARE(moved.count(), 1);
    clearBuffers();
    // Slot 2 no longer holds the order, so its position report is only withdrawn.
    m_orders->onCarPosition(2, msg::PozitieTaxi(lat, PickLon));
    QCOMPARE(con(2).BufferOut, msg::RetragereComanda());
}

void TestOrders::orderStateReplay_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("appMode");
    // A state answer also names the car and its time, so it selects the car first. Code "3" is
    // then reached through "1" and "2", emitting four information texts in all.
    QTest::newRow("3 replays 1, 2, 3") << "3"
                                       << "3"
                                       << "Finish order" << 3;
    QTest::newRow("1") << "1"
                       << "1"
                       << "Refuse TAXI 17 (NUVO)" << 3;
    QTest::newRow("4 ends") << "4"
                            << ""
                            << "I fixed my location" << 1;
    // An ending code in the answer ends the order: empty state and mode 1.
    QTest::newRow("9 unknown to the dispatch ends") << "9"
                                                    << ""
                                                    << "I fixed my location" << 1;
    // An unknown code leaves the car selected in state "6", with the order still held.
    QTest::newRow("garbage changes nothing more") << "zz"
                                                  << "6"
                                                  << "Cancel order TAXI" << 3;
}

void TestOrders::orderStateReplay()
{
    QFETCH(QString, code);
    QFETCH(QString, state);
    QFETCH(QString, button);
    QFETCH(int, appMode);
    sendOrder();
    QSignalSpy info(m_orders.get(), &orders::OrderMachine::infoChanged);
    // StareComanda is the dispatch's answer to a state query, carrying code, car and time.
    m_orders->onOrderState(1, msg::StareComanda(code, Car, QStringLiteral("5 min")));
    QCOMPARE(m_orders->orderState(), state);
    // The button text is compared only for held orders whose last step shows it; the "zz" and "1"
    // rows are skipped.
    if (appMode == 3 && code != u"zz" && code != u"1")
        QCOMPARE(m_orders->buttonText(), button);
    QCOMPARE(m_orders->appMode(), appMode);
    // The answering slot takes the order, so slot 2's active flag is cleared in every row.
    QVERIFY(!con(2).sxComandaActiva);
    if (code == u"3") {
        QStringList shown;
        for (const auto &args : info)
            shown << args.first().toString();
        QCOMPARE(shown.size(), 4); // 6, 1, 2, 3
        QVERIFY(shown.first().startsWith(QLatin1String("Was selected the TAXI 17")));
    }
}

// Recovery rows built from one address. With a car in state "2" the order resumes with that car;
// with state "0" it waits with progress shown. Without a latitude it is not resumed (mode 1, no
// car, state still "2"), and unreadable text gives mode 1 and state "0".
void TestOrders::recovery_data()
{
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<QString>("car");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("progress");
    msg::RecoveryFields r;
    r.street = QStringLiteral("Lunga");
    r.number = QStringLiteral("5");
    r.latitude = QStringLiteral("45.64265000");
    r.longitude = QStringLiteral("25.58868000");
    msg::RecoveryFields withCar = r;
    withCar.car = Car;
    withCar.orderState = QStringLiteral("2");
    withCar.arrivalMinutes = QStringLiteral("4");
    msg::RecoveryFields noCar = r;
    noCar.orderState = QStringLiteral("0");
    msg::RecoveryFields noPlace = withCar;
    noPlace.latitude.clear();
    QTest::newRow("with a car, at the address") << msg::RecuperareComanda(withCar) << 3 << Car << "2" << false;
    QTest::newRow("without a car") << msg::RecuperareComanda(noCar) << 3 << ""
                                   << "0" << true;
    QTest::newRow("without coordinates") << msg::RecuperareComanda(noPlace) << 1 << ""
                                         << "2" << false;
    QTest::newRow("garbage") << QStringLiteral("^C_RecuperareComanda[7]x[14]??[13]") << 1 << ""
                             << "0" << false;
}

void TestOrders::recovery()
{
    QFETCH(QString, piece);
    QFETCH(int, appMode);
    QFETCH(QString, car);
    QFETCH(QString, state);
    QFETCH(bool, progress);
    // Slot 2 is marked active before the recovery, so the rows with a car can check that the other
    // copy is given up.
    con(2).sxComandaActiva = true; // an earlier copy of the order at the other dispatch
    m_orders->onRecovery(1, piece);
    // Every row, even the unreadable one, leaves the recovering slot marked active.
    QVERIFY(con(1).sxComandaActiva);
    QCOMPARE(m_orders->appMode(), appMode);
    QCOMPARE(m_orders->carId(), car);
    QCOMPARE(m_orders->orderState(), state);
    QCOMPARE(m_orders->progressVisible(), progress);
    if (!car.isEmpty()) {
        QVERIFY(!con(2).sxComandaActiva);
        // With a car known, the other dispatch's copy is given up with RenuntareComanda and a
        // VerificaTaxi is queued for the car at the recovering one.
        QVERIFY(con(2).BufferOut.contains(msg::RenuntareComanda()));
        QVERIFY(con(1).BufferOut.contains(msg::VerificaTaxi(Car)));
        // The recovered "4" minutes are shown as "4 min.".
        QCOMPARE(m_orders->carTime(), QStringLiteral("4 min."));
        QCOMPARE(m_orders->buttonMode(), ButtonMode::Confirm); // "2": OK, please wait
        QCOMPARE(m_orders->address().street, QStringLiteral("Lunga"));
        QCOMPARE(m_history->count(), 1);
    }
}

void TestOrders::recoveryWithCarKnownIsRefused()
{
    sendOrder();
    announceFrom(1);
    clearBuffers();
    msg::RecoveryFields r;
    r.car = QStringLiteral("44");
    // A recovery from another dispatch naming car 44 while car 17 is held is refused with
    // RenuntareComanda, and the held car is kept.
    m_orders->onRecovery(2, msg::RecuperareComanda(r));
    QCOMPARE(con(2).BufferOut, msg::RenuntareComanda());
    QVERIFY(!con(2).sxComandaActiva);
    QCOMPARE(m_orders->carId(), Car);
}

void TestOrders::recoveryWritesHistoryOnce()
{
    // One order, one history row, however often the app is restarted during it.
    sendOrder();
    announceFrom(1);
    QCOMPARE(m_history->count(), 1);
    msg::RecoveryFields r;
    r.street = QStringLiteral("Lunga");
    r.number = QStringLiteral("5");
    // The coordinates are written with eight decimals, as the history stores them.
    r.latitude = FormatFixed(PickLat, 8);
    r.longitude = FormatFixed(PickLon, 8);
    r.car = Car;
    r.orderState = QStringLiteral("1");
    for (int restart = 0; restart < 3; ++restart) {
        // Each pass builds a new machine on the same session and history, as after a restart, and
        // clears slot 1's flag so the recovery starts from a connection with no order.
        m_orders = std::make_unique<orders::OrderMachine>(*m_session);
        m_orders->setHistory(m_history.get());
        SessionTestProbe::state(*m_session).TcpCon[1].sxComandaActiva = false;
        m_orders->onRecovery(1, msg::RecuperareComanda(r));
        QCOMPARE(m_orders->carId(), Car);
        // The recovered order finds its own row, so no pass adds one.
        QCOMPARE(m_history->count(), 1);
    }
    // Once it ended, the next order at the same address gets its own row, also when recovered.
    m_orders->onCarState(1, QStringLiteral("4"));
    QCOMPARE(m_orders->appMode(), 1);
    sendOrder();
    announceFrom(1);
    QCOMPARE(m_history->count(), 2);
    m_orders = std::make_unique<orders::OrderMachine>(*m_session);
    m_orders->setHistory(m_history.get());
    m_orders->onRecovery(1, msg::RecuperareComanda(r));
    QCOMPARE(m_history->count(), 2);
}

void TestOrders::historyServedCarAndOutcome_data()
{
    // Steps: "O" an older row at the same pickup point, "A<car>" an announcement from dispatch 1,
    // "R" the passenger refuses the car, "S<code>" a state from the dispatch, "Q<code>" the
    // answer to a state query, "F" the passenger finishes, "C" the passenger cancels, "D<row>" the
    // passenger deletes a row while the order runs.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("car");
    QTest::addColumn<orders::HistoryOutcome>("outcome");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("romanian");
    using O = orders::HistoryOutcome;
    QTest::newRow("under way") << "A17 S1" << 1 << "17-NUVO" << O::UnderWay << "Under way"
                               << "În desfășurare";
    // Car 258 is refused and car 217 finishes the ride: the row names the car that served it, not
    // the first one announced.
    QTest::newRow("refused, another car serves it")
        << "A258 R A217 S3 S4" << 1 << "217-NUVO" << O::Finished << "Finished"
        << "Finalizată";
    QTest::newRow("refused, the dispatch gives up")
        << "A258 R S8" << 1 << "258-NUVO" << O::EndedByDispatch << "Cancelled by the dispatch"
        << "Anulată de dispecerat";
    QTest::newRow("finished by the passenger") << "A17 S3 F" << 1 << "17-NUVO" << O::Finished << "Finished"
                                               << "Finalizată";
    QTest::newRow("cancelled by the passenger")
        << "A258 R A217 C" << 1 << "217-NUVO" << O::CancelledByPassenger << "Cancelled by you"
        << "Anulată de dumneavoastră";
    QTest::newRow("9 from the dispatch") << "A17 S9" << 1 << "17-NUVO" << O::EndedByDispatch
                                         << "Cancelled by the dispatch"
                                         << "Anulată de dispecerat";
    QTest::newRow("9 in a state answer") << "A17 Q9" << 1 << "17-NUVO" << O::EndedByDispatch
                                         << "Cancelled by the dispatch"
                                         << "Anulată de dispecerat";
    QTest::newRow("4 replayed from a state answer") << "A17 Q4" << 1 << "17-NUVO" << O::Finished << "Finished"
                                                    << "Finalizată";
    // An older row at the same pickup point belongs to another order and is neither reused nor
    // changed.
    QTest::newRow("older row at the same place stays")
        << "O A17 S9" << 2 << "17-NUVO" << O::EndedByDispatch << "Cancelled by the dispatch"
        << "Anulată de dispecerat";
    // Deleting the older row while the order runs shifts its row from 2 to 1, yet the order's own
    // row is still the one updated.
    QTest::newRow("older row deleted meanwhile")
        << "O A258 D1 R A217 S4" << 1 << "217-NUVO" << O::Finished << "Finished"
        << "Finalizată";
}

void TestOrders::historyServedCarAndOutcome()
{
    QFETCH(QString, steps);
    QFETCH(int, rows);
    QFETCH(QString, car);
    QFETCH(orders::HistoryOutcome, outcome);
    QFETCH(QString, english);
    QFETCH(QString, romanian);
    // A row for another car and brand at the same pickup point, made earlier on another day.
    const QString older = orders::HistoryRecord(QDateTime(QDate(2026, 1, 1), QTime(9, 0)), QStringLiteral("5"),
                                                QStringLiteral("TIRA"), lunga(), PickLat, PickLon);
    sendOrder();
    // The first character picks the action and the rest is its argument: "A217" announces car 217,
    // "D1" deletes row 1.
    for (const QString &step : steps.split(u' ')) {
        const QString arg = step.mid(1);
        switch (step.at(0).unicode()) {
        case u'O':
            QVERIFY(m_history->append(older) > 0);
            break;
        case u'A':
            announceFrom(1, arg);
            QCOMPARE(m_orders->carId(), arg);
            break;
        case u'R':
            QCOMPARE(m_orders->pressButton(), orders::PressResult::Done);
            QVERIFY(m_orders->carId().isEmpty());
            break;
        case u'S':
            m_orders->onCarState(1, arg);
            break;
        case u'Q':
            m_orders->onOrderState(1, msg::StareComanda(arg, QString(), QString()));
            break;
        case u'F':
            QCOMPARE(m_orders->pressButton(), orders::PressResult::Done);
            break;
        case u'C':
            m_orders->cancelOrder();
            break;
        case u'D':
            QVERIFY(m_history->remove(arg.toInt()));
            break;
        default:
            QFAIL("unknown step");
        }
    }
    // One row per order, the newest; it names the car that served the order and how it ended.
    QCOMPARE(m_history->count(), rows);
    const QString record = m_history->record(rows);
    QCOMPARE(TagField(102, record), car);
    // The time stays the one of the first announcement, even when another car serves the order.
    QCOMPARE(TagField(101, record), QStringLiteral("2026-05-04 14:30:00")); // the first announcement
    QCOMPARE(TagField(110, record), FormatFixed(PickLon, 8));
    QCOMPARE(orders::HistoryOutcomeOf(record), outcome);
    // Rows written now close with an empty field 112 after the outcome field.
    QVERIFY(record.endsWith(QLatin1String("[112]")));
    // entries(1) gives English and entries(0) Romanian labels; each entry ends with a CRLF and the
    // outcome label.
    QVERIFY(m_history->entries(1).first().text.endsWith(u"\r\n" + english));
    QVERIFY(m_history->entries(0).first().text.endsWith(u"\r\n" + romanian));
    if (rows == 2)
        QCOMPARE(m_history->record(1), older); // another order's row is left alone
    // Once ended, the next order at the same place gets its own row.
    if (outcome != orders::HistoryOutcome::UnderWay) {
        sendOrder();
        announceFrom(1, QStringLiteral("44"));
        QCOMPARE(m_history->count(), rows + 1);
        QCOMPARE(m_history->record(rows), record);
    }
}

void TestOrders::repeatedStatesCoalesced()
{
    sendOrder();
    announceFrom(1);
    // One second after the announcement, so the repeated states fall outside its instant.
    m_clock->advance(1000);
    QSignalSpy sounds(m_orders.get(), &orders::OrderMachine::soundRequested);
    QSignalSpy info(m_orders.get(), &orders::OrderMachine::infoChanged);
    QSignalSpy buttons(m_orders.get(), &orders::OrderMachine::buttonChanged);
    // A dispatch repeating (or flooding) the state the order is in changes nothing.
    for (int k = 0; k < 2000; ++k)
        m_orders->onOrderState(1, msg::StareComanda(QStringLiteral("1"), Car, QStringLiteral("5 min")));
    QCOMPARE(sounds.size(), 1);
    QCOMPARE(info.size(), 1);
    QVERIFY(buttons.size() <= 1);
    QCOMPARE(m_orders->orderState(), QStringLiteral("1"));

    // States that do change, in a burst: the sound starts at most once per short interval.
    sounds.clear();
    // 400 alternating changes within MinSoundRepeat of the last sound emit no sound, although each
    // one is applied.
    for (int k = 0; k < 200; ++k) {
        m_orders->onCarState(1, QStringLiteral("5"));
        m_orders->onCarState(1, QStringLiteral("1"));
    }
    QCOMPARE(sounds.size(), 0); // within the interval of the last one
    // Once the interval has passed, the next change sounds again.
    m_clock->advance(orders::OrderMachine::MinSoundRepeat);
    m_orders->onCarState(1, QStringLiteral("5"));
    QCOMPARE(sounds.size(), 1);
    QCOMPARE(m_orders->orderState(), QStringLiteral("5"));
}

void TestOrders::statesOutOfOrder_data()
{
    // states are applied in order to a car past its refusal window. info names the expected
    // information text through the map built in the case, and tips tells whether the countdown
    // strip is shown.
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("buttonText");
    QTest::addColumn<QString>("info"); // which text the information box shows
    QTest::addColumn<bool>("tips");
    QTest::newRow("3 6 1") << QStringLiteral("3 6 1").split(u' ') << int(ButtonMode::Cancel) << "Cancel order TAXI"
                           << "on the way" << true;
    QTest::newRow("3 1") << QStringLiteral("3 1").split(u' ') << int(ButtonMode::Cancel) << "Cancel order TAXI"
                         << "on the way" << false;
    QTest::newRow("2 1") << QStringLiteral("2 1").split(u' ') << int(ButtonMode::Cancel) << "Cancel order TAXI"
                         << "on the way" << true;
    QTest::newRow("7 0") << QStringLiteral("7 0").split(u' ') << int(ButtonMode::Cancel) << "Cancel order TAXI"
                         << "wait" << false;
    QTest::newRow("3 2") << QStringLiteral("3 2").split(u' ') << int(ButtonMode::Confirm) << "OK, please wait"
                         << "arrived" << true;
    QTest::newRow("2 3") << QStringLiteral("2 3").split(u' ') << int(ButtonMode::Finish) << "Finish order"
                         << "picked up" << false;
    QTest::newRow("2 7") << QStringLiteral("2 7").split(u' ') << int(ButtonMode::Finish) << "Finish order"
                         << "" << false;
}

void TestOrders::statesOutOfOrder()
{
    // Each state sets every part of the screen it owns, whatever came before it.
    QFETCH(QStringList, states);
    QFETCH(int, button);
    QFETCH(QString, buttonText);
    QFETCH(QString, info);
    QFETCH(bool, tips);
    // Expected texts are built in English, so the machine is switched to English as well.
    constexpr int English = 1;
    m_orders->setLanguage(English);
    sendOrder({1});
    announceFrom(1);
    // Advances past the 15 s window; onPulse lets the machine notice it, and the window must be
    // closed at the end.
    m_clock->advance(20000); // past the refusal window
    m_orders->onPulse(Tick());
    for (const QString &state : std::as_const(states))
        m_orders->onCarState(1, state);
    const QString company = m_orders->company();
    // Expected texts per label, built from the same texts and GetTranslate calls with the car and
    // company. The empty label maps to an empty text.
    const QHash<QString, QString> infoTexts{
        {QStringLiteral("on the way"), texts::TaxiOnTheWay(English, Car, company)},
        {QStringLiteral("arrived"), texts::TaxiArrived(English, Car, company)},
        {QStringLiteral("picked up"), GetTranslate(English, texts::CustomerPickedUp) + Car + company},
        {QStringLiteral("wait"), GetTranslate(English, texts::PleaseWaitForTaxi)},
        {QString(), QString()}};
    QCOMPARE(m_orders->orderState(), states.last());
    QCOMPARE(int(m_orders->buttonMode()), button);
    QCOMPARE(m_orders->buttonText(), buttonText);
    QCOMPARE(m_orders->infoText(), infoTexts.value(info));
    QCOMPARE(!m_orders->tipsText().isEmpty(), tips);
    QVERIFY(!m_orders->refuseWindowOpen());
}

void TestOrders::checkTaxiEvery15s()
{
    sendOrder();
    announceFrom(1);
    clearBuffers();
    // Keeps keep-alive text out of the buffer for the whole check.
    con(1).sxLastACK = m_clock->now() + 1'000'000;
    // At 14.9 s after the announcement no new VerificaTaxi is due; at 15.1 s exactly one is
    // queued. The one queued at the announcement was cleared.
    m_clock->advance(14900);
    m_session->DoTimer();
    QVERIFY(!con(1).BufferOut.contains(QLatin1String("VerificaTAXI")));
    m_clock->advance(200);
    m_session->DoTimer();
    QCOMPARE(con(1).BufferOut.count(msg::VerificaTaxi(Car)), 1);
}

void TestOrders::messagesForOtherOrders()
{
    // Nothing under way: every order message is withdrawn and changes nothing.
    m_orders->onCarAnnounced(1, announce(Car));
    m_orders->onCarState(1, QStringLiteral("3"));
    m_orders->onOrderState(1, msg::StareComanda(QStringLiteral("3"), Car, QString()));
    QCOMPARE(con(1).BufferOut, msg::RetragereComanda().repeated(3));
    QCOMPARE(m_orders->appMode(), 1);
    QVERIFY(m_orders->carId().isEmpty());
    // A 1 MB announcement of a held order: taken, the car is just long.
    sendOrder({1});
    // An announcement with a car id of 1 << 20 = 1048576 characters is accepted, and the id is
    // kept whole.
    m_orders->onCarAnnounced(1, announce(QString(1 << 20, u'x')));
    QCOMPARE(m_orders->carId().size(), 1 << 20);
}

// --- Composition -------------------------------------------------------------------------------

void TestOrders::optionsText()
{
    // One flag per option; the text form has one digit per flag, fourteen in all.
    std::array<bool, orders::OptionCount> ticked{};
    QCOMPARE(orders::OptionsText(ticked), QStringLiteral("00000000000000"));
    // Flags 2 and 13 set the third and the last digit, and OptionsFromText reads the text back
    // into the same array.
    ticked[2] = ticked[13] = true;
    QCOMPARE(orders::OptionsText(ticked), QStringLiteral("00100000000001"));
    QCOMPARE(orders::OptionsFromText(QStringLiteral("00100000000001")), ticked);
    QCOMPARE(orders::OptionText(0, 14), QStringLiteral("Masina combi"));
    // With index 15 the result is empty.
    QCOMPARE(orders::OptionText(1, 15), QString());
}

void TestOrders::validation_data()
{
    // message is the English rejection text, or empty when the address is accepted. A latitude of
    // 360 is what the composer also writes when no coordinates are given.
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("entrance");
    QTest::addColumn<double>("lat");
    QTest::addColumn<QString>("message");
    QTest::newRow("street and block") << "X"
                                      << ""
                                      << "B"
                                      << "" << 45.0 << "";
    // An entrance alone is not enough: a street number or a block is needed, and "0" counts as a
    // number.
    QTest::newRow("only the entrance") << "X"
                                       << ""
                                       << ""
                                       << "E" << 45.0
                                       << "The street number or block is empty!  If doesn't exist number of street "
                                          "than fill \"0\".";
    QTest::newRow("number 0, no coordinates") << "X"
                                              << "0"
                                              << ""
                                              << "" << 360.0 << "The address GPS coordinates are missing!";
    QTest::newRow("block, no coordinates") << "X"
                                           << ""
                                           << "B"
                                           << "" << 360.0 << "The address GPS coordinates are missing!";
    // A street of blanks counts as empty.
    QTest::newRow("blank street") << "  "
                                  << "5"
                                  << ""
                                  << "" << 45.0 << "The street is empty!";
}

void TestOrders::validation()
{
    QFETCH(QString, street);
    QFETCH(QString, number);
    QFETCH(QString, block);
    QFETCH(QString, entrance);
    QFETCH(double, lat);
    QFETCH(QString, message);
    const orders::OrderAddress a{street, number, block, entrance, {}, {}};
    // ValidateOrder returns a text id only on failure; it is translated into English for the
    // comparison.
    const auto result = orders::ValidateOrder(a, lat, 25.0);
    QCOMPARE(result ? GetTranslate(1, *result) : QString(), message);
}

void TestOrders::confirmationText()
{
    // The Romanian prompt names street and number, then after "\r" the chosen dispatches joined by
    // ", ".
    QCOMPARE(orders::ConfirmationText(0, lunga(), {}, {QStringLiteral("NUVO"), QStringLiteral("TIRA")}),
             QStringLiteral("Doriți să trimiteți urmatoarea comandă pentru Lunga Nr. 5?\r\n\r\nCătre: \rNUVO, TIRA"));
    // The trailing blank of the first picked car is trimmed before the list is joined.
    QCOMPARE(orders::TaxiSelected(1, {QStringLiteral("NUVO,12 "), QStringLiteral("TIRA,3")}, {}),
             QStringLiteral("\r\n\r\nSelected TAXIs cab: \rNUVO,12, TIRA,3"));
    const orders::OrderAddress full{QStringLiteral("S"), QStringLiteral("1"), QStringLiteral("B"),
                                    QStringLiteral("E"), QStringLiteral("L"), QStringLiteral("O")};
    // Each address field appears with its English label in a fixed order.
    QCOMPARE(orders::AddressProgram(1, full), QStringLiteral("S No. 1 Bl. B En. E Landmark: L OBS: O"));
}

void TestOrders::orderBody()
{
    orders::OrderSender sender;
    sender.hardwareKey = QStringLiteral("HK");
    sender.language = 0;
    const msg::OrderFields f = orders::ComposeOrder(sender, lunga(), PickLat, PickLon, QString(14, u'0'));
    const QString text = msg::ComandaAdresa(f);
    // Pickup coordinates use eight decimals. Fields 10 and 11 stay empty, 12 and 13 hold "360", 14
    // and 15 hold "360.00000000" and 16 holds "0" for this sender.
    QVERIFY(text.contains(QLatin1String("[8]45.64265000[9]25.58868000[10][11][12]360[13]360[14]360.00000000"
                                        "[15]360.00000000[16]0[17]")));
    // Field 22 carries the option string, and the empty fields 23 and 24 close the text before
    // "^E".
    QVERIFY(text.endsWith(QLatin1String("[22]00000000000000[23][24]^E")));
}

// --- Scheduled order ---------------------------------------------------------------------------

void TestOrders::schedulePhrase_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("hour");
    QTest::addColumn<int>("minute");
    QTest::addColumn<QString>("phrase");
    // A time earlier in the day than now means tomorrow. The same minute, even 40 s into it, still
    // means today.
    QTest::newRow("14:30 for 14:25 is tomorrow") << QTime(14, 30) << 14 << 25 << "mâine la ora 14:25";
    QTest::newRow("14:30 for 14:30 is today") << QTime(14, 30, 40) << 14 << 30 << "astăzi la ora 14:30";
    QTest::newRow("08:00 for 23:55") << QTime(8, 0) << 23 << 55 << "astăzi la ora 23:55";
}

void TestOrders::schedulePhrase()
{
    QFETCH(QTime, now);
    QFETCH(int, hour);
    QFETCH(int, minute);
    QFETCH(QString, phrase);
    QCOMPARE(orders::SchedulePhrase(0, hour, minute, now), phrase);
}

void TestOrders::dueWindow_data()
{
    QTest::addColumn<QDateTime>("made");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("result");
    const QDate day(2026, 5, 4);
    const QDateTime made(day, QTime(6, 0));
    using orders::ScheduleCheck;
    // Due from one minute before the chosen time: 07:58:59 is early and 07:59:00 due. 08:02:00 is
    // still due while 08:02:30 is expired, so the end lies between 120 s and 150 s after 08:00.
    QTest::newRow("07:58:59 early") << made << 8 << QDateTime(day, QTime(7, 58, 59)) << int(ScheduleCheck::Early);
    QTest::newRow("07:59:00 due") << made << 8 << QDateTime(day, QTime(7, 59, 0)) << int(ScheduleCheck::Due);
    QTest::newRow("08:02:00 due") << made << 8 << QDateTime(day, QTime(8, 2, 0)) << int(ScheduleCheck::Due);
    QTest::newRow("08:02:30 discarded") << made << 8 << QDateTime(day, QTime(8, 2, 30)) << int(ScheduleCheck::Expired);
    // Made at 14:30 for 14:25: tomorrow.
    QTest::newRow("tomorrow, not today") << QDateTime(day, QTime(14, 30)) << 14 << QDateTime(day, QTime(14, 25))
                                         << int(ScheduleCheck::Early);
    QTest::newRow("tomorrow, due") << QDateTime(day, QTime(14, 30)) << 14
                                   << QDateTime(day.addDays(1), QTime(14, 25, 30)) << int(ScheduleCheck::Due);
}

void TestOrders::dueWindow()
{
    QFETCH(QDateTime, made);
    QFETCH(int, hour);
    QFETCH(QDateTime, now);
    QFETCH(int, result);
    // The rows for 8 o'clock schedule 08:00 and the others 14:25.
    const int minute = hour == 8 ? 0 : 25;
    orders::OrderSender sender;
    sender.hardwareKey = QStringLiteral("HK");
    const orders::Scheduler scheduler(file(QStringLiteral("Programare.dba")));
    // The case starts with no schedule file in its fresh directory.
    QVERIFY(!scheduler.exists());
    scheduler.save(orders::ScheduleRecord(orders::ComposeOrder(sender, lunga(), PickLat, PickLon, QString(14, u'0')),
                                          made, hour, minute));
    QVERIFY(scheduler.exists());
    QString due;
    // Looking changes nothing; the check empties what it found due, expired or placeless.
    QCOMPARE(int(scheduler.peek(now)), result);
    QVERIFY(scheduler.exists());
    QCOMPARE(int(scheduler.check(now, &due)), result);
    QCOMPARE(scheduler.exists(), result == int(orders::ScheduleCheck::Early));
    if (result == int(orders::ScheduleCheck::Due))
        QCOMPARE(TagField(2, due), QStringLiteral("Lunga"));
}

void TestOrders::scheduleBadRecords()
{
    const orders::Scheduler scheduler(file(QStringLiteral("Programare.dba")));
    const QDateTime now(QDate(2030, 1, 1), QTime(8, 0));
    // An unreadable date: never due, never discarded.
    scheduler.save(QStringLiteral("[1]HK[2]Lunga[8]45[9]25[23]garbage[24]08[25]00[26]"));
    QCOMPARE(scheduler.check(now), orders::ScheduleCheck::None);
    QVERIFY(scheduler.exists());
    // Due but without a pickup point: discarded.
    scheduler.save(QStringLiteral("[1]HK[2]Lunga[8]360[9]25[23]2030-01-01 07:00:00[24]08[25]00[26]"));
    QCOMPARE(scheduler.check(now), orders::ScheduleCheck::NoPlace);
    QVERIFY(!scheduler.exists());
    // A hostile street stays in its field.
    orders::OrderSender sender;
    sender.hardwareKey = QStringLiteral("HK");
    orders::OrderAddress a = lunga();
    // A street containing tag-like text and the end marker, composed the normal way, must not
    // override the record's own fields.
    a.street = QStringLiteral("Str[24]23[25]55^E");
    scheduler.save(orders::ScheduleRecord(orders::ComposeOrder(sender, a, PickLat, PickLon, QString(14, u'0')),
                                          QDateTime(QDate(2030, 1, 1), QTime(7, 0)), 8, 0));
    QCOMPARE(TagField(24, scheduler.record()), QStringLiteral("08"));
    // In the title the street's square brackets come out as parentheses and the "^" is dropped.
    QCOMPARE(orders::ScheduleTitle(1, scheduler.record(), QTime(7, 0)),
             QStringLiteral("Order TAXI:\r\nStr(24)23(25)55E No. 5"));
}

// --- History and inbox -------------------------------------------------------------------------

void TestOrders::historyRolling()
{
    const orders::HistoryStore history(file(QStringLiteral("H.dba")));
    // 51 appends to a store that keeps 50 rows, so the oldest row is dropped.
    for (int i = 1; i <= 51; ++i)
        history.append(orders::HistoryRecord(QDateTime(QDate(2026, 1, 1), QTime(0, 0).addSecs(i)), QString::number(i),
                                             QStringLiteral("NUVO"), lunga(), PickLat, PickLon));
    QCOMPARE(history.count(), 50);
    const QList<orders::ListEntry> entries = history.entries(1);
    QCOMPARE(entries.size(), 50);
    // Entries come newest first. The first one is the last appended row, now row 50, shown as
    // time, car and brand on one line and the address on the next.
    QCOMPARE(entries.first().row, 50);
    QVERIFY(entries.first().text.startsWith(QLatin1String("2026-01-01 00:00:51 (TAXI 51-NUVO)\r\nLunga No. 5 ")));
    QVERIFY(entries.last().text.contains(QLatin1String("(TAXI 2-NUVO)"))); // the oldest went
    // clear empties the store but keeps its file.
    QVERIFY(history.clear());
    QCOMPARE(history.count(), 0);
    QVERIFY(QFile::exists(history.path()));
}

void TestOrders::renumberAfterDelete()
{
    // Rows 1..5 shown newest first; row 3 goes: the entries of rows 5, 4, 2, 1 become 4, 3, 2, 1.
    QCOMPARE(orders::RenumberAfterDelete({5, 4, 3, 2, 1}, 3), (QList<int>{4, 3, 2, 1}));
    const orders::MessageStore inbox(file(QStringLiteral("M.dba")));
    for (int i = 1; i <= 4; ++i)
        inbox.append(orders::MessageRecord(2, QDateTime(QDate(2026, 1, 1), QTime(1, i)), QString::number(i), {}));
    // Deleting row 2 moves the texts "3" and "4" down to rows 2 and 3, so newest first the rows
    // read 3, 2, 1 with texts 4, 3, 1.
    QVERIFY(inbox.remove(2));
    QList<int> rows;
    QStringList texts;
    for (const orders::ListEntry &e : inbox.entries(1)) {
        rows << e.row;
        texts << TagField(103, inbox.record(e.row));
    }
    QCOMPARE(rows, (QList<int>{3, 2, 1}));
    QCOMPARE(texts, (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("1")}));
}

void TestOrders::removeRowsHighestFirst()
{
    // The Delete key's edit mode: the checked entries go together.
    const orders::HistoryStore history(file(QStringLiteral("H.dba")));
    for (int i = 1; i <= 5; ++i)
        history.append(orders::HistoryRecord(QDateTime(QDate(2026, 1, 1), QTime(1, i)), QString::number(i),
                                             QStringLiteral("NUVO"), lunga(), PickLat, PickLon));
    // The returned count is of distinct rows removed: the repeated 4 counts once, so rows 2 and 4
    // go and the cars of rows 1, 3 and 5 remain in order.
    QCOMPARE(history.removeRows({2, 4, 4}), 2);
    QStringList cars;
    for (int row = 1; row <= history.count(); ++row)
        cars << TagField(102, history.record(row));
    QCOMPARE(cars, (QStringList{QStringLiteral("1-NUVO"), QStringLiteral("3-NUVO"), QStringLiteral("5-NUVO")}));
}

void TestOrders::hostileValuesStaySafe()
{
    // Street text shaped like later fields, an end marker and a new message start.
    const QString hostile = QStringLiteral("Str[104]99[109]1^E^C_X");
    orders::OrderAddress a = lunga();
    a.street = hostile;
    const QString h = orders::HistoryRecord(QDateTime(QDate(2026, 1, 1), QTime(1, 0)), Car, QStringLiteral("NUVO"), a,
                                            PickLat, PickLon);
    // Fields 104 and 109 still hold the number and latitude, and the street in field 103 keeps no
    // "[", so the text cannot open a field of its own.
    QCOMPARE(TagField(104, h), QStringLiteral("5"));
    QCOMPARE(TagField(109, h), QStringLiteral("45.64265000"));
    QVERIFY(!TagField(103, h).contains(u'['));
    const orders::HistoryStore history(file(QStringLiteral("H.dba")));
    history.append(h);
    // The row reads back the same after a store round trip.
    QCOMPARE(TagField(104, history.record(1)), QStringLiteral("5"));
    // In a message record field 104 holds the car and field 101 the first argument, whatever the
    // text holds.
    const QString m = orders::MessageRecord(1, QDateTime(QDate(2026, 1, 1), QTime(1, 0)), hostile, Car);
    QCOMPARE(TagField(104, m), Car);
    QCOMPARE(TagField(101, m), QStringLiteral("1"));
}

void TestOrders::historyCarKey_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");
    // The car field is "car-brand". The key reverses it into "brand,car" after trimming blanks,
    // and is empty when either part is missing.
    QTest::newRow("17-NUVO") << "17-NUVO"
                             << "NUVO,17";
    QTest::newRow("17") << "17"
                        << "";
    QTest::newRow("-NUVO") << "-NUVO"
                           << "";
    QTest::newRow("blanks") << " 17 - NUVO "
                            << "NUVO,17";
}

void TestOrders::historyCarKey()
{
    QFETCH(QString, field);
    QFETCH(QString, key);
    QCOMPARE(orders::HistoryStore::CarKeyOf(u"[101]x[102]" + field + u"[103]"), key);
}

void TestOrders::olderHistoryRecords()
{
    // A row as the application wrote it before orders kept their outcome: [111] closes it.
    const QString old = QStringLiteral("[101]2025-12-31 23:59:00[102]17-NUVO[103]Lunga[104]5[105][106][107][108]"
                                       "[109]45.64265000[110]25.58868000[111]");
    // Without an outcome value the row reads as None, and entries still list it.
    QCOMPARE(orders::HistoryOutcomeOf(old), orders::HistoryOutcome::None);
    const orders::HistoryStore history(file(QStringLiteral("Istoric.dba")));
    // Written through RecordTable directly, so the row enters the file exactly as given; the
    // append reports row 1.
    QVERIFY(RecordTable(history.path()).append(old) == 1);
    QCOMPARE(history.entries(1).first().text, QStringLiteral("2025-12-31 23:59:00 (TAXI 17-NUVO)\r\nLunga No. 5 "));

    // A new row reads field for field as an old one; only [111] and the closing [112] follow.
    const QString now =
        orders::HistoryRecord(QDateTime(QDate(2025, 12, 31), QTime(23, 59)), Car, QStringLiteral("NUVO"), lunga(),
                              PickLat, PickLon, orders::HistoryOutcome::Finished);
    // Dropping the last five characters "[111]" and adding the outcome gives the new form. A
    // finished order writes "2" in field 111.
    QCOMPARE(now, old.chopped(5) + u"[111]2[112]");
    // Without an outcome argument the new record is identical to the old row.
    QCOMPARE(orders::HistoryRecord(QDateTime(QDate(2025, 12, 31), QTime(23, 59)), Car, QStringLiteral("NUVO"), lunga(),
                                   PickLat, PickLon),
             old);

    // An order under way when the application was updated (its mark without the moment) still
    // gets its outcome, in a field added to the old row.
    QVERIFY(SalvareFisier(file(QStringLiteral("IstoricComanda.dba")), QStringLiteral("[1]45.64265000,25.58868000[2]")));
    QCOMPARE(history.orderRow(), 1);
    // The outcome field is added to the old row; a cancellation by the passenger writes "3". The
    // return value is the number of rows changed.
    QCOMPARE(history.setOrderOutcome(orders::HistoryOutcome::CancelledByPassenger), 1);
    QCOMPARE(history.record(1), old.chopped(5) + u"[111]3[112]");
    // setOrderCar rewrites field 102 as "car-brand", keeps the outcome, and returns 0 when the
    // value is already the same.
    QCOMPARE(history.setOrderCar(QStringLiteral("21"), QStringLiteral("TIRA")), 1);
    QCOMPARE(TagField(102, history.record(1)), QStringLiteral("21-TIRA"));
    QCOMPARE(orders::HistoryOutcomeOf(history.record(1)), orders::HistoryOutcome::CancelledByPassenger);
    QCOMPARE(history.setOrderCar(QStringLiteral("21"), QStringLiteral("TIRA")), 0); // nothing to change
    // After forgetOrder no row is linked to an order, so setting an outcome changes nothing.
    history.forgetOrder();
    QCOMPARE(history.setOrderOutcome(orders::HistoryOutcome::Finished), 0);
}

void TestOrders::damagedRow()
{
    // A damaged line is no entry, and a delete keeps it aside instead of losing it.
    const QString path = file(QStringLiteral("H.dba"));
    const orders::HistoryStore history(path);
    history.append(orders::HistoryRecord(QDateTime(QDate(2026, 1, 1), QTime(1, 0)), Car, QStringLiteral("NUVO"),
                                         lunga(), PickLat, PickLon));
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    // Appends a line that is not a record after the valid row.
    QVERIFY(file.write("%%%not a record%%%\n") > 0);
    file.close();
    // The bad line is skipped by entries and count, so the valid row keeps row number 1.
    const QList<orders::ListEntry> entries = history.entries(1);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().row, 1);
    QCOMPARE(entries.first().text.left(19), QStringLiteral("2026-01-01 01:00:00"));
    QCOMPARE(history.count(), 1);
    // Removing row 1 empties the table and moves the bad line into the file at damagedPath, byte
    // for byte.
    QVERIFY(history.remove(1));
    QCOMPARE(history.count(), 0);
    QFile aside(RecordTable(path).damagedPath());
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), QByteArray("%%%not a record%%%\n"));
}

void TestOrders::inboxReceive()
{
    QSignalSpy info(m_messenger.get(), &orders::Messenger::infoRequested);
    QSignalSpy shown(m_messenger.get(), &orders::Messenger::messageShown);
    // A notice is only shown.
    m_messenger->onDispatchMessage(1, msg::MesajDispeceratIn(QStringLiteral("Notice"), true));
    QCOMPARE(info.count(), 1);
    QCOMPARE(info.first().first().toString(), QStringLiteral("NUVO: Notice"));
    QCOMPARE(m_messenger->inbox().count(), 0);
    // With two dispatches the brand leads the text.
    m_messenger->onDispatchMessage(1, msg::MesajDispeceratIn(QStringLiteral("Hello"), false));
    QCOMPARE(shown.first().first().toString(), QStringLiteral("NUVO: Hello"));
    QCOMPARE(TagField(103, m_messenger->inbox().record(1)), QStringLiteral("NUVO: Hello"));
    QCOMPARE(TagField(101, m_messenger->inbox().record(1)), QStringLiteral("4"));
    // A driver of a dispatch without our order is dropped.
    m_messenger->onDriverMessage(2, msg::MesajTaxiIn(QStringLiteral("Hi"), false));
    QCOMPARE(m_messenger->inbox().count(), 1);
    // A huge message is stored cut.
    sendOrder({1});
    announceFrom(1);
    // A driver message of 1048576 characters is stored cut below 5000, with "3" in field 101 and
    // the car in field 104.
    m_messenger->onDriverMessage(1, msg::MesajTaxiIn(QString(1 << 20, u'a'), false));
    QCOMPARE(m_messenger->inbox().count(), 2);
    const QString rec = m_messenger->inbox().record(2);
    QCOMPARE(TagField(101, rec), QStringLiteral("3"));
    QCOMPARE(TagField(104, rec), Car);
    QVERIFY(TagField(103, rec).size() < 5000);
    // The first 41 characters are the pinned messenger time, the arrow with "from driver" and the
    // car in parentheses, and a CRLF.
    QCOMPARE(m_messenger->inbox().entries(1).first().text.left(41),
             QStringLiteral("2026-05-04 14:31:00 <- from driver (17)\r\n"));
}

void TestOrders::inboxSend()
{
    // Blank text is rejected before the order check; without an order even real text is not sent,
    // and nothing is stored.
    QCOMPARE(m_messenger->send(QStringLiteral("  "), false), orders::Messenger::SendResult::Empty);
    QCOMPARE(m_messenger->send(QStringLiteral("hello"), false), orders::Messenger::SendResult::NoOrder);
    QCOMPARE(m_messenger->inbox().count(), 0);
    sendOrder({1});
    // Sending becomes possible only once a car has been announced, not merely after the order is
    // sent.
    QVERIFY(!m_messenger->canSend());
    announceFrom(1);
    QVERIFY(m_messenger->canSend());
    clearBuffers();
    // true addresses the driver through MesajTaxi with the car, false the dispatch through
    // MesajDispecerat. Both are stored, with "1" and "2" in field 101.
    QCOMPARE(m_messenger->send(QStringLiteral("I am at the gate"), true), orders::Messenger::SendResult::Sent);
    QCOMPARE(con(1).BufferOut, msg::MesajTaxi(QStringLiteral("I am at the gate"), Car));
    QCOMPARE(m_messenger->send(QStringLiteral("To you"), false), orders::Messenger::SendResult::Sent);
    QVERIFY(con(1).BufferOut.contains(QLatin1String("^C_MesajDispecerat[1]To you[2]")));
    QCOMPARE(m_messenger->inbox().count(), 2);
    QCOMPARE(TagField(101, m_messenger->inbox().record(1)), QStringLiteral("1"));
    QCOMPARE(TagField(101, m_messenger->inbox().record(2)), QStringLiteral("2"));
    QVERIFY(m_messenger->clear());
    QCOMPARE(m_messenger->inbox().count(), 0);
}

// Builds a main without a GUI application, so the cases run with only the Qt core event machinery.
QTEST_GUILESS_MAIN(TestOrders)
#include "tst_orders.moc"
