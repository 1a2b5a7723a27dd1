#pragma once

#include <QString>

namespace taxi {

// Hardware address of the first network adapter with a non-zero six-byte address, as
// "AA-BB-CC-DD-EE-FF"; empty when there is none.
[[nodiscard]] QString DeviceHardwareAddress();

// The user-interface language code in upper case ("RO", "EN"); empty when unavailable.
[[nodiscard]] QString SystemLanguageCode();

} // namespace taxi
