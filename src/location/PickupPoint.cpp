/*
 * Holds the pickup point and the device position as observable state. PickupPoint signals only
 * real changes, while DeviceLocation signals on every update.
 */
#include "location/PickupPoint.h"

namespace taxi::location {

PickupPoint::PickupPoint(QObject *parent)
    : QObject(parent)
{
}

// A move to a new point forgets the address, and addressChanged fires only when there was one to
// forget; a move to the same point changes nothing.
void PickupPoint::moveTo(double lat, double lon)
{
    if (lat == m_lat && lon == m_lon)
        return;
    m_lat = lat;
    m_lon = lon;
    Q_EMIT moved(lat, lon);
    if (!m_addressText.isEmpty() || !(m_address == PickupAddress{})) {
        m_address = {};
        m_addressText.clear();
        Q_EMIT addressChanged();
    }
}

void PickupPoint::setAddress(const PickupAddress &address, const QString &addressText)
{
    if (address == m_address && addressText == m_addressText)
        return;
    m_address = address;
    m_addressText = addressText;
    Q_EMIT addressChanged();
}

void PickupPoint::setInfoText(const QString &text)
{
    if (text == m_infoText)
        return;
    m_infoText = text;
    Q_EMIT infoTextChanged(text);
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
