/*
 * Builds the Help, About and Privacy texts as single strings in Romanian or English. Each
 * language's content is a list of lines or paragraphs built fresh on every call, then joined with
 * CRLF line ends. The language test is always a comparison with LanguageRomanian, so any other
 * value gets English. The title and version come from the application constants at call time.
 */
#include "core/HelpTexts.h"

#include "core/AppConstants.h"
#include "core/Translate.h"

#include <QStringList>

namespace taxi {

using namespace Qt::StringLiterals;

namespace {

// Every line break in these texts is CRLF, including those inside a privacy paragraph between its
// heading and its body.
const QString CrLf = QStringLiteral("\r\n");

QString joinLines(const QStringList &lines)
{
    // The separator goes only between entries, so there is no trailing CRLF and an empty entry
    // becomes a blank line. For example, {"a", "", "b"} gives "a\r\n\r\nb".
    return lines.join(CrLf);
}

// Holds the same entries in the same order as helpEnglish: colour legend, button pictures, top
// buttons, TAXI button, bottom buttons, main menu and version line. An entry added to one list
// belongs at the same place in the other.
QStringList helpRomanian()
{
    // Adjacent literals in one entry are joined by the compiler, so a sentence split over source
    // lines stays one help line. Each empty QString becomes a blank line that separates the
    // sections.
    return {
        u"Semnificația culorilor pentru TAXI:"_s,
        u"Galben - TAXI liber"_s,
        u"Verde - Alertă comandă către TAXI"_s,
        u"Violet - TAXI în drum spre client"_s,
        u"Roșu - TAXI ocupat cu client"_s,
        u"Albastru - TAXI în pauză"_s,
        QString(),
        u"Semnificație imagini butoane:"_s,
        u"1. Săgeata spre stânga - închide lista sau ecranul deschis."_s,
        u"2. Coșul de gunoi - șterge."_s,
        u"3. Bifa - salvează datele introduse."_s,
        u"4. Plus și minus - mărește sau micșorează harta."_s,
        u"5. Săgeata - arată poziția mea pe hartă."_s,
        u"6. Telefonul - sună la dispecerat."_s,
        u"7. Cele trei linii - deschid meniul principal."_s,
        u"8. Ceasul - comanda programată."_s,
        u"9. Creionul - adresele salvate."_s,
        QString(),
        u"Butoanele de sus:"_s,
        u"Butonul din stânga afișează sau ascunde meniul principal."_s,
        u"Butonul din mijloc arată numărul mașinilor TAXI de pe hartă; apăsat, pornește căutarea "
        u"radar a mașinilor libere din apropiere."_s,
        u"Butonul din dreapta afișează lista adreselor salvate."_s,
        QString(),
        u"Butonul TAXI de jos are mai multe funcții, iar textul lui urmează starea comenzii: "
        u"\"Am ales locația mea\" fixează locul de preluare în centrul hărții, \"START comandă\" "
        u"deschide formularul comenzii, \"Anulare comandă TAXI\" anulează comanda trimisă, "
        u"\"Refuzare TAXI\" refuză mașina anunțată, \"Da, așteptați\" îi confirmă șoferului că "
        u"veniți, iar \"Finalizare comandă\" încheie cursa."_s,
        QString(),
        u"Butoanele de jos:"_s,
        u"Minus - micșorează harta."_s,
        u"Săgeata - arată poziția mea pe hartă."_s,
        u"Plus - mărește harta."_s,
        QString(),
        u"Meniu principal:"_s,
        u"Opțiuni"_s,
        u"Setări - salvarea adreselor comandate, căutarea radar, afișarea grupurilor de mașini, "
        u"poziția localizării și limba aplicației."_s,
        u"Date personale - numele, numărul de telefon, adresa de e-mail și alte informații, "
        u"trimise dispeceratului odată cu comanda."_s,
        u"Adresele mele - adresele favorite și alte adrese salvate."_s,
        u"Dispecerat"_s,
        u"Filtru TAXI - mașinile favorite, mașinile blocate și dispeceratele afișate pe hartă."_s,
        u"Sună la dispecerat - numerele de telefon ale dispeceratelor."_s,
        u"Casuța de mesaje - mesajele schimbate cu șoferul sau cu dispeceratul."_s,
        u"Trimite reclamație - scrie un e-mail către dispecerat."_s,
        u"Comenzi"_s,
        u"Comandă programată - comanda pregătită pentru o oră de astăzi sau de mâine."_s,
        u"Istoric comenzi - comenzile trimise până acum."_s,
        u"Alte informații"_s,
        u"Politica de securitate - ce date păstrează și ce date trimite aplicația."_s,
        u"Ajutor - acest text."_s,
        u"Despre ... - versiunea aplicației."_s,
        QString(),
        u" "_s + app::AppTitle + u" Client versiunea "_s + app::AppVersion,
    };
}

// The English counterpart of helpRomanian, entry for entry. The version line is rebuilt on each
// call from AppTitle and AppVersion after a leading space.
QStringList helpEnglish()
{
    // The captions quoted in the TAXI-button entry are written as plain text here. Nothing in this
    // function reads them from the button.
    return {
        u"Colors meaning for TAXI:"_s,
        u"Yellow - TAXI available"_s,
        u"Green - Order alert toward TAXI"_s,
        u"Purple - TAXI in the way to customer"_s,
        u"Red - TAXI busy with custumer"_s,
        u"Blue - TAXI in pause"_s,
        QString(),
        u"Meaning images buttons: "_s,
        u"1. Left arrow - closes the open list or screen."_s,
        u"2. Bin - deletes."_s,
        u"3. Check mark - saves what you entered."_s,
        u"4. Plus and minus - zoom the map in or out."_s,
        u"5. Arrow - shows my position on the map."_s,
        u"6. Telephone - calls the dispatch."_s,
        u"7. Three lines - open the main menu."_s,
        u"8. Clock - the scheduled order."_s,
        u"9. Pencil - the saved addresses."_s,
        QString(),
        u"Buttons above of screen:"_s,
        u"The left button shows or hides the main menu."_s,
        u"The middle button shows the number of TAXI cars on the map; pressed, it starts the radar "
        u"search for free cars nearby."_s,
        u"The right button shows the list of saved addresses."_s,
        QString(),
        u"The TAXI button at the bottom has several uses and its caption follows the order: "
        u"\"I fixed my location\" fixes the pickup point at the centre of the map, \"START order\" "
        u"opens the order form, \"Cancel order TAXI\" cancels the order sent, \"Refuse TAXI\" "
        u"refuses the announced car, \"OK, please wait\" tells the driver that you are coming, and "
        u"\"Finish order\" ends the ride."_s,
        QString(),
        u"Buttons bottom of screen: "_s,
        u"Minus - zooms the map out."_s,
        u"Arrow - shows my position on the map."_s,
        u"Plus - zooms the map in."_s,
        QString(),
        u"Main menu: "_s,
        u"Options"_s,
        u"Settings - saving ordered addresses, radar search, car clusters, showing the located "
        u"position and the language of the application."_s,
        u"Personal data - your name, phone number, e-mail address and other information, sent to "
        u"the dispatch with an order."_s,
        u"My addresses - favourite and other saved addresses."_s,
        u"Dispatch"_s,
        u"TAXI filter - favourite cars, blocked cars and the dispatches shown on the map."_s,
        u"Call to dispatch - the phone numbers of the dispatches."_s,
        u"Message box - the messages exchanged with the driver or the dispatch."_s,
        u"Send complain - writes an e-mail to the dispatch."_s,
        u"Orders"_s,
        u"Sheduled order - an order prepared for a later hour of today or tomorrow."_s,
        u"Orders history - the orders sent so far."_s,
        u"Other information"_s,
        u"Privacy policy - what the application keeps and what it sends."_s,
        u"Help - this text."_s,
        u"About ... - the version of the application."_s,
        QString(),
        u" "_s + app::AppTitle + u" Client version "_s + app::AppVersion,
    };
}

// Each entry is one paragraph. A numbered section's entry is its heading, a CRLF and its body, and
// section 1's body holds three parts joined by CRLF: what is sent by choice, what is kept on the
// device and what the dispatches and map services receive.
QStringList privacyRomanian()
{
    // The first entry has no heading. The overview entry inserts AppTitle in the middle of its
    // sentence by concatenation.
    return {
        u"Confidențialitatea dumneavoastră este importantă pentru noi. Informațiile personale nu "
        u"sunt vândute și nu sunt închiriate terților și nu sunt folosite în scopuri de marketing "
        u"fără consimțământul dumneavoastră explicit. Vă rugăm să citiți această politică; pentru "
        u"întrebări ne puteți scrie prin e-mail sau prin fax la dispeceratul de TAXI."_s,
        u"Prezentare generală:"_s + CrLf +
            u"Această politică privește locația GPS și informațiile personale: numele, numărul "
            u"de telefon și adresa de e-mail. Folosind aplicația "_s +
            app::AppTitle +
            u" sunteți de acord cu această politică; dacă nu sunteți de acord, vă rugăm să nu "
            u"folosiți aplicația."_s,
        u"1. Informațiile colectate."_s + CrLf +
            u"Scopul nostru este un serviciu TAXI prompt și profesionist. Dumneavoastră alegeți "
            u"dacă trimiteți dispeceratului de TAXI coordonatele GPS, numele și numărul de "
            u"telefon. O comandă are nevoie și de adresă, reper și observații."_s +
            CrLf +
            u"Pe acest dispozitiv, în dosarul de documente al utilizatorului, aplicația "
            u"păstrează: numele, numărul de telefon, adresa de e-mail și alte informații "
            u"introduse, setările, ultima poziție a hărții, adresele salvate, istoricul ultimelor "
            u"50 de comenzi, mesajele schimbate cu șoferul sau dispeceratul, comanda programată, "
            u"mașinile favorite și blocate și hărțile descărcate. Le puteți șterge oricând din "
            u"aplicație."_s +
            CrLf +
            u"Către dispecerate se trimit: la conectare numărul de telefon, un cod al "
            u"dispozitivului calculat din adresa plăcii de rețea și limba aleasă; cu o comandă "
            u"numele, telefonul, adresa, reperul, observațiile, opțiunile și coordonatele GPS "
            u"ale locului de preluare; cu un mesaj către dispecerat numele, telefonul, adresa de "
            u"e-mail și alte informații; în timpul unei comenzi poziția, dacă dispeceratul o "
            u"cere. Pentru a găsi adresa și traseul, coordonatele locului de preluare sunt "
            u"trimise serviciilor publice de hărți, iar hărțile sunt descărcate de la furnizorul "
            u"ales."_s,
        u"2. Utilizarea informațiilor dumneavoastră."_s + CrLf +
            u"Informațiile sunt folosite numai pentru a prelucra comanda cerută. Ele sunt "
            u"păstrate în baza de date a dispeceratului și folosite pentru comenzile următoare, "
            u"pentru servicii gratuite și pentru statistici."_s,
        u"3. Divulgarea informațiilor dumneavostră."_s + CrLf +
            u"Informațiile nu sunt vândute și nu sunt închiriate fără consimțământul "
            u"dumneavoastră. Ele pot fi divulgate la cererea legală a autorităților statului."_s,
        u"4. Securitatea."_s + CrLf +
            u"Informațiile personale sunt stocate într-o bază de date securizată la dispeceratul "
            u"de TAXI."_s,
    };
}

// The English counterpart of privacyRomanian, with the same number of paragraphs in the same order
// and the same heading-CRLF-body shape.
QStringList privacyEnglish()
{
    // Sections 2 to 4 each have a single body part. Section 4 is written as one source line but
    // has the same heading-CRLF-body shape as the rest.
    return {
        u"Your privacy matters to us. Personal information is never sold or rented to third "
        u"parties and is not used for marketing without your explicit consent. Please read this "
        u"policy; questions can be sent to the TAXI dispatch by e-mail or fax."_s,
        u"Overview:"_s + CrLf +
            u"This policy covers the GPS location and the personal information: name, phone "
            u"number and e-mail address. By using "_s +
            app::AppTitle +
            u" you agree to this policy; if you do not agree, please do not use the "
            u"application."_s,
        u"1. The information we collect."_s + CrLf +
            u"Our aim is a prompt and professional TAXI service. You choose whether your GPS "
            u"coordinates, name and phone number are sent to the TAXI dispatch. An order also "
            u"needs the address, a landmark and observations."_s +
            CrLf +
            u"On this device, in the user's documents folder, the application keeps: the name, "
            u"phone number, e-mail address and other information you entered, the settings, "
            u"the last map position, the saved addresses, the history of the last 50 orders, "
            u"the messages exchanged with the driver or the dispatch, the scheduled order, the "
            u"favourite and blocked cars and the downloaded maps. You can delete them at any "
            u"time from the application."_s +
            CrLf +
            u"The dispatches receive: when connecting, the phone number, a device code computed "
            u"from the network adapter address and the chosen language; with an order, the "
            u"name, phone, address, landmark, observations, options and the GPS coordinates of "
            u"the pickup point; with a message to the dispatch, the name, phone, e-mail address "
            u"and other information; during an order, the position when the dispatch asks for "
            u"it. To find the address and the route, the coordinates of the pickup point are "
            u"sent to public map services, and the maps are downloaded from the chosen "
            u"provider."_s,
        u"2. Using your information."_s + CrLf +
            u"The information is used only to process the order you requested. It is kept in "
            u"the dispatch's database and used for later orders and free services."_s,
        u"3. Disclosure of your information."_s + CrLf +
            u"The information is not sold or rented without your consent. It may be disclosed "
            u"on legal requests from state authorities."_s,
        u"4. Security."_s + CrLf + u"Personal information are stored in a secure database at the TAXI dispatcher."_s,
    };
}

} // namespace

QString AjutorText(int language)
{
    // Only LanguageRomanian selects the Romanian list; every other number, including an unknown
    // one, gets the English list.
    return joinLines(language == LanguageRomanian ? helpRomanian() : helpEnglish());
}

QString DespreText(int language)
{
    // The layout is the title, one blank line, then the label chosen by GetTranslate for the
    // language, directly followed by the version.
    return app::AppTitle + CrLf + CrLf +
           GetTranslate(language, QStringLiteral("Versiune "), QStringLiteral("Release ")) + app::AppVersion;
}

QString PoliticaSecuritateText(int language)
{
    // One flag chooses both the title and the paragraphs, so they always share a language.
    const bool ro = language == LanguageRomanian;
    const QString title = ro ? u"Politica de confidențialitate."_s : u"Privacy policy."_s;
    // The title is followed by three CRLFs, which leave two blank lines. The paragraphs are
    // separated by one blank line each, giving "title\r\n\r\n\r\np1\r\n\r\np2".
    return title + CrLf + CrLf + CrLf + (ro ? privacyRomanian() : privacyEnglish()).join(CrLf + CrLf);
}

} // namespace taxi
