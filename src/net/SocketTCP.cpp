#include "net/SocketTCP.h"

#include "net/WorkerCore.h"

#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

namespace taxi {

namespace {

class TcpWorker final : public WorkerCore
{
public:
    TcpWorker(std::shared_ptr<WorkerShared> shared, int cycleMs, SocketSettings settings)
        : WorkerCore(std::move(shared), cycleMs)
        , settings_(std::move(settings))
    {
    }

protected:
    void setUp() override
    {
        socket_ = new QTcpSocket(this);
        connect(socket_, &QTcpSocket::connected, this, &TcpWorker::onConnected);
        connect(socket_, &QTcpSocket::disconnected, this, &TcpWorker::onDisconnected);
        connect(socket_, &QTcpSocket::readyRead, this, &TcpWorker::readInput);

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
            // While the link is up the retry clock restarts, so a lost link is retried one
            // reconnect interval after it was last seen working.
            lastAttempt_.start();
            writeOutput();
            readInput();
        } else if (wanted()) {
            setConnected(false);
            // An attempt in progress (host look-up, connecting) is left to finish or time out.
            if (state == QAbstractSocket::UnconnectedState && lastAttempt_.due(settings_.reconnectMs)) {
                lastAttempt_.start();
                if (!settings_.host.isEmpty() && settings_.port > 0 && settings_.port <= 65535)
                    startConnecting();
            }
        } else {
            setConnected(false);
            connectTimer_->stop();
            if (state != QAbstractSocket::UnconnectedState) {
                (void)socket_->readAll();
                socket_->abort();
            }
        }
    }

    void tearDown() override
    {
        connectTimer_->stop();
        if (socket_->state() == QAbstractSocket::ConnectedState) {
            // Text already handed to the socket gets a bounded chance to leave.
            if (socket_->bytesToWrite() > 0)
                socket_->waitForBytesWritten(settings_.readTimeoutMs);
            (void)socket_->readAll();
            socket_->disconnectFromHost();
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
        // Each connection starts a fresh decoder: a character cut by a dropped link must not
        // corrupt the first text of the next one.
        decoder_ = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        socket_->connectToHost(settings_.host, static_cast<quint16>(settings_.port), QIODevice::ReadWrite,
                               settings_.ipv6 ? QAbstractSocket::IPv6Protocol
                                              : QAbstractSocket::IPv4Protocol);
        connectTimer_->start(settings_.connectTimeoutMs);
    }

    void onConnected()
    {
        connectTimer_->stop();
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        setConnected(true);
        // Text queued before the link came up leaves now rather than at the next cycle.
        if (wanted())
            writeOutput();
    }

    void onDisconnected()
    {
        // Bytes that arrived just before the close still belong to the text stream.
        readInput();
        setConnected(false);
    }

    void readInput()
    {
        // Unwanted input is left for the cycle to discard together with the connection.
        if (!wanted())
            return;
        const QByteArray bytes = socket_->readAll();
        if (bytes.isEmpty())
            return;
        // The decoder keeps an incomplete multi-byte sequence until its remaining bytes arrive;
        // invalid bytes become replacement characters.
        appendIn(decoder_.decode(bytes));
    }

    void writeOutput()
    {
        const QString text = takeOut();
        if (text.isEmpty())
            return;
        socket_->write(text.toUtf8());
        socket_->flush();
    }

    const SocketSettings settings_;
    QTcpSocket *socket_ = nullptr;
    QTimer *connectTimer_ = nullptr;
    QStringDecoder decoder_{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    Stopwatch lastAttempt_;
};

} // namespace

TSocketTCPThread::TSocketTCPThread(QObject *parent)
    : SocketChannelThread(std::make_shared<WorkerShared>(), parent)
{
}

TSocketTCPThread::~TSocketTCPThread() = default;

std::unique_ptr<WorkerCore> TSocketTCPThread::createWorker()
{
    return std::make_unique<TcpWorker>(shared(), CycleInterval(), settings());
}

} // namespace taxi
