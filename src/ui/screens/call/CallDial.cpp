/*
 * Small text helpers for calling and for the complaint. They extract the dialable characters of an
 * entry, pick an operator picture name by number prefix, and build tel: and mailto: URLs with
 * encoded parts.
 */
#include "ui/screens/call/CallDial.h"

#include <QStringList>

namespace taxi {

QString DialableNumber(const QString &text)
{
    QString number;
    for (QChar c : text) {
        // Spaces, letters, plus signs and the CR separator are all dropped, so an entry with no
        // digits yields an empty string.
        if ((c >= u'0' && c <= u'9') || c == u'#' || c == u'*')
            number += c;
    }
    return number;
}

QString GetIconPhone(const QString &number)
{
    auto begins = [&number](const char *prefix) {
        const QString p = QLatin1String(prefix);
        return number.startsWith(p) || number.startsWith(QStringLiteral("004") + p);
    };
    auto beginsAny = [&begins](std::initializer_list<const char *> prefixes) {
        return std::any_of(prefixes.begin(), prefixes.end(), begins);
    };
    // The rules are checked in order, and none stops the search, so a later match overwrites an
    // earlier one. Example: "0040722..." starts with "004" plus "072", so it takes the picture of
    // the second rule.
    QString image;
    if (beginsAny({"02", "076", "078"}))
        image = QStringLiteral("Telekom");
    if (beginsAny({"070", "072", "073", "079", "0372"}))
        image = QStringLiteral("Vodafone");
    if (beginsAny({"071", "074", "075", "0374"}))
        image = QStringLiteral("Orange");
    if (begins("03") && !begins("037"))
        image = QStringLiteral("RDS");
    if (beginsAny({"0377", "077"}))
        image = QStringLiteral("Digi");
    if (begins("*9"))
        image = QStringLiteral("Special");
    return image;
}

QUrl TelUrl(const QString &number)
{
    // Only surrounding spaces are removed. A blank number returns a default QUrl, which is
    // invalid, so openUrl rejects it.
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return {};
    return QUrl(QStringLiteral("tel:") + trimmed);
}

QUrl MailtoUrl(const QString &to, const QString &subject, const QString &body)
{
    // Addresses are configuration; only characters that would end the address part are encoded.
    QByteArray text =
        "mailto:" + QUrl::toPercentEncoding(to.trimmed(), "@;,+.-_") + "?subject=" + QUrl::toPercentEncoding(subject);
    // A body that is blank after trimming is left out entirely rather than sent as an empty field.
    if (!body.trimmed().isEmpty())
        text += "&body=" + QUrl::toPercentEncoding(body);
    // The bytes are already encoded, so they are parsed in strict mode rather than encoded again.
    return QUrl::fromEncoded(text, QUrl::StrictMode);
}

} // namespace taxi
