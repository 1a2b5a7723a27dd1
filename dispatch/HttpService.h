#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace taxi::dispatch {

struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The answer to one request line target ("/?Command=GetAddress&PwdCode=...&Code=...&Lat=..&Lon=..").
// GetAddress with PwdCode == MD5(credential + Code) answers 200 with the address record of the
// point; a wrong PwdCode gets 403 with an empty body; any other path or command 404.
[[nodiscard]] HttpReply AnswerHttpTarget(const QString &credential, const QByteArray &target);

// A minimal HTTP/1.1 server for the address look-up: GET only, one request per connection,
// request head bounded in size and time, closed after the response.
class HttpService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpService)

public:
    static constexpr qsizetype MaxRequestHead = 16 * 1024;
    static constexpr int RequestTimeoutMs = 10000;

    HttpService(QString credential, QObject *parent = nullptr);
    ~HttpService() override;

    [[nodiscard]] bool listen(const QHostAddress &address, quint16 port, QString *error);
    [[nodiscard]] quint16 port() const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const HttpReply &reply, const QString &what);

    QString m_credential;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, QByteArray> m_pending; // request head received so far
};

} // namespace taxi::dispatch
