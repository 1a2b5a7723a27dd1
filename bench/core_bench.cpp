// Measures the connection core with its real workers and the default intervals:
//  - latency from a dispatch server's write to the message being handled by the client, and
//    from the client queueing a message to the server reading it (median and 95th percentile);
//  - CPU time of the process while idle with two connected dispatches.
// Usage: core-bench [messages=200] [idle-seconds=60]

#include "../tests/session/FakeDispatch.h"
#include "BenchProcess.h"

#include "net/WorkerThread.h"
#include "session/DispatchSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace taxi;
using namespace taxi::test;

namespace {

// Runs the event loop until `done` (checked every millisecond) or the time-out.
bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    // Checked once before any timer exists, so a condition already true returns at once.
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    // The poll timer and the time-out quit the same loop; the result comes from a final check, so
    // a condition that turns true just as the time-out fires still counts.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

void report(const char *what, QList<qint64> samples)
{
    if (samples.isEmpty()) {
        std::printf("%-28s no samples\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    // Index is the quantile times the count, truncated and capped at the last sample, e.g. 20
    // samples give index 10 at 0.5 and 19 at 0.95.
    const auto at = [&samples](double q) {
        return samples.at(qMin(samples.size() - 1, qsizetype(q * double(samples.size()))));
    };
    // The list arrives by value and is sorted here, so the last element is the maximum and the
    // caller's list keeps its order.
    std::printf("%-28s n=%lld  median=%lld ms  p95=%lld ms  max=%lld ms\n", what, qint64(samples.size()), at(0.5),
                at(0.95), samples.last());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // A non-numeric argument gives 0 from toInt(): no messages are sent, and for idle-seconds the
    // idle measurement is skipped.
    const int messages = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200;
    const int idleSeconds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 60;

    const QString passPhrase = QStringLiteral("bench");
    // Both fake servers are built with the same credential that each configured dispatch below
    // sends.
    FakeDispatch first(Md5Hex(passPhrase));
    FakeDispatch second(Md5Hex(passPhrase));
    // Only listens, so the probe settings point at a live loopback port; the code here never reads
    // from it.
    QTcpServer probeTarget;
    if (!first.listen() || !second.listen() || !probeTarget.listen(QHostAddress::LocalHost)) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }

    // Starts from the compiled-in configuration and overrides only the first two dispatch entries
    // and the probe, all on loopback.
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
    QTemporaryDir dir;
    // The data folders are resolved inside the temporary folder, so each run starts without files
    // from an earlier one.
    const DataPaths paths = DataPaths::resolve(dir.path(), app::CityName);
    paths.create();

    DispatchSession core(config, paths);
    // Empty until the inbound measurement sets it, so messages arriving during login are ignored.
    std::function<void(const QString &)> onDispatchMessage;
    QObject::connect(&core, &DispatchSession::dispatchMessage, &core, [&onDispatchMessage](int, const QString &piece) {
        if (onDispatchMessage)
            onDispatchMessage(piece);
    });
    // Order used here: Initialise, personal data, StartThread, then Connect(0); CloseApp and
    // StopAllWorkers end it.
    core.Initialise();
    core.SetPersonalData(QStringLiteral("Bench User"), QStringLiteral("0722000000"), QString());
    core.StartThread();
    core.Connect(0);

    int logins = 0;
    // Counts loggedIn signals; the wait below needs at least two before any latency is measured.
    QObject::connect(&core, &DispatchSession::loggedIn, &core, [&logins] { ++logins; });
    // The first worker starts after the restart interval, as after a real start-up.
    if (!runUntil([&] { return logins >= 2; }, 20000)) {
        std::fprintf(stderr, "the client did not log in to both dispatches\n");
        return 1;
    }

    // Server to client.
    QList<qint64> inbound;
    // Shared with the handler: `sentAt` is the Tick() of the current message and `arrived` lets
    // the loop move on to the next.
    qint64 sentAt = 0;
    bool arrived = false;
    onDispatchMessage = [&](const QString &) {
        // Difference of two Tick() values, which report() prints as milliseconds.
        inbound << Tick() - sentAt;
        arrived = true;
    };
    // A message not handled within 5 s ends the series early; the samples taken so far are still
    // reported.
    for (int n = 0; n < messages; ++n) {
        arrived = false;
        bench::Idle(7 + n % 13); // a little jitter against the cycles
        sentAt = Tick();
        first.send(msg::MesajDispeceratIn(QStringLiteral("m%1").arg(n), true));
        if (!runUntil([&] { return arrived; }, 5000))
            break;
    }

    // Client to server.
    QList<qint64> outbound;
    for (int n = 0; n < messages; ++n) {
        bench::Idle(7 + n % 13);
        // Index of the next entry the fake server will record; a longer list after the send means
        // this message was read.
        const qsizetype before = first.receivedAt().size();
        const qint64 queuedAt = Tick();
        core.NetClientSend(
            1, msg::MesajDispecerat(QStringLiteral("m%1").arg(n), QString(), QString(), QString(), QString()));
        if (!runUntil([&] { return first.receivedAt().size() > before; }, 5000))
            break;
        // Time from queueing to the entry the fake server recorded for this message.
        outbound << first.receivedAt().at(before) - queuedAt;
    }

    std::printf("Latency with the default intervals (pulse 200 ms, supervisor and socket cycles 100 ms):\n");
    report("server write -> handled", inbound);
    report("queued -> server read", outbound);

    // Zero or a negative value skips the idle measurement.
    if (idleSeconds > 0) {
        const double cpuBefore = bench::CpuSeconds();
        QElapsedTimer wall;
        wall.start();
        bench::Idle(idleSeconds * 1000);
        const double cpu = bench::CpuSeconds() - cpuBefore;
        // CPU over wall time, e.g. 0.6 s of CPU in 60 s of wall time prints 1.00 % of one core.
        const double elapsed = double(wall.elapsed()) / 1000.0;
        std::printf("Idle with two connected dispatches: %.1f s wall, %.3f s CPU = %.2f %% of one core "
                    "(includes the two in-process test servers)\n",
                    elapsed, cpu, 100.0 * cpu / elapsed);
    }

    // The client is closed first, then its workers get up to 5 s to stop.
    core.CloseApp();
    StopAllWorkers(5000);
    return 0;
}
