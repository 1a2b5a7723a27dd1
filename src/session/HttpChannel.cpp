/*
 * Builds the text requests of each dispatch's HTTP channel and turns the records it returns into
 * typed results. Request appends a descriptor to the slot's outgoing buffer and wakes the
 * supervisors. The main loop later hands the incoming buffer to deliverHttpResults, which emits
 * one httpResult per well-formed record.
 */
#include "session/HttpChannel.h"

#include "session/DispatchSession.h"

#include "core/TextHelpers.h"

namespace taxi {

namespace {

constexpr QChar Nul(u'\0');

bool isKnownKind(int kind)
{
    // Only kinds 1 to 8 pass; other records are dropped.
    return kind >= int(HttpKind::DispatchAddress) && kind <= int(HttpKind::IpPosition);
}

QString neutralUrl(QString url)
{
    // NUL ends a record, so it cannot stay inside one.
    url.remove(Nul);
    return url.replace(u'[', QLatin1String("%5B")).replace(u']', QLatin1String("%5D"));
}

QString neutralContext(QString context)
{
    context.remove(Nul);
    // For example, "a[2]b" becomes "a(2)b", so the context never carries a tag.
    return context.replace(u'[', u'(').replace(u']', u')');
}

} // namespace

QString HttpDescriptor(HttpKind kind, const QString &url, const QString &context)
{
    return u"[1]" + neutralUrl(url) + u"[2]" + QString::number(int(kind)) + u"[3]" + neutralContext(context) + u"[4]" +
           QString(Nul);
}

QList<HttpResult> ParseHttpResults(int client, const QString &records)
{
    QList<HttpResult> results;
    for (const QString &record : records.split(Nul, Qt::SkipEmptyParts)) {
        // The body comes first and may hold anything; the fields after it are the request's own.
        const qsizetype bodyStart = record.indexOf(QLatin1String("[1001]"));
        // The last "[1002]" is used, so a body that itself holds "[1002]" stays whole.
        const qsizetype bodyEnd = record.lastIndexOf(QLatin1String("[1002]"));
        if (bodyStart < 0 || bodyEnd < bodyStart)
            continue;
        const QString tail = record.mid(bodyEnd);
        bool numeric = false;
        const int kind = TagField(1002, tail).toInt(&numeric);
        if (!numeric || !isKnownKind(kind))
            continue;
        HttpResult result;
        result.client = client;
        result.kind = HttpKind(kind);
        result.context = TagField(1003, tail);
        // 6 is the length of "[1001]": for "[1001]ok[1002]3", bodyStart is 0 and bodyEnd is 8, so
        // the body is "ok".
        result.body = record.mid(bodyStart + 6, bodyEnd - bodyStart - 6);
        results << result;
    }
    return results;
}

bool DispatchSession::Request(int client, HttpKind kind, const QString &url, const QString &context)
{
    // Returns false and queues nothing for a bad slot or while the personal data is invalid.
    if (!SessionState::isSlot(client) || !m_state.NetworkEnabled)
        return false;
    THTTPCon &con = m_state.HttpCon[std::size_t(client)];
    if (!con.Valid || !con.Activ)
        return false;
    con.BufferOut += HttpDescriptor(kind, url, context);
    wakeSupervisors();
    return true;
}

void DispatchSession::deliverHttpResults(int client, const QString &results)
{
    for (const HttpResult &result : ParseHttpResults(client, results))
        Q_EMIT httpResult(result);
}

} // namespace taxi
