#pragma once

#include "core/Texts.h"

// The bilingual texts of location, addresses and routes that core/Texts.h does not hold.
namespace taxi::texts {

// Saved-address edit screen: the field captions.
inline constexpr TextPair FieldStreet{u"Strada", u"Street"};
inline constexpr TextPair FieldNumber{u"Număr", u"Number"};
inline constexpr TextPair FieldBlock{u"Bloc", u"Block"};
inline constexpr TextPair FieldEntrance{u"Scară", u"Entrance"};
inline constexpr TextPair FieldLandmark{u"Reper", u"Landmark"};
inline constexpr TextPair FieldObservations{u"Observații", u"Observations"};
// A list holds at most 50 addresses: nothing is overwritten to make room.
inline constexpr TextPair AddressListFull{u"Lista este plină, ștergeți mai întâi o adresă.",
                                          u"The list is full, delete an address first."};
inline constexpr TextPair AddressNotSaved{u"Adresa nu a putut fi salvată. Verificați spațiul liber pe disc.",
                                          u"The address could not be saved. Check the free disk space."};

} // namespace taxi::texts
