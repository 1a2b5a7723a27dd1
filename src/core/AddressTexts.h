#pragma once

#include "core/Texts.h"

// The bilingual texts of the saved-address screens that core/Texts.h does not hold.
namespace taxi::texts {

inline constexpr TextPair SavedAddressList{u"Adresele mele", u"My addresses"};
// The list's edit mode (Delete key).
inline constexpr TextPair AddressEditModeHint{u"Bifați adresele și apăsați Delete pentru a le șterge.",
                                              u"Tick the addresses and press Delete to delete them."};

} // namespace taxi::texts
