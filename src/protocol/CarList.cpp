/*
 * Reads and writes the free-car list: records ended by "|", each with four comma-separated parts.
 * Parsing skips any record that is incomplete or fails a check. Writing strips separators from
 * call signs so that its output parses back.
 */
#include "protocol/CarList.h"

#include "core/FixedFormats.h"

namespace taxi {

QList<CarRecord> ParseCarList(const QString &text)
{
    QList<CarRecord> cars;
    const QStringView all(text);
    qsizetype start = 0;
    while (start < all.size()) {
        qsizetype end = all.indexOf(u'|', start);
        // Text after the last "|" is an unfinished record and is not used.
        if (end < 0)
            break;
        const QStringView record = all.mid(start, end - start);
        start = end + 1;

        const qsizetype c1 = record.indexOf(u',');
        // A missing comma sets every later position to -1, so a record with fewer than three
        // commas is skipped at the check below.
        const qsizetype c2 = c1 < 0 ? -1 : record.indexOf(u',', c1 + 1);
        const qsizetype c3 = c2 < 0 ? -1 : record.indexOf(u',', c2 + 1);
        if (c3 < 0)
            continue;
        CarRecord car;
        car.callSign = record.left(c1).trimmed().toString();
        car.latitude = FloatOrDefault(record.mid(c1 + 1, c2 - c1 - 1).toString(), NoCoordinate);
        car.longitude = FloatOrDefault(record.mid(c2 + 1, c3 - c2 - 1).toString(), NoCoordinate);
        car.state = IntOrDefault(record.mid(c3 + 1).toString(), 0);
        if (car.callSign.isEmpty() || car.latitude == NoCoordinate || car.longitude == NoCoordinate || car.state <= 0)
            continue;
        cars.append(car);
    }
    return cars;
}

QString FormatCarList(const QList<CarRecord> &cars)
{
    QString text;
    text.reserve(cars.size() * 36);
    for (const CarRecord &car : cars) {
        QString callSign = car.callSign;
        // A "|" or "," left in a call sign would split the record differently when it is read
        // back.
        callSign.remove(u'|').remove(u',');
        text += callSign + u',' + FormatFixed(car.latitude, 8) + u',' + FormatFixed(car.longitude, 8) + u',' +
                QString::number(car.state) + u'|';
    }
    return text;
}

} // namespace taxi
