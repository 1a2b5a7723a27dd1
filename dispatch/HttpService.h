#pragma once

#include "GuardedHttpServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace taxi::city {
class CityModel;
}

namespace taxi::dispatch {

struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The answer to one request line target ("/?Command=GetAddress&PwdCode=...&Code=...&Lat=..&Lon=..").
// GetAddress with PwdCode == MD5(credential + Code) answers 200 with the address record of the
// point; a wrong PwdCode gets 403 with an empty body; any other path or command 404. With a
// city the address is that city's nearest address and the record carries its point.
[[nodiscard]] HttpReply AnswerHttpTarget(const QString &credential, const QByteArray &target,
                                         const city::CityModel *city = nullptr);

// The HTTP service of the address look-up, on Qt's HTTP server: GET only, one request per
// connection (closed after the answer), requests bounded in size and time.
class HttpService : public city::GuardedHttpServer
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpService)

public:
    static constexpr qsizetype MaxRequestHead = 16 * 1024;
    static constexpr int RequestTimeoutMs = 10000;

    HttpService(QString credential, const city::CityModel *city, QObject *parent = nullptr);
    ~HttpService() override;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    void respond(QTcpSocket *socket, const HttpReply &reply, const QString &what);

    QString m_credential;
    const city::CityModel *m_city = nullptr;
};

} // namespace taxi::dispatch
