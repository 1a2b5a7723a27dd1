#pragma once

// Small loopback servers for the network worker tests. They live on the test thread and run
// while a QTRY_* macro or QTest::qWait spins its event loop.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace taxi::test {

// Accepts TCP connections on 127.0.0.1, keeps them, collects what they send.
class LineServer
{
public:
    LineServer() { hookUp(); }

    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    void close()
    {
        m_server.close();
        for (const QPointer<QTcpSocket> &s : std::as_const(m_clients)) {
            if (s)
                s->abort();
        }
    }
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }

    // Closes every new connection at once (to make a client reconnect).
    void setCloseOnAccept(bool close) { m_closeOnAccept = close; }

    [[nodiscard]] int accepted() const { return int(m_acceptTimes.size()); }
    // Milliseconds since the server object was made, one per accepted connection.
    [[nodiscard]] const QList<qint64> &acceptTimes() const { return m_acceptTimes; }
    [[nodiscard]] const QByteArray &received() const { return m_received; }
    [[nodiscard]] QTcpSocket *last() const { return m_clients.isEmpty() ? nullptr : m_clients.last().data(); }
    [[nodiscard]] bool lastIsOpen() const { return last() && last()->state() == QAbstractSocket::ConnectedState; }

    void send(const QByteArray &bytes)
    {
        if (QTcpSocket *s = last()) {
            s->write(bytes);
            s->flush();
        }
    }

private:
    void hookUp()
    {
        m_clock.start();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_acceptTimes.append(m_clock.elapsed());
                if (m_closeOnAccept) {
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                m_clients.append(s);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { m_received += s->readAll(); });
            }
        });
    }

    QTcpServer m_server;
    QElapsedTimer m_clock;
    QList<QPointer<QTcpSocket>> m_clients;
    QList<qint64> m_acceptTimes;
    QByteArray m_received;
    bool m_closeOnAccept = false;
};

// A minimal HTTP/1.1 server: one request per connection, answers from a table of paths.
class HttpServer
{
public:
    enum class Mode {
        Answer,  // status, headers and body, then close
        Silent,  // accept, read, never answer
        Trickle, // headers promising a long body, then one byte every 100 ms
    };
    struct Route {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;
        Mode mode = Mode::Answer;
    };

    HttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
            }
        });
    }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    [[nodiscard]] QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void route(const QByteArray &path, const Route &r) { m_routes[path] = r; }

    // Request paths in arrival order, and the user agent of each.
    [[nodiscard]] const QList<QByteArray> &paths() const { return m_paths; }
    [[nodiscard]] const QList<QByteArray> &userAgents() const { return m_agents; }

private:
    void onRead(QTcpSocket *s)
    {
        QByteArray &buffer = m_pending[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        m_pending.remove(s);
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QByteArray path = requestLine.value(1);
        QByteArray agent;
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("user-agent:"))
                agent = line.mid(11).trimmed();
        }
        m_paths.append(path);
        m_agents.append(agent);

        const Route r = m_routes.value(path, Route{404, "text/plain", "no such path", Mode::Answer});
        if (r.mode == Mode::Silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: " + r.contentType +
                          "\r\nConnection: close\r\n";
        if (r.mode == Mode::Trickle) {
            s->write(head + "Content-Length: 1000000\r\n\r\n");
            auto *drip = new QTimer(s);
            QObject::connect(drip, &QTimer::timeout, s, [s] { s->write("x"); });
            drip->start(100);
            return;
        }
        s->write(head + "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n" + r.body);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QByteArray, Route> m_routes;
    QMap<QTcpSocket *, QByteArray> m_pending;
    QList<QByteArray> m_paths;
    QList<QByteArray> m_agents;
};

// A port on 127.0.0.1 that nothing listens on (free at the time of the call).
inline quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace taxi::test
