/*
 * Puts connection limits under QAbstractHttpServer by supplying its own QTcpServer.
 * TcpServer::incomingConnection counts open sockets, closes those over maxConnections, attaches an
 * idle timer and a per-connection byte counter, then queues the socket for the HTTP server. listen
 * creates that TcpServer with a copy of the current limits, so setLimits must be called before
 * listen. respond writes a complete HTTP/1.1 answer as one write and is static so it can be called
 * later from timers.
 */
#include "GuardedHttpServer.h"

#include <QHttpServerRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace taxi::city {

// Hands every accepted socket to the HTTP server with its guards attached.
class GuardedHttpServer::TcpServer : public QTcpServer
{
public:
    TcpServer(const Limits &limits, QObject *parent)
        : QTcpServer(parent)
        , m_limits(limits)
    {
    }

    // Sockets accepted and not yet destroyed; openConnections reads it.
    int open = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // A socket over the limit is never counted: it is aborted and deleted without touching
        // open.
        if (open >= m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        ++open;
        // Decrementing on destroyed rather than on disconnected keeps the count right for aborted
        // sockets too.
        connect(socket, &QObject::destroyed, this, [this] { --open; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

        // The timer is a child of the socket and dies with it; a timeout aborts without an answer.
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start(m_limits.idleTimeoutMs);

        // Bytes received since the last answer; connected before the HTTP server's own
        // handler, so an oversized request is dropped before it is parsed any further.
        auto received = std::make_shared<qint64>(0);
        // refused is shared only by this connection's lambda; once set, every later read is
        // drained and ignored.
        auto refused = std::make_shared<bool>(false);
        const qint64 maxBytes = m_limits.maxRequestBytes;
        connect(socket, &QTcpSocket::readyRead, socket, [socket, received, refused, maxBytes] {
            if (*refused) {
                socket->readAll();
                return;
            }
            *received += socket->bytesAvailable();
            if (*received > maxBytes) {
                *refused = true;
                socket->readAll();
                // The 431 closes the connection, so the peer cannot keep sending on it.
                GuardedHttpServer::respond(socket, 431, QByteArrayLiteral("text/plain; charset=utf-8"),
                                           QByteArrayLiteral("request too large\n"), {}, true);
            }
        });
        // Each write ends an answer: the byte count for the next request starts at zero and the
        // idle timer restarts with its full interval.
        connect(socket, &QTcpSocket::bytesWritten, socket, [received, idle] {
            *received = 0;
            idle->start();
        });
        // Until this call the HTTP server does not see the socket, so all guards above are in
        // place before any request is parsed.
        addPendingConnection(socket);
    }

private:
    Limits m_limits;
};

GuardedHttpServer::GuardedHttpServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
}

GuardedHttpServer::~GuardedHttpServer() = default;

bool GuardedHttpServer::listen(const QHostAddress &address, quint16 port, QString *error)
{
    // The TcpServer copies m_limits here; later setLimits calls do not reach it.
    m_tcp = new TcpServer(m_limits, this);
    // Room for bursts of connections: with the default queue every 51st connect of a burst
    // waits a second for the client's SYN retry.
    m_tcp->setListenBacklogSize(1024);
    if (!m_tcp->listen(address, port)) {
        if (error)
            *error =
                u"cannot listen on " + address.toString() + u':' + QString::number(port) + u": " + m_tcp->errorString();
        // Resetting m_tcp keeps port() and openConnections() at 0 after a failed listen.
        delete m_tcp;
        m_tcp = nullptr;
        return false;
    }
    // bind hands the listening server to QAbstractHttpServer, which takes the queued sockets from
    // it.
    bind(m_tcp);
    return true;
}

quint16 GuardedHttpServer::port() const
{
    return m_tcp ? m_tcp->serverPort() : 0;
}

int GuardedHttpServer::openConnections() const
{
    return m_tcp ? m_tcp->open : 0;
}

QByteArray GuardedHttpServer::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    default:
        // Codes not listed still get a reason phrase, so the status line stays well-formed.
        return QByteArrayLiteral("Status");
    }
}

bool GuardedHttpServer::wantsClose(const QHttpServerRequest &request)
{
    // Both spellings are checked, and contains() also matches values such as "keep-alive, close".
    return request.value(QByteArrayLiteral("connection")).toLower().contains("close") ||
           request.value(QByteArrayLiteral("Connection")).toLower().contains("close");
}

void GuardedHttpServer::respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                                const Headers &headers, bool close)
{
    // Sockets that were aborted, closed or are disconnecting get nothing, which makes late answers
    // from the slow mode harmless.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    // Content-Length is always sent, 0 for an empty body, so keep-alive clients know where the
    // answer ends.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const auto &[key, value] : headers)
        head += key + ": " + value + "\r\n";
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    // Head and body go out in one write, which emits bytesWritten and restarts the idle timer.
    socket->write(head + body);
    if (close)
        socket->disconnectFromHost();
}

void GuardedHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A request that no handler takes gets an empty 404 and keeps the client's close wish.
    respond(socket, 404, QByteArrayLiteral("text/plain; charset=utf-8"), {}, {}, wantsClose(request));
}

} // namespace taxi::city
