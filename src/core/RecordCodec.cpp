#include "core/RecordCodec.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace taxi {

namespace codec {

namespace {

// ---------------------------------------------------------------------------------------------
// ENCODE

// Value of each Base64 character, -1 for anything else ("=" included: padding is handled apart).
constexpr std::array<qint8, 128> Base64Values = [] {
    std::array<qint8, 128> values{};
    values.fill(-1);
    constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        values[std::size_t(digits[i])] = qint8(i);
    return values;
}();

int Base64Value(QChar c)
{
    const char16_t u = c.unicode();
    return u < 128 ? Base64Values[u] : -1;
}

bool IsTrailingSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n' || u == u'\v' || u == u'\f';
}

std::optional<QString> DecodeUtf8Strict(QByteArrayView bytes)
{
    // A leading U+FEFF belongs to the record: it must come back as a character, not be skipped.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// ---------------------------------------------------------------------------------------------
// CRYPTEDEX

// Key bytes of positions 1..n kept for the whole process: they depend on the position only, and
// computing one MD5 per character on every call would dominate the cost of reading a table.
// Positions beyond the limit (records of many megabytes) are computed without being kept.
constexpr qsizetype CachedPositionLimit = qsizetype(1) << 24;

class PositionKeyCache
{
public:
    // XORs text[0..count) with the key bytes of positions 1..count.
    void apply(QChar *text, qsizetype count)
    {
        const qsizetype cached = std::min(count, CachedPositionLimit);
        ensure(cached);
        {
            std::shared_lock lock(m_mutex);
            const quint8 *key = m_bytes.data();
            for (qsizetype i = 0; i < cached; ++i)
                text[i] = QChar(char16_t(text[i].unicode() ^ key[i]));
        }
        for (qsizetype i = cached; i < count; ++i)
            text[i] = QChar(char16_t(text[i].unicode() ^ compute(i + 1)));
    }

    quint8 byteAt(qsizetype position)
    {
        if (position < 1)
            return 0;
        if (position > CachedPositionLimit)
            return compute(position);
        ensure(position);
        std::shared_lock lock(m_mutex);
        return m_bytes[std::size_t(position - 1)];
    }

private:
    void ensure(qsizetype count)
    {
        {
            std::shared_lock lock(m_mutex);
            if (qsizetype(m_bytes.size()) >= count)
                return;
        }
        std::unique_lock lock(m_mutex);
        // Grow in steps so that a run of slightly longer records does not lock once per record.
        const qsizetype target = std::min(CachedPositionLimit, std::max(count, qsizetype(m_bytes.size()) * 2));
        m_bytes.reserve(std::size_t(target));
        for (qsizetype position = qsizetype(m_bytes.size()) + 1; position <= target; ++position)
            m_bytes.push_back(compute(position));
    }

    // MD5 of the key text followed by the decimal position; the key byte is the XOR of the first
    // three digest bytes (hex digits 1-2, 3-4 and 5-6 of the lowercase digest).
    static quint8 compute(qsizetype position)
    {
        static const QByteArray keyText = Alphabet.toLatin1() + CryptedKey.toLatin1();
        QCryptographicHash md5(QCryptographicHash::Md5);
        md5.addData(keyText);
        md5.addData(QByteArray::number(position));
        const QByteArrayView digest = md5.resultView();
        return quint8(digest[0] ^ digest[1] ^ digest[2]);
    }

    std::shared_mutex m_mutex;
    std::vector<quint8> m_bytes; // index 0 holds position 1
};

PositionKeyCache &KeyCache()
{
    static PositionKeyCache cache;
    return cache;
}

// ---------------------------------------------------------------------------------------------
// CRYPTED

constexpr int CryptedMinFill = 0;
constexpr int CryptedMaxFill = 5;

// Uniform integer in 0..k-1; 0 when the range is empty.
int RandomBelow(int k)
{
    return k > 0 ? int(QRandomGenerator::global()->bounded(k)) : 0;
}

// Index of each ASCII character in the key, -1 when absent.
std::array<int, 128> KeyIndex(QStringView key)
{
    std::array<int, 128> index{};
    index.fill(-1);
    for (qsizetype i = 0; i < key.size(); ++i)
        index[key[i].unicode()] = int(i);
    return index;
}

} // namespace

QString Base64Utf8(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

std::optional<QString> Base64Utf8Decode(QStringView base64)
{
    const qsizetype n = base64.size();
    QByteArray bytes(n / 4 * 3, Qt::Uninitialized);
    char *out = bytes.data();
    const QChar *in = base64.data();
    qsizetype i = 0;
    while (i + 4 <= n) {
        const int a = Base64Value(in[i]);
        const int b = Base64Value(in[i + 1]);
        const int c = Base64Value(in[i + 2]);
        const int d = Base64Value(in[i + 3]);
        if (a < 0 || b < 0)
            break;
        if (c >= 0 && d >= 0) {
            *out++ = char((a << 2) | (b >> 4));
            *out++ = char(((b & 0x0F) << 4) | (c >> 2));
            *out++ = char(((c & 0x03) << 6) | d);
            i += 4;
            continue;
        }
        // A padded group is always the last one of the run.
        if (c >= 0 && in[i + 3] == u'=') {
            *out++ = char((a << 2) | (b >> 4));
            *out++ = char(((b & 0x0F) << 4) | (c >> 2));
            i += 4;
        } else if (in[i + 2] == u'=' && in[i + 3] == u'=') {
            *out++ = char((a << 2) | (b >> 4));
            i += 4;
        }
        break;
    }
    // Only whitespace may follow the run (the line break of a stored line); anything else means
    // the text is truncated or damaged.
    for (; i < n; ++i) {
        if (!IsTrailingSpace(in[i]))
            return std::nullopt;
    }
    bytes.truncate(out - bytes.constData());
    return DecodeUtf8Strict(bytes);
}

QString ApplyEncode(const QString &text)
{
    if (text.startsWith(EncodePrefix))
        return text;
    return EncodePrefix + Base64Utf8(text);
}

QString RemoveEncode(const QString &text)
{
    if (!text.startsWith(EncodePrefix))
        return text;
    std::optional<QString> decoded = Base64Utf8Decode(QStringView(text).mid(EncodePrefix.size()));
    return decoded ? *std::move(decoded) : text;
}

quint8 PositionKeyByte(qsizetype position)
{
    return KeyCache().byteAt(position);
}

QString XorPositions(const QString &text)
{
    QString result = text;
    if (!result.isEmpty())
        KeyCache().apply(result.data(), result.size());
    return result;
}

QString ApplyCryptedEx(const QString &text)
{
    if (text.startsWith(CryptedExPrefix) || text.startsWith(EncodePrefix))
        return text;
    return ApplyEncode(CryptedExPrefix + XorPositions(text));
}

QString RemoveCryptedEx(const QString &text)
{
    const QString inner = RemoveEncode(text);
    if (!inner.startsWith(CryptedExPrefix))
        return inner;
    return XorPositions(inner.mid(CryptedExPrefix.size()));
}

bool IsValidCryptedKey(QStringView key)
{
    if (key.size() < 16)
        return false;
    std::array<bool, 128> seen{};
    for (QChar c : key) {
        if (!Alphabet.contains(c))
            return false;
        bool &wasSeen = seen[c.unicode()]; // alphabet characters are ASCII
        if (wasSeen)
            return false;
        wasSeen = true;
    }
    return true;
}

QString CipherCrypted(QStringView plain, QStringView key, int minFill, int maxFill)
{
    if (!IsValidCryptedKey(key))
        return {};
    if (minFill > maxFill)
        std::swap(minFill, maxFill);
    minFill = std::max(minFill, 0);
    maxFill = std::min(maxFill, 100);

    QString filler;
    for (QChar c : Alphabet) {
        if (!key.contains(c))
            filler += c;
    }

    const qsizetype keyLength = key.size();
    QString cipher;
    cipher.reserve(plain.size() * (2 + 2 * maxFill) + maxFill + 1);
    std::array<QChar, 62> pool{};
    auto fill = [&](int count) {
        // `count` distinct filler characters: a partial Fisher-Yates shuffle of the filler set.
        const qsizetype take = std::min<qsizetype>(count, filler.size());
        std::copy(filler.cbegin(), filler.cend(), pool.begin());
        for (qsizetype i = 0; i < take; ++i) {
            const qsizetype j = i + RandomBelow(int(filler.size() - i));
            std::swap(pool[std::size_t(i)], pool[std::size_t(j)]);
            cipher += pool[std::size_t(i)];
        }
    };

    // The table T rotated right r times holds key[(j - r) mod L] at index j, so the rotation is
    // kept as a count instead of moving characters.
    qsizetype rotation = 0;
    auto rotatedAt = [&](qsizetype j) { return key[((j - rotation) % keyLength + keyLength) % keyLength]; };

    fill(minFill + RandomBelow(maxFill - minFill) + 1);
    for (QChar c : plain) {
        const qsizetype lo = c.unicode() % 16;
        const qsizetype hi = c.unicode() / 16;
        if (hi >= keyLength)
            return {};
        cipher += rotatedAt(lo);
        rotation = (rotation + 1) % keyLength;
        fill(minFill + RandomBelow(maxFill - minFill));
        cipher += rotatedAt(hi);
        rotation = (rotation + 1) % keyLength;
        fill(minFill + RandomBelow(maxFill - minFill));
    }
    return cipher;
}

QString DecipherCrypted(QStringView cipher, QStringView key)
{
    const QString failure(QChar(u'\x01'));
    if (!IsValidCryptedKey(key))
        return failure;

    const std::array<int, 128> keyIndex = KeyIndex(key);
    std::vector<int> positions; // each kept character's index in the key; filler is dropped
    positions.reserve(std::size_t(cipher.size()));
    for (QChar c : cipher) {
        if (c.unicode() < 128 && keyIndex[c.unicode()] >= 0)
            positions.push_back(keyIndex[c.unicode()]);
    }
    if (positions.size() % 2 != 0)
        return failure;

    // Key character p sits at index (p + r) mod L of the table rotated right r times.
    const int keyLength = int(key.size());
    int rotation = 0;
    QString plain;
    plain.reserve(qsizetype(positions.size() / 2));
    for (std::size_t i = 0; i < positions.size(); i += 2) {
        const int lo = (positions[i] + rotation) % keyLength;
        rotation = (rotation + 1) % keyLength;
        const int hi = (positions[i + 1] + rotation) % keyLength;
        rotation = (rotation + 1) % keyLength;
        plain += QChar(char16_t(lo + 16 * hi));
    }
    return plain;
}

QString ApplyCrypted(const QString &text)
{
    if (text.startsWith(CryptedPrefix))
        return text;
    const QString source = text.startsWith(EncodePrefix) ? text : ApplyEncode(text);
    const QString cipher = CipherCrypted(source, CryptedKey, CryptedMinFill, CryptedMaxFill);
    // Only a text given already prefixed with "ENCODE:" can hold a code unit the cipher cannot
    // carry; the layer then fails and leaves its input as it was.
    if (cipher.isEmpty())
        return text;
    return CryptedPrefix + cipher;
}

QString RemoveCrypted(const QString &text)
{
    if (!text.startsWith(CryptedPrefix))
        return text;
    return DecipherCrypted(QStringView(text).mid(CryptedPrefix.size()), CryptedKey);
}

std::optional<QByteArray> InflateZlib(const QByteArray &stream, qsizetype maxSize)
{
    if (stream.size() > qsizetype(UINT_MAX) || maxSize < 0)
        return std::nullopt;

    z_stream zs{};
    if (inflateInit2(&zs, 15) != Z_OK)
        return std::nullopt;
    struct EndInflate {
        z_stream *zs;
        ~EndInflate() { inflateEnd(zs); }
    } endInflate{&zs};

    // zlib never writes through next_in; its API just predates const.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    zs.avail_in = uInt(stream.size());

    constexpr qsizetype Chunk = 64 * 1024;
    QByteArray out;
    for (;;) {
        const qsizetype used = out.size();
        // Room for one byte beyond the limit, so that reaching it is noticed.
        const qsizetype room = std::min(Chunk, maxSize + 1 - used);
        if (room <= 0)
            return std::nullopt;
        if (out.capacity() < used + room)
            out.reserve(std::max(used + room, out.capacity() * 2));
        out.resize(used + room);
        zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
        zs.avail_out = uInt(room);
        const int status = inflate(&zs, Z_NO_FLUSH);
        out.resize(used + room - qsizetype(zs.avail_out));
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR here means the input ended before the stream did.
        if (status != Z_OK)
            return std::nullopt;
    }
    if (out.size() > maxSize)
        return std::nullopt;
    return out;
}

QString RemoveCompress(const QString &text)
{
    if (!text.startsWith(CompressPrefix))
        return text;
    const std::optional<QByteArray> inflated = InflateZlib(QStringView(text).mid(CompressPrefix.size()).toUtf8());
    if (!inflated)
        return text;
    std::optional<QString> decoded = DecodeUtf8Strict(*inflated);
    return decoded ? *std::move(decoded) : text;
}

} // namespace codec

QString EncodeRecordText(const QString &text, bool extended, bool encode, bool crypt)
{
    using namespace codec;
    if (crypt && extended)
        return encode ? ApplyEncode(ApplyCryptedEx(text)) : ApplyCryptedEx(text);
    if (crypt)
        return ApplyCrypted(ApplyEncode(text));
    if (encode)
        return ApplyEncode(text);
    return text;
}

QString DecodeRecordText(const QString &text)
{
    using namespace codec;
    constexpr int MaxPasses = 10;
    QString current = text;
    for (int pass = 0; pass < MaxPasses; ++pass) {
        if (!current.startsWith(CompressPrefix) && !current.startsWith(CryptedExPrefix) &&
            !current.startsWith(CryptedPrefix) && !current.startsWith(EncodePrefix))
            break;
        if (current.startsWith(CompressPrefix))
            current = RemoveCompress(current);
        if (current.startsWith(CryptedExPrefix))
            current = RemoveCryptedEx(current);
        if (current.startsWith(CryptedPrefix))
            current = RemoveCrypted(current);
        if (current.startsWith(EncodePrefix))
            current = RemoveEncode(current);
    }
    return current;
}

QString EncodeRecordLine(const QString &record)
{
    QString line = EncodeRecordText(record, true, true, true);
    if (line.contains(u'\n') || line.contains(u'\r'))
        line = codec::EncodePrefix + codec::Base64Utf8(codec::CryptedExPrefix + codec::XorPositions(record));
    return line;
}

} // namespace taxi
