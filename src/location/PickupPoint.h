#pragma once

#include "core/Geo.h"

#include <QObject>

namespace taxi::location {

// The one owner of the pickup point being chosen: where the order will send the car. The map
// moves it through the intents; everyone else observes it.
class PickupPoint : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PickupPoint)

public:
    explicit PickupPoint(QObject *parent = nullptr);

    [[nodiscard]] double lat() const { return m_lat; }
    [[nodiscard]] double lon() const { return m_lon; }
    [[nodiscard]] bool isValid() const { return IsValidPosition(m_lat, m_lon); }

    // The passenger fixed the point (the map came to rest under the crosshair, a point of the
    // address look-up was tapped, the start view).
    void moveTo(double lat, double lon);

Q_SIGNALS:
    void moved(double lat, double lon);

private:
    double m_lat = NoCoordinate;
    double m_lon = NoCoordinate;
};

// The device's own position as the position source last reported it.
class DeviceLocation : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceLocation)

public:
    explicit DeviceLocation(QObject *parent = nullptr);

    [[nodiscard]] double lat() const { return m_lat; }
    [[nodiscard]] double lon() const { return m_lon; }
    // Metres; 0 while the position has no accuracy.
    [[nodiscard]] double accuracy() const { return m_accuracy; }

    void update(double lat, double lon, double accuracy);

Q_SIGNALS:
    void changed();

private:
    double m_lat = NoCoordinate;
    double m_lon = NoCoordinate;
    double m_accuracy = 0;
};

} // namespace taxi::location
