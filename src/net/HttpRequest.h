#pragma once

#include "net/WorkerThread.h"

namespace taxi {

struct HttpShared;

// The HTTP request channel. BufferOut takes request descriptors, BufferIn returns result records.
//
// Descriptor: tagged text "[1]URL[2]type[3]..[4]..[5]..[6]..", descriptors separated by NUL
// (a queue without a trailing NUL still has its last descriptor performed).
// Result: "[1001]" body "[1002]" f2 "[1003]" f3 "[1004]" f4 "[1005]" f5 "[1006]" f6 "[1007]" NUL,
// fields 2..6 copied from the descriptor. The body is the response decoded by its declared
// charset (UTF-8 when none or unknown) and is empty when the GET failed.
//
// Requests run strictly one after the other in queue order. A failed GET (network error,
// time-out, HTTP status >= 400) still yields its result record, sets RequestError and the event
// "ERROR", and leaves the rest of its batch for the next cycle, unless new descriptors arrive
// first: they replace it.
class THttpRequestThread : public WorkerThread
{
    Q_OBJECT

public:
    static constexpr int DefaultCycleMs = 200;
    static constexpr int DefaultConnectTimeoutMs = 3000;
    static constexpr int DefaultResponseTimeoutMs = 3000;
    static constexpr int MaxRedirects = 5;
    // The agent of requests to the dispatch server's own service (descriptor kind 1), which a
    // dispatch may expect; every other request goes to a public service and identifies the
    // application (ServiceUserAgent).
    static constexpr const char *UserAgent = "Mozilla/5.0 (Windows NT 6.3; WOW64)";
    static constexpr int DispatchKind = 1;

    explicit THttpRequestThread(QObject *parent = nullptr);
    ~THttpRequestThread() override;
    Q_DISABLE_COPY_MOVE(THttpRequestThread)

    // A request may take ConnectTimeout + ResponseTimeout in all; ResponseTimeout is also the
    // longest silence allowed while waiting for bytes.
    void SetConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    [[nodiscard]] int ConnectTimeout() const { return m_connectTimeoutMs; }
    void SetResponseTimeout(int ms) { m_responseTimeoutMs = ms; }
    // The application's own agent for the public services (DeploymentConfig::serviceUserAgent);
    // until it is set, the built-in deployment's. Takes effect at the next StartEx.
    void SetServiceUserAgent(const QString &agent) { m_serviceAgent = agent; }
    [[nodiscard]] const QString &ServiceUserAgent() const { return m_serviceAgent; }
    [[nodiscard]] int ResponseTimeout() const { return m_responseTimeoutMs; }

    // A batch taken from BufferOut is being performed (cleared when it is done or a GET fails).
    [[nodiscard]] bool Processing() const;
    // The last GET failed.
    [[nodiscard]] bool RequestError() const;

protected:
    [[nodiscard]] std::unique_ptr<WorkerCore> createWorker() override;

private:
    std::shared_ptr<HttpShared> m_http;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    int m_responseTimeoutMs = DefaultResponseTimeoutMs;
    QString m_serviceAgent;
};

} // namespace taxi
