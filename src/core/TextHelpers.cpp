/*
 * Small text helpers: tagged-field lookup, MD5 in hex, zero padding, time-stamp identifiers, clock
 * formatting, phone-text checks, last-position search and diacritic removal.
 */
#include "core/TextHelpers.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace taxi {

QString TagField(int n, const QString &text)
{
    // A negative field number or an empty text gives empty text.
    if (n < 0 || text.isEmpty())
        return {};
    const QString open = u'[' + QString::number(n) + u']';
    // Widened: the tag after INT_MAX is "[2147483648]", not an overflow.
    const QString close = u'[' + QString::number(qint64(n) + 1) + u']';
    // Positions are 1-based with 0 meaning "absent", as the field rule is stated.
    const qsizetype a = text.indexOf(open) + 1;
    const qsizetype b = text.indexOf(close) + 1;
    // With 1-based positions, TagField(1, "[1]ab[2]c") has a = 1 and b = 6, so start = 1 + 1 + 2 =
    // 4 and length = 2, giving "ab"; when "[n+1]" comes before "[n]", length is not positive and
    // the result is empty.
    const qsizetype start = a + QString::number(n).size() + 2;
    const qsizetype length = b - start;
    if (length <= 0 || start < 1 || start - 1 + length > text.size())
        return {};
    return text.mid(start - 1, length);
}

QString Md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString Md5Hex(const QString &text)
{
    return Md5Hex(text.toLatin1());
}

QString PadZeros(const QString &text, int width)
{
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), u'0') + text;
}

QString TimeStampId(const QDateTime &when, const std::array<int, 4> &randomParts)
{
    QString id = when.toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    for (int part : randomParts)
        id += PadZeros(QString::number(qBound(0, part, 99)), 2);
    return id;
}

QString TimeStampId()
{
    auto *rng = QRandomGenerator::global();
    // bounded(100) gives 0..99, so the clamp above changes nothing here.
    return TimeStampId(QDateTime::currentDateTime(), {int(rng->bounded(100)), int(rng->bounded(100)),
                                                      int(rng->bounded(100)), int(rng->bounded(100))});
}

QString SecondsToClock(qint64 seconds)
{
    // The magnitude is taken unsigned, so even the most negative value has one.
    const quint64 magnitude = seconds < 0 ? quint64(0) - quint64(seconds) : quint64(seconds);
    // -3661 has magnitude 3661: 1 hour, 1 minute and 1 second, written "-01:01:01".
    const quint64 hours = magnitude / 3600;
    const quint64 minutes = (magnitude % 3600) / 60;
    const quint64 secs = magnitude % 60;
    return (seconds < 0 ? QStringLiteral("-") : QString()) + PadZeros(QString::number(hours), 2) + u':' +
           PadZeros(QString::number(minutes), 2) + u':' + PadZeros(QString::number(secs), 2);
}

bool IsPhoneText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        if (!digit && c != u'#' && c != u'*' && c != u'+')
            return false;
    }
    return true;
}

int LastPos(const QString &part, const QString &text)
{
    if (part.isEmpty())
        return 0;
    // lastIndexOf gives -1 when the part is absent, which becomes 0.
    return int(text.lastIndexOf(part) + 1);
}

QString StripDiacritics(const QString &text)
{
    static constexpr char16_t from[] = u"ăâîșțÂĂÎȘȚşţŞŢ";
    static constexpr char16_t to[] = u"aaistAAISTstST";
    // Both tables pair letters by position; the loop below stops before the terminating null, and
    // each character is replaced by at most one entry.
    static_assert(std::size(from) == std::size(to));
    QString result = text;
    for (QChar &c : result) {
        for (std::size_t i = 0; i + 1 < std::size(from); ++i) {
            if (c.unicode() == from[i]) {
                c = QChar(to[i]);
                break;
            }
        }
    }
    return result;
}

} // namespace taxi
