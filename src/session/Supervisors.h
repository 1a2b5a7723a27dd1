#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

namespace taxi {

class DispatchSession;
class WorkerThread;

// A supervisor shuttles text and events between one worker thread and its connection record.
// It lives on the user-interface thread and cycles there when woken (by its worker's activity,
// by the session queueing text, by each main-loop pass) and on a timer only while it still has
// work left (see hasWork), so its hand-off steps are plain calls; with the worker it exchanges only through the
// worker's locked buffers. It keeps running while its identity still matches the record (a replaced worker's supervisor
// stops at its next cycle and its output is dropped), the record stays active and the application runs.
class Supervisor : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Supervisor)

public:
    ~Supervisor() override;

    [[nodiscard]] int slot() const { return m_id; }
    [[nodiscard]] QString guid() const { return m_guid; }
    [[nodiscard]] bool isStopping() const { return m_stopping; }
    // Runs a cycle soon (something was queued or received) instead of at the next tick.
    void wake();

protected:
    Supervisor(DispatchSession &core, int id, QString guid, int cycleMs);
    // Starts the worker and the cycle; the first cycle runs at once.
    void begin(std::unique_ptr<WorkerThread> worker);
    // One cycle; returns false when the supervisor must stop.
    virtual bool cycle() = 0;
    // After the worker was stopped and the stop delay passed.
    virtual void finish() = 0;
    // True while something is left for a later cycle; the cycle timer runs only then.
    [[nodiscard]] virtual bool hasWork() { return false; }

    DispatchSession &m_core;
    const int m_id;
    const QString m_guid;
    std::unique_ptr<WorkerThread> m_worker;
    QString m_outgoing;

private:
    void runCycle();
    void stop();

    QTimer m_timer;
    bool m_stopping = false;
    bool m_wakePending = false;
};

struct TTCPCon;

// The common cycle of the TCP and WebSocket message channels.
class MessageChannelSupervisor : public Supervisor
{
    Q_OBJECT
protected:
    MessageChannelSupervisor(DispatchSession &core, int id, const QString &guid);
    bool cycle() override;
    void finish() override;
    bool hasWork() override;

    virtual TTCPCon &record() = 0;
    virtual void handConnect() = 0;
    virtual void handDisconnect() = 0;
    virtual void handMessage(const QString &text) = 0;
    // Anything else the worker hands over, after its text and events.
    virtual void collectMore() {}
};

class TcpSupervisor final : public MessageChannelSupervisor
{
    Q_OBJECT
public:
    TcpSupervisor(DispatchSession &core, int id, const QString &guid, const QString &host, int port);

protected:
    TTCPCon &record() override;
    void handConnect() override;
    void handDisconnect() override;
    void handMessage(const QString &text) override;
};

class WebSupervisor final : public MessageChannelSupervisor
{
    Q_OBJECT
public:
    WebSupervisor(DispatchSession &core, int id, const QString &guid, const QString &host, int port);

protected:
    TTCPCon &record() override;
    void handConnect() override;
    void handDisconnect() override;
    void handMessage(const QString &text) override;
    void collectMore() override;
};

class HttpSupervisor final : public Supervisor
{
    Q_OBJECT
public:
    HttpSupervisor(DispatchSession &core, int id, const QString &guid);

protected:
    bool cycle() override;
    void finish() override;
    bool hasWork() override;
};

class ProbeSupervisor final : public Supervisor
{
    Q_OBJECT
public:
    ProbeSupervisor(DispatchSession &core, const QString &guid, const QString &host, int port);

protected:
    bool cycle() override;
    void finish() override;
};

} // namespace taxi
