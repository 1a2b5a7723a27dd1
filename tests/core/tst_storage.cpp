// Record codec, single-record files and table files.

#include "core/RecordCodec.h"
#include "core/RecordFiles.h"
#include "core/RecordTable.h"
#include "core/SaveLeftovers.h"
#include "core/TextHelpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <zlib.h>

#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace taxi;

namespace {

const QString Alphabet = QStringLiteral("Wj5Ra8LtQ2mZe0XcH7ySb4KpD9uFn1GvT6iMo3BwEhdgqsrxflkNzYPJUACIOV");
const QString CryptedKey = QStringLiteral("Rq8WmZ2hLx4NpT7c");
const QByteArray Bom("\xEF\xBB\xBF");

// The CRYPTEDEX key byte of one position straight from its definition: the lowercase hex MD5 of
// the alphabet, the CRYPTED key and the decimal position; the XOR of hex pairs 1-2, 3-4 and 5-6.
quint8 ReferenceKeyByte(int position)
{
    const QByteArray input = (Alphabet + CryptedKey + QString::number(position)).toLatin1();
    const QString hex = QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Md5).toHex());
    return quint8(hex.mid(0, 2).toUInt(nullptr, 16) ^ hex.mid(2, 2).toUInt(nullptr, 16) ^
                  hex.mid(4, 2).toUInt(nullptr, 16));
}

QString Base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString ReferenceXor(const QString &text)
{
    QString ciphered = text;
    for (qsizetype i = 0; i < ciphered.size(); ++i)
        ciphered[i] = QChar(char16_t(ciphered[i].unicode() ^ ReferenceKeyByte(int(i + 1))));
    return ciphered;
}

// What every writer stores for a record, built from the plain definition.
QString ReferenceStoredForm(const QString &record)
{
    return QStringLiteral("ENCODE:") + Base64(QStringLiteral("CRYPTEDEX:") + ReferenceXor(record));
}

QString WrapEncode(QString text, int layers)
{
    for (int i = 0; i < layers; ++i)
        text = QStringLiteral("ENCODE:") + Base64(text);
    return text;
}

bool IsPrintableAscii(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

QByteArray ReadBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QString RowRecord(int k)
{
    return QStringLiteral("[1]row ") + QString::number(k) + QStringLiteral("[2]");
}

// A table file of n rows holding RowRecord(1..n).
bool WriteTable(const QString &path, int rows)
{
    QByteArray bytes;
    for (int k = 1; k <= rows; ++k)
        bytes += EncodeRecordText(RowRecord(k), true, true, true).toUtf8() + '\n';
    return WriteBytes(path, bytes);
}

QByteArray ZlibCompress(const QByteArray &input, int level)
{
    uLongf size = compressBound(uLong(input.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(input.constData()),
                  uLong(input.size()), level) != Z_OK)
        return {};
    out.truncate(qsizetype(size));
    return out;
}

#ifdef Q_OS_UNIX
// Makes every write past `bytes` of a file fail, as on a full disk, until destroyed.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int) = nullptr;
};
#endif

} // namespace

class TestStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first, while no key bytes have been computed yet.
    void keyBytesFromManyThreads();
    void saveLeftoversRemoved();

    // Codec
    void encodeLayerExample();
    void storedFormMatchesDefinition();
    void roundTrip_data();
    void roundTrip();
    void encodeFlags_data();
    void encodeFlags();
    void prefixedRecords();
    void decodePasses_data();
    void decodePasses();
    void removeEncode_data();
    void removeEncode();
    void damagedRecords_data();
    void damagedRecords();
    void cryptedLayer();
    void cryptedBadInput();
    void compressLayer();

    // Single-record files
    void singleRecordFile();
    void readRecordFile_data();
    void readRecordFile();
    void saveIsAtomic();

    // Table files
    void cappedAppend_data();
    void cappedAppend();
    void rollingAppend_data();
    void rollingAppend();
    void rowEdits();
    void appendEncoded_data();
    void appendEncoded();
    void damagedLinesKeptAside();
    void damageNeverPushesRowsOut_data();
    void damageNeverPushesRowsOut();
    void damagedLinesNotLostOnFailure();
    void unreadableTableUntouched_data();
    void unreadableTableUntouched();

private:
    QTemporaryDir m_dir;
    int m_fileNumber = 0;
    QString newPath() { return m_dir.filePath(QStringLiteral("f%1.dba").arg(++m_fileNumber)); }
};

// ---------------------------------------------------------------------------------------------
// Codec

void TestStorage::saveLeftoversRemoved()
{
    using namespace Qt::StringLiterals;
    // A save killed between creating its temporary copy and renaming it leaves
    // "NAME.dba.taxi-saving-XXXXXX"; start-up removes those of the application's own files and
    // nothing a person could have named, backups with six-letter suffixes included.
    QTemporaryDir dir;
    const QStringList leftovers{u"Istoric.dba.taxi-saving-aB3xY9"_s, u"Localizare.dba.taxi-saving-000000"_s,
                                u"Settings.ini.taxi-saving-Qw12Er"_s};
    const QStringList kept{u"Istoric.dba"_s,
                           u"Settings.ini"_s,
                           u"Istoric.dba.backup"_s,
                           u"Settings.ini.old123"_s,
                           u"Istoric.dba.aB3xY9"_s,
                           u"notes.txt.taxi-saving-aB3xY9"_s,
                           u"Istoric.dba.taxi-saving-aB3xY"_s,
                           u"Istoric.dba.taxi-saving-aB3xY9.bak"_s};
    for (const QString &name : leftovers + kept) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(SalvareFisier(dir.filePath(u"Localizare.dba"_s), u"[1]1[2]"_s));
    QCOMPARE(RemoveSaveLeftovers(dir.path()), int(leftovers.size()));
    QStringList expected = kept + QStringList{u"Localizare.dba"_s};
    QStringList present = QDir(dir.path()).entryList(QDir::Files);
    expected.sort();
    present.sort();
    QCOMPARE(present, expected);
    QCOMPARE(CitireFisier(dir.filePath(u"Localizare.dba"_s)), u"[1]1[2]"_s);
    QCOMPARE(RemoveSaveLeftovers(dir.filePath(u"missing"_s)), 0);
}

void TestStorage::encodeLayerExample()
{
    QCOMPARE(codec::ApplyEncode(QStringLiteral("abc")), QStringLiteral("ENCODE:YWJj"));
    QCOMPARE(codec::RemoveEncode(QStringLiteral("ENCODE:YWJj")), QStringLiteral("abc"));
    QCOMPARE(EncodeRecordText(QStringLiteral("abc"), false, true, false), QStringLiteral("ENCODE:YWJj"));
}

void TestStorage::storedFormMatchesDefinition()
{
    // The cached key bytes against the plain rule, position by position.
    QString zeros(300, QChar(0));
    const QString keyBytes = codec::XorPositions(zeros);
    for (int position = 1; position <= 300; ++position) {
        QCOMPARE(codec::PositionKeyByte(position), ReferenceKeyByte(position));
        QCOMPARE(keyBytes[position - 1].unicode(), char16_t(ReferenceKeyByte(position)));
    }
    // A known stored value, and the empty record as the bare prefix.
    const QString record = QStringLiteral("[1]45.12345678[2]25.98765432[3]Strada Brâncuși 7, bl. Ț3[4]");
    QCOMPARE(EncodeRecordText(record, true, true, true), ReferenceStoredForm(record));
    QCOMPARE(EncodeRecordText(QString(), true, true, true), QStringLiteral("ENCODE:Q1JZUFRFREVYOg=="));
    QCOMPARE(DecodeRecordText(QStringLiteral("ENCODE:Q1JZUFRFREVYOg==")), QString());
}

void TestStorage::roundTrip_data()
{
    QTest::addColumn<QString>("record");

    QString allBmp; // every code unit that is not a surrogate, non-characters included
    for (char32_t u = 0; u <= 0xFFFF; ++u) {
        if (u < 0xD800 || u > 0xDFFF)
            allBmp += QChar(char16_t(u));
    }
    QString withNul = QStringLiteral("[1]a[2]b[3]");
    withNul[4] = QChar(0);

    QTest::newRow("empty") << QString();
    QTest::newRow("tagged") << QStringLiteral("[1]47.15000000[2]27.58000000[3]16[4]");
    QTest::newRow("line breaks and tabs") << QStringLiteral("[1]a\r\nb\nc\rd\te[2]\r\n");
    QTest::newRow("code unit 0") << withNul;
    QTest::newRow("diacritics") << QStringLiteral("ăâîșțĂÂÎȘȚ şţŞŢ");
    QTest::newRow("above U+FFFF") << QStringLiteral("[1]\U0001F695 taxi \U00010348[2]");
    QTest::newRow("leading BOM") << QStringLiteral("\uFEFF[1]x[2]");
    QTest::newRow("every BMP code unit") << allBmp;
}

void TestStorage::roundTrip()
{
    QFETCH(QString, record);
    const QString stored = EncodeRecordText(record, true, true, true);
    QVERIFY(stored.startsWith(u"ENCODE:"));
    QVERIFY2(IsPrintableAscii(stored), "a stored record must be one printable line");
    QCOMPARE(DecodeRecordText(stored), record);
    // As read back from a file line, with its CR LF.
    QCOMPARE(DecodeRecordText(stored + QStringLiteral("\r\n")), record);
}

void TestStorage::encodeFlags_data()
{
    QTest::addColumn<bool>("extended");
    QTest::addColumn<bool>("encode");
    QTest::addColumn<bool>("crypt");
    QTest::addColumn<QString>("expected"); // empty: a CRYPTED text, checked by decoding it

    const QString cryptedEx = ReferenceStoredForm(QStringLiteral("abc"));
    const QString encoded = QStringLiteral("ENCODE:YWJj");
    const QString plain = QStringLiteral("abc");
    QTest::newRow("extended encode crypt") << true << true << true << cryptedEx;
    QTest::newRow("extended crypt") << true << false << true << cryptedEx;
    QTest::newRow("encode crypt") << false << true << true << QString();
    QTest::newRow("crypt") << false << false << true << QString();
    QTest::newRow("extended encode") << true << true << false << encoded;
    QTest::newRow("encode") << false << true << false << encoded;
    QTest::newRow("extended") << true << false << false << plain;
    QTest::newRow("none") << false << false << false << plain;
}

void TestStorage::encodeFlags()
{
    QFETCH(bool, extended);
    QFETCH(bool, encode);
    QFETCH(bool, crypt);
    QFETCH(QString, expected);

    const QString result = EncodeRecordText(QStringLiteral("abc"), extended, encode, crypt);
    if (expected.isEmpty()) {
        QVERIFY(result.startsWith(u"CRYPTED:"));
        QCOMPARE(codec::RemoveCrypted(result), QStringLiteral("ENCODE:YWJj"));
    } else {
        QCOMPARE(result, expected);
    }
    QCOMPARE(DecodeRecordText(result), QStringLiteral("abc"));
}

void TestStorage::prefixedRecords()
{
    // A record that already carries a prefix is taken as encoded: it is stored as it is, or with
    // the outer layer only.
    QCOMPARE(EncodeRecordText(QStringLiteral("ENCODE:xyz"), true, true, true), QStringLiteral("ENCODE:xyz"));
    QCOMPARE(EncodeRecordText(QStringLiteral("CRYPTEDEX:abc"), true, true, true),
             QStringLiteral("ENCODE:") + Base64(QStringLiteral("CRYPTEDEX:abc")));

    // Stored unchanged it would take two lines of a file: the one-line form wraps it anyway
    // and reads back as the same text.
    const QString twoLines = QStringLiteral("ENCODE:a\nb");
    const QString line = EncodeRecordLine(twoLines);
    QVERIFY(IsPrintableAscii(line));
    QCOMPARE(DecodeRecordText(line), twoLines);
    QCOMPARE(EncodeRecordLine(QStringLiteral("[1]x[2]")),
             EncodeRecordText(QStringLiteral("[1]x[2]"), true, true, true));
}

void TestStorage::decodePasses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no prefix") << QStringLiteral("[1]x[2]") << QStringLiteral("[1]x[2]");
    QTest::newRow("prefix not at the start") << QStringLiteral(" ENCODE:YWJj") << QStringLiteral(" ENCODE:YWJj");
    QTest::newRow("lower-case prefix") << QStringLiteral("encode:YWJj") << QStringLiteral("encode:YWJj");
    QTest::newRow("10 layers") << WrapEncode(QStringLiteral("abc"), 10) << QStringLiteral("abc");
    QTest::newRow("11 layers keep one") << WrapEncode(QStringLiteral("abc"), 11) << QStringLiteral("ENCODE:YWJj");
    // A pass removes the layers in the order COMPRESS, CRYPTEDEX, CRYPTED, ENCODE: a CRYPTEDEX
    // layer uncovered by ENCODE waits for the next pass.
    const QString stored = ReferenceStoredForm(QStringLiteral("abc"));
    QTest::newRow("CRYPTEDEX inside 9 ENCODE") << WrapEncode(stored, 8) << QStringLiteral("abc");
    QTest::newRow("CRYPTEDEX inside 10 ENCODE")
        << WrapEncode(stored, 9) << QStringLiteral("CRYPTEDEX:") + ReferenceXor(QStringLiteral("abc"));
}

void TestStorage::decodePasses()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(DecodeRecordText(text), expected);
}

void TestStorage::removeEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // equal to text: the layer failed

    auto same = [](const char *text) { QTest::newRow(text) << QString::fromLatin1(text) << QString::fromLatin1(text); };
    QTest::newRow("one pad") << QStringLiteral("ENCODE:YWI=") << QStringLiteral("ab");
    QTest::newRow("two pads") << QStringLiteral("ENCODE:YQ==") << QStringLiteral("a");
    QTest::newRow("empty payload") << QStringLiteral("ENCODE:") << QString();
    QTest::newRow("CR LF after") << QStringLiteral("ENCODE:YWJj\r\n") << QStringLiteral("abc");
    QTest::newRow("spaces after padding") << QStringLiteral("ENCODE:YQ== \t") << QStringLiteral("a");
    QTest::newRow("no prefix") << QStringLiteral("YWJj") << QStringLiteral("YWJj");
    QTest::newRow("leading BOM kept") << QStringLiteral("ENCODE:77u/YQ==") << QStringLiteral("\uFEFFa");
    same("ENCODE:YWJ");
    same("ENCODE:YWJjYQ");
    same("ENCODE:YQ==YWJj");
    same("ENCODE:YWJj!");
    same("ENCODE: YWJj");
    same("ENCODE:Y===");
    same("ENCODE:w6g"); // "è" without its pad
    QTest::newRow("bad UTF-8") << QStringLiteral("ENCODE:wyg=") << QStringLiteral("ENCODE:wyg=");       // C3 28
    QTest::newRow("UTF-8 cut short") << QStringLiteral("ENCODE:xA==") << QStringLiteral("ENCODE:xA=="); // C4
}

void TestStorage::removeEncode()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(codec::RemoveEncode(text), expected);
}

void TestStorage::damagedRecords_data()
{
    QTest::addColumn<QString>("stored");

    const QString good = ReferenceStoredForm(QStringLiteral("[1]Piața Unirii 3[2]"));
    QByteArray badUtf8 = QByteArrayLiteral("[1]a\xC3(b[2]");
    QTest::newRow("truncated Base64") << good.chopped(1);
    QTest::newRow("garbage after prefix") << QStringLiteral("ENCODE:@@@@YWJj");
    QTest::newRow("trailing garbage") << good + QStringLiteral("!");
    QTest::newRow("bad UTF-8 inside ENCODE") << QStringLiteral("ENCODE:") + QString::fromLatin1(badUtf8.toBase64());
    QTest::newRow("broken zlib stream") << QStringLiteral("COMPRESS:x^KLJ");
}

void TestStorage::damagedRecords()
{
    QFETCH(QString, stored);
    const QString decoded = DecodeRecordText(stored);
    QCOMPARE(decoded, stored);
    QCOMPARE(TagField(1, decoded), QString());
}

void TestStorage::cryptedLayer()
{
    const QString record = QStringLiteral("[1]Ștefan cel Mare 12[2]");
    const QString first = EncodeRecordText(record, false, true, true);
    const QString second = EncodeRecordText(record, false, true, true);
    QVERIFY(first.startsWith(u"CRYPTED:"));
    QVERIFY(first != second);
    QCOMPARE(DecodeRecordText(first), record);
    QCOMPARE(DecodeRecordText(second), record);

    // Worked by hand: "A" = 0x41 gives key[1] then, T rotated once, T[4] = key[3]; "B" = 0x42
    // gives T(2)[2] = key[0] and T(3)[4] = key[1]. With no filler allowed only the one filler
    // character at the start remains.
    QString filler;
    for (QChar c : Alphabet) {
        if (!CryptedKey.contains(c))
            filler += c;
    }
    QCOMPARE(filler.size(), 46);
    const QString cipher = codec::CipherCrypted(u"AB", CryptedKey, 0, 0);
    QCOMPARE(cipher.size(), 5);
    QVERIFY(filler.contains(cipher[0]));
    QCOMPARE(cipher.mid(1), QStringLiteral("qWRq"));
    QCOMPARE(codec::DecipherCrypted(cipher, CryptedKey), QStringLiteral("AB"));

    // Filler runs: one to five distinct characters at the start, zero to four after each key
    // character; over many texts every length shows up.
    const QString plain = codec::ApplyEncode(record);
    QSet<qsizetype> leadLengths, gapLengths;
    for (int round = 0; round < 200; ++round) {
        const QString text = codec::CipherCrypted(plain, CryptedKey, 0, 5);
        qsizetype keyChars = 0;
        QString run;
        bool lead = true;
        const QString scanned = text + CryptedKey[0]; // a sentinel closes the last run
        for (QChar c : scanned) {
            if (!CryptedKey.contains(c)) {
                QVERIFY(filler.contains(c));
                QVERIFY2(!run.contains(c), "filler characters of one run are distinct");
                run += c;
                continue;
            }
            (lead ? leadLengths : gapLengths).insert(run.size());
            lead = false;
            run.clear();
            ++keyChars;
        }
        QCOMPARE(keyChars - 1, plain.size() * 2);
    }
    QCOMPARE(leadLengths, (QSet<qsizetype>{1, 2, 3, 4, 5}));
    QCOMPARE(gapLengths, (QSet<qsizetype>{0, 1, 2, 3, 4}));
}

void TestStorage::cryptedBadInput()
{
    const QString failure(QChar(1));
    // After the filler is dropped an odd count of key characters remains.
    QCOMPARE(codec::RemoveCrypted(QStringLiteral("CRYPTED:abR")), failure);
    QCOMPARE(codec::RemoveCrypted(QStringLiteral("CRYPTED:abRqW")), failure);
    // A failed decipher is not a prefix any more: decoding stops there.
    QCOMPARE(DecodeRecordText(QStringLiteral("CRYPTED:R")), failure);

    const QStringList badKeys{
        QStringLiteral("Rq8WmZ2hLx4NpT7"),  // 15 characters
        QStringLiteral("Rq8WmZ2hLx4NpT7R"), // R twice
        QStringLiteral("Rq8WmZ2hLx4NpT7-"), // not in the alphabet
    };
    for (const QString &key : badKeys) {
        QCOMPARE(codec::CipherCrypted(u"abc", key, 0, 5), QString());
        QCOMPARE(codec::DecipherCrypted(codec::CipherCrypted(u"abc", CryptedKey, 0, 5), key), failure);
    }
    // A longer key is valid.
    const QString longKey = CryptedKey + QStringLiteral("j5a");
    QCOMPARE(codec::DecipherCrypted(codec::CipherCrypted(u"xyz", longKey, 0, 5), longKey), QStringLiteral("xyz"));

    // A code unit two key characters cannot carry fails the layer.
    const QString wide = QStringLiteral("ENCODE:ș");
    QCOMPARE(codec::CipherCrypted(wide, CryptedKey, 0, 5), QString());
    QCOMPARE(codec::ApplyCrypted(wide), wide);
}

void TestStorage::compressLayer()
{
    // A level-1 stream whose bytes are all ASCII, so the stored text's UTF-8 is the stream.
    const QByteArray original("Strada 100");
    const QByteArray stream = ZlibCompress(original, 1);
    QVERIFY(stream.startsWith("\x78\x01"));
    for (char byte : stream)
        QVERIFY(quint8(byte) < 0x80);
    const QString stored = QStringLiteral("COMPRESS:") + QString::fromLatin1(stream);

    QCOMPARE(DecodeRecordText(stored), QString::fromLatin1(original));
    QCOMPARE(DecodeRecordText(stored + QStringLiteral("\r\n")), QString::fromLatin1(original));
    const QString truncated = stored.chopped(2);
    QCOMPARE(DecodeRecordText(truncated), truncated);
    QString corrupted = stored;
    corrupted[11] = QChar(u'\x7F'); // first byte after the header
    QCOMPARE(DecodeRecordText(corrupted), corrupted);

    // Inflation stops at the size limit instead of filling memory.
    const QByteArray zeros(100000, '\0');
    const QByteArray bomb = ZlibCompress(zeros, 9);
    QVERIFY(bomb.size() < 1000);
    const std::optional<QByteArray> inflated = codec::InflateZlib(bomb, zeros.size());
    QVERIFY(inflated.has_value());
    QCOMPARE(*inflated, zeros);
    QVERIFY(!codec::InflateZlib(bomb, zeros.size() - 1).has_value());
}

void TestStorage::keyBytesFromManyThreads()
{
    // Threads that need key bytes beyond those computed so far grow the table concurrently;
    // each must still see the bytes of the plain definition.
    constexpr int Threads = 4;
    std::vector<QString> results(Threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back(
            [t, &results] { results[std::size_t(t)] = codec::XorPositions(QString(20000 + 7000 * t, QChar(0))); });
    }
    for (std::thread &worker : workers)
        worker.join();
    for (int t = 0; t < Threads; ++t) {
        const QString &bytes = results[std::size_t(t)];
        QCOMPARE(bytes.size(), 20000 + 7000 * t);
        for (qsizetype i = 0; i < bytes.size(); i += 97 + t)
            QCOMPARE(bytes[i].unicode(), char16_t(ReferenceKeyByte(int(i + 1))));
    }
}

// ---------------------------------------------------------------------------------------------
// Single-record files

void TestStorage::singleRecordFile()
{
    const QString path = newPath();
    const QString record = QStringLiteral("[1]Strada Brâncuși 7\r\nbloc Ț3, scara Ă[2]ăâîșț\nșÎ[3]");
    QVERIFY(SalvareFisier(path, record));
    QCOMPARE(CitireFisier(path), record);

    const QByteArray bytes = ReadBytes(path);
    QVERIFY(bytes.startsWith(Bom));
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count('\n'), 1);
    QCOMPARE(bytes.mid(3).chopped(2), EncodeRecordText(record, true, true, true).toLatin1());

    // Rewritten whole by a shorter record.
    QVERIFY(SalvareFisier(path, QStringLiteral("[1]x[2]")));
    QCOMPARE(CitireFisier(path), QStringLiteral("[1]x[2]"));

    const QString missing = m_dir.filePath(QStringLiteral("missing.dba"));
    QCOMPARE(CitireFisier(missing), QString());
    QCOMPARE(TagField(1, CitireFisier(missing)), QString());
    QVERIFY(!QFileInfo::exists(missing));
}

void TestStorage::readRecordFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QByteArray encoded = EncodeRecordText(QStringLiteral("[1]ăș[2]"), true, true, true).toLatin1();
    QTest::newRow("no BOM") << encoded + "\r\n" << QStringLiteral("[1]ăș[2]");
    QTest::newRow("no line end") << Bom + encoded << QStringLiteral("[1]ăș[2]");
    QTest::newRow("LF only") << encoded + "\n" << QStringLiteral("[1]ăș[2]");
    QTest::newRow("plain text, lines rejoined with CR LF")
        << QByteArray("[1]x[2]y\n[3]z\rw") << QStringLiteral("[1]x[2]y\r\n[3]z\r\nw\r\n");
    QTest::newRow("plain UTF-8 with BOM") << Bom + QStringLiteral("[1]Ț[2]").toUtf8() << QStringLiteral("[1]Ț[2]\r\n");
    QTest::newRow("empty file") << QByteArray() << QString();
    QTest::newRow("BOM only") << Bom << QString();
}

void TestStorage::readRecordFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = newPath();
    QVERIFY(WriteBytes(path, bytes));
    QCOMPARE(CitireFisier(path), expected);
}

void TestStorage::saveIsAtomic()
{
    // A folder that does not exist is not created.
    const QString inMissingFolder = m_dir.filePath(QStringLiteral("nofolder/Localizare.dba"));
    QVERIFY(!SalvareFisier(inMissingFolder, QStringLiteral("[1]x[2]")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("nofolder"))));

    // A folder in the way stays a folder.
    const QString folder = newPath();
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(!SalvareFisier(folder, QStringLiteral("[1]x[2]")));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(CitireFisier(folder), QString());

#ifdef Q_OS_UNIX
    // A write that fails part-way (a full disk) leaves the earlier file whole, for both kinds.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString single = dir.filePath(QStringLiteral("Programare.dba"));
    const QString table = dir.filePath(QStringLiteral("Istoric.dba"));
    QVERIFY(SalvareFisier(single, QStringLiteral("[1]earlier[2]")));
    QVERIFY(WriteTable(table, 3));
    const QByteArray singleBefore = ReadBytes(single);
    const QByteArray tableBefore = ReadBytes(table);
    // A large record fails in the middle of its write; a small one (a few rows, smaller than
    // any write buffer) fails only when its bytes reach the file, or even on its first byte.
    const QString big = QStringLiteral("[1]") + QString(20000, u'ț') + QStringLiteral("[2]");
    const QString small = QStringLiteral("[1]") + QString(60, u'ț') + QStringLiteral("[2]");
    for (const rlim_t limitBytes : {rlim_t(4096), rlim_t(64), rlim_t(1)}) {
        {
            FileSizeLimit limit(limitBytes);
            QVERIFY(!SalvareFisier(single, big));
            QCOMPARE(RecordTable(table).append(big), 0);
            if (limitBytes < 100) {
                QVERIFY(!SalvareFisier(single, small));
                QCOMPARE(RecordTable(table).appendRolling(small), 0);
                QVERIFY(!RecordTable(table).remove(1));
            }
        }
        QCOMPARE(ReadBytes(single), singleBefore);
        QCOMPARE(ReadBytes(table), tableBefore);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no leftovers
    }
    QCOMPARE(CitireFisier(single), QStringLiteral("[1]earlier[2]"));
    QCOMPARE(RecordTable(table).count(), 3);
#endif
}

// ---------------------------------------------------------------------------------------------
// Table files

void TestStorage::cappedAppend_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("expectedRow");
    QTest::addColumn<int>("expectedCount");

    QTest::newRow("missing file") << 0 << 1 << 1;
    QTest::newRow("1 row") << 1 << 2 << 2;
    QTest::newRow("49 rows") << 49 << 50 << 50;
    QTest::newRow("50 rows") << 50 << 50 << 50;
    QTest::newRow("53 rows") << 53 << 50 << 50;
    // At most 100 rows are dropped per call: 60 remain and row 50 is overwritten.
    QTest::newRow("160 rows") << 160 << 50 << 60;
}

void TestStorage::cappedAppend()
{
    QFETCH(int, rows);
    QFETCH(int, expectedRow);
    QFETCH(int, expectedCount);

    const QString path = newPath();
    if (rows > 0)
        QVERIFY(WriteTable(path, rows));
    RecordTable table(path);
    const QString added = QStringLiteral("[1]nouă ș[2]");
    QCOMPARE(table.append(added), expectedRow);

    const QStringList cells = table.cells();
    QCOMPARE(cells.size(), expectedCount);
    for (int k = 1; k <= expectedCount; ++k)
        QCOMPARE(DecodeRecordText(cells[k - 1]), k == expectedRow ? added : RowRecord(k));
    QCOMPARE(table.count(), expectedCount);
    QCOMPARE(table.records().size(), std::min(expectedCount, RecordTable::Capacity));
}

void TestStorage::rollingAppend_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("missing file") << 0;
    QTest::newRow("10 rows") << 10;
    QTest::newRow("49 rows") << 49;
    QTest::newRow("50 rows") << 50;
    QTest::newRow("53 rows") << 53;
}

void TestStorage::rollingAppend()
{
    QFETCH(int, rows);
    const QString path = newPath();
    if (rows > 0)
        QVERIFY(WriteTable(path, rows));
    RecordTable table(path);
    const int expectedCount = std::min(rows + 1, RecordTable::Capacity);
    const int dropped = rows + 1 - expectedCount;

    QCOMPARE(table.appendRolling(QStringLiteral("[1]new[2]")), expectedCount);
    const QStringList records = table.records();
    QCOMPARE(records.size(), expectedCount);
    for (int k = 1; k < expectedCount; ++k)
        QCOMPARE(records[k - 1], RowRecord(k + dropped));
    QCOMPARE(records.last(), QStringLiteral("[1]new[2]"));
}

void TestStorage::rowEdits()
{
    const QString path = newPath();
    QVERIFY(WriteTable(path, 5));
    RecordTable table(path);

    QVERIFY(table.remove(3));
    QCOMPARE(table.records(), (QStringList{RowRecord(1), RowRecord(2), RowRecord(4), RowRecord(5)}));

    const QString changed = QStringLiteral("[1]schimbat ăî\n[2]");
    QVERIFY(table.replace(2, changed));
    QCOMPARE(table.record(2), changed);
    QCOMPARE(table.cell(2), EncodeRecordText(changed, true, true, true));
    QCOMPARE(table.record(3), RowRecord(4));

    const QByteArray before = ReadBytes(path);
    for (int row : {-1, 0, 5, 6}) {
        QVERIFY(!table.replace(row, changed));
        QVERIFY(!table.remove(row));
        QCOMPARE(table.cell(row), QString());
        QCOMPARE(table.record(row), QString());
    }
    QCOMPARE(ReadBytes(path), before);
}

void TestStorage::appendEncoded_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("expectedRecord");
    QTest::addColumn<bool>("storedAsGiven");

    const QString record = QStringLiteral("[1]Aleea Trandafirilor 4[2]ăș[3]");
    const QString cell = EncodeRecordText(record, true, true, true);
    QTest::newRow("encoded cell") << cell << record << true;
    QTest::newRow("cell read with its CR LF") << cell + QStringLiteral("\r\n") << record << false;
    QTest::newRow("plain record with a line break")
        << QStringLiteral("[1]a\nb[2]") << QStringLiteral("[1]a\nb[2]") << false;
    QTest::newRow("empty cell, refused") << QString() << QString() << false;
    QTest::newRow("looks encoded, two lines, refused") << QStringLiteral("ENCODE:a\r\nb") << QString() << false;
    QTest::newRow("garbage, refused") << QStringLiteral("%%%") << QString() << false;
}

void TestStorage::appendEncoded()
{
    QFETCH(QString, cell);
    QFETCH(QString, expectedRecord);
    QFETCH(bool, storedAsGiven);

    const QString path = newPath();
    QVERIFY(WriteTable(path, 2));
    RecordTable table(path);
    if (expectedRecord.isNull()) {
        // A cell that is no record is not stored: it would not be a row.
        QCOMPARE(table.appendEncoded(cell), 0);
        QCOMPARE(table.count(), 2);
        return;
    }
    QCOMPARE(table.appendEncoded(cell), 3);
    QCOMPARE(table.count(), 3);
    QCOMPARE(ReadBytes(path).count('\n'), 3);
    QCOMPARE(table.record(3), expectedRecord);
    if (storedAsGiven)
        QCOMPARE(table.cell(3), cell);
    QCOMPARE(table.record(2), RowRecord(2));

    // Past the capacity the uncapped append still adds rows; the next capped append drops them.
    QVERIFY(WriteTable(path, 50));
    QCOMPARE(table.appendEncoded(cell), 51);
    QCOMPARE(table.records().size(), RecordTable::Capacity);
    QCOMPARE(table.append(QStringLiteral("[1]x[2]")), 50);
    QCOMPARE(table.count(), 50);
}

void TestStorage::damagedLinesKeptAside()
{
    const QByteArray valid = EncodeRecordText(RowRecord(1), true, true, true).toLatin1();
    const QByteArray plain = RowRecord(2).toUtf8(); // a record written as plain text is a row too
    const QByteArray garbage = QStringLiteral("nu e o înregistrare [1]").toUtf8();
    const QByteArray invalidUtf8("\xFF\xFE\xC3 junk");
    const QByteArray crlfRow = EncodeRecordText(RowRecord(4), true, true, true).toLatin1();
    const QByteArray longLine(2 * 1024 * 1024, 'x');
    const QByteArray cut = valid.left(valid.size() - 2); // its last Base64 group cut short
    const QString path = newPath();
    QVERIFY(WriteBytes(path, valid + "\n" + garbage + "\n\n  \n" + plain + "\n" + invalidUtf8 + "\r\n" + crlfRow +
                                 "\r\n" + longLine + "\n" + cut)); // the last line has no line end

    // Only the records are rows, numbered without the damage between them.
    RecordTable table(path);
    QCOMPARE(table.count(), 3);
    QCOMPARE(table.records(), (QStringList{RowRecord(1), RowRecord(2), RowRecord(4)}));
    QCOMPARE(table.record(3), RowRecord(4));
    QVERIFY(!QFileInfo::exists(table.damagedPath())); // reading changes nothing

    // The first change keeps the damage aside, byte for byte, and the table holds rows only.
    QCOMPARE(table.append(RowRecord(5)), 4);
    QCOMPARE(ReadBytes(path), valid + "\n" + plain + "\n" + crlfRow + "\n" +
                                  EncodeRecordText(RowRecord(5), true, true, true).toLatin1() + "\n");
    const QByteArray aside = garbage + "\n" + invalidUtf8 + "\n" + longLine + "\n" + cut + "\n";
    QCOMPARE(ReadBytes(table.damagedPath()), aside);

    // Later damage is added to what was kept before.
    QFile more(path);
    QVERIFY(more.open(QIODevice::Append));
    QVERIFY(more.write("stray\n") > 0);
    more.close();
    QVERIFY(table.remove(1));
    QCOMPARE(ReadBytes(table.damagedPath()), aside + "stray\n");
    QCOMPARE(table.records(), (QStringList{RowRecord(2), RowRecord(4), RowRecord(5)}));
    // A cell that is no record is not stored.
    QCOMPARE(table.appendEncoded(QStringLiteral("ENCODE:@@@")), 0);
    QCOMPARE(table.count(), 3);
}

void TestStorage::damageNeverPushesRowsOut_data()
{
    QTest::addColumn<bool>("rolling");
    QTest::newRow("rolling append (history, inbox)") << true;
    QTest::newRow("capped append (saved addresses)") << false;
}

void TestStorage::damageNeverPushesRowsOut()
{
    // Five good rows followed by 72 lines of random bytes: a full table by line count.
    QFETCH(bool, rolling);
    const QString path = newPath();
    QVERIFY(WriteTable(path, 5));
    QByteArray junk;
    for (int line = 0; line < 72; ++line) {
        QByteArray bytes(40, Qt::Uninitialized);
        for (char &c : bytes) {
            c = char(QRandomGenerator::global()->bounded(256));
            if (c == '\n' || c == '\r')
                c = '#';
        }
        junk += bytes + '\n';
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.write(junk) == junk.size());
    file.close();

    RecordTable table(path);
    QCOMPARE(table.count(), 5);
    QCOMPARE(rolling ? table.appendRolling(RowRecord(6)) : table.append(RowRecord(6)), 6);
    QStringList expected;
    for (int k = 1; k <= 6; ++k)
        expected << RowRecord(k);
    QCOMPARE(table.records(), expected);
    QCOMPARE(ReadBytes(table.damagedPath()).count('\n'), 72);
}

void TestStorage::damagedLinesNotLostOnFailure()
{
#ifdef Q_OS_UNIX
    // When the damage cannot be kept aside (a full disk), the table is not changed either.
    const QString path = newPath();
    QVERIFY(WriteTable(path, 2));
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.write(QByteArray(300, 'z') + '\n') > 0);
    file.close();
    const QByteArray before = ReadBytes(path);
    {
        FileSizeLimit limit(100);
        QCOMPARE(RecordTable(path).appendRolling(RowRecord(3)), 0);
    }
    QCOMPARE(ReadBytes(path), before);
    QVERIFY(!QFileInfo::exists(RecordTable(path).damagedPath()));
#endif
}

void TestStorage::unreadableTableUntouched_data()
{
    QTest::addColumn<bool>("folder");
    QTest::newRow("file over the size limit") << false;
    QTest::newRow("folder at the path") << true;
}

void TestStorage::unreadableTableUntouched()
{
    QFETCH(bool, folder);
    const QString path = newPath();
    if (folder) {
        QVERIFY(QDir().mkdir(path));
    } else {
        // Sparse: no disk space is used for the zeros.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(EncodeRecordText(RowRecord(1), true, true, true).toLatin1() + '\n') > 0);
        QVERIFY(file.resize(RecordTable::MaxFileSize + 1));
    }
    const QFileInfo before(path);

    RecordTable table(path);
    bool ok = true;
    QCOMPARE(table.cells(&ok), QStringList());
    QVERIFY(!ok);
    QCOMPARE(table.count(), 0);
    QCOMPARE(table.record(1), QString());
    QCOMPARE(table.append(RowRecord(2)), 0);
    QCOMPARE(table.appendRolling(RowRecord(2)), 0);
    QCOMPARE(table.appendEncoded(EncodeRecordText(RowRecord(2), true, true, true)), 0);
    QVERIFY(!table.replace(1, RowRecord(2)));
    QVERIFY(!table.remove(1));

    const QFileInfo after(path);
    QCOMPARE(after.isDir(), folder);
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after.lastModified(), before.lastModified());
    if (!folder) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.read(7) == "ENCODE:");
    }
}

QTEST_GUILESS_MAIN(TestStorage)
#include "tst_storage.moc"
