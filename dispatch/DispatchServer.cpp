/*
 * Runs the dispatch side of a simulated taxi service: this object lives on one thread and owns the
 * fleet, the orders and the maps of logged-in devices, while ConnectionWorker threads own the
 * sockets. The Listener hands each accepted descriptor to onIncomingConnection, which admits it
 * and gives it to a worker in turn. Workers report logins, logouts and order messages back through
 * queued signals, and every reply or push goes back to a worker as a queued call. Each order moves
 * through its stages on single-shot timers that carry a token, so a step planned for a replaced or
 * ended order does nothing. start() must succeed before connections are served, and the destructor
 * closes the listener before stopping the threads.
 */
#include "DispatchServer.h"

#include "EventLog.h"
#include "HttpService.h"
#include "Listener.h"
#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/TextHelpers.h"
#include "protocol/Login.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <numbers>

#include <unistd.h>

namespace taxi::dispatch {

namespace {

// Peer label used for events that belong to the server itself rather than to one connection.
const QString ServerPeer = QStringLiteral("server");

// Arrival estimate off the streets: a car 1000 m away is announced at ceil(1000 / 400) = 3
// minutes.
constexpr double CarMetresPerMinute = 400.0; // about 24 km/h through the city
// A fleet file above this size is refused before any of it is read.
constexpr qint64 MaxFleetFileBytes = 64 * 1024 * 1024;
// When m_finished reaches this count it is emptied whole, not trimmed.
constexpr int MaxFinishedOrders = 10000;
// Each thread gets this long to quit, and as long again after it is terminated.
constexpr int WorkerStopMs = 5000;

// One number for a connection of any thread.
quint64 refKey(ConnectionRef ref)
{
    // Worker index in the bits above 48 and the connection id below, so keys from different
    // threads stay distinct while ids stay below 2^48.
    return (quint64(ref.worker) << 48) | ref.id;
}

// Rounded count per second; seconds are floored at 1 ms so a zero interval cannot divide by zero,
// e.g. 300 over 60 s gives 5 per second.
QString rateText(qint64 count, double seconds)
{
    return CountText(qint64(std::llround(double(count) / std::max(seconds, 0.001)))) + u"/s";
}

// One decimal place: 1572864 bytes gives "1.5 MB".
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + u" MB";
}

} // namespace

DispatchServer::DispatchServer(DispatchOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_credential(m_options.credential())
{
    // These types travel in queued signals between the worker threads and this one, which needs
    // them registered with the meta-type system.
    qRegisterMetaType<ConnectionRef>();
    qRegisterMetaType<CoreRequest>();
    // Every descriptor the Listener accepts goes to onIncomingConnection, which either closes it
    // or gives it to a worker.
    m_listener = new Listener(
        [this](int fd, const QHostAddress &peer, quint16 port) { onIncomingConnection(fd, peer, port); }, this);
    connect(m_listener, &Listener::exhausted, this, [this](const QString &reason) {
        logEvent(ServerPeer, u"cannot take new connections (" + reason + u"); trying again every " +
                                 QString::number(Listener::RetryMs) + u" ms");
    });
    connect(&m_admissionSweep, &QTimer::timeout, this, &DispatchServer::sweepAdmissions);
    connect(&m_summary, &QTimer::timeout, this, &DispatchServer::logSummary);
    m_clock.start();
    // The city model is shared by the fleet, the router and later the HttpService; without city
    // streets m_city stays null and the HttpService gets a null pointer.
    if (m_options.onCityStreets) {
        m_city = std::make_shared<const city::CityModel>(city::LatLon{m_options.cityLatitude, m_options.cityLongitude},
                                                         m_options.citySeed);
        m_router = std::make_unique<city::Router>(*m_city);
        m_fleet.useCity(m_city);
    }
    // On city streets cars move every (scaled) second, elsewhere every five.
    connect(&m_drift, &QTimer::timeout, this, [this] {
        // The drift step matches the timer interval set in start(): 1 unit on city streets, 5
        // elsewhere.
        m_fleet.drift(m_city ? 1.0 : 5.0);
        publishCarList();
    });
}

DispatchServer::~DispatchServer()
{
    // The listener closes first so no connection is handed to a worker that is stopping.
    m_listener->close();
    stopWorkers();
}

void DispatchServer::stopWorkers()
{
    // Stop and quit are posted to each worker's own thread, so they run after the events already
    // queued there; all threads are asked before any is waited for, so they stop in parallel.
    for (Worker &w : m_workers) {
        if (!w.thread->isRunning())
            continue;
        ConnectionWorker *worker = w.worker;
        QMetaObject::invokeMethod(
            worker,
            [worker] {
                worker->stop();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
    }
    for (Worker &w : m_workers) {
        // A thread still running after WorkerStopMs is terminated; the worker object is deleted
        // only after its thread has ended, because it lives on that thread.
        if (!w.thread->wait(WorkerStopMs)) {
            w.thread->terminate();
            w.thread->wait(WorkerStopMs);
        }
        delete w.worker;
        w.worker = nullptr;
    }
    m_workers.clear();
}

// Loads or generates the fleet, starts the worker threads, then the message listener and the HTTP
// service, and only then the timers; any failure undoes what started and reports through error
// when it is not null.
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
        // The size is checked after the open succeeds, so an unreadable file reports the open
        // error instead.
        if (file.size() > MaxFleetFileBytes)
            return fail(u"the fleet file is too large: " + m_options.fleetFile);
        QString problem;
        if (!m_fleet.load(QString::fromUtf8(file.readAll()), &problem))
            return fail(m_options.fleetFile + u": " + problem);
    } else {
        m_fleet.generate(m_options.cars, m_options.centerLatitude, m_options.centerLongitude);
    }

    for (int i = 0; i < m_options.threads(); ++i) {
        Worker w;
        w.thread = std::make_unique<QThread>();
        w.thread->setObjectName(u"connections-" + QString::number(i));
        w.worker = new ConnectionWorker(i, m_options, m_shared);
        w.worker->moveToThread(w.thread.get());
        connect(w.worker, &ConnectionWorker::loggedIn, this, &DispatchServer::onLoggedIn);
        connect(w.worker, &ConnectionWorker::loggedOut, this, &DispatchServer::onLoggedOut);
        connect(w.worker, &ConnectionWorker::request, this, &DispatchServer::onRequest);
        w.thread->start();
        bool started = false;
        // Blocks until worker->start() has run on the new thread, which therefore has to be
        // started first; its result lands in started.
        QMetaObject::invokeMethod(
            w.worker, [worker = w.worker] { return worker->start(); }, Qt::BlockingQueuedConnection, &started);
        // Kept before the check so stopWorkers() also stops and deletes the thread that failed.
        m_workers.push_back(std::move(w));
        if (!started) {
            stopWorkers();
            return fail(QStringLiteral("cannot start the connection threads"));
        }
    }
    // Gives the workers the car list before the listener opens, whenever the fleet revision
    // differs from the one last published.
    publishCarList();

    QString listenError;
    if (!m_listener->listen(m_options.bind, m_options.tcpPort, ListenBacklog, &listenError)) {
        stopWorkers();
        return fail(u"message channel cannot listen on " + m_options.bind.toString() + u':' +
                    QString::number(m_options.tcpPort) + u": " + listenError);
    }
    m_http = new HttpService(m_credential, m_city.get(), this);
    QString httpError;
    if (!m_http->listen(m_options.bind, m_options.httpPort, &httpError)) {
        // The message listener is already open here, so it is closed along with the threads.
        m_listener->close();
        stopWorkers();
        return fail(httpError);
    }

    m_admissionSweep.start(1000);
    m_summary.start(m_options.summarySeconds * 1000);
    m_sinceSummary.start();
    // Drift interval, scaled and floored: at speed 10 it is 100 ms on city streets and 500 ms
    // elsewhere; at speed 100 the floors give 50 ms and 200 ms.
    m_drift.start(m_city ? qMax(50, m_options.scaled(1000)) : qMax(200, m_options.scaled(5000)));
    logEvent(ServerPeer, u"dispatch " + m_options.shortName + u" listening on " + m_options.bind.toString() + u" tcp=" +
                             QString::number(tcpPort()) + u" http=" + QString::number(httpPort()) + u" cars=" +
                             QString::number(m_fleet.size()) + u" connection threads=" +
                             QString::number(m_workers.size()));
    return true;
}

quint16 DispatchServer::tcpPort() const
{
    // Reports the port actually bound, which differs from the option when the option is 0.
    return m_listener->port();
}

quint16 DispatchServer::httpPort() const
{
    // 0 until start() has created the HTTP service.
    return m_http ? m_http->port() : 0;
}

// ---- Connections ----

void DispatchServer::onIncomingConnection(int fd, const QHostAddress &host, quint16 port)
{
    const QString address = host.toString();
    if (!admitConnection(address)) {
        ::close(fd);
        return;
    }
    ++m_accepted;
    // This shared counter is what admitConnection compares with MaxWaitingForLogin.
    m_shared.waitingForLogin.fetch_add(1);
    // In turn: the threads get as many connections each, and keep them to the end.
    ConnectionWorker *worker = m_workers[size_t(m_nextWorker)].worker;
    m_nextWorker = (m_nextWorker + 1) % int(m_workers.size());
    const QString peer = address + u':' + QString::number(port);
    // The worker takes over the descriptor on its own thread; peer is address:port for the log,
    // address alone for its own bookkeeping.
    QMetaObject::invokeMethod(
        worker, [worker, fd, peer, address] { worker->adopt(fd, peer, address); }, Qt::QueuedConnection);
}

// Two checks in order: a cap on connections across all threads that have not logged in, then a
// token bucket per address that starts full; with the defaults one address may open 500 at once
// and then 50 a second.
bool DispatchServer::admitConnection(const QString &address)
{
    const int waiting = m_shared.waitingForLogin.load();
    if (waiting >= MaxWaitingForLogin) {
        refuseConnection(address, u"already " + CountText(waiting) + u" connections that have not logged in: refused");
        return false;
    }
    const qint64 now = m_clock.elapsed();
    auto it = m_newConnections.find(address);
    if (it == m_newConnections.end())
        it = m_newConnections.insert(address, TokenBucket::full(now, m_options.connectBurst));
    if (it->take(now, m_options.connectRate, m_options.connectBurst))
        return true;
    refuseConnection(address, u"more new connections than " + QString::number(m_options.connectRate) + u" a second (" +
                                  QString::number(m_options.connectBurst) + u" at once) from this address: refused");
    return false;
}

void DispatchServer::refuseConnection(const QString &address, const QString &reason)
{
    ++m_refusedTotal;
    // Only the first refusal between two sweeps is logged; sweepAdmissions reports how many more
    // followed.
    if (m_refused++ == 0)
        logEvent(address, reason);
}

// Runs every second: refills each bucket and forgets a full one, since a new address gets a full
// bucket anyway, so the map only holds addresses that used some of their budget.
void DispatchServer::sweepAdmissions()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_newConnections.begin(); it != m_newConnections.end();) {
        it->refill(now, m_options.connectRate, m_options.connectBurst);
        if (it->tokens >= m_options.connectBurst)
            it = m_newConnections.erase(it);
        else
            ++it;
    }
    // After 7 refusals in one interval the first was logged with its reason and this line reports
    // "6 more".
    if (m_refused > 1)
        logEvent(ServerPeer, CountText(m_refused - 1) + u" more connections refused");
    m_refused = 0;
}

// Slots 0 to 6 sum the workers' counters, 7 and 8 hold this thread's accepted and refused totals,
// and slot 9 is appended for orders placed; each is reported as the change since the last summary.
void DispatchServer::logSummary()
{
    // Totals of every thread, then what changed since the last summary.
    std::vector<qint64> now(9, 0);
    qint64 open = 0;
    qint64 loggedIn = 0;
    for (const Worker &w : m_workers) {
        const WorkerStats &s = w.worker->stats();
        // Open and logged-in counts are current values, not differences; relaxed loads mean the
        // counters of one thread may be read a little out of step with each other.
        open += s.open.load(std::memory_order_relaxed);
        loggedIn += s.loggedIn.load(std::memory_order_relaxed);
        now[0] += s.closed.load(std::memory_order_relaxed);
        now[1] += s.dropped.load(std::memory_order_relaxed);
        now[2] += s.messagesIn.load(std::memory_order_relaxed);
        now[3] += s.messagesOut.load(std::memory_order_relaxed);
        now[4] += s.bytesIn.load(std::memory_order_relaxed);
        now[5] += s.bytesOut.load(std::memory_order_relaxed);
        now[6] += s.overBudget.load(std::memory_order_relaxed);
    }
    now[7] = m_accepted;
    now[8] = m_refusedTotal;
    now.push_back(m_ordersPlaced);
    // On the first summary this grows the stored totals to ten zeros, so the first differences are
    // the totals since start.
    m_lastSummary.resize(now.size(), 0);
    std::vector<qint64> d(now.size());
    for (size_t i = 0; i < now.size(); ++i)
        d[i] = now[i] - m_lastSummary[i];
    m_lastSummary = now;
    // restart() returns the milliseconds since the last summary and begins the next interval.
    const double seconds = double(m_sinceSummary.restart()) / 1000.0;
    logEvent(ServerPeer, u"summary: " + CountText(open) + u" connections, " + CountText(loggedIn) + u" logged in, " +
                             QString::number(m_orders.size()) + u" orders under way; in " +
                             QString::number(qRound(seconds)) + u" s: " + CountText(d[7]) + u" connected, " +
                             CountText(d[0]) + u" closed (" + CountText(d[1]) + u" dropped), " + CountText(d[8]) +
                             u" refused, " + CountText(d[2]) + u" messages received (" + rateText(d[2], seconds) +
                             u", " + megabytes(d[4]) + u"), " + CountText(d[3]) + u" sent (" + rateText(d[3], seconds) +
                             u", " + megabytes(d[5]) + u"), " + CountText(d[6]) + u" over budget, " + CountText(d[9]) +
                             u" orders placed");
}

// One device may hold several logged-in connections; m_byDevice lists them all so every message
// for that hardware key reaches each of them.
void DispatchServer::onLoggedIn(ConnectionRef ref, const QString &hardwareKey, const QString &phone,
                                const QString &peer)
{
    Q_UNUSED(phone);
    const quint64 key = refKey(ref);
    m_loggedIn[key] = Device{ref, hardwareKey, peer};
    m_byDevice[hardwareKey].push_back(key);
}

// An unknown ref is ignored; a device left with no connection is removed, which makes deliver()
// treat it as not connected.
void DispatchServer::onLoggedOut(ConnectionRef ref)
{
    const auto it = m_loggedIn.find(refKey(ref));
    if (it == m_loggedIn.end())
        return;
    const auto device = m_byDevice.find(it->second.hardwareKey);
    if (device != m_byDevice.end()) {
        std::erase(*device, it->first);
        if (device->empty())
            m_byDevice.erase(device);
    }
    m_loggedIn.erase(it);
}

// Handles the message on this thread, collects the replies in asker.reply and sends them back in
// one queued answer; the car list is published first so its update reaches the worker before the
// answer.
void DispatchServer::onRequest(const CoreRequest &request)
{
    Asker asker{request.from, request.hardwareKey, request.peer, {}};
    handleOrderMessage(asker, request.kind, request.piece);
    publishCarList();
    // A request naming a worker index outside the list gets no answer.
    if (request.from.worker < 0 || request.from.worker >= int(m_workers.size()))
        return;
    ConnectionWorker *worker = m_workers[size_t(request.from.worker)].worker;
    QMetaObject::invokeMethod(
        worker, [worker, id = request.from.id, reply = asker.reply] { worker->answer(id, reply); },
        Qt::QueuedConnection);
}

// Replies are appended, not sent, so several replies to one request go back together.
void DispatchServer::send(Asker &c, const QString &text)
{
    LogMessage(c.peer, direction::Sent, text);
    c.reply += text.toUtf8();
}

// Publishes only when the fleet revision changed since the last publication; each worker gets its
// own queued call with the same text.
void DispatchServer::publishCarList()
{
    if (m_fleet.revision() == m_publishedFleet)
        return;
    m_publishedFleet = m_fleet.revision();
    const QString answer = msg::NumarMasiniList(m_fleet.listText());
    for (const Worker &w : m_workers) {
        ConnectionWorker *worker = w.worker;
        QMetaObject::invokeMethod(
            worker, [worker, answer] { worker->setCarList(answer); }, Qt::QueuedConnection);
    }
}

// Unlike send(), this pushes to a connection outside any request, converting the text to UTF-8
// once for the queued call.
void DispatchServer::post(const Device &device, const QString &text)
{
    // A state sent after a change of the fleet finds the new list at the thread before it.
    publishCarList();
    LogMessage(device.peer, direction::Sent, text);
    ConnectionWorker *worker = m_workers[size_t(device.ref.worker)].worker;
    QMetaObject::invokeMethod(
        worker, [worker, id = device.ref.id, bytes = text.toUtf8()] { worker->sendTo(id, bytes); },
        Qt::QueuedConnection);
}

// Returns how many connections the text was posted to; callers use a result above 0 to record what
// the device has been told.
int DispatchServer::deliver(const QString &hardwareKey, const QString &text)
{
    const auto it = m_byDevice.constFind(hardwareKey);
    if (it == m_byDevice.cend()) {
        LogMessage(ServerPeer, direction::Event, u"device " + hardwareKey + u" is not connected; not sent: " + text);
        return 0;
    }
    for (quint64 key : *it)
        post(m_loggedIn.at(key), text);
    return int(it->size());
}

// "*" posts to every logged-in connection; any other key behaves like deliver() but logs nothing
// when the device is absent.
int DispatchServer::sendRaw(const QString &hardwareKey, const QString &text)
{
    if (hardwareKey != u"*") {
        const auto it = m_byDevice.constFind(hardwareKey);
        if (it == m_byDevice.cend())
            return 0;
        for (quint64 key : *it)
            post(m_loggedIn.at(key), text);
        return int(it->size());
    }
    for (const auto &[key, device] : m_loggedIn)
        post(device, text);
    return int(m_loggedIn.size());
}

// "*" closes every connection of every worker, logged in or not, and counts them from the open
// counters read before the close runs; any other key closes only that device's logged-in
// connections.
int DispatchServer::drop(const QString &hardwareKey)
{
    const QString reason = QStringLiteral("dropped by the operator");
    if (hardwareKey == u"*") {
        int count = 0;
        for (const Worker &w : m_workers) {
            ConnectionWorker *worker = w.worker;
            count += int(worker->stats().open.load());
            QMetaObject::invokeMethod(
                worker, [worker, reason] { worker->closeAll(reason); }, Qt::QueuedConnection);
        }
        return count;
    }
    const auto it = m_byDevice.constFind(hardwareKey);
    if (it == m_byDevice.cend())
        return 0;
    for (quint64 key : *it) {
        const ConnectionRef ref = m_loggedIn.at(key).ref;
        ConnectionWorker *worker = m_workers[size_t(ref.worker)].worker;
        QMetaObject::invokeMethod(
            worker, [worker, id = ref.id, reason] { worker->close(id, reason); }, Qt::QueuedConnection);
    }
    return int(it->size());
}

void DispatchServer::logEvent(const QString &peer, const QString &text) const
{
    LogLine(peer, direction::Event, text);
}

// ---- Messages ----

void DispatchServer::handleOrderMessage(Asker &c, OutboundKind kind, const QString &piece)
{
    // order is null when the device has nothing under way; each branch below handles both cases.
    const QString key = c.hardwareKey;
    Order *order = orderOf(key);
    switch (kind) {
    // Sends the whole order back so the device can restore it; the reported state is recorded so a
    // later VerificaTaxi does not repeat it.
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
            // No arrival minutes while no car is assigned.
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
        // Field 1 equal to "1" ends the order with no final state: the device is not told and
        // nothing is kept in m_finished. Anything else ends it with state 9, told and kept.
        if (TagField(1, piece) == u"1")
            endOrder(key, QString(), false); // withdrawn: the device is served by another dispatch
        else
            endOrder(key, QStringLiteral("9"), true);
        return;
    case OutboundKind::RefuzareTaxi: {
        const QString car = TagField(1, piece).trimmed();
        // An empty car field refers to the order's current car; a refusal naming another car, or
        // with no car assigned, changes nothing.
        if (!order || order->car.isEmpty() || (!car.isEmpty() && car != order->car)) {
            logEvent(c.peer, QStringLiteral("refusal of a car that serves no order of this device: ignored"));
            return;
        }
        logEvent(c.peer, u"car " + order->car + u" refused; looking for another");
        // The refused car is freed and remembered in refusedCars, which the search passes to
        // nearestFree; attempts restart so the new search gets its full count.
        m_fleet.release(order->car);
        order->refusedCars.insert(order->car);
        order->car.clear();
        order->stage = OrderStage::Searching;
        order->attempts = 0;
        order->reportedState = QStringLiteral("0"); // the device went back to waiting by itself
        schedule(*order, m_timings.announceDelay);
        return;
    }
    case OutboundKind::AcceptareComanda:
        // Ends with state 4 kept in m_finished but not sent back, since the device itself sent the
        // acceptance.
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
        // States 0 and 6 are never sent as StareTaxi. Example: reportedState "1" and the car now
        // at pickup gives code "2", which is sent and recorded, so the next query sends nothing.
        if (code == order->reportedState || code == u"0" || code == u"6") {
            LogMessage(c.peer, direction::Event, u"device already knows state " + code);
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
        // The timer captures the hardware key, not the order, so the reply goes to whatever
        // connections the device has when it fires, even if the order ended meanwhile.
        const QString answer = u"Am primit mesajul. " + order->car;
        QTimer::singleShot(m_options.scaled(m_timings.replyDelay), this,
                           [this, key, answer] { deliver(key, msg::MesajTaxiIn(answer, false)); });
        return;
    }
    case OutboundKind::MesajDispecerat: {
        // Answered whether or not the device has an order.
        const QString answer = u"Dispeceratul " + m_options.shortName + u" a primit mesajul.";
        QTimer::singleShot(m_options.scaled(m_timings.replyDelay), this,
                           [this, key, answer] { deliver(key, msg::MesajDispeceratIn(answer, true)); });
        return;
    }
    default:
        logEvent(c.peer, QStringLiteral("ignored"));
        return;
    }
}

// ---- Orders ----

DispatchServer::Order *DispatchServer::orderOf(const QString &hardwareKey)
{
    // The map holds unique_ptr, so the returned pointer stays valid until that order is erased,
    // even while other orders are added.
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
    // Reached only for a stage value outside the listed ones.
    return QStringLiteral("0");
}

QString DispatchServer::arrivalText(const Order &order) const
{
    if (order.car.isEmpty())
        return {};
    // A car 3 minutes away gives "3 min.".
    return QString::number(order.arrivalMinutes) + u" min.";
}

// Creates an order for the device, replacing any it had, and plans its first step after
// announceDelay.
void DispatchServer::placeOrder(Asker &c, const QString &piece)
{
    const QString key = c.hardwareKey;
    const msg::OrderFields fields = msg::ParseComandaAdresa(piece);
    // Coordinates that do not parse become NoCoordinate; a position IsValidPosition rejects ends
    // the request at once with an announcement that carries no car, and no order is created.
    const double lat = FloatOrDefault(fields.latitude, NoCoordinate);
    const double lon = FloatOrDefault(fields.longitude, NoCoordinate);
    if (!IsValidPosition(lat, lon)) {
        logEvent(c.peer, QStringLiteral("order without a pickup position: refused"));
        send(c, msg::AnuntareTaxi(QString(), QString(), false)); // no car: the order ends
        return;
    }
    // The old order's car is freed before erasing; its pending timers then find no order or a
    // different token and do nothing.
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
    // "A1| |B2|" gives A1 and B2: empty and blank pieces are skipped and each call sign is
    // trimmed.
    for (const QString &callSign : fields.selectedCars.split(u'|', Qt::SkipEmptyParts)) {
        if (!callSign.trimmed().isEmpty())
            order->selectedCars.append(callSign.trimmed());
    }
    // Forgetting the finished record makes state queries describe the new order rather than the
    // old one.
    m_finished.remove(key);
    ++m_ordersPlaced;
    logEvent(c.peer, u"order from " + fields.street + u' ' + fields.number + u" (" + FormatFixed(lat, 8) + u',' +
                         FormatFixed(lon, 8) + u')' +
                         (order->selectedCars.isEmpty() ? QString() : u", cars " + order->selectedCars.join(u' ')));
    // The reference stays valid after the move because the Order lives in its own allocation owned
    // by the map.
    Order &placed = *order;
    m_orders.emplace(key, std::move(order));
    schedule(placed, m_timings.announceDelay);
}

void DispatchServer::schedule(Order &order, int delayMs)
{
    // Every call issues a new token, so only the latest planned step of an order is acted on.
    const quint64 token = ++m_nextToken;
    order.token = token;
    const QString key = order.hardwareKey;
    // Captures key and token rather than the order, so a timer firing after the order is gone
    // touches nothing.
    QTimer::singleShot(m_options.scaled(delayMs), this, [this, key, token] { advance(key, token); });
}

void DispatchServer::advance(const QString &hardwareKey, quint64 token)
{
    Order *order = orderOf(hardwareKey);
    if (!order || order->token != token)
        return; // the order ended or moved on since this step was planned
    // Stages run Searching, Announced, ToPickup, AtPickup, Riding, and the order ends after
    // Riding.
    switch (order->stage) {
    case OrderStage::Searching:
        tryAnnounce(*order);
        return;
    case OrderStage::Announced: {
        // The drive to pickup starts at the car's position, or at the pickup itself if the car is
        // no longer in the fleet; on city streets a route planned by tryAnnounce is reused.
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
        // moveCar() returns true on arrival; the car then waits pickupWait at the pickup with 0
        // minutes to go.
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
        // The ride goes 1500 to 4000 m from the pickup in a random direction, drawn from the
        // fleet's random generator.
        const double distance = 1500 + 2500 * m_fleet.random().generateDouble();
        const double bearing = 2 * std::numbers::pi * m_fleet.random().generateDouble();
        Fleet::offset(order->pickupLat, order->pickupLon, distance, bearing, order->toLat, order->toLon);
        order->step = 0;
        // On city streets the ride starts from where the car actually stands and follows a planned
        // route.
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
        // A finished ride ends with state 4, told to the device and kept in m_finished.
        if (moveCar(*order, m_timings.rideSteps))
            endOrder(hardwareKey, QStringLiteral("4"), true);
        else
            schedule(*order, m_timings.positionInterval);
        return;
    }
}

// A failed search retries after announceDelay until attempts reaches searchAttempts: with 3 it
// tries three times, then sends an announcement without a car and ends the order with no final
// state.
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
    // Straight-line estimate with at least 1 minute: 2100 m gives ceil(5.25) = 6. On city streets
    // a found route replaces it by its duration, 130 s giving 3 minutes.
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
    // State 6 counts as reported only if at least one connection received the announcement.
    if (deliver(order.hardwareKey, msg::AnuntareTaxi(callSign, arrivalText(order), false)) > 0)
        order.reportedState = QStringLiteral("6");
    schedule(order, m_timings.leaveDelay);
}

// Clears the old route and driven time first; with no router or no route found the order has no
// route and moveCar() moves the car in a straight line.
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

// Moves the car one tick and sends its position. Along a route, driven time grows by
// positionInterval in unscaled seconds, so a 2000 ms interval covers 2 s of the route per tick
// whatever the speed. Without a route it interpolates: with 10 steps t runs 0.1 to 1.0, and 0
// steps arrive at once.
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
            // Remaining straight-line distance, rounded up to whole minutes and only while
            // approaching the pickup.
            order.arrivalMinutes = int(std::ceil(remaining / CarMetresPerMinute));
        }
    }
    // The car's fleet position is updated before the position goes to the device.
    m_fleet.place(order.car, lat, lon);
    deliver(order.hardwareKey, msg::PozitieTaxi(lat, lon));
    return arrived;
}

void DispatchServer::reportState(Order &order, const QString &code)
{
    // As with announcements, the code is recorded only when some connection received it.
    if (deliver(order.hardwareKey, msg::StareComanda(code, order.car, arrivalText(order))) > 0)
        order.reportedState = code;
}

// Does nothing for a device without an order. The car is copied before the order is erased, freed,
// and sent with the final state when asked; an empty final state is neither sent nor kept.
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
        // At the cap every finished record is dropped, after which devices without an order are
        // answered with state 9.
        if (m_finished.size() >= MaxFinishedOrders)
            m_finished.clear();
        m_finished.insert(hardwareKey, {finalState, car});
    }
    logEvent(ServerPeer, u"order of device " + hardwareKey + u" ended" +
                             (finalState.isEmpty() ? QString() : u" with state " + finalState));
    m_orders.erase(it);
}

} // namespace taxi::dispatch
