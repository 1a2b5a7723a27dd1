/*
 * Answers the address look-up over HTTP. AnswerHttpTarget turns a raw request target into a status
 * and a plain-text body, and HttpService, a GuardedHttpServer, sends every request to it.
 * handleRequest rebuilds the target from the request URL, refuses any method other than GET with
 * 405, and hands the reply to respond. respond logs the received request line and the sent status
 * and body under the peer's address before handing the reply to the base class. Each answer
 * depends only on the target, the credential and the optional city fixed at construction.
 */
#include "HttpService.h"

#include "AddressBook.h"
#include "EventLog.h"
#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "protocol/Login.h"

#include "ServiceFormats.h"

#include <QHttpServerRequest>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QUrlQuery>

namespace taxi::dispatch {

namespace {

// Query keys are matched without regard to case; values are percent-decoded.
QString queryValue(const QUrlQuery &query, QStringView key)
{
    // Every decoded item is scanned so that "command=GetAddress" matches as well as "Command".
    // With a repeated key the first occurrence wins.
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        if (QStringView(item.first).compare(key, Qt::CaseInsensitive) == 0)
            return item.second;
    }
    // A missing key and a key with an empty value both give an empty string here.
    return {};
}

QString peerOf(const QTcpSocket *socket)
{
    return socket->peerAddress().toString() + u':' + QString::number(socket->peerPort());
}

} // namespace

HttpReply AnswerHttpTarget(const QString &credential, const QByteArray &target, const city::CityModel *city)
{
    // The target is split at the first '?': "/?Command=GetAddress&Code=7" gives path "/" and query
    // "Command=GetAddress&Code=7". Without '?' the whole target is the path and the query stays
    // empty.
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
    // Only the root path, written as "/" or left empty, with Command=GetAddress is served.
    // Anything else gets 404 before the code is even checked.
    if ((path != "/" && !path.isEmpty()) || queryValue(query, u"Command") != u"GetAddress") {
        reply.status = 404;
        return reply;
    }
    const QString code = queryValue(query, u"Code");
    // An empty Code is refused outright. The expected PwdCode is compared ignoring case.
    if (code.isEmpty() ||
        queryValue(query, u"PwdCode").compare(AddressPwdCode(credential, code), Qt::CaseInsensitive) != 0) {
        reply.status = 403;
        return reply;
    }
    // Missing or unparsable coordinates become NoCoordinate. A pair outside the valid range is
    // replaced as a whole, so one good coordinate is never kept beside a bad one.
    double lat = FloatOrDefault(queryValue(query, u"Lat"), NoCoordinate);
    double lon = FloatOrDefault(queryValue(query, u"Lon"), NoCoordinate);
    if (!IsValidPosition(lat, lon))
        lat = lon = NoCoordinate;
    if (city)
        reply.body = city::formats::AddressRecord(*city, {lat, lon}).toUtf8();
    else
        reply.body = AddressRecord(AddressNear(lat, lon), lat, lon).toUtf8();
    return reply;
}

HttpService::HttpService(QString credential, const city::CityModel *city, QObject *parent)
    : GuardedHttpServer(parent)
    , m_credential(std::move(credential))
    , m_city(city)
{
    Limits limits;
    limits.maxRequestBytes = MaxRequestHead;
    limits.idleTimeoutMs = RequestTimeoutMs;
    setLimits(limits);
}

HttpService::~HttpService() = default;

bool HttpService::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The scheme and host are stripped, so AnswerHttpTarget gets an origin-form target such as
    // "/?Command=..." that is still percent-encoded.
    const QByteArray target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const QString what =
        QString::fromUtf8(QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(request.method())))
            .toUpper() +
        u' ' + QString::fromUtf8(target);
    // Every request is answered here and true is returned.
    if (request.method() != QHttpServerRequest::Method::Get)
        respond(socket, {405, QByteArrayLiteral("text/plain; charset=utf-8"), {}}, what);
    else
        respond(socket, AnswerHttpTarget(m_credential, target, m_city), what);
    return true;
}

void HttpService::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    respond(socket, {404, QByteArrayLiteral("text/plain; charset=utf-8"), {}},
            QString::fromUtf8(request.url().toEncoded()));
}

void HttpService::respond(QTcpSocket *socket, const HttpReply &reply, const QString &what)
{
    LogLine(peerOf(socket), direction::Received, u"http " + what);
    LogLine(peerOf(socket), direction::Sent,
            u"http " + QString::number(reply.status) + u' ' + QString::fromUtf8(reply.body));
    GuardedHttpServer::respond(socket, reply.status, reply.contentType, reply.body, {}, true);
}

} // namespace taxi::dispatch
