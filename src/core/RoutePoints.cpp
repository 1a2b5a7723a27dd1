/*
 * Turns an encoded route into lines "longitude,latitude" framed by an optional header and footer.
 * DecodeRoutePoints picks the decoder by kind. The polyline decoders read pairs of zig-zag numbers
 * as latitude and longitude steps, add them to running totals and scale the totals to degrees. The
 * bracket decoder takes the trimmed text of each bracket group as it is.
 */
#include "core/RoutePoints.h"

#include "core/FixedFormats.h"

#include <QStringList>

namespace taxi {

namespace {

// Reads one zig-zag, 5-bit-group number starting at `pos`; returns false when the text ends
// inside the number.
// Numbers and sums wrap around in unsigned arithmetic: crafted input gives odd points, never an
// overflow.
bool readPolylineNumber(const QString &text, qsizetype &pos, quint64 &value)
{
    quint64 result = 0;
    int shift = 0;
    while (pos < text.size()) {
        const int chunk = int(text.at(pos++).unicode()) - 63;
        // Characters below "?" fail the number, and at most 13 groups are read, so no shift
        // reaches 64 bits.
        if (chunk < 0 || shift > 60)
            return false;
        result |= quint64(chunk & 0x1f) << shift;
        shift += 5;
        if (chunk < 0x20) {
            // The low bit gives the sign: 2 decodes to 1 and 3 to ~1, that is -2.
            value = (result & 1) ? ~(result >> 1) : (result >> 1);
            return true;
        }
    }
    return false;
}

void decodePolyline(const QString &text, double scale, QStringList &lines)
{
    qsizetype pos = 0;
    quint64 lat = 0;
    quint64 lon = 0;
    while (pos < text.size()) {
        quint64 dLat = 0;
        quint64 dLon = 0;
        // A pair cut short ends decoding; the points already produced stay.
        if (!readPolylineNumber(text, pos, dLat) || !readPolylineNumber(text, pos, dLon))
            break;
        lat += dLat;
        lon += dLon;
        // Longitude is written first; a latitude total of 3850000 at scale 1e-5 gives 38.500000.
        lines << FormatFixed(double(qint64(lon)) * scale, 6) + u',' + FormatFixed(double(qint64(lat)) * scale, 6);
    }
}

void decodeBrackets(const QString &text, QStringList &lines)
{
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'[', pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u']', open + 1);
        if (close < 0)
            break;
        const QString group = text.mid(open + 1, close - open - 1).trimmed();
        if (!group.isEmpty())
            lines << group;
        pos = close + 1;
    }
}

} // namespace

QString DecodeRoutePoints(const QString &encoded, int kind, const QString &header, const QString &footer)
{
    QStringList lines;
    if (!header.isEmpty())
        lines << header;
    switch (kind) {
    case int(RouteEncoding::Polyline5):
        decodePolyline(encoded, 1e-5, lines);
        break;
    case int(RouteEncoding::Polyline6):
        decodePolyline(encoded, 1e-6, lines);
        break;
    case int(RouteEncoding::Brackets):
        decodeBrackets(encoded, lines);
        break;
    default:
        break;
    }
    if (!footer.isEmpty())
        lines << footer;
    return lines.join(u'\n');
}

} // namespace taxi
