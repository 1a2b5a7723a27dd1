/*
 * Reads and writes numbers and dates in one locale-independent form. Every number goes through a
 * single C-locale QLocale with group separators disabled. Each parser trims the text and returns
 * the caller's fallback on blank or bad input. Each formatter pads or trims decimals to a fixed
 * shape.
 */
#include "core/FixedFormats.h"

#include <QLocale>

#include <clocale>
#include <cmath>

namespace taxi {

namespace {

const QLocale &fixedLocale()
{
    // Built once on first use. With OmitGroupSeparator, 1234567 prints as "1234567". With
    // RejectGroupSeparator, "1,234" fails to parse and falls back instead of reading as 1234.
    static const QLocale locale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return c;
    }();
    return locale;
}

} // namespace

void UseFixedFormats()
{
    // Only the numeric category is pinned, so other locale categories keep the system setting.
    std::setlocale(LC_NUMERIC, "C");
}

double FloatOrDefault(const QString &text, double fallback)
{
    if (text.trimmed().isEmpty())
        return fallback;
    bool ok = false;
    // Text that parses to an infinity or NaN is rejected as well, so a stored "inf" or "nan"
    // yields the fallback.
    const double value = fixedLocale().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? value : fallback;
}

int IntOrDefault(const QString &text, int fallback)
{
    if (text.trimmed().isEmpty())
        return fallback;
    bool ok = false;
    // A number outside the 32-bit range, such as "3000000000", sets ok to false and gives the
    // fallback.
    const int value = fixedLocale().toInt(text.trimmed(), &ok);
    return ok ? value : fallback;
}

qint64 Int64OrDefault(const QString &text, qint64 fallback)
{
    if (text.trimmed().isEmpty())
        return fallback;
    bool ok = false;
    const qint64 value = fixedLocale().toLongLong(text.trimmed(), &ok);
    return ok ? value : fallback;
}

QDateTime DateTimeOrDefault(const QString &text, const QDateTime &fallback)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fallback;
    // fromString must match the whole text, so the formats are tried from longest to shortest. A
    // value with hours and minutes only fails the first format and matches the second, with
    // seconds set to 0.
    static const QString formats[] = {QStringLiteral("yyyy-MM-dd hh:mm:ss"), QStringLiteral("yyyy-MM-dd hh:mm"),
                                      QStringLiteral("yyyy-MM-dd")};
    for (const QString &format : formats) {
        const QDateTime value = QDateTime::fromString(trimmed, format);
        if (value.isValid())
            return value;
    }
    return fallback;
}

QString FormatFixed(double value, int decimals)
{
    // A non-finite value is written as zero so that the records stay readable by the parsers
    // above.
    if (!std::isfinite(value))
        value = 0;
    QString text = fixedLocale().toString(value, 'f', decimals);
    // "-0.00000000" and the like read back as 0 but look odd in records.
    if (text.startsWith(u'-') && fixedLocale().toDouble(text) == 0.0)
        text.remove(0, 1);
    return text;
}

QString FormatUpTo(double value, int maxDecimals)
{
    QString text = FormatFixed(value, maxDecimals);
    // Trailing zeros are stripped only after a decimal point, so "100" from 0 decimals stays
    // "100". For example, 45.5 gives "45.50000000", then "45.5", and 3.0 gives "3.", then "3".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString FormatDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString FormatTime(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}

QString FormatDateTime(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace taxi
