#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The record codec: every record kept on the device passes through it before it is written and
// after it is read. It works in layers; each layer wraps the whole text and marks it with a
// prefix at its very start, so a stored text describes itself and decoding simply peels
// prefixes off until none is left.
//
//   "ENCODE:"     Base64 of the UTF-8 bytes                       (written, outermost)
//   "CRYPTED:"    keyed substitution with random filler           (read; written only on request)
//   "CRYPTEDEX:"  keyed per-position XOR, wrapped in ENCODE       (written)
//   "COMPRESS:"   zlib stream                                     (read only)
//
// No error ever leaves the codec: a layer that fails returns its input unchanged (the CRYPTED
// decipher returns the single character U+0001 instead), so a damaged record keeps its prefix
// and callers find none of their tagged fields in it.
namespace taxi {

// Applies the chosen layers. Every writer of the application passes all three flags set, which
// stores "ENCODE:" + Base64(UTF-8("CRYPTEDEX:" + XOR-ciphered text)).
//
//   extended crypt encode   result
//   yes      yes   yes      ENCODE(CRYPTEDEX(text))  (outer ENCODE only acts when CRYPTEDEX
//                                                     left its input unchanged)
//   yes      yes   no       CRYPTEDEX(text)
//   no       yes   any      CRYPTED(ENCODE(text))
//   any      no    yes      ENCODE(text)
//   any      no    no       text
[[nodiscard]] QString EncodeRecordText(const QString &text, bool extended, bool encode, bool crypt);

// Removes layers, at most ten passes; a text without any prefix comes back unchanged, and a text
// still prefixed after the tenth pass comes back in that state.
[[nodiscard]] QString DecodeRecordText(const QString &text);

// EncodeRecordText with all flags set, guaranteed to be one line. A record that itself begins
// with "ENCODE:" is left unchanged by the codec; should it also hold a line break it would not
// fit a one-line-per-record file, so it is wrapped in CRYPTEDEX and ENCODE regardless. Either
// form reads back as DecodeRecordText of the record.
[[nodiscard]] QString EncodeRecordLine(const QString &record);

// The layer operations, for the record files and for tests.
namespace codec {

inline constexpr QStringView EncodePrefix = u"ENCODE:";
inline constexpr QStringView CryptedPrefix = u"CRYPTED:";
inline constexpr QStringView CryptedExPrefix = u"CRYPTEDEX:";
inline constexpr QStringView CompressPrefix = u"COMPRESS:";

// 62 characters: a permutation of the ASCII digits and letters.
inline constexpr QStringView Alphabet = u"Wj5Ra8LtQ2mZe0XcH7ySb4KpD9uFn1GvT6iMo3BwEhdgqsrxflkNzYPJUACIOV";
// 16 distinct characters of the alphabet.
inline constexpr QStringView CryptedKey = u"Rq8WmZ2hLx4NpT7c";

// Inflated COMPRESS payloads larger than this fail the layer (a decompression bomb).
inline constexpr qsizetype MaxInflatedSize = qsizetype(64) * 1024 * 1024;

// ENCODE.
[[nodiscard]] QString ApplyEncode(const QString &text);
[[nodiscard]] QString RemoveEncode(const QString &text);
// Base64 of the UTF-8 bytes, no prefix check.
[[nodiscard]] QString Base64Utf8(const QString &text);
// Decodes the longest leading run of whole 4-character Base64 groups; whatever follows may only be
// whitespace. Empty optional on any other trailing character or on bad UTF-8.
[[nodiscard]] std::optional<QString> Base64Utf8Decode(QStringView base64);

// CRYPTEDEX.
[[nodiscard]] QString ApplyCryptedEx(const QString &text);
[[nodiscard]] QString RemoveCryptedEx(const QString &text);
// The XOR step on its own (it is its own inverse): code unit i (1-based) is XORed with the
// key byte of position i. Key bytes are computed once per position and kept for the process.
[[nodiscard]] QString XorPositions(const QString &text);
// The key byte of one position (1-based).
[[nodiscard]] quint8 PositionKeyByte(qsizetype position);

// CRYPTED.
[[nodiscard]] QString ApplyCrypted(const QString &text);
[[nodiscard]] QString RemoveCrypted(const QString &text);
// Cipher with filler of minFill..maxFill characters. Empty when the key is invalid or the text
// holds a code unit that two key characters cannot carry.
[[nodiscard]] QString CipherCrypted(QStringView plain, QStringView key, int minFill, int maxFill);
// Reverse of CipherCrypted; the single character U+0001 on any failure.
[[nodiscard]] QString DecipherCrypted(QStringView cipher, QStringView key);
// At least 16 characters, none twice, all from the alphabet.
[[nodiscard]] bool IsValidCryptedKey(QStringView key);

// COMPRESS.
[[nodiscard]] QString RemoveCompress(const QString &text);
// Inflates a zlib stream (15-bit window). Empty optional when the stream is broken, ends early
// or would inflate to more than maxSize bytes. Bytes after the end of the stream are ignored.
[[nodiscard]] std::optional<QByteArray> InflateZlib(const QByteArray &stream, qsizetype maxSize = MaxInflatedSize);

} // namespace codec

} // namespace taxi
