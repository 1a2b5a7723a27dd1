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

// The answers of a yes/no question; "&" marks the letter that answers it from the keyboard.
inline constexpr TextPair AnswerYes{u"&Da", u"&Yes"};
inline constexpr TextPair AnswerNo{u"&Nu", u"&No"};

} // namespace taxi::texts
