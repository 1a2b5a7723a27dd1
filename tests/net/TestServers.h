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

    bool listen(quint16 port = 0) { return server_.listen(QHostAddress::LocalHost, port); }
    void close()
    {
        server_.close();
        for (const QPointer<QTcpSocket> &s : std::as_const(clients_)) {
            if (s)
                s->abort();
        }
    }
    [[nodiscard]] quint16 port() const { return server_.serverPort(); }

    // Closes every new connection at once (to make a client reconnect).
    void setCloseOnAccept(bool close) { closeOnAccept_ = close; }

    [[nodiscard]] int accepted() const { return int(acceptTimes_.size()); }
    // Milliseconds since the server object was made, one per accepted connection.
    [[nodiscard]] const QList<qint64> &acceptTimes() const { return acceptTimes_; }
    [[nodiscard]] const QByteArray &received() const { return received_; }
    [[nodiscard]] QTcpSocket *last() const { return clients_.isEmpty() ? nullptr : clients_.last().data(); }
    [[nodiscard]] bool lastIsOpen() const
    {
        return last() && last()->state() == QAbstractSocket::ConnectedState;
    }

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
        clock_.start();
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                acceptTimes_.append(clock_.elapsed());
                if (closeOnAccept_) {
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                clients_.append(s);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { received_ += s->readAll(); });
            }
        });
    }

    QTcpServer server_;
    QElapsedTimer clock_;
    QList<QPointer<QTcpSocket>> clients_;
    QList<qint64> acceptTimes_;
    QByteArray received_;
    bool closeOnAccept_ = false;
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
    struct Route
    {
        int status = 200;
        QByteArray contentType = "text/plain; charset=utf-8";
        QByteArray body;
        Mode mode = Mode::Answer;
    };

    HttpServer()
    {
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { onRead(s); });
            }
        });
    }

    bool listen() { return server_.listen(QHostAddress::LocalHost, 0); }
    [[nodiscard]] QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    void route(const QByteArray &path, const Route &r) { routes_[path] = r; }

    // Request paths in arrival order, and the user agent of each.
    [[nodiscard]] const QList<QByteArray> &paths() const { return paths_; }
    [[nodiscard]] const QList<QByteArray> &userAgents() const { return agents_; }

private:
    void onRead(QTcpSocket *s)
    {
        QByteArray &buffer = pending_[s];
        buffer += s->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        pending_.remove(s);
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QByteArray path = requestLine.value(1);
        QByteArray agent;
        for (const QByteArray &line : lines) {
            if (line.toLower().startsWith("user-agent:"))
                agent = line.mid(11).trimmed();
        }
        paths_.append(path);
        agents_.append(agent);

        const Route r = routes_.value(path, Route{404, "text/plain", "no such path", Mode::Answer});
        if (r.mode == Mode::Silent)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) +
                          " X\r\nContent-Type: " + r.contentType + "\r\nConnection: close\r\n";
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

    QTcpServer server_;
    QMap<QByteArray, Route> routes_;
    QMap<QTcpSocket *, QByteArray> pending_;
    QList<QByteArray> paths_;
    QList<QByteArray> agents_;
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
