/*
 * Builds the order-state messages that carry a car and its dispatch, and the age of the car's last
 * position report. Each is made in Romanian and English and chosen through GetTranslate by the
 * passenger's language.
 */
#include "core/Texts.h"

namespace taxi::texts {

// The Romanian sentences name the car inside the text; the English ones do not.

QString TaxiOnTheWay(int language, const QString &car, const QString &company)
{
    return GetTranslate(language,
                        u"TAXI-ul " + car + company +
                            u" a plecat către adresa solicitată, vă rugăm să așteptați confirmarea sosirii",
                        QStringLiteral("The TAXI start to requested address, please wait for arriving confirmation"));
}

QString TaxiArrived(int language, const QString &car, const QString &company)
{
    return GetTranslate(language,
                        u"TAXI-ul " + car + company + u" a ajuns la adresa solicitată, vă rugăm să confirmați",
                        QStringLiteral("The TAXI arrived to requested address, please confirm to driver"));
}

QString CarReportAge(int language, qint64 ageMs)
{
    // Ages under the threshold give an empty string, so the caller shows nothing while the report
    // is recent; 29 999 ms shows nothing.
    if (ageMs < StaleCarReportMs)
        return {};
    const qint64 seconds = ageMs / 1000;
    // Integer division rounds down: 45 000 ms gives "45 s", while 150 000 ms is 150 s and so gives
    // "2 min". From 60 s up the age is shown in whole minutes.
    const QString amount =
        seconds < 60 ? QString(QString::number(seconds) + u" s") : QString(QString::number(seconds / 60) + u" min");
    return GetTranslate(language, u"acum " + amount, amount + u" ago");
}

QString DriverToldYouAreComing(int language, const QString &car, const QString &company)
{
    return GetTranslate(language, u"Șoferul TAXI-ului " + car + company + u" știe că veniți",
                        u"The driver of TAXI " + car + company + u" knows you are coming");
}

QString TaxiSelected(int language, const QString &car, const QString &company, const QString &arrivalTime)
{
    // The car follows a single space, and the company is appended with no separator, so any
    // spacing between them must come from the caller's strings.
    return GetTranslate(language,
                        u"A fost selectat TAXI-ul" + QStringLiteral(" ") + car + company + u", " +
                            u"timpul de sosire dat de șofer este de" + u" " + arrivalTime,
                        u"Was selected the TAXI" + QStringLiteral(" ") + car + company + u", " +
                            u"the arrived time given by the driver is" + u" " + arrivalTime);
}

} // namespace taxi::texts
