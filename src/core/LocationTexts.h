#pragma once

#include "core/Translate.h"

// The bilingual texts of location, addresses and routes.
namespace taxi::texts {

inline constexpr TextPair MoveMapToFix{u"Mișcați harta pentru a alege locația dumneavostră",
                                       u"Move the map to fix your location"};
inline constexpr TextPair SearchAddress{u"Căutare adresă ...", u"Search address ..."};
inline constexpr TextPair LocationDisabled{
    u"Localizarea este dezactivată, vă rugăm să activați serviciul de localizare!",
    u"You location service is disabled, please activate the location service!"};

// Saved addresses
inline constexpr TextPair FavoriteAddresses{u"Adrese favorite", u"Favorite addresses"};
inline constexpr TextPair OtherAddresses{u"Alte Adrese", u"Other addresses"};
inline constexpr TextPair ShowTheAddress{u"Arată adresa", u"Show the address"};
inline constexpr TextPair DeleteTheAddress{u"Șterge adresa", u"Delete the address"};
inline constexpr TextPair MoveToOther{u"Mută în alte adrese", u"Move to other address"};
inline constexpr TextPair MoveToFavorite{u"Mută în adrese favorite", u"Move to favorite address"};
inline constexpr TextPair AddToFavorites{u"Adaugă la \"Adrese favorite\"", u"Add to \"Favorite addresses\""};
inline constexpr TextPair AddToOthers{u"Adaugă la \"Alte adrese\"", u"Add to \"Other addresses\""};
inline constexpr TextPair EditAddress{u"Editează adresa", u"Edit address"};
inline constexpr TextPair DeleteAddress{u"Șterge adresa", u"Delete address"};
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
