#include "session/DispatchSession.h"

#include "core/PersonalData.h"
#include "core/RecordFiles.h"
#include "core/TextHelpers.h"
#include "core/Ticks.h"
#include "net/Device.h"

#include <QTimer>

#include <algorithm>

namespace taxi {

int SessionState::ExistaComandaActiva() const
{
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        if (TcpCon[std::size_t(i)].sxComandaActiva)
            return i;
    }
    return 0;
}

DispatchSession::DispatchSession(DeploymentConfig config, DataPaths paths, QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<HttpResult>();
    m_state.config = std::move(config);
    m_state.paths = std::move(paths);
}

DispatchSession::~DispatchSession()
{
    StopThread();
}

QString DispatchSession::NewGuid()
{
    return Md5Hex(TimeStampId() + QString::number(Tick()));
}

void DispatchSession::saveRecord(const QString &fileName, const QString &record) const
{
    SalvareFisier(m_state.paths.cityFile(fileName), record);
}

QString DispatchSession::readRecord(const QString &fileName) const
{
    return CitireFisier(m_state.paths.cityFile(fileName));
}

void DispatchSession::Initialise()
{
    SessionState &s = m_state;
    const qint64 now = Tick();
    const Timing &t = s.timing;

    s.ActiveDispatch = 1;
    s.BackgroundSince = -1;
    s.LastScheduleCheck = now - t.firstScheduleDelay;
    s.LastConnectivityCheck = now;

    s.DispatchCount = 0;
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const auto slot = std::size_t(i);
        s.TcpCon[slot] = TTCPCon{};
        s.WebCon[slot] = TWEBCon{};
        s.HttpCon[slot] = THTTPCon{};
        s.TcpCon[slot].Guid = Md5Hex(TimeStampId() + QString::number(i));
        s.WebCon[slot].Guid = Md5Hex(TimeStampId() + QString::number(i));
        s.HttpCon[slot].Guid = Md5Hex(TimeStampId() + QString::number(i));
        s.TcpCon[slot].sxLastCheck = now;
        s.WebCon[slot].sxLastCheck = now;
        // The first HTTP worker starts sooner than the first message channel.
        s.HttpCon[slot].sxLastCheck = now - 3000;

        const DispatchConfig &d = s.dispatch(i);
        if (d.hasMessageChannel()) {
            s.TcpCon[slot].Valid = true;
            s.TcpCon[slot].Client = i;
            ++s.DispatchCount;
        }
        if (d.hasHttpChannel()) {
            s.HttpCon[slot].Valid = true;
            s.HttpCon[slot].Client = i;
        }
    }

    s.InternetState = TInternet{};
    s.InternetState.Activ = true;
    s.InternetState.Domain = s.config.probeHost;
    s.InternetState.Port = s.config.probePort;
    s.InternetState.Guid = NewGuid();

    m_state.AppRunning = true;

    // Device identity: the adapter's address, else the key a dispatch assigned earlier.
    s.HardwareKey.clear();
    const QString adapter = DeviceHardwareAddress();
    if (!adapter.isEmpty())
        s.HardwareKey = Md5Hex(adapter);
    if (s.HardwareKey.isEmpty())
        s.HardwareKey = TagField(1, readRecord(QStringLiteral("HardwareKey.dba")));

    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const auto slot = std::size_t(i);
        if (s.TcpCon[slot].Valid)
            s.TcpCon[slot].Activ = true;
        if (s.HttpCon[slot].Valid)
            s.HttpCon[slot].Activ = true;
    }

    StartInternetCheck(QString(), 0, s.InternetState.Guid);
}

void DispatchSession::SetPersonalData(const QString &name, const QString &phone, const QString &mail)
{
    m_state.PhoneNumber = phone;
    m_state.PersonalMail = mail;
    m_state.NetworkEnabled = ValidatePersonalData(name, phone, mail) == PersonalDataError::None;
}

void DispatchSession::setAppActive(bool active)
{
    m_state.AppActive = active;
    m_state.BackgroundSince = active ? 0 : Tick();
}

void DispatchSession::setMapIdentity(const QString &keysDigest, const QString &defaultMap)
{
    m_state.MapKeysDigest = keysDigest;
    m_state.DefaultMap = defaultMap;
}

void DispatchSession::setHoldsOrder(int slot, bool holds)
{
    if (SessionState::isSlot(slot))
        m_state.TcpCon[std::size_t(slot)].sxComandaActiva = holds;
    quicken();
}

void DispatchSession::StartThread()
{
    if (!m_pulse) {
        // The pulse runs on the user-interface thread: each pass finishes before the next is
        // timed, and nothing ever waits across threads for it.
        m_pulse = new QTimer(this);
        m_pulse->setTimerType(Qt::PreciseTimer);
        connect(m_pulse, &QTimer::timeout, this, [this] {
            if (m_state.AppRunning)
                DoTimer();
            else
                m_pulse->stop();
        });
    }
    m_pulse->start(pulseInterval());
}

int DispatchSession::pulseInterval() const
{
    const Timing &t = m_state.timing;
    const auto fast = int(t.pulse);
    if (ExistaComandaActiva() != 0 || m_state.Order.appMode != 1)
        return fast;
    // Idle: keep-alives, restarts, the verdict and planned drops are all timed in seconds; half
    // of the shortest of them (at most a second) keeps each within its cadence.
    const qint64 shortest = std::min({t.workerRestart, t.connectivity, t.plannedDrop, t.keepAlive});
    return int(std::clamp<qint64>(shortest / 2, fast, std::max<qint64>(fast, 1000)));
}

void DispatchSession::quicken()
{
    if (m_pulse && m_pulse->isActive() && m_pulse->interval() > int(m_state.timing.pulse))
        m_pulse->start(int(m_state.timing.pulse));
}

void DispatchSession::StopThread()
{
    if (m_pulse)
        m_pulse->stop();
}

void DispatchSession::CloseApp()
{
    SessionState &s = m_state;
    s.InternetState.Activ = false;
    m_state.AppRunning = false;
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const auto slot = std::size_t(i);
        s.TcpCon[slot].Activ = false;
        s.TcpCon[slot].sxSocketConnected = false;
        s.WebCon[slot].Activ = false;
        s.WebCon[slot].sxSocketConnected = false;
        s.HttpCon[slot].Activ = false;
    }
    // Every supervisor notices at once and stops its worker.
    wakeSupervisors();
    StopThread();
}

void DispatchSession::VerificaTaxi()
{
    // The next keep-alive (which asks for the free cars while browsing) comes 20 s after a recent
    // one, 15 s after an older one: soon, but never in a burst.
    const qint64 now = Tick();
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        TTCPCon &con = m_state.TcpCon[std::size_t(i)];
        if (con.Connected)
            con.sxLastACK = now - con.sxLastACK <= 5000 ? now - 10000 : now - 15000;
    }
}

void DispatchSession::CautaMasini()
{
    const qint64 now = Tick();
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        TTCPCon &con = m_state.TcpCon[std::size_t(i)];
        if (!con.Connected)
            continue;
        con.sxCautaMasini = true;
        // A keep-alive sent in the last 15 s is followed by the next one in 5 s, else at once.
        con.sxLastACK = now - con.sxLastACK <= 15000 ? now - 25000 : now - 30000;
    }
}

} // namespace taxi
