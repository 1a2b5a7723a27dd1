/*
 * Builds and tears down the client core's shared state: the per-slot TCP, web and HTTP connection
 * records, the device key, the map settings, the start position, and the timer pulse that drives
 * the main loop. Initialise must run first. It resets every slot, marks the valid channels active
 * and starts the first reachability probe. After that, StartThread calls DoTimer on each pulse.
 * The process-wide RuntimeFlags carry AppRunning and NetworkEnabled; CloseApp clears AppRunning
 * and every channel's activity, and the pulse also stops itself on the first tick that finds
 * AppRunning false.
 */
#include "session/ClientCore.h"

#include "core/PersonalData.h"
#include "core/RecordFiles.h"
#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "net/Device.h"
#include "core/TextHelpers.h"
#include "core/Ticks.h"

#include <QTimer>

namespace taxi {

// One function-local static flag set is shared by every caller; it is created on first use and
// lives until the program ends.
RuntimeFlags &Runtime()
{
    static RuntimeFlags flags;
    return flags;
}

// Scans slots 1..MaxDispatches in order and returns the first one whose record holds an active
// order. Slot 0 is never scanned, so a result of 0 means no slot holds one.
int ClientState::ExistaComandaActiva() const
{
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        if (TcpCon[std::size_t(i)].sxComandaActiva)
            return i;
    }
    return 0;
}

ClientCore::ClientCore(DeploymentConfig config, DataPaths paths, ClientHooks *hooks, QObject *parent)
    : QObject(parent)
{
    m_state.config = std::move(config);
    m_state.paths = std::move(paths);
    setHooks(hooks);
}

ClientCore::~ClientCore()
{
    StopThread();
}

void ClientCore::setHooks(ClientHooks *hooks)
{
    // A null pointer falls back to the do-nothing member, so m_hooks is never null and callers
    // need no check.
    m_hooks = hooks ? hooks : &m_noHooks;
}

QString ClientCore::NewGuid()
{
    // The tick count is mixed in so that two calls sharing one time stamp still differ whenever
    // the tick has moved.
    return Md5Hex(TimeStampId() + QString::number(Tick()));
}

void ClientCore::saveRecord(const QString &fileName, const QString &record) const
{
    SalvareFisier(m_state.paths.cityFile(fileName), record);
}

QString ClientCore::readRecord(const QString &fileName) const
{
    return CitireFisier(m_state.paths.cityFile(fileName));
}

void ClientCore::Initialise()
{
    ClientState &s = m_state;
    // One tick reading serves every timer set below, so they all start from the same instant.
    const qint64 now = Tick();
    const Timing &t = s.timing;

    s.AppMode = 1;
    s.ActiveDispatch = 1;
    s.MapKeyDispatch = 1;
    s.DefaultMap = QStringLiteral("10");
    s.BackgroundSince = -1;
    // Backdating the last check by firstScheduleDelay brings the first schedule check forward by
    // that amount.
    s.LastScheduleCheck = now - t.firstScheduleDelay;
    s.RefuseWindowStart = now;
    s.LastConnectivityCheck = now;

    // DispatchCount counts only slots with a message channel; slots with only an HTTP channel are
    // left out.
    s.DispatchCount = 0;
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const auto slot = std::size_t(i);
        s.TcpCon[slot] = TTCPCon{};
        s.WebCon[slot] = TWEBCon{};
        s.HttpCon[slot] = THTTPCon{};
        // Hand-off steps act only while the worker's identity matches the slot's record, so fresh
        // Guids set apart these records from any earlier ones.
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

    // The probe record gets its own Guid, and the same Guid is passed to StartInternetCheck at the
    // end of this method.
    s.InternetState = TInternet{};
    s.InternetState.Activ = true;
    s.InternetState.Domain = s.config.probeHost;
    s.InternetState.Port = s.config.probePort;
    s.InternetState.Guid = NewGuid();

    Runtime().AppRunning = true;

    // Device identity: the adapter's address, else the key a dispatch assigned earlier.
    s.HardwareKey.clear();
    const QString adapter = DeviceHardwareAddress();
    if (!adapter.isEmpty())
        s.HardwareKey = Md5Hex(adapter);
    // Used only when no adapter address was found; the stored record is read as a tag field.
    if (s.HardwareKey.isEmpty())
        s.HardwareKey = TagField(1, readRecord(QStringLiteral("HardwareKey.dba")));

    const QString keys = readRecord(QStringLiteral("MapsKey.dba"));
    s.MapKey1 = TagField(1, keys);
    s.MapKey2 = TagField(2, keys);
    s.MapKey3 = TagField(3, keys);
    // The stored default map replaces the "10" assigned at the top of this method.
    s.DefaultMap = TagField(1, readRecord(QStringLiteral("DefaultMap.dba")));

    // Activation is a separate pass over the records, and only valid channels become active.
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const auto slot = std::size_t(i);
        if (s.TcpCon[slot].Valid)
            s.TcpCon[slot].Activ = true;
        if (s.HttpCon[slot].Valid)
            s.HttpCon[slot].Activ = true;
    }

    ReadStartPosition();
    StartInternetCheck(QString(), 0, s.InternetState.Guid);
}

void ClientCore::ReadStartPosition()
{
    ClientState &s = m_state;
    const double homeLat = s.config.homeLatitude;
    const double homeLon = s.config.homeLongitude;
    const QString stored = readRecord(QStringLiteral("Localizare.dba"));
    // Each value falls back on its own, so a stored record without a zoom keeps its position and
    // uses StartZoom.
    s.MapCenterLat = FloatOrDefault(TagField(1, stored), homeLat);
    s.MapCenterLon = FloatOrDefault(TagField(2, stored), homeLon);
    s.MapZoomStart = IntOrDefault(TagField(3, stored), app::StartZoom);
    // When either stored coordinate is missing, the centre comes from the last address file
    // instead, and the zoom already read is kept.
    if (stored.isEmpty() || TagField(1, stored).isEmpty() || TagField(2, stored).isEmpty()) {
        const QString last = readRecord(QStringLiteral("UltimaAdresa.dba"));
        s.MapCenterLat = FloatOrDefault(TagField(1, last), homeLat);
        s.MapCenterLon = FloatOrDefault(TagField(2, last), homeLon);
    }
    // The device counts as near home only with a valid position within HomeRadius of the home
    // point; without a valid position the map is reset to home.
    const bool nearHome = IsValidPosition(s.DeviceLat, s.DeviceLon)
                          && GeoDistance(s.DeviceLat, s.DeviceLon, homeLat, homeLon) <= app::HomeRadius;
    if (!nearHome) {
        // Home becomes the last address, so a later fallback read of this file also lands at home.
        saveRecord(QStringLiteral("UltimaAdresa.dba"), QStringLiteral("[1]") + FormatUpTo(homeLat, 8)
                                                           + QStringLiteral("[2]") + FormatUpTo(homeLon, 8)
                                                           + QStringLiteral("[3]") + app::CityName
                                                           + QStringLiteral("[4]"));
        s.AddressLat = s.MapCenterLat = homeLat;
        s.AddressLon = s.MapCenterLon = homeLon;
    }
}

void ClientCore::SetPersonalData(const QString &name, const QString &phone, const QString &mail)
{
    m_state.PhoneNumber = phone;
    m_state.PersonalMail = mail;
    // Network access needs all three fields to validate; the name is checked but not stored.
    Runtime().NetworkEnabled = ValidatePersonalData(name, phone, mail) == PersonalDataError::None;
}

void ClientCore::StartThread()
{
    // The timer is created once; later calls only restart it with the current pulse interval.
    if (!m_pulse) {
        // The pulse runs on the user-interface thread: each pass finishes before the next is
        // timed, and nothing ever waits across threads for it.
        m_pulse = new QTimer(this);
        m_pulse->setTimerType(Qt::PreciseTimer);
        connect(m_pulse, &QTimer::timeout, this, [this] {
            if (Runtime().AppRunning)
                DoTimer();
            else
                m_pulse->stop();
        });
    }
    m_pulse->start(int(m_state.timing.pulse));
}

void ClientCore::StopThread()
{
    // The timer object is kept so StartThread can restart it.
    if (m_pulse)
        m_pulse->stop();
}

void ClientCore::CloseApp()
{
    ClientState &s = m_state;
    s.InternetState.Activ = false;
    Runtime().AppRunning = false;
    // Only the activity and connection flags change; queued text and Guids stay in the records.
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const auto slot = std::size_t(i);
        s.TcpCon[slot].Activ = false;
        s.TcpCon[slot].sxSocketConnected = false;
        s.WebCon[slot].Activ = false;
        s.WebCon[slot].sxSocketConnected = false;
        s.HttpCon[slot].Activ = false;
    }
    StopThread();
}

} // namespace taxi
