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
        : worker_(std::move(worker))
        , shared_(std::move(shared))
    {
        worker_->moveToThread(this);
    }

protected:
    void run() override
    {
        worker_->begin();
        exec();
        worker_->end();
        worker_.reset();
        shared_->finished.store(true);
    }

private:
    std::unique_ptr<WorkerCore> worker_;
    std::shared_ptr<WorkerShared> shared_;
};

// Every started worker thread, so that the process can stop them all before it exits. Threads are
// released on the thread that starts workers, once they have ended; handles never own them, so a
// handle may be destroyed while its worker is still leaving its loop.
struct Registry
{
    struct Entry
    {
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
    : shared_(std::move(shared))
    , cycleMs_(std::max(1, cycleMs))
{
}

WorkerCore::~WorkerCore()
{
    QMutexLocker lock(&shared_->mutex);
    if (shared_->worker == this)
        shared_->worker = nullptr;
}

void WorkerCore::begin()
{
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->worker = this;
    }
    timer_ = new QTimer(this);
    timer_->setInterval(cycleMs_);
    connect(timer_, &QTimer::timeout, this, &WorkerCore::step);
    setUp();
    timer_->start();
    // The first cycle runs at once, from inside the event loop (so that quit() has a loop to end).
    QMetaObject::invokeMethod(this, &WorkerCore::step, Qt::QueuedConnection);
}

void WorkerCore::end()
{
    if (ended_)
        return;
    ended_ = true;
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->worker = nullptr;
    }
    if (timer_)
        timer_->stop();
    try {
        tearDown();
    } catch (...) {
        // A worker that fails to close quietly still ends.
    }
}

void WorkerCore::onWake()
{
    shared_->wakePending.store(false);
    step();
}

void WorkerCore::step()
{
    if (ended_)
        return;
    if (shared_->forceStop.load()) {
        timer_->stop();
        QThread::currentThread()->quit();
        return;
    }
    try {
        cycle();
    } catch (...) {
        // Errors inside a cycle are dropped; the next cycle decides again.
    }
}

void WorkerCore::appendIn(const QString &text)
{
    if (text.isEmpty())
        return;
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->bufferIn += text;
    }
    Q_EMIT activity();
}

void WorkerCore::setEvent(const QString &event)
{
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->events = event;
    }
    Q_EMIT activity();
}

QString WorkerCore::takeOut()
{
    QMutexLocker lock(&shared_->mutex);
    return std::exchange(shared_->bufferOut, QString());
}

void WorkerCore::setConnected(bool connected)
{
    if (shared_->connected.exchange(connected) != connected)
        setEvent(connected ? QStringLiteral("CONNECT") : QStringLiteral("DISCONNECT"));
}

// ---------------------------------------------------------------------------------------------

WorkerThread::WorkerThread(std::shared_ptr<WorkerShared> shared, int defaultCycleMs, QObject *parent)
    : QObject(parent)
    , shared_(std::move(shared))
    , cycleMs_(defaultCycleMs)
{
}

WorkerThread::~WorkerThread()
{
    StopEx();
}

void WorkerThread::StartEx()
{
    if (started_ || shared_->forceStop.load())
        return;
    started_ = true;

    std::unique_ptr<WorkerCore> worker = createWorker();
    // Queued: the handle's receivers run on the handle's thread, and the connection dies with
    // either object.
    connect(worker.get(), &WorkerCore::activity, this, &WorkerThread::activity, Qt::QueuedConnection);

    auto thread = std::make_unique<WorkerQThread>(std::move(worker), shared_);
    QThread *raw = thread.get();
    {
        Registry &r = registry();
        QMutexLocker lock(&r.mutex);
        r.releaseEnded();
        r.entries.push_back({shared_, std::move(thread)});
    }
    raw->start();
}

void WorkerThread::StopEx()
{
    shared_->forceStop.store(true);
    shared_->wake();
}

bool WorkerThread::isFinished() const
{
    return started_ && shared_->finished.load();
}

void WorkerThread::WriteBufferOut(const QString &sxVal)
{
    if (sxVal.isEmpty())
        return;
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->bufferOut += sxVal;
    }
    shared_->wake();
}

QString WorkerThread::ReadBufferIn()
{
    QMutexLocker lock(&shared_->mutex);
    return std::exchange(shared_->bufferIn, QString());
}

QString WorkerThread::ReadEvents()
{
    QMutexLocker lock(&shared_->mutex);
    return std::exchange(shared_->events, QString());
}

void WorkerThread::SetSendReceive(bool wanted)
{
    if (shared_->sendReceive.exchange(wanted) != wanted)
        shared_->wake();
}

bool WorkerThread::SendReceive() const
{
    return shared_->sendReceive.load();
}

bool WorkerThread::ForceStop() const
{
    return shared_->forceStop.load();
}

bool WorkerThread::Connected() const
{
    return shared_->connected.load();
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
