// The order flow's timings: the confirmed order on both dispatch sockets, an inbound state on
// the repainted window, and a dispatch killed and restarted during an order while numbered
// messages wait for it (lost, duplicated, reordered, time to the recovered order); and a
// dispatch flooding the order under way with states (5,000 a second): CPU, resident memory and
// the longest stretch the window's event loop was held, during and after the flood.
//
//   order-bench [orders=50] [cycles=50] [settle]
//   order-bench flood [seconds=15]

#include "../tests/session/FakeDispatch.h"
#include "BenchProcess.h"
#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "net/WorkerThread.h"
#include "orders/OrderComposer.h"
#include "ui/TaxiClient.h"
#include "ui/screens/map/MapScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace taxi;
using namespace taxi::test;

namespace {

// Checks the predicate once before building a loop, so a condition that already holds costs no
// event-loop pass. Otherwise a zero-interval timer re-checks it on every pass of a local event
// loop, and a single shot quits the loop after timeoutMs. The result is the predicate's final
// value, so a timeout returns false. A predicate that is always false makes this a pause that
// keeps events flowing.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(0);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Takes the samples by value so that sorting leaves the caller's list untouched.
void report(const char *what, QList<double> samples, const char *unit)
{
    if (samples.isEmpty()) {
        std::printf("%-44s no samples\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    // Picks the quantile by index floor(q × n), capped at n − 1. For n = 50 the median is element
    // 25 and p95 is element 47 (0.95 × 50 = 47.5), both counted after sorting.
    const auto at = [&samples](double q) {
        return samples.at(qMin(samples.size() - 1, qsizetype(q * double(samples.size()))));
    };
    std::printf("%-44s n=%lld  median=%.2f %s  p95=%.2f %s  max=%.2f %s\n", what, qint64(samples.size()), at(0.5), unit,
                at(0.95), unit, samples.last(), unit);
}

// Reads the resident set size from the Linux /proc status file. The value there is in kB, so
// dividing by 1024 gives MB: "VmRSS:   20480 kB" becomes 20.0. It returns 0 if the file cannot be
// opened or has no VmRSS line.
double ResidentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// A dispatch sends 5,000 order states a second for `seconds` during an order; the window must
// keep its turns and let the memory go once the flood ends.
void floodOrder(QApplication &app, ClientServices &services, FakeDispatch &serving, FakeDispatch &other, int seconds)
{
    orders::OrderMachine &machine = services.orders();
    int sounds = 0;
    // Counts the sound requests the machine raises while the flood runs; the count is printed at
    // the end.
    QObject::connect(&machine, &orders::OrderMachine::soundRequested, &app, [&sounds] { ++sounds; });
    // The event loop's longest gap: a 10 ms timer that should tick on time.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGap = 0;
    QTimer beat;
    // restart() returns the time since the previous tick and resets the clock. A tick that is due
    // after 10 ms but arrives after 250 ms shows the loop was blocked for about 250 ms.
    QObject::connect(&beat, &QTimer::timeout, &app, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    beat.start(10);
    const double cpu0 = bench::CpuSeconds();
    const double rss0 = ResidentMb();
    double rssPeak = rss0;
    // Written states cycle through these codes by their running count modulo 4.
    const QStringList codes = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("1")};
    QElapsedTimer clock;
    clock.start();
    qint64 written = 0;
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, &app, [&] {
        // Catch up to 5 states per millisecond since the start, in one write.
        const qint64 due = clock.elapsed() * 5;
        QByteArray chunk;
        for (; written < due; ++written)
            chunk +=
                msg::StareComanda(codes.at(int(written % codes.size())), QStringLiteral("17"), QStringLiteral("5 min"))
                    .toUtf8();
        serving.send(chunk);
        // Memory is sampled on every flood tick, so the peak is the largest value seen at those
        // moments.
        rssPeak = std::max(rssPeak, ResidentMb());
    });
    flood.start(5);
    bench::Idle(seconds * 1000);
    flood.stop();
    const double cpuFlood = bench::CpuSeconds() - cpu0;
    // The gap is captured before the drain, so the keep-alive wait is not counted as flood time.
    const qint64 gapDuringFlood = longestGap;
    // The other dispatch still gets its answer: a keep-alive round trip after the flood.
    QElapsedTimer drain;
    drain.start();
    // Counts the ACKs already received so that the wait below detects the new one.
    const qsizetype acks = other.receivedNamed(QStringLiteral("ACK")).size();
    services.session().NetClientSend(2, msg::Ack());
    // The time is taken even if the wait times out, so a value near 30000 ms means no ACK arrived.
    runUntil([&] { return other.receivedNamed(QStringLiteral("ACK")).size() > acks; }, 30000);
    const double roundTrip = double(drain.elapsed());
    // Ten quiet seconds after it.
    longestGap = 0;
    const double cpu1 = bench::CpuSeconds();
    bench::Idle(10000);
    const double cpuAfter = bench::CpuSeconds() - cpu1;
    // Percent of a core is 100 × CPU seconds / wall seconds. For the ten quiet seconds that
    // reduces to 10 × cpuAfter, so 0.3 s of CPU prints as 3 %.
    std::printf("flood: %lld states in %d s; CPU during %.1f %% of a core, in the 10 s after %.2f %%\n", written,
                seconds, 100 * cpuFlood / seconds, 10 * cpuAfter);
    std::printf("flood: resident memory %.0f MB before, %.0f MB peak, %.0f MB 10 s after\n", rss0, rssPeak,
                ResidentMb());
    std::printf("flood: longest event-loop stretch %lld ms during, %lld ms after; the other dispatch's message "
                "out after %.0f ms; sounds started %d; state %s\n",
                gapDuringFlood, longestGap, roundTrip, sounds, qPrintable(machine.orderState()));
}

} // namespace

int main(int argc, char *argv[])
{
    // Set before QApplication is built, so the window is drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // "flood" as the first argument selects flood mode, with its seconds in the second argument.
    // Otherwise the first argument is the order count. A non-numeric argument turns into 0, so
    // "order-bench x" runs no orders.
    const bool flood = argc > 1 && QString::fromLocal8Bit(argv[1]) == u"flood";
    const int floodSeconds = flood && argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 15;
    const int orderCount = argc > 1 && !flood ? QString::fromLocal8Bit(argv[1]).toInt() : 50;
    const int cycles = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50;
    const bool settle = argc > 3 && QString::fromLocal8Bit(argv[3]) == u"settle";

    const QString passPhrase = QStringLiteral("bench");
    // Both fakes and both configured dispatch credentials come from the same MD5 hex of one
    // passphrase, so the client can log in to either.
    FakeDispatch first(Md5Hex(passPhrase));
    FakeDispatch second(Md5Hex(passPhrase));
    // A bare loopback listener that serves as the configured probe host and port.
    QTcpServer probeTarget;
    if (!first.listen() || !second.listen() || !probeTarget.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    // Kept so that part 3 can listen again on the same port after stopping this dispatch.
    const quint16 firstPort = first.port();
    DeploymentConfig config = DeploymentConfig::compiledIn();
    for (int i = 0; i < 2; ++i) {
        DispatchConfig &d = config.dispatches[std::size_t(i)];
        d.host = QStringLiteral("127.0.0.1");
        d.tcpPort = (i == 0 ? first : second).port();
        d.httpPort = 0;
        d.credential = Md5Hex(passPhrase);
    }
    config.probeHost = QStringLiteral("127.0.0.1");
    config.probePort = probeTarget.serverPort();
    // Settings, the agreement flag and personal data are written into a temporary data directory
    // before ClientServices reads them.
    QTemporaryDir dir;
    const DataPaths paths = DataPaths::resolve(dir.path(), app::CityName);
    paths.create();
    AppSettings settings;
    settings.language = LanguageEnglish;
    SettingsStore(paths.cityDataDir).write(settings);
    SettingsStore(paths.cityDataDir).writeAgreement(true);
    PersonalStore(paths.cityDataDir).write({QStringLiteral("Bench User"), QStringLiteral("0722000000"), {}, {}});

    ClientServices services(config, paths);
    Timing timing;
    // Short reconnect and worker-restart intervals keep each recovery cycle in part 3 brief.
    timing.reconnectInterval = 200;
    timing.workerRestart = 200;
    services.session().setTiming(timing);
    TTaxiClient window(services);
    window.resize(480, 720);
    window.show();
    services.reloadPersonal();
    services.session().Connect(0);
    services.session().StartThread();
    int logins = 0;
    QObject::connect(&services.session(), &DispatchSession::loggedIn, &app, [&logins] { ++logins; });
    // Waits for two loggedIn signals and exits with status 1 if they do not arrive within 20 s.
    if (!runUntil([&] { return logins >= 2; }, 20000)) {
        std::fprintf(stderr, "the client did not log in to both dispatches\n");
        return 1;
    }

    orders::OrderMachine &machine = services.orders();
    orders::OrderSender sender;
    sender.hardwareKey = services.session().state().HardwareKey;
    const orders::OrderAddress address{QStringLiteral("Lunga"), QStringLiteral("5"), {}, {}, {}, {}};
    // The order body is composed once and reused for every order sent below.
    const msg::OrderFields body = orders::ComposeOrder(sender, address, 45.64, 25.58, QString(14, u'0'));
    if (flood) {
        machine.prepareOrder(45.64, 25.58);
        // In flood mode the order goes to dispatch 1 only. Car 17 is announced from it, and the
        // flood starts once the machine holds that car.
        machine.sendOrder(body, address, 45.64, 25.58, {1});
        runUntil([&] { return !first.receivedNamed(QStringLiteral("ComandaAdresa")).isEmpty(); }, 5000);
        first.send(msg::AnuntareTaxi(QStringLiteral("17"), QStringLiteral("5 min"), false));
        runUntil([&] { return machine.carId() == u"17"; }, 5000);
        floodOrder(app, services, first, second, floodSeconds);
        services.session().CloseApp();
        (void)StopAllWorkers(5000);
        return 0;
    }

    // 1. The confirmation's Yes to the order's bytes on both dispatch sockets.
    QList<double> toSockets;
    for (int n = 0; n < orderCount; ++n) {
        // The counts before each order let the wait detect that a new ComandaAdresa reached both
        // fakes.
        const qsizetype a = first.receivedNamed(QStringLiteral("ComandaAdresa")).size();
        const qsizetype b = second.receivedNamed(QStringLiteral("ComandaAdresa")).size();
        QElapsedTimer clock;
        clock.start();
        machine.prepareOrder(45.64, 25.58);
        machine.sendOrder(body, address, 45.64, 25.58, {1, 2});
        if (!runUntil(
                [&] {
                    return first.receivedNamed(QStringLiteral("ComandaAdresa")).size() > a &&
                           second.receivedNamed(QStringLiteral("ComandaAdresa")).size() > b;
                },
                5000))
            break;
        toSockets << double(clock.nsecsElapsed()) / 1e6;
        machine.cancelOrder();
        // A 20 ms pause with the event loop running, after the cancel and before the next order.
        runUntil([] { return false; }, 20);
    }
    report("Yes -> order bytes on both sockets", toSockets, "ms");

    // 2. An inbound state to the repainted button and information box.
    machine.prepareOrder(45.64, 25.58);
    machine.sendOrder(body, address, 45.64, 25.58, {1, 2});
    runUntil([] { return false; }, 100);
    machine.onCarAnnounced(1, msg::AnuntareTaxi(QStringLiteral("17"), QStringLiteral("5 min"), false));
    QList<double> repaint;
    const QStringList codes = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5")};
    for (int n = 0; n < 60; ++n) {
        QElapsedTimer clock;
        clock.start();
        // The states cycle through 1, 2 and 5. repaint() paints synchronously, so each sample
        // includes the paint itself.
        machine.onCarState(1, codes.at(n % codes.size()));
        window.mapScreen()->repaint();
        repaint << double(clock.nsecsElapsed()) / 1e6;
    }
    report("inbound state -> repainted button and info", repaint, "ms");

    // 3. The serving dispatch killed and restarted during the order; numbered messages are
    // written while it is down.
    machine.onCarState(1, QStringLiteral("1"));
    int sent = 0;
    QList<double> recovered;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        first.stop();
        // Waits up to 5 s for connection 1 to report it is down, then writes three numbered
        // messages, n0, n1, … through the messenger while it is down.
        runUntil([&] { return !services.session().state().TcpCon[1].Connected; }, 5000);
        for (int k = 0; k < 3; ++k)
            services.messenger().send(QStringLiteral("n%1").arg(sent++), false);
        const int before = logins;
        QElapsedTimer clock;
        // The recovery clock starts before the dispatch listens again. It runs until a new login
        // and the order shown again.
        clock.start();
        if (!first.listen(firstPort)) {
            std::fprintf(stderr, "cannot listen again on port %d\n", firstPort);
            return 1;
        }
        if (!runUntil([&] { return logins > before; }, 10000))
            break;
        // The dispatch answers the state question of the reconnected device: the order shows again.
        int shown = 0;
        // Counts infoChanged only during this cycle. The connection is dropped afterwards, so
        // handlers do not pile up over the cycles.
        const QMetaObject::Connection watch =
            QObject::connect(&machine, &orders::OrderMachine::infoChanged, &app, [&shown] { ++shown; });
        first.send(msg::StareComanda(QStringLiteral("1"), QStringLiteral("17"), QStringLiteral("5 min")));
        runUntil([&] { return shown > 0 && machine.orderState() == u"1" && machine.appMode() == 3; }, 5000);
        QObject::disconnect(watch);
        // Recorded even if the 5 s wait for the shown order timed out.
        recovered << double(clock.nsecsElapsed()) / 1e6;
        // With `settle`, the next kill waits until the messages written while it was down arrived;
        // without, the server may die while they are still in flight.
        if (settle)
            runUntil([&] { return first.receivedNamed(QStringLiteral("MesajDispecerat")).size() >= sent; }, 5000);
    }
    // A final wait for every numbered message before the messages are counted.
    runUntil([&] { return first.receivedNamed(QStringLiteral("MesajDispecerat")).size() >= sent; }, 5000);
    QStringList got;
    for (const QString &piece : first.receivedNamed(QStringLiteral("MesajDispecerat")))
        got << TagField(1, piece);
    int lost = 0;
    int reordered = 0;
    // A number never seen counts as lost. Duplicates are the received total minus the distinct
    // texts. A reorder is each adjacent pair whose number, read after the leading 'n', goes down:
    // n0, n2, n1 counts one.
    for (int k = 0; k < sent; ++k) {
        if (!got.contains(QStringLiteral("n%1").arg(k))) {
            ++lost;
        }
    }
    const int duplicated = int(got.size()) - int(QSet<QString>(got.begin(), got.end()).size());
    for (qsizetype k = 1; k < got.size(); ++k) {
        if (got.at(k).mid(1).toInt() < got.at(k - 1).mid(1).toInt())
            ++reordered;
    }
    std::printf("%-44s cycles=%lld  sent=%d  lost=%d  duplicated=%d  reordered=%d  order still held=%s\n",
                "dispatch restarted during the order", qint64(recovered.size()), sent, lost, duplicated, reordered,
                services.session().ExistaComandaActiva() == 1 ? "yes" : "no");
    report("server restart -> recovered order on screen", recovered, "ms");
    services.session().CloseApp();
    (void)StopAllWorkers(5000);
    return 0;
}
