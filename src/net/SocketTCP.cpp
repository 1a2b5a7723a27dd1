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
        , m_settings(std::move(settings))
    {
    }

protected:
    void setUp() override
    {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, &TcpWorker::onConnected);
        connect(m_socket, &QTcpSocket::disconnected, this, &TcpWorker::onDisconnected);
        connect(m_socket, &QTcpSocket::readyRead, this, &TcpWorker::readInput);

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
            // While the link is up the retry clock restarts, so a lost link is retried one
            // reconnect interval after it was last seen working.
            m_lastAttempt.start();
            writeOutput();
            readInput();
        } else if (wanted()) {
            setConnected(false);
            // An attempt in progress (host look-up, connecting) is left to finish or time out.
            if (state == QAbstractSocket::UnconnectedState && m_lastAttempt.due(m_settings.reconnectMs)) {
                m_lastAttempt.start();
                if (!m_settings.host.isEmpty() && m_settings.port > 0 && m_settings.port <= 65535)
                    startConnecting();
            }
        } else {
            setConnected(false);
            m_connectTimer->stop();
            if (state != QAbstractSocket::UnconnectedState) {
                (void)m_socket->readAll();
                m_socket->abort();
            }
        }
    }

    int nextCycleMs() const override
    {
        const QAbstractSocket::SocketState state = m_socket->state();
        // Up and wanted: input wakes the worker through readyRead, output through wake().
        // Unwanted and closed: SetSendReceive wakes it. Otherwise (connecting, or down and
        // waiting for the next attempt) the cycle keeps its pace.
        if (wanted() ? state == QAbstractSocket::ConnectedState : state == QAbstractSocket::UnconnectedState)
            return -1;
        return cycleMs();
    }

    void tearDown() override
    {
        m_connectTimer->stop();
        if (m_socket->state() == QAbstractSocket::ConnectedState) {
            // Text already handed to the socket gets a bounded chance to leave.
            if (m_socket->bytesToWrite() > 0)
                m_socket->waitForBytesWritten(m_settings.readTimeoutMs);
            (void)m_socket->readAll();
            m_socket->disconnectFromHost();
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
        // Each connection starts a fresh decoder: a character cut by a dropped link must not
        // corrupt the first text of the next one.
        m_decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        m_socket->connectToHost(m_settings.host, static_cast<quint16>(m_settings.port), QIODevice::ReadWrite,
                                m_settings.ipv6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol);
        m_connectTimer->start(m_settings.connectTimeoutMs);
    }

    void onConnected()
    {
        m_connectTimer->stop();
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        setConnected(true);
        // Text queued before the link came up leaves now rather than at the next cycle.
        if (wanted())
            writeOutput();
    }

    void onDisconnected()
    {
        // Bytes that arrived just before the close still belong to the text stream.
        readInput();
        // The link was last seen working now: the next attempt comes one reconnect interval on.
        m_lastAttempt.start();
        setConnected(false);
    }

    void readInput()
    {
        // Unwanted input is left for the cycle to discard together with the connection.
        if (!wanted())
            return;
        const QByteArray bytes = m_socket->readAll();
        if (bytes.isEmpty())
            return;
        // The decoder keeps an incomplete multi-byte sequence until its remaining bytes arrive;
        // invalid bytes become replacement characters.
        appendIn(m_decoder.decode(bytes));
    }

    void writeOutput()
    {
        const QString text = takeOut();
        if (text.isEmpty())
            return;
        m_socket->write(text.toUtf8());
        m_socket->flush();
    }

    const SocketSettings m_settings;
    QTcpSocket *m_socket = nullptr;
    QTimer *m_connectTimer = nullptr;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
    Stopwatch m_lastAttempt;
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
