#pragma once

#include "DispatchOptions.h"
#include "Fleet.h"
#include "Router.h"
#include "protocol/Framing.h"
#include "protocol/Messages.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringDecoder>
#include <QTimer>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace taxi::dispatch {

class HttpService;

// So many events per second on average, and a burst of them at once: a bucket that holds at
// most `burst` tokens and gains `rate` of them per second; each event takes one.
struct TokenBucket {
    double tokens = 0;
    qint64 updatedMs = 0;

    // A full bucket at `nowMs`.
    static TokenBucket full(qint64 nowMs, int burst) { return {double(burst), nowMs}; }
    void refill(qint64 nowMs, double rate, int burst);
    // Takes one token when there is one.
    [[nodiscard]] bool take(qint64 nowMs, double rate, int burst);
};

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
class DispatchServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DispatchServer)

public:
    // Connections whose unsent output grows beyond this are dropped: the peer does not read.
    static constexpr qint64 MaxPendingOutput = 8 * 1024 * 1024;
    // All connections together hold at most this much unsent output; beyond it the connection
    // holding the most is dropped first.
    static constexpr qint64 MaxTotalPendingOutput = 16 * 1024 * 1024;
    static constexpr int RefusedLoginCloseMs = 2000;
    // Work of one pass over a connection's input; then the other connections get their turn.
    static constexpr qint64 ReadChunkBytes = 16 * 1024;
    static constexpr int PiecesPerPass = 256;
    // Connections that have not logged in yet, from all addresses together; more are closed at
    // once. Each address is further held to its rate of new connections (--connect-rate).
    static constexpr int MaxWaitingForLogin = 4096;
    // A run of messages over the budget ends after this long without one.
    static constexpr qint64 OverBudgetPauseMs = 1000;
    // Pending connections the listener queues during a burst (the system may cap it lower).
    static constexpr int ListenBacklog = 1024;
    // Of a run of unknown or refused messages, this many are logged in full; the rest are counted.
    static constexpr int JunkLoggedInFull = 3;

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

private:
    enum class Stage { Identifying, Challenged, LoggedIn, Refused, Closed };
    // Messages that are dropped or ignored without an answer; runs of them are logged as counts.
    enum class Junk { None, Empty, Unknown, NotLoggedIn };
    struct Connection {
        QTcpSocket *socket = nullptr;
        QString peer;
        QString address; // the peer's address without the port
        QStringDecoder decoder{QStringDecoder::Utf8};
        MessageSplitter splitter;
        Stage stage = Stage::Identifying;
        QString phone;
        QString hardwareKey;
        QString challenge;
        bool keyAssigned = false; // a key was given on this connection
        // Not logged in yet (counted in m_waitingForLogin); from the first login on, the
        // connection's messages are held to its budget.
        bool waitingForLogin = false;
        QElapsedTimer connected;
        QElapsedTimer lastReceived;
        // Runs while input that is no complete known message is held: a frame under way, or
        // bytes that never made one.
        QElapsedTimer withoutMessage;
        TokenBucket budget;    // messages once logged in
        qint64 overBudget = 0; // messages dropped in the run under way
        qint64 overBudgetSinceMs = 0;
        qint64 overBudgetLastMs = 0;
        // Input received and not handled yet: pieces from `next` on.
        QStringList backlog;
        qsizetype next = 0;
        bool inService = false; // waits in m_busy for its next pass
        bool paused = false;    // over its budget: not read until its next message is due
        bool peerGone = false;  // the peer closed; what it sent before is still handled
        qint64 unsent = 0;      // this connection's share of m_unsentTotal
        Junk junk = Junk::None; // the run of junk under way and its length
        qint64 junkCount = 0;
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

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void onDisconnected(QTcpSocket *socket);
    // Closes connections past the idle time, the login deadline or the time allowed without a
    // complete message, ends quiet runs of messages over the budget and forgets full buckets.
    void sweepDeadlines();
    // Input in bounded passes: one pass reads at most ReadChunkBytes and handles at most
    // PiecesPerPass pieces; true when the connection has more to do.
    bool servePass(Connection &c);
    void serveBusy();
    // One pass now and, with input left, a place in the round of busy connections.
    void serve(Connection &c);
    // Leaves the input of a connection over its budget unread (the peer's sending stalls)
    // until its next message is due.
    void pauseInput(Connection &c);
    void noteJunk(Connection &c, Junk kind, const QString &piece, const QString &reason);
    void endJunkRun(Connection &c);
    [[nodiscard]] bool admitConnection(const QString &address);
    void refuseConnection(const QString &address, const QString &reason);
    // Counts messages dropped over the budget; closes a connection that stays over it.
    void noteOverBudget(Connection &c, qint64 count);
    void endOverBudgetRun(Connection &c);
    // The bookkeeping of a connection that ends: runs logged, its shares of the totals returned.
    void retire(Connection &c);
    void stopWaitingForLogin(Connection &c);
    // Output bounds: tracks unsent bytes and drops the heaviest non-readers over the budget.
    void noteUnsent(Connection &c);
    void forgetUnsent(Connection &c);
    void enforceOutputBudget();
    // Closes at once, without sending what is left: for peers that do not read or misbehave.
    void abortConnection(Connection &c, const QString &reason);
    void handlePiece(Connection &c, const QString &piece);
    void handleIdentification(Connection &c, const QString &piece);
    void handleLoginAnswer(Connection &c, const QString &piece);
    void handleOrderMessage(Connection &c, OutboundKind kind, const QString &piece);
    void send(Connection &c, const QString &text);
    void closeConnection(Connection &c, const QString &reason);
    int deliver(const QString &hardwareKey, const QString &text);
    void logEvent(const QString &peer, const QString &text) const;

    // Orders.
    void placeOrder(Connection &c, const QString &piece);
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
    std::shared_ptr<const city::CityModel> m_city;
    std::unique_ptr<city::Router> m_router;
    QTcpServer *m_server = nullptr;
    HttpService *m_http = nullptr;
    QTimer m_deadlineSweep;
    QElapsedTimer m_clock; // time of the token buckets
    QTimer m_drift;
    std::unordered_map<QTcpSocket *, std::unique_ptr<Connection>> m_connections;
    std::vector<QTcpSocket *> m_busy; // connections with input left, in turn
    bool m_servePlanned = false;
    qint64 m_unsentTotal = 0;
    int m_waitingForLogin = 0;
    QHash<QString, TokenBucket> m_newConnections; // by address; full buckets are forgotten
    qint64 m_refused = 0; // connections refused since the last sweep; the first is logged in full
    std::unordered_map<QString, std::unique_ptr<Order>> m_orders; // by device key
    QHash<QString, FinishedOrder> m_finished;                     // by device key
    quint64 m_nextToken = 0;
};

} // namespace taxi::dispatch
