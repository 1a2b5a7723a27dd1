#pragma once

#include "core/DeploymentConfig.h"
#include "location/PickupPoint.h"

#include <QString>

// Reverse geocoding: the request of each address provider and one pure parser per provider
// (answer body in, address out). Parsers never throw and never return a value that could break
// a record, a protocol message or a line of the information bar: every value is cleaned
// (control characters, tags and message framing neutralised, length bounded).
namespace taxi::location {

// The providers of an address look-up. The public chain starts at ArcGis and goes down to
// Photon; the dispatch's own look-up comes first for a client of a single dispatch.
enum class Geocoder : int {
    None = 0,
    Dispatch = 1,
    Photon = 2,
    Nominatim = 3,
    OsrmNearest = 4,
    ArcGis = 5,
};
inline constexpr Geocoder FirstPublicGeocoder = Geocoder::ArcGis;
// The public provider tried after `provider`; None at the end of the chain.
[[nodiscard]] Geocoder NextGeocoder(Geocoder provider);

// Answers larger than this are no address answer (real ones are a few kilobytes).
inline constexpr qsizetype MaxAnswerSize = 1024 * 1024;
// Longest value kept from an answer.
inline constexpr qsizetype MaxValueLength = 200;
// A Photon match farther than this from the requested point is no address.
inline constexpr double PhotonMaxDistance = 50.0;

// One parsed answer: the address fields and the point the provider matched (360 when none).
struct GeocodeAnswer {
    PickupAddress address;
    double lat = NoCoordinate;
    double lon = NoCoordinate;
    [[nodiscard]] bool hasStreet() const { return !address.street.isEmpty(); }
    [[nodiscard]] bool hasPoint() const { return IsValidPosition(lat, lon); }
};

// A value of an answer made safe to store and send (see above).
[[nodiscard]] QString CleanAddressValue(const QString &value);

// The dispatch's "GetAddress" answer: tagged fields 1 street .. 5 landmark, 6 lat, 7 lon.
[[nodiscard]] GeocodeAnswer ParseDispatchAddress(const QString &body);
// Photon's feature collection; only a match within 50 m of (lat, lon) is an address.
[[nodiscard]] GeocodeAnswer ParsePhoton(const QString &body, double lat, double lon);
// Nominatim's XML; the landmark prefixes are in `language` (0 Romanian, 1 English).
[[nodiscard]] GeocodeAnswer ParseNominatim(const QString &body, int language);
// OSRM nearest: the first waypoint with a street name.
[[nodiscard]] GeocodeAnswer ParseOsrmNearest(const QString &body);
// ArcGIS reverseGeocode (pretty-printed JSON, keys in any case).
[[nodiscard]] GeocodeAnswer ParseArcGis(const QString &body);
// The parser of `provider`; Photon needs the requested point.
[[nodiscard]] GeocodeAnswer ParseGeocodeAnswer(Geocoder provider, const QString &body, double lat, double lon,
                                               int language);

// "STRADA " at the start of a street (any case) is dropped.
[[nodiscard]] QString StreetWithoutPrefix(const QString &street);
// A number of 6 characters or more, or without a digit, becomes the landmark (when it is empty).
void ApplyNumberRule(PickupAddress &address);
// The one-line address text: street, number, (dispatch only) block and entrance, "(landmark)".
[[nodiscard]] QString ComposeAddressText(const PickupAddress &address, Geocoder provider, int language);
// The landmark with the locality note ("Loc. X") when the locality is another place than the
// home city (compared without diacritics, in upper case).
[[nodiscard]] QString LandmarkWithLocality(const PickupAddress &address, const QString &cityName, int language);

// Request URLs. Coordinates use "0.00000000"; the base URLs carry their own scheme.
[[nodiscard]] QString GeocodeUrl(Geocoder provider, const ServiceConfig &services, double lat, double lon);
// The dispatch's "GetAddress" URL (code and pass proof from `stampId`, the pass digest).
[[nodiscard]] QString DispatchAddressUrl(const DispatchConfig &dispatch, double lat, double lon,
                                         const QString &stampId);

// The IP position service's answer ("lat" and "lon" numbers); false when it holds none: an
// answer that is not a JSON object, one whose "status" is not "success", or one without both keys.
// A refused request (an HTTP error such as 403) reaches it as an empty body.
[[nodiscard]] bool ParseIpPosition(const QString &body, double *lat, double *lon);

} // namespace taxi::location
