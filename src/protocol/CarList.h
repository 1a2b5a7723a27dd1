#pragma once

#include "core/Geo.h"

#include <QList>
#include <QString>

// The free-car list of "^C_NumarMasini" (field 2): records each ended by "|", a record being
// "callsign,latitude,longitude,state".
namespace taxi {

struct CarRecord {
    QString callSign;
    double latitude = NoCoordinate;
    double longitude = NoCoordinate;
    int state = 0;

    friend bool operator==(const CarRecord &, const CarRecord &) = default;
};

// The usable records of a list, in list order. A record is used only when its trimmed call
// sign is not empty, both coordinates read as numbers other than 360 and its state (all text
// after the third comma, trimmed) is an integer greater than 0. Everything else, empty records
// included, is skipped; no input makes it fail.
[[nodiscard]] QList<CarRecord> ParseCarList(const QString &text);

// Writes records in the same form, coordinates "0.00000000". "|" and "," cannot be part of a
// call sign in this format and are left out of it.
[[nodiscard]] QString FormatCarList(const QList<CarRecord> &cars);

} // namespace taxi
