// The connection core without any network: login, send queues, inbound handling and the
// main loop's timing, driven through a hand-driven clock.

#include "SessionTestProbe.h"
#include "core/FixedFormats.h"
#include "core/RecordFiles.h"
#include "core/TextHelpers.h"
#include "core/Ticks.h"
#include "protocol/Login.h"
#include "protocol/Messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;

namespace {

// Records what the session tells the rest of the application, one line per signal.
struct SignalLog {
    // One entry per signal, in arrival order: the signal's short name, the slot index and, for
    // some signals, the payload. Tests compare the whole list, so the exact wording of each entry
    // matters.
    QStringList calls;
    // Each lambda captures this, the address of the log member, and has no context object. A fresh
    // session is attached in every init, after the previous session was destroyed in cleanup, so
    // stale connections never write into the log.
    void attach(DispatchSession &session)
    {
        using S = DispatchSession;
        QObject::connect(&session, &S::carAnnounced,
                         [this](int c, const QString &) { calls << QStringLiteral("announce %1").arg(c); });
        QObject::connect(&session, &S::carStateReceived, [this](int c, const QString &state) {
            calls << QStringLiteral("state %1 %2").arg(c).arg(state);
        });
        QObject::connect(&session, &S::driverMessage,
                         [this](int c, const QString &) { calls << QStringLiteral("driver %1").arg(c); });
        QObject::connect(&session, &S::dispatchMessage,
                         [this](int c, const QString &) { calls << QStringLiteral("dispatch %1").arg(c); });
        QObject::connect(&session, &S::carPositionReceived,
                         [this](int c, const QString &) { calls << QStringLiteral("position %1").arg(c); });
        QObject::connect(&session, &S::orderStateReceived,
                         [this](int c, const QString &) { calls << QStringLiteral("order %1").arg(c); });
        QObject::connect(&session, &S::orderRecovery,
                         [this](int c, const QString &) { calls << QStringLiteral("recover %1").arg(c); });
        // The list payload is kept in the entry so carListStored can check that the raw list
        // reaches the application unchanged.
        QObject::connect(&session, &S::carListReceived, [this](int c, const QString &list) {
            calls << QStringLiteral("cars %1 %2").arg(c).arg(list);
        });
        QObject::connect(&session, &S::mapKeysReceived,
                         [this](int c, const QString &k1, const QString &k2, const QString &k3) {
                             // The three keys are joined with slashes; an empty third key leaves a
                             // trailing slash, as in "keys 1 id/code/".
                             calls << QStringLiteral("keys %1 %2/%3/%4").arg(c).arg(k1, k2, k3);
                         });
        QObject::connect(&session, &S::defaultMapReceived, [this](int c, const QString &code) {
            calls << QStringLiteral("default %1 %2").arg(c).arg(code);
        });
        QObject::connect(&session, &S::devicePositionRequested,
                         [this](int c) { calls << QStringLiteral("gps %1").arg(c); });
        QObject::connect(&session, &S::scheduleCheckDue, [this] { calls << QStringLiteral("schedule"); });
        QObject::connect(&session, &S::connectionsSuspended, [this] { calls << QStringLiteral("suspended"); });
        // The bool is written as 0 or 1, which gives the "verdict 0" and "verdict 1" entries that
        // internetVerdict looks for.
        QObject::connect(&session, &S::internetVerdict,
                         [this](bool online) { calls << QStringLiteral("verdict %1").arg(online); });
        QObject::connect(&session, &S::internetRestored, [this] { calls << QStringLiteral("restored"); });
    }
};

// Starts from the compiled-in deployment and points the first two dispatches at loopback. Workers
// stay disabled in these tests, so nothing dials those ports. The tests treat slots 1 and 2 as
// valid and slot 3 as empty.
DeploymentConfig testConfig()
{
    DeploymentConfig config = DeploymentConfig::compiledIn();
    for (int i = 1; i <= 2; ++i) {
        // Slot numbers are 1-based while the dispatches array is 0-based, hence i - 1.
        config.dispatches[std::size_t(i - 1)].host = QStringLiteral("127.0.0.1");
        config.dispatches[std::size_t(i - 1)].tcpPort = 1;
        config.dispatches[std::size_t(i - 1)].httpPort = 0;
    }
    return config;
}

} // namespace

class TestCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void queuesNeedValidPersonalData();
    void queuesAddressSlots_data();
    void queuesAddressSlots();
    void connectAndDisconnect();
    void identificationOnConnect();
    void loginWithRightProof();
    void loginWithWrongProof_data();
    void loginWithWrongProof();
    void deviceKeyAssigned();
    void unplannedAndPlannedDrops();
    void inboundRouting_data();
    void inboundRouting();
    void messageSplitAcrossDeliveries();
    void floodHandledInBoundedPasses();
    void newerReportsReplaceOlderOnes();
    void positionRequestAnswered();
    void carListStored();
    void keepAlivesAndUnansweredDrop();
    void keepAliveKinds_data();
    void keepAliveKinds();
    void backgroundSuspension_data();
    void backgroundSuspension();
    void internetVerdict();
    void httpRequestsByKind();
    void verificaTaxiPullsTheKeepAliveForward();
    void scheduleCheckCadence();

private:
    // Holds the data paths the session writes to, such as HardwareKey.dba. It is replaced in each
    // init.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Time moves only through advance(). The session's timestamps such as sxLastACK and
    // sxDelayDisconnect are compared against its now().
    std::unique_ptr<ManualTicks> m_clock;
    SignalLog m_hooks;
    std::unique_ptr<DispatchSession> m_core;
    // Shortcut to the session's records through the probe, so tests can read and set fields
    // directly.
    SessionState &s() { return SessionTestProbe::state(*m_core); }
    // Indexes TcpCon by the 1-based slot number itself, so con(1) is the first dispatch;
    // connectAndDisconnect reaches slots up to 10 through it.
    TTCPCon &con(int i) { return s().TcpCon[std::size_t(i)]; }
    // Brings slot i to the logged-in state the way a server would.
    void login(int i);
};

// The order matters. Hooks are attached before Initialise so any signal it raises is logged, and
// workers are disabled before Initialise. Personal data comes last, after every slot is marked as
// started.
void TestCore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A start far from zero lets tests use values such as now() - 30000 and still tell a stamped
    // sxLastACK from the untouched 0.
    m_clock = std::make_unique<ManualTicks>(10'000'000);
    // Drops entries left from the previous test.
    m_hooks = SignalLog{};
    const DataPaths paths = DataPaths::resolve(m_dir->path(), app::CityName);
    QVERIFY(paths.create());
    m_core = std::make_unique<DispatchSession>(testConfig(), paths);
    m_hooks.attach(*m_core);
    m_core->setWorkersEnabled(false);
    m_core->Initialise();
    // "HK" is the key that the expected identification, login and keep-alive messages below
    // contain.
    s().HardwareKey = QStringLiteral("HK");
    // As if a worker ran for every channel, so the main loop does not replace them.
    for (int i = 1; i <= 2; ++i)
        con(i).Started = true;
    // Valid personal data switches NetworkEnabled on; without it every queue and connect call is
    // ignored, as queuesNeedValidPersonalData shows.
    m_core->SetPersonalData(QStringLiteral("Ion Popescu"), QStringLiteral("0722123456"), QStringLiteral("ion@mail.ro"));
    QVERIFY(s().NetworkEnabled);
}

void TestCore::cleanup()
{
    // The session goes first, while the clock it reads still exists. The temporary directory is
    // replaced by the next init.
    m_core.reset();
    m_clock.reset();
}

// Plays the server side with no socket. It marks the slot connected, triggers identification,
// sends challenge "CH", then accepts with the proof computed from the dispatch credential, the
// device key and that challenge. Both queues are cleared afterwards, so callers start from empty
// queues.
void TestCore::login(int i)
{
    // No worker runs, so the Connected flag a worker would set is set by hand.
    con(i).Connected = true;
    m_core->OnNetClientConnect(i);
    m_core->OnNetClientReceive(i, msg::Challenge(QStringLiteral("CH")));
    const QString proof = ServerProof(s().dispatch(i).credential, s().HardwareKey, QStringLiteral("CH"));
    m_core->OnNetClientReceive(i, msg::AcceptareAutentificare(proof));
    QVERIFY(con(i).sxProtocol);
    // A successful login queues the recovery question and the car-list request (see
    // loginWithRightProof); clearing them keeps later assertions about the queues exact.
    con(i).BufferOutProtocol.clear();
    con(i).BufferOut.clear();
}

// With rejected personal data, data sends, protocol sends and Connect all leave slot 1 untouched:
// nothing is queued and the slot is not wanted.
void TestCore::queuesNeedValidPersonalData()
{
    m_core->SetPersonalData(QStringLiteral("Al"), QStringLiteral("0722123456"), QString());
    QVERIFY(!s().NetworkEnabled);
    m_core->NetClientSend(1, msg::Ack());
    m_core->NetClientProtocol(0, msg::NumarMasini());
    m_core->Connect(0);
    QVERIFY(con(1).BufferOut.isEmpty());
    QVERIFY(con(1).BufferOutProtocol.isEmpty());
    QVERIFY(!con(1).sxSocketConnected);
}

// Index 0 addresses every valid slot, 3 is a slot with no dispatch, and 11 and -1 fall outside the
// slots.
void TestCore::queuesAddressSlots_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("written");
    QTest::newRow("every valid slot") << 0 << QList<int>{1, 2};
    QTest::newRow("one slot") << 2 << QList<int>{2};
    QTest::newRow("invalid slot") << 3 << QList<int>{};
    QTest::newRow("out of range") << 11 << QList<int>{};
    QTest::newRow("negative") << -1 << QList<int>{};
}

void TestCore::queuesAddressSlots()
{
    QFETCH(int, index);
    QFETCH(QList<int>, written);
    // A queued write also marks the slot wanted (sxSocketConnected), sets sxDisconnect and stamps
    // sxLastACK with the current time, as the loop below checks.
    m_core->NetClientSend(index, QStringLiteral("^C_ACK[1]1[2]^E"), true);
    m_core->NetClientSend(index, QString()); // empty text is never queued
    for (int i = 1; i <= 3; ++i) {
        const bool expected = written.contains(i);
        // Slots 1 to 3 are checked for every row, so an "every valid slot" write that reached slot
        // 3 would fail here too.
        QCOMPARE(con(i).BufferOut == QLatin1String("^C_ACK[1]1[2]^E"), expected);
        QCOMPARE(con(i).sxSocketConnected, expected);
        QCOMPARE(con(i).sxDisconnect, expected);
        if (expected)
            QCOMPARE(con(i).sxLastACK, m_clock->now());
    }
}

// Connect on an empty slot does nothing, and Connect(0) wants only the valid slots. Disconnect(0)
// clears every slot from 1 to 10 and sets sxDisconnect on each.
void TestCore::connectAndDisconnect()
{
    m_core->Connect(3); // empty slot
    QVERIFY(!con(3).sxSocketConnected);
    m_core->Connect(0);
    QVERIFY(con(1).sxSocketConnected && con(2).sxSocketConnected);
    QVERIFY(!con(3).sxSocketConnected);
    m_core->Disconnect(0);
    for (int i = 1; i <= 10; ++i) {
        QVERIFY(!con(i).sxSocketConnected);
        QVERIFY(con(i).sxDisconnect); // even invalid slots
    }
}

void TestCore::identificationOnConnect()
{
    // The expected field [4] is Md5Hex("ac"): the keys "a", "" and "c" concatenated. Field [5]
    // carries the map code "2".
    m_core->setMapIdentity(MapKeysDigest(QStringLiteral("a"), QString(), QStringLiteral("c")), QStringLiteral("2"));
    m_core->OnNetClientConnect(1);
    // With a device key, field [1] is 1, [2] the phone, [3] the key, [4] the map digest and [5]
    // the map code.
    QCOMPARE(con(1).BufferOutProtocol, QStringLiteral("^C_CodAutentificare[1]1[2]0722123456[3]HK[4]") +
                                           Md5Hex(QStringLiteral("ac")) + QStringLiteral("[5]2[6]^E"));
    con(1).BufferOutProtocol.clear();
    s().HardwareKey.clear();
    m_core->OnNetClientConnect(1);
    // Without a key, field [1] becomes 0 and the key, digest and map code fields are all sent
    // empty.
    QCOMPARE(con(1).BufferOutProtocol, QStringLiteral("^C_CodAutentificare[1]0[2]0722123456[3][4][5][6]^E"));
}

// The challenge arrives here as a raw Autentificare record with "xyz" in field [1]. The client
// answers with its own Autentificare record, whose hash is LoginHash over the credential, phone,
// key and challenge.
void TestCore::loginWithRightProof()
{
    con(1).Connected = true;
    con(1).BufferOut = msg::Ack(); // queued before the login
    m_core->OnNetClientConnect(1);
    m_core->OnNetClientReceive(1, QStringLiteral("^C_Autentificare[1]xyz[2]^E"));
    const QString credential = s().dispatch(1).credential;
    QVERIFY(con(1).BufferOutProtocol.endsWith(msg::Autentificare(
        QStringLiteral("HK"),
        LoginHash(credential, QStringLiteral("0722123456"), QStringLiteral("HK"), QStringLiteral("xyz")),
        QStringLiteral("0722123456"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"))));
    // Answering the challenge does not log the slot in; only an accepted proof does.
    QVERIFY(!con(1).sxProtocol);
    con(1).BufferOutProtocol.clear();

    QSignalSpy spy(m_core.get(), &DispatchSession::loggedIn);
    m_core->OnNetClientReceive(
        1, msg::AcceptareAutentificare(ServerProof(credential, QStringLiteral("HK"), QStringLiteral("xyz"))));
    // Here the proof matches, because ServerProof uses the same credential, key and challenge.
    QVERIFY(con(1).sxProtocol);
    QCOMPARE(spy.count(), 1);
    // Data queued before the login stays ahead of the recovery question that the login adds.
    QCOMPARE(con(1).BufferOut, msg::Ack() + msg::VerificaRecuperare(QStringLiteral("HK")));
    QCOMPARE(con(1).BufferOutProtocol, msg::NumarMasini());

    // The recovery question is asked at the first login of a slot only.
    con(1).BufferOut.clear();
    m_core->OnNetClientDisconnect(1);
    m_core->setHoldsOrder(1, true);
    m_core->setOrderStatus({1, QStringLiteral("1"), QString()});
    // This is the slot's second login, made while it holds an order whose code is "1"; login()
    // clears whatever it queued.
    login(1);
    m_core->OnNetClientDisconnect(1);
    con(1).Connected = true;
    m_core->OnNetClientConnect(1);
    // A new challenge, "2", so the proof below differs from the earlier ones.
    m_core->OnNetClientReceive(1, msg::Challenge(QStringLiteral("2")));
    m_core->OnNetClientReceive(
        1, msg::AcceptareAutentificare(ServerProof(credential, QStringLiteral("HK"), QStringLiteral("2"))));
    // On this later login the data queue gets the order-state check with key "HK" and order code
    // "1" instead of the recovery question.
    QCOMPARE(con(1).BufferOut, msg::VerificaStareComanda(QStringLiteral("HK"), QStringLiteral("1")));
}

// Four answers that must each end the login: a proof that does not match, an explicit refusal, a
// server log-off, and an empty proof with no challenge before it.
void TestCore::loginWithWrongProof_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("wrong proof") << msg::AcceptareAutentificare(QStringLiteral("0123456789abcdef0123456789abcdef"));
    QTest::newRow("refusal") << msg::EroareAutentificare();
    QTest::newRow("server log-off") << msg::DeconectareServer();
    QTest::newRow("empty proof without challenge") << QStringLiteral("^C_AcceptareAutentificare[1][2]^E");
}

void TestCore::loginWithWrongProof()
{
    QFETCH(QString, answer);
    con(1).Connected = true;
    m_core->OnNetClientConnect(1);
    // Answers containing "[1][2]", as the empty-proof row does, arrive without a challenge, so the
    // client has nothing to check the proof against.
    if (!answer.contains(QLatin1String("[1][2]")))
        m_core->OnNetClientReceive(1, msg::Challenge(QStringLiteral("xyz")));
    con(1).BufferOutProtocol.clear();
    m_core->OnNetClientReceive(1, answer);
    QVERIFY(!con(1).sxProtocol);
    // Every failure queues a single Deconectare and schedules the drop 2000 ms ahead instead of
    // dropping at once.
    QCOMPARE(con(1).BufferOutProtocol, msg::Deconectare());
    QVERIFY(con(1).sxDisconnect);
    QCOMPARE(con(1).sxDelayDisconnect, m_clock->now() + 2000);

    // The main loop drops it 2 s later, and it stays down.
    m_clock->advance(1999);
    // At +1999 ms the delay has not run out, so the slot is still wanted.
    m_core->DoTimer();
    QVERIFY(con(1).sxSocketConnected);
    m_clock->advance(2);
    // At +2001 ms the delay has passed and the main loop clears sxSocketConnected.
    m_core->DoTimer();
    QVERIFY(!con(1).sxSocketConnected);
    con(1).Connected = false;
    // When the socket then reports the close, the slot stays down. This differs from an unplanned
    // drop, which keeps the slot wanted (see unplannedAndPlannedDrops).
    m_core->OnNetClientDisconnect(1);
    QVERIFY(!con(1).sxSocketConnected);
}

void TestCore::deviceKeyAssigned()
{
    con(1).Connected = true;
    m_core->OnNetClientConnect(1);
    con(1).BufferOutProtocol.clear();
    // The key arrives padded with spaces; it is stored trimmed as "K77".
    m_core->OnNetClientReceive(1, QStringLiteral("^C_HardwareKey[1] K77 [2]^E"));
    QCOMPARE(s().HardwareKey, QStringLiteral("K77"));
    // The new key triggers a fresh identification carrying it in field [3].
    QVERIFY(con(1).BufferOutProtocol.startsWith(QLatin1String("^C_CodAutentificare[1]1[2]0722123456[3]K77[4]")));
    // The key is also written to HardwareKey.dba in the city folder as a tagged record, so a later
    // start can reuse it.
    QCOMPARE(CitireFisier(s().paths.cityFile(QStringLiteral("HardwareKey.dba"))), QStringLiteral("[1]K77[2]"));

    // An empty key makes the client invent one.
    m_core->OnNetClientReceive(1, QStringLiteral("^C_HardwareKey[1][2]^E"));
    // An empty assigned key is replaced by a generated one of 32 characters.
    QCOMPARE(s().HardwareKey.size(), 32);
}

void TestCore::unplannedAndPlannedDrops()
{
    m_core->Connect(1);
    login(1);
    con(1).BufferOut = QStringLiteral("kept");
    con(1).BufferOutProtocol = QStringLiteral("dropped");
    // The socket closed with no EndConnection before it. The slot stays wanted so it reconnects,
    // the data queue survives, and the protocol queue and the logged-in state are dropped.
    m_core->OnNetClientDisconnect(1); // unplanned
    QVERIFY(con(1).sxSocketConnected);
    QCOMPARE(con(1).BufferOut, QStringLiteral("kept"));
    QVERIFY(con(1).BufferOutProtocol.isEmpty());
    QVERIFY(!con(1).sxProtocol);

    login(1);
    // EndConnection makes the following close a planned one. The slot is no longer wanted and no
    // delayed drop is left pending (sxDelayDisconnect is 0).
    m_core->EndConnection(1); // planned
    m_core->OnNetClientDisconnect(1);
    QVERIFY(!con(1).sxSocketConnected);
    QCOMPARE(con(1).sxDelayDisconnect, 0);
}

// Columns: whether slot 1 holds the order, the car already known for it, the inbound message, the
// expected signal log, and whether the client answers with RetragereComanda.
void TestCore::inboundRouting_data()
{
    QTest::addColumn<bool>("holdsOrder");
    QTest::addColumn<QString>("carId");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("withdrawn");
    const QString announce = msg::AnuntareTaxi(QStringLiteral("B12"), QStringLiteral("4 min."), false);
    // An announcement is passed on only while the slot holds the order and no car is known yet.
    // Otherwise the client withdraws from the order.
    QTest::newRow("announce, holds") << true << "" << announce << QStringList{QStringLiteral("announce 1")} << false;
    QTest::newRow("announce, not held") << false << "" << announce << QStringList{} << true;
    QTest::newRow("announce, car known") << true << "B7" << announce << QStringList{} << true;
    QTest::newRow("car state, holds") << true << "B7" << msg::StareTaxi(QStringLiteral("2"))
                                      << QStringList{QStringLiteral("state 1 2")} << false;
    QTest::newRow("car state, not held") << false << "" << msg::StareTaxi(QStringLiteral("2")) << QStringList{} << true;
    // A driver message on a slot without the order is neither passed on nor answered with a
    // withdrawal, whereas a dispatch message is always passed on.
    QTest::newRow("driver message, not held")
        << false << "" << msg::MesajTaxiIn(QStringLiteral("hi"), false) << QStringList{} << false;
    QTest::newRow("dispatch message, not held") << false << "" << msg::MesajDispeceratIn(QStringLiteral("hi"), true)
                                                << QStringList{QStringLiteral("dispatch 1")} << false;
    QTest::newRow("position, holds") << true << "B7" << msg::PozitieTaxi(45.6, 25.6)
                                     << QStringList{QStringLiteral("position 1")} << false;
    QTest::newRow("position, not held") << false << "" << msg::PozitieTaxi(45.6, 25.6) << QStringList{} << true;
    QTest::newRow("order state, not held")
        << false << "" << msg::StareComanda(QStringLiteral("1"), QStringLiteral("B7"), QString()) << QStringList{}
        << true;
    // A recovery answer is passed on whether or not the slot holds the order.
    QTest::newRow("recovery") << false << "" << QStringLiteral("^C_RecuperareComanda[1]a[2]^E")
                              << QStringList{QStringLiteral("recover 1")} << false;
    // Text before the ^C mark is skipped, and the record after it is handled normally.
    QTest::newRow("junk before the mark") << true << "B7" << QStringLiteral("xx^C_StareTAXI[1]3[2]^E")
                                          << QStringList{QStringLiteral("state 1 3")} << false;
    QTest::newRow("unknown") << true << "" << QStringLiteral("^C_Nimic[1]x[2]^E") << QStringList{} << false;
    QTest::newRow("map keys") << false << ""
                              << msg::RefreshMapKey(QStringLiteral("id"), QStringLiteral("code"), QString())
                              << QStringList{QStringLiteral("keys 1 id/code/")} << false;
    QTest::newRow("default map") << false << "" << msg::RefreshMapDef(QStringLiteral("20"))
                                 << QStringList{QStringLiteral("default 1 20")} << false;
    // Only an ACK with value 0 counts as a reply (see messageSplitAcrossDeliveries); other values
    // are ignored silently.
    QTest::newRow("ACK with another value is ignored")
        << true << "" << QStringLiteral("^C_ACK[1]5[2]^E") << QStringList{} << false;
}

void TestCore::inboundRouting()
{
    QFETCH(bool, holdsOrder);
    QFETCH(QString, carId);
    QFETCH(QString, message);
    QFETCH(QStringList, calls);
    QFETCH(bool, withdrawn);
    login(1);
    m_core->setHoldsOrder(1, holdsOrder);
    // The third field carries the row's known car; an empty string means no car yet.
    m_core->setOrderStatus({1, QString(), carId});
    m_hooks.calls.clear();
    m_core->OnNetClientReceive(1, message);
    QCOMPARE(m_hooks.calls, calls);
    // The data queue holds exactly one RetragereComanda or nothing, so a duplicate withdrawal
    // would fail too.
    QCOMPARE(con(1).BufferOut, withdrawn ? msg::RetragereComanda() : QString());
}

void TestCore::messageSplitAcrossDeliveries()
{
    login(1);
    // A nonzero count of unanswered keep-alives, so the ACK below visibly resets it.
    con(1).sxTryAck = 3;
    // The complete ACK is handled at once; the half record after it is held back.
    m_core->OnNetClientReceive(1, QStringLiteral("^C_ACK[1]0[2]^E^C_Pozi"));
    QCOMPARE(con(1).sxTryAck, 0);
    m_hooks.calls.clear();
    // The tail completes the held half into "^C_PozitieGPS^E", which asks for the device position.
    m_core->OnNetClientReceive(1, QStringLiteral("tieGPS^E"));
    QCOMPARE(m_hooks.calls, QStringList{QStringLiteral("gps 1")});

    // A drop forgets a half message.
    m_hooks.calls.clear();
    m_core->OnNetClientReceive(1, QStringLiteral("^C_Pozi"));
    // The drop discards the held half, so the tail alone is no record and nothing is signalled.
    m_core->OnNetClientDisconnect(1);
    m_core->OnNetClientReceive(1, QStringLiteral("tieGPS^E"));
    QVERIFY(m_hooks.calls.isEmpty());
}

void TestCore::floodHandledInBoundedPasses()
{
    // 5,000 messages in one read: each pass handles a bounded share and leaves the rest for
    // the next pass, so the window's own events get their turns in between; none is lost.
    login(1);
    con(1).Activ = true;
    QString flood;
    constexpr int Messages = 5000;
    for (int k = 0; k < Messages; ++k)
        flood += QStringLiteral("^C_PozitieGPS^E");
    m_hooks.calls.clear();
    m_core->OnNetClientReceive(1, flood);
    QVERIFY(!m_hooks.calls.isEmpty());
    // The first call handles at most MaxInboundPerPass messages, so the rest must come from later
    // passes.
    QVERIFY(m_hooks.calls.size() <= TTCPCon::MaxInboundPerPass);
    // Each processEvents lets one more scheduled pass run, and each pass stays within the bound.
    // The 1000-pass cap ends the loop if the session stalls, and the count check below then fails.
    for (int pass = 0; m_hooks.calls.size() < Messages && pass < 1000; ++pass) {
        const qsizetype before = m_hooks.calls.size();
        QCoreApplication::processEvents();
        QVERIFY(m_hooks.calls.size() - before <= TTCPCon::MaxInboundPerPass);
    }
    QCOMPARE(m_hooks.calls.size(), Messages);
    // Nothing is left waiting once all 5000 have been handled.
    QVERIFY(con(1).PendingPieces.isEmpty());
}

void TestCore::newerReportsReplaceOlderOnes()
{
    // Reports followed at once by a newer one of their kind are passed over; an ending state,
    // another car's state and every other kind of message are always handled, in order.
    login(1);
    // With an active order flag, order-state records reach their handler, so their thinning can be
    // observed.
    con(1).sxComandaActiva = true;
    const auto order = [](const char *code, const char *car) {
        return msg::StareComanda(QString::fromLatin1(code), QString::fromLatin1(car), QStringLiteral("5 min"));
    };
    QString text;
    for (int k = 0; k < 300; ++k)
        text += msg::PozitieTaxi(45.6 + k * 1e-4, 25.5);
    text += msg::StareTaxi(QStringLiteral("1")) + msg::StareTaxi(QStringLiteral("2")) +
            msg::StareTaxi(QStringLiteral("4")) + msg::StareTaxi(QStringLiteral("1"));
    // Of these five order reports for cars 17 and 18, three reach the handler.
    text += order("1", "17") + order("2", "17") + order("3", "18") + order("9", "18") + order("1", "18");
    // Position requests are not thinned: both are answered.
    text += QStringLiteral("^C_PozitieGPS^E^C_PozitieGPS^E");
    m_hooks.calls.clear();
    m_core->OnNetClientReceive(1, text);
    // Passes after the first run from the event loop, so the test waits for the pending pieces to
    // drain.
    QTRY_VERIFY(con(1).PendingPieces.isEmpty());
    QCOMPARE(m_hooks.calls,
             (QStringList{QStringLiteral("position 1"), QStringLiteral("state 1 4"), QStringLiteral("state 1 1"),
                          QStringLiteral("order 1"), QStringLiteral("order 1"), QStringLiteral("order 1"),
                          QStringLiteral("gps 1"), QStringLiteral("gps 1")}));
}

void TestCore::positionRequestAnswered()
{
    login(1);
    double lat = 45.5;
    const double lon = 25.25;
    // The answer is sent synchronously from the signal. It captures lat by reference, so changing
    // lat changes the next answer.
    connect(m_core.get(), &DispatchSession::devicePositionRequested, this,
            [&](int client) { m_core->SendDevicePosition(client, lat, lon); });
    // The ACK ahead of the request adds nothing to the data queue, so the queue holds only the GPS
    // record.
    m_core->OnNetClientReceive(1, QStringLiteral("^C_ACK[1]0[2]^E^C_PozitieGPS^E"));
    // The GPS record carries the phone, then latitude and longitude with eight decimals, then 0.
    QCOMPARE(con(1).BufferOut, QStringLiteral("^C_GPS[1]0722123456[2]45.50000000[3]25.25000000[4]0[5]^E"));
    con(1).BufferOut.clear();
    lat = NoCoordinate;
    m_core->OnNetClientReceive(1, msg::PozitieGps());
    // NoCoordinate goes out as 360.00000000 in the latitude field.
    QVERIFY(con(1).BufferOut.contains(QLatin1String("[2]360.00000000[3]")));
}

void TestCore::carListStored()
{
    login(1);
    m_core->OnNetClientReceive(1, QStringLiteral("^C_NumarMasini[1]2[2]12,45.1,25.1,1|13,45.2,25.2,1|[3]^E"));
    // Field [2] is stored raw in sxCarsData, and the same text is passed on.
    QCOMPARE(con(1).sxCarsData, QStringLiteral("12,45.1,25.1,1|13,45.2,25.2,1|"));
    QCOMPARE(m_hooks.calls, QStringList{QStringLiteral("cars 1 12,45.1,25.1,1|13,45.2,25.2,1|")});
    // Stored but not handed on while cars are picked or an order is under way.
    m_hooks.calls.clear();
    m_core->setOrderStatus({3, QString(), QString()});
    // With order status mode 3 the list is still stored, even when it is malformed, but it is not
    // passed on.
    m_core->OnNetClientReceive(1, QStringLiteral("^C_NumarMasini[1]0[2]garbage,,|[3]^E"));
    QCOMPARE(con(1).sxCarsData, QStringLiteral("garbage,,|"));
    m_core->setOrderStatus({1, QString(), QString()});
    m_core->setCarsSelected(true);
    // Back in mode 1 but with cars selected, the list is again kept and not passed on, so no
    // signal was logged in either case.
    m_core->OnNetClientReceive(1, QStringLiteral("^C_NumarMasini[1]0[2]12,45.1,25.1,1|[3]^E"));
    QVERIFY(m_hooks.calls.isEmpty());
}

void TestCore::keepAlivesAndUnansweredDrop()
{
    m_core->Connect(1);
    login(1);
    // The 30 s count starts from this moment.
    con(1).sxLastACK = m_clock->now();
    int acks = 0;
    // ACKs at 30, 60, 90, 120 and 150 s; marked at 180 s; dropped after 182 s.
    for (int second = 1; second <= 183; ++second) {
        m_clock->advance(1000);
        m_core->DoTimer();
        if (!con(1).BufferOut.isEmpty()) {
            ++acks;
            // Output at any second that is not a multiple of 30 up to 150 fails with that second
            // in the message.
            QVERIFY2(second % 30 == 0 && second <= 150, qPrintable(QString::number(second)));
            con(1).BufferOut.clear();
        }
        if (second == 180)
            QVERIFY(con(1).sxDisconnect);
        if (second < 182)
            QVERIFY2(con(1).sxSocketConnected, qPrintable(QString::number(second)));
    }
    QCOMPARE(acks, 5);
    // The drop lands within 3 s of the mark, consistent with the 2000 ms delayed drop seen in
    // loginWithWrongProof.
    QVERIFY(!con(1).sxSocketConnected);

    // An answer resets the count.
    con(1).sxTryAck = 4;
    // Any reply resets the unanswered count, so a connection that answers is never dropped.
    m_core->OnNetClientReceive(1, msg::AckReply());
    QCOMPARE(con(1).sxTryAck, 0);
}

// lifeState 2 means the application is in front (setAppActive receives lifeState == 2). appMode 3
// marks an order under way.
void TestCore::keepAliveKinds_data()
{
    QTest::addColumn<bool>("holdsOrder");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<int>("lifeState");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("expected");
    QTest::newRow("browsing") << false << 1 << 2 << "" << msg::AckWithCarList();
    QTest::newRow("cars picked") << false << 1 << 2 << "12|" << msg::Ack();
    QTest::newRow("background") << false << 1 << 4 << "" << msg::Ack();
    QTest::newRow("order elsewhere") << false << 3 << 2 << "" << msg::Ack();
    // Only the slot holding the order sends the order keep-alive, with key "HK" and order code
    // "1".
    QTest::newRow("holds the order") << true << 3 << 2 << ""
                                     << msg::AckOrder(QStringLiteral("HK"), QStringLiteral("1"));
}

void TestCore::keepAliveKinds()
{
    QFETCH(bool, holdsOrder);
    QFETCH(int, appMode);
    QFETCH(int, lifeState);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    login(1);
    m_core->setHoldsOrder(1, holdsOrder);
    m_core->setOrderStatus({appMode, QStringLiteral("1"), QString()});
    m_core->setAppActive(lifeState == 2);
    m_core->setCarsSelected(!selected.isEmpty());
    // The last keep-alive was exactly 30 s ago, so this single DoTimer sends one.
    con(1).sxLastACK = m_clock->now() - 30000;
    m_core->DoTimer();
    QCOMPARE(con(1).BufferOut, expected);
}

void TestCore::backgroundSuspension_data()
{
    // Time spent in the background before the connectivity pass; the threshold lies between 299 s
    // and 301 s.
    QTest::addColumn<qint64>("away");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<bool>("suspended");
    QTest::newRow("299 s") << qint64(299000) << 1 << false;
    QTest::newRow("301 s") << qint64(301000) << 1 << true;
    // An order under way keeps the connections even after 301 s in the background.
    QTest::newRow("301 s with an order") << qint64(301000) << 3 << false;
}

void TestCore::backgroundSuspension()
{
    QFETCH(qint64, away);
    QFETCH(int, appMode);
    QFETCH(bool, suspended);
    m_core->Connect(0);
    m_core->setOrderStatus({appMode, QString(), QString()});
    m_core->setAppActive(false);
    m_clock->advance(away);
    // More than 5000 ms since the last connectivity pass, as every test here steps, so this
    // DoTimer runs that pass.
    s().LastConnectivityCheck = m_clock->now() - 5001;
    m_core->DoTimer();
    QCOMPARE(!con(1).sxSocketConnected, suspended);
    QCOMPARE(m_hooks.calls.contains(QStringLiteral("suspended")), suspended);

    // Back in front: the next connectivity pass makes them wanted again, keep-alive 15 s later.
    m_core->setOrderStatus({1, QString(), QString()});
    m_core->setAppActive(true);
    m_clock->advance(5001);
    m_core->DoTimer();
    // Coming to the front clears BackgroundSince to -1 and makes the slot wanted again.
    QVERIFY(con(1).sxSocketConnected);
    QCOMPARE(s().BackgroundSince, -1);
    // sxLastACK is set 15 s in the past, so with the 30 s interval the next keep-alive is due 15 s
    // after returning.
    QCOMPARE(con(1).sxLastACK, m_clock->now() - 15000);
}

void TestCore::internetVerdict()
{
    // The probe result is set by hand; each 5001 ms step lets DoTimer run a connectivity pass.
    s().InternetState.ExistInternet = false;
    m_clock->advance(5001);
    m_core->DoTimer();
    QVERIFY(m_hooks.calls.contains(QStringLiteral("verdict 0")));
    QVERIFY(!s().InternetOk);

    // Not on the map screen: the verdict waits.
    m_hooks.calls.clear();
    // While unwatched, the pass neither emits a verdict nor updates InternetOk, even though the
    // probe now says online.
    m_core->setConnectivityWatched(false);
    s().InternetState.ExistInternet = true;
    m_clock->advance(5001);
    m_core->DoTimer();
    QVERIFY(m_hooks.calls.filter(QStringLiteral("verdict")).isEmpty());
    QVERIFY(!s().InternetOk);

    // Back online: restored once, and every dispatch is wanted.
    m_core->setConnectivityWatched(true);
    m_clock->advance(5001);
    m_core->DoTimer();
    QVERIFY(s().InternetOk);
    // A single "verdict 1" and a single "restored" show the change is reported once, not on every
    // pass.
    QCOMPARE(m_hooks.calls.filter(QStringLiteral("verdict")), QStringList{QStringLiteral("verdict 1")});
    QCOMPARE(m_hooks.calls.count(QStringLiteral("restored")), 1);
    QVERIFY(con(1).sxSocketConnected && con(2).sxSocketConnected);

    // A dispatch dropped on purpose stays down while the verdict stays the same.
    m_core->Disconnect(2);
    m_clock->advance(5001);
    m_core->DoTimer();
    QVERIFY(!con(2).sxSocketConnected);
}

void TestCore::httpRequestsByKind()
{
    // Requests go to the channel of their dispatch as descriptors; a bracket or NUL in the URL
    // or the context cannot spill into the next request.
    QVERIFY(!m_core->Request(3, HttpKind::Photon, QStringLiteral("http://x/"))); // no HTTP channel
    SessionState &state = s();
    // Both flags are needed for the request channel to accept work.
    state.HttpCon[1].Valid = state.HttpCon[1].Activ = true;
    QVERIFY(m_core->Request(1, HttpKind::Photon, QStringLiteral("http://h/reverse?a=[1]"), QStringLiteral("p[2]x")));
    QVERIFY(m_core->Request(1, HttpKind::OsrmRoute, QStringLiteral("http://h/route"), QStringLiteral("car")));
    // In the URL, brackets become %5B and %5D; in the context they become parentheses, so "p[2]x"
    // becomes "p(2)x". Field [2] is the kind's number, 2 for Photon and 6 for OsrmRoute, and each
    // descriptor ends with a NUL.
    QCOMPARE(state.HttpCon[1].BufferOut, QStringLiteral("[1]http://h/reverse?a=%5B1%5D[2]2[3]p(2)x[4]") + QChar(u'\0') +
                                             QStringLiteral("[1]http://h/route[2]6[3]car[4]") + QChar(u'\0'));

    // Results come back by kind, in order; a failed request has an empty body; an unknown kind
    // or a record without a body tag is dropped.
    QList<HttpResult> results;
    connect(m_core.get(), &DispatchSession::httpResult, this, [&results](const HttpResult &r) { results << r; });
    const QString nul(QChar(u'\0'));
    // Records are NUL-separated: [1001] the body, [1002] the kind number and [1003] the context.
    // The first body contains "[1002]" itself and must come back whole. The second body is empty,
    // the third has kind 99, and the fourth has no tags.
    state.HttpCon[1].BufferIn = QStringLiteral("[1001]{\"street\":\"[1002]\"}[1002]2[1003]p[1004][1005][1006][1007]") +
                                nul + QStringLiteral("[1001][1002]6[1003]car[1004][1005][1006][1007]") + nul +
                                QStringLiteral("[1001]x[1002]99[1003][1004][1005][1006][1007]") + nul +
                                QStringLiteral("garbage") + nul;
    // DataIn and Started make DoTimer read the channel's input buffer.
    state.HttpCon[1].DataIn = true;
    state.HttpCon[1].Started = true;
    m_core->DoTimer();
    // Only the Photon and OsrmRoute records survive, in the order they arrived.
    QCOMPARE(results.size(), 2);
    QCOMPARE(results[0].kind, HttpKind::Photon);
    QCOMPARE(results[0].client, 1);
    QCOMPARE(results[0].context, QStringLiteral("p"));
    QCOMPARE(results[0].body, QStringLiteral("{\"street\":\"[1002]\"}"));
    QCOMPARE(results[1].kind, HttpKind::OsrmRoute);
    // An empty body means the request failed.
    QVERIFY(!results[1].ok());
}

void TestCore::verificaTaxiPullsTheKeepAliveForward()
{
    login(1);
    con(2).Connected = false;
    // A keep-alive 3 s ago: the next one 20 s from now; an older one: 15 s from now.
    con(1).sxLastACK = m_clock->now() - 3000;
    m_core->VerificaTaxi();
    // A keep-alive 3 s ago moves to now - 10000: with the 30 s interval, the next one is due in 20
    // s.
    QCOMPARE(con(1).sxLastACK, m_clock->now() - 10000);
    con(1).sxLastACK = m_clock->now() - 8000;
    m_core->VerificaTaxi();
    // A keep-alive 8 s ago moves to now - 15000, so the next one is due in 15 s.
    QCOMPARE(con(1).sxLastACK, m_clock->now() - 15000);
    m_clock->advance(14999);
    m_core->DoTimer();
    QVERIFY(con(1).BufferOut.isEmpty());
    m_clock->advance(1);
    m_core->DoTimer();
    // At exactly 15 s the keep-alive goes out. It carries the car list because nothing is selected
    // and no order is under way.
    QCOMPARE(con(1).BufferOut, msg::AckWithCarList());
    // VerificaTaxi touches only connected slots.
    QCOMPARE(con(2).sxLastACK, qint64(0)); // not connected: untouched
}

void TestCore::scheduleCheckCadence()
{
    // The first check comes about 10 s after start, then every 30 s.
    QList<qint64> at;
    for (int second = 1; second <= 75; ++second) {
        m_clock->advance(1000);
        // Cleared every step, so each step records only its own signal.
        m_hooks.calls.clear();
        m_core->DoTimer();
        if (m_hooks.calls.contains(QStringLiteral("schedule")))
            at << second;
    }
    // Hits come at the 11th, 42nd and 73rd one-second steps, 31 steps apart.
    QCOMPARE(at, (QList<qint64>{11, 42, 73}));
}

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
