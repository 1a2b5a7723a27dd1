#pragma once

// Worker side of the network workers; only src/net includes this.

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QTimer;

namespace taxi {

class WorkerCore;

// State shared by a handle and its worker; owned jointly so that either may go first.
struct WorkerShared {
    // Guards the three texts, everything a derived state adds under it, and `worker`.
    // Held only for an append, take or assign (and the non-blocking post in wake()).
    QMutex mutex;
    QString bufferIn;
    QString bufferOut;
    QString events;
    // The running worker, set by the worker on its own thread between begin() and end().
    WorkerCore *worker = nullptr;

    std::atomic<bool> sendReceive{false};
    std::atomic<bool> forceStop{false};
    std::atomic<bool> connected{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> wakePending{false};
    // Steps the worker has run, for measurements and tests of how often it wakes.
    std::atomic<quint64> steps{0};

    // Asks the running worker, from any thread, to run a step soon. Posting under the mutex
    // keeps the worker alive for the post: end() clears `worker` under the same mutex before
    // the object is destroyed, and destruction drops events still queued for it.
    void wake();
};

// A worker object: created on the handle's thread, moved to its own QThread, and from then on
// used only there. begin() and end() are called by that thread around its event loop.
class WorkerCore : public QObject
{
    Q_OBJECT

public:
    WorkerCore(std::shared_ptr<WorkerShared> shared, int cycleMs);
    ~WorkerCore() override;
    Q_DISABLE_COPY_MOVE(WorkerCore)

    // Registers with the shared state, creates the cycle timer and queues the first step.
    void begin();
    // Unregisters and releases the connection (tearDown); runs once, after the loop has ended.
    void end();
    // A step asked for by wake().
    void onWake();

Q_SIGNALS:
    void activity();

protected:
    // Creates the sockets; runs on the worker's own thread.
    virtual void setUp() {}
    // One cycle of the worker's algorithm.
    virtual void cycle() = 0;
    // How long the worker may sleep after a cycle when nothing wakes it: the cycle interval, a
    // shorter or longer time, or -1 to sleep in the event loop until a socket, a wake() or a
    // connection change calls for the next cycle. Asked after every cycle.
    [[nodiscard]] virtual int nextCycleMs() const { return m_cycleMs; }
    [[nodiscard]] int cycleMs() const { return m_cycleMs; }
    // Disconnects and deletes the sockets. No signal of theirs may reach the worker afterwards.
    virtual void tearDown() {}

    [[nodiscard]] bool wanted() const { return m_shared->sendReceive.load(); }
    [[nodiscard]] WorkerShared &shared() { return *m_shared; }

    // Appends to BufferIn (nothing for empty text) and signals activity.
    void appendIn(const QString &text);
    // Assigns Events and signals activity.
    void setEvent(const QString &event);
    // Takes BufferOut.
    [[nodiscard]] QString takeOut();
    // Publishes the connection state; a change reports "CONNECT" or "DISCONNECT", exactly once,
    // and runs a cycle soon so that the worker decides again (for example to reconnect).
    void setConnected(bool connected);
    // Runs a cycle soon, from the event loop.
    void cycleSoon();

private:
    void step();

    std::shared_ptr<WorkerShared> m_shared;
    QTimer *m_timer = nullptr;
    int m_cycleMs;
    bool m_ended = false;
};

// Time since a moment, with a "never" state; used for attempt spacing inside workers.
class Stopwatch
{
public:
    void start() { m_timer.start(); }
    // True when never started or at least `ms` have passed since start().
    [[nodiscard]] bool due(int ms) const { return !m_timer.isValid() || m_timer.elapsed() >= ms; }
    [[nodiscard]] qint64 elapsed() const { return m_timer.isValid() ? m_timer.elapsed() : 0; }

private:
    QElapsedTimer m_timer;
};

} // namespace taxi
