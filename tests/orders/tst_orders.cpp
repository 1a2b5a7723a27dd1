// The order machine on the session's pulse, driven through a hand-driven clock.

#include "../session/SessionTestProbe.h"
#include "core/Ticks.h"
#include "orders/OrderMachine.h"
#include "protocol/Messages.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;

class TestOrders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void statusReachesSession();
    void refuseWindowAutoAccept_data();
    void refuseWindowAutoAccept();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ManualTicks> m_clock;
    std::unique_ptr<DispatchSession> m_session;
    std::unique_ptr<orders::OrderMachine> m_orders;
    TTCPCon &con(int i) { return SessionTestProbe::state(*m_session).TcpCon[std::size_t(i)]; }
};

void TestOrders::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = std::make_unique<ManualTicks>(10'000'000);
    DeploymentConfig config = DeploymentConfig::compiledIn();
    config.dispatches[0].host = QStringLiteral("127.0.0.1");
    config.dispatches[0].tcpPort = 1;
    config.dispatches[0].httpPort = 0;
    config.dispatches[1].tcpPort = 0;
    const DataPaths paths = DataPaths::resolve(m_dir->path(), app::CityName);
    QVERIFY(paths.create());
    m_session = std::make_unique<DispatchSession>(config, paths);
    m_session->setWorkersEnabled(false);
    m_session->Initialise();
    m_session->SetPersonalData(QStringLiteral("Ion Popescu"), QStringLiteral("0722123456"), QString());
    con(1).Started = true;
    m_orders = std::make_unique<orders::OrderMachine>(*m_session);
    // As the composition root does: the session sends what the machine owns.
    connect(m_orders.get(), &orders::OrderMachine::statusChanged, m_session.get(),
            [this] { m_session->setOrderStatus(m_orders->status()); });
}

void TestOrders::cleanup()
{
    m_orders.reset();
    m_session.reset();
    m_clock.reset();
}

void TestOrders::statusReachesSession()
{
    m_orders->carAssigned(QStringLiteral("B12"), QStringLiteral("4 min."), false);
    QCOMPARE(m_session->state().Order.carId, QStringLiteral("B12"));
    m_orders->returnToBrowsing();
    QCOMPARE(m_session->state().Order.appMode, 1);
}

void TestOrders::refuseWindowAutoAccept_data()
{
    QTest::addColumn<bool>("autoAccept");
    QTest::newRow("accepted on its own") << true;
    QTest::newRow("left to the passenger") << false;
}

void TestOrders::refuseWindowAutoAccept()
{
    QFETCH(bool, autoAccept);
    m_session->setHoldsOrder(1, true);
    con(1).sxLastACK = m_clock->now(); // no keep-alive in the way
    m_orders->carAssigned(QStringLiteral("B12"), QStringLiteral("4 min."), autoAccept);
    QSignalSpy closed(m_orders.get(), &orders::OrderMachine::refuseWindowClosed);
    QSignalSpy ticks(m_orders.get(), &orders::OrderMachine::orderTick);

    m_clock->advance(15000);
    m_session->DoTimer();
    QVERIFY(con(1).BufferOut.isEmpty());
    QVERIFY(m_orders->refuseWindowOpen());
    m_clock->advance(1);
    m_session->DoTimer();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(con(1).BufferOut, autoAccept ? msg::AcceptareTaxi(QStringLiteral("B12")) : QString());
    m_clock->advance(20000);
    m_session->DoTimer();
    QCOMPARE(closed.count(), 1); // once
    QCOMPARE(con(1).BufferOut.count(QLatin1String("^C_AcceptareTAXI")), autoAccept ? 1 : 0);
    QCOMPARE(ticks.count(), 3);

    // No dispatch holds the order: no duties.
    m_session->setHoldsOrder(1, false);
    m_session->DoTimer();
    QCOMPARE(ticks.count(), 3);
}

QTEST_GUILESS_MAIN(TestOrders)
#include "tst_orders.moc"
