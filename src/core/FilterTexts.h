#pragma once

#include "core/Translate.h"

// The texts of the car filters, the favourite and blocked cars, the car selection and the radar
// search, kept character for character.
namespace taxi::texts {

// The filter callout
inline constexpr TextPair FilterSearch{u"Caută", u"Search"};
inline constexpr TextPair EditFavorites{u"Editare mașini favorite", u"Edit favorite TAXI"};
inline constexpr TextPair EditBlocked{u"Editare mașini blocate", u"Edit black list"};
inline constexpr TextPair FilterClose{u"Închide", u"Close"};
inline constexpr TextPair FavoriteFilter{u"Filtru mașini favorite", u"Filter favorite TAXI"};
inline constexpr TextPair DeleteFavoriteFilter{u"Șterge filtru mașini favorite", u"Delete filter favorite TAXI"};
inline constexpr TextPair DispatchFilter{u"Filtru dispecerate", u"Filter dispatches"};
inline constexpr TextPair DeleteDispatchFilter{u"Șterge filtru dispecerate", u"Delete filter dispatches"};
inline constexpr TextPair AllDispatches{u"Toate", u"All"};
inline constexpr TextPair ListDelete{u"Șterge", u"Delete"};
inline constexpr TextPair ApplyFilter{u"Aplică filtru", u"Apply filter"};
inline constexpr TextPair EnterCallSign{u"Introduceți un indicativ de TAXI!", u"Please enter a TAXI ID!"};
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

// The radar search: the lead-in of the circle's radius ("Search 1.5 km").
inline constexpr TextPair RadarSearching{u"Cautare ", u"Search "};
// Accessible name of the tool bar's centre button.
inline constexpr TextPair RadarButton{u"Caută TAXI cu radarul", u"Search TAXI with the radar"};
inline constexpr TextPair RadarStopName{u"Oprește radarul", u"Stop the radar"};

} // namespace taxi::texts
