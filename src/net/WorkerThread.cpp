#include "net/WorkerThread.h"

#include "net/WorkerCore.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <vector>

namespace taxi {

namespace {

// The thread of one worker: runs the worker's loop and destroys the worker on its own thread.
class WorkerQThread final : public QThread
{
public:
    WorkerQThread(std::unique_ptr<WorkerCore> worker, std::shared_ptr<WorkerShared> shared)
        : m_worker(std::move(worker))
        , m_shared(std::move(shared))
    {
        m_worker->moveToThread(this);
    }

protected:
    void run() override
    {
        m_worker->begin();
        exec();
        m_worker->end();
        m_worker.reset();
        m_shared->finished.store(true);
    }

private:
    std::unique_ptr<WorkerCore> m_worker;
    std::shared_ptr<WorkerShared> m_shared;
};

// Every started worker thread, so that the process can stop them all before it exits. Threads are
// released on the thread that starts workers, once they have ended; handles never own them, so a
// handle may be destroyed while its worker is still leaving its loop.
struct Registry {
    struct Entry {
        std::shared_ptr<WorkerShared> shared;
        std::unique_ptr<QThread> thread;
    };

    QMutex mutex;
    std::vector<Entry> entries;

    // Caller holds the mutex.
    void releaseEnded()
    {
        std::erase_if(entries, [](const Entry &e) { return e.thread->isFinished(); });
    }

    ~Registry()
    {
        // At process exit a thread that is still running must not be destroyed (that aborts);
        // it is left to the operating system.
        for (Entry &e : entries) {
            if (!e.thread->isFinished())
                (void)e.thread.release();
        }
    }
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void WorkerShared::wake()
{
    QMutexLocker lock(&mutex);
    if (worker && !wakePending.exchange(true))
        QMetaObject::invokeMethod(worker, &WorkerCore::onWake, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------

WorkerCore::WorkerCore(std::shared_ptr<WorkerShared> shared, int cycleMs)
    : m_shared(std::move(shared))
    , m_cycleMs(std::max(1, cycleMs))
{
}

WorkerCore::~WorkerCore()
{
    QMutexLocker lock(&m_shared->mutex);
    if (m_shared->worker == this)
        m_shared->worker = nullptr;
}

void WorkerCore::begin()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->worker = this;
    }
    // The cycle timer runs only while the worker has something to wait for (see nextCycleMs).
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(m_cycleMs);
    connect(m_timer, &QTimer::timeout, this, &WorkerCore::step);
    setUp();
    // The first cycle runs at once, from inside the event loop (so that quit() has a loop to end).
    QMetaObject::invokeMethod(this, &WorkerCore::step, Qt::QueuedConnection);
}

void WorkerCore::end()
{
    if (m_ended)
        return;
    m_ended = true;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->worker = nullptr;
    }
    if (m_timer)
        m_timer->stop();
    try {
        tearDown();
    } catch (...) {
        // A worker that fails to close quietly still ends.
    }
}

void WorkerCore::onWake()
{
    m_shared->wakePending.store(false);
    step();
}

void WorkerCore::step()
{
    if (m_ended)
        return;
    m_shared->steps.fetch_add(1, std::memory_order_relaxed);
    if (m_shared->forceStop.load()) {
        m_timer->stop();
        QThread::currentThread()->quit();
        return;
    }
    try {
        cycle();
    } catch (...) {
        // Errors inside a cycle are dropped; the next cycle decides again.
    }
    int next = m_cycleMs;
    try {
        next = nextCycleMs();
    } catch (...) {
    }
    if (next < 0)
        m_timer->stop();
    else
        m_timer->start(std::max(1, next));
}

void WorkerCore::cycleSoon()
{
    if (!m_ended)
        QMetaObject::invokeMethod(this, &WorkerCore::step, Qt::QueuedConnection);
}

void WorkerCore::appendIn(const QString &text)
{
    if (text.isEmpty())
        return;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->bufferIn += text;
    }
    Q_EMIT activity();
}

void WorkerCore::setEvent(const QString &event)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->events = event;
    }
    Q_EMIT activity();
}

QString WorkerCore::takeOut()
{
    QMutexLocker lock(&m_shared->mutex);
    return std::exchange(m_shared->bufferOut, QString());
}

void WorkerCore::setConnected(bool connected)
{
    if (m_shared->connected.exchange(connected) != connected) {
        setEvent(connected ? QStringLiteral("CONNECT") : QStringLiteral("DISCONNECT"));
        cycleSoon();
    }
}

// ---------------------------------------------------------------------------------------------

WorkerThread::WorkerThread(std::shared_ptr<WorkerShared> shared, int defaultCycleMs, QObject *parent)
    : QObject(parent)
    , m_shared(std::move(shared))
    , m_cycleMs(defaultCycleMs)
{
}

WorkerThread::~WorkerThread()
{
    StopEx();
}

void WorkerThread::StartEx()
{
    if (m_started || m_shared->forceStop.load())
        return;
    m_started = true;

    std::unique_ptr<WorkerCore> worker = createWorker();
    // Queued: the handle's receivers run on the handle's thread, and the connection dies with
    // either object.
    connect(worker.get(), &WorkerCore::activity, this, &WorkerThread::activity, Qt::QueuedConnection);

    auto thread = std::make_unique<WorkerQThread>(std::move(worker), m_shared);
    QThread *raw = thread.get();
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        r.releaseEnded();
        r.entries.push_back({m_shared, std::move(thread)});
    }
    raw->start();
}

void WorkerThread::StopEx()
{
    m_shared->forceStop.store(true);
    m_shared->wake();
}

bool WorkerThread::isFinished() const
{
    return m_started && m_shared->finished.load();
}

void WorkerThread::WriteBufferOut(const QString &sxVal)
{
    if (sxVal.isEmpty())
        return;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->bufferOut += sxVal;
    }
    m_shared->wake();
}

QString WorkerThread::ReadBufferIn()
{
    QMutexLocker lock(&m_shared->mutex);
    return std::exchange(m_shared->bufferIn, QString());
}

QString WorkerThread::ReadEvents()
{
    QMutexLocker lock(&m_shared->mutex);
    return std::exchange(m_shared->events, QString());
}

void WorkerThread::SetSendReceive(bool wanted)
{
    if (m_shared->sendReceive.exchange(wanted) != wanted)
        m_shared->wake();
}

bool WorkerThread::SendReceive() const
{
    return m_shared->sendReceive.load();
}

bool WorkerThread::ForceStop() const
{
    return m_shared->forceStop.load();
}

bool WorkerThread::Connected() const
{
    return m_shared->connected.load();
}

quint64 WorkerThread::Steps() const
{
    return m_shared->steps.load(std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------

bool StopAllWorkers(int timeoutMs)
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    for (const Registry::Entry &e : r.entries) {
        e.shared->forceStop.store(true);
        e.shared->wake();
    }
    const QDeadlineTimer deadline(std::max(0, timeoutMs));
    bool allEnded = true;
    for (const Registry::Entry &e : r.entries) {
        if (!e.thread->wait(deadline))
            allEnded = false;
    }
    r.releaseEnded();
    return allEnded;
}

int LiveWorkerCount()
{
    Registry &r = registry();
    QMutexLocker lock(&r.mutex);
    r.releaseEnded();
    return static_cast<int>(r.entries.size());
}

} // namespace taxi
