#pragma once

#include "DispatchOptions.h"
#include "protocol/Framing.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace taxi::dispatch {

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

// A connection as the rest of the server names it: the thread that serves it and its number.
struct ConnectionRef {
    int worker = -1;
    quint64 id = 0;
};

// A message of a logged-in device that only the owner of the orders can answer.
struct CoreRequest {
    ConnectionRef from;
    QString hardwareKey;
    QString peer;
    OutboundKind kind = OutboundKind::Unknown;
    QString piece;
};

// What one connection thread counts, for the server's summary. Written by that thread only.
struct WorkerStats {
    std::atomic<qint64> open{0};
    std::atomic<qint64> loggedIn{0};
    std::atomic<qint64> closed{0};
    std::atomic<qint64> dropped{0}; // closed by the server for misbehaving or not reading
    std::atomic<qint64> messagesIn{0};
    std::atomic<qint64> messagesOut{0};
    std::atomic<qint64> bytesIn{0};
    std::atomic<qint64> bytesOut{0};
    std::atomic<qint64> overBudget{0}; // messages dropped over a connection's budget
};

// Limits that hold for the connections of every thread together.
struct SharedLimits {
    std::atomic<int> waitingForLogin{0};
    std::atomic<qint64> unsentTotal{0};
};

// The connections of one thread. They are watched through one epoll set, which the thread's
// event loop sees as a single socket, so a pass costs the sockets that are ready, not all of
// them. The thread logs clients in, answers keep-alives and car-list requests itself (the car
// list arrives built, once per change), holds every connection to its limits, and hands the
// other messages of logged-in devices to the owner of the orders as `request`; a connection
// reads on once that request is answered, so its answers keep their order.
//
// Every public function runs on the thread the worker lives on (queue calls from elsewhere).
class ConnectionWorker : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionWorker)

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
    // Ready connections taken from the epoll set per pass of the event loop.
    static constexpr int EventsPerPass = 256;
    // A run of messages over the budget ends after this long without one.
    static constexpr qint64 OverBudgetPauseMs = 1000;
    // Of a run of unknown or refused messages, this many are logged in full; the rest are counted.
    static constexpr int JunkLoggedInFull = 3;
    // A connection closed with answers still unsent gets this long to take them.
    static constexpr qint64 CloseLingerMs = 10000;

    ConnectionWorker(int index, const DispatchOptions &options, SharedLimits &shared);
    ~ConnectionWorker() override;

    // Sets up the epoll set and the deadline sweep; false when the system refuses the set.
    bool start();
    // Closes every connection at once and writes the thread's log lines.
    void stop();

    // Takes a connected socket (non-blocking) accepted for this thread.
    void adopt(qintptr fd, const QString &peer, const QString &address);
    // Writes an unsolicited message (a state, a position, an operator's text).
    void sendTo(quint64 id, const QByteArray &bytes);
    // Writes the answer to a request; the connection goes on with its input.
    void answer(quint64 id, const QByteArray &bytes);
    // Closes a connection after what it has been sent (the operator's drop).
    void close(quint64 id, const QString &reason);
    void closeAll(const QString &reason);
    // The answer to a car-list request from now on, built by the owner of the fleet.
    void setCarList(const QString &answer);

    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] const WorkerStats &stats() const { return m_stats; }

Q_SIGNALS:
    void loggedIn(taxi::dispatch::ConnectionRef ref, const QString &hardwareKey, const QString &phone,
                  const QString &peer);
    // The connection is closed or no longer logged in.
    void loggedOut(taxi::dispatch::ConnectionRef ref);
    void request(const taxi::dispatch::CoreRequest &request);

private:
    enum class Stage { Identifying, Challenged, LoggedIn, Refused, Closed };
    // Messages that are dropped or ignored without an answer; runs of them are logged as counts.
    enum class Junk { None, Empty, Unknown, NotLoggedIn };
    struct Connection {
        quint64 id = 0;
        int fd = -1;
        QString peer;
        QString address; // the peer's address without the port
        QStringDecoder decoder{QStringDecoder::Utf8};
        MessageSplitter splitter;
        Stage stage = Stage::Identifying;
        QString phone;
        QString hardwareKey;
        QString challenge;
        bool keyAssigned = false; // a key was given on this connection
        bool announced = false;   // the core knows it as logged in
        // Not logged in yet (counted in SharedLimits::waitingForLogin); from the first login on,
        // the connection's messages are held to its budget.
        bool waitingForLogin = false;
        qint64 connectedMs = 0;
        qint64 lastReceivedMs = 0;
        // Since when input that is no complete known message is held (-1: none): a frame under
        // way, or bytes that never made one.
        qint64 withoutMessageMs = -1;
        TokenBucket budget;    // messages once logged in
        qint64 overBudget = 0; // messages dropped in the run under way
        qint64 overBudgetSinceMs = 0;
        qint64 overBudgetLastMs = 0;
        // Input received and not handled yet: pieces from `next` on.
        QStringList backlog;
        qsizetype next = 0;
        bool inService = false;    // waits in m_busy for its next pass
        bool paused = false;       // over its budget: not read until its next message is due
        bool awaitingCore = false; // a request is with the core: not read until it is answered
        bool peerGone = false;     // the peer closed; what it sent before is still handled
        bool moreToRead = false;   // the last read filled its chunk: the socket may hold more
        Junk junk = Junk::None;    // the run of junk under way and its length
        qint64 junkCount = 0;
        // Output: whole messages, the first from `outOffset` on unsent. A car list is queued
        // as the one shared copy, so unread lists cost their count, not their size.
        std::deque<QByteArray> out;
        qsizetype outOffset = 0;
        qint64 queued = 0;         // bytes in `out` not written yet
        qint64 unsent = 0;         // this connection's share of SharedLimits::unsentTotal
        bool waitWritable = false; // the socket is full: written again when it can take more
        qint64 closingSinceMs = -1;
        quint32 interest = 0; // the epoll events asked for
        bool watched = true;  // in the epoll set
    };

    [[nodiscard]] Connection *find(quint64 id);
    void onReady();
    // After work outside onReady: connections closed meanwhile go, lines are written.
    void settle();
    void planBusyRound();
    void serveBusy();
    // One pass now and, with input left, a place in the round of busy connections.
    void serve(Connection &c);
    // Input in bounded passes: one pass reads at most ReadChunkBytes and handles at most
    // PiecesPerPass pieces; true when the connection has more pieces to handle.
    bool servePass(Connection &c);
    void pauseInput(Connection &c);
    void updateInterest(Connection &c);
    // Closes connections past the idle time, the login deadline or the time allowed without a
    // complete message, ends quiet runs of messages over the budget.
    void sweepDeadlines();

    void handlePiece(Connection &c, const QString &piece);
    void handleIdentification(Connection &c, const QString &piece);
    void handleLoginAnswer(Connection &c, const QString &piece);
    void handOver(Connection &c, OutboundKind kind, const QString &piece);
    void noteJunk(Connection &c, Junk kind, const QString &piece, const QString &reason);
    void endJunkRun(Connection &c);
    // Counts messages dropped over the budget; closes a connection that stays over it.
    void noteOverBudget(Connection &c, qint64 count);
    void endOverBudgetRun(Connection &c);

    // Queues a message (logged at the debug level) for the end of the pass.
    void send(Connection &c, const QString &text, const QByteArray &bytes);
    void send(Connection &c, const QString &text) { send(c, text, text.toUtf8()); }
    // Queues bytes the core already logged.
    void sendBytes(Connection &c, const QByteArray &bytes);
    // Writes what the socket takes now; enforces the output budgets.
    void flush(Connection &c);
    void noteUnsent(Connection &c);
    void enforceOutputBudget();

    // The bookkeeping of a connection that ends: runs logged, its shares of the totals returned.
    void retire(Connection &c);
    // A peer that closed is done with once its input is handled and no request is out.
    void finishIfGone(Connection &c);
    void stopWaitingForLogin(Connection &c);
    void leaveLoggedIn(Connection &c);
    // Closes after the output is sent (at most CloseLingerMs).
    void closeConnection(Connection &c, const QString &reason);
    // Closes at once, without sending what is left: for peers that do not read or misbehave.
    void abortConnection(Connection &c, const QString &reason);
    // Closes the socket; the connection is forgotten when the pass ends.
    void release(Connection &c);
    void logEvent(const Connection &c, const QString &text) const;

    const int m_index;
    const DispatchOptions m_options;
    const QString m_credential;
    SharedLimits &m_shared;
    WorkerStats m_stats;
    QElapsedTimer m_clock;
    int m_epoll = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_sweep = nullptr;
    quint64 m_nextId = 0;
    std::unordered_map<quint64, std::unique_ptr<Connection>> m_connections;
    std::vector<quint64> m_busy;    // connections with input left, in turn
    std::vector<quint64> m_retired; // closed during this pass, forgotten at its end
    bool m_busyRoundPlanned = false;
    // Answers sent as they are, each kept as text (for the log) and as bytes.
    QString m_carListText;
    QByteArray m_carList;
    const QString m_ackText;
    const QByteArray m_ack;
};

} // namespace taxi::dispatch
