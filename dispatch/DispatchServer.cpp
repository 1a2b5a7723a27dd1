#include "DispatchServer.h"

#include "EventLog.h"
#include "HttpService.h"
#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/TextHelpers.h"
#include "protocol/Login.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace taxi::dispatch {

namespace {

const QString ServerPeer = QStringLiteral("server");

constexpr double CarMetresPerMinute = 400.0; // about 24 km/h through the city
constexpr qint64 MaxFleetFileBytes = 64 * 1024 * 1024;
constexpr int MaxFinishedOrders = 10000;

QString randomChallenge()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString text;
    for (quint32 word : words)
        text += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return text;
}

QString peerOf(const QTcpSocket *socket)
{
    return socket->peerAddress().toString() + u':' + QString::number(socket->peerPort());
}

} // namespace

DispatchServer::DispatchServer(DispatchOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_credential(m_options.credential())
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &DispatchServer::onNewConnection);
    connect(&m_deadlineSweep, &QTimer::timeout, this, &DispatchServer::sweepDeadlines);
    m_clock.start();
    if (m_options.onCityStreets) {
        m_city = std::make_shared<const city::CityModel>(city::LatLon{m_options.cityLatitude, m_options.cityLongitude},
                                                         m_options.citySeed);
        m_router = std::make_unique<city::Router>(*m_city);
        m_fleet.useCity(m_city);
    }
    // On city streets cars move every (scaled) second, elsewhere every five.
    connect(&m_drift, &QTimer::timeout, this, [this] { m_fleet.drift(m_city ? 1.0 : 5.0); });
}

DispatchServer::~DispatchServer() = default;

bool DispatchServer::start(QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (!m_options.fleetFile.isEmpty()) {
        QFile file(m_options.fleetFile);
        if (!file.open(QIODevice::ReadOnly))
            return fail(u"cannot read the fleet file " + m_options.fleetFile + u": " + file.errorString());
        if (file.size() > MaxFleetFileBytes)
            return fail(u"the fleet file is too large: " + m_options.fleetFile);
        QString problem;
        if (!m_fleet.load(QString::fromUtf8(file.readAll()), &problem))
            return fail(m_options.fleetFile + u": " + problem);
    } else {
        m_fleet.generate(m_options.cars, m_options.centerLatitude, m_options.centerLongitude);
    }

    m_server->setListenBacklogSize(ListenBacklog);
    if (!m_server->listen(m_options.bind, m_options.tcpPort))
        return fail(u"message channel cannot listen on " + m_options.bind.toString() + u':' +
                    QString::number(m_options.tcpPort) + u": " + m_server->errorString());
    m_http = new HttpService(m_credential, m_city.get(), this);
    QString httpError;
    if (!m_http->listen(m_options.bind, m_options.httpPort, &httpError)) {
        m_server->close();
        return fail(httpError);
    }

    // Deadlines are met within a quarter of the shortest of them (at most a second late).
    const int shortest =
        std::min({m_options.idleTimeoutSeconds, m_options.loginTimeoutSeconds, m_options.frameTimeoutSeconds});
    m_deadlineSweep.start(qMin(1000, shortest * 250));
    m_drift.start(m_city ? qMax(50, m_options.scaled(1000)) : qMax(200, m_options.scaled(5000)));
    logEvent(ServerPeer, u"dispatch " + m_options.shortName + u" listening on " + m_options.bind.toString() + u" tcp=" +
                             QString::number(tcpPort()) + u" http=" + QString::number(httpPort()) + u" cars=" +
                             QString::number(m_fleet.size()));
    return true;
}

quint16 DispatchServer::tcpPort() const
{
    return m_server->serverPort();
}

quint16 DispatchServer::httpPort() const
{
    return m_http ? m_http->port() : 0;
}

// ---- Connections ----

void DispatchServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (!admitConnection(socket->peerAddress().toString())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Bounds what a peer can make this side hold before it is handled.
        socket->setReadBufferSize(256 * 1024);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->peer = peerOf(socket);
        connection->address = socket->peerAddress().toString();
        connection->waitingForLogin = true;
        ++m_waitingForLogin;
        connection->connected.start();
        connection->lastReceived.start();
        logEvent(connection->peer, QStringLiteral("connected"));
        m_connections.emplace(socket, std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onDisconnected(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
            if (const auto it = m_connections.find(socket); it != m_connections.end())
                noteUnsent(*it->second);
        });
    }
}

void DispatchServer::onDisconnected(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    // What the peer sent before it closed is still handled, in bounded passes.
    c.peerGone = true;
    while (c.stage != Stage::Closed && servePass(c)) {
    }
    retire(c);
    logEvent(c.peer, QStringLiteral("disconnected"));
    // The connection may be in the middle of handling its own input: forget it later.
    QMetaObject::invokeMethod(
        this, [this, socket] { m_connections.erase(socket); }, Qt::QueuedConnection);
    socket->deleteLater();
}

void DispatchServer::onReadyRead(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &c = *it->second;
    if (c.stage == Stage::Closed) {
        socket->readAll();
        return;
    }
    c.lastReceived.restart();
    serve(c);
}

void DispatchServer::send(Connection &c, const QString &text)
{
    if (c.stage == Stage::Closed)
        return;
    LogLine(c.peer, direction::Sent, text);
    if (c.peerGone)
        return;
    // Copied into the socket's own buffer blocks: a converted text keeps room for three bytes
    // per character, which unread answers would otherwise hold on to.
    const QByteArray bytes = text.toUtf8();
    c.socket->write(bytes.constData(), bytes.size());
    noteUnsent(c);
    if (c.socket->bytesToWrite() > MaxPendingOutput) {
        abortConnection(c, QStringLiteral("peer does not read its answers: dropped"));
        return;
    }
    enforceOutputBudget();
}

void DispatchServer::closeConnection(Connection &c, const QString &reason)
{
    if (c.stage == Stage::Closed)
        return;
    retire(c);
    logEvent(c.peer, reason);
    c.socket->disconnectFromHost();
}

int DispatchServer::deliver(const QString &hardwareKey, const QString &text)
{
    int count = 0;
    for (auto &[socket, c] : m_connections) {
        if (c->stage == Stage::LoggedIn && c->hardwareKey == hardwareKey) {
            send(*c, text);
            ++count;
        }
    }
    if (count == 0)
        logEvent(ServerPeer, u"device " + hardwareKey + u" is not connected; not sent: " + text);
    return count;
}

int DispatchServer::sendRaw(const QString &hardwareKey, const QString &text)
{
    int count = 0;
    for (auto &[socket, c] : m_connections) {
        if (c->stage == Stage::LoggedIn && (hardwareKey == u"*" || c->hardwareKey == hardwareKey)) {
            send(*c, text);
            ++count;
        }
    }
    return count;
}

int DispatchServer::drop(const QString &hardwareKey)
{
    int count = 0;
    for (auto &[socket, c] : m_connections) {
        if (c->stage != Stage::Closed && (hardwareKey == u"*" || c->hardwareKey == hardwareKey)) {
            closeConnection(*c, QStringLiteral("dropped by the operator"));
            ++count;
        }
    }
    return count;
}

void DispatchServer::logEvent(const QString &peer, const QString &text) const
{
    LogLine(peer, direction::Event, text);
}

// ---- Messages ----

void DispatchServer::handlePiece(Connection &c, const QString &piece)
{
    const OutboundKind kind = ClassifyOutbound(piece);
    if (kind == OutboundKind::Unknown && QStringView(piece).chopped(2).trimmed().isEmpty()) {
        noteJunk(c, Junk::Empty, piece, {});
        return;
    }
    if (kind == OutboundKind::Unknown) {
        noteJunk(c, Junk::Unknown, piece, QStringLiteral("ignored: not a known message"));
        return;
    }
    // A known message: whatever input is held now began after it.
    c.withoutMessage.invalidate();
    const bool beforeLogin = kind != OutboundKind::CodAutentificare && kind != OutboundKind::Autentificare &&
                             kind != OutboundKind::Deconectare;
    if (beforeLogin && c.stage != Stage::LoggedIn) {
        noteJunk(c, Junk::NotLoggedIn, piece, QStringLiteral("ignored: not logged in"));
        return;
    }
    endJunkRun(c);
    LogLine(c.peer, direction::Received, piece);
    switch (kind) {
    case OutboundKind::CodAutentificare:
        handleIdentification(c, piece);
        return;
    case OutboundKind::Autentificare:
        handleLoginAnswer(c, piece);
        return;
    case OutboundKind::Deconectare:
        closeConnection(c, QStringLiteral("log-off"));
        return;
    case OutboundKind::Unknown:
        logEvent(c.peer, QStringLiteral("ignored: not a known message"));
        return;
    default:
        break;
    }
    if (c.stage != Stage::LoggedIn) {
        logEvent(c.peer, QStringLiteral("ignored: not logged in"));
        return;
    }
    switch (kind) {
    case OutboundKind::Ack:
        send(c, msg::AckReply());
        return;
    case OutboundKind::NumarMasini:
        send(c, msg::NumarMasiniList(m_fleet.listText()));
        return;
    default:
        handleOrderMessage(c, kind, piece);
    }
}

void DispatchServer::handleIdentification(Connection &c, const QString &piece)
{
    if (c.stage == Stage::Refused)
        return;
    const QString key = TagField(3, piece).trimmed();
    const bool withoutKey = TagField(1, piece) != u"1" || key.isEmpty();
    if (withoutKey || (m_options.assignKeys && !c.keyAssigned)) {
        // The device adopts the key and identifies again with it.
        c.keyAssigned = true;
        c.stage = Stage::Identifying;
        send(c, msg::HardwareKey(Md5Hex(TimeStampId())));
        return;
    }
    c.phone = TagField(2, piece);
    c.hardwareKey = key;
    c.challenge = randomChallenge();
    c.stage = Stage::Challenged;
    send(c, msg::Challenge(c.challenge));
}

void DispatchServer::handleLoginAnswer(Connection &c, const QString &piece)
{
    if (c.stage != Stage::Challenged) {
        logEvent(c.peer, QStringLiteral("ignored: no challenge pending"));
        return;
    }
    const QString expected = LoginHash(m_credential, c.phone, c.hardwareKey, c.challenge);
    const bool right =
        TagField(1, piece) == c.hardwareKey && TagField(2, piece).compare(expected, Qt::CaseInsensitive) == 0;
    if (!right) {
        c.stage = Stage::Refused;
        send(c, msg::EroareAutentificare());
        QTcpSocket *socket = c.socket;
        QTimer::singleShot(RefusedLoginCloseMs, socket, [this, socket] {
            const auto it = m_connections.find(socket);
            if (it != m_connections.end())
                closeConnection(*it->second, QStringLiteral("login refused: closing"));
        });
        return;
    }
    c.stage = Stage::LoggedIn;
    if (c.waitingForLogin) {
        // From its first login on, the connection is held to its message budget.
        stopWaitingForLogin(c);
        c.budget = TokenBucket::full(m_clock.elapsed(), m_options.messageBurst);
    }
    logEvent(c.peer, u"logged in: device " + c.hardwareKey + u", phone " + c.phone);
    send(c, msg::AcceptareAutentificare(ServerProof(m_credential, c.hardwareKey, c.challenge)));
    if (m_options.mapKeys.size() == 3)
        send(c, msg::RefreshMapKey(m_options.mapKeys.at(0), m_options.mapKeys.at(1), m_options.mapKeys.at(2)));
    if (!m_options.defaultMap.isEmpty())
        send(c, msg::RefreshMapDef(m_options.defaultMap));
}

void DispatchServer::handleOrderMessage(Connection &c, OutboundKind kind, const QString &piece)
{
    const QString key = c.hardwareKey;
    Order *order = orderOf(key);
    switch (kind) {
    case OutboundKind::VerificaRecuperare:
        if (order) {
            msg::RecoveryFields r;
            r.street = order->fields.street;
            r.number = order->fields.number;
            r.block = order->fields.block;
            r.entrance = order->fields.entrance;
            r.landmark = order->fields.landmark;
            r.observations = order->fields.observations;
            r.latitude = FormatFixed(order->pickupLat, 8);
            r.longitude = FormatFixed(order->pickupLon, 8);
            r.car = order->car;
            r.orderState = stateCode(*order);
            r.arrivalMinutes = order->car.isEmpty() ? QString() : QString::number(order->arrivalMinutes);
            send(c, msg::RecuperareComanda(r));
            order->reportedState = r.orderState;
        } else {
            send(c, msg::NicioComanda());
        }
        return;
    case OutboundKind::VerificaStareComanda:
        if (order) {
            send(c, msg::StareComanda(stateCode(*order), order->car, arrivalText(*order)));
            order->reportedState = stateCode(*order);
        } else if (const auto done = m_finished.constFind(key); done != m_finished.cend()) {
            send(c, msg::StareComanda(done->state, done->car, QString()));
        } else {
            // An order this server does not know (lost in a restart, say) is reported cancelled,
            // so that the device does not wait for it forever.
            send(c, msg::StareComanda(QStringLiteral("9"), QString(), QString()));
        }
        return;
    case OutboundKind::ComandaAdresa:
        placeOrder(c, piece);
        return;
    case OutboundKind::RenuntareComanda:
        if (TagField(1, piece) == u"1")
            endOrder(key, QString(), false); // withdrawn: the device is served by another dispatch
        else
            endOrder(key, QStringLiteral("9"), true);
        return;
    case OutboundKind::RefuzareTaxi: {
        const QString car = TagField(1, piece).trimmed();
        if (!order || order->car.isEmpty() || (!car.isEmpty() && car != order->car)) {
            logEvent(c.peer, QStringLiteral("refusal of a car that serves no order of this device: ignored"));
            return;
        }
        logEvent(c.peer, u"car " + order->car + u" refused; looking for another");
        m_fleet.release(order->car);
        order->refusedCars.insert(order->car);
        order->car.clear();
        order->stage = OrderStage::Searching;
        order->attempts = 0;
        order->reportedState = QStringLiteral("0"); // the device went back to waiting by itself
        schedule(*order, m_timings.announceDelay);
        return;
    }
    case OutboundKind::AcceptareTaxi:
    case OutboundKind::ConfirmareTaxi:
        logEvent(c.peer, (kind == OutboundKind::AcceptareTaxi ? QStringLiteral("car accepted: ")
                                                              : QStringLiteral("car confirmed: ")) +
                             TagField(1, piece));
        return;
    case OutboundKind::AcceptareComanda:
        endOrder(key, QStringLiteral("4"), false);
        return;
    case OutboundKind::VerificaTaxi: {
        // The device asks on entering a car's state and then every 15 s; it re-enters whatever
        // state it is told, so it is told only what it has not heard yet.
        if (!order) {
            const auto done = m_finished.constFind(key);
            send(c, msg::StareTaxi(done != m_finished.cend() ? done->state : QStringLiteral("9")));
            return;
        }
        const QString code = stateCode(*order);
        if (code == order->reportedState || code == u"0" || code == u"6") {
            logEvent(c.peer, u"device already knows state " + code);
            return;
        }
        send(c, msg::StareTaxi(code));
        order->reportedState = code;
        return;
    }
    case OutboundKind::MesajTaxi: {
        if (!order || order->car.isEmpty()) {
            logEvent(c.peer, QStringLiteral("message for a driver, but no car serves this device"));
            return;
        }
        const QString answer = u"Am primit mesajul. " + order->car;
        QTimer::singleShot(m_options.scaled(m_timings.replyDelay), this,
                           [this, key, answer] { deliver(key, msg::MesajTaxiIn(answer, false)); });
        return;
    }
    case OutboundKind::MesajDispecerat: {
        const QString answer = u"Dispeceratul " + m_options.shortName + u" a primit mesajul.";
        QTimer::singleShot(m_options.scaled(m_timings.replyDelay), this,
                           [this, key, answer] { deliver(key, msg::MesajDispeceratIn(answer, true)); });
        return;
    }
    case OutboundKind::Gps:
        logEvent(c.peer, u"device position " + TagField(2, piece) + u',' + TagField(3, piece));
        return;
    default:
        logEvent(c.peer, QStringLiteral("ignored"));
        return;
    }
}

// ---- Orders ----

DispatchServer::Order *DispatchServer::orderOf(const QString &hardwareKey)
{
    const auto it = m_orders.find(hardwareKey);
    return it == m_orders.end() ? nullptr : it->second.get();
}

QString DispatchServer::stateCode(const Order &order) const
{
    switch (order.stage) {
    case OrderStage::Searching:
        return QStringLiteral("0");
    case OrderStage::Announced:
        return QStringLiteral("6");
    case OrderStage::ToPickup:
        return QStringLiteral("1");
    case OrderStage::AtPickup:
        return QStringLiteral("2");
    case OrderStage::Riding:
        return QStringLiteral("3");
    }
    return QStringLiteral("0");
}

QString DispatchServer::arrivalText(const Order &order) const
{
    if (order.car.isEmpty())
        return {};
    return QString::number(order.arrivalMinutes) + u" min.";
}

void DispatchServer::placeOrder(Connection &c, const QString &piece)
{
    const QString key = c.hardwareKey;
    const msg::OrderFields fields = msg::ParseComandaAdresa(piece);
    const double lat = FloatOrDefault(fields.latitude, NoCoordinate);
    const double lon = FloatOrDefault(fields.longitude, NoCoordinate);
    if (!IsValidPosition(lat, lon)) {
        logEvent(c.peer, QStringLiteral("order without a pickup position: refused"));
        send(c, msg::AnuntareTaxi(QString(), QString(), false)); // no car: the order ends
        return;
    }
    if (Order *previous = orderOf(key)) {
        logEvent(c.peer, QStringLiteral("a new order replaces the one under way"));
        if (!previous->car.isEmpty())
            m_fleet.release(previous->car);
        m_orders.erase(key);
    }
    auto order = std::make_unique<Order>();
    order->hardwareKey = key;
    order->fields = fields;
    order->pickupLat = lat;
    order->pickupLon = lon;
    for (const QString &callSign : fields.selectedCars.split(u'|', Qt::SkipEmptyParts)) {
        if (!callSign.trimmed().isEmpty())
            order->selectedCars.append(callSign.trimmed());
    }
    m_finished.remove(key);
    logEvent(c.peer, u"order from " + fields.street + u' ' + fields.number + u" (" + FormatFixed(lat, 8) + u',' +
                         FormatFixed(lon, 8) + u')' +
                         (order->selectedCars.isEmpty() ? QString() : u", cars " + order->selectedCars.join(u' ')));
    Order &placed = *order;
    m_orders.emplace(key, std::move(order));
    schedule(placed, m_timings.announceDelay);
}

void DispatchServer::schedule(Order &order, int delayMs)
{
    const quint64 token = ++m_nextToken;
    order.token = token;
    const QString key = order.hardwareKey;
    QTimer::singleShot(m_options.scaled(delayMs), this, [this, key, token] { advance(key, token); });
}

void DispatchServer::advance(const QString &hardwareKey, quint64 token)
{
    Order *order = orderOf(hardwareKey);
    if (!order || order->token != token)
        return; // the order ended or moved on since this step was planned
    switch (order->stage) {
    case OrderStage::Searching:
        tryAnnounce(*order);
        return;
    case OrderStage::Announced: {
        const CarRecord *car = m_fleet.find(order->car);
        order->fromLat = car ? car->latitude : order->pickupLat;
        order->fromLon = car ? car->longitude : order->pickupLon;
        order->toLat = order->pickupLat;
        order->toLon = order->pickupLon;
        order->step = 0;
        order->stage = OrderStage::ToPickup;
        if (m_city && !order->route)
            planRoute(*order);
        reportState(*order, QStringLiteral("1"));
        schedule(*order, m_timings.positionInterval);
        return;
    }
    case OrderStage::ToPickup:
        if (moveCar(*order, m_timings.approachSteps)) {
            order->stage = OrderStage::AtPickup;
            order->arrivalMinutes = 0;
            reportState(*order, QStringLiteral("2"));
            schedule(*order, m_timings.pickupWait);
        } else {
            schedule(*order, m_timings.positionInterval);
        }
        return;
    case OrderStage::AtPickup: {
        order->fromLat = order->pickupLat;
        order->fromLon = order->pickupLon;
        const double distance = 1500 + 2500 * m_fleet.random().generateDouble();
        const double bearing = 2 * std::numbers::pi * m_fleet.random().generateDouble();
        Fleet::offset(order->pickupLat, order->pickupLon, distance, bearing, order->toLat, order->toLon);
        order->step = 0;
        if (m_city) {
            if (const CarRecord *car = m_fleet.find(order->car)) {
                order->fromLat = car->latitude;
                order->fromLon = car->longitude;
            }
            planRoute(*order);
        }
        order->stage = OrderStage::Riding;
        m_fleet.setState(order->car, CarRiding);
        reportState(*order, QStringLiteral("3"));
        schedule(*order, m_timings.positionInterval);
        return;
    }
    case OrderStage::Riding:
        if (moveCar(*order, m_timings.rideSteps))
            endOrder(hardwareKey, QStringLiteral("4"), true);
        else
            schedule(*order, m_timings.positionInterval);
        return;
    }
}

void DispatchServer::tryAnnounce(Order &order)
{
    const QString callSign =
        m_fleet.nearestFree(order.pickupLat, order.pickupLon, order.selectedCars, order.refusedCars);
    if (callSign.isEmpty()) {
        if (++order.attempts < m_timings.searchAttempts) {
            schedule(order, m_timings.announceDelay);
            return;
        }
        logEvent(ServerPeer, u"no free car for device " + order.hardwareKey + u": order ended");
        deliver(order.hardwareKey, msg::AnuntareTaxi(QString(), QString(), false));
        endOrder(order.hardwareKey, QString(), false);
        return;
    }
    const CarRecord *car = m_fleet.find(callSign);
    m_fleet.reserve(callSign, CarToPickup);
    const double distance = GeoDistance(car->latitude, car->longitude, order.pickupLat, order.pickupLon);
    order.car = callSign;
    order.arrivalMinutes = qMax(1, int(std::ceil(distance / CarMetresPerMinute)));
    if (m_city) {
        // The car takes the fastest path; its driving time is the announced arrival.
        order.fromLat = car->latitude;
        order.fromLon = car->longitude;
        order.toLat = order.pickupLat;
        order.toLon = order.pickupLon;
        planRoute(order);
        if (order.route)
            order.arrivalMinutes = qMax(1, int(std::ceil(order.route->duration / 60.0)));
    }
    order.stage = OrderStage::Announced;
    if (deliver(order.hardwareKey, msg::AnuntareTaxi(callSign, arrivalText(order), false)) > 0)
        order.reportedState = QStringLiteral("6");
    schedule(order, m_timings.leaveDelay);
}

void DispatchServer::planRoute(Order &order)
{
    order.route.reset();
    order.driven = 0;
    if (!m_router)
        return;
    city::Route route =
        m_router->route(city::LatLon{order.fromLat, order.fromLon}, city::LatLon{order.toLat, order.toLon});
    if (route.found)
        order.route = std::move(route);
}

bool DispatchServer::moveCar(Order &order, int steps)
{
    double lat = 0;
    double lon = 0;
    bool arrived = false;
    if (order.route) {
        // Along the path: one report per interval of driving time.
        order.driven += m_timings.positionInterval / 1000.0;
        arrived = order.driven >= order.route->duration;
        const city::LatLon p = m_city->toLatLon(order.route->pointAfter(order.driven));
        lat = p.lat;
        lon = p.lon;
        if (order.stage == OrderStage::ToPickup)
            order.arrivalMinutes = int(std::ceil(std::max(0.0, order.route->duration - order.driven) / 60.0));
        if (arrived)
            order.route.reset();
    } else {
        order.step = qMin(order.step + 1, steps);
        const double t = steps > 0 ? double(order.step) / double(steps) : 1.0;
        lat = order.fromLat + (order.toLat - order.fromLat) * t;
        lon = order.fromLon + (order.toLon - order.fromLon) * t;
        arrived = order.step >= steps;
        if (order.stage == OrderStage::ToPickup) {
            const double remaining = GeoDistance(lat, lon, order.pickupLat, order.pickupLon);
            order.arrivalMinutes = int(std::ceil(remaining / CarMetresPerMinute));
        }
    }
    m_fleet.place(order.car, lat, lon);
    deliver(order.hardwareKey, msg::PozitieTaxi(lat, lon));
    return arrived;
}

void DispatchServer::reportState(Order &order, const QString &code)
{
    if (deliver(order.hardwareKey, msg::StareComanda(code, order.car, arrivalText(order))) > 0)
        order.reportedState = code;
}

void DispatchServer::endOrder(const QString &hardwareKey, const QString &finalState, bool tellDevice)
{
    const auto it = m_orders.find(hardwareKey);
    if (it == m_orders.end())
        return;
    const QString car = it->second->car;
    if (!car.isEmpty())
        m_fleet.release(car);
    if (tellDevice && !finalState.isEmpty())
        deliver(hardwareKey, msg::StareComanda(finalState, car, QString()));
    if (!finalState.isEmpty()) {
        if (m_finished.size() >= MaxFinishedOrders)
            m_finished.clear();
        m_finished.insert(hardwareKey, {finalState, car});
    }
    logEvent(ServerPeer, u"order of device " + hardwareKey + u" ended" +
                             (finalState.isEmpty() ? QString() : u" with state " + finalState));
    m_orders.erase(it);
}

} // namespace taxi::dispatch
