#include "EventLog.h"

#include <QDateTime>

#include <cstdio>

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

void LogLine(const QString &peer, const char16_t *mark, const QString &text)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz")) + u' ' +
                         peer + u' ' + QString::fromUtf16(mark) + u' ' + EscapeForLog(text) + u'\n';
    const QByteArray bytes = line.toUtf8();
    // One write per line keeps lines whole when several processes share the stream.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace taxi::dispatch
