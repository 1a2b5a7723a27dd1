#pragma once

#include <QString>
#include <QUrl>

// Calling a dispatch and writing a complaint: the texts handed to the desktop.
namespace taxi {

// Keeps the digits, "#" and "*" of a call entry ("NUVO TAXI\r0268 945 945" → "0268945945").
[[nodiscard]] QString DialableNumber(const QString &text);

// Name of the operator picture for a dialable number ("Telekom", "Vodafone", "Orange", "RDS",
// "Digi", "Special"), empty when no prefix matches. Prefixes also match in the international
// form written with "004" in front; a later rule of the table wins over an earlier one.
[[nodiscard]] QString GetIconPhone(const QString &number);

// "tel:" URL for a number; invalid when the trimmed number is empty.
[[nodiscard]] QUrl TelUrl(const QString &number);

// "mailto:" URL with subject and (when not blank) body. Subject and body are percent-encoded,
// so "&", "?", "#", "%" or line breaks typed by the passenger cannot cut them short or add fields.
[[nodiscard]] QUrl MailtoUrl(const QString &to, const QString &subject, const QString &body);

} // namespace taxi
