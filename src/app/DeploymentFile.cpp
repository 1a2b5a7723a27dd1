/*
 * Reads a deployment INI file over the configuration compiled into the client. keyTables binds
 * each known section and key to a setter that writes into one DeploymentConfig.
 * ParseDeploymentConfig matches every INI entry against those tables without regard to case and
 * runs the setter. Unknown sections, unknown keys and rejected values are reported as "file:line:
 * message" problems, and the built-in value stays. LoadDeploymentConfig falls back to the whole
 * built-in configuration when the file can't be opened or is over 1 MiB.
 */
#include "app/DeploymentFile.h"

#include "app/IniFile.h"
#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/TextHelpers.h"

#include <QFile>
#include <QUrl>

#include <functional>

namespace taxi {

namespace {

using Setter = std::function<bool(const QString &value)>; // false: bad value

// Accepts any text as given, untrimmed; Host and PositionSource trim before calling it.
bool setText(QString &target, const QString &value)
{
    target = value;
    return true;
}

// Trims, then accepts 0 to 65535, so 0 passes. For example " 8080 " sets 8080, while "70000" or
// "abc" return false and leave the target untouched.
bool setPort(int &target, const QString &value)
{
    bool ok = false;
    const int port = value.trimmed().toInt(&ok);
    if (!ok || port < 0 || port > 65535)
        return false;
    target = port;
    return true;
}

// NoCoordinate is both the parse-failure result and a rejected value. limit is 90 for latitude and
// 180 for longitude, both inclusive, so "-90" is accepted and "180.5" for longitude is not.
bool setCoordinate(double &target, const QString &value, double limit)
{
    const double parsed = FloatOrDefault(value, NoCoordinate);
    if (parsed == NoCoordinate || parsed < -limit || parsed > limit)
        return false;
    target = parsed;
    return true;
}

// Strict parsing, an http or https scheme and a non-empty host are all required.
bool isWebUrl(const QString &value)
{
    const QUrl url(value, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

// The stored base always ends in '/', with one appended if it was missing.
bool setBaseUrl(QString &target, const QString &value)
{
    QString url = value.trimmed();
    if (!isWebUrl(url))
        return false;
    if (!url.endsWith(u'/'))
        url += u'/';
    target = url;
    return true;
}

// Unlike a base URL, an endpoint is stored trimmed but with no '/' added.
bool setEndpointUrl(QString &target, const QString &value)
{
    if (!isWebUrl(value.trimmed()))
        return false;
    target = value.trimmed();
    return true;
}

// A template needs {z}, {x} and {y} together, or {q} alone. Each known placeholder is replaced by
// "0" only in a probe copy so that strict URL validation doesn't fail on the braces; the original
// template is what gets stored.
bool setTileTemplate(QString &target, const QString &value)
{
    const QString t = value.trimmed();
    const bool xyz = t.contains(u"{z}") && t.contains(u"{x}") && t.contains(u"{y}");
    if (!(xyz || t.contains(u"{q}")))
        return false;
    QString probe = t;
    for (const char *placeholder : {"{z}", "{x}", "{y}", "{q}", "{s}", "{key}", "{id}", "{code}"})
        probe.replace(QLatin1String(placeholder), QStringLiteral("0"));
    if (!isWebUrl(probe))
        return false;
    target = t;
    return true;
}

// One INI section and its keys, each with the setter that validates and stores its value.
struct KeyTable {
    QString section;
    QList<std::pair<QString, Setter>> keys;
};

// The setters hold references into config, so the tables are usable only while that config lives.
// The sections are Dispatch1 up to DispatchN for N = app::MaxDispatches, then Client and Services.
QList<KeyTable> keyTables(DeploymentConfig &config)
{
    QList<KeyTable> tables;
    for (int slot = 1; slot <= app::MaxDispatches; ++slot) {
        DispatchConfig &d = config.dispatches[std::size_t(slot - 1)];
        tables.append({QStringLiteral("Dispatch") + QString::number(slot),
                       {
                           {QStringLiteral("FullName"), [&d](const QString &v) { return setText(d.fullName, v); }},
                           {QStringLiteral("ShortName"), [&d](const QString &v) { return setText(d.shortName, v); }},
                           {QStringLiteral("Host"), [&d](const QString &v) { return setText(d.host, v.trimmed()); }},
                           {QStringLiteral("TcpPort"), [&d](const QString &v) { return setPort(d.tcpPort, v); }},
                           {QStringLiteral("HttpPort"), [&d](const QString &v) { return setPort(d.httpPort, v); }},
                           {QStringLiteral("PassPhrase"),
                            [&d](const QString &v) {
                                // Any text is accepted; only its Md5Hex digest is kept, never the
                                // pass phrase itself.
                                d.credential = Md5Hex(v);
                                return true;
                            }},
                           {QStringLiteral("Phone"), [&d](const QString &v) { return setText(d.phone, v); }},
                           {QStringLiteral("Email"), [&d](const QString &v) { return setText(d.email, v); }},
                       }});
    }
    tables.append(
        {QStringLiteral("Client"),
         {
             {QStringLiteral("HomeLatitude"),
              [&config](const QString &v) { return setCoordinate(config.homeLatitude, v, 90); }},
             {QStringLiteral("HomeLongitude"),
              [&config](const QString &v) { return setCoordinate(config.homeLongitude, v, 180); }},
             {QStringLiteral("ProbeHost"),
              [&config](const QString &v) { return !v.trimmed().isEmpty() && setText(config.probeHost, v.trimmed()); }},
             {QStringLiteral("ProbePort"),
              [&config](const QString &v) {
                  // Unlike the dispatch ports, the probe port rejects 0.
                  int port = 0;
                  if (!setPort(port, v) || port == 0)
                      return false;
                  config.probePort = port;
                  return true;
              }},
             {QStringLiteral("PositionSource"),
              [&config](const QString &v) { return setText(config.positionSource, v.trimmed()); }},
             {QStringLiteral("ContactUrl"),
              [&config](const QString &v) { return setEndpointUrl(config.contactUrl, v); }},
         }});
    ServiceConfig &s = config.services;
    tables.append(
        {QStringLiteral("Services"),
         {
             {QStringLiteral("Photon"), [&s](const QString &v) { return setBaseUrl(s.photon, v); }},
             {QStringLiteral("Nominatim"), [&s](const QString &v) { return setBaseUrl(s.nominatim, v); }},
             {QStringLiteral("OsrmNearest"), [&s](const QString &v) { return setBaseUrl(s.osrmNearest, v); }},
             {QStringLiteral("ArcGis"), [&s](const QString &v) { return setBaseUrl(s.arcGis, v); }},
             {QStringLiteral("OsrmRoute"), [&s](const QString &v) { return setBaseUrl(s.osrmRoute, v); }},
             {QStringLiteral("Yours"), [&s](const QString &v) { return setBaseUrl(s.yours, v); }},
             {QStringLiteral("IpApi"), [&s](const QString &v) { return setEndpointUrl(s.ipApi, v); }},
             {QStringLiteral("TilesOsm"), [&s](const QString &v) { return setTileTemplate(s.tilesOsm, v); }},
             {QStringLiteral("TilesHere"), [&s](const QString &v) { return setTileTemplate(s.tilesHere, v); }},
             {QStringLiteral("TilesBing"), [&s](const QString &v) { return setTileTemplate(s.tilesBing, v); }},
         }});
    return tables;
}

} // namespace

DeploymentConfig ParseDeploymentConfig(const QByteArray &content, const QString &fileName, QStringList *problems)
{
    // Starting from the compiled-in configuration means any key the file omits keeps its built-in
    // value.
    DeploymentConfig config = DeploymentConfig::compiledIn();
    const IniFile ini = IniFile::parse(content);
    auto report = [&](int line, const QString &message) {
        if (problems)
            problems->append(fileName + u':' + QString::number(line) + QStringLiteral(": ") + message);
    };
    // The INI reader's own problems are reported first, with the same file:line prefix.
    for (const IniFile::Problem &problem : ini.problems())
        report(problem.line, problem.message);

    // The tables are bound to this local config, which is returned at the end.
    const QList<KeyTable> tables = keyTables(config);
    for (const IniFile::Entry &entry : ini.entries()) {
        const KeyTable *table = nullptr;
        for (const KeyTable &candidate : tables) {
            if (candidate.section.compare(entry.section, Qt::CaseInsensitive) == 0)
                table = &candidate;
        }
        if (!table) {
            report(entry.line, QStringLiteral("key %1 in unknown section [%2]; ignored").arg(entry.key, entry.section));
            continue;
        }
        const Setter *setter = nullptr;
        for (const auto &[name, set] : table->keys) {
            if (name.compare(entry.key, Qt::CaseInsensitive) == 0)
                setter = &set;
        }
        if (!setter) {
            report(entry.line, QStringLiteral("unknown key %1 in [%2]; ignored").arg(entry.key, table->section));
            continue;
        }
        // Each setter assigns only after its checks pass, so a rejected value leaves the earlier
        // one in place. Entries are applied in the order entries() returns them, so a key repeated
        // there ends with its last accepted value.
        if (!(*setter)(entry.value)) {
            report(entry.line, QStringLiteral("bad value \"%1\" for key %2 in [%3]; the built-in value is kept")
                                   .arg(entry.value, entry.key, table->section));
        }
    }
    return config;
}

DeploymentConfig LoadDeploymentConfig(const QString &path, QStringList *problems)
{
    QFile file(path);
    // The size limit of 1 MiB is checked after the file is opened, from the size it reports.
    constexpr qint64 maxSize = 1024 * 1024;
    if (!file.open(QIODevice::ReadOnly)) {
        if (problems)
            problems->append(path + QStringLiteral(": cannot be read (") + file.errorString() +
                             QStringLiteral("); built-in configuration used"));
        return DeploymentConfig::compiledIn();
    }
    if (file.size() > maxSize) {
        if (problems)
            problems->append(path + QStringLiteral(": larger than 1 MiB; built-in configuration used"));
        return DeploymentConfig::compiledIn();
    }
    // The path serves as the file name in every problem message.
    return ParseDeploymentConfig(file.readAll(), path, problems);
}

} // namespace taxi
