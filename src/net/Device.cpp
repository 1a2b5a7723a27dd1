/*
 * Reads two facts about the machine through Qt, each returning an empty string when nothing usable
 * is found: the first non-loopback adapter's six-byte hardware address with dashes in upper case,
 * and the system language as an upper-case ISO 639-1 code.
 */
#include "net/Device.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QNetworkInterface>
#include <QThread>

namespace taxi {

QString DeviceHardwareAddress()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &adapter : interfaces) {
        if (adapter.type() == QNetworkInterface::Loopback)
            continue;
        // A reported "aa:bb:cc:dd:ee:ff" becomes "AA-BB-CC-DD-EE-FF", which is 17 characters.
        QString address = adapter.hardwareAddress().toUpper();
        address.replace(u':', u'-');
        // Only six-byte (Ethernet / Wi-Fi) addresses identify a device.
        if (address.size() != 17 || address == QLatin1String("00-00-00-00-00-00"))
            continue;
        return address;
    }
    return {};
}

QString SystemLanguageCode()
{
    const QLocale::Language language = QLocale::system().language();
    if (language == QLocale::AnyLanguage || language == QLocale::C)
        return {};
    return QLocale::languageToCode(language, QLocale::ISO639Part1).toUpper();
}

} // namespace taxi
