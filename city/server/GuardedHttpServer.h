#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>

class QTcpSocket;

namespace taxi::city {

// An HTTP server on Qt's HTTP server library that stays well-behaved with hostile peers:
// at most `maxConnections` open connections (others are closed at once), a request larger
// than `maxRequestBytes` gets 431 and the connection is closed, and a connection that has
// waited `idleTimeoutMs` for a request or an answer is closed. Answers are written with
// `respond`, which also lets a subclass answer later or not at all.
class GuardedHttpServer : public QAbstractHttpServer
{
    Q_OBJECT

public:
    struct Limits {
        int maxConnections = 4096;
        qint64 maxRequestBytes = 64 * 1024;
        int idleTimeoutMs = 15000;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    explicit GuardedHttpServer(QObject *parent = nullptr);
    ~GuardedHttpServer() override;

    void setLimits(const Limits &limits) { m_limits = limits; }
    [[nodiscard]] const Limits &limits() const { return m_limits; }

    [[nodiscard]] bool listen(const QHostAddress &address, quint16 port, QString *error);
    [[nodiscard]] quint16 port() const;
    [[nodiscard]] int openConnections() const;

    // Writes a whole answer. With `close` the connection is closed once it is sent.
    static void respond(QTcpSocket *socket, int status, const QByteArray &contentType, const QByteArray &body,
                        const Headers &headers = {}, bool close = false);
    [[nodiscard]] static QByteArray reasonPhrase(int status);
    // True when the peer asked to close the connection after this request.
    [[nodiscard]] static bool wantsClose(const QHttpServerRequest &request);

protected:
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    class TcpServer;
    TcpServer *m_tcp = nullptr;
    Limits m_limits;
};

} // namespace taxi::city
