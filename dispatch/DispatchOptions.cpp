/*
 * Turns the program's arguments into a DispatchOptions value. QCommandLineParser declares every
 * option, then each value is checked against its range in turn, and the first bad one ends the
 * parse with exit code 2 and a message. Help and version requests end it with output only and no
 * options. The seven limit options are declared and checked from one table of pointers to
 * DispatchOptions members, so their defaults and help texts follow a default-constructed
 * DispatchOptions. The same file holds small derived values of DispatchOptions: the credential,
 * times scaled by the speed and the thread count.
 */
#include "DispatchOptions.h"

#include "ControlConsole.h"

#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/TextHelpers.h"

#include <QCommandLineParser>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace taxi::dispatch {

using namespace Qt::StringLiterals;

namespace {

// Appended to the application description, so it appears near the top of --help; the full operator
// command list is added separately from ConsoleCommandsHelpText at the end of the help output.
const QString ControlHelp =
    QStringLiteral("\n"
                   "Control lines on standard input (one command per line; end of input is ignored):\n"
                   "  send HK TEXT   write TEXT as it is (for example ^C_PozitieGPS^E) to every logged-in\n"
                   "                 connection of device key HK; HK \"*\" means every logged-in connection\n"
                   "  drop HK        close the connections of device key HK (\"*\": every connection)\n"
                   "  quit           stop the server\n"
                   "\n"
                   "Standard output gets one line \"tcp=N http=N\" with the ports once both listen.\n"
                   "The log (standard error, or --log-file) gets one line per connection event, a summary\n"
                   "every minute and, with --log-level debug, one line per message received and sent.\n");

// The limits against misbehaving peers: each a time in seconds (1..86400), a number of messages
// or connections (1..1000000) or a rate per second (0.01..1000000). Their defaults are those of
// DispatchOptions.
struct LimitOption {
    // The option's name without leading dashes, as given to QCommandLineOption and used in the
    // error messages.
    QString name;
    QString help;
    // Exactly one of the three member pointers is set in each table entry; it picks the value's
    // kind, where its default comes from, its value name in the help and its range check.
    int DispatchOptions::*seconds = nullptr;
    int DispatchOptions::*count = nullptr;
    double DispatchOptions::*rate = nullptr;
};

// Upper bound shared by the count and rate limits.
constexpr int MaxLimit = 1000000;

// The table order is the order these options appear in --help, between the general options and the
// city options.
const std::array<LimitOption, 7> LimitOptions = {{
    {.name = u"message-rate"_s,
     .help = u"Messages per second a logged-in connection may send on average (a client sends a keep-alive every "
             u"30 s and a few messages around an order). A connection over its budget is not read until its next "
             u"message is due; messages read beyond the budget are dropped unanswered and counted in the log."_s,
     .rate = &DispatchOptions::messageRate},
    {.name = u"message-burst"_s,
     .help = u"Messages a logged-in connection may send at once, before the rate applies."_s,
     .count = &DispatchOptions::messageBurst},
    {.name = u"flood-timeout"_s,
     .help = u"Close a connection whose messages stay over the budget this many seconds without a pause of 1 s."_s,
     .seconds = &DispatchOptions::floodTimeoutSeconds},
    {.name = u"frame-timeout"_s,
     .help = u"Close a connection that holds part of a message this many seconds without completing a known one: "
             u"a message that never ends, or bytes that are no message (messages over 1 Mi characters are "
             u"dropped in any case)."_s,
     .seconds = &DispatchOptions::frameTimeoutSeconds},
    {.name = u"login-timeout"_s,
     .help = u"Close a connection that has not logged in this many seconds after connecting."_s,
     .seconds = &DispatchOptions::loginTimeoutSeconds},
    {.name = u"connect-rate"_s,
     .help = u"New connections per second one address may open on average; more are closed at once."_s,
     .rate = &DispatchOptions::connectRate},
    {.name = u"connect-burst"_s,
     .help = u"New connections one address may open at once, before the rate applies."_s,
     .count = &DispatchOptions::connectBurst},
}};

bool parsePort(const QString &text, quint16 &port)
{
    // Text that is no number becomes -1 and is refused; 0 passes and means any free port; on
    // failure the port is left as it was.
    const int value = IntOrDefault(text, -1);
    if (value < 0 || value > 65535)
        return false;
    port = quint16(value);
    return true;
}

// "64M", "500K", "1G" or a number of bytes; -1 when it is none of them.
qint64 parseSize(const QString &text)
{
    // Case and surrounding spaces do not matter: " 500k" becomes "500K", unit 1024, digits "500",
    // giving 512000 bytes.
    const QString t = text.trimmed().toUpper();
    qint64 unit = 1;
    QStringView digits(t);
    if (t.endsWith(u'K') || t.endsWith(u'M') || t.endsWith(u'G')) {
        unit = t.endsWith(u'K') ? 1024 : t.endsWith(u'M') ? 1024 * 1024 : 1024LL * 1024 * 1024;
        digits.chop(1);
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Bounding the value by 2^50 divided by the unit keeps value * unit at most 2^50, so the
    // product cannot overflow; a bare suffix such as "K" leaves no digits, fails toLongLong and
    // returns -1, as does a negative number.
    if (!ok || value < 0 || value > (qint64(1) << 50) / unit)
        return -1;
    return value * unit;
}

} // namespace

QString DispatchOptions::credential() const
{
    return Md5Hex(passPhrase);
}

int DispatchOptions::scaled(int ms) const
{
    // Divides a simulated time by the speed and rounds: at speed 2, 3000 ms becomes 1500 ms; at
    // speed 10000, 3 ms rounds to 0 and is raised to the minimum of 1 ms.
    return qMax(1, int(std::lround(ms / speed)));
}

int DispatchOptions::threads() const
{
    // An explicit thread count wins; otherwise the core count is clamped to
    // 1..MaxConnectionThreads, so a system reporting zero or fewer cores still gets one thread.
    if (connectionThreads > 0)
        return connectionThreads;
    return std::clamp(QThread::idealThreadCount(), 1, MaxConnectionThreads);
}

ParsedOptions ParseDispatchOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Dispatch server of one taxi brand: the message channel (logins, keep-alives, "
                       "car lists, orders driven by simulated cars, messages) and the HTTP address "
                       "look-up service.") +
        ControlHelp);
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();

    const QCommandLineOption tcpPort(QStringLiteral("tcp-port"),
                                     QStringLiteral("Port of the message channel (default 8811; 0: any free port)."),
                                     QStringLiteral("N"), QStringLiteral("8811"));
    const QCommandLineOption httpPort(QStringLiteral("http-port"),
                                      QStringLiteral("Port of the HTTP service (default 8080; 0: any free port)."),
                                      QStringLiteral("N"), QStringLiteral("8080"));
    const QCommandLineOption passPhrase(QStringLiteral("pass-phrase"),
                                        QStringLiteral("The brand's access pass phrase (required); clients "
                                                       "hold its MD5 as their credential."),
                                        QStringLiteral("TEXT"));
    const QCommandLineOption shortName(QStringLiteral("short-name"),
                                       QStringLiteral("Short brand tag, as in the clients' deployment (required)."),
                                       QStringLiteral("NAME"));
    const QCommandLineOption cars(QStringLiteral("cars"),
                                  QStringLiteral("Generate N cars (call signs 101, 102, ...) within about 3 km "
                                                 "of the centre, most of them free (default 20)."),
                                  QStringLiteral("N"));
    const QCommandLineOption fleet(QStringLiteral("fleet"),
                                   QStringLiteral("Read the fleet from FILE: one car per line "
                                                  "\"callsign,lat,lon,state\" (state 1 = free; states stay as "
                                                  "given); empty lines and lines starting with # are skipped."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption center(QStringLiteral("center"),
                                    QStringLiteral("Centre of the generated fleet (default 45.64265,25.58868)."),
                                    QStringLiteral("LAT,LON"));
    const QCommandLineOption bind(QStringLiteral("bind"),
                                  QStringLiteral("Address both services listen on (default 127.0.0.1)."),
                                  QStringLiteral("ADDR"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption assignKeys(QStringLiteral("assign-keys"),
                                        QStringLiteral("Also give a new device key, once per connection, to "
                                                       "devices that identify with a key of their own (devices "
                                                       "without a key always get one)."));
    const QCommandLineOption mapKeys(QStringLiteral("map-keys"),
                                     QStringLiteral("Push these three map-provider keys after each login."),
                                     QStringLiteral("K1,K2,K3"));
    const QCommandLineOption defaultMap(QStringLiteral("default-map"),
                                        QStringLiteral("Push this default map code after each login."),
                                        QStringLiteral("CODE"));
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   QStringLiteral("Run the simulated cars X times faster (default 1: a car is "
                                                  "announced after about 3 s, reports its position every 2 s "
                                                  "and an order lasts about 40 s)."),
                                   QStringLiteral("X"), QStringLiteral("1"));
    const QCommandLineOption idle(QStringLiteral("idle-timeout"),
                                  QStringLiteral("Close a connection that sent nothing for this many seconds "
                                                 "(default 90; clients send a keep-alive every 30 s)."),
                                  QStringLiteral("SECONDS"), QStringLiteral("90"));
    const QCommandLineOption citySeed(QStringLiteral("city-seed"),
                                      QStringLiteral("Put the cars on the streets of the demo city of this seed (the "
                                                     "one taxi-city --seed N serves): they drive along its streets, "
                                                     "an assigned car takes the fastest path to the pickup point, "
                                                     "and address look-ups answer from the city's addresses."),
                                      QStringLiteral("N"));
    const QCommandLineOption cityCenter(QStringLiteral("city-center"),
                                        QStringLiteral("Centre of the demo city, as given to taxi-city --center "
                                                       "(default 45.64265,25.58868)."),
                                        QStringLiteral("LAT,LON"));
    // The order of the addOptions calls sets the order of --help; the limit options are added in
    // between, after the idle timeout.
    parser.addOptions({tcpPort, httpPort, passPhrase, shortName, cars, fleet, center, bind, assignKeys, mapKeys,
                       defaultMap, speed, idle});
    // A default-constructed DispatchOptions supplies each limit's fallback, so the value shown in
    // the help and used when the option is absent is the struct's own default.
    const DispatchOptions defaults;
    // Pairs each table entry, whose address stays valid because the table is a namespace-scope
    // constant, with the option later used to read its value.
    std::vector<std::pair<const LimitOption *, QCommandLineOption>> limits;
    for (const LimitOption &limit : LimitOptions) {
        const QString fallback = limit.rate ? QString::number(defaults.*limit.rate)
                                            : QString::number(defaults.*(limit.seconds ? limit.seconds : limit.count));
        // Each help text gets " Default N." appended, and the value is named SECONDS for times, N
        // for counts and rates.
        limits.emplace_back(&limit, QCommandLineOption(limit.name, limit.help + u" Default " + fallback + u'.',
                                                       limit.seconds ? u"SECONDS"_s : u"N"_s, fallback));
        parser.addOption(limits.back().second);
    }
    parser.addOptions({citySeed, cityCenter});
    const QCommandLineOption threads(
        QStringLiteral("connection-threads"),
        QStringLiteral("Threads that serve the connections, each with its own event loop (default: one per "
                       "processor core, at most 4)."),
        QStringLiteral("N"));
    const QCommandLineOption logLevel(
        QStringLiteral("log-level"),
        QStringLiteral("info (default): connection and server events and a summary every minute; debug: also "
                       "every message received and sent."),
        QStringLiteral("LEVEL"), QStringLiteral("info"));
    const QCommandLineOption logFile(QStringLiteral("log-file"),
                                     QStringLiteral("Write the log to FILE instead of standard error, rotated at "
                                                    "--log-file-size (FILE.1, FILE.2, ...)."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption logFileSize(
        QStringLiteral("log-file-size"),
        QStringLiteral("Size at which the log file is rotated, in bytes or with K, M or G (default 64M)."),
        QStringLiteral("SIZE"), QStringLiteral("64M"));
    const QCommandLineOption logFiles(QStringLiteral("log-files"),
                                      QStringLiteral("Rotated log files kept besides the current one (default 4): "
                                                     "the log takes at most (N + 1) times --log-file-size."),
                                      QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption summary(QStringLiteral("summary-interval"),
                                     QStringLiteral("Seconds between two summary lines of the log (counts and "
                                                    "rates; default 60)."),
                                     QStringLiteral("SECONDS"), QStringLiteral("60"));
    parser.addOptions({threads, logLevel, logFile, logFileSize, logFiles, summary});

    ParsedOptions result;
    // Empties any options, sets exit code 2, prefixes the program name and points to --help; it
    // returns a copy of result so each check can end with return fail(...).
    auto fail = [&result](const QString &message) {
        result.options.reset();
        result.exitCode = 2;
        result.output = u"taxi-dispatch: " + message + u"\nTry --help.\n";
        return result;
    };

    // Fails on unknown options or options missing their value; errorText holds the parser's
    // explanation.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    if (parser.isSet(helpOption)) {
        // Help output is the parser's help followed by the full console command list; no options
        // are set, so the caller only prints.
        result.output = parser.helpText() + u'\n' + QStringView(ConsoleCommandsHelpText);
        return result;
    }
    if (parser.isSet(versionOption)) {
        result.output = QStringLiteral("taxi-dispatch " TAXI_APP_VERSION "\n");
        return result;
    }
    // The program takes no positional arguments; the first stray one is named in the message.
    if (!parser.positionalArguments().isEmpty())
        return fail(u"unexpected argument " + parser.positionalArguments().first());

    DispatchOptions o;
    if (!parsePort(parser.value(tcpPort), o.tcpPort))
        return fail(QStringLiteral("--tcp-port must be a number 0..65535"));
    if (!parsePort(parser.value(httpPort), o.httpPort))
        return fail(QStringLiteral("--http-port must be a number 0..65535"));

    o.passPhrase = parser.value(passPhrase);
    // An empty phrase is refused as well as a missing one, so "--pass-phrase=" does not pass.
    if (!parser.isSet(passPhrase) || o.passPhrase.isEmpty())
        return fail(QStringLiteral("--pass-phrase is required"));
    o.shortName = parser.value(shortName).trimmed();
    if (o.shortName.isEmpty())
        return fail(QStringLiteral("--short-name is required"));

    // The two fleet sources exclude each other; with neither, cars keeps the struct's value and
    // fleetFile becomes the empty string parser.value returns for an unset option.
    if (parser.isSet(cars) && parser.isSet(fleet))
        return fail(QStringLiteral("give either --cars or --fleet, not both"));
    if (parser.isSet(cars)) {
        // Unparsable text becomes -1 and is refused; 0 passes.
        o.cars = IntOrDefault(parser.value(cars), -1);
        if (o.cars < 0 || o.cars > 100000)
            return fail(QStringLiteral("--cars must be a number 0..100000"));
    }
    o.fleetFile = parser.value(fleet);

    if (parser.isSet(center)) {
        const QStringList parts = parser.value(center).split(u',');
        // Anything but exactly two comma-separated parts, or an unparsable part, yields
        // NoCoordinate, and the pair is then judged by IsValidPosition.
        const double lat = parts.size() == 2 ? FloatOrDefault(parts.at(0), NoCoordinate) : NoCoordinate;
        const double lon = parts.size() == 2 ? FloatOrDefault(parts.at(1), NoCoordinate) : NoCoordinate;
        if (!IsValidPosition(lat, lon))
            return fail(QStringLiteral("--center must be LAT,LON in decimal degrees"));
        o.centerLatitude = lat;
        o.centerLongitude = lon;
    }

    // setAddress accepts only literal IPv4 or IPv6 address text; host names are not resolved.
    if (!o.bind.setAddress(parser.value(bind)))
        return fail(u"--bind: not an IP address: " + parser.value(bind));
    o.assignKeys = parser.isSet(assignKeys);

    if (parser.isSet(mapKeys)) {
        // split keeps empty parts, so "a,,b" gives three keys with an empty middle one, while
        // "a,b" is refused.
        o.mapKeys = parser.value(mapKeys).split(u',');
        if (o.mapKeys.size() != 3)
            return fail(QStringLiteral("--map-keys needs exactly three keys K1,K2,K3"));
    }
    o.defaultMap = parser.value(defaultMap).trimmed();

    o.speed = FloatOrDefault(parser.value(speed), 0);
    // Written as a negated range so NaN, which fails every comparison, is refused too; unparsable
    // text becomes 0 and is refused as well.
    if (!(o.speed >= 0.01 && o.speed <= 10000))
        return fail(QStringLiteral("--speed must be a number 0.01..10000"));
    o.idleTimeoutSeconds = IntOrDefault(parser.value(idle), -1);
    if (o.idleTimeoutSeconds < 1 || o.idleTimeoutSeconds > 24 * 3600)
        return fail(QStringLiteral("--idle-timeout must be a number of seconds 1..86400"));
    // Each limit is read as a rate, a time or a count according to which member pointer is set;
    // unparsable text becomes 0 and fails every one of the three ranges, and rates use the negated
    // form so NaN is refused.
    for (const auto &[limit, option] : limits) {
        const QString value = parser.value(option);
        if (limit->rate) {
            o.*limit->rate = FloatOrDefault(value, 0);
            if (!(o.*limit->rate >= 0.01 && o.*limit->rate <= MaxLimit))
                return fail(u"--" + limit->name + u" must be a number 0.01..1000000");
        } else if (limit->seconds) {
            o.*limit->seconds = IntOrDefault(value, 0);
            if (o.*limit->seconds < 1 || o.*limit->seconds > 24 * 3600)
                return fail(u"--" + limit->name + u" must be a number of seconds 1..86400");
        } else {
            o.*limit->count = IntOrDefault(value, 0);
            if (o.*limit->count < 1 || o.*limit->count > MaxLimit)
                return fail(u"--" + limit->name + u" must be a number 1..1000000");
        }
    }

    if (parser.isSet(citySeed)) {
        bool ok = false;
        // toUInt rejects negative, non-numeric and too large text; seed 0 is valid, which is why
        // onCityStreets is set separately instead of testing the seed.
        o.citySeed = parser.value(citySeed).toUInt(&ok);
        if (!ok)
            return fail(QStringLiteral("--city-seed must be a whole number 0..4294967295"));
        o.onCityStreets = true;
    }
    if (parser.isSet(cityCenter)) {
        const QStringList parts = parser.value(cityCenter).split(u',');
        const double lat = parts.size() == 2 ? FloatOrDefault(parts.at(0), NoCoordinate) : NoCoordinate;
        const double lon = parts.size() == 2 ? FloatOrDefault(parts.at(1), NoCoordinate) : NoCoordinate;
        // Besides a valid position, the city centre must lie within 80 degrees of the equator.
        if (!IsValidPosition(lat, lon) || std::abs(lat) > 80)
            return fail(QStringLiteral("--city-center must be LAT,LON in decimal degrees"));
        o.cityLatitude = lat;
        o.cityLongitude = lon;
    }

    // When unset, connectionThreads keeps the struct's value and threads() picks a count from the
    // processor cores.
    if (parser.isSet(threads)) {
        o.connectionThreads = IntOrDefault(parser.value(threads), 0);
        if (o.connectionThreads < 1 || o.connectionThreads > 64)
            return fail(QStringLiteral("--connection-threads must be a number 1..64"));
    }
    // Trimmed and lowercased, so "DEBUG " is accepted.
    const QString level = parser.value(logLevel).trimmed().toLower();
    if (level != u"info" && level != u"debug")
        return fail(QStringLiteral("--log-level must be info or debug"));
    o.logMessages = level == u"debug";
    o.logFile = parser.value(logFile);
    o.logFileBytes = parseSize(parser.value(logFileSize));
    // Text parseSize cannot read comes back as -1 and is caught by this same check; "4K", which is
    // 4096 bytes, is the smallest size accepted.
    if (o.logFileBytes < 4096)
        return fail(
            QStringLiteral("--log-file-size must be a size of at least 4K (bytes, or a number with K, M or G)"));
    o.logFilesKept = IntOrDefault(parser.value(logFiles), 0);
    if (o.logFilesKept < 1 || o.logFilesKept > 1000)
        return fail(QStringLiteral("--log-files must be a number 1..1000"));
    o.summarySeconds = IntOrDefault(parser.value(summary), 0);
    if (o.summarySeconds < 1 || o.summarySeconds > 24 * 3600)
        return fail(QStringLiteral("--summary-interval must be a number of seconds 1..86400"));

    // Options are set only after every check has passed, so a failed parse never carries a
    // half-filled value.
    result.options = o;
    return result;
}

} // namespace taxi::dispatch
