#include "EventLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace taxi::dispatch {

QString EscapeForLog(const QString &text)
{
    const qsizetype shown = qMin(text.size(), LogTextLimit);
    QString out;
    out.reserve(shown + 32);
    for (qsizetype i = 0; i < shown; ++i) {
        const QChar c = text.at(i);
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else if (c == u'\t')
            out += u"\\t";
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += u"\\x" + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        else
            out += c;
    }
    if (shown < text.size())
        out += u"... [" + QString::number(text.size()) + u" chars]";
    return out;
}

namespace {

// The log is written from the server's thread only.
QByteArray &buffer()
{
    static QByteArray bytes;
    return bytes;
}

bool &flushPlanned()
{
    static bool planned = false;
    return planned;
}

void writeBuffer()
{
    QByteArray &bytes = buffer();
    if (bytes.isEmpty())
        return;
    // Whole lines per write keep lines whole when several processes share the stream.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
    bytes.clear();
    if (bytes.capacity() > 4 * LogBufferBytes)
        bytes.squeeze();
}

} // namespace

void LogLine(const QString &peer, const char16_t *mark, const QString &text)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")) + u' ' +
                         peer + u' ' + QString::fromUtf16(mark) + u' ' + EscapeForLog(text) + u'\n';
    buffer() += line.toUtf8();
    QCoreApplication *app = QCoreApplication::instance();
    if (buffer().size() >= LogBufferBytes || !app || QThread::currentThread() != app->thread()) {
        writeBuffer();
        return;
    }
    if (!flushPlanned()) {
        flushPlanned() = true;
        static const bool atExit = std::atexit([] { writeBuffer(); }) == 0;
        Q_UNUSED(atExit);
        QMetaObject::invokeMethod(
            app,
            [] {
                flushPlanned() = false;
                writeBuffer();
            },
            Qt::QueuedConnection);
    }
}

void FlushLog()
{
    writeBuffer();
}

QString CountText(qint64 count)
{
    QString digits = QString::number(count < 0 ? quint64(0) - quint64(count) : quint64(count));
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return count < 0 ? u'-' + digits : digits;
}

} // namespace taxi::dispatch
