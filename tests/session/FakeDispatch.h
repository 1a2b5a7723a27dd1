/*
 * A local TCP server stands in for dispatch in client tests. Each accepted socket gets a Peer with
 * its own splitter and challenge. On readyRead, read() splits the bytes into pieces, records each
 * with an arrival tick and passes it to handle(), which answers by outbound kind according to the
 * public flags. The peer table owns the sockets: disconnection removes the entry and deletes the
 * socket later, and the destructor detaches and deletes whatever remains. Call listen() before the
 * client connects, and use port() for the port it bound.
 */
#pragma once

// A small scriptable dispatch server for the client's network tests: it logs the client in
// with a challenge, answers keep-alives (or not), records every message it receives and can
// send arbitrary text or drop its clients.

#include "core/TextHelpers.h"
#include "core/Ticks.h"
#include "protocol/Framing.h"
#include "protocol/Login.h"
#include "protocol/Messages.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

namespace taxi::test {

class FakeDispatch : public QObject
{
public:
    // The credential both checks the client's login hash and produces the server proof.
    explicit FakeDispatch(QString credential)
        : m_credential(std::move(credential))
    {
        connect(&m_server, &QTcpServer::newConnection, this, &FakeDispatch::accept);
    }

    // Keys are copied and the table emptied first, and each socket is detached before deletion.
    // Without that, a disconnected signal emitted during delete would run the lambda on a socket
    // being destroyed.
    ~FakeDispatch() override
    {
        const auto sockets = m_clients.keys();
        m_clients.clear();
        for (QTcpSocket *socket : sockets) {
            socket->disconnect(this);
            delete socket;
        }
    }
    Q_DISABLE_COPY_MOVE(FakeDispatch)

    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    // With listen(0) the system picks a free port, which this reports.
    [[nodiscard]] quint16 port() const { return m_server.serverPort(); }
    void stop()
    {
        m_server.close();
        dropClients();
    }
    void dropClients()
    {
        // keys() is a copy, so the disconnected lambda removing entries during abort() does not
        // disturb the loop.
        for (QTcpSocket *socket : m_clients.keys())
            socket->abort();
    }
    void send(const QByteArray &utf8)
    {
        for (QTcpSocket *socket : m_clients.keys())
            socket->write(utf8);
    }
    void send(const QString &text) { send(text.toUtf8()); }

    // Counts every connection ever accepted, while openClients counts only those still in the
    // table.
    [[nodiscard]] int connections() const { return m_connections; }
    [[nodiscard]] int openClients() const { return int(m_clients.size()); }
    [[nodiscard]] const QStringList &received() const { return m_received; }
    [[nodiscard]] QStringList receivedNamed(const QString &name) const
    {
        QStringList out;
        for (const QString &piece : m_received) {
            if (MessageName(piece) == name)
                out << piece;
        }
        return out;
    }
    void clearReceived() { m_received.clear(); }

    // Ticks at which each received message arrived (for latency measurement).
    [[nodiscard]] const QList<qint64> &receivedAt() const { return m_receivedAt; }

    bool answerAcks = true;
    bool acceptLogin = true; // false: send a wrong proof
    bool challenge = true;   // false: never send the challenge
    QString assignKey;       // non-empty: assign this device key on the first identification

private:
    void accept()
    {
        // Drains every pending connection, since one signal can cover several.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            m_clients.insert(socket, Peer{});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_clients.remove(socket);
                socket->deleteLater();
            });
        }
    }

    struct Peer {
        MessageSplitter framing;
        QString challenge;
        bool keyAssigned = false;
    };

    void read(QTcpSocket *socket)
    {
        auto it = m_clients.find(socket);
        if (it == m_clients.end())
            return;
        const QStringList pieces = it->framing.feed(QString::fromUtf8(socket->readAll()));
        for (const QString &piece : pieces) {
            m_received << piece;
            // Kept parallel to m_received, one tick per piece.
            m_receivedAt << Tick();
            // A handled piece may close the socket, which then leaves the table: never put
            // it back (operator[] would), or a deleted socket stays behind.
            const auto peer = m_clients.find(socket);
            if (peer == m_clients.end())
                return;
            handle(socket, *peer, piece);
        }
    }

    void handle(QTcpSocket *socket, Peer &peer, const QString &piece)
    {
        switch (ClassifyOutbound(piece)) {
        case OutboundKind::CodAutentificare:
            // Only the first identification on a connection gets the key, with no challenge, so
            // the client has to identify again to be challenged.
            if (!assignKey.isEmpty() && !peer.keyAssigned) {
                peer.keyAssigned = true;
                socket->write(msg::HardwareKey(assignKey).toUtf8());
                return;
            }
            if (challenge) {
                // Built from the connection count (third connection gives ch3), so each connection
                // gets a distinct challenge.
                peer.challenge = QStringLiteral("ch") + QString::number(m_connections);
                socket->write(msg::Challenge(peer.challenge).toUtf8());
            }
            break;
        case OutboundKind::Autentificare: {
            const QString hk = TagField(1, piece);
            const QString phone = TagField(3, piece);
            // Fields 1, 2 and 3 of the client's login answer carry the device key, the hash and
            // the phone.
            const bool right = TagField(2, piece) == LoginHash(m_credential, phone, hk, peer.challenge);
            const QString proof = acceptLogin && right ? ServerProof(m_credential, hk, peer.challenge)
                                                       : QStringLiteral("00000000000000000000000000000000");
            socket->write(msg::AcceptareAutentificare(proof).toUtf8());
            break;
        }
        case OutboundKind::Ack:
            if (answerAcks)
                socket->write(msg::AckReply().toUtf8());
            break;
        case OutboundKind::Deconectare:
            // The socket leaves the table only once its disconnected signal fires.
            socket->disconnectFromHost();
            break;
        default:
            break;
        }
    }

    QString m_credential;
    QTcpServer m_server;
    QHash<QTcpSocket *, Peer> m_clients;
    QStringList m_received;
    QList<qint64> m_receivedAt;
    int m_connections = 0;
};

} // namespace taxi::test
