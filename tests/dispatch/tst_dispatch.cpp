// Runs the real taxi-dispatch binary on free loopback ports and talks to it like a client.
#include "CityModel.h"
#include "DispatchTestServer.h"
#include "Router.h"
#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/TextHelpers.h"
#include "protocol/CarList.h"
#include "protocol/Framing.h"
#include "protocol/Login.h"
#include "protocol/Messages.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace taxi;
using namespace Qt::StringLiterals;

namespace {

using Server = testing::DispatchServer;
using Peer = testing::DispatchPeer;
using testing::credential;
using testing::PassPhrase;
using testing::Phone;
using testing::WaitMs;

// Builds an address order for the given device; coordinates are written with eight decimals
// through FormatFixed, so the text uses "." regardless of locale and the recovery check can
// compare them exactly.
msg::OrderFields orderAt(const QString &hardwareKey, double lat, double lon, const QString &cars = {})
{
    msg::OrderFields order;
    order.hardwareKey = hardwareKey;
    order.street = u"Strada Lungă"_s;
    order.number = u"12"_s;
    order.latitude = FormatFixed(lat, 8);
    order.longitude = FormatFixed(lon, 8);
    order.deviceLatitude = u"360"_s;
    order.deviceLongitude = u"360"_s;
    order.language = u"RO"_s;
    order.options = u"00000000000000"_s;
    // Left empty the order may go to any car; refuseAndCancel passes a "|"-separated list to
    // restrict it.
    order.selectedCars = cars;
    return order;
}

// One HTTP exchange on a raw socket: status code and body.
std::pair<int, QByteArray> httpGet(quint16 port, const QByteArray &target)
{
    // A fresh raw socket per request; the response is read until the server closes the connection
    // or WaitMs passes, as no length header is parsed.
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, port);
    if (!socket.waitForConnected(WaitMs))
        return {-1, {}};
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray response;
    QDeadlineTimer deadline(WaitMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        response += socket.readAll();
    }
    // Reads whatever arrived between the last wait and the close, which the loop's state check
    // would otherwise leave behind.
    response += socket.readAll();
    const qsizetype headEnd = response.indexOf("\r\n\r\n");
    const QList<QByteArray> statusLine = response.left(response.indexOf("\r\n")).split(' ');
    if (headEnd < 0 || statusLine.size() < 2)
        return {-2, response};
    // The status code is the second word of the first line; the body is everything after the blank
    // line.
    return {statusLine.at(1).toInt(), response.mid(headEnd + 4)};
}

} // namespace

class TestDispatch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loginAndSession();
    void refusedLogin();
    void deviceKey_data();
    void deviceKey();
    void orderRunsToTheEnd();
    void orderSurvivesReconnect();
    void refuseAndCancel();
    void operatorCommands();
    void answersKeepTheirOrder();
    void deviceOnSeveralConnections();
    void logLevels_data();
    void logLevels();
    void getAddress_data();
    void getAddress();
    void getAddressWithQtClient();
    void carsDriveOnCityStreets();
    void malformedInput();
    void idleClientDropped();
    void badCommandLine_data();
    void badCommandLine();
    void helpListsConsoleCommands();
};

void TestDispatch::loginAndSession()
{
    Server server;
    // The generated fleet has 7 cars, three map keys are given and map 12 is the default; on a
    // failed start the last 4000 characters of the log are shown.
    QVERIFY2(server.start({u"--cars"_s, u"7"_s, u"--map-keys"_s, u"k1,k2,k3"_s, u"--default-map"_s, u"12"_s}),
             qPrintable(server.log(4000)));
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));

    // Data before the login is not answered.
    peer.send(msg::Ack() + msg::NumarMasini());
    // The ACK and car-list request sent before login were ignored: only one ACK reply turns up
    // later, for the ACK sent after login.
    QVERIFY(peer.login(u"HK1"_s));
    const QString keys = peer.waitFor(InboundKind::RefreshMapKey);
    // The third field of the key refresh is the third key, k3, in the order given on the command
    // line.
    QCOMPARE(TagField(3, keys), u"k3"_s);
    QCOMPARE(TagField(1, peer.waitFor(InboundKind::RefreshMapDef)), u"12"_s);
    // Login consumed the challenge and the acceptance; with the two refreshes taken nothing else
    // is pending.
    QVERIFY(peer.pieces.isEmpty());

    // Four requests in one write; each answer is waited for separately by kind.
    peer.send(msg::AckOrder(u"HK1"_s, u"0"_s) + msg::NumarMasini() + msg::VerificaRecuperare(u"HK1"_s) +
              msg::VerificaStareComanda(u"HK1"_s, u"1"_s));
    QCOMPARE(peer.waitFor(InboundKind::Ack), msg::AckReply());
    // The generated fleet: call signs from 101, around the centre, most of them free.
    const QString list = peer.waitFor(InboundKind::NumarMasini);
    QCOMPARE(TagField(1, list), u"7"_s);
    const QList<CarRecord> cars = ParseCarList(TagField(2, list));
    QCOMPARE(cars.size(), 7);
    int free = 0;
    for (int i = 0; i < cars.size(); ++i) {
        QCOMPARE(cars.at(i).callSign, QString::number(101 + i));
        QVERIFY(GeoDistance(cars.at(i).latitude, cars.at(i).longitude, 45.64265, 25.58868) < 5000);
        free += cars.at(i).state == 1 ? 1 : 0;
    }
    // State 1 counts as free; at least 3 of the 7 generated cars must be free.
    QVERIFY(free >= 3);
    QVERIFY(!peer.waitFor(InboundKind::NicioComanda).isEmpty());
    // No order known for this device: reported cancelled.
    QCOMPARE(TagField(1, peer.waitFor(InboundKind::StareComanda)), u"9"_s);
    // A second message of the pre-login batch would have been an ACK reply.
    QVERIFY(peer.waitFor(InboundKind::Ack, 200).isEmpty());

    peer.send(msg::Deconectare());
    QVERIFY(peer.waitClosed());
}

void TestDispatch::refusedLogin()
{
    Server server;
    QVERIFY2(server.start(), qPrintable(server.log(4000)));
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));
    QVERIFY(!peer.login(u"HK1"_s, u"not the pass phrase"_s));
    QVERIFY(!peer.pieces.filter(u"^C_EroareAutentificare^E"_s).isEmpty());
    // Nothing is answered any more, and the server closes after about two seconds.
    peer.send(msg::Ack());
    // Up to 6 s is allowed for a close expected after about two seconds.
    QVERIFY(peer.waitClosed(6000));
    // A zero timeout only checks the messages already collected: the ACK sent after the refusal
    // got no reply.
    QVERIFY(peer.waitFor(InboundKind::Ack, 0).isEmpty());
}

void TestDispatch::deviceKey_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("ownKey");
    QTest::addColumn<bool>("keyGiven");

    // Without a key the server assigns one; with a key it is kept, unless --assign-keys is given,
    // which renews it.
    QTest::newRow("device without key") << QStringList{} << QString() << true;
    QTest::newRow("device key kept") << QStringList{} << u"HK1"_s << false;
    QTest::newRow("assign-keys renews a key") << QStringList{u"--assign-keys"_s} << u"HK1"_s << true;
}

void TestDispatch::deviceKey()
{
    QFETCH(QStringList, options);
    QFETCH(QString, ownKey);
    QFETCH(bool, keyGiven);

    Server server;
    QVERIFY2(server.start(options), qPrintable(server.log(4000)));
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));
    peer.send(msg::CodAutentificare(Phone, ownKey, {}, {}));
    // When no key is expected only 500 ms is spent waiting, to keep the negative case short.
    const QString given = peer.waitFor(InboundKind::HardwareKey, keyGiven ? WaitMs : 500);
    QCOMPARE(!given.isEmpty(), keyGiven);
    if (!keyGiven) {
        // A kept key skips the assignment and the server goes straight to the login challenge.
        QVERIFY(!peer.waitFor(InboundKind::Autentificare).isEmpty());
        return;
    }
    const QString key = TagField(1, given);
    // The assigned key is 32 lowercase hex digits and differs from the one the device sent.
    QVERIFY(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(key).hasMatch());
    QVERIFY(key != ownKey);
    // The device identifies again with the key it was given and logs in with it.
    QVERIFY(peer.login(key));
}

void TestDispatch::orderRunsToTheEnd()
{
    Server server;
    // 12 is nearest but busy, B7 the nearest free car (about 1.2 km away), 101 farther.
    const QString fleet = server.writeFile(u"fleet.txt"_s, "# call sign, lat, lon, state\n"
                                                           "101,45.67,25.63,1\n"
                                                           "\n"
                                                           "B7,45.641,25.589,1\n"
                                                           "12,45.649,25.599,3\n");
    // --speed 10 runs the simulated driving faster so the order reaches its end within the waits.
    QVERIFY2(server.start({u"--fleet"_s, fleet, u"--speed"_s, u"10"_s}), qPrintable(server.log(4000)));
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));
    QVERIFY(peer.login(u"HK1"_s));

    const double lat = 45.6500;
    const double lon = 25.6000;
    peer.send(msg::ComandaAdresa(orderAt(u"HK1"_s, lat, lon)));
    const QString announced = peer.waitFor(InboundKind::AnuntareTaxi);
    const QString car = TagField(1, announced);
    // Car 12 is closer to 45.65, 25.60 but in state 3, so the nearest free car, B7, is announced.
    QCOMPARE(car, u"B7"_s);
    QVERIFY(QRegularExpression(u"^\\d+ min\\.$"_s).match(TagField(2, announced)).hasMatch());
    QCOMPARE(TagField(3, announced), u"0"_s);

    // While the order runs the device can recover it and talk to driver and dispatch.
    peer.send(msg::VerificaRecuperare(u"HK1"_s) + msg::MesajTaxi(u"Sunt la poartă"_s, car) +
              msg::MesajDispecerat(u"Mulțumesc"_s, u"Ana"_s, Phone, {}, {}));
    const QString recovery = peer.waitFor(InboundKind::RecuperareComanda);
    QCOMPARE(TagField(1, recovery), u"Strada Lungă"_s);
    // Field 7 of the recovery holds the latitude text exactly as the order sent it.
    QCOMPARE(TagField(7, recovery), FormatFixed(lat, 8));
    QCOMPARE(TagField(13, recovery), car);
    QVERIFY(!TagField(14, recovery).isEmpty());
    const QString driver = peer.waitFor(InboundKind::MesajTaxi);
    QVERIFY(!TagField(1, driver).isEmpty());
    QCOMPARE(TagField(2, driver), u"1"_s);
    QVERIFY(!TagField(1, peer.waitFor(InboundKind::MesajDispecerat)).isEmpty());

    // The car leaves, drives to the pickup point, arrives, picks up and finishes, in order.
    for (const QString &state : {u"1"_s, u"2"_s, u"3"_s, u"4"_s}) {
        // waitFor consumes each state in turn, so states 1, 2, 3 and 4 must arrive in this order.
        const QString message = peer.waitFor(InboundKind::StareComanda);
        QCOMPARE(TagField(1, message), state);
        QCOMPARE(TagField(2, message), car);
    }
    // Positions lead the car to the pickup point: the last one before the arrival is that point.
    const qsizetype arrival = peer.all.indexOf(msg::StareComanda(u"2"_s, car, u"0 min."_s));
    QVERIFY(arrival > 0);
    qsizetype position = arrival - 1;
    while (position >= 0 && ClassifyInbound(peer.all.at(position)) != InboundKind::PozitieTaxi)
        --position;
    QVERIFY(position >= 0);
    // The last position before the arrival equals the pickup point exactly, as PozitieTaxi formats
    // it.
    QCOMPARE(peer.all.at(position), msg::PozitieTaxi(lat, lon));

    // After the order ends recovery finds no order, while the state query still reports the final
    // state 4.
    peer.send(msg::VerificaRecuperare(u"HK1"_s) + msg::VerificaStareComanda(u"HK1"_s, u"3"_s));
    QVERIFY(!peer.waitFor(InboundKind::NicioComanda).isEmpty());
    QCOMPARE(TagField(1, peer.waitFor(InboundKind::StareComanda)), u"4"_s);

    // The car is free again in the list.
    peer.send(msg::NumarMasini());
    const QList<CarRecord> cars = ParseCarList(TagField(2, peer.waitFor(InboundKind::NumarMasini)));
    QCOMPARE(cars.size(), 3);
    // Index 2 is car 12, still in state 3: the order did not change it.
    QCOMPARE(cars.at(2).state, 3);
    const auto served =
        std::find_if(cars.cbegin(), cars.cend(), [&car](const CarRecord &c) { return c.callSign == car; });
    QVERIFY(served != cars.cend());
    QCOMPARE(served->state, 1);
}

void TestDispatch::orderSurvivesReconnect()
{
    Server server;
    QVERIFY2(server.start({u"--cars"_s, u"6"_s, u"--speed"_s, u"5"_s}), qPrintable(server.log(4000)));
    QString car;
    {
        Peer first;
        QVERIFY(first.connectTo(server.tcp));
        QVERIFY(first.login(u"HK7"_s));
        first.send(msg::ComandaAdresa(orderAt(u"HK7"_s, 45.64, 25.59)));
        car = TagField(1, first.waitFor(InboundKind::AnuntareTaxi));
        QVERIFY(!car.isEmpty());
        // abort drops the connection at once without a log-off message, as a lost network would.
        first.socket.abort(); // the connection is lost without a log-off
    }
    Peer second;
    QVERIFY(second.connectTo(server.tcp));
    QVERIFY(second.login(u"HK7"_s));
    second.send(msg::VerificaStareComanda(u"HK7"_s, u"6"_s));
    const QString state = second.waitFor(InboundKind::StareComanda);
    QCOMPARE(TagField(2, state), car);
    // The reconnect may land at any point of the drive, so several states are allowed; the message
    // is shown on failure.
    QVERIFY2(QStringList({u"6"_s, u"1"_s, u"2"_s, u"3"_s}).contains(TagField(1, state)), qPrintable(state));
    // The rest of the order reaches the new connection, positions included.
    QVERIFY(!second.waitFor(InboundKind::PozitieTaxi).isEmpty());
    QString last;
    // Skips intermediate states until 4 arrives; an empty result after WaitMs ends the loop and
    // fails the comparison.
    do {
        last = second.waitFor(InboundKind::StareComanda);
    } while (!last.isEmpty() && TagField(1, last) != u"4");
    QCOMPARE(TagField(1, last), u"4"_s);
}

void TestDispatch::refuseAndCancel()
{
    Server server;
    const QString fleet = server.writeFile(
        u"fleet.txt"_s, "101,45.64,25.58,1\n102,45.65,25.59,1\n103,45.63,25.57,1\n104,45.64,25.58,2\n");
    // Car 104 is in state 2, not free, so of the three picked cars only 102 and 103 can be
    // announced.
    QVERIFY2(server.start({u"--fleet"_s, fleet, u"--speed"_s, u"20"_s}), qPrintable(server.log(4000)));
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));
    QVERIFY(peer.login(u"HK2"_s));

    // Only the picked cars serve the order; a refused car is replaced by another picked one.
    peer.send(msg::ComandaAdresa(orderAt(u"HK2"_s, 45.64, 25.58, u"102|103|104|"_s)));
    const QString first = TagField(1, peer.waitFor(InboundKind::AnuntareTaxi));
    QVERIFY2(first == u"102" || first == u"103", qPrintable(first));
    peer.send(msg::RefuzareTaxi(first));
    const QString second = TagField(1, peer.waitFor(InboundKind::AnuntareTaxi));
    QVERIFY2((second == u"102" || second == u"103") && second != first, qPrintable(second));
    // With every picked free car refused, the order ends with an announcement without a car.
    peer.send(msg::RefuzareTaxi(second));
    const QString none = peer.waitFor(InboundKind::AnuntareTaxi);
    QVERIFY(!none.isEmpty());
    QCOMPARE(TagField(1, none), QString());

    // A cancelled order is confirmed with state 9 and is gone.
    peer.send(msg::ComandaAdresa(orderAt(u"HK2"_s, 45.64, 25.58)));
    QVERIFY(!TagField(1, peer.waitFor(InboundKind::AnuntareTaxi)).isEmpty());
    // Cancelling is confirmed with state 9, the same code loginAndSession gets when no order
    // exists.
    peer.send(msg::RenuntareComanda());
    QCOMPARE(TagField(1, peer.waitFor(InboundKind::StareComanda)), u"9"_s);
    peer.send(msg::VerificaRecuperare(u"HK2"_s));
    QVERIFY(!peer.waitFor(InboundKind::NicioComanda).isEmpty());

    // Withdrawing drops the order without a word.
    peer.send(msg::ComandaAdresa(orderAt(u"HK2"_s, 45.64, 25.58)));
    // Withdrawing in the same write as the recovery check: recovery finds no order, and no
    // announcement follows within 500 ms.
    peer.send(msg::RetragereComanda() + msg::VerificaRecuperare(u"HK2"_s));
    QVERIFY(!peer.waitFor(InboundKind::NicioComanda).isEmpty());
    QVERIFY(peer.waitFor(InboundKind::AnuntareTaxi, 500).isEmpty());
}

void TestDispatch::operatorCommands()
{
    Server server;
    QVERIFY2(server.start(), qPrintable(server.log(4000)));
    Peer a;
    Peer b;
    QVERIFY(a.connectTo(server.tcp));
    QVERIFY(b.connectTo(server.tcp));
    QVERIFY(a.login(u"HKA"_s));
    QVERIFY(b.login(u"HKB"_s));

    // The console writes the raw text to every connection of HKA only; b gets nothing within 300
    // ms.
    server.command(u"send HKA ^C_PozitieGPS^E"_s);
    QVERIFY(!a.waitFor(InboundKind::PozitieGps).isEmpty());
    QVERIFY(b.waitFor(InboundKind::PozitieGps, 300).isEmpty());
    // "*" sends to every logged-in connection.
    server.command(u"send * ^C_MesajDispecerat[1]Bună seara[2]2[3]^E"_s);
    QCOMPARE(TagField(1, a.waitFor(InboundKind::MesajDispecerat)), u"Bună seara"_s);
    QCOMPARE(TagField(1, b.waitFor(InboundKind::MesajDispecerat)), u"Bună seara"_s);

    // Drop closes the connections of that key alone; a stays connected.
    server.command(u"drop HKB"_s);
    QVERIFY(b.waitClosed());
    QCOMPARE(a.socket.state(), QAbstractSocket::ConnectedState);
    // After quit the process exits with code 0, and the server's destructor finds it no longer
    // running.
    server.command(u"quit"_s);
    QVERIFY(server.process().waitForFinished(WaitMs));
    QCOMPARE(server.process().exitCode(), 0);
}

void TestDispatch::answersKeepTheirOrder()
{
    // Keep-alives are answered by the connection's thread, order messages by the owner of the
    // orders: the answers still leave in the order the messages came.
    Server server;
    QVERIFY2(server.start(), qPrintable(server.log(4000)));
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));
    QVERIFY(peer.login(u"HK1"_s));
    // Leftovers of the login are cleared so the six replies can be checked by position.
    peer.pieces.clear();
    peer.all.clear();
    peer.send(msg::VerificaRecuperare(u"HK1"_s) + msg::Ack() + msg::NumarMasini() +
              msg::VerificaStareComanda(u"HK1"_s, u"1"_s) + msg::VerificaRecuperare(u"HK1"_s) + msg::Ack());
    QTRY_COMPARE_WITH_TIMEOUT(peer.all.size(), 6, WaitMs);
    QList<int> kinds;
    for (const QString &piece : peer.all)
        kinds << int(ClassifyInbound(piece));
    const QList<InboundKind> expected{InboundKind::NicioComanda, InboundKind::Ack,          InboundKind::NumarMasini,
                                      InboundKind::StareComanda, InboundKind::NicioComanda, InboundKind::Ack};
    QCOMPARE(kinds.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QVERIFY2(kinds.at(i) == int(expected.at(i)), qPrintable(peer.all.at(i)));
}

void TestDispatch::deviceOnSeveralConnections()
{
    // One device key on four connections spread over three threads, beside another device.
    Server server;
    QVERIFY2(server.start({u"--connection-threads"_s, u"3"_s, u"--cars"_s, u"5"_s, u"--speed"_s, u"20"_s}),
             qPrintable(server.log(4000)));
    // Each Peer lives on the heap: its readyRead handler captures its address, which has to stay
    // fixed as the vector grows.
    std::vector<std::unique_ptr<Peer>> same;
    for (int i = 0; i < 4; ++i) {
        same.push_back(std::make_unique<Peer>());
        QVERIFY(same.back()->connectTo(server.tcp));
        // The same device key logs in on every connection; --connection-threads 3 spreads four
        // connections over three threads.
        QVERIFY(same.back()->login(u"HKM"_s));
    }
    Peer other;
    QVERIFY(other.connectTo(server.tcp));
    QVERIFY(other.login(u"HKO"_s));

    // An order placed on one connection is announced on all of them, and only there.
    same[0]->send(msg::ComandaAdresa(orderAt(u"HKM"_s, 45.64, 25.59)));
    const QString car = TagField(1, same[0]->waitFor(InboundKind::AnuntareTaxi));
    QVERIFY(!car.isEmpty());
    for (size_t i = 1; i < same.size(); ++i)
        QCOMPARE(TagField(1, same[i]->waitFor(InboundKind::AnuntareTaxi)), car);
    // The other device sees no announcement within 300 ms.
    QVERIFY(other.waitFor(InboundKind::AnuntareTaxi, 300).isEmpty());

    // A connection that goes is no longer written to; the operator reaches the others.
    same[3]->socket.abort();
    // pop_back destroys the aborted peer; the log must then show exactly one disconnect before the
    // operator sends.
    same.pop_back();
    QTRY_COMPARE_WITH_TIMEOUT(server.log().count(u"-- disconnected"_s), 1, WaitMs);
    server.command(u"send HKM ^C_PozitieGPS^E"_s);
    for (auto &peer : same)
        QVERIFY(!peer->waitFor(InboundKind::PozitieGps).isEmpty());
    // The operator command reports how many connections it reached: three, after one of four went.
    QTRY_VERIFY_WITH_TIMEOUT(server.log().contains(u"send HKM: 3 connection(s)"_s), WaitMs);
    server.command(u"drop HKM"_s);
    for (auto &peer : same)
        QVERIFY(peer->waitClosed());
    // The other device keeps working: its ACK is answered and it received none of HKM's messages.
    other.send(msg::Ack());
    QVERIFY(!other.waitFor(InboundKind::Ack).isEmpty());
    QVERIFY(other.waitFor(InboundKind::PozitieGps, 0).isEmpty());
}

void TestDispatch::logLevels_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("messagesLogged");
    QTest::newRow("info") << u"info"_s << false;
    QTest::newRow("debug") << u"debug"_s << true;
}

void TestDispatch::logLevels()
{
    QFETCH(QString, level);
    QFETCH(bool, messagesLogged);
    Server server;
    // A summary interval of 1 makes the periodic summary appear within the wait below.
    QVERIFY2(server.start({u"--log-level"_s, level, u"--summary-interval"_s, u"1"_s}), qPrintable(server.log(4000)));
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));
    QVERIFY(peer.login(u"HK1"_s));
    // A single message whose reply is the car list; its arrival shows the server has processed it.
    peer.send(msg::AckWithCarList());
    QVERIFY(!peer.waitFor(InboundKind::NumarMasini).isEmpty());

    // Events at every level; the summary counts the connection and the messages of its second.
    const QRegularExpression summary(u"-- summary: 1 connections, 1 logged in, .* [1-9][0-9]* messages received"_s);
    QTRY_VERIFY_WITH_TIMEOUT(summary.match(server.log()).hasMatch(), WaitMs);
    const QString log = server.log();
    QVERIFY(log.contains(u"-- connected"_s));
    QVERIFY(log.contains(u"-- logged in: device HK1, phone "_s + Phone));
    // Messages only at the debug level.
    QCOMPARE(log.contains(u"<- ^C_ACK[1]1[2]^E"_s), messagesLogged);
    QCOMPARE(log.contains(u"-> ^C_NumarMasini[1]"_s), messagesLogged);
    QCOMPARE(log.contains(u"-> ^C_AcceptareAutentificare"_s), messagesLogged);
}

void TestDispatch::getAddress_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");

    // The code is any string the client picks; PwdCode is derived from the credential and this
    // code.
    const QString code = u"20240101120000000"_s;
    const QByteArray right = AddressPwdCode(credential(), code).toLatin1();
    const QByteArray query = "Command=GetAddress&Code=" + code.toLatin1() + "&Lat=45.64265000&Lon=25.58868000";
    QTest::newRow("right code") << QByteArray("/?" + query + "&PwdCode=" + right) << 200;
    // A target starting with "?" and no "/" is accepted, as getAddressWithQtClient relies on.
    QTest::newRow("right code, no path") << QByteArray("?" + query + "&PwdCode=" + right) << 200;
    // 32 times 'a' has the right length for a hex digest but the wrong value: 403.
    QTest::newRow("wrong code") << QByteArray("/?" + query + "&PwdCode=" + QByteArray(32, 'a')) << 403;
    QTest::newRow("code of another credential")
        << QByteArray("/?" + query + "&PwdCode=" + AddressPwdCode(Md5Hex(u"x"_s), code).toLatin1()) << 403;
    QTest::newRow("no code") << QByteArray("/?Command=GetAddress&Lat=45&Lon=25") << 403;
    QTest::newRow("other path") << QByteArray("/index.html") << 404;
    // An unknown command gives 404 even with the right code.
    QTest::newRow("other command") << QByteArray("/?Command=GetRoute&PwdCode=" + right) << 404;
}

void TestDispatch::getAddress()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    Server server;
    QVERIFY2(server.start(), qPrintable(server.log(4000)));

    const auto [code, body] = httpGet(server.http, target);
    QCOMPARE(code, status);
    if (status != 200) {
        // Refusals carry no body.
        QVERIFY(body.isEmpty());
        return;
    }
    const QString record = QString::fromUtf8(body);
    QVERIFY2(!TagField(1, record).isEmpty(), qPrintable(record));
    QVERIFY(IntOrDefault(TagField(2, record), 0) > 0);
    // Fields 6 and 7 repeat the coordinates as sent; the record ends with the closing tag "[8]".
    QCOMPARE(TagField(6, record), u"45.64265000"_s);
    QCOMPARE(TagField(7, record), u"25.58868000"_s);
    QVERIFY(record.endsWith(u"[8]"));
    // The same point always gets the same address.
    QCOMPARE(httpGet(server.http, target).second, body);
}

void TestDispatch::getAddressWithQtClient()
{
    // The client builds its look-up URL without a path; Qt's HTTP client must get the answer.
    Server server;
    QVERIFY2(server.start(), qPrintable(server.log(4000)));
    // A digest of the current timestamp gives a new code on each run.
    const QString code = Md5Hex(TimeStampId());
    const QUrl url(u"http://127.0.0.1:"_s + QString::number(server.http) + u"?Command=GetAddress&PwdCode="_s +
                   AddressPwdCode(credential(), code) + u"&Code="_s + code + u"&Lat=45.60000000&Lon=25.50000000"_s);
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // The transfer timeout lets the reply finish with an error instead of waiting forever if the
    // server does not answer.
    request.setTransferTimeout(WaitMs);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), WaitMs);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), u"text/plain; charset=utf-8"_s);
    const QString record = QString::fromUtf8(reply->readAll());
    QCOMPARE(TagField(6, record), u"45.60000000"_s);
    QCOMPARE(TagField(7, record), u"25.50000000"_s);
}

// Metres from the point to the nearest street of the city.
double offStreet(const city::CityModel &model, double lat, double lon)
{
    const city::StreetPoint sp = model.nearestStreet(model.toLocal({lat, lon}), 100);
    // A negative edge means no street was found within the limit 100 passed in; 1e9 m then makes
    // every "< 0.5" check fail.
    return sp.edge < 0 ? 1e9 : sp.distance;
}

void TestDispatch::carsDriveOnCityStreets()
{
    // The same centre and seed 3 as --city-seed 3 below, so this model has the server's streets.
    const city::CityModel model({45.64265, 25.58868}, 3);
    Server server;
    QVERIFY2(server.start({u"--cars"_s, u"60"_s, u"--city-seed"_s, u"3"_s, u"--speed"_s, u"20"_s}),
             qPrintable(server.log(4000)));
    Peer peer;
    QVERIFY(peer.connectTo(server.tcp));
    QVERIFY(peer.login(u"HK9"_s));

    // Every car stands on a street, and over time they drive along them.
    peer.send(msg::NumarMasini());
    const QList<CarRecord> before = ParseCarList(TagField(2, peer.waitFor(InboundKind::NumarMasini)));
    QCOMPARE(before.size(), 60);
    for (const CarRecord &car : before)
        QVERIFY2(offStreet(model, car.latitude, car.longitude) < 0.5, qPrintable(car.callSign));
    // 600 ms at speed 20 is 12 s of simulated driving.
    QTest::qWait(600); // about 12 s of driving at speed 20
    peer.send(msg::NumarMasini());
    const QList<CarRecord> after = ParseCarList(TagField(2, peer.waitFor(InboundKind::NumarMasini)));
    int moved = 0;
    for (qsizetype i = 0; i < after.size(); ++i) {
        QVERIFY(offStreet(model, after.at(i).latitude, after.at(i).longitude) < 0.5);
        const double d =
            GeoDistance(before.at(i).latitude, before.at(i).longitude, after.at(i).latitude, after.at(i).longitude);
        // 30 × 60 / 3.6 = 500 m as the upper bound on the distance any car covers here.
        QVERIFY(d < 30 * 60 / 3.6); // never faster than the ring road's speed, with room for timer slack
        moved += d > 5 ? 1 : 0;
    }
    // More than 40 of the 60 cars must have moved over 5 m.
    QVERIFY(moved > 40);

    // An order: the arrival announced is the driving time of the fastest path, and the car
    // reports positions on the streets until it stops at the pickup point's street.
    const double lat = 45.6450, lon = 25.5950;
    peer.send(msg::ComandaAdresa(orderAt(u"HK9"_s, lat, lon)));
    const QString announced = peer.waitFor(InboundKind::AnuntareTaxi);
    const QString car = TagField(1, announced);
    QVERIFY(!car.isEmpty());
    // Up to 20 s for the car to leave (state 1).
    const QString state = peer.waitFor(InboundKind::StareComanda, 20000);
    QCOMPARE(TagField(1, state), u"1"_s);
    QList<QString> positions;
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const QString position = peer.waitFor(InboundKind::PozitieTaxi, 2000);
        if (!position.isEmpty())
            positions << position;
        // Positions are collected until the arrival, state 2, appears anywhere in the history.
        if (peer.all.filter(u"^C_StareComanda[1]2["_s).size() > 0)
            break;
    }
    QVERIFY(positions.size() >= 2);
    for (const QString &p : positions)
        QVERIFY(offStreet(model, TagField(1, p).toDouble(), TagField(2, p).toDouble()) < 0.5);
    const QString last = positions.last();
    const city::Vec end = model.toLocal({TagField(1, last).toDouble(), TagField(2, last).toDouble()});
    // The pickup is projected onto its nearest street; the last position must lie within 1 m of
    // that projection.
    const city::Vec pickup = model.pointOn(model.nearestStreet(model.toLocal({lat, lon}), 1000));
    QVERIFY(std::hypot(end.x - pickup.x, end.y - pickup.y) < 1);
    // One position per 2 s of driving along the path: the announced minutes are its driving time.
    const int minutes = TagField(2, announced).section(u' ', 0, 0).toInt();
    // Two seconds per position: 40 positions are 80 s, and ceil(80 / 60) = 2 min must match the
    // announced minutes.
    QCOMPARE(int(std::ceil(double(positions.size()) * 2 / 60)), minutes);
}

void TestDispatch::malformedInput()
{
    Server server;
    // Unmetered lifts the message budget so the 10000 keep-alives below are not throttled.
    QVERIFY2(server.start(testing::Unmetered), qPrintable(server.log(4000)));
    {
        Peer peer;
        QVERIFY(peer.connectTo(server.tcp));
        QVERIFY(peer.login(u"HK3"_s));
        // A 1 MB field, bytes that are not UTF-8, a lone end mark, a message without tags,
        // a message longer than the input bound: none of them ends the session.
        peer.send(msg::MesajDispecerat(QString(1000 * 1000, u'x'), {}, {}, {}, {}));
        peer.socket.write(QByteArray("^C_MesajTAXI[1]\xff\xfe\xc3(\x80[2]1[3]^E"));
        peer.send(u"^E^C_ComandaAdresa^E^C_VerificaTAXI^E^C_GPS^E[1][2][3]^E"_s);
        // 2 MB without an end mark exceeds the input bound; the lone "^E" after it closes that
        // message.
        peer.send(QString(2 * 1024 * 1024, u'y'));
        peer.send(u"^E"_s);
        peer.send(msg::Ack());
        // The session survived all of it: an ACK is still answered with the usual reply.
        QCOMPARE(peer.waitFor(InboundKind::Ack), msg::AckReply());

        // Ten thousand keep-alives in one write get ten thousand answers.
        QString batch;
        for (int i = 0; i < 10000; ++i)
            batch += msg::Ack();
        // Earlier replies are cleared so exactly 10000 new ACK replies are counted, within 60 s.
        peer.pieces.clear();
        peer.send(batch);
        QTRY_COMPARE_WITH_TIMEOUT(peer.pieces.filter(u"^C_ACK"_s).size(), 10000, 60000);
    }
    // The server still serves a new client.
    QVERIFY(server.running());
    Peer fresh;
    QVERIFY(fresh.connectTo(server.tcp));
    QVERIFY(fresh.login(u"HK4"_s));
}

void TestDispatch::idleClientDropped()
{
    Server server;
    // An idle timeout of 1 closes a connection that sends nothing; the client waits up to 5 s.
    QVERIFY2(server.start({u"--idle-timeout"_s, u"1"_s}), qPrintable(server.log(4000)));
    Peer silent;
    QVERIFY(silent.connectTo(server.tcp));
    QVERIFY(silent.waitClosed(5000));
    QVERIFY(server.log().contains(u"nothing received"_s));
}

void TestDispatch::badCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("complaint");

    // Each row must exit non-zero with nothing on stdout and the complaint text on stderr.
    QTest::newRow("no pass phrase") << QStringList{u"--short-name"_s, u"N"_s} << u"--pass-phrase"_s;
    QTest::newRow("port out of range") << QStringList{u"--pass-phrase"_s, u"p"_s,    u"--short-name"_s, u"N"_s,
                                                      u"--tcp-port"_s,    u"70000"_s}
                                       << u"--tcp-port"_s;
    QTest::newRow("bad centre") << QStringList{u"--pass-phrase"_s, u"p"_s,   u"--short-name"_s, u"N"_s,
                                               u"--center"_s,      u"45.6"_s}
                                << u"--center"_s;
    // --cars and --fleet together are refused, and the error names --fleet.
    QTest::newRow("cars and fleet") << QStringList{u"--pass-phrase"_s, u"p"_s, u"--short-name"_s, u"N"_s,
                                                   u"--cars"_s,        u"3"_s, u"--fleet"_s,      u"f"_s}
                                    << u"--fleet"_s;
    QTest::newRow("no message rate") << QStringList{u"--pass-phrase"_s,  u"p"_s, u"--short-name"_s, u"N"_s,
                                                    u"--message-rate"_s, u"0"_s}
                                     << u"--message-rate"_s;
    QTest::newRow("bad map keys") << QStringList{u"--pass-phrase"_s, u"p"_s,  u"--short-name"_s, u"N"_s,
                                                 u"--map-keys"_s,    u"a,b"_s}
                                  << u"--map-keys"_s;
    // Ports 0 are given here so that the failure comes from the missing fleet file, named in the
    // error.
    QTest::newRow("missing fleet file") << QStringList{u"--pass-phrase"_s, u"p"_s,
                                                       u"--short-name"_s,  u"N"_s,
                                                       u"--tcp-port"_s,    u"0"_s,
                                                       u"--http-port"_s,   u"0"_s,
                                                       u"--fleet"_s,       u"/nonexistent/fleet.txt"_s}
                                        << u"fleet.txt"_s;
}

void TestDispatch::badCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, complaint);
    QProcess process;
    process.start(QStringLiteral(TAXI_DISPATCH_BIN), arguments);
    QVERIFY(process.waitForFinished(WaitMs));
    QVERIFY(process.exitCode() != 0);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(error.contains(complaint), qPrintable(error));
}

void TestDispatch::helpListsConsoleCommands()
{
    QProcess process;
    process.start(QStringLiteral(TAXI_DISPATCH_BIN), {u"--help"_s});
    QVERIFY(process.waitForFinished(WaitMs));
    QCOMPARE(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Every console command must be listed in the help output, together with the --pass-phrase
    // option.
    for (const QString &command :
         {u"send HK TEXT"_s, u"drop HK"_s, u"announce HK CAR [MIN [AUTO]]"_s, u"state HK CODE"_s, u"driver HK TEXT"_s,
          u"dispatch HK TEXT"_s, u"notice-driver HK TEXT"_s, u"notice-dispatch HK TEXT"_s, u"quit"_s})
        QVERIFY2(help.contains(command), qPrintable(command));
    QVERIFY(help.contains(u"--pass-phrase"_s));
}

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
