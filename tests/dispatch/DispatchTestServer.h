#pragma once

// The real taxi-dispatch binary on free loopback ports, and a client connection that collects
// the complete messages it receives; shared by the dispatch server's suites.

#include "DispatchPorts.h"
#include "core/TextHelpers.h"
#include "protocol/Framing.h"
#include "protocol/Login.h"
#include "protocol/Messages.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace taxi::testing {

using namespace Qt::StringLiterals;

inline const QString PassPhrase = u"proba-dispecerat-2024"_s;
inline const QString Phone = u"0740123456"_s;
inline constexpr int WaitMs = 10000;
// Lifts the message budget of logged-in connections, for tests of what lies behind it.
inline const QStringList Unmetered{u"--message-burst"_s, u"1000000"_s};

inline QString credential()
{
    return Md5Hex(PassPhrase);
}

// The server binary, started on ports 0 and stopped (bounded) when the object goes. It logs
// every message (--log-level debug) unless `extra` says otherwise.
class DispatchServer
{
public:
    DispatchServer() { m_log = m_dir.filePath(u"dispatch.log"_s); }
    ~DispatchServer() { stop(); }

    bool start(const QStringList &extra = {})
    {
        m_process.setStandardErrorFile(m_log);
        m_process.start(QStringLiteral(TAXI_DISPATCH_BIN),
                        QStringList{u"--tcp-port"_s, u"0"_s, u"--http-port"_s, u"0"_s, u"--pass-phrase"_s, PassPhrase,
                                    u"--short-name"_s, u"NUVO"_s, u"--log-level"_s, u"debug"_s} +
                            extra);
        if (!m_process.waitForStarted(WaitMs))
            return false;
        return test::ReadDispatchPorts(m_process, WaitMs, tcp, http);
    }

    // Writes a file (a fleet, say) into the server's folder and returns its path.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        return file.fileName();
    }

    void command(const QString &line) { m_process.write((line + u'\n').toUtf8()); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        command(u"quit"_s);
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    [[nodiscard]] bool running() const { return m_process.state() == QProcess::Running; }
    [[nodiscard]] qint64 logSize() const { return QFileInfo(m_log).size(); }
    // The server's log; `tail` > 0 keeps only its last characters (for failure messages).
    [[nodiscard]] QString log(qsizetype tail = 0) const
    {
        QFile file(m_log);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(file.readAll());
        return tail > 0 ? text.right(tail) : text;
    }
    // Resident memory of the server in kB (0 where it cannot be read).
    [[nodiscard]] qint64 residentKb() const
    {
        QFile status(u"/proc/"_s + QString::number(m_process.processId()) + u"/status"_s);
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        static const QRegularExpression rss(u"VmRSS:\\s+(\\d+)"_s);
        const auto match = rss.match(QString::fromLatin1(status.readAll()));
        return match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }

    QProcess &process() { return m_process; }
    quint16 tcp = 0;
    quint16 http = 0;

private:
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
};

// A client connection that collects the complete messages it receives.
class DispatchPeer
{
public:
    bool connectTo(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            if (!reading)
                return;
            const QStringList received = splitter.feed(decoder(socket.readAll()));
            pieces += received;
            all += received;
        });
        socket.connectToHost(u"127.0.0.1"_s, port);
        return socket.waitForConnected(WaitMs);
    }

    void send(const QString &text)
    {
        socket.write(text.toUtf8());
        socket.flush();
    }

    // Waits for the first unconsumed message of that kind and consumes it.
    QString waitFor(InboundKind kind, int timeoutMs = WaitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (ClassifyInbound(pieces.at(i)) == kind)
                    return pieces.takeAt(i);
            }
            if (deadline.hasExpired())
                return {};
            QTest::qWait(5);
        }
    }

    bool waitClosed(int timeoutMs = WaitMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
            QTest::qWait(5);
        return socket.state() == QAbstractSocket::UnconnectedState;
    }

    // Identifies and answers the challenge; true when the server accepted the login and proved
    // that it knows the same pass phrase.
    bool login(const QString &hardwareKey, const QString &pass = PassPhrase)
    {
        identify(hardwareKey);
        return answerChallenge(hardwareKey, pass) && loginAccepted(hardwareKey);
    }

    // The steps of login(), for many peers to take each step together.
    void identify(const QString &hardwareKey)
    {
        send(msg::CodAutentificare(Phone, hardwareKey, MapKeysDigest({}, {}, {}), u"1"_s));
    }
    bool answerChallenge(const QString &hardwareKey, const QString &pass = PassPhrase)
    {
        challenge = TagField(1, waitFor(InboundKind::Autentificare));
        if (challenge.isEmpty())
            return false;
        send(msg::Autentificare(hardwareKey, LoginHash(Md5Hex(pass), Phone, hardwareKey, challenge), Phone, u"0"_s,
                                u"RO"_s, u"0"_s));
        return true;
    }
    bool loginAccepted(const QString &hardwareKey)
    {
        const QString accepted = waitFor(InboundKind::AcceptareAutentificare, 3000);
        return !accepted.isEmpty() && TagField(1, accepted) == ServerProof(credential(), hardwareKey, challenge);
    }

    QTcpSocket socket;
    MessageSplitter splitter;
    QStringDecoder decoder{QStringDecoder::Utf8};
    QStringList pieces;  // received and not consumed yet
    QStringList all;     // everything received, in order
    QString challenge;   // of the login under way
    bool reading = true; // false: the peer stops reading (its data pile up in the socket)
};

} // namespace taxi::testing
