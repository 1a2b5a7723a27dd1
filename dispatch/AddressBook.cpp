/*
 * Makes up a plausible street address for a position without any map data: a hash of a coarse grid
 * cell picks one of 32 street names, and a hash of a cell ten times finer picks a house number
 * from 1 to 150. The same position always yields the same address, and nearby positions share a
 * street. AddressRecord then writes an address and its coordinates as a record of fields marked
 * [1] to [8].
 */
#include "AddressBook.h"

#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "protocol/Messages.h"

#include <array>
#include <cmath>

namespace taxi::dispatch {

namespace {

constexpr std::array<const char16_t *, 32> Streets = {
    u"Strada Republicii",       u"Strada Mureșenilor",   u"Bulevardul Eroilor",      u"Strada Lungă",
    u"Bulevardul 15 Noiembrie", u"Strada Zizinului",     u"Calea București",         u"Strada Avram Iancu",
    u"Bulevardul Victoriei",    u"Strada Iuliu Maniu",   u"Strada Nicolae Bălcescu", u"Strada Castelului",
    u"Bulevardul Saturn",       u"Strada Toamnei",       u"Bulevardul Gării",        u"Strada Grigore Ureche",
    u"Strada Hărmanului",       u"Strada Turnului",      u"Strada Ștefan cel Mare",  u"Strada Lânii",
    u"Strada Mihai Viteazu",    u"Strada Carpaților",    u"Strada Crișan",           u"Strada Văii",
    u"Strada Poienelor",        u"Strada Albăstrelelor", u"Strada Fânarelor",        u"Strada Memorandului",
    u"Strada Închisorii",       u"Strada Pescărușului",  u"Strada Târgului",         u"Strada Izvorului",
};

// A small integer hash of a grid cell, stable across runs and platforms.
quint32 cellHash(qint64 a, qint64 b)
{
    // Negative cell numbers wrap on the cast to quint64, which is well defined; the low 32 bits
    // are returned and reduced by the callers with %.
    quint64 h = quint64(a) * 0x9E3779B97F4A7C15ULL ^ (quint64(b) + 0x632BE59BD9B4E019ULL);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return quint32(h);
}

} // namespace

StreetAddress AddressNear(double lat, double lon)
{
    StreetAddress address;
    // An invalid position gets the default-constructed address unchanged.
    if (!IsValidPosition(lat, lon))
        return address;
    // Cells of about 150 m pick the street; cells of about 15 m pick the number along it.
    const qint64 streetLat = qint64(std::floor(lat / 0.00135));
    const qint64 streetLon = qint64(std::floor(lon / 0.0019));
    const qint64 fineLat = qint64(std::floor(lat / 0.000135));
    const qint64 fineLon = qint64(std::floor(lon / 0.00019));
    address.street = QString::fromUtf16(Streets[cellHash(streetLat, streetLon) % Streets.size()]);
    // The remainder is 0..149, so numbers run from 1 to 150.
    address.number = QString::number(1 + cellHash(fineLat, fineLon) % 150);
    return address;
}

QString AddressRecord(const StreetAddress &address, double lat, double lon)
{
    // Each text field goes through msg::SafeValue, and the coordinates are written with 8
    // decimals, in the order street, number, block, entrance, landmark, latitude, longitude.
    return u"[1]" + msg::SafeValue(address.street) + u"[2]" + msg::SafeValue(address.number) + u"[3]" +
           msg::SafeValue(address.block) + u"[4]" + msg::SafeValue(address.entrance) + u"[5]" +
           msg::SafeValue(address.landmark) + u"[6]" + FormatFixed(lat, 8) + u"[7]" + FormatFixed(lon, 8) + u"[8]";
}

} // namespace taxi::dispatch
