#pragma once

#include "CityModel.h"
#include "Router.h"

#include <QByteArray>
#include <QString>

// Answers of the city's services in the formats the passenger app reads: reverse geocoding
// (JSON of a feature collection, XML with address parts, nearest street segments, and
// pretty-printed JSON of an address and its location), routes (GeoJSON line with distance and
// duration, and a KML document), the position of an IP address, and the dispatch server's
// address record.
namespace taxi::city::formats {

[[nodiscard]] QByteArray PhotonReverse(const CityModel &model, LatLon p);
[[nodiscard]] QByteArray NominatimReverse(const CityModel &model, LatLon p);
[[nodiscard]] QByteArray OsrmNearest(const CityModel &model, LatLon p, int number);
[[nodiscard]] QByteArray ArcGisReverse(const CityModel &model, LatLon p);
[[nodiscard]] QByteArray OsrmRoute(const CityModel &model, const Route &route);
[[nodiscard]] QByteArray YoursRoute(const CityModel &model, const Route &route);
[[nodiscard]] QByteArray IpPosition(const CityModel &model, const QString &address);

// The text of a landmark as the dispatch server's record carries it ("Stația Unirii").
[[nodiscard]] QString LandmarkText(const Landmark &landmark);
// "[1]street[2]number[3]block[4]entrance[5]landmark[6]lat[7]lon[8]" of the address at p; the
// point is the address's, or p itself outside the city (where the other fields are empty).
[[nodiscard]] QString AddressRecord(const CityModel &model, LatLon p);

} // namespace taxi::city::formats
