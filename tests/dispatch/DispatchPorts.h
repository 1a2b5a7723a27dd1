#pragma once

// Reads the ports a just-started dispatch server announces on its first line of output
// ("tcp=<port> http=<port>").

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace taxi::test {

inline bool ReadDispatchPorts(QProcess &process, int waitMs, quint16 &tcp, quint16 &http)
{
    static const QRegularExpression ports(QStringLiteral("^tcp=(\\d+) http=(\\d+)\\n"));
    QDeadlineTimer deadline(waitMs);
    QString out;
    while (!deadline.hasExpired() && !out.contains(u'\n') && process.state() == QProcess::Running) {
        if (process.waitForReadyRead(100))
            out += QString::fromUtf8(process.readAllStandardOutput());
    }
    const auto match = ports.match(out);
    if (!match.hasMatch())
        return false;
    tcp = quint16(match.captured(1).toUInt());
    http = quint16(match.captured(2).toUInt());
    return tcp > 0 && http > 0;
}

} // namespace taxi::test
