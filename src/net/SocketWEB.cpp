#include "net/SocketWEB.h"

#include "net/WorkerCore.h"

#include <QMutexLocker>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace taxi {

// The WebSocket channel's shared state adds the last binary frame, under the same mutex.
struct WebShared : WorkerShared {
    // A new binary frame replaces one ReadBinary has not yet taken.
    QByteArray binary;
};

namespace {

class WebWorker final : public WorkerCore
{
public:
    // The base gets a copy of the pointer before m_web takes it by move, since members initialise
    // in declaration order.
    WebWorker(std::shared_ptr<WebShared> shared, int cycleMs, SocketSettings settings)
        : WorkerCore(shared, cycleMs)
        , m_web(std::move(shared))
        , m_settings(std::move(settings))
    {
    }

protected:
    void setUp() override
    {
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        // Stopping the connect timer keeps it from aborting the new link; text queued while
        // connecting leaves now, not at the next cycle.
        connect(m_socket, &QWebSocket::connected, this, [this] {
            m_connectTimer->stop();
            setConnected(true);
            if (wanted())
                writeOutput();
        });
        connect(m_socket, &QWebSocket::disconnected, this, [this] { setConnected(false); });
        connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) { appendIn(text); });
        connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &frame) {
            {
                QMutexLocker lock(&m_web->mutex);
                m_web->binary = frame;
            }
            Q_EMIT activity();
        });

        m_connectTimer = new QTimer(this);
        m_connectTimer->setSingleShot(true);
        connect(m_connectTimer, &QTimer::timeout, this, [this] {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                m_socket->abort();
        });
    }

    void cycle() override
    {
        const QAbstractSocket::SocketState state = m_socket->state();
        if (wanted() && state == QAbstractSocket::ConnectedState) {
            // Restarting the clock while up spaces the first retry one reconnect interval after
            // the link was last seen working.
            m_lastAttempt.start();
            writeOutput();
        } else if (wanted()) {
            setConnected(false);
            if (state == QAbstractSocket::UnconnectedState && m_lastAttempt.due(m_settings.reconnectMs)) {
                m_lastAttempt.start();
                if (!m_settings.host.isEmpty() && m_settings.port > 0 && m_settings.port <= 65535)
                    startConnecting();
            }
        } else {
            setConnected(false);
            m_connectTimer->stop();
            // A connected socket gets a closing handshake; one looking up or connecting is
            // aborted; one already closing is left to finish.
            if (state == QAbstractSocket::ConnectedState)
                m_socket->close();
            else if (state != QAbstractSocket::UnconnectedState && state != QAbstractSocket::ClosingState)
                m_socket->abort();
        }
    }

    void tearDown() override
    {
        m_connectTimer->stop();
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            m_socket->flush();
            m_socket->close();
        }
        m_socket->abort();
        setConnected(false);
        m_socket->disconnect(this);
        delete m_socket;
        m_socket = nullptr;
    }

private:
    void startConnecting()
    {
        QUrl url;
        url.setScheme(QStringLiteral("ws"));
        url.setHost(m_settings.host);
        url.setPort(m_settings.port);
        url.setPath(QStringLiteral("/"));
        m_socket->open(url);
        m_connectTimer->start(m_settings.connectTimeoutMs);
    }

    // Every NUL-separated part is one frame; empty parts (and an empty queue) send nothing.
    void writeOutput()
    {
        const QString text = takeOut();
        if (text.isEmpty())
            return;
        // For a, NUL, NUL, b the parts are "a" and "b", so two frames go out.
        const QStringList parts = text.split(QChar(u'\0'), Qt::SkipEmptyParts);
        for (const QString &part : parts)
            m_socket->sendTextMessage(part);
        m_socket->flush();
    }

    std::shared_ptr<WebShared> m_web;
    const SocketSettings m_settings;
    QWebSocket *m_socket = nullptr;
    QTimer *m_connectTimer = nullptr;
    Stopwatch m_lastAttempt;
};

} // namespace

// The constructor builds the shared state as WebShared, so the base's pointer can be cast back to
// it for the binary frame.
TSocketWEBThread::TSocketWEBThread(QObject *parent)
    : SocketChannelThread(std::make_shared<WebShared>(), parent)
    , m_web(std::static_pointer_cast<WebShared>(shared()))
{
}

TSocketWEBThread::~TSocketWEBThread() = default;

QByteArray TSocketWEBThread::ReadBinary()
{
    QMutexLocker lock(&m_web->mutex);
    return std::exchange(m_web->binary, QByteArray());
}

std::unique_ptr<WorkerCore> TSocketWEBThread::createWorker()
{
    return std::make_unique<WebWorker>(m_web, CycleInterval(), settings());
}

} // namespace taxi
