#include "location/PickupPoint.h"

namespace taxi::location {

PickupPoint::PickupPoint(QObject *parent)
    : QObject(parent)
{
}

void PickupPoint::moveTo(double lat, double lon)
{
    if (lat == m_lat && lon == m_lon)
        return;
    m_lat = lat;
    m_lon = lon;
    Q_EMIT moved(lat, lon);
}

DeviceLocation::DeviceLocation(QObject *parent)
    : QObject(parent)
{
}

void DeviceLocation::update(double lat, double lon, double accuracy)
{
    m_lat = lat;
    m_lon = lon;
    m_accuracy = accuracy;
    Q_EMIT changed();
}

} // namespace taxi::location
