// Hostile peers against the real taxi-dispatch binary, over loopback: floods of empty and
// unknown messages, many connections that never log in, clients that never read their answers.
// Every loop is bounded and every wait has a deadline.
#include "DispatchTestServer.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

using namespace taxi;
using namespace Qt::StringLiterals;

namespace {

using Server = testing::DispatchServer;
using Peer = testing::DispatchPeer;
using testing::Phone;
using testing::WaitMs;

} // namespace

class TestDispatchGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyMessageFlood();
    void junkRunsCoalesced_data();
    void junkRunsCoalesced();
    void connectionsBeforeLoginPerAddress();
    void nonReadersDropped();
    void inputBeforeCloseHandled();
};

void TestDispatchGuard::emptyMessageFlood()
{
    Server server;
    QVERIFY(server.start());
    Peer client;
    QVERIFY(client.connectTo(server.tcp));
    QVERIFY(client.login(u"HK1"_s));

    // An unauthenticated peer streams nothing but end marks (8 MB in all) while the logged-in
    // client keeps asking for keep-alive answers; every one of them comes back.
    QTcpSocket attacker;
    attacker.connectToHost(u"127.0.0.1"_s, server.tcp);
    QVERIFY(attacker.waitForConnected(WaitMs));
    const QByteArray chunk = QByteArray("^E").repeated(32 * 1024);
    qint64 sent = 0;
    int answered = 0;
    QDeadlineTimer deadline(60000);
    while (sent < 8 * 1024 * 1024 && !deadline.hasExpired()) {
        if (attacker.bytesToWrite() < 1024 * 1024) {
            attacker.write(chunk);
            sent += chunk.size();
        }
        client.send(msg::Ack());
        QVERIFY(!client.waitFor(InboundKind::Ack, 5000).isEmpty());
        ++answered;
    }
    QVERIFY(sent >= 8 * 1024 * 1024);
    QVERIFY(answered > 0);
    attacker.disconnectFromHost();

    // Four million empty messages leave a few count lines, not two lines per message.
    auto droppedTotal = [&server] {
        static const QRegularExpression dropped(u"([0-9,]+) empty messages? dropped"_s);
        qint64 total = 0;
        for (auto it = dropped.globalMatch(server.log()); it.hasNext();)
            total += it.next().captured(1).remove(u',').toLongLong();
        return total;
    };
    QTRY_COMPARE_WITH_TIMEOUT(droppedTotal(), qint64(4 * 1024 * 1024), 60000);
    QVERIFY(server.running());
    QVERIFY2(server.logSize() < 1024 * 1024, qPrintable(QString::number(server.logSize())));
    QVERIFY(!server.log().contains(u"<- ^E\n"_s));
}

void TestDispatchGuard::junkRunsCoalesced_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("summary");
    QTest::newRow("unknown messages") << true << u"^C_Necunoscut[1]x[2]^E"_s << u"ignored: not a known message"_s
                                      << u"1,997 more unknown messages ignored"_s;
    QTest::newRow("before login") << false << msg::NumarMasini() << u"ignored: not logged in"_s
                                  << u"1,997 more messages ignored: not logged in"_s;
}

void TestDispatchGuard::junkRunsCoalesced()
{
    QFETCH(bool, loggedIn);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QFETCH(QString, summary);
    Server server;
    QVERIFY(server.start());
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));
    if (loggedIn)
        QVERIFY(peer.login(u"HK2"_s));
    // The first three of a run are logged in full, the rest as one count once the run ends.
    peer.send(message.repeated(2000) + (loggedIn ? msg::Ack() : QString()));
    if (loggedIn)
        QVERIFY(!peer.waitFor(InboundKind::Ack).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(summary), WaitMs);
    QCOMPARE(server.log().count(u"-- "_s + reason), 3);
}

void TestDispatchGuard::connectionsBeforeLoginPerAddress()
{
    Server server;
    QVERIFY(server.start());
    constexpr int Limit = 64; // connections per address that have not logged in
    std::vector<std::unique_ptr<Peer>> waiting;
    for (int i = 0; i < Limit; ++i) {
        waiting.push_back(std::make_unique<Peer>());
        QVERIFY(waiting.back()->connectTo(server.tcp));
    }
    // Each of them is open: it gets its challenge.
    for (auto &peer : waiting) {
        peer->send(msg::CodAutentificare(Phone, u"HKW"_s, MapKeysDigest({}, {}, {}), u"1"_s));
        QVERIFY(!peer->waitFor(InboundKind::Autentificare).isEmpty());
    }
    Peer refused;
    QVERIFY(refused.connectTo(server.tcp));
    QVERIFY(refused.waitClosed());
    QVERIFY(server.log().contains(u"connections that have not logged in: refused"_s));

    // One of them logs in: that makes room for one more.
    QVERIFY(waiting.front()->login(u"HKW"_s));
    Peer admitted;
    QVERIFY(admitted.connectTo(server.tcp));
    QVERIFY(admitted.login(u"HK5"_s));
}

void TestDispatchGuard::nonReadersDropped()
{
    Server server;
    QVERIFY(server.start({u"--cars"_s, u"300"_s}));
    // Ten logged-in clients ask for the car list thousands of times and read nothing.
    std::vector<std::unique_ptr<Peer>> greedy;
    for (int i = 0; i < 10; ++i) {
        auto peer = std::make_unique<Peer>();
        QVERIFY(peer->connectTo(server.tcp));
        QVERIFY(peer->login(u"HKG"_s + QString::number(i)));
        peer->reading = false;
        peer->socket.setReadBufferSize(4096);
        greedy.push_back(std::move(peer));
    }
    const QString requests = msg::NumarMasini().repeated(3000);
    for (auto &peer : greedy)
        peer->send(requests);
    // Over the budget the heaviest non-readers go, until the rest fits.
    QTRY_VERIFY_WITH_TIMEOUT(server.log().count(u"exceed the budget): dropped"_s) >= 3, 60000);
    QVERIFY(server.running());
#if !defined(__SANITIZE_ADDRESS__)
    const qint64 kb = server.residentKb();
    QVERIFY2(kb < 50 * 1024, qPrintable(QString::number(kb)));
#endif
    Peer fresh;
    QVERIFY(fresh.connectTo(server.tcp));
    QVERIFY(fresh.login(u"HK6"_s));
    fresh.send(msg::Ack());
    QVERIFY(!fresh.waitFor(InboundKind::Ack).isEmpty());
}

void TestDispatchGuard::inputBeforeCloseHandled()
{
    Server server;
    QVERIFY(server.start());
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));
    QVERIFY(peer.login(u"HK7"_s));
    // Many messages and then the close at once: all of them are still handled in turn.
    peer.send(msg::Gps(Phone, 45.1, 25.2).repeated(3000) + u"^C_Deconectare^E"_s);
    peer.socket.disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(u"log-off"_s), WaitMs);
    QCOMPARE(server.log().count(u"-- device position "_s), 3000);
}

QTEST_GUILESS_MAIN(TestDispatchGuard)
#include "tst_dispatch_guard.moc"
