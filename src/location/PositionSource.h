#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QGeoPositionInfoSource;
class QGeoPositionInfo;

namespace taxi::location {

// A last known fix of the platform: its point, accuracy (metres) and age (ms; negative: none).
struct KnownFix {
    double lat = 0;
    double lon = 0;
    double accuracy = 0;
    qint64 ageMs = -1;
};
// The fix with the smallest non-negative age (the first of equal ages); -1 when none.
[[nodiscard]] int ChooseLastFix(const QList<KnownFix> &fixes);

// Where device positions come from. A request is started, delivers at most what the source
// finds (positionFix) and is stopped again by its user.
class PositionSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The platform has a source at all.
    [[nodiscard]] virtual bool available() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The platform's last known fixes (none when it keeps none).
    [[nodiscard]] virtual QList<KnownFix> lastKnownFixes() const = 0;

Q_SIGNALS:
    void positionFix(double lat, double lon, double accuracy);
    // The passenger refused access to the location, or the location service is missing.
    void accessDenied();
};

// Qt Positioning behind the interface. `spec` chooses the source: empty or "none" for no
// source, "default" for the platform's default, "nmea:FILE" (or a file name ending ".nmea")
// to replay a recorded NMEA log, anything else the name of a positioning plugin ("geoclue2",
// "nmea", ...).
class QtPositionSource final : public PositionSource
{
    Q_OBJECT

public:
    explicit QtPositionSource(QString spec, QObject *parent = nullptr);
    ~QtPositionSource() override;

    [[nodiscard]] bool available() const override;
    void start() override;
    void stop() override;
    [[nodiscard]] QList<KnownFix> lastKnownFixes() const override;
    [[nodiscard]] QString describe() const;

private:
    void create();
    void onUpdate(const QGeoPositionInfo &info);

    QString m_spec;
    QString m_replayFile;
    QGeoPositionInfoSource *m_source = nullptr;
    bool m_running = false;
};

} // namespace taxi::location
