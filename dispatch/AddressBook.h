#pragma once

#include <QString>

namespace taxi::dispatch {

// A plausible address for any point of the home city, from a small table of its streets.
// The same point always gives the same address; points about 150 m apart usually differ.
struct StreetAddress {
    QString street;
    QString number;
    QString block;
    QString entrance;
    QString landmark;
};

[[nodiscard]] StreetAddress AddressNear(double lat, double lon);

// The answer record of "GetAddress": "[1]" street "[2]" number "[3]" block "[4]" entrance
// "[5]" landmark "[6]" lat "[7]" lon "[8]", coordinates "0.00000000".
[[nodiscard]] QString AddressRecord(const StreetAddress &address, double lat, double lon);

} // namespace taxi::dispatch
