#pragma once

#include "ConnectionWorker.h"
#include "DispatchOptions.h"
#include "Fleet.h"
#include "Router.h"
#include "protocol/Framing.h"
#include "protocol/Messages.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QThread;

namespace taxi::dispatch {

class HttpService;
class Listener;

// Timings of the simulated order at speed 1, in milliseconds.
struct OrderTimings {
    int announceDelay = 3000;    // order received -> car announced (and between retries)
    int leaveDelay = 2000;       // announced -> the car leaves ("1")
    int positionInterval = 2000; // between two positions of a driving car
    int approachSteps = 8;       // positions on the way to the pickup point
    int pickupWait = 40000;      // arrived ("2") -> passenger picked up ("3"): time to come out
    int rideSteps = 6;           // positions during the ride, then finished ("4")
    int searchAttempts = 5;      // announce attempts before giving up without a car
    int replyDelay = 1000;       // the simulated driver's or dispatcher's answer to a text
};

// The message channel of one dispatch: logs clients in, answers keep-alives and car-list
// requests, and runs their orders with simulated cars. Orders belong to device keys, not to
// connections: they go on while a device is away and it learns their state when it comes back.
//
// The connections are spread over a few connection threads (ConnectionWorker), each with its own
// event loop. This object, on the main thread, is the one owner of the fleet and the orders: it
// takes new connections and gives each to a thread, publishes the car-list answer to the threads
// once per change of the fleet, answers the order messages the threads hand over, and finds the
// connections of a device key through an index instead of looking at every connection.
class DispatchServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DispatchServer)

public:
    // Connections that have not logged in yet, from all addresses together; more are closed at
    // once. Each address is further held to its rate of new connections (--connect-rate).
    static constexpr int MaxWaitingForLogin = 4096;
    // Pending connections the listener queues during a burst (the system may cap it lower).
    static constexpr int ListenBacklog = 1024;

    explicit DispatchServer(DispatchOptions options, QObject *parent = nullptr);
    ~DispatchServer() override;

    // Builds or loads the fleet and starts both listeners.
    [[nodiscard]] bool start(QString *error);
    [[nodiscard]] quint16 tcpPort() const;
    [[nodiscard]] quint16 httpPort() const;

    // Writes `text` unchanged to the logged-in connections of a device key ("*": all of them).
    // Returns the number of connections written to.
    int sendRaw(const QString &hardwareKey, const QString &text);
    // Closes the connections of a device key ("*": every connection). Returns their number.
    int drop(const QString &hardwareKey);

    [[nodiscard]] const Fleet &fleet() const { return m_fleet; }

    // Hand-driven orders (OrderCommands.cpp): each stops the simulation of that device's order
    // and returns a short report for the log.
    // Announces car `car` arriving in `minutes`, with the auto-accept flag.
    QString announceCar(const QString &hardwareKey, const QString &car, int minutes, bool autoAccept);
    // Tells the device state `code` ("0".."9"); "4", "8" and "9" end the order here as well.
    QString enterState(const QString &hardwareKey, const QString &code);
    // A message from the driver or the dispatch; `showOnly` sends flag "2".
    QString sendText(const QString &hardwareKey, bool fromDriver, bool showOnly, const QString &text);
    void setTimings(const OrderTimings &timings) { m_timings = timings; }

    // How many connection threads run (after start).
    [[nodiscard]] int connectionThreads() const { return int(m_workers.size()); }

private:
    // A logged-in connection as the core knows it.
    struct Device {
        ConnectionRef ref;
        QString hardwareKey;
        QString peer;
    };
    // The connection whose message is being answered, and the answer built for it.
    struct Asker {
        ConnectionRef from;
        QString hardwareKey;
        QString peer;
        QByteArray reply;
    };
    struct Worker {
        std::unique_ptr<QThread> thread;
        ConnectionWorker *worker = nullptr;
    };

    enum class OrderStage { Searching, Announced, ToPickup, AtPickup, Riding };
    struct Order {
        QString hardwareKey;
        msg::OrderFields fields;
        double pickupLat = 0;
        double pickupLon = 0;
        QStringList selectedCars;
        QSet<QString> refusedCars;
        QString car;
        OrderStage stage = OrderStage::Searching;
        int attempts = 0;
        int step = 0;
        double fromLat = 0, fromLon = 0, toLat = 0, toLon = 0;
        int arrivalMinutes = 0;
        std::optional<city::Route> route; // on city streets: the path being driven
        double driven = 0;                // seconds of the path driven so far
        QString reportedState;            // last state code the device was told
        quint64 token = 0;                // identifies the pending step; a stale timer sees another token
    };
    struct FinishedOrder {
        QString state; // "4" finished or "9" cancelled
        QString car;
    };

    void onIncomingConnection(int fd, const QHostAddress &peer, quint16 port);
    [[nodiscard]] bool admitConnection(const QString &address);
    void refuseConnection(const QString &address, const QString &reason);
    // Forgets full buckets of new connections and logs the refusals of the last second.
    void sweepAdmissions();
    void logSummary();
    void stopWorkers();

    void onLoggedIn(ConnectionRef ref, const QString &hardwareKey, const QString &phone, const QString &peer);
    void onLoggedOut(ConnectionRef ref);
    void onRequest(const CoreRequest &request);
    void handleOrderMessage(Asker &c, OutboundKind kind, const QString &piece);
    void send(Asker &c, const QString &text);
    // Writes to one connection through its thread (the car list first when it changed).
    void post(const Device &device, const QString &text);
    void publishCarList();
    int deliver(const QString &hardwareKey, const QString &text);
    void logEvent(const QString &peer, const QString &text) const;

    // Orders.
    void placeOrder(Asker &c, const QString &piece);
    void schedule(Order &order, int delayMs);
    void advance(const QString &hardwareKey, quint64 token);
    void tryAnnounce(Order &order);
    // Moves the car one position further; true once it has arrived.
    bool moveCar(Order &order, int steps);
    // On city streets: the path from the car's place to the order's target point.
    void planRoute(Order &order);
    void reportState(Order &order, const QString &code);
    void endOrder(const QString &hardwareKey, const QString &finalState, bool tellDevice);
    [[nodiscard]] QString stateCode(const Order &order) const;
    [[nodiscard]] QString arrivalText(const Order &order) const;
    [[nodiscard]] Order *orderOf(const QString &hardwareKey);

    DispatchOptions m_options;
    QString m_credential;
    OrderTimings m_timings;
    Fleet m_fleet;
    quint64 m_publishedFleet = ~quint64(0); // the fleet revision the threads' car list shows
    std::shared_ptr<const city::CityModel> m_city;
    std::unique_ptr<city::Router> m_router;
    Listener *m_listener = nullptr;
    HttpService *m_http = nullptr;
    QTimer m_admissionSweep;
    QTimer m_summary;
    QElapsedTimer m_clock; // time of the token buckets
    QTimer m_drift;
    SharedLimits m_shared;
    std::vector<Worker> m_workers;
    int m_nextWorker = 0;
    std::unordered_map<quint64, Device> m_loggedIn;  // by refKey
    QHash<QString, std::vector<quint64>> m_byDevice; // device key -> refKeys
    QHash<QString, TokenBucket> m_newConnections;    // by address; full buckets are forgotten
    qint64 m_refused = 0; // connections refused since the last sweep; the first is logged in full
    // Totals for the summary, and what they were at the last one.
    qint64 m_accepted = 0;
    qint64 m_refusedTotal = 0;
    qint64 m_ordersPlaced = 0;
    std::vector<qint64> m_lastSummary;
    QElapsedTimer m_sinceSummary;
    std::unordered_map<QString, std::unique_ptr<Order>> m_orders; // by device key
    QHash<QString, FinishedOrder> m_finished;                     // by device key
    quint64 m_nextToken = 0;
};

} // namespace taxi::dispatch
