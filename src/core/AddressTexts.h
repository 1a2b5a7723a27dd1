#pragma once

#include "core/Texts.h"

// The bilingual texts of the saved-address screens that core/Texts.h does not hold.
namespace taxi::texts {

inline constexpr TextPair SavedAddressList{u"Adresele mele", u"My addresses"};
// The list's edit mode (Delete key).
inline constexpr TextPair AddressEditModeHint{u"Bifați adresele și apăsați Delete pentru a le șterge.",
                                              u"Tick the addresses and press Delete to delete them."};
// An empty list says how an address gets into it.
inline constexpr TextPair NoSavedAddresses{
    u"Nu aveți adrese salvate.\n\nPentru a salva o adresă, fixați locația pe hartă și atingeți caseta cu adresa ei; "
    u"adresele comenzilor se păstrează singure când „Salvare adresă” este bifat în formularul de comandă.",
    u"You have no saved addresses.\n\nTo save an address, fix the location on the map and tap the box with its "
    u"address; the addresses of your orders are kept by themselves when \"Save address\" is ticked on the order form."};
inline constexpr TextPair DeleteAddressQuestion{u"Ștergeți această adresă?", u"Delete this address?"};
inline constexpr TextPair DeleteTickedAddressesQuestion{u"Ștergeți adresele bifate?", u"Delete the ticked addresses?"};

} // namespace taxi::texts
