// The connection core without any network: login, send queues, inbound handling and the
// main loop's timing, driven through a hand-driven clock.

#include "session/ClientCore.h"
#include "protocol/Login.h"
#include "protocol/Messages.h"
#include "core/RecordFiles.h"
#include "core/FixedFormats.h"
#include "core/TextHelpers.h"
#include "core/Ticks.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;

namespace {

struct RecordingHooks : ClientHooks {
    QStringList calls;
    bool mapScreen = true;
    void OnAnuntareTaxi(int client, const QString &) override { calls << QStringLiteral("announce %1").arg(client); }
    void UpdateStareComanda(int client, const QString &state) override
    {
        calls << QStringLiteral("state %1 %2").arg(client).arg(state);
    }
    void OnMesajTaxi(int client, const QString &) override { calls << QStringLiteral("driver %1").arg(client); }
    void OnMesajDispecerat(int client, const QString &) override { calls << QStringLiteral("dispatch %1").arg(client); }
    void OnPozitieTaxi(int client, const QString &) override { calls << QStringLiteral("position %1").arg(client); }
    void OnStareComanda(int client, const QString &) override { calls << QStringLiteral("order %1").arg(client); }
    void ProcesareRecuperare(int client, const QString &) override { calls << QStringLiteral("recover %1").arg(client); }
    void CalculMasiniDisponibile(int client) override { calls << QStringLiteral("cars %1").arg(client); }
    void SchimbaMap() override { calls << QStringLiteral("map"); }
    void SetMapProviderRowVisible(bool visible) override { calls << QStringLiteral("row %1").arg(visible); }
    void ArataInfo(const QString &text) override { calls << QStringLiteral("info ") + text; }
    void VerificaProgramare() override { calls << QStringLiteral("schedule"); }
    void OnRefuseWindowClosed() override { calls << QStringLiteral("refuse closed"); }
    void OnConnectionsSuspended() override { calls << QStringLiteral("suspended"); }
    bool IsMapScreenShowing() const override { return mapScreen; }
};

DeploymentConfig testConfig()
{
    DeploymentConfig config = DeploymentConfig::compiledIn();
    for (int i = 1; i <= 2; ++i) {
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
    void positionRequestAnswered();
    void carListStored();
    void mapControl_data();
    void mapControl();
    void keepAlivesAndUnansweredDrop();
    void keepAliveKinds_data();
    void keepAliveKinds();
    void backgroundSuspension_data();
    void backgroundSuspension();
    void internetVerdict();
    void refuseWindowAutoAccept();
    void scheduleCheckCadence();
    void startPosition();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualTicks> m_clock;
    RecordingHooks m_hooks;
    std::unique_ptr<ClientCore> m_core;
    ClientState &s() { return m_core->state(); }
    TTCPCon &con(int i) { return s().TcpCon[std::size_t(i)]; }
    // Brings slot i to the logged-in state the way a server would.
    void login(int i);
};

void TestCore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = std::make_unique<ManualTicks>(10'000'000);
    m_hooks = RecordingHooks{};
    const DataPaths paths = DataPaths::resolve(m_dir->path(), app::CityName);
    QVERIFY(paths.create());
    m_core = std::make_unique<ClientCore>(testConfig(), paths, &m_hooks);
    m_core->setWorkersEnabled(false);
    m_core->Initialise();
    s().HardwareKey = QStringLiteral("HK");
    s().AppLifeState = 2;
    // As if a worker ran for every channel, so the main loop does not replace them.
    for (int i = 1; i <= 2; ++i)
        con(i).Started = true;
    m_core->SetPersonalData(QStringLiteral("Ion Popescu"), QStringLiteral("0722123456"), QStringLiteral("ion@mail.ro"));
    QVERIFY(Runtime().NetworkEnabled);
}

void TestCore::cleanup()
{
    m_core.reset();
    m_clock.reset();
    Runtime().NetworkEnabled = false;
    Runtime().AppRunning = false;
}

void TestCore::login(int i)
{
    con(i).Connected = true;
    m_core->OnNetClientConnect(i);
    m_core->OnNetClientReceive(i, msg::Challenge(QStringLiteral("CH")));
    const QString proof = ServerProof(s().dispatch(i).credential, s().HardwareKey, QStringLiteral("CH"));
    m_core->OnNetClientReceive(i, msg::AcceptareAutentificare(proof));
    QVERIFY(con(i).sxProtocol);
    con(i).BufferOutProtocol.clear();
    con(i).BufferOut.clear();
}

void TestCore::queuesNeedValidPersonalData()
{
    m_core->SetPersonalData(QStringLiteral("Al"), QStringLiteral("0722123456"), QString());
    QVERIFY(!Runtime().NetworkEnabled);
    m_core->NetClientSend(1, msg::Ack());
    m_core->NetClientProtocol(0, msg::NumarMasini());
    m_core->Connect(0);
    QVERIFY(con(1).BufferOut.isEmpty());
    QVERIFY(con(1).BufferOutProtocol.isEmpty());
    QVERIFY(!con(1).sxSocketConnected);
}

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
    m_core->NetClientSend(index, QStringLiteral("^C_ACK[1]1[2]^E"), true);
    m_core->NetClientSend(index, QString()); // empty text is never queued
    for (int i = 1; i <= 3; ++i) {
        const bool expected = written.contains(i);
        QCOMPARE(con(i).BufferOut == QLatin1String("^C_ACK[1]1[2]^E"), expected);
        QCOMPARE(con(i).sxSocketConnected, expected);
        QCOMPARE(con(i).sxDisconnect, expected);
        if (expected)
            QCOMPARE(con(i).sxLastACK, m_clock->now());
    }
}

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
    s().MapKey1 = QStringLiteral("a");
    s().MapKey3 = QStringLiteral("c");
    s().DefaultMap = QStringLiteral("2");
    m_core->OnNetClientConnect(1);
    QCOMPARE(con(1).BufferOutProtocol, QStringLiteral("^C_CodAutentificare[1]1[2]0722123456[3]HK[4]")
                                           + Md5Hex(QStringLiteral("ac")) + QStringLiteral("[5]2[6]^E"));
    con(1).BufferOutProtocol.clear();
    s().HardwareKey.clear();
    m_core->OnNetClientConnect(1);
    QCOMPARE(con(1).BufferOutProtocol, QStringLiteral("^C_CodAutentificare[1]0[2]0722123456[3][4][5][6]^E"));
}

void TestCore::loginWithRightProof()
{
    con(1).Connected = true;
    con(1).BufferOut = msg::Ack(); // queued before the login
    m_core->OnNetClientConnect(1);
    m_core->OnNetClientReceive(1, QStringLiteral("^C_Autentificare[1]xyz[2]^E"));
    const QString credential = s().dispatch(1).credential;
    QVERIFY(con(1).BufferOutProtocol.endsWith(
        msg::Autentificare(QStringLiteral("HK"), LoginHash(credential, QStringLiteral("0722123456"), QStringLiteral("HK"),
                                                           QStringLiteral("xyz")),
                           QStringLiteral("0722123456"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0"))));
    QVERIFY(!con(1).sxProtocol);
    con(1).BufferOutProtocol.clear();

    QSignalSpy spy(m_core.get(), &ClientCore::loggedIn);
    m_core->OnNetClientReceive(1, msg::AcceptareAutentificare(ServerProof(credential, QStringLiteral("HK"), QStringLiteral("xyz"))));
    QVERIFY(con(1).sxProtocol);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(con(1).BufferOut, msg::Ack() + msg::VerificaRecuperare(QStringLiteral("HK")));
    QCOMPARE(con(1).BufferOutProtocol, msg::NumarMasini());

    // The recovery question is asked at the first login of a slot only.
    con(1).BufferOut.clear();
    m_core->OnNetClientDisconnect(1);
    con(1).sxComandaActiva = true;
    s().OrderState = QStringLiteral("1");
    login(1);
    m_core->OnNetClientDisconnect(1);
    con(1).Connected = true;
    m_core->OnNetClientConnect(1);
    m_core->OnNetClientReceive(1, msg::Challenge(QStringLiteral("2")));
    m_core->OnNetClientReceive(1, msg::AcceptareAutentificare(ServerProof(credential, QStringLiteral("HK"), QStringLiteral("2"))));
    QCOMPARE(con(1).BufferOut, msg::VerificaStareComanda(QStringLiteral("HK"), QStringLiteral("1")));
}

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
    if (!answer.contains(QLatin1String("[1][2]")))
        m_core->OnNetClientReceive(1, msg::Challenge(QStringLiteral("xyz")));
    con(1).BufferOutProtocol.clear();
    m_core->OnNetClientReceive(1, answer);
    QVERIFY(!con(1).sxProtocol);
    QCOMPARE(con(1).BufferOutProtocol, msg::Deconectare());
    QVERIFY(con(1).sxDisconnect);
    QCOMPARE(con(1).sxDelayDisconnect, m_clock->now() + 2000);

    // The main loop drops it 2 s later, and it stays down.
    m_clock->advance(1999);
    m_core->DoTimer();
    QVERIFY(con(1).sxSocketConnected);
    m_clock->advance(2);
    m_core->DoTimer();
    QVERIFY(!con(1).sxSocketConnected);
    con(1).Connected = false;
    m_core->OnNetClientDisconnect(1);
    QVERIFY(!con(1).sxSocketConnected);
}

void TestCore::deviceKeyAssigned()
{
    con(1).Connected = true;
    m_core->OnNetClientConnect(1);
    con(1).BufferOutProtocol.clear();
    m_core->OnNetClientReceive(1, QStringLiteral("^C_HardwareKey[1] K77 [2]^E"));
    QCOMPARE(s().HardwareKey, QStringLiteral("K77"));
    QVERIFY(con(1).BufferOutProtocol.startsWith(QLatin1String("^C_CodAutentificare[1]1[2]0722123456[3]K77[4]")));
    QCOMPARE(CitireFisier(s().paths.cityFile(QStringLiteral("HardwareKey.dba"))), QStringLiteral("[1]K77[2]"));

    // An empty key makes the client invent one.
    m_core->OnNetClientReceive(1, QStringLiteral("^C_HardwareKey[1][2]^E"));
    QCOMPARE(s().HardwareKey.size(), 32);
}

void TestCore::unplannedAndPlannedDrops()
{
    m_core->Connect(1);
    login(1);
    con(1).BufferOut = QStringLiteral("kept");
    con(1).BufferOutProtocol = QStringLiteral("dropped");
    m_core->OnNetClientDisconnect(1); // unplanned
    QVERIFY(con(1).sxSocketConnected);
    QCOMPARE(con(1).BufferOut, QStringLiteral("kept"));
    QVERIFY(con(1).BufferOutProtocol.isEmpty());
    QVERIFY(!con(1).sxProtocol);

    login(1);
    m_core->EndConnection(1); // planned
    m_core->OnNetClientDisconnect(1);
    QVERIFY(!con(1).sxSocketConnected);
    QCOMPARE(con(1).sxDelayDisconnect, 0);
}

void TestCore::inboundRouting_data()
{
    QTest::addColumn<bool>("holdsOrder");
    QTest::addColumn<QString>("carId");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("withdrawn");
    const QString announce = msg::AnuntareTaxi(QStringLiteral("B12"), QStringLiteral("4 min."), false);
    QTest::newRow("announce, holds") << true << "" << announce << QStringList{QStringLiteral("announce 1")} << false;
    QTest::newRow("announce, not held") << false << "" << announce << QStringList{} << true;
    QTest::newRow("announce, car known") << true << "B7" << announce << QStringList{} << true;
    QTest::newRow("car state, holds") << true << "B7" << msg::StareTaxi(QStringLiteral("2"))
                                      << QStringList{QStringLiteral("state 1 2")} << false;
    QTest::newRow("car state, not held") << false << "" << msg::StareTaxi(QStringLiteral("2")) << QStringList{} << true;
    QTest::newRow("driver message, not held") << false << "" << msg::MesajTaxiIn(QStringLiteral("hi"), false)
                                              << QStringList{} << false;
    QTest::newRow("dispatch message, not held") << false << "" << msg::MesajDispeceratIn(QStringLiteral("hi"), true)
                                                << QStringList{QStringLiteral("dispatch 1")} << false;
    QTest::newRow("position, holds") << true << "B7" << msg::PozitieTaxi(45.6, 25.6)
                                     << QStringList{QStringLiteral("position 1")} << false;
    QTest::newRow("position, not held") << false << "" << msg::PozitieTaxi(45.6, 25.6) << QStringList{} << true;
    QTest::newRow("order state, not held") << false << ""
                                           << msg::StareComanda(QStringLiteral("1"), QStringLiteral("B7"), QString())
                                           << QStringList{} << true;
    QTest::newRow("recovery") << false << "" << QStringLiteral("^C_RecuperareComanda[1]a[2]^E")
                              << QStringList{QStringLiteral("recover 1")} << false;
    QTest::newRow("junk before the mark") << true << "B7" << QStringLiteral("xx^C_StareTAXI[1]3[2]^E")
                                          << QStringList{QStringLiteral("state 1 3")} << false;
    QTest::newRow("unknown") << true << "" << QStringLiteral("^C_Nimic[1]x[2]^E") << QStringList{} << false;
    QTest::newRow("ACK with another value is ignored") << true << "" << QStringLiteral("^C_ACK[1]5[2]^E")
                                                       << QStringList{} << false;
}

void TestCore::inboundRouting()
{
    QFETCH(bool, holdsOrder);
    QFETCH(QString, carId);
    QFETCH(QString, message);
    QFETCH(QStringList, calls);
    QFETCH(bool, withdrawn);
    login(1);
    con(1).sxComandaActiva = holdsOrder;
    s().OrderCarId = carId;
    m_hooks.calls.clear();
    m_core->OnNetClientReceive(1, message);
    QCOMPARE(m_hooks.calls, calls);
    QCOMPARE(con(1).BufferOut, withdrawn ? msg::RetragereComanda() : QString());
}

void TestCore::messageSplitAcrossDeliveries()
{
    login(1);
    con(1).sxTryAck = 3;
    m_core->OnNetClientReceive(1, QStringLiteral("^C_ACK[1]0[2]^E^C_Pozi"));
    QCOMPARE(con(1).sxTryAck, 0);
    QVERIFY(con(1).BufferOut.isEmpty());
    m_core->OnNetClientReceive(1, QStringLiteral("tieGPS^E"));
    QVERIFY(con(1).BufferOut.startsWith(QLatin1String("^C_GPS[1]")));

    // A drop forgets a half message.
    con(1).BufferOut.clear();
    m_core->OnNetClientReceive(1, QStringLiteral("^C_Pozi"));
    m_core->OnNetClientDisconnect(1);
    m_core->OnNetClientReceive(1, QStringLiteral("tieGPS^E"));
    QVERIFY(con(1).BufferOut.isEmpty());
}

void TestCore::positionRequestAnswered()
{
    login(1);
    s().DeviceLat = 45.5;
    s().DeviceLon = 25.25;
    m_core->OnNetClientReceive(1, QStringLiteral("^C_ACK[1]0[2]^E^C_PozitieGPS^E"));
    QCOMPARE(con(1).BufferOut, QStringLiteral("^C_GPS[1]0722123456[2]45.50000000[3]25.25000000[4]0[5]^E"));
    con(1).BufferOut.clear();
    s().DeviceLat = NoCoordinate;
    m_core->OnNetClientReceive(1, msg::PozitieGps());
    QVERIFY(con(1).BufferOut.contains(QLatin1String("[2]360.00000000[3]")));
}

void TestCore::carListStored()
{
    login(1);
    m_core->OnNetClientReceive(1, QStringLiteral("^C_NumarMasini[1]2[2]12,45.1,25.1,1|13,45.2,25.2,1|[3]^E"));
    QCOMPARE(con(1).sxCarsData, QStringLiteral("12,45.1,25.1,1|13,45.2,25.2,1|"));
    QCOMPARE(m_hooks.calls, QStringList{QStringLiteral("cars 1")});
    // Stored but not processed while cars are picked or an order is under way.
    m_hooks.calls.clear();
    s().AppMode = 3;
    m_core->OnNetClientReceive(1, QStringLiteral("^C_NumarMasini[1]0[2]garbage,,|[3]^E"));
    QCOMPARE(con(1).sxCarsData, QStringLiteral("garbage,,|"));
    QVERIFY(m_hooks.calls.isEmpty());
}

void TestCore::mapControl_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("defaultMap");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("server imposes a code") << 1 << "10" << msg::RefreshMapDef(QStringLiteral("20")) << "20"
                                           << QStringList{QStringLiteral("row 0"), QStringLiteral("map")};
    QTest::newRow("user choice stands") << 1 << "3" << msg::RefreshMapDef(QStringLiteral("2")) << "3"
                                        << QStringList{QStringLiteral("row 1")};
    QTest::newRow("one-digit code fills an empty choice") << 1 << "" << msg::RefreshMapDef(QStringLiteral("2")) << "2"
                                                          << QStringList{QStringLiteral("row 1"), QStringLiteral("map")};
    QTest::newRow("imposed code becomes a user choice") << 1 << "30" << msg::RefreshMapDef(QStringLiteral("1")) << "3"
                                                        << QStringList{QStringLiteral("row 1")};
    QTest::newRow("same imposed code") << 1 << "20" << msg::RefreshMapDef(QStringLiteral("20")) << "20"
                                       << QStringList{QStringLiteral("row 0")};
    QTest::newRow("other dispatch ignored") << 2 << "10" << msg::RefreshMapDef(QStringLiteral("20")) << "10"
                                            << QStringList{};
}

void TestCore::mapControl()
{
    QFETCH(int, from);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    QFETCH(QString, defaultMap);
    QFETCH(QStringList, calls);
    s().DefaultMap = stored;
    m_core->OnNetClientReceive(from, message);
    QCOMPARE(s().DefaultMap, defaultMap);
    QCOMPARE(m_hooks.calls, calls);
    if (stored != defaultMap)
        QCOMPARE(TagField(1, CitireFisier(s().paths.cityFile(QStringLiteral("DefaultMap.dba")))), defaultMap);

    // Map keys from the same dispatch are stored.
    m_hooks.calls.clear();
    m_core->OnNetClientReceive(from, msg::RefreshMapKey(QStringLiteral("id"), QStringLiteral("code"), QString()));
    if (from == 1) {
        QCOMPARE(s().MapKey1, QStringLiteral("id"));
        QCOMPARE(CitireFisier(s().paths.cityFile(QStringLiteral("MapsKey.dba"))), QStringLiteral("[1]id[2]code[3][4]"));
    } else {
        QVERIFY(s().MapKey1.isEmpty());
    }
}

void TestCore::keepAlivesAndUnansweredDrop()
{
    m_core->Connect(1);
    login(1);
    con(1).sxLastACK = m_clock->now();
    int acks = 0;
    // ACKs at 30, 60, 90, 120 and 150 s; marked at 180 s; dropped after 182 s.
    for (int second = 1; second <= 183; ++second) {
        m_clock->advance(1000);
        m_core->DoTimer();
        if (!con(1).BufferOut.isEmpty()) {
            ++acks;
            QVERIFY2(second % 30 == 0 && second <= 150, qPrintable(QString::number(second)));
            con(1).BufferOut.clear();
        }
        if (second == 180)
            QVERIFY(con(1).sxDisconnect);
        if (second < 182)
            QVERIFY2(con(1).sxSocketConnected, qPrintable(QString::number(second)));
    }
    QCOMPARE(acks, 5);
    QVERIFY(!con(1).sxSocketConnected);

    // An answer resets the count.
    con(1).sxTryAck = 4;
    m_core->OnNetClientReceive(1, msg::AckReply());
    QCOMPARE(con(1).sxTryAck, 0);
}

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
    QTest::newRow("holds the order") << true << 3 << 2 << "" << msg::AckOrder(QStringLiteral("HK"), QStringLiteral("1"));
}

void TestCore::keepAliveKinds()
{
    QFETCH(bool, holdsOrder);
    QFETCH(int, appMode);
    QFETCH(int, lifeState);
    QFETCH(QString, selected);
    QFETCH(QString, expected);
    login(1);
    con(1).sxComandaActiva = holdsOrder;
    s().OrderState = QStringLiteral("1");
    s().AppMode = appMode;
    s().AppLifeState = lifeState;
    s().SelectedCars = selected;
    con(1).sxLastACK = m_clock->now() - 30000;
    m_core->DoTimer();
    QCOMPARE(con(1).BufferOut, expected);
}

void TestCore::backgroundSuspension_data()
{
    QTest::addColumn<qint64>("away");
    QTest::addColumn<int>("appMode");
    QTest::addColumn<bool>("suspended");
    QTest::newRow("299 s") << qint64(299000) << 1 << false;
    QTest::newRow("301 s") << qint64(301000) << 1 << true;
    QTest::newRow("301 s with an order") << qint64(301000) << 3 << false;
}

void TestCore::backgroundSuspension()
{
    QFETCH(qint64, away);
    QFETCH(int, appMode);
    QFETCH(bool, suspended);
    m_core->Connect(0);
    s().AppMode = appMode;
    s().AppLifeState = 4;
    s().BackgroundSince = m_clock->now();
    m_clock->advance(away);
    s().LastConnectivityCheck = m_clock->now() - 5001;
    m_core->DoTimer();
    QCOMPARE(!con(1).sxSocketConnected, suspended);
    QCOMPARE(m_hooks.calls.contains(QStringLiteral("suspended")), suspended);

    // Back in front: the next connectivity pass makes them wanted again, keep-alive 15 s later.
    s().AppMode = 1;
    s().AppLifeState = 2;
    s().BackgroundSince = 0;
    m_clock->advance(5001);
    m_core->DoTimer();
    QVERIFY(con(1).sxSocketConnected);
    QCOMPARE(s().BackgroundSince, -1);
    QCOMPARE(con(1).sxLastACK, m_clock->now() - 15000);
}

void TestCore::internetVerdict()
{
    s().Language = 0;
    s().InternetState.ExistInternet = false;
    m_clock->advance(5001);
    m_core->DoTimer();
    QVERIFY(m_hooks.calls.contains(QStringLiteral("info Lipsă conexiune la internet!")));
    QVERIFY(!s().InternetOk);

    // Not on the map screen: no message.
    m_hooks.calls.clear();
    m_hooks.mapScreen = false;
    m_clock->advance(5001);
    m_core->DoTimer();
    QVERIFY(m_hooks.calls.filter(QStringLiteral("info")).isEmpty());

    // Back online: the bar is cleared and every dispatch is wanted.
    m_hooks.mapScreen = true;
    s().InternetState.ExistInternet = true;
    m_clock->advance(5001);
    m_core->DoTimer();
    QVERIFY(s().InternetOk);
    QVERIFY(m_hooks.calls.contains(QStringLiteral("info ")));
    QVERIFY(con(1).sxSocketConnected && con(2).sxSocketConnected);
}

void TestCore::refuseWindowAutoAccept()
{
    login(1);
    con(1).sxComandaActiva = true;
    s().OrderCarId = QStringLiteral("B12");
    s().OrderAutoAccept = QStringLiteral("1");
    s().RefuseWindowOpen = true;
    s().RefuseWindowStart = m_clock->now();
    con(1).sxLastACK = m_clock->now(); // no keep-alive in the way
    m_clock->advance(15000);
    m_core->DoTimer();
    QVERIFY(con(1).BufferOut.isEmpty());
    m_clock->advance(1);
    m_core->DoTimer();
    QCOMPARE(con(1).BufferOut, msg::AcceptareTaxi(QStringLiteral("B12")));
    QVERIFY(m_hooks.calls.contains(QStringLiteral("refuse closed")));
    m_clock->advance(20000);
    m_core->DoTimer();
    QCOMPARE(con(1).BufferOut.count(QLatin1String("^C_AcceptareTAXI")), 1); // once
}

void TestCore::scheduleCheckCadence()
{
    // The first check comes about 10 s after start, then every 30 s.
    QList<qint64> at;
    for (int second = 1; second <= 75; ++second) {
        m_clock->advance(1000);
        m_hooks.calls.clear();
        m_core->DoTimer();
        if (m_hooks.calls.contains(QStringLiteral("schedule")))
            at << second;
    }
    QCOMPARE(at, (QList<qint64>{11, 42, 73}));
}

void TestCore::startPosition()
{
    // Latitude stored, longitude missing, zoom 14: the last address is consulted for the
    // position and the zoom is kept; the start still ends on the home city.
    const QString localizare = s().paths.cityFile(QStringLiteral("Localizare.dba"));
    const QString ultima = s().paths.cityFile(QStringLiteral("UltimaAdresa.dba"));
    QVERIFY(SalvareFisier(localizare, QStringLiteral("[1]45.1[2][3]14[4]")));
    QVERIFY(SalvareFisier(ultima, QStringLiteral("[1]44.5[2]26.1[3]X[4]")));
    m_core->ReadStartPosition();
    QCOMPARE(s().MapZoomStart, 14);
    QCOMPARE(s().MapCenterLat, s().config.homeLatitude);
    QCOMPARE(s().AddressLon, s().config.homeLongitude);
    const QString rewritten = CitireFisier(ultima);
    QCOMPARE(TagField(3, rewritten), QStringLiteral("VELMORA"));
    QCOMPARE(FloatOrDefault(TagField(1, rewritten), 360), s().config.homeLatitude);

    // A device known to be near home keeps the stored position.
    s().DeviceLat = s().config.homeLatitude + 0.01;
    s().DeviceLon = s().config.homeLongitude;
    QVERIFY(SalvareFisier(localizare, QStringLiteral("[1]45.2[2]25.3[3]15[4]")));
    m_core->ReadStartPosition();
    QCOMPARE(s().MapCenterLat, 45.2);
    QCOMPARE(s().MapCenterLon, 25.3);
    QCOMPARE(s().MapZoomStart, 15);

    // Nothing stored: the home city at the default zoom.
    QFile::remove(localizare);
    QFile::remove(ultima);
    s().DeviceLat = NoCoordinate;
    m_core->ReadStartPosition();
    QCOMPARE(s().MapZoomStart, 16);
    QCOMPARE(s().MapCenterLon, s().config.homeLongitude);
}

QTEST_GUILESS_MAIN(TestCore)
#include "tst_core.moc"
