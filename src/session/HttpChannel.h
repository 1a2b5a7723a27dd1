#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace taxi {

// What an HTTP request is for; its answer comes back with the same kind.
enum class HttpKind : int {
    DispatchAddress = 1, // the dispatch's own address look-up
    Photon = 2,
    Nominatim = 3,
    OsrmNearest = 4,
    ArcGis = 5,
    OsrmRoute = 6,
    YoursRoute = 7,
    IpPosition = 8,
};

// One answer of the HTTP channel.
struct HttpResult {
    int client = 0;
    HttpKind kind = HttpKind::DispatchAddress;
    QString context; // as given with the request
    QString body;    // empty when the request failed
    [[nodiscard]] bool ok() const { return !body.isEmpty(); }
};

// The channel's request descriptor: "[1]URL[2]kind[3]context[4]", ended by NUL. Tags, NUL
// and "^E" in the URL or the context are neutralised so that one request never spills into
// the next.
[[nodiscard]] QString HttpDescriptor(HttpKind kind, const QString &url, const QString &context);
// The result records the channel returns ("[1001]body[1002]kind[1003]context[1004]…" each
// ended by NUL) as typed results of dispatch `client`. Records of an unknown kind are dropped.
[[nodiscard]] QList<HttpResult> ParseHttpResults(int client, const QString &records);

} // namespace taxi

Q_DECLARE_METATYPE(taxi::HttpResult)
