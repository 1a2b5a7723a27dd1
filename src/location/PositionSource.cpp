/*
 * Wraps Qt Positioning behind PositionSource. The spec picks the source: "nmea:path" or a path
 * ending in ".nmea" replays a log file, "default" takes the platform's default source, and other
 * non-empty text except "none" names a plugin. Fixes go out as positionFix only between start and
 * stop, and lastKnownFixes offers the platform's last position with its age.
 */
#include "location/PositionSource.h"

#include "core/Geo.h"

#include <QDateTime>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

namespace taxi::location {

// Returns the index of the youngest fix and skips negative ages. Ties keep the earlier fix, and -1
// means none is usable: ages {-1, 3000, 500} give 2.
int ChooseLastFix(const QList<KnownFix> &fixes)
{
    int best = -1;
    for (int k = 0; k < fixes.size(); ++k) {
        if (fixes[k].ageMs < 0)
            continue;
        if (best < 0 || fixes[k].ageMs < fixes[best].ageMs)
            best = k;
    }
    return best;
}

// The spec is trimmed first; "nmea:log.nmea" replays log.nmea.
QtPositionSource::QtPositionSource(QString spec, QObject *parent)
    : PositionSource(parent)
    , m_spec(std::move(spec).trimmed())
{
    if (m_spec.startsWith(QLatin1String("nmea:"), Qt::CaseInsensitive))
        m_replayFile = m_spec.mid(5);
    else if (m_spec.endsWith(QLatin1String(".nmea"), Qt::CaseInsensitive))
        m_replayFile = m_spec;
    create();
}

QtPositionSource::~QtPositionSource() = default;

// Any previous source is deleted first. The log file is parented to the NMEA source so it goes
// with it, and a file that cannot be opened leaves no source, so available() is false. Only access
// and closed errors count as a refusal.
void QtPositionSource::create()
{
    delete m_source;
    m_source = nullptr;
    if (!m_replayFile.isEmpty()) {
        auto *file = new QFile(m_replayFile);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            return;
        }
        auto *nmea = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode, this);
        file->setParent(nmea);
        nmea->setDevice(file);
        m_source = nmea;
    } else if (m_spec.compare(QLatin1String("default"), Qt::CaseInsensitive) == 0) {
        m_source = QGeoPositionInfoSource::createDefaultSource(this);
    } else if (!m_spec.isEmpty() && m_spec.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0) {
        m_source = QGeoPositionInfoSource::createSource(m_spec, this);
    }
    if (!m_source)
        return;
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, &QtPositionSource::onUpdate);
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        if (error == QGeoPositionInfoSource::AccessError || error == QGeoPositionInfoSource::ClosedError)
            Q_EMIT accessDenied();
    });
}

QString QtPositionSource::describe() const
{
    return m_source ? m_source->sourceName() : QString();
}

bool QtPositionSource::available() const
{
    return m_source != nullptr;
}

void QtPositionSource::start()
{
    // A replayed log starts from its beginning on every request.
    if (!m_replayFile.isEmpty())
        create();
    // With no source, nothing starts and m_running is left as it was.
    if (!m_source)
        return;
    m_running = true;
    m_source->startUpdates();
}

void QtPositionSource::stop()
{
    m_running = false;
    if (m_source)
        m_source->stopUpdates();
}

// Updates after stop() are dropped through m_running. A missing horizontal accuracy is reported as
// 0, which LocationService replaces with its own radius.
void QtPositionSource::onUpdate(const QGeoPositionInfo &info)
{
    if (!m_running || !info.isValid())
        return;
    const QGeoCoordinate c = info.coordinate();
    if (!IsValidPosition(c.latitude(), c.longitude()))
        return;
    const double accuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                                ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                                : 0.0;
    Q_EMIT positionFix(c.latitude(), c.longitude(), accuracy);
}

// A replay has no last known fix, and at most one fix is returned. Its age is clamped at 0 for a
// timestamp in the future, and QDateTime also gives 0 for an invalid timestamp.
QList<KnownFix> QtPositionSource::lastKnownFixes() const
{
    if (!m_source || !m_replayFile.isEmpty())
        return {};
    const QGeoPositionInfo info = m_source->lastKnownPosition();
    if (!info.isValid() || !IsValidPosition(info.coordinate().latitude(), info.coordinate().longitude()))
        return {};
    KnownFix fix;
    fix.lat = info.coordinate().latitude();
    fix.lon = info.coordinate().longitude();
    fix.accuracy = info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy)
                       ? info.attribute(QGeoPositionInfo::HorizontalAccuracy)
                       : 0.0;
    fix.ageMs = std::max<qint64>(0, info.timestamp().msecsTo(QDateTime::currentDateTimeUtc()));
    return {fix};
}

} // namespace taxi::location
