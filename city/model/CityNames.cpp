/*
 * Holds the pools of names the city is built from: streets, boulevards, districts, parks, banks,
 * hospitals, restaurants and public buildings. Each accessor turns one '|'-separated UTF-16
 * literal into a QStringList on its first call and keeps it in a function-local static, so later
 * calls return a reference to the same list, valid until the program ends. C++ runs that
 * initialisation once even when the first calls come from several threads. Items keep the order of
 * the literal; if names are picked by index, reordering or inserting items changes the names the
 * same seed produces.
 */
#include "CityNames.h"

namespace taxi::city::names {

namespace {

// Splits on '|', trims each piece and drops pieces that are empty after trimming, so stray spaces
// or a doubled or trailing '|' add nothing; for example u"a| b||" gives ["a", "b"]. Duplicates are
// kept, so a name written twice is twice as likely to be drawn.
QStringList split(const char16_t *text)
{
    QStringList out;
    // The literal has to be a null-terminated UTF-16 string, since fromUtf16 is called without a
    // length; the trimmed form is what gets stored.
    for (const QString &item : QString::fromUtf16(text).split(u'|'))
        if (!item.trimmed().isEmpty())
            out.append(item.trimmed());
    return out;
}

} // namespace

// Bases only, without the "Strada" kind of prefix that Street::name carries. Some bases hold
// digits and dates ("1 Mai", "1 Decembrie 1918") and are kept as text.
const QStringList &StreetBases()
{
    // The literal is split across many source lines that the compiler joins into one string; each
    // line ends in '|' so that joining never glues two names together.
    static const QStringList list =
        split(u"Morii|Mihai Viteazu|Avram Iancu|Nicolae Bălcescu|Mihai Eminescu|Ion Creangă|George Coșbuc|"
              u"Lucian Blaga|Tudor Vladimirescu|Ștefan cel Mare|Alexandru Ioan Cuza|Horea|Cloșca|Crișan|"
              u"Decebal|Traian|Dacia|Zorilor|Primăverii|Toamnei|Iernii|Verii|Teilor|Castanilor|Stejarului|"
              u"Brazilor|Salcâmilor|Plopilor|Fagului|Mesteacănului|Nucului|Cireșilor|Merilor|Perilor|Viilor|"
              u"Livezii|Florilor|Trandafirilor|Lalelelor|Garofiței|Liliacului|Crinului|Macilor|Narciselor|"
              u"Albăstrelelor|Panselelor|Zambilelor|Bujorului|Iasomiei|Gării|Fabricii|Morarilor|Pietrarilor|"
              u"Tâmplarilor|Zidarilor|Olarilor|Croitorilor|Cojocarilor|Fierarilor|Dogarilor|Rotarilor|"
              u"Cărămidăriei|Tăbăcarilor|Lânii|Hornului|Turnului|Castelului|Cetății|Bastionului|Porții|"
              u"Podului|Vadului|Izvorului|Fântânii|Pârâului|Văii|Dealului|Poienii|Pădurii|Câmpului|Luncii|"
              u"Ogorului|Holdelor|Secerișului|Plugarilor|Păstorilor|Ciobanilor|Vânătorilor|Pescarilor|"
              u"Carpaților|Bucegi|Făgăraș|Piatra Craiului|Ciucaș|Postăvarului|Tâmpei|Rarău|Ceahlău|Parâng|"
              u"Retezat|Semenic|Apuseni|Harghita|Călimani|Bistriței|Mureșului|Oltului|Siretului|Prutului|"
              u"Someșului|Argeșului|Ialomiței|Jiului|Timișului|Crișului|Dunării|Nistrului|Tisei|"
              u"Constantin Brâncoveanu|Matei Basarab|Vasile Lupu|Petru Rareș|Mircea cel Bătrân|Vlad Țepeș|"
              u"Iancu de Hunedoara|Radu de la Afumați|Neagoe Basarab|Dimitrie Cantemir|Gheorghe Lazăr|"
              u"Gheorghe Șincai|Samuil Micu|Petru Maior|Andrei Mureșanu|Iacob Mureșianu|Ion Luca Caragiale|"
              u"Vasile Alecsandri|Grigore Alexandrescu|Costache Negruzzi|Ion Slavici|Liviu Rebreanu|"
              u"Mihail Sadoveanu|Octavian Goga|Ioan Slavici|George Enescu|Ciprian Porumbescu|Nicolae Iorga|"
              u"Spiru Haret|Titu Maiorescu|Mihail Kogălniceanu|Ion Ionescu de la Brad|Emil Racoviță|"
              u"Grigore Antipa|Victor Babeș|Iuliu Hațieganu|Nicolae Titulescu|Aurel Vlaicu|Traian Vuia|"
              u"Henri Coandă|Hermann Oberth|Ion Ghica|Barbu Ștefănescu Delavrancea|Alexandru Vlahuță|"
              u"Duiliu Zamfirescu|George Topîrceanu|Tudor Arghezi|Nichita Stănescu|Marin Preda|"
              u"Camil Petrescu|Mateiu Caragiale|Ion Barbu|Vasile Pârvan|Avram Iancu Mic|Simion Bărnuțiu|"
              u"Timotei Cipariu|August Treboniu Laurian|Ion Heliade Rădulescu|Anastasie Panu|Nicolae Filipescu|"
              u"Ecaterina Teodoroiu|Elena Doamna|Doamna Stanca|Doamna Chiajna|Maria Rosetti|Sofia Nădejde|"
              u"Zizinului|Hărmanului|Lungă|Scurtă|Largă|Îngustă|Nouă|Veche|Mare|Mică|Frumoasă|Liniștită|"
              u"Speranței|Păcii|Prieteniei|Muncii|Libertății|Independenței|Unității|Frăției|Bucuriei|"
              u"Luminii|Soarelui|Lunii|Stelelor|Aurorei|Curcubeului|Norilor|Vântului|Ploii|Zăpezii|"
              u"Cocorilor|Privighetorii|Ciocârliei|Rândunicii|Vulturului|Șoimului|Porumbeilor|Lebedei|"
              u"Cerbului|Căprioarei|Ursului|Lupului|Vulpii|Iepurelui|Albinelor|Fluturilor|"
              u"Brândușei|Ghioceilor|Sânzienelor|Măceșului|Socului|Alunului|Arțarului|Frasinului|Ulmului|"
              u"Salciei|Molidului|Laricelui|Ienupărului|Bradului Verde|Gutuilor|Vișinilor|Caișilor|"
              u"Piersicilor|Prunilor|Zmeurei|Murelor|Căpșunilor|Afinelor|Strugurilor|"
              u"1 Mai|9 Mai|1 Decembrie 1918|24 Ianuarie|22 Decembrie|15 Noiembrie|13 Septembrie|"
              u"Memorandului|Revoluției|Mărășești|Mărăști|Oituz|Posada|Rovine|Călugăreni|Plevnei|Griviței|"
              u"Clujului|Sibiului|Sighișoarei|Făgărașului|Mediașului|Turzii|Aiudului|Deva|Hunedoarei|"
              u"Aradului|Oradiei|Sucevei|Iașilor|Bacăului|Buzăului|Ploieștilor|Craiovei|Pitești|Târgoviștei|"
              u"Constanței|Galaților|Brăilei|Tulcei|Vasluiului|Botoșanilor|Zalăului|Bistriței Noi|"
              u"Agriculturii|Industriei|Meseriașilor|Comerțului|Cooperației|Energiei|Minerilor|Ceferiștilor|"
              u"Aviatorilor|Marinarilor|Grănicerilor|Pompierilor|Învățătorilor|Profesorilor|Medicilor|"
              u"Studenților|Elevilor|Sportivilor|Artiștilor|Pictorilor|Sculptorilor|Muzicienilor|Poeților|"
              u"Școlii|Bisericii|Mănăstirii|Schitului|Clopotului|Crucii|Capelei|Cimitirului|Primăriei|"
              u"Târgului|Hanului|Morii de Vânt|Moara de Foc|Pieței|Berăriei|Brutăriei|Vămii|Poștei|"
              u"Arcului|Săgeții|Scutului|Coifului|Zalelor|Steagului|Tricolorului|Gorunului|Cornului|"
              u"Răzoarelor|Hotarului|Răscrucii|Drumului Vechi|Cărării|Potecii|Serpentinei|Colinei|Platoului|"
              u"Terasei|Grădinilor|Pomilor|Sadului|Semănătorilor|Spicului|Bobului|Grâului|Orzului|Secarei|"
              u"Inului|Cânepii|Trestiei|Papurei|Rogozului|Nufărului|Lotusului|Smârdarului|Feriga");
    return list;
}

// Twenty-eight bases. Several are longer variants of street bases ("Mihai Viteazul" beside "Mihai
// Viteazu", "Gării Noi" beside "Gării"), so a boulevard and a street do not share a base through
// that pair.
const QStringList &BoulevardBases()
{
    static const QStringList list =
        split(u"Eroilor|Unirii|Republicii|Independenței Mari|Victoriei|Revoluției din Decembrie|Regele Ferdinand|"
              u"Regina Maria|Mihai Viteazul|Ștefan cel Mare și Sfânt|Carol I|Alexandru Ioan Cuza Vodă|"
              u"Transilvaniei|Moldovei|Munteniei|Dobrogei|Banatului|Bucovinei|Olteniei|Maramureșului|"
              u"Saturn|Jupiter|Marte|Venus|Gării Noi|Tineretului|Libertății Mari|Cosmonauților");
    return list;
}

// Nine names: "Centrul Vechi" first, then eight more, as many as Sectors in CityShape.h.
const QStringList &Districts()
{
    static const QStringList list =
        split(u"Centrul Vechi|Dealul Morii|Valea Seacă|Grivița|Livezile|Tineretului|Poiana Florilor|"
              u"Gării|Noua");
    return list;
}

// Twenty full park names that already include "Parcul" or "Grădina", unlike the street lists,
// which hold bare bases.
const QStringList &Parks()
{
    static const QStringList list =
        split(u"Parcul Central|Parcul Tineretului|Parcul Trandafirilor|Parcul Nicolae Titulescu|"
              u"Parcul Eroilor|Parcul Copiilor|Grădina Publică|Parcul Libertății|Parcul Sub Tâmpa|"
              u"Parcul Poienii|Parcul Salcâmilor|Parcul Morii|Parcul Cetății|Parcul Izvorului|"
              u"Parcul Teilor|Parcul Castanilor|Parcul Zorilor|Parcul Carpaților|Parcul Pescarilor|"
              u"Parcul Sportului");
    return list;
}

// Eight bank names, used as full landmark names.
const QStringList &Banks()
{
    static const QStringList list =
        split(u"Banca Populară|Banca de Economii|Banca Comercială Ardeleană|Casa de Depuneri|"
              u"Banca Velmorei|Banca Agricolă|Banca Meseriașilor|Creditul Carpatin");
    return list;
}

// Eight names of hospitals and clinics, used as full landmark names.
const QStringList &Hospitals()
{
    static const QStringList list =
        split(u"Spitalul Județean|Spitalul de Copii|Spitalul de Boli Infecțioase|Policlinica Centru|"
              u"Spitalul Militar|Maternitatea Velmora|Spitalul de Urgență|Policlinica Nord");
    return list;
}

// Twenty full names, each already carrying its own kind word (restaurant, pizzeria, bistro, inn).
const QStringList &Restaurants()
{
    static const QStringList list =
        split(u"Restaurant Cerbul|Pizzeria Roma|Bistro Central|La Ceaun|Hanul Drumețului|Casa Sibiană|"
              u"Restaurant Coroana|Terasa Teilor|Crama Veche|Bistro Gării|Pizzeria Napoli|La Bunica|"
              u"Restaurant Dunărea|Cofetăria Parc|Hanul Pescarilor|Restaurant Carpați|Pescăria Nouă|"
              u"Ospătăria Moților|Restaurant Select|Bodega Veche");
    return list;
}

// Thirty full names of schools, offices, halls, stations and the like, used as names for
// public-building landmarks.
const QStringList &PublicBuildings()
{
    static const QStringList list =
        split(u"Casa de Cultură|Biblioteca Județeană|Liceul Teoretic Nr. 1|Liceul de Arte|"
              u"Școala Gimnazială Nr. 3|Școala Gimnazială Nr. 7|Școala Gimnazială Nr. 12|"
              u"Colegiul Național Velmora|Teatrul Dramatic|Muzeul Județean|Sala Sporturilor|"
              u"Piscina Olimpică|Mall Velmora|Piața Agroalimentară|Gara Velmora|Autogara Nord|"
              u"Primăria Velmora|Prefectura|Poșta Centrală|Catedrala Ortodoxă|Biserica Neagră Mică|"
              u"Universitatea Transilvană|Cinema Patria|Filarmonica|Stadionul Municipal|"
              u"Hotel Aro|Hotel Capitol|Complexul Studențesc|Patinoarul Municipal|Casa Sindicatelor");
    return list;
}

} // namespace taxi::city::names
