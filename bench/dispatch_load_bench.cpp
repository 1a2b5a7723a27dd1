// Dispatch server under load: a crowd of passengers on loopback, each logging in with its proof
// and then sending a keep-alive with a car-list request every second (thirty times a client's
// pace), a few of them placing and cancelling orders, some dropping their connection and logging
// in again. For each step (a number of passengers) the real taxi-dispatch is started on a free
// port, the passengers log in at --login-rate, settle for --warmup seconds and are measured for
// --seconds: login times, keep-alive round trips, connections lost, the server's CPU, memory and
// log output. Each step runs --runs times; min/median/max of the runs close it.
//
//   dispatch-load-bench [--runs N] [--seconds S] [--warmup S] [--login-rate N] [--threads N]
//                       [--churn PERCENT] [--orders N] [--server PATH] [--server-arg ARG ...]
//                       [STEPS ...]
//
// The passengers come from many loopback addresses (127.0.x.y), as real ones come from many
// addresses, so the per-address limits of new connections do not apply to the crowd. The load
// itself runs on --threads threads (default 2), each driving its passengers through one epoll
// set; its CPU is reported beside the server's.
#include "core/TextHelpers.h"
#include "protocol/Login.h"
#include "protocol/Messages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

using namespace taxi;

namespace {

// Given to the server with --pass-phrase and hashed into each passenger's credential, so both
// sides use the same text.
const QString PassPhrase = QStringLiteral("load-bench-pass");
const QString Phone = QStringLiteral("0740000000");

// Monotonic nanoseconds; every timer, login time and round trip in the load threads uses this
// clock.
qint64 nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

constexpr qint64 Second = 1000000000;
constexpr qint64 KeepAliveNs = Second;        // thirty times a client's 30 s
// An EndOrder timer sends the cancellation this long after the order was placed.
constexpr qint64 OrderLengthNs = 10 * Second; // an order is cancelled after this long
// Wait after a lost or failed connection before the next connect attempt.
constexpr qint64 ReconnectNs = Second / 10;

struct Settings {
    int runs = 3;
    int seconds = 20;
    int warmup = 5;
    int loginRate = 1000;
    int threads = 2;
    // E.g. 0.5 with 4,000 passengers on 2 threads: each thread disconnects 10 of its 2,000 per
    // second.
    double churnPercent = 0.5;   // of the passengers, per second, during the measured window
    // A negative value means not set; main replaces it per step with passengers / 1000, e.g. 5 per
    // second for 5,000.
    double ordersPerSecond = -1; // default: one per 1,000 passengers
    // TAXI_DISPATCH_BIN has to be defined at build time; --server replaces the path.
    QString server = QStringLiteral(TAXI_DISPATCH_BIN);
    QStringList serverArguments;
    // Passenger counts, each run --runs times.
    std::vector<int> steps;
};

// What one load thread measured.
struct Tally {
    // Login time runs from the connect to the acceptance; round trips are kept only for
    // keep-alives sent from the start of the measured window.
    std::vector<qint64> loginNs;
    std::vector<qint64> roundTripNs;
    // Also raised when a send comes out short or a read sees end of file or an error.
    qint64 drops = 0;         // connections closed by the server or refused
    qint64 loginFailures = 0; // refused proofs
    qint64 keepAlives = 0;
    qint64 orders = 0;
    qint64 otherMessages = 0;
};

// Stages in order: Connecting until the socket is writable, Identifying once the first login
// message is sent, Proving once the challenge is answered, Ready after acceptance; Idle means no
// socket.
struct Passenger {
    enum class Stage { Idle, Connecting, Identifying, Proving, Ready };
    int fd = -1;
    Stage stage = Stage::Idle;
    int index = 0;
    QString key;
    qint64 loginStartNs = 0;
    std::string input;
    // Answers are matched oldest first: each car-list reply pops the front.
    std::deque<qint64> keepAlivesOut; // send times of unanswered keep-alives
    qint64 orderEndsNs = 0;           // 0: no order under way
    // Raised on every connect and every loss, so a Due carrying another generation is skipped.
    quint64 generation = 0;           // timers of an older connection are stale
};

enum class Timer { Connect, KeepAlive, EndOrder };
// Min-heap entry: the queue below compares with std::greater, so the earliest `atNs` is on top.
struct Due {
    qint64 atNs;
    int passenger;
    Timer what;
    quint64 generation;
    bool operator>(const Due &other) const { return atNs > other.atNs; }
};

// One thread's share of the crowd.
class LoadThread
{
public:
    // This thread owns passengers first, first + step, … below total, e.g. thread 1 of 2 with 5
    // passengers gets 1 and 3; the random seed differs per thread.
    LoadThread(int first, int step, int total, quint16 port, const Settings &settings, qint64 startNs,
               qint64 measureFromNs)
        : m_port(port)
        , m_settings(settings)
        , m_measureFromNs(measureFromNs)
        , m_random(quint32(first) * 7919u + 17u)
    {
        m_credential = Md5Hex(PassPhrase);
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        for (int i = first; i < total; i += step) {
            Passenger p;
            p.index = i;
            p.key = QStringLiteral("LOAD%1").arg(i, 6, 10, QLatin1Char('0'));
            m_passengers.push_back(std::move(p));
            // Logins spread evenly at the login rate over all threads.
            const qint64 at = startNs + qint64(double(i) * double(Second) / settings.loginRate);
            // Connect timers start with generation 0, matching a new passenger's generation.
            m_timers.push({at, int(m_passengers.size()) - 1, Timer::Connect, 0});
        }
        // Built once; every keep-alive sends these same bytes.
        m_keepAlive = msg::AckWithCarList().toUtf8();
    }
    ~LoadThread()
    {
        // Closes whatever sockets are still open, then the epoll set.
        for (Passenger &p : m_passengers) {
            if (p.fd >= 0)
                ::close(p.fd);
        }
        ::close(m_epoll);
    }

    // Each pass waits for socket events or the next timer, handles the events, fires every due
    // timer, then spends order and reconnection credit; it stops only when `stop` is set.
    void run(const std::atomic<bool> &stop)
    {
        std::vector<epoll_event> events(512);
        // The order rate is split evenly over the threads; the churn rate scales with this
        // thread's own passengers.
        const double ordersHere = m_settings.ordersPerSecond / m_settings.threads;
        const double churnHere = m_settings.churnPercent / 100.0 * double(m_passengers.size());
        qint64 lastNs = nowNs();
        // Credits gather fractions of an event, e.g. 2.5 orders per second over a 5 ms pass adds
        // 0.0125, so one order is placed about every 400 ms.
        double orderCredit = 0;
        double churnCredit = 0;
        while (!stop.load(std::memory_order_relaxed)) {
            qint64 now = nowNs();
            // Woken at or just after the next timer, never spinning on one less than 1 ms ahead.
            int timeoutMs = 5;
            // Rounded up to whole milliseconds and clamped to 0..5, e.g. a timer 1.2 ms away gives
            // 2 ms and an overdue one gives 0.
            if (!m_timers.empty())
                timeoutMs = int(std::clamp<qint64>((m_timers.top().atNs - now + 999999) / 1000000, 0, 5));
            const int n = epoll_wait(m_epoll, events.data(), int(events.size()), timeoutMs);
            now = nowNs();
            for (int i = 0; i < n; ++i)
                onEvent(m_passengers[size_t(events[size_t(i)].data.u32)], events[size_t(i)].events, now);
            // A handler may push new timers, such as the next keep-alive; they fire in this loop
            // only if already due.
            while (!m_timers.empty() && m_timers.top().atNs <= now) {
                const Due due = m_timers.top();
                m_timers.pop();
                onTimer(due, now);
            }
            // Orders and reconnections at their rates, from the warm-up on.
            const double elapsed = double(now - lastNs) / double(Second);
            lastNs = now;
            // Orders start with the warm-up, churn only with the measured window; no credit builds
            // before the warm-up.
            if (now >= m_measureFromNs - qint64(m_settings.warmup) * Second) {
                orderCredit += ordersHere * elapsed;
                churnCredit += (now >= m_measureFromNs ? churnHere : 0) * elapsed;
            }
            for (; orderCredit >= 1; orderCredit -= 1)
                placeOrder(now);
            for (; churnCredit >= 1; churnCredit -= 1)
                reconnectOne(now);
        }
    }

    Tally tally;

private:
    // Indices and references stay valid because m_passengers never grows after the constructor.
    void watch(Passenger &p, quint32 events, int op)
    {
        epoll_event e{};
        e.events = events;
        e.data.u32 = quint32(&p - m_passengers.data());
        epoll_ctl(m_epoll, op, p.fd, &e);
    }

    void connectPassenger(Passenger &p, qint64 now)
    {
        // Non-blocking, so connect() below normally returns EINPROGRESS and completion is reported
        // by epoll.
        p.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(p.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A passenger's own loopback address: 127.0.a.b.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr =
            htonl((127u << 24) | (quint32(1 + p.index / 250 % 250) << 8) | quint32(1 + p.index % 250));
        ::bind(p.fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(m_port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Login time counts from here and includes the TCP connect.
        p.loginStartNs = now;
        p.stage = Passenger::Stage::Connecting;
        p.input.clear();
        p.keepAlivesOut.clear();
        p.orderEndsNs = 0;
        // Any timer planned for the previous connection becomes stale.
        ++p.generation;
        const int r = ::connect(p.fd, reinterpret_cast<sockaddr *>(&server), sizeof server);
        // An immediate failure counts as a drop and retries after ReconnectNs with the new
        // generation.
        if (r < 0 && errno != EINPROGRESS) {
            ++tally.drops;
            ::close(p.fd);
            p.fd = -1;
            p.stage = Passenger::Stage::Idle;
            m_timers.push({now + ReconnectNs, int(&p - m_passengers.data()), Timer::Connect, p.generation});
            return;
        }
        // EPOLLOUT reports the connect finishing; it is removed afterwards so a writable socket
        // does not keep waking the loop.
        watch(p, EPOLLIN | EPOLLOUT, EPOLL_CTL_ADD);
    }

    void write(Passenger &p, const QByteArray &bytes)
    {
        // Small messages on a socket that is read promptly: the system takes them whole.
        const ssize_t n = ::send(p.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
        // A partial or failed send is handled as a drop and closes the connection.
        if (n != bytes.size())
            lose(p, true);
    }

    // The connection ends: by the server (a drop) or by the passenger (reconnection).
    void lose(Passenger &p, bool dropped)
    {
        // Already closed: a second loss from the same event neither counts again nor plans another
        // connect.
        if (p.fd < 0)
            return;
        if (dropped)
            ++tally.drops;
        ::close(p.fd);
        p.fd = -1;
        p.stage = Passenger::Stage::Idle;
        // Makes pending keep-alive and order timers stale; the new connect timer carries this
        // generation.
        ++p.generation;
        m_timers.push({nowNs() + ReconnectNs, int(&p - m_passengers.data()), Timer::Connect, p.generation});
    }

    void onEvent(Passenger &p, quint32 events, qint64 now)
    {
        if (p.fd < 0)
            return;
        if (p.stage == Passenger::Stage::Connecting) {
            // SO_ERROR tells whether the non-blocking connect succeeded.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0 || (events & (EPOLLERR | EPOLLHUP))) {
                lose(p, true);
                return;
            }
            if (!(events & EPOLLOUT))
                return;
            watch(p, EPOLLIN, EPOLL_CTL_MOD);
            p.stage = Passenger::Stage::Identifying;
            // First login message, carrying the passenger's phone and key.
            write(p, msg::CodAutentificare(Phone, p.key, MapKeysDigest({}, {}, {}), QStringLiteral("1")).toUtf8());
            return;
        }
        char buffer[65536];
        // Reads until the socket is empty: a short read means drained, a full buffer may have
        // more; end of file or any other error means the connection is gone.
        for (;;) {
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n > 0) {
                p.input.append(buffer, size_t(n));
                if (n < ssize_t(sizeof buffer))
                    break;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                break;
            lose(p, true);
            return;
        }
        size_t start = 0;
        // Messages end with "^E" and are passed with it; a tail without one stays in `input` for
        // the next read.
        for (size_t end; (end = p.input.find("^E", start)) != std::string::npos; start = end + 2) {
            onMessage(p, std::string_view(p.input).substr(start, end + 2 - start), now);
            // A handler may have lost the connection; the leftover input is cleared by the next
            // connect.
            if (p.fd < 0)
                return;
        }
        p.input.erase(0, start);
    }

    void onMessage(Passenger &p, std::string_view message, qint64 now)
    {
        const auto is = [message](std::string_view name) { return message.starts_with(name); };
        if (is("^C_NumarMasini[")) {
            // Each car-list answer is paired with the oldest unanswered keep-alive; only those
            // sent from measureFromNs on give samples.
            if (!p.keepAlivesOut.empty()) {
                if (p.keepAlivesOut.front() >= m_measureFromNs)
                    tally.roundTripNs.push_back(now - p.keepAlivesOut.front());
                p.keepAlivesOut.pop_front();
            }
        } else if (is("^C_ACK[")) {
            // The first half of the keep-alive's answer.
        } else if (is("^C_Autentificare[") && p.stage == Passenger::Stage::Identifying) {
            // Field 1 of the challenge message is hashed with the credential, phone and key into
            // the proof.
            const QString challenge = TagField(1, QString::fromUtf8(message.data(), qsizetype(message.size())));
            p.stage = Passenger::Stage::Proving;
            write(p, msg::Autentificare(p.key, LoginHash(m_credential, Phone, p.key, challenge), Phone,
                                        QStringLiteral("0"), QStringLiteral("RO"), QStringLiteral("0"))
                         .toUtf8());
        } else if (is("^C_AcceptareAutentificare[") && p.stage == Passenger::Stage::Proving) {
            // Login done: its time is recorded and the first keep-alive planned at a random offset
            // below one second, in whole microseconds.
            p.stage = Passenger::Stage::Ready;
            tally.loginNs.push_back(now - p.loginStartNs);
            // Keep-alives spread over the second.
            const qint64 phase = qint64(m_random() % quint32(KeepAliveNs / 1000)) * 1000;
            m_timers.push({now + phase, int(&p - m_passengers.data()), Timer::KeepAlive, p.generation});
        } else if (is("^C_EroareAutentificare")) {
            // A refused proof raises loginFailures and, through lose(p, true), drops as well.
            ++tally.loginFailures;
            lose(p, true);
        } else {
            ++tally.otherMessages;
        }
    }

    void onTimer(const Due &due, qint64 now)
    {
        Passenger &p = m_passengers[size_t(due.passenger)];
        if (due.generation != p.generation)
            return; // planned for a connection that is gone
        switch (due.what) {
        case Timer::Connect:
            if (p.fd < 0)
                connectPassenger(p, now);
            return;
        case Timer::KeepAlive:
            if (p.stage != Passenger::Stage::Ready)
                return;
            p.keepAlivesOut.push_back(now);
            ++tally.keepAlives;
            write(p, m_keepAlive);
            // The next keep-alive is timed from this one's planned time, not `now`, so late
            // wake-ups do not shift the schedule.
            m_timers.push({due.atNs + KeepAliveNs, due.passenger, Timer::KeepAlive, p.generation});
            return;
        case Timer::EndOrder:
            // Cancels only if the order is still marked; a reconnect clears orderEndsNs and raises
            // the generation.
            if (p.stage == Passenger::Stage::Ready && p.orderEndsNs != 0) {
                p.orderEndsNs = 0;
                write(p, msg::RenuntareComanda().toUtf8());
            }
            return;
        }
    }

    Passenger *randomReady()
    {
        // Up to eight random picks; with few Ready passengers none may be found, and that order or
        // reconnection is skipped.
        for (int tries = 0; tries < 8; ++tries) {
            Passenger &p = m_passengers[m_random() % m_passengers.size()];
            if (p.stage == Passenger::Stage::Ready)
                return &p;
        }
        return nullptr;
    }

    void placeOrder(qint64 now)
    {
        Passenger *p = randomReady();
        // A passenger whose order is still under way is skipped, not retried.
        if (!p || p->orderEndsNs != 0)
            return;
        msg::OrderFields order;
        order.hardwareKey = p->key;
        order.street = QStringLiteral("Strada Lungă");
        order.number = QString::number(1 + p->index % 90);
        // Coordinates vary with the index, e.g. index 1,234 gives "45.64234" and "25.58237" (1234
        // % 997 = 237).
        order.latitude = QStringLiteral("45.64%1").arg(p->index % 1000, 3, 10, QLatin1Char('0'));
        order.longitude = QStringLiteral("25.58%1").arg(p->index % 997, 3, 10, QLatin1Char('0'));
        order.deviceLatitude = QStringLiteral("360");
        order.deviceLongitude = QStringLiteral("360");
        order.language = QStringLiteral("RO");
        order.options = QStringLiteral("00000000000000");
        p->orderEndsNs = now + OrderLengthNs;
        ++tally.orders;
        write(*p, msg::ComandaAdresa(order).toUtf8());
        m_timers.push({p->orderEndsNs, int(p - m_passengers.data()), Timer::EndOrder, p->generation});
    }

    void reconnectOne(qint64 now)
    {
        if (Passenger *p = randomReady()) {
            // Passing false counts no drop for a disconnect the passenger chose.
            lose(*p, false);
            // lose() planned the reconnection; login time runs from the new connect.
            Q_UNUSED(now);
        }
    }

    const quint16 m_port;
    const Settings &m_settings;
    const qint64 m_measureFromNs;
    std::minstd_rand m_random;
    QString m_credential;
    int m_epoll = -1;
    std::vector<Passenger> m_passengers;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> m_timers;
    QByteArray m_keepAlive;
};

// CPU seconds (user + system) a process used so far.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // Fields after the closing parenthesis of the command name; entries 11 and 12 there are utime
    // and stime in clock ticks, e.g. 250 + 50 ticks at 100 per second give 3.0 s. An unreadable
    // file gives 0.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double ownCpuSeconds()
{
    rusage usage{};
    // Covers every thread of this process, so it includes all load threads.
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// VmRSS or VmHWM of a process, in MB.
double memoryMb(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // E.g. "VmRSS:   204800 kB" gives 200 MB; a missing field or file gives 0.
    const QRegularExpression line(QString::fromLatin1(field) + QStringLiteral(":\\s+(\\d+)"));
    const auto match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : 0;
}

double percentile(std::vector<qint64> &values, double p)
{
    if (values.empty())
        return 0;
    // Nearest rank, e.g. p99 of 200 values is index ceil(198) - 1 = 197; nth_element reorders the
    // caller's vector around it.
    const size_t at = std::min(values.size() - 1, size_t(std::ceil(p / 100.0 * double(values.size()))) - 1);
    std::nth_element(values.begin(), values.begin() + qsizetype(at), values.end());
    return double(values[at]) / 1e6;
}

struct RunResult {
    double loginP50 = 0, loginP99 = 0, loginMax = 0;
    double rtP50 = 0, rtP99 = 0, rtMax = 0;
    qint64 drops = 0;
    qint64 logins = 0;
    qint64 roundTrips = 0;
    qint64 notLoggedIn = 0;
    double serverCpu = 0, serverCpuPeak = 0;
    double rssMb = 0, peakRssMb = 0;
    double logBytesPerSecond = 0;
    double loadCpu = 0;
    bool ok = false;
};

RunResult runOnce(int passengers, const Settings &settings)
{
    // Stays with ok false when the server prints no port line.
    RunResult result;
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("dispatch.log"));
    QProcess server;
    server.setStandardErrorFile(log);
    server.start(settings.server,
                 QStringList{QStringLiteral("--tcp-port"), QStringLiteral("0"), QStringLiteral("--http-port"),
                             QStringLiteral("0"), QStringLiteral("--pass-phrase"), PassPhrase,
                             QStringLiteral("--short-name"), QStringLiteral("LOAD")} +
                     settings.serverArguments);
    QString out;
    QDeadlineTimer started(20000);
    // Collects standard output until a whole line arrives, 20 s pass or the process stops running.
    while (server.waitForStarted(1000) && !out.contains(u'\n') && !started.hasExpired() &&
           server.state() == QProcess::Running) {
        if (server.waitForReadyRead(100))
            out += QString::fromUtf8(server.readAllStandardOutput());
    }
    // The first output line has to start with "tcp=" and the port; port 0 was passed, so this line
    // is the only source of it.
    const auto ports = QRegularExpression(QStringLiteral("^tcp=(\\d+)")).match(out);
    if (!ports.hasMatch()) {
        std::fprintf(stderr, "the server did not start: %s\n", qPrintable(settings.server));
        return result;
    }
    const quint16 port = quint16(ports.captured(1).toUInt());
    const qint64 pid = server.processId();

    // Starts 100 ms ahead so the threads are running before the first connect is due.
    const qint64 startNs = nowNs() + Second / 10;
    // E.g. 5,000 passengers at 1,000 per second ramp for 5 s; with a 5 s warm-up the measurement
    // begins 10.1 s from now.
    const qint64 rampNs = qint64(double(passengers) / settings.loginRate * double(Second));
    const qint64 measureFromNs = startNs + rampNs + qint64(settings.warmup) * Second;
    const qint64 measureToNs = measureFromNs + qint64(settings.seconds) * Second;

    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<LoadThread>> loads;
    for (int t = 0; t < settings.threads; ++t)
        loads.push_back(
            std::make_unique<LoadThread>(t, settings.threads, passengers, port, settings, startNs, measureFromNs));
    std::vector<std::thread> threads;
    for (auto &load : loads)
        threads.emplace_back([&load, &stop] { load->run(stop); });

    auto sleepUntil = [](qint64 atNs) {
        const qint64 left = atNs - nowNs();
        if (left > 0)
            QThread::usleep(static_cast<unsigned long>(left / 1000));
    };
    sleepUntil(measureFromNs);
    const double cpu0 = processCpuSeconds(pid);
    const double own0 = ownCpuSeconds();
    const qint64 log0 = QFileInfo(log).size();
    double last = cpu0;
    for (int s = 1; s <= settings.seconds; ++s) {
        sleepUntil(measureFromNs + qint64(s) * Second);
        const double cpu = processCpuSeconds(pid);
        // The peak is the largest one-second increase, in percent of one core.
        result.serverCpuPeak = std::max(result.serverCpuPeak, (cpu - last) * 100);
        last = cpu;
    }
    // The real elapsed time, a little over --seconds because of sampling delays.
    const double seconds = double(nowNs() - measureFromNs) / double(Second);
    result.serverCpu = (processCpuSeconds(pid) - cpu0) / seconds * 100;
    result.loadCpu = (ownCpuSeconds() - own0) / seconds * 100;
    result.logBytesPerSecond = double(QFileInfo(log).size() - log0) / seconds;
    result.rssMb = memoryMb(pid, "VmRSS");
    result.peakRssMb = memoryMb(pid, "VmHWM");
    sleepUntil(measureToNs);
    // The relaxed loads in run() see this on a later pass; join() waits for every thread to leave.
    stop = true;
    for (std::thread &t : threads)
        t.join();

    std::vector<qint64> logins;
    std::vector<qint64> trips;
    for (auto &load : loads) {
        logins.insert(logins.end(), load->tally.loginNs.begin(), load->tally.loginNs.end());
        trips.insert(trips.end(), load->tally.roundTripNs.begin(), load->tally.roundTripNs.end());
        // Refused proofs are added here on top of drops.
        result.drops += load->tally.drops + load->tally.loginFailures;
    }
    // The passengers' sockets close before the server is told to quit.
    loads.clear(); // closes the passengers' sockets
    result.logins = qint64(logins.size());
    result.roundTrips = qint64(trips.size());
    result.loginP50 = percentile(logins, 50);
    result.loginP99 = percentile(logins, 99);
    result.loginMax = logins.empty() ? 0 : double(*std::max_element(logins.begin(), logins.end())) / 1e6;
    result.rtP50 = percentile(trips, 50);
    result.rtP99 = percentile(trips, 99);
    result.rtMax = trips.empty() ? 0 : double(*std::max_element(trips.begin(), trips.end())) / 1e6;
    result.ok = true;

    // The server is asked to quit on its standard input and killed if it has not stopped within 10
    // s.
    server.write("quit\n");
    if (!server.waitForFinished(10000)) {
        server.kill();
        server.waitForFinished(5000);
    }
    return result;
}

void printRun(int passengers, int run, const RunResult &r)
{
    std::printf("%6d passengers, run %d: login p50 %6.2f p99 %7.2f max %7.1f ms (%lld) | round trip p50 %6.2f "
                "p99 %7.2f max %7.1f ms (%lld) | drops %lld | server CPU %5.1f %% (peak %5.1f %%) | RSS %6.1f MB "
                "(peak %6.1f) | log %9.0f B/s | load CPU %5.1f %%\n",
                passengers, run, r.loginP50, r.loginP99, r.loginMax, qint64(r.logins), r.rtP50, r.rtP99, r.rtMax,
                qint64(r.roundTrips), qint64(r.drops), r.serverCpu, r.serverCpuPeak, r.rssMb, r.peakRssMb,
                r.logBytesPerSecond, r.loadCpu);
    std::fflush(stdout);
}

// "min/median/max" of one figure over the runs.
QString spread(std::vector<double> values, const char *format)
{
    std::sort(values.begin(), values.end());
    auto one = [format](double v) { return QString::asprintf(format, v); };
    // The median is values[size / 2], e.g. the middle of 3 runs; runs are never fewer than one, so
    // the vector is not empty.
    return one(values.front()) + u'/' + one(values[values.size() / 2]) + u'/' + one(values.back());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Settings settings;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // An option given last gets an empty value, whose toInt() of 0 is then clamped.
        const QString value = i + 1 < args.size() ? args.at(i + 1) : QString();
        auto take = [&i]() { ++i; };
        if (a == u"--runs") {
            settings.runs = std::max(1, value.toInt());
            take();
        } else if (a == u"--seconds") {
            settings.seconds = std::max(1, value.toInt());
            take();
        } else if (a == u"--warmup") {
            settings.warmup = std::max(0, value.toInt());
            take();
        } else if (a == u"--login-rate") {
            settings.loginRate = std::max(1, value.toInt());
            take();
        } else if (a == u"--threads") {
            settings.threads = std::clamp(value.toInt(), 1, 16);
            take();
        } else if (a == u"--churn") {
            settings.churnPercent = std::max(0.0, value.toDouble());
            take();
        } else if (a == u"--orders") {
            settings.ordersPerSecond = std::max(0.0, value.toDouble());
            take();
        } else if (a == u"--server") {
            settings.server = value;
            take();
        } else if (a == u"--server-arg") {
            settings.serverArguments << value;
            take();
        } else if (a == u"--help" || a == u"-h") {
            std::puts("dispatch-load-bench [--runs N] [--seconds S] [--warmup S] [--login-rate N] [--threads N]\n"
                      "                    [--churn PERCENT] [--orders N] [--server PATH] [--server-arg ARG ...]\n"
                      "                    [STEPS ...]   (default steps: 2000 4000 5000 6000 8000)");
            return 0;
        } else if (a.toInt() > 0) {
            settings.steps.push_back(a.toInt());
        } else {
            std::fprintf(stderr, "dispatch-load-bench: unknown argument %s (try --help)\n", qPrintable(a));
            return 2;
        }
    }
    if (settings.steps.empty())
        settings.steps = {2000, 4000, 5000, 6000, 8000};

    // Two sockets per passenger in this process and the server: take every descriptor allowed.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // Raises the soft limit to the hard one; failure is ignored and the current limit stays.
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    std::printf("dispatch-load-bench: %s %s; keep-alive with car list every second, %d load threads, logins at "
                "%d/s, %d s warm-up, %d s measured, %.1f %% of the passengers reconnecting per second\n",
                qPrintable(settings.server), qPrintable(settings.serverArguments.join(u' ')), settings.threads,
                settings.loginRate, settings.warmup, settings.seconds, settings.churnPercent);
    for (int passengers : settings.steps) {
        // Each step copies the settings, so the default order rate follows its own passenger
        // count.
        Settings step = settings;
        if (step.ordersPerSecond < 0)
            step.ordersPerSecond = passengers / 1000.0;
        std::vector<RunResult> runs;
        for (int run = 1; run <= settings.runs; ++run) {
            const RunResult r = runOnce(passengers, step);
            // A server that fails to start ends the whole benchmark with exit code 1.
            if (!r.ok)
                return 1;
            printRun(passengers, run, r);
            runs.push_back(r);
        }
        // Collects one double field from every run of this step.
        auto all = [&runs](double RunResult::*field) {
            std::vector<double> v;
            for (const RunResult &r : runs)
                v.push_back(r.*field);
            return v;
        };
        std::vector<double> drops;
        for (const RunResult &r : runs)
            drops.push_back(double(r.drops));
        std::printf("%6d passengers, min/median/max of %d runs: login p99 %s ms, round trip p50 %s p99 %s max %s ms, "
                    "drops %s, server CPU %s %% (peak %s %%), RSS %s MB, log %s B/s, load CPU %s %%\n\n",
                    passengers, settings.runs, qPrintable(spread(all(&RunResult::loginP99), "%.1f")),
                    qPrintable(spread(all(&RunResult::rtP50), "%.2f")),
                    qPrintable(spread(all(&RunResult::rtP99), "%.1f")),
                    qPrintable(spread(all(&RunResult::rtMax), "%.0f")), qPrintable(spread(drops, "%.0f")),
                    qPrintable(spread(all(&RunResult::serverCpu), "%.0f")),
                    qPrintable(spread(all(&RunResult::serverCpuPeak), "%.0f")),
                    qPrintable(spread(all(&RunResult::peakRssMb), "%.0f")),
                    qPrintable(spread(all(&RunResult::logBytesPerSecond), "%.0f")),
                    qPrintable(spread(all(&RunResult::loadCpu), "%.0f")));
        std::fflush(stdout);
    }
    return 0;
}
