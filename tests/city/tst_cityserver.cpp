// Runs the real taxi-city binary on a free loopback port and talks HTTP to it.
#include <QDeadlineTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Time limit in milliseconds for starting the binary, waiting for its port line and connecting,
// and the default timeout for a request.
constexpr int WaitMs = 10000;

// Holds one taxi-city child process. The port is valid only after start returns true. The
// destructor stops the child if it is still running.
class CityProcess
{
public:
    ~CityProcess()
    {
        // Sends terminate first and waits three seconds; only if the child is still alive does it
        // kill it, so a hung server never outlives the test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    // Passes --port 0 so the server picks a free port itself, then parses the first line it prints
    // on stdout. Example: output "http=41873\n" sets port to 41873. A different first line, an
    // early exit or ten seconds of silence leave port at 0 and return false. Any extra arguments
    // follow the port pair.
    bool start(const QStringList &extra = {})
    {
        // Keeps stderr apart, so text the server writes there cannot get mixed into the stdout
        // line that carries the port.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(TAXI_CITY_BIN), QStringList{u"--port"_s, u"0"_s} + extra);
        if (!m_process.waitForStarted(WaitMs))
            return false;
        static const QRegularExpression line(u"^http=(\\d+)\\n"_s);
        QDeadlineTimer deadline(WaitMs);
        QString out;
        // Polls in 100 ms steps, so the deadline and the process state are checked often. It stops
        // at the first newline, when the child stops running, or when the deadline passes.
        while (!deadline.hasExpired() && !out.contains(u'\n') && m_process.state() == QProcess::Running) {
            if (m_process.waitForReadyRead(100))
                out += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        const auto match = line.match(out);
        port = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
        return port > 0;
    }

    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

    // Zero until start succeeds.
    quint16 port = 0;

private:
    QProcess m_process;
};

// The result of one request. A status of 0 means no HTTP reply came back, and ms is the wall time
// the request took.
struct Answer {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray cacheControl;
    qint64 ms = 0;
};

// Sends a GET and spins the event loop with qWait until the reply finishes, which makes the call
// synchronous. The transfer timeout aborts a stalled reply after timeoutMs. The outer deadline
// waits 2 seconds longer, so that abort normally arrives as an error before the loop gives up. ms
// runs from just before the request to the end of the wait.
Answer get(quint16 port, const QString &target, int timeoutMs = WaitMs)
{
    // Static, so one manager is shared by every call and lives until the program exits.
    static QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(u"http://127.0.0.1:"_s + QString::number(port) + target));
    request.setTransferTimeout(timeoutMs);
    QElapsedTimer timer;
    timer.start();
    // Owning the reply deletes it when get returns.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QDeadlineTimer deadline(timeoutMs + 2000);
    while (!reply->isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    Answer a;
    a.ms = timer.elapsed();
    a.error = reply->error();
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    a.cacheControl = reply->rawHeader("Cache-Control");
    return a;
}

// Sends raw bytes and returns what comes back before the server closes or the time is up.
QByteArray rawExchange(quint16 port, const QByteArray &bytes, int timeoutMs = 3000)
{
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    // Returns a non-empty marker, so callers that accept only an empty answer or a 431 fail when
    // the connection itself fails.
    if (!socket.waitForConnected(WaitMs))
        return "no connection";
    socket.write(bytes);
    QByteArray response;
    QDeadlineTimer deadline(timeoutMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(50);
        response += socket.readAll();
        // Stops at the end of the response headers. The final readAll picks up bytes that have
        // already arrived, but a body still in transit may be missed.
        if (response.contains("\r\n\r\n"))
            break;
    }
    return response + socket.readAll();
}

// Reads the resident memory in kB from the VmRSS line of /proc/<pid>/status. Example: "VmRSS:
// 51234 kB" gives 51234. Returns -1 when the file cannot be opened or has no such line.
qint64 residentKb(qint64 pid)
{
    QFile status(u"/proc/"_s + QString::number(pid) + u"/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

// Every slot except failuresOnPurpose and badCommandLine uses the one server started in
// initTestCase.
class TestCityServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void servicesAnswer();
    void tilesAreCached();
    void badRequests_data();
    void badRequests();
    void hostilePeers();
    void failuresOnPurpose_data();
    void failuresOnPurpose();
    void badCommandLine_data();
    void badCommandLine();

private:
    CityProcess m_city;
};

void TestCityServer::initTestCase()
{
    // If this fails, QTest runs none of the later test functions.
    QVERIFY(m_city.start());
}

// Queries each service at the same point and checks that photon, nominatim and arcgis all name the
// same street.
void TestCityServer::servicesAnswer()
{
    const quint16 port = m_city.port;
    const QString lat = u"45.64110000"_s, lon = u"25.59330000"_s;
    // The paths the app builds from the deployment's base URLs.
    const Answer photon = get(port, u"/photon/reverse?lon="_s + lon + u"&lat="_s + lat);
    QCOMPARE(photon.status, 200);
    // A missing key anywhere in this chain gives an empty string, and then the prefix check below
    // fails.
    const QString street =
        QJsonDocument::fromJson(photon.body).object()[u"features"_s][0][u"properties"_s][u"street"_s].toString();
    QVERIFY(street.startsWith(u"Strada "_s) || street.startsWith(u"Aleea "_s));
    const Answer nominatim =
        get(port, u"/nominatim/reverse?format=xml&addressdetails=1&lat="_s + lat + u"&lon="_s + lon);
    QVERIFY(nominatim.body.contains("<road>" + street.toUtf8() + "</road>"));
    const Answer nearest = get(port, u"/osrm/nearest/v1/drive/"_s + lon + u","_s + lat + u"?number=10"_s);
    QVERIFY(nearest.body.startsWith("{\"code\":\"Ok\""));
    const Answer arcgis = get(port, u"/arcgis/arcgis/rest/services/World/GeocodeServer/reverseGeocode?location="_s +
                                        lon + u","_s + lat + u"&langCode=ro&outSR=&forStorage=false&f=pjson"_s);
    QVERIFY(arcgis.body.contains("\"Address\": \"" + street.toUtf8()));
    const Answer route = get(port, u"/osrm/route/v1/driving/25.5601,45.6304;25.61,45.66"
                                   u"?steps=false&annotations=false&geometries=geojson&alternatives=false"_s);
    QVERIFY(route.body.contains("\"code\":\"Ok\""));
    const Answer yours = get(port, u"/yours/api/dev/route.php?flat=45.6304&flon=25.5601&tlat=45.66&tlon=25.61"
                                   u"&v=motorcar&fast=1&layer=mapnik&instructions=0"_s);
    QVERIFY(yours.body.contains("<coordinates>") && yours.body.contains("<traveltime>"));
    const Answer ip = get(port, u"/json"_s);
    // The IP lookup is expected to report this fixed latitude.
    QCOMPARE(QJsonDocument::fromJson(ip.body).object()[u"lat"_s].toDouble(), 45.64265);
}

void TestCityServer::tilesAreCached()
{
    const Answer first = get(m_city.port, u"/tiles/16/37432/23418.png"_s);
    QCOMPARE(first.status, 200);
    // 604800 seconds is seven days.
    QCOMPARE(first.cacheControl, QByteArray("public, max-age=604800"));
    QCOMPARE(QImage::fromData(first.body, "PNG").size(), QSize(256, 256));
    const Answer again = get(m_city.port, u"/tiles/16/37432/23418.png"_s);
    // A repeated request must return exactly the same PNG bytes.
    QCOMPARE(again.body, first.body);
}

// 404 is expected for paths or tiles that are not served, and 400 for malformed or out-of-range
// values. Example: zoom 12 has 2^12 = 4096 columns, numbered 0 to 4095, so x = 4096 is one past
// the last.
void TestCityServer::badRequests_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("unknown path") << u"/index.html"_s << 404;
    QTest::newRow("root") << u"/"_s << 404;
    QTest::newRow("zoom 99") << u"/tiles/99/1/1.png"_s << 404;
    QTest::newRow("zoom 9") << u"/tiles/9/292/182.png"_s << 404;
    QTest::newRow("x beyond the zoom") << u"/tiles/12/4096/1.png"_s << 404;
    QTest::newRow("negative tile") << u"/tiles/12/-1/1463.png"_s << 400;
    QTest::newRow("words for numbers") << u"/tiles/z/x/y.png"_s << 400;
    QTest::newRow("huge number") << u"/tiles/12/99999999999999999999/1.png"_s << 400;
    QTest::newRow("not a png") << u"/tiles/12/2339/1463.jpg"_s << 404;
    QTest::newRow("latitude is text") << u"/photon/reverse?lon=25.5&lat=abc"_s << 400;
    QTest::newRow("latitude 91") << u"/nominatim/reverse?format=xml&lat=91&lon=25"_s << 400;
    QTest::newRow("no coordinates") << u"/photon/reverse"_s << 400;
    QTest::newRow("not a number") << u"/osrm/nearest/v1/drive/nan,45.6?number=10"_s << 400;
    QTest::newRow("number 0") << u"/osrm/nearest/v1/drive/25.5,45.6?number=0"_s << 400;
    QTest::newRow("one route point") << u"/osrm/route/v1/driving/25.5,45.6"_s << 400;
    QTest::newRow("route outside the city") << u"/osrm/route/v1/driving/20,40;25.58,45.64"_s << 400;
    QTest::newRow("yours, words") << u"/yours/api/dev/route.php?flat=x&flon=1&tlat=2&tlon=3"_s << 400;
}

void TestCityServer::badRequests()
{
    QFETCH(QString, target);
    QFETCH(int, status);
    QCOMPARE(get(m_city.port, target).status, status);
}

void TestCityServer::hostilePeers()
{
    const quint16 port = m_city.port;
    // A 1 MB request line, a 1 MB header, bytes that are not HTTP: refused or closed.
    const QByteArray longLine = rawExchange(port, "GET /tiles/" + QByteArray(1024 * 1024, '1') + " HTTP/1.1\r\n\r\n");
    // The server must either close without answering or reply 431. The first 80 bytes of the
    // answer go into the failure message.
    QVERIFY2(longLine.isEmpty() || longLine.startsWith("HTTP/1.1 431"), longLine.left(80).constData());
    const QByteArray longHeader =
        rawExchange(port, "GET /json HTTP/1.1\r\nX-Big: " + QByteArray(1024 * 1024, 'x') + "\r\n\r\n");
    QVERIFY2(longHeader.isEmpty() || longHeader.startsWith("HTTP/1.1 431"), longHeader.left(80).constData());
    // The length of 15 is given explicitly because the bytes contain zeros, which would otherwise
    // end the string early.
    const QByteArray junk = rawExchange(port, QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15));
    QVERIFY(!junk.contains("200 OK"));

    // A thousand connections held open: the others are still served, memory stays bounded.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    // All connects are started before any is awaited, so the thousand connections are open at the
    // same time.
    for (int i = 0; i < 1000; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(u"127.0.0.1"_s, port);
        held.push_back(std::move(socket));
    }
    for (auto &socket : held)
        QVERIFY(socket->state() == QAbstractSocket::ConnectedState || socket->waitForConnected(WaitMs));
    held.front()->write("GET /tiles/15/"); // and one never finishes its request
    const Answer meanwhile = get(port, u"/json"_s, 5000);
    QCOMPARE(meanwhile.status, 200);
    // The other request must be answered within 2 seconds. The memory limit 400 * 1024 kB is 400
    // MB.
    QVERIFY(meanwhile.ms < 2000);
    QVERIFY(residentKb(m_city.pid()) < 400 * 1024);
    // Closing every socket at once must not bring the server down; the running check and the last
    // request confirm it is still up.
    held.clear();
    QVERIFY(m_city.running());
    QCOMPARE(get(port, u"/photon/reverse?lon=25.5886&lat=45.6426"_s).status, 200);
}

void TestCityServer::failuresOnPurpose_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("target");
    // Each failure is written as service=mode and passed to --fail.
    QTest::addColumn<int>("expect"); // status, or -1: no answer at all
    QTest::newRow("refuse") << u"photon=refuse"_s << u"/photon/reverse?lon=25.5886&lat=45.6426"_s << -1;
    QTest::newRow("silent") << u"arcgis=silent"_s
                            << u"/arcgis/arcgis/rest/services/World/GeocodeServer/reverseGeocode?location=25.5,45.6"_s
                            << -1;
    QTest::newRow("500") << u"nominatim=500"_s << u"/nominatim/reverse?format=xml&lat=45.6426&lon=25.5886"_s << 500;
    QTest::newRow("garbage") << u"osrm=garbage"_s << u"/osrm/route/v1/driving/25.58,45.64;25.59,45.65"_s << 200;
    QTest::newRow("slow") << u"ip=slow"_s << u"/json"_s << 200;
}

// Each row starts its own server with one injected failure and --slow-ms 700, and gives the
// request 1500 ms. For "refuse" and "silent" the request must end in an error with no body;
// "silent" is cut off by the transfer timeout. The "slow" check uses 650 ms rather than 700 to
// leave room for timer slack.
void TestCityServer::failuresOnPurpose()
{
    QFETCH(QString, failure);
    QFETCH(QString, target);
    QFETCH(int, expect);
    // A local object, so its destructor stops the server after each row, including when a QVERIFY
    // returns early.
    CityProcess city;
    QVERIFY(city.start({u"--fail"_s, failure, u"--slow-ms"_s, u"700"_s}));
    const Answer a = get(city.port, target, 1500);
    if (expect < 0) {
        QVERIFY(a.error != QNetworkReply::NoError);
        QVERIFY(a.body.isEmpty());
    } else {
        QCOMPARE(a.status, expect);
    }
    if (failure.endsWith(u"garbage"_s))
        QVERIFY(!a.body.contains("\"code\":\"Ok\""));
    if (failure.endsWith(u"slow"_s))
        QVERIFY(a.ms >= 650);
    // The other services are not affected.
    QCOMPARE(get(city.port, u"/tiles/12/2339/1463.png"_s).status, 200);
}

// Each row is invalid in exactly one way: a port above 65535, latitude 91, a negative seed, an
// unknown service, an unknown failure mode, or a host name to bind to.
void TestCityServer::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("port") << QStringList{u"--port"_s, u"70000"_s};
    QTest::newRow("centre") << QStringList{u"--port"_s, u"0"_s, u"--center"_s, u"91,25"_s};
    QTest::newRow("seed") << QStringList{u"--port"_s, u"0"_s, u"--seed"_s, u"-3"_s};
    QTest::newRow("failure service") << QStringList{u"--port"_s, u"0"_s, u"--fail"_s, u"maps=500"_s};
    QTest::newRow("failure mode") << QStringList{u"--port"_s, u"0"_s, u"--fail"_s, u"photon=sometimes"_s};
    QTest::newRow("bind") << QStringList{u"--port"_s, u"0"_s, u"--bind"_s, u"localhost.example"_s};
}

// Bad arguments must give exit code 2, nothing on stdout (so no port line), and a message starting
// with "taxi-city:" on stderr.
void TestCityServer::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(QStringLiteral(TAXI_CITY_BIN), arguments);
    QVERIFY(process.waitForFinished(WaitMs));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(process.readAllStandardError().contains("taxi-city:"));
}

QTEST_MAIN(TestCityServer)
#include "tst_cityserver.moc"
