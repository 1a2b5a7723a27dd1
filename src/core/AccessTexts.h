#pragma once

#include "core/Translate.h"

// Words a screen reader says for the window's picture buttons and read-only boxes, and the
// answers of the window's questions.
namespace taxi::texts {

// Picture buttons: the word for the button's action.
inline constexpr TextPair PictureMenu{u"Meniu", u"Menu"};
inline constexpr TextPair PictureBack{u"Înapoi", u"Back"};
inline constexpr TextPair PictureRadar{u"Radar", u"Radar"};
inline constexpr TextPair PictureSchedule{u"Programare", u"Schedule"};
inline constexpr TextPair PictureAddresses{u"Adrese", u"Addresses"};
inline constexpr TextPair PictureMessages{u"Mesaje", u"Messages"};
inline constexpr TextPair PictureSave{u"Salvează", u"Save"};
inline constexpr TextPair PictureDelete{u"Șterge", u"Delete"};
inline constexpr TextPair PictureMyTaxi{u"Mașina mea", u"My TAXI"};
inline constexpr TextPair PictureMyLocation{u"Locația mea", u"My location"};
inline constexpr TextPair PictureZoomIn{u"Mărire", u"Zoom in"};
inline constexpr TextPair PictureZoomOut{u"Micșorare", u"Zoom out"};
inline constexpr TextPair PictureStopSearch{u"Oprește căutarea", u"Stop search"};

// Read-only boxes: their name; their current text is the description.
inline constexpr TextPair ReadoutInformation{u"Informații", u"Information"};
inline constexpr TextPair ReadoutTips{u"Indicații", u"Tips"};
inline constexpr TextPair ReadoutFreeTaxis{u"TAXI-uri libere", u"Free TAXIs"};
inline constexpr TextPair ReadoutMap{u"Hartă", u"Map"};
inline constexpr TextPair ReadoutMenu{u"Meniu", u"Menu"};

// The window's parts, so that a screen reader tells the menu from the map and the screens apart.
inline constexpr TextPair PartToolBar{u"Bară de instrumente", u"Tool bar"};
inline constexpr TextPair PartMainScreen{u"Ecran principal", u"Main screen"};
inline constexpr TextPair PartSettings{u"Setări", u"Settings"};
inline constexpr TextPair PartPersonal{u"Date personale", u"Personal data"};
inline constexpr TextPair PartCall{u"Sună la dispecerat", u"Call to dispatch"};
inline constexpr TextPair PartMessages{u"Casuța de mesaje", u"Message box"};
inline constexpr TextPair PartHistory{u"Istoric comenzi", u"Orders history"};
inline constexpr TextPair PartOrder{u"Comandă TAXI", u"TAXI order"};
inline constexpr TextPair PartSchedule{u"Comandă programată", u"Scheduled order"};
inline constexpr TextPair PartFilter{u"Filtru TAXI", u"TAXI filter"};

// The answers of a yes/no question; "&" marks the letter that answers it from the keyboard.
inline constexpr TextPair AnswerYes{u"&Da", u"&Yes"};
inline constexpr TextPair AnswerNo{u"&Nu", u"&No"};
inline constexpr TextPair CopyValue{u"&Copiază", u"&Copy"};

} // namespace taxi::texts
