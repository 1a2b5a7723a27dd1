#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace taxi {

class WorkerCore;
struct WorkerShared;

// Handle of one network worker: a worker object living on its own QThread with its own event
// loop, cycling on a timer there. The handle is created and used on the caller's thread (the
// user-interface thread); everything it exchanges with the worker goes through the shared
// state below, which lives as long as either side, so a handle may die while its worker runs.
//
// Exchange contract: the three texts BufferIn, BufferOut and Events sit under one mutex per
// worker, held only for the append, take or assign. Events is assigned, not appended: the last
// event wins. The flags are atomic.
//
// Settings (host, intervals, time-outs) are copied into the worker by StartEx(); changing them
// afterwards affects only a later worker. SendReceive is the exception: it is read live.
class WorkerThread : public QObject
{
    Q_OBJECT

public:
    ~WorkerThread() override;
    Q_DISABLE_COPY_MOVE(WorkerThread)

    // Creates the thread, moves a new worker there and starts it; the first cycle runs at once.
    // Does nothing when already started or when StopEx() came first.
    void StartEx();
    // Asks the worker to leave its loop (sets ForceStop and wakes it); the worker disconnects and
    // its thread ends by itself. Never blocks. Safe to call twice or before StartEx().
    // Destroying the handle does the same.
    void StopEx();

    [[nodiscard]] bool isStarted() const { return m_started; }
    // True once a started worker has left its loop and released its sockets. A handle that was
    // never started is not finished (as with QThread).
    [[nodiscard]] bool isFinished() const;

    // Appends to BufferOut and asks the worker to send soon, not only at its next cycle.
    void WriteBufferOut(const QString &sxVal);
    // Takes BufferIn, leaving it empty.
    [[nodiscard]] QString ReadBufferIn();
    // Takes the last event, leaving it empty.
    [[nodiscard]] QString ReadEvents();

    // Whether the connection is wanted (connect and exchange while true, disconnect when false).
    void SetSendReceive(bool wanted);
    [[nodiscard]] bool SendReceive() const;
    [[nodiscard]] bool ForceStop() const;
    // Last connection state the worker reported.
    [[nodiscard]] bool Connected() const;

    // Steps (cycles, wakes) the worker has run so far: a worker with nothing to wait for runs none.
    [[nodiscard]] quint64 Steps() const;

    // Milliseconds between the worker's cycles.
    void SetCycleInterval(int ms) { m_cycleMs = ms; }
    [[nodiscard]] int CycleInterval() const { return m_cycleMs; }

Q_SIGNALS:
    // BufferIn or Events gained something (or, for the probe, a verdict was published).
    // Emitted on the handle's thread, queued from the worker, so a supervisor may run its cycle
    // early; the regular cycles remain the fall-back.
    void activity();

protected:
    WorkerThread(std::shared_ptr<WorkerShared> shared, int defaultCycleMs, QObject *parent);

    // Builds the worker with a copy of the current settings; called by StartEx() on the
    // handle's thread, before the worker is moved to its own thread.
    [[nodiscard]] virtual std::unique_ptr<WorkerCore> createWorker() = 0;

    [[nodiscard]] const std::shared_ptr<WorkerShared> &shared() const { return m_shared; }

private:
    std::shared_ptr<WorkerShared> m_shared;
    int m_cycleMs;
    bool m_started = false;
};

// Asks every live worker to stop and waits up to `timeoutMs` in all for their threads to end,
// then releases the ended threads. Call it from the thread that starts workers (main() after the
// event loop, test clean-up). Returns true when every worker thread has ended.
bool StopAllWorkers(int timeoutMs);

// Number of worker threads started and not yet released (ended threads are released by the next
// StartEx() or StopAllWorkers()).
[[nodiscard]] int LiveWorkerCount();

} // namespace taxi
