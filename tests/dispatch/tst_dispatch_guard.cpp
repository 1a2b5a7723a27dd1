// Hostile peers against the real taxi-dispatch binary, over loopback: floods of empty, unknown
// and valid messages, messages that never end, bytes that are no messages, connections that
// never log in, bursts of connections from one address, clients that never read their answers.
// Every loop is bounded and every wait has a deadline; time limits are shortened by options.
#include "DispatchTestServer.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

#include <sys/resource.h>

using namespace taxi;
using namespace Qt::StringLiterals;

namespace {

using Server = testing::DispatchServer;
using Peer = testing::DispatchPeer;
using testing::Phone;
using testing::Unmetered;
using testing::WaitMs;

// Starts the server with `options` and logs `client` in to it as device `key`.
bool startWithClient(Server &server, const QStringList &options, Peer &client, const QString &key)
{
    return server.start(options) && client.connectTo(server.tcp) && client.login(key);
}

// The sum of the counts the log reports with `pattern` (its first group, "1,234" style).
qint64 loggedCount(const Server &server, const QString &pattern)
{
    const QRegularExpression counted(pattern);
    qint64 total = 0;
    for (auto it = counted.globalMatch(server.log()); it.hasNext();)
        total += it.next().captured(1).remove(u',').toLongLong();
    return total;
}

// Writes `chunk` again and again (keeping at most 1 MB unsent) while the connection is open;
// true once the server has closed it, false at the deadline.
bool sendUntilClosed(QTcpSocket &socket, const QByteArray &chunk, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (socket.bytesToWrite() < 1024 * 1024)
            socket.write(chunk);
        QTest::qWait(5);
    }
    return socket.state() != QAbstractSocket::ConnectedState;
}

} // namespace

class TestDispatchGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void emptyMessageFlood();
    void junkRunsCoalesced_data();
    void junkRunsCoalesced();
    void nonReadersDropped();
    void inputBeforeCloseHandled();
    void floodCutToBudget();
    void inputWithoutMessageClosed_data();
    void inputWithoutMessageClosed();
    void loginDeadline_data();
    void loginDeadline();
    void burstOfLoginsFromOneAddress();
    void newConnectionRatePerAddress();
    void acceptsAgainAfterRunningOutOfDescriptors();
};

void TestDispatchGuard::emptyMessageFlood()
{
    Server server;
    Peer client;
    // The flood takes longer than the login deadline allows a peer that never logs in.
    QVERIFY(startWithClient(server, QStringList{u"--login-timeout"_s, u"600"_s}, client, u"HK1"_s));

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
    QTRY_COMPARE_WITH_TIMEOUT(loggedCount(server, u"([0-9,]+) empty messages? dropped"_s), qint64(4 * 1024 * 1024),
                              60000);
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
    QVERIFY(server.start(Unmetered));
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

void TestDispatchGuard::nonReadersDropped()
{
    Server server;
    QVERIFY(server.start(QStringList{u"--cars"_s, u"300"_s} + Unmetered));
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
    Peer peer;
    QVERIFY(startWithClient(server, Unmetered, peer, u"HK7"_s));
    // Many messages and then the close at once: all of them are still handled in turn.
    peer.send(msg::Gps(Phone, 45.1, 25.2).repeated(3000) + u"^C_Deconectare^E"_s);
    peer.socket.disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(u"log-off"_s), WaitMs);
    QCOMPARE(server.log().count(u"-- device position "_s), 3000);
}

void TestDispatchGuard::floodCutToBudget()
{
    Server server;
    Peer honest;
    QVERIFY(startWithClient(
        server, QStringList{u"--message-rate"_s, u"5"_s, u"--message-burst"_s, u"20"_s, u"--flood-timeout"_s, u"2"_s},
        honest, u"HKH"_s));
    // A burst within the budget is answered in full.
    honest.send(msg::Ack().repeated(15));
    QTRY_COMPARE_WITH_TIMEOUT(honest.pieces.filter(u"^C_ACK"_s).size(), 15, WaitMs);
    honest.pieces.clear();

    Peer flooder;
    QVERIFY(flooder.connectTo(server.tcp));
    QVERIFY(flooder.login(u"HKF"_s));
    QElapsedTimer flooding;
    flooding.start();
    // The flooder sends keep-alives as fast as the server takes them; the honest client's
    // keep-alive, a few a second, is answered all along.
    const QByteArray chunk = msg::Ack().repeated(4096).toUtf8();
    QDeadlineTimer deadline(15000);
    int rounds = 0;
    while (flooder.socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        if (flooder.socket.bytesToWrite() < 256 * 1024)
            flooder.socket.write(chunk);
        honest.send(msg::Ack());
        QVERIFY2(!honest.waitFor(InboundKind::Ack, 2000).isEmpty(), qPrintable(server.log(2000)));
        ++rounds;
        QTest::qWait(250);
    }
    const double seconds = flooding.elapsed() / 1000.0;
    QVERIFY2(flooder.waitClosed(1000), qPrintable(server.log(2000)));
    QVERIFY(rounds >= 4);

    // The flooder got its budget's worth of answers and no more, and was closed after 2 s
    // over it; its drops are one line in the log.
    const auto answered = flooder.all.filter(u"^C_ACK"_s).size();
    QVERIFY2(answered <= 20 + 5 * seconds + 5, qPrintable(QString::number(answered)));
    QVERIFY(server.log().contains(u"over the message budget for 2 s: closing"_s));
    QCOMPARE(server.log().count(u"over the budget of 5 a second (20 at once) dropped"_s), 1);
    QVERIFY(loggedCount(server, u"([0-9,]+) messages over the budget"_s) > 1000);
    QCOMPARE(honest.socket.state(), QAbstractSocket::ConnectedState);
}

void TestDispatchGuard::inputWithoutMessageClosed_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QByteArray>("chunk");
    const QByteArray endless = QByteArray(64 * 1024, 'x');
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    QTest::newRow("endless message") << false << QByteArray("^C_MesajDispecerat[1]") + endless;
    QTest::newRow("endless message after login") << true << QByteArray("^C_MesajDispecerat[1]") + endless;
    QTest::newRow("random bytes") << false << noise;
}

void TestDispatchGuard::inputWithoutMessageClosed()
{
    QFETCH(bool, loggedIn);
    QFETCH(QByteArray, chunk);
    Server server;
    Peer honest;
    QVERIFY(startWithClient(server, QStringList{u"--frame-timeout"_s, u"1"_s}, honest, u"HKH"_s));
    // An unknown message, then silence: nothing is held, so the time limit does not apply.
    honest.send(u"^C_Necunoscut[1]x[2]^E"_s);

    Peer hostile;
    QVERIFY(hostile.connectTo(server.tcp));
    if (loggedIn)
        QVERIFY(hostile.login(u"HKX"_s));
    QVERIFY2(sendUntilClosed(hostile.socket, chunk, 8000), qPrintable(server.log(2000)));
    QVERIFY(server.log().contains(u"no complete message for 1 s: closing"_s));

    // A message sent in two halves, within the limit, is whole and answered.
    const QString ack = msg::Ack();
    honest.send(ack.left(5));
    QTest::qWait(300);
    honest.send(ack.mid(5));
    QVERIFY(!honest.waitFor(InboundKind::Ack).isEmpty());
    QCOMPARE(honest.socket.state(), QAbstractSocket::ConnectedState);
}

void TestDispatchGuard::loginDeadline_data()
{
    QTest::addColumn<bool>("identifies");
    QTest::newRow("silent") << false;
    QTest::newRow("challenge unanswered") << true;
}

void TestDispatchGuard::loginDeadline()
{
    QFETCH(bool, identifies);
    Server server;
    Peer loggedIn;
    QVERIFY(startWithClient(server, QStringList{u"--login-timeout"_s, u"1"_s}, loggedIn, u"HKL"_s));
    Peer waiting;
    QVERIFY(waiting.connectTo(server.tcp));
    if (identifies) {
        waiting.send(msg::CodAutentificare(Phone, u"HKW"_s, MapKeysDigest({}, {}, {}), u"1"_s));
        QVERIFY(!waiting.waitFor(InboundKind::Autentificare).isEmpty());
    }
    QVERIFY(waiting.waitClosed(5000));
    QVERIFY2(server.log().contains(u"not logged in within 1 s: closing"_s), qPrintable(server.log(2000)));
    // The deadline is for logging in only: the quiet client that did is served on.
    loggedIn.send(msg::Ack());
    QVERIFY(!loggedIn.waitFor(InboundKind::Ack).isEmpty());
}

void TestDispatchGuard::burstOfLoginsFromOneAddress()
{
    Server server;
    QVERIFY(server.start());
    // Five hundred clients behind one address (a carrier's gateway) connect at once, and only
    // then log in, each at its first attempt.
    constexpr int Clients = 500;
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < Clients; ++i) {
        peers.push_back(std::make_unique<Peer>());
        QVERIFY(peers.back()->connectTo(server.tcp));
    }
    auto key = [](int i) -> QString { return u"HKN"_s + QString::number(i); };
    for (int i = 0; i < Clients; ++i)
        peers[i]->identify(key(i));
    for (int i = 0; i < Clients; ++i)
        QVERIFY2(peers[i]->answerChallenge(key(i)), qPrintable(server.log(2000)));
    for (int i = 0; i < Clients; ++i)
        QVERIFY2(peers[i]->loginAccepted(key(i)), qPrintable(server.log(2000)));
    QVERIFY(!server.log().contains(u"refused"_s));
}

void TestDispatchGuard::newConnectionRatePerAddress()
{
    Server server;
    QVERIFY(server.start({u"--connect-rate"_s, u"1"_s, u"--connect-burst"_s, u"10"_s, u"--login-timeout"_s, u"1"_s}));
    // Thirty silent connections at once: about ten are taken, the rest closed at once.
    std::vector<std::unique_ptr<Peer>> silent;
    for (int i = 0; i < 30; ++i) {
        silent.push_back(std::make_unique<Peer>());
        QVERIFY(silent.back()->connectTo(server.tcp));
    }
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(u"more connections refused"_s), WaitMs);
    QVERIFY(server.log().contains(u"more new connections than 1 a second (10 at once) from this address: refused"_s));
    QVERIFY2(loggedCount(server, u"([0-9,]+) more connections refused"_s) >= 14, qPrintable(server.log(2000)));
    // Those taken are closed at the login deadline; the address then gets in again.
    for (auto &peer : silent)
        QVERIFY(peer->waitClosed(5000));
    Peer later;
    QVERIFY(later.connectTo(server.tcp));
    QVERIFY(later.login(u"HKR"_s));
}

void TestDispatchGuard::acceptsAgainAfterRunningOutOfDescriptors()
{
    // A server allowed 64 descriptors, a client logged in, then more connections than it can take.
    Server server;
    server.process().setChildProcessModifier([] {
        rlimit files{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &files);
    });
    Peer client;
    QVERIFY(startWithClient(server, {}, client, u"HKC"_s));
    std::vector<std::unique_ptr<Peer>> crowd;
    for (int i = 0; i < 80; ++i) {
        crowd.push_back(std::make_unique<Peer>());
        QVERIFY(crowd.back()->connectTo(server.tcp));
    }
    // The listener rests instead of trying on every pass; the client is served all along, and
    // once the crowd has gone new connections are taken again.
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(u"cannot take new connections (Too many open files)"_s), WaitMs);
    client.send(msg::Ack());
    QVERIFY(!client.waitFor(InboundKind::Ack).isEmpty());
    crowd.clear();
    Peer later;
    QVERIFY(later.connectTo(server.tcp));
    QVERIFY2(later.login(u"HKD"_s), qPrintable(server.log(2000)));
    client.send(msg::Ack());
    QVERIFY(!client.waitFor(InboundKind::Ack).isEmpty());
}

QTEST_GUILESS_MAIN(TestDispatchGuard)
#include "tst_dispatch_guard.moc"
