#pragma once

// A server of the project (taxi-dispatch, taxi-city) run by a test on free loopback ports: its
// first line of output names the ports, its standard error is kept as its log, and taxi-dispatch
// takes commands on its standard input.

#include "core/DeploymentConfig.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace taxi::test {

// What taxi-dispatch prints first: "tcp=<port> http=<port>".
inline const QString DispatchPortsPattern = QStringLiteral("^tcp=(\\d+) http=(\\d+)");

// taxi-dispatch on free ports for one brand, its simulated cars `speed` times faster. It logs
// every message (--log-level debug): received() reads them from its log.
inline QStringList DispatchArguments(const QString &shortName, const QString &passPhrase, double speed,
                                     const QStringList &more = {})
{
    return QStringList{QStringLiteral("--tcp-port"),    QStringLiteral("0"),
                       QStringLiteral("--http-port"),   QStringLiteral("0"),
                       QStringLiteral("--pass-phrase"), passPhrase,
                       QStringLiteral("--short-name"),  shortName,
                       QStringLiteral("--cars"),        QStringLiteral("30"),
                       QStringLiteral("--speed"),       QString::number(speed),
                       QStringLiteral("--log-level"),   QStringLiteral("debug")} +
           more;
}

// Every map service (tiles, geocoders, routes, IP position) at a taxi-city on `port`.
inline void PointServicesAtCity(ServiceConfig &s, int port)
{
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    s.photon = base + QStringLiteral("/photon/");
    s.nominatim = base + QStringLiteral("/nominatim/");
    s.osrmNearest = base + QStringLiteral("/osrm/");
    s.arcGis = base + QStringLiteral("/arcgis/");
    s.osrmRoute = base + QStringLiteral("/osrm/");
    s.yours = base + QStringLiteral("/yours/");
    s.ipApi = base + QStringLiteral("/json");
    s.tilesOsm = base + QStringLiteral("/tiles/{z}/{x}/{y}.png");
}

class ServerProcess
{
public:
    // How the server is ended: taxi-dispatch reads "quit"; taxi-city is killed.
    enum class Ending { Quit, Kill };

    explicit ServerProcess(Ending ending = Ending::Quit)
        : m_ending(ending)
    {
        m_log = m_dir.filePath(QStringLiteral("server.log"));
    }
    ~ServerProcess() { stop(); }
    Q_DISABLE_COPY_MOVE(ServerProcess)

    // Starts `program`; the first line it prints must match `pattern` (its ports).
    QRegularExpressionMatch start(const QString &program, const QStringList &arguments, const QString &pattern)
    {
        m_process.setStandardErrorFile(m_log, QIODevice::Append);
        m_process.start(program, arguments);
        QString out;
        if (m_process.waitForStarted(10000)) {
            QDeadlineTimer deadline(20000);
            while (!deadline.hasExpired() && !out.contains(u'\n') && m_process.state() == QProcess::Running) {
                if (m_process.waitForReadyRead(100))
                    out += QString::fromUtf8(m_process.readAllStandardOutput());
            }
        }
        return QRegularExpression(pattern).match(out);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (m_ending == Ending::Quit) {
            m_process.write("quit\n");
            if (m_process.waitForFinished(3000))
                return;
        }
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    [[nodiscard]] QString log() const
    {
        QFile file(m_log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Every message it received from a passenger ("<- " lines of its log at the debug level), in order.
    [[nodiscard]] QStringList received() const
    {
        QStringList lines;
        for (const QString &line : log().split(u'\n')) {
            if (const qsizetype at = line.indexOf(QLatin1String(" <- ^C_")); at >= 0)
                lines << line.mid(at + 4);
        }
        return lines;
    }
    // The messages of one kind ("ComandaAdresa" for "^C_ComandaAdresa[1]…").
    [[nodiscard]] QStringList received(const QString &kind) const
    {
        QStringList found;
        for (const QString &message : received()) {
            if (message.startsWith(u"^C_" + kind + u'[') || message.startsWith(u"^C_" + kind + u'^'))
                found << message;
        }
        return found;
    }
    // A line on its standard input (taxi-dispatch's commands: announce, state, send, …).
    void command(const QString &line) { m_process.write((line + u'\n').toUtf8()); }

private:
    Ending m_ending;
    QTemporaryDir m_dir;
    QString m_log;
    QProcess m_process;
};

} // namespace taxi::test
