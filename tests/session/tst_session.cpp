// The connection core with its real workers against dispatch servers on loopback.

#include "FakeDispatch.h"

#include "SessionTestProbe.h"
#include "core/RecordFiles.h"
#include "net/WorkerThread.h"
#include "protocol/Login.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace taxi;
using namespace taxi::test;

namespace {

// What the session hands on: HTTP answers and dispatch messages.
struct Received {
    // Every HTTP result, in the order the session emits them.
    QList<HttpResult> httpResults;
    // Only the text of each dispatch message; the slot index is dropped.
    QStringList dispatchMessages;
    void attach(DispatchSession &session)
    {
        QObject::connect(&session, &DispatchSession::httpResult, [this](const HttpResult &r) { httpResults << r; });
        QObject::connect(&session, &DispatchSession::dispatchMessage,
                         [this](int, const QString &piece) { dispatchMessages << piece; });
    }
};

// Intervals short enough for tests, in the same proportions as the real ones.
Timing fastTiming()
{
    Timing t;
    t.pulse = 20;
    t.workerRestart = 200;
    t.connectivity = 200;
    t.plannedDrop = 150;
    // reconnectInterval is 300 here, so wrongProofDropsWithoutReconnecting waits 1200 ms, four
    // intervals, to see that no reconnection happens.
    t.keepAlive = 400; // longer than the planned drop, as in real use
    t.supervisorCycle = 20;
    t.httpSupervisorCycle = 20;
    t.supervisorStopDelay = 50;
    t.socketCycle = 20;
    t.reconnectInterval = 300;
    // unreachable-host requests must finish well inside this, which
    // httpUnreachableHostGivesEmptyBody checks against 4000 ms.
    t.connectTimeout = 1000;
    t.probeCheckInterval = 200;
    t.probeCheckConnect = 100;
    t.httpCycle = 20;
    return t;
}

// The fake server and the dispatch credential both use Md5Hex of this phrase. The real dispatch
// server gets the phrase itself on its command line.
const QString PassPhrase = QStringLiteral("test pass phrase");

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loginAndDataQueuedBeforeIt();
    void wrongProofDropsWithoutReconnecting();
    void deviceKeyAssignedAndReused();
    void unansweredKeepAlivesDrop();
    void unplannedDropReconnects();
    void replacedWorkerIsDropped();
    void messageSplitAcrossReads();
    void httpResultsInOrder();
    void httpUnreachableHostGivesEmptyBody();
    void probeFollowsListener();
    void closeEndsEveryWorker();
    void malformedInputIsSurvived();
    void webSocketChannelWhenEnabled();
    void projectDispatchServer_data();
    void projectDispatchServer();

private:
    void startCore(quint16 tcpPort, quint16 httpPort = 0);
    SessionState &records() { return SessionTestProbe::state(*m_core); }
    TTCPCon &con(int i) { return records().TcpCon[std::size_t(i)]; }

    // Holds the data paths the session writes to, such as HardwareKey.dba. It is replaced in each
    // init.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDispatch> m_server;
    // The probe dials this listener: while it listens the probe reports internet, and when closed
    // it reports none.
    std::unique_ptr<QTcpServer> m_probeTarget;
    Received m_hooks;
    std::unique_ptr<DispatchSession> m_core;
};

void TestSession::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_hooks = Received{};
    // The fake dispatch gets the same hashed phrase startCore gives the session, so proofs match
    // unless a test turns acceptLogin off.
    m_server = std::make_unique<FakeDispatch>(Md5Hex(PassPhrase));
    QVERIFY(m_server->listen());
    m_probeTarget = std::make_unique<QTcpServer>();
    // The probe only connects; its connections are taken and closed so none pile up.
    connect(m_probeTarget.get(), &QTcpServer::newConnection, m_probeTarget.get(), [server = m_probeTarget.get()] {
        while (QTcpSocket *socket = server->nextPendingConnection()) {
            socket->close();
            socket->deleteLater();
        }
    });
    QVERIFY(m_probeTarget->listen(QHostAddress::LocalHost));
}

void TestSession::cleanup()
{
    // CloseApp asks the workers to end. The session is then destroyed, and StopAllWorkers waits up
    // to 5000 ms for them to finish.
    if (m_core)
        m_core->CloseApp();
    m_core.reset();
    QVERIFY(StopAllWorkers(5000));
    // The fake server goes last, after the workers' sockets are gone.
    m_server.reset();
}

// Connects one session to one loopback dispatch, with the probe aimed at this test's listener.
// setTiming comes before Initialise, then StartThread, then Connect(0), which wants every valid
// slot.
void TestSession::startCore(quint16 tcpPort, quint16 httpPort)
{
    DeploymentConfig config = DeploymentConfig::compiledIn();
    DispatchConfig &d = config.dispatches[0];
    d.host = QStringLiteral("127.0.0.1");
    d.tcpPort = tcpPort;
    d.httpPort = httpPort;
    d.credential = Md5Hex(PassPhrase);
    // An empty record turns the second dispatch slot off.
    config.dispatches[1] = DispatchConfig{}; // one dispatch only
    config.probeHost = QStringLiteral("127.0.0.1");
    config.probePort = m_probeTarget->serverPort();
    const DataPaths paths = DataPaths::resolve(m_dir->path(), app::CityName);
    QVERIFY(paths.create());
    m_core = std::make_unique<DispatchSession>(config, paths);
    m_hooks.attach(*m_core);
    // As the application does: a request for the device position is answered (no position here).
    connect(m_core.get(), &DispatchSession::devicePositionRequested, m_core.get(),
            [this](int client) { m_core->SendDevicePosition(client, NoCoordinate, NoCoordinate); });
    m_core->setTiming(fastTiming());
    m_core->Initialise();
    m_core->SetPersonalData(QStringLiteral("Ion Popescu"), QStringLiteral("0722123456"), QString());
    m_core->StartThread();
    m_core->Connect(0);
}

void TestSession::loginAndDataQueuedBeforeIt()
{
    startCore(m_server->port());
    QSignalSpy loggedIn(m_core.get(), &DispatchSession::loggedIn);
    // Queued before any worker has logged in.
    m_core->NetClientSend(1, msg::MesajDispecerat(QStringLiteral("early"), QString(), QString(), QString(), QString()));
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 5000);
    QVERIFY(con(1).sxProtocol);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->receivedNamed(QStringLiteral("MesajDispecerat")).size(), 1, 3000);
    // Nothing from the data queue left before the login was accepted.
    const QStringList names = [this] {
        QStringList n;
        for (const QString &piece : m_server->received())
            n << MessageName(piece);
        return n;
    }();
    // indexOf returns the first occurrence, so this proves the data queue was held until the login
    // record had gone out.
    QVERIFY(names.indexOf(QStringLiteral("MesajDispecerat")) > names.indexOf(QStringLiteral("Autentificare")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->receivedNamed(QStringLiteral("VerificaRecuperare")).isEmpty(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->receivedNamed(QStringLiteral("NumarMasini")).isEmpty(), 3000);
}

void TestSession::wrongProofDropsWithoutReconnecting()
{
    // The fake server refuses the proof, so the client logs off with Deconectare and schedules its
    // drop.
    m_server->acceptLogin = false;
    startCore(m_server->port());
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->receivedNamed(QStringLiteral("Deconectare")).isEmpty(), 5000);
    QVERIFY(!con(1).sxProtocol);
    QTRY_VERIFY_WITH_TIMEOUT(!con(1).Connected, 3000);
    QVERIFY(!con(1).sxSocketConnected);
    // It stays down: no new connection within several reconnect intervals.
    const int connections = m_server->connections();
    // 1200 ms is four reconnect intervals, and the connection count must not grow.
    QTest::qWait(1200);
    QCOMPARE(m_server->connections(), connections);
}

void TestSession::deviceKeyAssignedAndReused()
{
    m_server->assignKey = QStringLiteral("KEY42");
    startCore(m_server->port());
    // The key is cleared right after startCore, so the first identification goes out keyless with
    // field [1] set to 0.
    records().HardwareKey.clear();
    QSignalSpy loggedIn(m_core.get(), &DispatchSession::loggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 5000);
    QCOMPARE(m_core->state().HardwareKey, QStringLiteral("KEY42"));
    QCOMPARE(CitireFisier(m_core->state().paths.cityFile(QStringLiteral("HardwareKey.dba"))),
             QStringLiteral("[1]KEY42[2]"));
    const QStringList ids = m_server->receivedNamed(QStringLiteral("CodAutentificare"));
    QVERIFY(ids.size() >= 2);
    QVERIFY(ids.first().startsWith(QLatin1String("^C_CodAutentificare[1]0[2]")));
    // The last identification carries the assigned key in field [3].
    QCOMPARE(TagField(3, ids.last()), QStringLiteral("KEY42"));
}

void TestSession::unansweredKeepAlivesDrop()
{
    // The fake server leaves every keep-alive unanswered.
    m_server->answerAcks = false;
    startCore(m_server->port());
    QSignalSpy loggedIn(m_core.get(), &DispatchSession::loggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 5000);
    // Five keep-alives without an answer, then the connection is dropped and left down.
    QTRY_VERIFY_WITH_TIMEOUT(!con(1).Connected, 8000);
    // Exactly five keep-alives go out before the drop, as in keepAlivesAndUnansweredDrop in the
    // core tests.
    QCOMPARE(m_server->receivedNamed(QStringLiteral("ACK")).size(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openClients(), 0, 3000);
}

void TestSession::unplannedDropReconnects()
{
    startCore(m_server->port());
    QSignalSpy loggedIn(m_core.get(), &DispatchSession::loggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 5000);
    m_server->dropClients();
    // An unplanned drop keeps the slot wanted, so the worker dials again and logs in a second
    // time.
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 5000); // back within a reconnect interval
    QCOMPARE(m_server->connections(), 2);

    // A planned end is not followed by a reconnection.
    m_core->EndConnection(1);
    QTRY_VERIFY_WITH_TIMEOUT(!con(1).Connected, 3000);
    // 1000 ms is more than three reconnect intervals without a third connection.
    QTest::qWait(1000);
    QCOMPARE(m_server->connections(), 2);
}

void TestSession::replacedWorkerIsDropped()
{
    startCore(m_server->port());
    QSignalSpy loggedIn(m_core.get(), &DispatchSession::loggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 5000);
    // A new identity: the old worker stops, its socket closes, and what it received is dropped.
    con(1).Guid = DispatchSession::NewGuid();
    con(1).Started = false;
    // Sent to the old connection while it is being replaced; it must not reach the application.
    m_server->send(msg::MesajDispeceratIn(QStringLiteral("stale"), true));
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openClients(), 0, 3000);
    // The main loop starts a fresh worker, which logs in again.
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 2, 5000);
    QVERIFY(m_hooks.dispatchMessages.isEmpty());
}

void TestSession::messageSplitAcrossReads()
{
    // Without ACK answers, nothing from the server comes between the two halves.
    m_server->answerAcks = false; // nothing may come between the two halves
    startCore(m_server->port());
    QSignalSpy loggedIn(m_core.get(), &DispatchSession::loggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 5000);
    const QByteArray whole = msg::MesajDispeceratIn(QStringLiteral("Mașina sosește"), true).toUtf8();
    // indexOf finds the first byte of the two-byte "ș", so cutting one byte later splits the
    // character.
    const int cut = whole.indexOf("ș") + 1; // inside a two-byte character
    m_server->send(whole.left(cut));
    QTest::qWait(200);
    m_server->send(whole.mid(cut));
    QTRY_COMPARE_WITH_TIMEOUT(m_hooks.dispatchMessages.size(), 1, 3000);
    // Decoding happens only after both reads are joined, so the text arrives whole.
    QCOMPARE(TagField(1, m_hooks.dispatchMessages.first()), QStringLiteral("Mașina sosește"));
}

void TestSession::httpResultsInOrder()
{
    QTcpServer http;
    QVERIFY(http.listen(QHostAddress::LocalHost));
    connect(&http, &QTcpServer::newConnection, &http, [&http] {
        while (QTcpSocket *socket = http.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                const QByteArray request = socket->readAll();
                // For a request line such as "GET /a HTTP/1.1", this takes the text from after
                // "GET " up to the next space, which is "/a".
                const QByteArray path = request.mid(4, request.indexOf(' ', 4) - 4);
                const QByteArray body = "answer " + path;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n"
                              "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
        }
    });
    // The HTTP channel uses this test server, while messages still go to the fake dispatch.
    startCore(m_server->port(), http.serverPort());
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(http.serverPort());
    // Two requests with different kinds and contexts must come back in the order they were made.
    QVERIFY(m_core->Request(1, HttpKind::Photon, base + QStringLiteral("a"), QStringLiteral("first")));
    QVERIFY(m_core->Request(1, HttpKind::Nominatim, base + QStringLiteral("b"), QStringLiteral("second")));
    QTRY_COMPARE_WITH_TIMEOUT(m_hooks.httpResults.size(), 2, 5000);
    const QList<HttpResult> &results = m_hooks.httpResults;
    QCOMPARE(results.at(0).body, QStringLiteral("answer /a"));
    QCOMPARE(results.at(0).kind, HttpKind::Photon);
    QCOMPARE(results.at(0).context, QStringLiteral("first"));
    QCOMPARE(results.at(1).body, QStringLiteral("answer /b"));
    QCOMPARE(results.at(1).kind, HttpKind::Nominatim);
    QCOMPARE(results.at(1).context, QStringLiteral("second"));
}

void TestSession::httpUnreachableHostGivesEmptyBody()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    // The port was just in use by a listener that is now closed, so connecting to it fails.
    const quint16 port = closed.serverPort();
    closed.close();
    // The fake dispatch's port is passed as the HTTP port only so slot 1 gets a request channel;
    // the request itself goes to the closed port.
    startCore(m_server->port(), m_server->port());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(m_core->Request(1, HttpKind::OsrmNearest, QStringLiteral("http://127.0.0.1:%1/x").arg(port),
                            QStringLiteral("45.5,25.5")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_hooks.httpResults.isEmpty(), 5000);
    // Well under 4000 ms, helped by the 1000 ms connect timeout.
    QVERIFY(timer.elapsed() < 4000);
    const HttpResult result = m_hooks.httpResults.first();
    QVERIFY(!result.ok());
    QCOMPARE(result.kind, HttpKind::OsrmNearest);
    QCOMPARE(result.context, QStringLiteral("45.5,25.5"));
}

void TestSession::probeFollowsListener()
{
    startCore(m_server->port());
    QTRY_VERIFY_WITH_TIMEOUT(m_core->state().InternetState.ExistInternet, 5000);
    const quint16 port = m_probeTarget->serverPort();
    m_probeTarget->close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_core->state().InternetState.ExistInternet, 5000);
    // The listener reopens on the same port the probe was given.
    QVERIFY(m_probeTarget->listen(QHostAddress::LocalHost, port));
    QTRY_VERIFY_WITH_TIMEOUT(m_core->state().InternetState.ExistInternet, 5000);
}

void TestSession::closeEndsEveryWorker()
{
    startCore(m_server->port(), m_server->port());
    QSignalSpy loggedIn(m_core.get(), &DispatchSession::loggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 5000);
    // Two channels belong to the dispatch in slot 1, and the probe is the third.
    QVERIFY(LiveWorkerCount() >= 3); // message channel, request channel, probe
    m_core->CloseApp();
    // Every worker notices within a cycle and lets its connection go.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->openClients(), 0, 1000);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(StopAllWorkers(3000));
    // The workers have already noticed CloseApp, so stopping them takes under a second.
    QVERIFY(timer.elapsed() < 1000);
    QCOMPARE(LiveWorkerCount(), 0);
}

void TestSession::malformedInputIsSurvived()
{
    startCore(m_server->port());
    QSignalSpy loggedIn(m_core.get(), &DispatchSession::loggedIn);
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 5000);
    con(1).sxComandaActiva = true; // order messages reach their handlers too

    QByteArray junk;
    // Records with missing tags, and end marks with no record before them.
    junk += "^C_StareComanda^E^C_PozitieTAXI[1][2]^E^C_AnuntareTAXI^E^E^E";       // missing tags, lone ends
    junk += "^C_MesajDispecerat[1]" + QByteArray(1024 * 1024, 'x') + "[2]1[3]^E"; // a 1 MB field
    junk += "^C_MesajDispecerat[1]\xff\xfe\xc3(bad[2]1[3]^E";                     // invalid UTF-8
    junk += "^C_NumarMasini[1]3[2],,,|x,y,z,w|1,2|||\x01,45.1,25.1,1|[3]^E";      // garbage car list
    // 10,000 ACKs in one send, to be worked through in bounded passes.
    for (int n = 0; n < 10000; ++n)
        junk += "^C_ACK[1]0[2]^E";
    junk += "^C_PozitieGPS^E";
    m_server->send(junk);

    // Everything is read and what can be handled is: the position request at the end is answered.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->receivedNamed(QStringLiteral("GPS")).isEmpty(), 10000);
    QVERIFY(con(1).sxProtocol);
    QVERIFY(con(1).Connected);
    QCOMPARE(m_server->connections(), 1);
    // The 1 MB message and the one with invalid UTF-8 are both passed on.
    QCOMPARE(m_hooks.dispatchMessages.size(), 2);
    QCOMPARE(TagField(1, m_hooks.dispatchMessages.first()).size(), 1024 * 1024);
}

void TestSession::webSocketChannelWhenEnabled()
{
    // Dormant by configuration: no slot starts it unless it is made valid and active.
    QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QList<QWebSocket *> peers;
    QStringList frames;
    connect(&server, &QWebSocketServer::newConnection, &server, [&] {
        QWebSocket *peer = server.nextPendingConnection();
        peers << peer;
        connect(peer, &QWebSocket::textMessageReceived, &server, [&frames](const QString &text) { frames << text; });
    });
    // The dispatch's port is the WebSocket server's, and the web channel dials it there once
    // enabled.
    startCore(quint16(server.serverPort()));
    TWEBCon &web = records().WebCon[1];
    // Half a second without a start or a peer shows the channel stays dormant.
    QTest::qWait(500);
    QVERIFY(!web.Started);
    QCOMPARE(peers.size(), 0);

    web.Valid = true;
    web.Activ = true;
    web.Client = 1;
    // Marking the channel wanted, with Valid, Activ and Client set, lets a worker start and
    // connect.
    web.sxSocketConnected = true;
    QTRY_VERIFY_WITH_TIMEOUT(web.Connected, 5000);
    QCOMPARE(peers.size(), 1);
    peers.first()->sendTextMessage(QStringLiteral("^C_ACK[1]0[2]^E"));
    peers.first()->sendBinaryMessage(QByteArray("first"));
    peers.first()->sendBinaryMessage(QByteArray("last"));
    // Text and binary frames reach the record; the client does nothing with them.
    QTRY_COMPARE_WITH_TIMEOUT(web.BinaryIn, QByteArray("last"), 5000);
    // NUL separates the outgoing pieces, and each piece goes out as its own text frame.
    web.BufferOutProtocol = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTRY_COMPARE_WITH_TIMEOUT(frames, (QStringList{QStringLiteral("a"), QStringLiteral("b")}), 5000);
    // The peers were taken from the server without a parent, so they are deleted here.
    qDeleteAll(peers);
}

void TestSession::projectDispatchServer_data()
{
    QTest::addColumn<QString>("serverPassPhrase");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same pass phrase") << PassPhrase << true;
    QTest::newRow("other pass phrase") << QStringLiteral("another one") << false;
}

void TestSession::projectDispatchServer()
{
    QFETCH(QString, serverPassPhrase);
    QFETCH(bool, accepted);
    QProcess server;
    // Port 0 lets the server pick free ports, which it prints as "tcp=N http=M". It is started
    // with 25 cars.
    server.start(QStringLiteral(TAXI_DISPATCH_BIN),
                 {QStringLiteral("--tcp-port"), QStringLiteral("0"), QStringLiteral("--http-port"), QStringLiteral("0"),
                  QStringLiteral("--pass-phrase"), serverPassPhrase, QStringLiteral("--short-name"),
                  QStringLiteral("NUVO"), QStringLiteral("--cars"), QStringLiteral("25")});
    QVERIFY(server.waitForStarted(5000));
    // Kills the server on every exit path, including a failed QVERIFY.
    auto stopServer = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished(5000);
    });
    QByteArray ports;
    // Reads standard output until the first whole line, which carries the two ports.
    QTRY_VERIFY_WITH_TIMEOUT((ports += server.readAllStandardOutput()).contains('\n'), 10000);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("tcp=(\\d+) http=(\\d+)")).match(QString::fromLatin1(ports));
    QVERIFY2(match.hasMatch(), ports.constData());
    startCore(quint16(match.captured(1).toUInt()), quint16(match.captured(2).toUInt()));

    QSignalSpy loggedIn(m_core.get(), &DispatchSession::loggedIn);
    if (!accepted) {
        // Refused: the client logs off, drops the connection and leaves it down.
        QTRY_VERIFY_WITH_TIMEOUT(con(1).sxDelayDisconnect != 0 || !con(1).sxSocketConnected, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!con(1).sxSocketConnected && !con(1).Connected, 5000);
        QCOMPARE(loggedIn.count(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(loggedIn.count(), 1, 5000);
    // The car list asked for after the login arrives and is kept.
    QTRY_VERIFY_WITH_TIMEOUT(!con(1).sxCarsData.isEmpty(), 5000);
    // 25 cars were requested, so the stored list must hold at least 10 "|" separators.
    QVERIFY(con(1).sxCarsData.count(u'|') >= 10);

    // The address look-up at the dispatch's HTTP service, with its credential proof.
    const QString code = Md5Hex(TimeStampId());
    const QString url =
        QStringLiteral("http://127.0.0.1:%1?Command=GetAddress&PwdCode=%2&Code=%3&Lat=45.64265000&Lon=25.58868000")
            .arg(match.captured(2), AddressPwdCode(Md5Hex(PassPhrase), code), code);
    QVERIFY(m_core->Request(1, HttpKind::DispatchAddress, url));
    QTRY_VERIFY_WITH_TIMEOUT(!m_hooks.httpResults.isEmpty(), 5000);
    const QString body = m_hooks.httpResults.first().body;
    // Field [1] of the answer must be non-empty, and field [6] must begin with the latitude that
    // was sent.
    QVERIFY2(!TagField(1, body).isEmpty(), qPrintable(body)); // a street
    QCOMPARE(TagField(6, body).left(5), QStringLiteral("45.64"));
}

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
