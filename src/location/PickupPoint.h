#pragma once

#include "core/Geo.h"

#include <QObject>
#include <QString>

namespace taxi::location {

// The address fields of the pickup point (or of any address the passenger picks).
struct PickupAddress {
    QString street;
    QString number;
    QString block;
    QString entrance;
    QString landmark;
    QString observations;
    QString locality;
    [[nodiscard]] bool operator==(const PickupAddress &) const = default;
};

// The one owner of the pickup point being chosen: where the order will send the car, its
// address fields, the one-line address text and the text shown in the information bar. The
// map and the address look-up move it through the intents; everyone else observes it.
class PickupPoint : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PickupPoint)

public:
    explicit PickupPoint(QObject *parent = nullptr);

    [[nodiscard]] double lat() const { return m_lat; }
    [[nodiscard]] double lon() const { return m_lon; }
    [[nodiscard]] bool isValid() const { return IsValidPosition(m_lat, m_lon); }

    [[nodiscard]] const PickupAddress &address() const { return m_address; }
    // The one-line address text (empty while no address is known).
    [[nodiscard]] const QString &addressText() const { return m_addressText; }
    // The text shown in the information bar for the pickup point.
    [[nodiscard]] const QString &infoText() const { return m_infoText; }

    // The passenger fixed the point (the map came to rest under the crosshair, a point of the
    // address look-up was tapped, the start view). The address of the old point is forgotten.
    void moveTo(double lat, double lon);
    // The address found for the current point, with its one-line text.
    void setAddress(const PickupAddress &address, const QString &addressText);
    void setInfoText(const QString &text);

Q_SIGNALS:
    void moved(double lat, double lon);
    void addressChanged();
    void infoTextChanged(const QString &text);

private:
    double m_lat = NoCoordinate;
    double m_lon = NoCoordinate;
    PickupAddress m_address;
    QString m_addressText;
    QString m_infoText;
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
