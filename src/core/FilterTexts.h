#pragma once

#include "core/Translate.h"

// Texts of the car filters, the car lists and the radar that the shared table (core/Texts.h)
// does not hold.
namespace taxi::texts {

// The call-sign field of the filter callout.
inline constexpr TextPair CallSignPlaceholder{u"Indicativ", u"Call sign"};
// The clear-filter button on the map.
inline constexpr TextPair ClearFilters{u"Filtru TAXI", u"TAXI filter"};
// A filter that leaves no car on the map, and an empty list to edit or filter by.
inline constexpr TextPair NoCarMatchesFilter{
    u"Niciun TAXI nu corespunde filtrului. Apăsați „Filtru TAXI” pentru toate.",
    u"No TAXI matches the filter. Press \"TAXI filter\" to see all."};
inline constexpr TextPair EmptyCarList{u"Lista este goală.", u"The list is empty."};
inline constexpr TextPair CarListNotSaved{u"Lista nu a putut fi salvată. Verificați spațiul liber pe disc.",
                                          u"The list could not be saved. Check the free disk space."};
// Accessible names of the radar's controls.
inline constexpr TextPair RadarButton{u"Caută TAXI cu radarul", u"Search TAXI with the radar"};
inline constexpr TextPair RadarStopName{u"Oprește radarul", u"Stop the radar"};

} // namespace taxi::texts
