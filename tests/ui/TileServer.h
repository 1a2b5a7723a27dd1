/*
 * Serves map tiles over raw HTTP on a loopback port picked by the system. Each accepted socket is
 * tracked through a QPointer, so sockets deleted after a disconnect read as null. OnRead joins
 * incoming bytes in a buffer kept per socket and handles every complete request header found
 * there. For each request it records the path and any User-Agent value, then either writes a PNG
 * for the zoom level or, while holding, writes nothing and leaves the socket open.
 */
#pragma once

// A loopback tile server for the map tests: answers GET /<z>/<x>/<y>.png with a 256 x 256 PNG
// of one colour per zoom level, or holds requests unanswered to test time-outs and limits.

#include <QBuffer>
#include <QByteArrayList>
#include <QColor>
#include <QHostAddress>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace taxi::test {

class TileServer
{
public:
    TileServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // Several connections can be pending when one signal fires, so the loop drains them
            // all.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                m_sockets.push_back(s);
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { OnRead(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

    bool Listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    [[nodiscard]] quint16 Port() const { return m_server.serverPort(); }
    [[nodiscard]] QString UrlTemplate() const
    {
        return QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(m_server.serverPort());
    }

    // While holding, requests are recorded but never answered.
    void SetHold(bool hold) { m_hold = hold; }
    [[nodiscard]] const QByteArrayList &Paths() const { return m_paths; }
    [[nodiscard]] const QByteArrayList &UserAgents() const { return m_agents; }
    // Connections that are still open.
    [[nodiscard]] int OpenConnections() const
    {
        int n = 0;
        for (const QPointer<QTcpSocket> &s : m_sockets)
            n += (s && s->state() == QAbstractSocket::ConnectedState) ? 1 : 0;
        return n;
    }

    // Hue goes up by 40 per zoom level. For example, zoom 3 gives hue 120, and zoom 9 wraps to 0,
    // the same as zoom 0.
    static QColor ColourOf(int zoom) { return QColor::fromHsv((zoom * 40) % 360, 200, 200); }
    static QByteArray Png(const QColor &colour)
    {
        QImage image(256, 256, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private:
    void OnRead(QTcpSocket *s)
    {
        // Headers can arrive over several reads; the bytes after the last blank line stay here
        // until the next read.
        QByteArray &pending = m_buffers[s];
        pending += s->readAll();
        int end;
        // Each blank line ends one GET header, and no body is read. This lets pipelined requests
        // in one read each get an answer.
        while ((end = int(pending.indexOf("\r\n\r\n"))) >= 0) {
            const QByteArray head = pending.left(end);
            pending.remove(0, end + 4);
            const QByteArrayList lines = head.split('\n');
            // For "GET /3/4/5.png HTTP/1.1" the second word is "/3/4/5.png".
            const QByteArray path = lines.value(0).split(' ').value(1);
            m_paths.push_back(path);
            for (const QByteArray &line : lines) {
                // The match ignores case. mid(11) skips "user-agent:", and trimmed() removes the
                // '\r' that splitting on '\n' leaves behind.
                if (line.toLower().startsWith("user-agent:"))
                    m_agents.push_back(line.mid(11).trimmed());
            }
            if (m_hold)
                continue;
            // "/3/4/5.png" splits into "", "3", "4", "5.png", so the zoom is 3. A non-numeric part
            // gives 0.
            const int zoom = path.split('/').value(1).toInt();
            const QByteArray body = Png(ColourOf(zoom));
            s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=86400\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        }
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QByteArrayList m_paths;
    QByteArrayList m_agents;
    bool m_hold = false;
};

} // namespace taxi::test
