#include "HttpService.h"

#include "AddressBook.h"
#include "EventLog.h"
#include "protocol/Login.h"
#include "core/FixedFormats.h"
#include "core/Geo.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace taxi::dispatch {

namespace {

QByteArray reasonPhrase(int status)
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
    default:
        return QByteArrayLiteral("Error");
    }
}

// Query keys are matched without regard to case; values are percent-decoded.
QString queryValue(const QUrlQuery &query, QStringView key)
{
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (QStringView(item.first).compare(key, Qt::CaseInsensitive) == 0)
            return item.second;
    }
    return {};
}

QString peerOf(const QTcpSocket *socket)
{
    return socket->peerAddress().toString() + u':' + QString::number(socket->peerPort());
}

} // namespace

HttpReply AnswerHttpTarget(const QString &credential, const QByteArray &target)
{
    QByteArray path = target;
    QByteArray queryText;
    if (const qsizetype mark = target.indexOf('?'); mark >= 0) {
        path = target.left(mark);
        queryText = target.mid(mark + 1);
    }
    // Absolute form ("http://host:port/?...") as some clients send it to a proxy.
    if (path.startsWith("http://") || path.startsWith("https://")) {
        const qsizetype slash = path.indexOf('/', path.indexOf("//") + 2);
        path = slash < 0 ? QByteArray() : path.mid(slash);
    }
    HttpReply reply;
    reply.contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    const QUrlQuery query(QString::fromUtf8(queryText));
    if ((path != "/" && !path.isEmpty()) || queryValue(query, u"Command") != u"GetAddress") {
        reply.status = 404;
        return reply;
    }
    const QString code = queryValue(query, u"Code");
    if (code.isEmpty() ||
        queryValue(query, u"PwdCode").compare(AddressPwdCode(credential, code), Qt::CaseInsensitive) != 0) {
        reply.status = 403;
        return reply;
    }
    double lat = FloatOrDefault(queryValue(query, u"Lat"), NoCoordinate);
    double lon = FloatOrDefault(queryValue(query, u"Lon"), NoCoordinate);
    if (!IsValidPosition(lat, lon))
        lat = lon = NoCoordinate;
    reply.body = AddressRecord(AddressNear(lat, lon), lat, lon).toUtf8();
    return reply;
}

HttpService::HttpService(QString credential, QObject *parent)
    : QObject(parent)
    , m_credential(std::move(credential))
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpService::onNewConnection);
}

HttpService::~HttpService() = default;

bool HttpService::listen(const QHostAddress &address, quint16 port, QString *error)
{
    if (m_server->listen(address, port))
        return true;
    if (error)
        *error = u"HTTP service cannot listen on " + address.toString() + u':' + QString::number(port) + u": " +
                 m_server->errorString();
    return false;
}

quint16 HttpService::port() const
{
    return m_server->serverPort();
}

void HttpService::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_pending.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
        // A client that never completes its request is not waited for.
        QTimer::singleShot(RequestTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void HttpService::onReadyRead(QTcpSocket *socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    QByteArray &head = it.value();
    head += socket->read(MaxRequestHead + 1 - head.size());
    if (socket->bytesAvailable() > 0 || head.size() > MaxRequestHead) {
        m_pending.erase(it);
        respond(socket, {431, QByteArrayLiteral("text/plain; charset=utf-8"), {}},
                QStringLiteral("request head too large"));
        return;
    }
    qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0)
        end = head.indexOf("\n\n");
    if (end < 0)
        return;

    const qsizetype lineEnd = head.indexOf('\n');
    const QByteArray requestLine = head.left(lineEnd).trimmed();
    m_pending.erase(it);

    const QList<QByteArray> parts = requestLine.split(' ');
    HttpReply reply;
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/"))
        reply = {400, QByteArrayLiteral("text/plain; charset=utf-8"), {}};
    else if (parts.at(0) != "GET")
        reply = {405, QByteArrayLiteral("text/plain; charset=utf-8"), {}};
    else
        reply = AnswerHttpTarget(m_credential, parts.at(1));
    respond(socket, reply, QString::fromUtf8(requestLine));
}

void HttpService::respond(QTcpSocket *socket, const HttpReply &reply, const QString &what)
{
    LogLine(peerOf(socket), direction::Received, u"http " + what);
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) +
                          "\r\nContent-Type: " + reply.contentType +
                          "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                          "\r\nConnection: close\r\n\r\n" + reply.body;
    LogLine(peerOf(socket), direction::Sent,
            u"http " + QString::number(reply.status) + u' ' + QString::fromUtf8(reply.body));
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace taxi::dispatch
