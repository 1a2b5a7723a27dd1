/*
 * Exercises the network workers (the TCP message channel, the WebSocket channel, the HTTP request
 * queue and the internet probe) against the loopback servers of TestServers.h. Each test
 * configures a worker, starts it with StartEx, feeds it through WriteBufferOut and polls
 * ReadBufferIn, ReadEvents or ReadBinary while QTRY macros, qWait or NextText spin the event loop
 * that runs the servers. The reads take what they return, so tests accumulate text across polls
 * instead of comparing one read. HTTP requests and answers are bracketed-field texts built by
 * Descriptor and Result. After every test, cleanup stops all workers and checks that none is still
 * alive, so no thread leaks into the next test.
 */
#include "TestServers.h"

#include "net/HttpRequest.h"
#include "net/Internet.h"
#include "net/SocketTCP.h"
#include "net/SocketWEB.h"
#include "net/WorkerThread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <initializer_list>
#include <memory>

using namespace taxi;
using namespace taxi::test;

namespace {

// Ends each HTTP descriptor and each HTTP result, and splits outgoing WebSocket text into frames.
const QChar Nul(u'\0');

// A TCP channel to 127.0.0.1 with short intervals.
std::unique_ptr<TSocketTCPThread> MakeTcp(quint16 port, int cycleMs = 20, int reconnectMs = 300)
{
    // The channels are handed out as unique_ptr so a test can destroy a handle early, as
    // handleCallsNeverBlockTheCaller and stopAllWorkersEndsEveryKind do.
    auto tcp = std::make_unique<TSocketTCPThread>();
    // The name is padded with spaces, yet every test built on MakeTcp waits for a connection, so
    // the padding must not stop the loopback address from being reached.
    tcp->SetDomainName(QStringLiteral(" 127.0.0.1 "));
    tcp->SetDomainPort(port);
    tcp->SetCycleInterval(cycleMs);
    tcp->SetReconnectInterval(reconnectMs);
    tcp->SetConnectTimeout(1000);
    // Without this the channel is not wanted: tcpNotWantedDisconnectsOnceAndStaysDown shows that
    // false drops the connection and keeps it down.
    tcp->SetSendReceive(true);
    return tcp;
}

// Both the connect and the response time-out get timeoutMs, so with the default 400 ms a failing
// request ends well inside the 1500 ms bound that httpFailureGivesEmptyBodyAndError checks.
std::unique_ptr<THttpRequestThread> MakeHttp(int cycleMs = 20, int timeoutMs = 400)
{
    auto http = std::make_unique<THttpRequestThread>();
    http->SetCycleInterval(cycleMs);
    http->SetConnectTimeout(timeoutMs);
    http->SetResponseTimeout(timeoutMs);
    return http;
}

// Builds the request text with markers [1] to [6] around five fields; for example ("u", "1", "a",
// "b", "c") gives "[1]u[2]1[3]a[4]b[5]c[6]". Callers append Nul themselves when they want a
// terminator.
QString Descriptor(const QString &url, const QString &type, const QString &f3, const QString &f4, const QString &f5)
{
    return u"[1]" + url + u"[2]" + type + u"[3]" + f3 + u"[4]" + f4 + u"[5]" + f5 + u"[6]";
}

// Builds the expected answer: markers [1001] to [1007], then Nul. With the default empty f6 the
// tail is "[1006][1007]" followed by Nul, which is the shape every request without a sixth field
// is expected to return.
QString Result(const QString &body, const QString &type, const QString &f3, const QString &f4, const QString &f5,
               const QString &f6 = QString())
{
    return u"[1001]" + body + u"[1002]" + type + u"[1003]" + f3 + u"[1004]" + f4 + u"[1005]" + f5 + u"[1006]" + f6 +
           u"[1007]" + Nul;
}

// Waits (bounded) until `take` yields a non-empty text and returns it. QTRY_COMPARE cannot be
// used on a taking read: it evaluates its expression once more after success.
template <typename Take> QString NextText(Take take, int timeoutMs)
{
    // The deadline bounds the total wait; a take that keeps yielding empty text returns empty once
    // it expires, and the caller's comparison then fails.
    QDeadlineTimer deadline(timeoutMs);
    // One read before any wait, so text already queued is returned without a 10 ms pause.
    QString got = take();
    while (got.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(10);
        got = take();
    }
    return got;
}

} // namespace

// Each private slot is a test function; a slot with the _data suffix supplies the rows for the
// slot of the same name.
class TestNet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls cleanup after every test function, including after a failed one.
    void cleanup();

    void tcpExchangesUtf8BothWays();
    void tcpDecodesReceivedChunks_data();
    void tcpDecodesReceivedChunks();
    void tcpWriteAndReceiveDoNotWaitForTheCycle();
    void idleWorkersSleep();
    void tcpNotWantedDisconnectsOnceAndStaysDown();
    void tcpServerDownAtStartConnectsOnceUp();
    void tcpReconnectsAtTheIntervalAfterServerCloses();
    void handleCallsNeverBlockTheCaller();

    void webSplitsOutgoingTextAtNul_data();
    void webSplitsOutgoingTextAtNul();
    void webReceivesTextAndLastBinaryFrame();

    void httpPerformsQueueInOrder();
    void httpDecodesDeclaredCharset_data();
    void httpDecodesDeclaredCharset();
    void httpFailureGivesEmptyBodyAndError_data();
    void httpFailureGivesEmptyBodyAndError();
    void httpSilentServerBoundedByDefaultTimeouts();
    void httpRestOfFailedBatch_data();
    void httpRestOfFailedBatch();

    void probeFollowsServerUpDownUp();

    void stopAllWorkersEndsEveryKind();
};

void TestNet::cleanup()
{
    // Stops every worker still running, with up to 3000 ms to do so, and fails the test if that
    // bound is not met.
    QVERIFY(StopAllWorkers(3000));
    QCOMPARE(LiveWorkerCount(), 0);
}

// ------------------------------------------------------------------------------------------ TCP

void TestNet::tcpExchangesUtf8BothWays()
{
    LineServer server;
    QVERIFY(server.listen());
    auto tcp = MakeTcp(server.port());
    tcp->StartEx();

    QTRY_VERIFY_WITH_TIMEOUT(server.lastIsOpen() && tcp->Connected(), 3000);
    // The event is taken by the read: a second read straight after must be empty.
    QCOMPARE(tcp->ReadEvents(), QStringLiteral("CONNECT"));
    QCOMPARE(tcp->ReadEvents(), QString());

    const QString out = QStringLiteral("^C_Mesaj[1]Ștefan cel Mare ăâîșț€^E");
    // The text is written in two calls, split after ten characters; the server must still see the
    // whole text, in order, as UTF-8.
    tcp->WriteBufferOut(out.left(10));
    tcp->WriteBufferOut(out.mid(10));
    QTRY_COMPARE_WITH_TIMEOUT(server.received(), out.toUtf8(), 3000);

    const QString in = QStringLiteral("^C_Raspuns[1]Bună ziua, Țară^E");
    server.send(in.toUtf8());
    QString got;
    // The comma expression appends each read to got and then yields got, because the reply may
    // come in more than one piece and each read removes what it returns.
    QTRY_COMPARE_WITH_TIMEOUT((got += tcp->ReadBufferIn(), got), in, 3000);
}

void TestNet::tcpDecodesReceivedChunks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QString>("expected");

    // Each chunk is written separately, with a pause, so the worker reads them one by one.
    QTest::newRow("two texts before a read, once each in order")
        << QList<QByteArray>{"^C_Unu^E", "^C_Doi^E"} << QStringLiteral("^C_Unu^E^C_Doi^E");
    // A multibyte character split between two chunks must come out whole, so bytes that end a
    // chunk mid-character are expected to wait for the next chunk.
    QTest::newRow("two-byte character split") << QList<QByteArray>{"a\xC8", "\x99z"} << QStringLiteral("așz");
    QTest::newRow("three-byte character split after first byte")
        << QList<QByteArray>{"\xE2", "\x82\xAC!"} << QStringLiteral("€!");
    QTest::newRow("four-byte character in three pieces")
        << QList<QByteArray>{"\xF0\x9F", "\x9A", "\x95"} << QString::fromUtf8("\xF0\x9F\x9A\x95");
    // Bytes that cannot be decoded are expected to turn into replacement characters rather than
    // being dropped or stopping the decoding.
    QTest::newRow("invalid bytes become replacement characters")
        << QList<QByteArray>{"x\xFF", "\xC3(y"} << QStringLiteral("x\uFFFD\uFFFD(y");
}

void TestNet::tcpDecodesReceivedChunks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QString, expected);

    LineServer server;
    QVERIFY(server.listen());
    auto tcp = MakeTcp(server.port());
    tcp->StartEx();
    QTRY_VERIFY_WITH_TIMEOUT(server.lastIsOpen() && tcp->Connected(), 3000);

    for (const QByteArray &chunk : chunks) {
        server.send(chunk);
        // The pause makes each chunk arrive on its own, so the worker really decodes them across
        // separate reads.
        QTest::qWait(150);
    }
    QString got;
    QTRY_COMPARE_WITH_TIMEOUT((got += tcp->ReadBufferIn(), got), expected, 3000);
}

void TestNet::tcpWriteAndReceiveDoNotWaitForTheCycle()
{
    // With a cycle far longer than the waits below, only the flush queued by WriteBufferOut and
    // the read on arrival can deliver in time.
    LineServer server;
    QVERIFY(server.listen());
    // A 60 s cycle: nothing in this test may wait for a cycle to come round.
    auto tcp = MakeTcp(server.port(), 60'000);
    // The spy is attached before StartEx so the activity raised by the first connection is not
    // missed.
    QSignalSpy activity(tcp.get(), &WorkerThread::activity);
    tcp->StartEx();
    QTRY_VERIFY_WITH_TIMEOUT(server.lastIsOpen() && tcp->Connected(), 3000);
    // The connection event raises activity; it is then read away so only the reply counts below.
    QTRY_VERIFY_WITH_TIMEOUT(activity.count() >= 1, 1000); // "CONNECT"
    (void)tcp->ReadEvents();

    QElapsedTimer clock;
    clock.start();
    tcp->WriteBufferOut(QStringLiteral("ping"));
    QTRY_COMPARE_WITH_TIMEOUT(server.received(), QByteArray("ping"), 1000);

    activity.clear();
    server.send("pong");
    QTRY_VERIFY_WITH_TIMEOUT(activity.count() >= 1, 1000);
    QCOMPARE(tcp->ReadBufferIn(), QStringLiteral("pong"));
    // The write and the reply together must take well under the 60 s cycle; 1500 ms leaves room
    // for slow machines.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

// Connected and with nothing to send, the message channel's worker runs no cycle at all (its
// 20 ms cycle would run about 25 times here); neither does an HTTP worker with no requests. The
// first input still wakes the channel at once.
void TestNet::idleWorkersSleep()
{
    LineServer server;
    QVERIFY(server.listen());
    auto tcp = MakeTcp(server.port());
    auto http = MakeHttp();
    tcp->StartEx();
    http->StartEx();
    QTRY_VERIFY_WITH_TIMEOUT(server.lastIsOpen() && tcp->Connected(), 3000);
    // Lets the steps that belong to connecting finish before the step counters are sampled.
    QTest::qWait(100); // the connection's own steps settle
    (void)tcp->ReadEvents();
    const quint64 tcpSteps = tcp->Steps();
    const quint64 httpSteps = http->Steps();
    // Both workers must have run at least once, otherwise an unchanged counter below would prove
    // nothing.
    QVERIFY(tcpSteps > 0 && httpSteps > 0);
    QTest::qWait(500);
    // One step of slack in 500 ms; a 20 ms cycle that kept running would add about 25.
    QVERIFY2(tcp->Steps() - tcpSteps <= 1, qPrintable(QString::number(tcp->Steps() - tcpSteps)));
    QVERIFY2(http->Steps() - httpSteps <= 1, qPrintable(QString::number(http->Steps() - httpSteps)));
    QString received;
    server.send("hello");
    // Data from the server must still reach the sleeping channel within a second.
    QTRY_VERIFY2_WITH_TIMEOUT((received += tcp->ReadBufferIn()).contains(u"hello"), qPrintable(received), 1000);
}

void TestNet::tcpNotWantedDisconnectsOnceAndStaysDown()
{
    LineServer server;
    QVERIFY(server.listen());
    // A 100 ms cycle and a 200 ms reconnect interval, so the 800 ms wait below spans several
    // intervals.
    auto tcp = MakeTcp(server.port(), 100, 200);
    tcp->StartEx();
    QTRY_VERIFY_WITH_TIMEOUT(server.lastIsOpen() && tcp->Connected(), 3000);
    QCOMPARE(tcp->ReadEvents(), QStringLiteral("CONNECT"));

    // Turning the channel off must close the connection, and the server must see the close.
    tcp->SetSendReceive(false);
    // Within one cycle (100 ms) plus loopback slack.
    QTRY_VERIFY_WITH_TIMEOUT(!server.lastIsOpen(), 400);
    QVERIFY(!tcp->Connected());
    QCOMPARE(tcp->ReadEvents(), QStringLiteral("DISCONNECT"));

    // Several reconnect intervals later: no new event, no new connection.
    QTest::qWait(800);
    QCOMPARE(tcp->ReadEvents(), QString());
    // Still the first accepted connection: turning off does not lead to a reconnect.
    QCOMPARE(server.accepted(), 1);
}

void TestNet::tcpServerDownAtStartConnectsOnceUp()
{
    // Nothing listens on this port until the server below is started on it.
    const quint16 port = ClosedPort();
    auto tcp = MakeTcp(port, 20, 300);
    tcp->StartEx();
    // With 300 ms between attempts, 700 ms covers two or three refused tries.
    QTest::qWait(700); // two or three refused attempts
    QVERIFY(!tcp->Connected());
    // Refused attempts raise no event: only a real connection gives CONNECT.
    QCOMPARE(tcp->ReadEvents(), QString());

    LineServer server;
    // The same port as the refused attempts, so the channel's next try reaches this server.
    QVERIFY(server.listen(port));
    // The next attempt is at most one reconnect interval away.
    QTRY_VERIFY_WITH_TIMEOUT(tcp->Connected() && server.lastIsOpen(), 1000);
    QCOMPARE(tcp->ReadEvents(), QStringLiteral("CONNECT"));
    // One accepted connection: the channel connects once and does not open a second.
    QCOMPARE(server.accepted(), 1);
}

void TestNet::tcpReconnectsAtTheIntervalAfterServerCloses()
{
    LineServer server;
    QVERIFY(server.listen());
    auto tcp = MakeTcp(server.port(), 20, 300);
    tcp->StartEx();
    QTRY_VERIFY_WITH_TIMEOUT(server.lastIsOpen() && tcp->Connected(), 3000);
    QCOMPARE(tcp->ReadEvents(), QStringLiteral("CONNECT"));

    // Set before closing the live connection, so every reconnect from now on is closed as soon as
    // it is accepted.
    server.setCloseOnAccept(true);
    server.last()->close();
    QCOMPARE(NextText([&] { return tcp->ReadEvents(); }, 1000), QStringLiteral("DISCONNECT"));

    // Every new connection is closed at once; the client retries at its reconnect interval.
    QTRY_VERIFY_WITH_TIMEOUT(server.accepted() >= 5, 3000);
    const QList<qint64> &times = server.acceptTimes();
    // Starts at 2 because times[0] is the first connection, made before the server closed it; only
    // gaps between reconnects are checked against the 300 ms interval, with 250 to 600 ms
    // accepted.
    for (qsizetype i = 2; i < times.size(); ++i) {
        const qint64 gap = times.at(i) - times.at(i - 1);
        QVERIFY2(gap >= 250 && gap < 600, qPrintable(QStringLiteral("gap %1 ms").arg(gap)));
    }
}

void TestNet::handleCallsNeverBlockTheCaller()
{
    // The worker is busy failing to connect; nothing the caller does may wait for it.
    QElapsedTimer clock;
    clock.start();
    // A 50 ms reconnect interval keeps the worker busy with refused attempts during the loop.
    auto tcp = MakeTcp(ClosedPort(), 20, 50);
    tcp->StartEx();
    qint64 slowest = clock.elapsed();
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(20);
        clock.restart();
        tcp->WriteBufferOut(QStringLiteral("text"));
        (void)tcp->ReadBufferIn();
        (void)tcp->ReadEvents();
        // Toggles the channel on and off each pass, so each call meets the worker in a different
        // state.
        tcp->SetSendReceive(i % 2 == 0);
        slowest = std::max(slowest, clock.elapsed());
    }
    clock.restart();
    // A second StopEx on a stopped handle must also return at once.
    tcp->StopEx();
    tcp->StopEx();
    // The handle goes away without waiting for its thread; this too is counted in the 50 ms bound.
    tcp.reset(); // destroyed while its thread may still be running
    slowest = std::max(slowest, clock.elapsed());
    // The slowest single call, including the StopEx calls and the reset, must stay under 50 ms.
    QVERIFY2(slowest < 50, qPrintable(QString::number(slowest)));

    // A handle that never started just goes away.
    TSocketTCPThread idle;
    // StopEx before any start, then StartEx after it: the test expects the handle to stay
    // unstarted and unfinished.
    idle.StopEx();
    idle.StartEx();
    QVERIFY(!idle.isStarted());
    QVERIFY(!idle.isFinished());
}

// ------------------------------------------------------------------------------------ WebSocket

namespace {

// A loopback WebSocket server that keeps every client and records the text frames it receives, in
// arrival order.
struct WebFixture {
    QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
    QList<QWebSocket *> clients;
    QStringList frames;

    WebFixture()
    {
        QObject::connect(&server, &QWebSocketServer::newConnection, &server, [this] {
            while (QWebSocket *s = server.nextPendingConnection()) {
                // Parenting each client to the server makes the server delete it when the fixture
                // goes away.
                s->setParent(&server);
                clients.append(s);
                QObject::connect(s, &QWebSocket::textMessageReceived, s,
                                 [this](const QString &text) { frames.append(text); });
            }
        });
    }
};

// Same settings as MakeTcp's defaults, for the WebSocket channel.
std::unique_ptr<TSocketWEBThread> MakeWeb(quint16 port)
{
    auto web = std::make_unique<TSocketWEBThread>();
    web->SetDomainName(QStringLiteral("127.0.0.1"));
    web->SetDomainPort(port);
    web->SetCycleInterval(20);
    web->SetReconnectInterval(300);
    web->SetConnectTimeout(1000);
    web->SetSendReceive(true);
    return web;
}

} // namespace

void TestNet::webSplitsOutgoingTextAtNul_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("frames");

    // Text with a NUL inside goes out as one frame per part.
    QTest::newRow("two parts") << (u"a" + Nul + u"b") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("no NUL, one frame") << QStringLiteral("^C_Mesaj[1]ăș^E")
                                       << QStringList{QStringLiteral("^C_Mesaj[1]ăș^E")};
    // Leading, repeated and trailing NULs give no empty frames.
    QTest::newRow("empty parts skipped") << (Nul + Nul + u"x" + Nul) << QStringList{QStringLiteral("x")};
}

void TestNet::webSplitsOutgoingTextAtNul()
{
    QFETCH(QString, text);
    QFETCH(QStringList, frames);

    WebFixture fixture;
    QVERIFY(fixture.server.listen(QHostAddress::LocalHost, 0));
    auto web = MakeWeb(fixture.server.serverPort());
    web->StartEx();
    QTRY_VERIFY_WITH_TIMEOUT(web->Connected() && !fixture.clients.isEmpty(), 3000);
    QCOMPARE(web->ReadEvents(), QStringLiteral("CONNECT"));

    web->WriteBufferOut(text);
    QTRY_COMPARE_WITH_TIMEOUT(fixture.frames, frames, 3000);
}

void TestNet::webReceivesTextAndLastBinaryFrame()
{
    WebFixture fixture;
    QVERIFY(fixture.server.listen(QHostAddress::LocalHost, 0));
    auto web = MakeWeb(fixture.server.serverPort());
    web->StartEx();
    QTRY_VERIFY_WITH_TIMEOUT(web->Connected() && !fixture.clients.isEmpty(), 3000);
    QCOMPARE(web->ReadEvents(), QStringLiteral("CONNECT"));
    // The server side of the only connection, used to send frames to the channel.
    QWebSocket *peer = fixture.clients.first();

    peer->sendTextMessage(QStringLiteral("^C_Unu^E"));
    peer->sendTextMessage(QStringLiteral("^C_Țară^E"));
    QString got;
    QTRY_COMPARE_WITH_TIMEOUT((got += web->ReadBufferIn(), got), QStringLiteral("^C_Unu^E^C_Țară^E"), 3000);

    peer->sendBinaryMessage(QByteArray("first"));
    peer->sendBinaryMessage(QByteArray("second\0!", 8));
    // Frames arrive in order, so once this text is read both binary frames have been handled.
    peer->sendTextMessage(QStringLiteral("marker")); // frames arrive in order: both binaries are in
    QCOMPARE(NextText([&] { return web->ReadBufferIn(); }, 3000), QStringLiteral("marker"));
    // Only the last binary frame is kept: "first" was replaced by "second\0!", with its NUL and
    // the byte after it intact.
    QCOMPARE(web->ReadBinary(), QByteArray("second\0!", 8));
    // The binary frame is taken by the read; a second read is empty.
    QCOMPARE(web->ReadBinary(), QByteArray());

    peer->close();
    // The peer's close must show up as a DISCONNECT event.
    QCOMPARE(NextText([&] { return web->ReadEvents(); }, 3000), QStringLiteral("DISCONNECT"));
}

// ----------------------------------------------------------------------------------------- HTTP

void TestNet::httpPerformsQueueInOrder()
{
    HttpServer server;
    QVERIFY(server.listen());
    // Each route is matched against the whole request path, query included, as the second route
    // shows.
    server.route("/a", {200, "application/json", "{\"x\":\"Brașov\"}", HttpServer::Mode::Answer});
    server.route("/b?p=1", {200, "text/plain", "route", HttpServer::Mode::Answer});

    auto http = MakeHttp();
    http->SetServiceUserAgent(QStringLiteral("RavocabTaxi/9 (+https://contact.example)"));
    // The second descriptor carries field 6 and no trailing NUL: it is still performed.
    http->WriteBufferOut(Descriptor(server.url(QStringLiteral("/a")), QStringLiteral("1"),
                                    QStringLiteral("45.12345678"), QStringLiteral("25.5"), QStringLiteral("1")) +
                         Nul);
    // This descriptor ends with [6]pickup[7] and no Nul; the expected result carries pickup as its
    // sixth field.
    http->WriteBufferOut(u"[1]" + server.url(QStringLiteral("/b?p=1")) + u"[2]4[3]45.1[4]25.6[5]2[6]pickup[7]");
    // Both descriptors are queued before the worker starts and must not be lost.
    http->StartEx();

    const QString expected = Result(QStringLiteral("{\"x\":\"Brașov\"}"), QStringLiteral("1"),
                                    QStringLiteral("45.12345678"), QStringLiteral("25.5"), QStringLiteral("1")) +
                             Result(QStringLiteral("route"), QStringLiteral("4"), QStringLiteral("45.1"),
                                    QStringLiteral("25.6"), QStringLiteral("2"), QStringLiteral("pickup"));
    QString got;
    QTRY_COMPARE_WITH_TIMEOUT((got += http->ReadBufferIn(), got), expected, 3000);
    // The server saw the two requests in queue order.
    QCOMPARE(server.paths(), (QList<QByteArray>{"/a", "/b?p=1"}));
    // The dispatch's own service (kind 1) keeps its agent; a public service gets the application's.
    QCOMPARE(server.userAgents().value(0), QByteArray(THttpRequestThread::UserAgent));
    QCOMPARE(server.userAgents().value(1), QByteArray("RavocabTaxi/9 (+https://contact.example)"));
    // Successful requests raise no event.
    QCOMPARE(http->ReadEvents(), QString());
    QVERIFY(!http->RequestError());
    // Processing may stay set briefly after the last result is read, so it is polled.
    QTRY_VERIFY_WITH_TIMEOUT(!http->Processing(), 1000);
}

void TestNet::httpDecodesDeclaredCharset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // The legacy 8-bit sets write Romanian s and t with a cedilla.
    QTest::newRow("ISO-8859-2") << QByteArray("text/plain; charset=ISO-8859-2")
                                << QByteArray("Pia\xFE"
                                              "a \xBA\xE3")
                                << QStringLiteral("Piaţa şă");
    QTest::newRow("windows-1250 quoted") << QByteArray("text/html; charset=\"windows-1250\"")
                                         << QByteArray("\xDE"
                                                       "eava \xAA\xEE")
                                         << QStringLiteral("Ţeava Şî");
    // With no charset declared the body is read as UTF-8.
    QTest::newRow("none declared: UTF-8")
        << QByteArray("application/json") << QByteArray("\xC8\x99\xC8\x9B") << QStringLiteral("șț");
    // A charset that cannot be resolved falls back to UTF-8 instead of failing the request.
    QTest::newRow("unknown charset: UTF-8")
        << QByteArray("text/plain; charset=x-no-such-set") << QByteArray("\xC8\x9B") << QStringLiteral("ț");
}

void TestNet::httpDecodesDeclaredCharset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    HttpServer server;
    QVERIFY(server.listen());
    server.route("/text", {200, contentType, body, HttpServer::Mode::Answer});
    auto http = MakeHttp();
    http->StartEx();
    // Kind 3 with empty fields: the result must repeat the empty fields too.
    http->WriteBufferOut(Descriptor(server.url(QStringLiteral("/text")), QStringLiteral("3"), {}, {}, {}) + Nul);

    QString got;
    QTRY_COMPARE_WITH_TIMEOUT((got += http->ReadBufferIn(), got), Result(expected, QStringLiteral("3"), {}, {}, {}),
                              3000);
}

void TestNet::httpFailureGivesEmptyBodyAndError_data()
{
    QTest::addColumn<QString>("path"); // empty: a closed port

    QTest::newRow("404 with a body") << QStringLiteral("/missing");
    QTest::newRow("403 with a JSON reason") << QStringLiteral("/forbidden");
    QTest::newRow("500") << QStringLiteral("/broken");
    QTest::newRow("connection refused") << QString();
    QTest::newRow("server never answers") << QStringLiteral("/silent");
    QTest::newRow("server trickles forever") << QStringLiteral("/trickle");
}

void TestNet::httpFailureGivesEmptyBodyAndError()
{
    QFETCH(QString, path);

    HttpServer server;
    QVERIFY(server.listen());
    server.route("/broken", {500, "text/plain", "oops", HttpServer::Mode::Answer});
    server.route("/forbidden", {403, "application/json",
                                R"({"status":"fail","message":"SSL unavailable for this endpoint, order a key"})",
                                HttpServer::Mode::Answer});
    server.route("/silent", {200, "text/plain", "late", HttpServer::Mode::Silent});
    server.route("/trickle", {200, "text/plain", {}, HttpServer::Mode::Trickle});
    // A refused connection needs a port with nothing on it, so it cannot come from the server's
    // url().
    const QString url = path.isEmpty() ? QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort()) : server.url(path);

    // The silent and trickling rows can only end through these time-outs.
    auto http = MakeHttp(20, 400); // 400 ms to connect, 400 ms for the response
    http->StartEx();
    QElapsedTimer clock;
    clock.start();
    http->WriteBufferOut(
        Descriptor(url, QStringLiteral("2"), QStringLiteral("44.4"), QStringLiteral("26.1"), QStringLiteral("7")) +
        Nul);

    QString got;
    QTRY_COMPARE_WITH_TIMEOUT(
        (got += http->ReadBufferIn(), got),
        Result({}, QStringLiteral("2"), QStringLiteral("44.4"), QStringLiteral("26.1"), QStringLiteral("7")), 3000);
    // Each failure, including the trickle that never completes, must end within the 400 ms
    // time-outs plus slack.
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    // A failure gives an empty body with the request's fields echoed, plus one ERROR event and
    // RequestError set.
    QCOMPARE(http->ReadEvents(), QStringLiteral("ERROR"));
    QVERIFY(http->RequestError());
    QVERIFY(!http->Processing());
}

void TestNet::httpSilentServerBoundedByDefaultTimeouts()
{
    HttpServer server;
    QVERIFY(server.listen());
    server.route("/silent", {200, "text/plain", {}, HttpServer::Mode::Silent});
    // The worker keeps its default time-outs; the 8000 ms wait below leaves room for them.
    THttpRequestThread http; // documented defaults: 3 s to connect, 3 s for the response
    http.StartEx();
    QElapsedTimer clock;
    clock.start();
    http.WriteBufferOut(Descriptor(server.url(QStringLiteral("/silent")), QStringLiteral("6"), {}, {}, {}) + Nul);

    QString got;
    QTRY_COMPARE_WITH_TIMEOUT((got += http.ReadBufferIn(), got), Result({}, QStringLiteral("6"), {}, {}, {}), 8000);
    // The request must end after roughly one 3 s time-out: 2500 to 6500 ms is accepted.
    QVERIFY2(clock.elapsed() >= 2500 && clock.elapsed() < 6500, qPrintable(QString::number(clock.elapsed())));
}

void TestNet::httpRestOfFailedBatch_data()
{
    QTest::addColumn<bool>("newDescriptors");
    QTest::newRow("performed at the next cycle") << false;
    QTest::newRow("kept before new descriptors") << true;
}

void TestNet::httpRestOfFailedBatch()
{
    QFETCH(bool, newDescriptors);

    HttpServer server;
    QVERIFY(server.listen());
    server.route("/b", {200, "text/plain", "B", HttpServer::Mode::Answer});
    server.route("/c", {200, "text/plain", "C", HttpServer::Mode::Answer});

    // With new descriptors, the cycle is long so that the rest can only go with them.
    auto http = MakeHttp(newDescriptors ? 60'000 : 100);
    // /missing has no route, so it gets the HttpServer's 404 and fails; /b is the rest of the same
    // batch.
    http->WriteBufferOut(Descriptor(server.url(QStringLiteral("/missing")), QStringLiteral("3"), {}, {}, {}) + Nul +
                         Descriptor(server.url(QStringLiteral("/b")), QStringLiteral("3"), {}, {}, {}) + Nul);
    // Started after the write, so both descriptors form one batch.
    http->StartEx();
    const QString failed = Result({}, QStringLiteral("3"), {}, {}, {});
    const QString resultB = Result(QStringLiteral("B"), QStringLiteral("3"), {}, {}, {});
    // The 404 raises ERROR before anything else is checked.
    QCOMPARE(NextText([&] { return http->ReadEvents(); }, 3000), QStringLiteral("ERROR"));

    if (!newDescriptors) {
        QString got;
        QTRY_COMPARE_WITH_TIMEOUT((got += http->ReadBufferIn(), got), failed + resultB, 3000);
        QCOMPARE(server.paths(), (QList<QByteArray>{"/missing", "/b"}));
        QVERIFY(!http->Processing());
        return;
    }
    // Only the failed result is ready: /b is held back until the next input or cycle.
    QCOMPARE(http->ReadBufferIn(), failed);
    http->WriteBufferOut(Descriptor(server.url(QStringLiteral("/c")), QStringLiteral("4"), {}, {}, {}) + Nul);
    // The rest of the failed batch is not lost: it goes first, then the new request.
    QString got;
    QTRY_COMPARE_WITH_TIMEOUT((got += http->ReadBufferIn(), got),
                              resultB + Result(QStringLiteral("C"), QStringLiteral("4"), {}, {}, {}), 3000);
    // The server saw /b before /c: the held-back request went first.
    QCOMPARE(server.paths(), (QList<QByteArray>{"/missing", "/b", "/c"}));
}

// ---------------------------------------------------------------------------------------- Probe

void TestNet::probeFollowsServerUpDownUp()
{
    LineServer server;
    QVERIFY(server.listen());
    const quint16 port = server.port();

    TInternetThread probe;
    probe.SetDomainName(QStringLiteral("127.0.0.1"));
    probe.SetDomainPort(port);
    probe.SetCycleInterval(20);
    probe.SetConnectTimeout(500);
    // The probe's intervals are shortened so that up, down and up again fit within a few seconds.
    probe.SetCheckInterval(200);
    probe.SetCheckConnect(150);
    // Before the first check the probe reports no internet.
    QVERIFY(!probe.ExistInternet());
    probe.StartEx();

    QTRY_VERIFY_WITH_TIMEOUT(probe.ExistInternet(), 2000);
    // The server listens on the IPv4 loopback address only, so the successful check is over IPv4.
    QVERIFY(!probe.IPv6Internet());
    QVERIFY(probe.LastInternet() > 0);
    // The measured delay must be below the 500 ms connect time-out.
    QVERIFY(probe.DelayInternet() < 500);
    // A second accepted connection shows the probe keeps checking while the server is reachable.
    QTRY_VERIFY_WITH_TIMEOUT(server.accepted() >= 2, 2000); // checks keep coming while reachable

    server.close();
    QTRY_VERIFY_WITH_TIMEOUT(!probe.ExistInternet(), 2000);
    // With the server gone the delay reads zero.
    QCOMPARE(probe.DelayInternet(), 0u);

    // The same port as before, so the probe's next check finds it.
    QVERIFY(server.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(probe.ExistInternet(), 2000);
    // The attempt after a failure starts with IPv6 and falls back to IPv4 here.
    QVERIFY(!probe.IPv6Internet());
}

// ----------------------------------------------------------------------------------- Shut-down

void TestNet::stopAllWorkersEndsEveryKind()
{
    LineServer tcpServer;
    QVERIFY(tcpServer.listen());
    WebFixture web;
    QVERIFY(web.server.listen(QHostAddress::LocalHost, 0));
    HttpServer httpServer;
    QVERIFY(httpServer.listen());
    httpServer.route("/silent", {200, "text/plain", {}, HttpServer::Mode::Silent});

    auto connected = MakeTcp(tcpServer.port());
    // A channel that keeps retrying a closed port, a worker busy in another state.
    auto retrying = MakeTcp(ClosedPort());
    auto webSocket = MakeWeb(web.server.serverPort());
    // With default time-outs the silent request would hold this worker for seconds, so a quick
    // stop cannot come from the request timing out.
    THttpRequestThread http; // default time-outs: the request would hold it for seconds
    TInternetThread probe;
    probe.SetDomainName(QStringLiteral("127.0.0.1"));
    probe.SetDomainPort(tcpServer.port());
    auto orphan = MakeTcp(tcpServer.port());

    for (WorkerThread *w : std::initializer_list<WorkerThread *>{connected.get(), retrying.get(), webSocket.get(),
                                                                 &http, &probe, orphan.get()})
        w->StartEx();
    http.WriteBufferOut(Descriptor(httpServer.url(QStringLiteral("/silent")), QStringLiteral("3"), {}, {}, {}));
    QTRY_VERIFY_WITH_TIMEOUT(connected->Connected() && webSocket->Connected() && orphan->Connected() &&
                                 probe.ExistInternet() && httpServer.paths().size() == 1,
                             3000);
    // All six workers are alive before the handle is dropped.
    QCOMPARE(LiveWorkerCount(), 6);
    // The count below still has to fall to zero, so StopAllWorkers must also end a thread whose
    // handle is gone.
    orphan.reset(); // its thread outlives the handle

    QElapsedTimer clock;
    clock.start();
    QVERIFY(StopAllWorkers(3000));
    // All workers, the silent request included, must stop in under a second.
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(LiveWorkerCount(), 0);
    // The orphan is left out: its handle no longer exists.
    for (const WorkerThread *w :
         std::initializer_list<const WorkerThread *>{connected.get(), retrying.get(), webSocket.get(), &http, &probe})
        QVERIFY(w->isFinished());
    // A stopped request leaves no result behind.
    QCOMPARE(http.ReadBufferIn(), QString());
}

// Runs the tests under a core application with no GUI, which is all the sockets and timers need.
QTEST_GUILESS_MAIN(TestNet)
#include "tst_net.moc"
