#pragma once

#include "core/Translate.h"

// Every fixed bilingual message of the client, in one place, so that each screen uses the
// same wording. The texts are the system's own and are kept character for character,
// including their spelling, spacing and trailing blanks: some are lead-ins that the caller
// completes (a car number, an address, a count).
namespace taxi::texts {

// Start-up, closing and background
inline constexpr TextPair NoInternet{u"Lipsă conexiune la internet!", u"No internet connection!"};
inline constexpr TextPair PressForTaxiOrder{u"Apasă aici pentru comanda TAXI", u"Press here for TAXI order"};
inline constexpr TextPair CloseQuestion{u"Doriți să închideți aplicația?", u"Do you want to close the applucation?"};

// A save the passenger asked for could not be written (full disk, read-only folder); the
// previous values stay.
inline constexpr TextPair SettingsNotSaved{u"Setările nu au putut fi salvate. Verificați spațiul liber pe disc.",
                                           u"The settings could not be saved. Check the free disk space."};
// A change to the history or the inbox could not be saved; the list shows what is stored.
inline constexpr TextPair ListNotSaved{u"Modificarea nu a putut fi salvată. Verificați spațiul liber pe disc.",
                                       u"The change could not be saved. Check the free disk space."};
inline constexpr TextPair MessageNotStored{
    u"Mesajul a fost trimis, dar nu a putut fi păstrat în listă. Verificați spațiul liber pe disc.",
    u"The message was sent but could not be kept in the list. Check the free disk space."};
inline constexpr TextPair ScheduleNotSaved{u"Programarea nu a putut fi salvată. Verificați spațiul liber pe disc.",
                                           u"The scheduled order could not be saved. Check the free disk space."};
// The settings file was damaged: what could be read of it was kept, the rest reset.
inline constexpr TextPair SettingsWereReset{
    u"Fișierul de setări era deteriorat și a fost refăcut; opțiunile care nu au putut fi citite au revenit la "
    u"valorile implicite. Verificați-le în Setări.",
    u"The settings file was damaged and has been rebuilt; the options that could not be read are back at "
    u"their defaults. Please check them in Settings."};
inline constexpr TextPair PersonalNotSaved{
    u"Datele personale nu au putut fi salvate. Verificați spațiul liber pe disc.",
    u"Your personal data could not be saved. Check the free disk space."};

// Personal data
inline constexpr TextPair NameTooShort{u"Numele trebuie să aibe o lungime de minim 3 litere.",
                                       u"The name must contain at least 3 letters."};
inline constexpr TextPair IncorrectPhone{u"Număr telefon incorect.", u"Incorrect phone number."};
inline constexpr TextPair IncorrectEmail{u"Adresă e-mail incorectă", u"Incorrect e-mail address."};

// The order button and the order states
inline constexpr TextPair FixedMyLocation{u"Am ales locația mea", u"I fixed my location"};
inline constexpr TextPair StartOrder{u"START comandă", u"START order"};
inline constexpr TextPair CancelTaxiOrder{u"Anulare comandă TAXI", u"Cancel order TAXI"};
inline constexpr TextPair Refuse{u"Refuzare", u"Refuse"};
inline constexpr TextPair FinishOrder{u"Finalizare comandă", u"Finish order"};
inline constexpr TextPair OkPleaseWait{u"Da, așteptați", u"OK, please wait"};
inline constexpr TextPair CancelTaxiOrderQuestion{u"Doriți să anulați comanda TAXI?",
                                                  u"Do you want to cancel the TAXI order?"};
inline constexpr TextPair PleaseWaitForTaxi{u"Vă rugăm să așteptați până se găsește un TAXI",
                                            u"Please wait until a TAXI will be available"};
// Followed by the car and its dispatch.
inline constexpr TextPair CustomerPickedUp{u"Clientul a fost preluat de TAXI ", u"The customer was picked-up by TAXI "};
inline constexpr TextPair OrderFinished{u"Comanda a fost finalizată", u"The order was finished"};
inline constexpr TextPair CancelOrder{u"Anulare comandă", u"Cancel order"};
inline constexpr TextPair OrderCanceled{u"Comanda a fost anulată", u"The order was canceld"};

// Order screen
inline constexpr TextPair OrderOptions{u"Opțiuni comandă", u"Order options"};
inline constexpr TextPair TaxiDispatches{u"Dispecerate TAXI", u"TAXI dispatches"};
inline constexpr TextPair SelectDispatches{u"Selectați unul sau mai multe dispecerate!",
                                           u"Please select one or more dispatches!"};
inline constexpr TextPair SelectOneDispatch{u"Selectați un dispecerat!", u"Please select one dispatche!"};
// Followed by the address, "?" and the recipients.
inline constexpr TextPair SendOrderQuestion{u"Doriți să trimiteți urmatoarea comandă pentru ",
                                            u"Do you want to send follow order for "};
inline constexpr TextPair StreetEmpty{u"Lipsă stradă!", u"The street is empty!"};
inline constexpr TextPair StreetNumberEmpty{
    u"Lipsă număr stradă sau bloc!  Dacă nu există număr de stradă introduceți \"0\".",
    u"The street number or block is empty!  If doesn't exist number of street than fill \"0\"."};
inline constexpr TextPair GpsMissing{u"Lipsă coordonate GPS adresă!", u"The address GPS coordinates are missing!"};
// Recipients of the confirmation: two CR LF pairs before, a lone CR after.
inline constexpr TextPair SelectedCarsHeader{u"\r\n\r\nMașini selectate: \r", u"\r\n\r\nSelected TAXIs cab: \r"};
inline constexpr TextPair RecipientsHeader{u"\r\n\r\nCătre: \r", u"\r\n\r\nTo: \r"};
inline constexpr TextPair SaveAddress{u"Salvare adresă", u"Save address"};
inline constexpr TextPair NoAddressSelected{u"Nicio adresă selectată", u"No address selected!"};

// Address parts; the spaced forms are used inside an address line.
inline constexpr TextPair NumberPrefix{u"Nr. ", u"No. "};
inline constexpr TextPair EntrancePrefix{u"Sc. ", u"En. "};
inline constexpr TextPair LandmarkPrefix{u"Reper: ", u"Landmark: "};
inline constexpr TextPair NumberPrefixSpaced{u" Nr. ", u" No. "};
inline constexpr TextPair EntrancePrefixSpaced{u" Sc. ", u" En. "};
inline constexpr TextPair LandmarkPrefixSpaced{u" Reper: ", u" Landmark: "};
inline constexpr TextPair PlacePrefix{u"Loc. ", u"Place "};
inline constexpr TextPair AtBusStop{u"În stația ", u"On bus station "};
inline constexpr TextPair AtBank{u"La banca ", u"To bank "};
inline constexpr TextPair At{u"La ", u"To "};
inline constexpr TextPair SearchingAddress{u"Căutare adresă ...", u"Search address ..."};
// No map service gave an address for the point (the point itself is still good for an order).
inline constexpr TextPair AddressNotFound{u"Adresa nu a putut fi găsită; completați-o în comandă",
                                          u"The address could not be found; fill it in on the order"};
inline constexpr TextPair MoveMapHint{u"Mișcați harta pentru a alege locația dumneavostră",
                                      u"Move the map to fix your location"};
inline constexpr TextPair LocationDisabled{
    u"Localizarea este dezactivată, vă rugăm să activați serviciul de localizare!",
    u"You location service is disabled, please activate the location service!"};

// Scheduled order
inline constexpr TextPair SelectHourMinute{u"Selectați ora și minutul pentru comanda TAXI programată.",
                                           u"Select the hour and minute for sheduled TAXI order."};
inline constexpr TextPair HourHeader{u"Ora", u"Hour"};
inline constexpr TextPair HourItem{u"Ora ", u"Hour "};
inline constexpr TextPair MinuteHeader{u"Minute", u"Minutes"};
inline constexpr TextPair MinuteItem{u"Minutul ", u"Minute "};
inline constexpr TextPair CancelScheduleQuestion{u"Doriți să anulați comanda programată?",
                                                 u"Do you want to cancel the shedule order?"};
inline constexpr TextPair MustSelectHourMinute{u"Trebuie să selectați ora și minutul pentru comanda programată!",
                                               u"You need to select the hour and minute for sheduled order!"};
// Followed by the date, ":", CR LF and the address.
inline constexpr TextPair ScheduleQuestion{u"Doriți să programați urmatoarea comandă pentru ",
                                           u"Do you want to shedule follow order for "};
// Lead-ins completed with the number or the address to copy.
inline constexpr TextPair CallNotStarted{
    u"Acest dispozitiv nu a putut porni apelul. Sunați la dispecerat la numărul:\n",
    u"This device could not start the call. Call the dispatch at:\n"};
inline constexpr TextPair MailNotOpened{u"Nu s-a putut deschide un program de e-mail. Scrieți reclamația la adresa:\n",
                                        u"No e-mail program could be opened. Write your complaint to:\n"};
inline constexpr TextPair PolicyDeclined{
    u"Fără acordul dumneavoastră cu politica de confidențialitate aplicația nu poate comanda un TAXI. "
    u"Apăsați oricare buton pentru a citi din nou politica.",
    u"Without your agreement to the privacy policy the app cannot order a TAXI. "
    u"Press any button to read the policy again."};
inline constexpr TextPair ScheduledTaxiOrder{u"Comandă TAXI programată", u"Scheduled TAXI order"};
// Lead-ins completed with the schedule's phrase ("astăzi la ora 14:30", "for today at 14:30").
inline constexpr TextPair OrderScheduledNotice{u"Comanda a fost programată ", u"The order is scheduled "};
inline constexpr TextPair ScheduleDueNotice{u"Este ora comenzii programate: verificați datele și apăsați START.",
                                            u"It is time for your scheduled order: check it and press START."};
inline constexpr TextPair ScheduleWaitsForOrder{
    u"Comanda programată vă va fi oferită după încheierea comenzii în curs:",
    u"Your scheduled order will be offered when the current order ends:"};
inline constexpr TextPair OrderForTomorrow{u"Comandă TAXI pentru mâine:", u"Order TAXI for tomorrow:"};
inline constexpr TextPair OrderForToday{u"Comandă TAXI:", u"Order TAXI:"};
inline constexpr TextPair NoScheduledOrder{u"Nicio comandă programată!", u"No scheduled order!"};

// Order history
inline constexpr TextPair HistoryHeader{u"Istoric comenzi", u"Orders history"};
// The header added with the first entry of an empty list; note the capital H.
inline constexpr TextPair HistoryHeaderFirst{u"Istoric comenzi", u"Orders History"};
inline constexpr TextPair DeleteHistoryQuestion{u"Doriți să ștergeți istoricul de comenzi?",
                                                u"Do you want the orders history?"};
inline constexpr TextPair ShowOrderAddress{u"Arată adresa comandă", u"Show the order address"};
inline constexpr TextPair DeleteOrder{u"Șterge comandă", u"Delete order"};
inline constexpr TextPair DeleteFromFavoriteCars{u"Șterge din mașini favorite", u"Delete from favorite list"};
inline constexpr TextPair AddToFavoriteCars{u"Adaugă la mașini favorite", u"Add to favorite list"};
inline constexpr TextPair DeleteFromBlockedCars{u"Șterge din mașini blocate", u"Delete from black list"};
inline constexpr TextPair AddToBlockedCars{u"Adaugă la mașini blocate", u"Add to black list"};
// How an order of the history ended (a row written before orders kept it shows none).
inline constexpr TextPair OutcomeUnderWay{u"În desfășurare", u"Under way"};
inline constexpr TextPair OutcomeFinished{u"Finalizată", u"Finished"};
inline constexpr TextPair OutcomeCancelledByPassenger{u"Anulată de dumneavoastră", u"Cancelled by you"};
inline constexpr TextPair OutcomeEndedByDispatch{u"Anulată de dispecerat", u"Cancelled by the dispatch"};
// The search box above the history and the message lists.
inline constexpr TextPair ListSearch{u"Căutare", u"Search"};

// Messages
inline constexpr TextPair MessagesHeader{u"Mesaje", u"Messages"};
inline constexpr TextPair DirectionToDriver{u"către șofer", u"to driver"};
inline constexpr TextPair DirectionToDispatch{u"către dispecerat", u"to dispatch"};
inline constexpr TextPair DirectionFromDriver{u"de la șofer", u"from driver"};
inline constexpr TextPair DirectionFromDispatch{u"de la dispecerat", u"from dispatch"};
inline constexpr TextPair WriteMessageHere{u"Scrieți mesajul aici.", u"Write message here."};
inline constexpr TextPair ToDispatch{u"Către dispecerat", u"To dispatch"};
inline constexpr TextPair ToDriver{u"Către șofer", u"To driver"};
inline constexpr TextPair SendMessage{u"Trimite mesaj", u"Send message"};
inline constexpr TextPair DeleteAllMessagesQuestion{u"Doriți să ștergeți toate mesajele?",
                                                    u"Do you want to delete all messages?"};
inline constexpr TextPair NoMessage{u"Lipsa mesaj!", u"No message!"};
inline constexpr TextPair NoActiveOrder{u"Nicio comandă activă!", u"No active order!"};

// Cars: callout, labels, filters
inline constexpr TextPair Selected{u"Selectat", u"Selected"};
inline constexpr TextPair SelectAllFavorite{u"Selectează toate mașinile favorite", u"Select all favorite TAXI"};
inline constexpr TextPair DeleteFromFavorite{u"Șterge din favorite", u"Delete from favorite list"};
inline constexpr TextPair AddToFavorite{u"Adaugă la favorite", u"Add to favorite list"};
// Two blanks in the Romanian text.
inline constexpr TextPair DeleteFromBlocked{u"Șterge din  blocate", u"Delete from black list"};
inline constexpr TextPair AddToBlocked{u"Adaugă la blocate", u"Add to black list"};
inline constexpr TextPair SelectTaxiCab{u"Selecție mașină TAXI", u"Select TAXI cab"};
inline constexpr TextPair ClearSelection{u"Șterge selecție", u"Clear selection"};
inline constexpr TextPair ShowRoute{u"Arată traseu", u"Show the route"};
inline constexpr TextPair All{u"Toate", u"All"};
inline constexpr TextPair Search{u"Caută", u"Search"};
inline constexpr TextPair EditFavoriteCars{u"Editare mașini favorite", u"Edit favorite TAXI"};
inline constexpr TextPair EditBlockedCars{u"Editare mașini blocate", u"Edit black list"};
inline constexpr TextPair Close{u"Închide", u"Close"};
inline constexpr TextPair DeleteFavoriteFilter{u"Șterge filtru mașini favorite", u"Delete filter favorite TAXI"};
inline constexpr TextPair FavoriteFilter{u"Filtru mașini favorite", u"Filter favorite TAXI"};
inline constexpr TextPair DeleteDispatchFilter{u"Șterge filtru dispecerate", u"Delete filter dispatches"};
inline constexpr TextPair DispatchFilter{u"Filtru dispecerate", u"Filter dispatches"};
inline constexpr TextPair Delete{u"Șterge", u"Delete"};
inline constexpr TextPair ApplyFilter{u"Aplică filtru", u"Apply filter"};
inline constexpr TextPair EnterTaxiId{u"Introduceți un indicativ de TAXI!", u"Please enter a TAXI ID!"};
// Preceded by the count of available cars.
inline constexpr TextPair AvailableTaxis{u" TAXI-uri libere (1000 m)", u" available TAXIs (1000 m)"};
// Followed by the radar distance.
inline constexpr TextPair RadarSearch{u"Cautare ", u"Search "};

// Map providers on the settings screen
inline constexpr TextPair MapOsm{u"Hartă Open MAP", u"Open MAP Street"};
inline constexpr TextPair MapHere{u"Hartă Here", u"Here MAP"};
inline constexpr TextPair MapBing{u"Hartă Bing", u"Bing MAP"};

// Saved addresses
inline constexpr TextPair FavoriteAddresses{u"Adrese favorite", u"Favorite addresses"};
inline constexpr TextPair OtherAddresses{u"Alte Adrese", u"Other addresses"};
inline constexpr TextPair ShowTheAddress{u"Arată adresa", u"Show the address"};
inline constexpr TextPair DeleteTheAddress{u"Șterge adresa", u"Delete the address"};
inline constexpr TextPair MoveToOtherAddresses{u"Mută în alte adrese", u"Move to other address"};
inline constexpr TextPair MoveToFavoriteAddresses{u"Mută în adrese favorite", u"Move to favorite address"};
inline constexpr TextPair AddToFavoriteAddresses{u"Adaugă la \"Adrese favorite\"", u"Add to \"Favorite addresses\""};
inline constexpr TextPair AddToOtherAddresses{u"Adaugă la \"Alte adrese\"", u"Add to \"Other addresses\""};
inline constexpr TextPair EditAddress{u"Editează adresa", u"Edit address"};
inline constexpr TextPair DeleteAddress{u"Șterge adresa", u"Delete address"};

// Complaint e-mail
inline constexpr TextPair ComplaintSubject{u"Reclamație", u"Complain"};
inline constexpr TextPair ComplaintFrom{u"De la:", u"From:"};

// Order-state texts that carry the car and its dispatch inside them.
// State "1": the car left for the pickup address.
[[nodiscard]] QString TaxiOnTheWay(int language, const QString &car, const QString &company);
// State "2": the car is at the pickup address.
[[nodiscard]] QString TaxiArrived(int language, const QString &car, const QString &company);
// How long ago the assigned car last reported where it is ("acum 45 s", "2 min ago"); empty
// while the report is fresher than StaleCarReportMs.
inline constexpr qint64 StaleCarReportMs = 30'000;
[[nodiscard]] QString CarReportAge(int language, qint64 ageMs);
// After the passenger answered the arrival: the driver knows the passenger is coming.
[[nodiscard]] QString DriverToldYouAreComing(int language, const QString &car, const QString &company);
// State "6": a car was chosen; `arrivalTime` is the time announced by the driver.
[[nodiscard]] QString TaxiSelected(int language, const QString &car, const QString &company,
                                   const QString &arrivalTime);

} // namespace taxi::texts
