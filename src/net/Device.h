#pragma once

#include <QString>

namespace taxi {

// Hardware address of the first network adapter with a non-zero six-byte address, as
// "AA-BB-CC-DD-EE-FF"; empty when there is none.
[[nodiscard]] QString DeviceHardwareAddress();

// The user-interface language code in upper case ("RO", "EN"); empty when unavailable.
[[nodiscard]] QString SystemLanguageCode();

// Waits `ms` milliseconds while handling pending events of the calling thread. Meant for
// tools and tests; the application itself never blocks its user-interface thread this way.
void WaitProcessing(int ms);

} // namespace taxi
