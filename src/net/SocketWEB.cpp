#include "net/SocketWEB.h"

#include "net/WorkerCore.h"

#include <QMutexLocker>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace taxi {

// The WebSocket channel's shared state adds the last binary frame, under the same mutex.
struct WebShared : WorkerShared
{
    QByteArray binary;
};

namespace {

class WebWorker final : public WorkerCore
{
public:
    WebWorker(std::shared_ptr<WebShared> shared, int cycleMs, SocketSettings settings)
        : WorkerCore(shared, cycleMs)
        , web_(std::move(shared))
        , settings_(std::move(settings))
    {
    }

protected:
    void setUp() override
    {
        socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        connect(socket_, &QWebSocket::connected, this, [this] {
            connectTimer_->stop();
            setConnected(true);
            if (wanted())
                writeOutput();
        });
        connect(socket_, &QWebSocket::disconnected, this, [this] { setConnected(false); });
        connect(socket_, &QWebSocket::textMessageReceived, this,
                [this](const QString &text) { appendIn(text); });
        connect(socket_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &frame) {
            {
                QMutexLocker lock(&web_->mutex);
                web_->binary = frame;
            }
            Q_EMIT activity();
        });

        connectTimer_ = new QTimer(this);
        connectTimer_->setSingleShot(true);
        connect(connectTimer_, &QTimer::timeout, this, [this] {
            if (socket_->state() != QAbstractSocket::ConnectedState)
                socket_->abort();
        });
    }

    void cycle() override
    {
        const QAbstractSocket::SocketState state = socket_->state();
        if (wanted() && state == QAbstractSocket::ConnectedState) {
            lastAttempt_.start();
            writeOutput();
        } else if (wanted()) {
            setConnected(false);
            if (state == QAbstractSocket::UnconnectedState && lastAttempt_.due(settings_.reconnectMs)) {
                lastAttempt_.start();
                if (!settings_.host.isEmpty() && settings_.port > 0 && settings_.port <= 65535)
                    startConnecting();
            }
        } else {
            setConnected(false);
            connectTimer_->stop();
            if (state == QAbstractSocket::ConnectedState)
                socket_->close();
            else if (state != QAbstractSocket::UnconnectedState && state != QAbstractSocket::ClosingState)
                socket_->abort();
        }
    }

    void tearDown() override
    {
        connectTimer_->stop();
        if (socket_->state() == QAbstractSocket::ConnectedState) {
            socket_->flush();
            socket_->close();
        }
        socket_->abort();
        setConnected(false);
        socket_->disconnect(this);
        delete socket_;
        socket_ = nullptr;
    }

private:
    void startConnecting()
    {
        QUrl url;
        url.setScheme(QStringLiteral("ws"));
        url.setHost(settings_.host);
        url.setPort(settings_.port);
        url.setPath(QStringLiteral("/"));
        socket_->open(url);
        connectTimer_->start(settings_.connectTimeoutMs);
    }

    // Every NUL-separated part is one frame; empty parts (and an empty queue) send nothing.
    void writeOutput()
    {
        const QString text = takeOut();
        if (text.isEmpty())
            return;
        const QStringList parts = text.split(QChar(u'\0'), Qt::SkipEmptyParts);
        for (const QString &part : parts)
            socket_->sendTextMessage(part);
        socket_->flush();
    }

    std::shared_ptr<WebShared> web_;
    const SocketSettings settings_;
    QWebSocket *socket_ = nullptr;
    QTimer *connectTimer_ = nullptr;
    Stopwatch lastAttempt_;
};

} // namespace

TSocketWEBThread::TSocketWEBThread(QObject *parent)
    : SocketChannelThread(std::make_shared<WebShared>(), parent)
    , web_(std::static_pointer_cast<WebShared>(shared()))
{
}

TSocketWEBThread::~TSocketWEBThread() = default;

QByteArray TSocketWEBThread::ReadBinary()
{
    QMutexLocker lock(&web_->mutex);
    return std::exchange(web_->binary, QByteArray());
}

std::unique_ptr<WorkerCore> TSocketWEBThread::createWorker()
{
    return std::make_unique<WebWorker>(web_, CycleInterval(), settings());
}

} // namespace taxi
