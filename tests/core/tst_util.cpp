/*
 * Checks the core helpers for tagged fields, hashing, padding, clocks, phone text, number and date
 * parsing, fixed formatting, distances, route decoding, report ages and ticks. QtTest runs the
 * private slots in the order they are declared, so initTestCase first switches Qt's default
 * locale, and the C library's where it can, to German. That puts decimal commas and "." grouping
 * in effect for every parsing and formatting test that follows, and those tests pin "." and no
 * grouping. cLibraryHasComma carries the outcome of that C-library switch over to
 * formatsIgnoreLocale. Each *_data slot feeds rows by column name to the slot of the same name,
 * which reads them with QFETCH.
 */
#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/RoutePoints.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"
#include "core/Ticks.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <clocale>
#include <cstdio>
#include <limits>

using namespace taxi;

class TestUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Declaration order is run order: the parsing slots before formatsIgnoreLocale run while the C
    // library may still use a decimal comma, and the slots after it run once UseFixedFormats has
    // been called.
    void initTestCase();
    void tagField_data();
    void tagField();
    void md5Hex_data();
    void md5Hex();
    void padZeros();
    void timeStampId();
    void secondsToClock_data();
    void secondsToClock();
    void isPhoneText_data();
    void isPhoneText();
    void lastPos_data();
    void lastPos();
    void stripDiacritics();
    void floatOrDefault_data();
    void floatOrDefault();
    void intOrDefault_data();
    void intOrDefault();
    void dateTimeOrDefault_data();
    void dateTimeOrDefault();
    void formatsIgnoreLocale();
    void geoDistance_data();
    void geoDistance();
    void decodeRoutePoints_data();
    void decodeRoutePoints();
    void decodeRoutePointsHuge();
    void ticks();
    void carReportAge_data();
    void carReportAge();

private:
    // True only when setlocale accepted the German C locale; the check that snprintf writes "1,50"
    // depends on it, because a machine without that locale keeps "." and would fail that
    // comparison.
    bool cLibraryHasComma = false;
};

void TestUtil::initTestCase()
{
    // Make the process look like a German desktop: decimal comma, "." for grouping. Every
    // conversion below must still use "." and must ignore grouping.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // setlocale returns nullptr when the named locale is not installed, so this can be false on a
    // minimal system without failing the suite.
    cLibraryHasComma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    // Only when the environment asks for it is the system locale also required to use a comma;
    // otherwise the test relies on the Qt default locale alone.
    if (qEnvironmentVariableIsSet("TAXI_TEST_COMMA_LOCALE"))
        QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
}

void TestUtil::tagField_data()
{
    // n is the tag number, text the tagged record and expected the value between "[n]" and
    // "[n+1]", or empty when the value cannot be bounded.
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("middle field") << 2 << "[1]ab[2]cd[3]"
                                  << "cd";
    // A value needs its closing tag "[n+1]": field 3 has no "[4]" after it, so it comes back empty
    // rather than running to the end of the text.
    QTest::newRow("last field without closing tag") << 3 << "[1]ab[2]cd[3]"
                                                    << "";
    QTest::newRow("no closing tag") << 1 << "[1]abc"
                                    << "";
    QTest::newRow("closing tag") << 1 << "[1]abc[2]"
                                 << "abc";
    QTest::newRow("two-digit tags") << 10 << "[10]x[11]"
                                    << "x";
    // "[1]" has to match in full, so the "[1" at the start of "[10]" is not taken as field 1; only
    // the later "[1]z[2]" counts.
    QTest::newRow("field 1 vs 10") << 1 << "[10]x[11]y[1]z[2]"
                                   << "z";
    QTest::newRow("empty value") << 2 << "[1]a[2][3]"
                                 << "";
    // With "[2]" absent the expected "]ab" matches a start of -1 + 3 = 2, the failed search plus
    // the tag's length, read up to "[3]" at index 5.
    QTest::newRow("missing open tag reads from the start") << 2 << "[1]ab[3]x"
                                                           << "]ab";
    // The closing tag "[2]" comes before the opening "[1]", so the value is empty rather than the
    // text between them.
    QTest::newRow("next tag before own tag") << 1 << "[2]x[1]y"
                                             << "";
    // The value ends at the first "[2]" after the opening tag, so the second "[2]" and "b" are
    // never reached.
    QTest::newRow("value holding next tag is cut") << 1 << "[1]a[2]b[2]c"
                                                   << "a";
    QTest::newRow("diacritics") << 1 << "[1]Ștefan cel Mare[2]"
                                << "Ștefan cel Mare";
    QTest::newRow("line breaks kept") << 1 << "[1]a\r\nb[2]"
                                      << "a\r\nb";
    QTest::newRow("empty text") << 1 << ""
                                << "";
    QTest::newRow("field zero") << 0 << "[0]CAR[1]"
                                << "CAR";
    // A negative field number yields empty even though "[-1]" and "[0]" are both present in the
    // text.
    QTest::newRow("negative field") << -1 << "[-1]x[0]"
                                    << "";
    // The closing tag of INT_MAX is written as 2147483648, so n + 1 has to be formed without
    // wrapping.
    QTest::newRow("largest field") << std::numeric_limits<int>::max() << "[2147483647]x[2147483648]"
                                   << "x";
    // Here the text only holds the wrapped value -2147483648 as the next tag; the empty result
    // shows it is not taken as the closing tag.
    QTest::newRow("largest field, no closing tag") << std::numeric_limits<int>::max() << "[2147483647]x[-2147483648]"
                                                   << "";
}

void TestUtil::tagField()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TagField(n, text), expected);
}

void TestUtil::md5Hex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Each row pairs an input text with its expected lowercase 32-digit hex digest.
    QTest::newRow("empty") << ""
                           << "d41d8cd98f00b204e9800998ecf8427e";
    QTest::newRow("abc") << "abc"
                         << "900150983cd24fb0d6963f7d28e17f72";
    QTest::newRow("message digest") << "message digest"
                                    << "f96b697d7cb7938d525a2f31aaf161d0";
}

void TestUtil::md5Hex()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(Md5Hex(text), expected);
    // Characters count as single bytes, not as their UTF-8 form.
    const QString e = QString(QChar(0xE9));
    // U+00E9 hashes like the single byte 0xE9, while its UTF-8 form is two bytes and gives a
    // different digest.
    QCOMPARE(Md5Hex(e), Md5Hex(QByteArray(1, char(0xE9))));
    QVERIFY(Md5Hex(e) != Md5Hex(e.toUtf8()));
}

void TestUtil::padZeros()
{
    // Pads on the left to the given width; text already wider (123 against 2) is returned
    // unchanged, and a null string becomes all zeros.
    QCOMPARE(PadZeros(QStringLiteral("7"), 2), QStringLiteral("07"));
    QCOMPARE(PadZeros(QStringLiteral("123"), 2), QStringLiteral("123"));
    QCOMPARE(PadZeros(QString(), 3), QStringLiteral("000"));
}

void TestUtil::timeStampId()
{
    const QDateTime when(QDate(2017, 10, 30), QTime(14, 52, 3, 123));
    // The time gives yyyyMMddhhmmsszzz, 17 digits "20171030145203123"; the four numbers follow as
    // two digits each, "45" "67" "89" "01", for 25 digits in all.
    QCOMPARE(TimeStampId(when, {45, 67, 89, 1}), QStringLiteral("2017103014520312345678901"));
    // Without arguments the current time and generated numbers are used, so only the length and
    // all-digit shape can be checked.
    const QString live = TimeStampId();
    QCOMPARE(live.size(), 25);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9]{25}$")).match(live).hasMatch());
}

void TestUtil::secondsToClock_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    // 3725 s = 1 h 2 min 5 s; each part has at least two digits.
    QTest::newRow("mixed") << qint64(3725) << "01:02:05";
    // Hours are not wrapped at 24 nor limited to two digits: 360000 s is 100 h.
    QTest::newRow("hundred hours") << qint64(360000) << "100:00:00";
    // A negative count gets a leading minus and the magnitude formatted as usual: -65 gives
    // "-00:01:05".
    QTest::newRow("negative") << qint64(-65) << "-00:01:05";
    // Negating the minimum would overflow qint64, yet the expected magnitude is exact:
    // 9223372036854775808 s = 2562047788015215 h plus 1808 s, that is 30 min 8 s.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-2562047788015215:30:08";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "2562047788015215:30:07";
}

void TestUtil::secondsToClock()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, expected);
    QCOMPARE(SecondsToClock(seconds), expected);
}

void TestUtil::isPhoneText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    // Only ASCII digits, "+", "*" and "#" are accepted, with no blanks or dashes; empty text is
    // not a phone number.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank inside") << "+40 7" << false;
    QTest::newRow("star and hash") << "*123#" << true;
    QTest::newRow("international") << "+40722123456" << true;
    QTest::newRow("dash") << "0722-123-45" << false;
    QTest::newRow("letter") << "07a" << false;
    // A digit outside ASCII (Arabic-Indic one) is rejected even though Unicode classes it as a
    // digit.
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0661)) << false;
}

void TestUtil::isPhoneText()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(IsPhoneText(text), expected);
}

void TestUtil::lastPos_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // The result is 1-based: the last "." in "x.y.z" is at index 3, reported as 4.
    QTest::newRow("last dot") << "."
                              << "x.y.z" << 4;
    // 0 means not found, and an empty part is treated the same.
    QTest::newRow("absent") << "."
                            << "xyz" << 0;
    QTest::newRow("first char") << "a"
                                << "abc" << 1;
    // The position is where the last occurrence starts: "ab" last starts at index 3 of "abcab",
    // hence 4.
    QTest::newRow("multi-char") << "ab"
                                << "abcab" << 4;
    QTest::newRow("empty part") << ""
                                << "abc" << 0;
}

void TestUtil::lastPos()
{
    QFETCH(QString, part);
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(LastPos(part, text), expected);
}

void TestUtil::stripDiacritics()
{
    // Both the comma-below letters and, further down, the cedilla forms map to plain ASCII; other
    // accented letters such as é and ö are left as they are.
    QCOMPARE(StripDiacritics(QStringLiteral("ăâîșțÂĂÎȘȚ")), QStringLiteral("aaistAAIST"));
    QCOMPARE(StripDiacritics(QStringLiteral("Strada Mureșenilor, Brașov")),
             QStringLiteral("Strada Muresenilor, Brasov"));
    QCOMPARE(StripDiacritics(QStringLiteral("şţŞŢ")), QStringLiteral("stST"));
    QCOMPARE(StripDiacritics(QStringLiteral("éö")), QStringLiteral("éö"));
}

void TestUtil::floatOrDefault_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    // 360 is the default passed in every row; it comes back for blank, malformed, comma or
    // non-finite text.
    QTest::newRow("blank") << "  " << 360.0;
    QTest::newRow("empty") << "" << 360.0;
    QTest::newRow("point") << "47.5" << 47.5;
    QTest::newRow("eight decimals") << "45.64265000" << 45.64265;
    QTest::newRow("negative") << "-0.25" << -0.25;
    QTest::newRow("surrounding blanks") << " 12.5 " << 12.5;
    // Under the German locale set in initTestCase "47,5" would read as 47.5; only "." is accepted
    // as decimal separator.
    QTest::newRow("decimal comma rejected") << "47,5" << 360.0;
    QTest::newRow("grouping rejected") << "1,000.5" << 360.0;
    QTest::newRow("garbage") << "abc" << 360.0;
    // The whole trimmed text has to be a number; a valid prefix such as "12.5" before "x" is not
    // enough.
    QTest::newRow("trailing garbage") << "12.5x" << 360.0;
    QTest::newRow("not finite") << "nan" << 360.0;
    QTest::newRow("infinite") << "inf" << 360.0;
    // Exponent notation is accepted: "1e2" gives 100.
    QTest::newRow("exponent") << "1e2" << 100.0;
}

void TestUtil::floatOrDefault()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(FloatOrDefault(text, 360), expected);
}

void TestUtil::intOrDefault_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain") << "16" << 16;
    QTest::newRow("blank") << " " << -7;
    QTest::newRow("negative") << "-3" << -3;
    QTest::newRow("decimal") << "1.5" << -7;
    // "1.000" is one thousand with German grouping; it is rejected instead of read as 1000.
    QTest::newRow("grouped") << "1.000" << -7;
    // 99999999999 exceeds the int maximum 2147483647 and gives the default, while Int64OrDefault
    // below takes the same text.
    QTest::newRow("overflow") << "99999999999" << -7;
    QTest::newRow("garbage") << "x1" << -7;
}

void TestUtil::intOrDefault()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(IntOrDefault(text, -7), expected);
    QCOMPARE(Int64OrDefault(QStringLiteral("99999999999"), 0), Q_INT64_C(99999999999));
}

void TestUtil::dateTimeOrDefault_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime fallback(QDate(2000, 1, 1), QTime(0, 0));
    // Accepted forms are "yyyy-MM-dd", with optional "hh:mm" and ":ss"; a missing time reads as
    // midnight.
    QTest::newRow("full") << "2026-12-12 14:05:09" << QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9));
    QTest::newRow("minutes") << "2026-12-12 14:05" << QDateTime(QDate(2026, 12, 12), QTime(14, 5));
    QTest::newRow("date only") << "2026-12-12" << QDateTime(QDate(2026, 12, 12), QTime(0, 0));
    QTest::newRow("blank") << "  " << fallback;
    QTest::newRow("local format rejected") << "12.12.2026 14:05:09" << fallback;
    // February 30 does not exist, so the fallback is returned instead of a shifted date.
    QTest::newRow("impossible date") << "2026-02-30 10:00:00" << fallback;
}

void TestUtil::dateTimeOrDefault()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(DateTimeOrDefault(text, QDateTime(QDate(2000, 1, 1), QTime(0, 0))), expected);
}

void TestUtil::formatsIgnoreLocale()
{
    // Rounds to the given count of decimals with "." and no grouping, as the 1234567.5 line also
    // shows.
    QCOMPARE(FormatFixed(45.642651234, 8), QStringLiteral("45.64265123"));
    // -0.000000001 rounds to zero at eight decimals, and the result carries no minus sign.
    QCOMPARE(FormatFixed(-0.000000001, 8), QStringLiteral("0.00000000"));
    QCOMPARE(FormatFixed(1234567.5, 1), QStringLiteral("1234567.5"));
    // Up to the given count of decimals, dropping trailing zeros and a bare point: 25.0 gives "25"
    // and 25.123456789 rounds to "25.12345679".
    QCOMPARE(FormatUpTo(45.5, 8), QStringLiteral("45.5"));
    QCOMPARE(FormatUpTo(25.0, 8), QStringLiteral("25"));
    QCOMPARE(FormatUpTo(25.123456789, 8), QStringLiteral("25.12345679"));
    QCOMPARE(FormatDate(QDate(2026, 3, 4)), QStringLiteral("2026-03-04"));
    QCOMPARE(FormatTime(QTime(7, 8, 9)), QStringLiteral("07:08:09"));
    QCOMPARE(FormatDateTime(QDateTime(QDate(2026, 3, 4), QTime(17, 8, 9))), QStringLiteral("2026-03-04 17:08:09"));
    // Round trip through text keeps the value.
    const double lat = 45.64265432;
    // Eight decimals of a value with eight decimals parse back to the same double, so formatting
    // and parsing agree on ".".
    QCOMPARE(FloatOrDefault(FormatFixed(lat, 8), 360), lat);
    // The C library, too, writes "." once the fixed formats are in place.
    char buffer[32];
    // Before UseFixedFormats the C library follows the German locale, when it could be set, and
    // writes a comma.
    if (cLibraryHasComma) {
        std::snprintf(buffer, sizeof buffer, "%.2f", 1.5);
        QCOMPARE(buffer, "1,50");
    }
    // After this call snprintf writes "." even though the German locale was set in initTestCase.
    UseFixedFormats();
    std::snprintf(buffer, sizeof buffer, "%.2f", 1.5);
    QCOMPARE(buffer, "1.50");
    QCOMPARE(FormatFixed(1.5, 2), QStringLiteral("1.50"));
}

void TestUtil::geoDistance_data()
{
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lon1");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("lon2");
    QTest::addColumn<double>("expected");
    // Distances are in metres; the tolerance in geoDistance is 1e-4 m.
    QTest::newRow("same point") << 45.64265 << 25.58868 << 45.64265 << 25.58868 << 0.0;
    QTest::newRow("one degree of latitude") << 45.0 << 25.0 << 46.0 << 25.0 << 111189.57696;
    // One degree of longitude on the equator equals one degree of latitude: 111189.57696 m.
    QTest::newRow("one degree at the equator") << 0.0 << 0.0 << 0.0 << 1.0 << 111189.57696;
    // Half the equator is 180 of those degrees: 180 × 111189.57696 m.
    QTest::newRow("antipodes") << 0.0 << 0.0 << 0.0 << 180.0 << 180 * 111189.57696;
    // Swapping the points gives the same distance, so a negative longitude difference does not
    // change the sign.
    QTest::newRow("sign of longitude difference") << 0.0 << 1.0 << 0.0 << 0.0 << 111189.57696;
}

void TestUtil::geoDistance()
{
    QFETCH(double, lat1);
    QFETCH(double, lon1);
    QFETCH(double, lat2);
    QFETCH(double, lon2);
    QFETCH(double, expected);
    // On failure the message shows the computed distance to six decimals.
    QVERIFY2(qAbs(GeoDistance(lat1, lon1, lat2, lon2) - expected) < 1e-4,
             qPrintable(QString::number(GeoDistance(lat1, lon1, lat2, lon2), 'f', 6)));
}

void TestUtil::decodeRoutePoints_data()
{
    QTest::addColumn<QString>("encoded");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("footer");
    QTest::addColumn<QString>("expected");
    // The reference example of the encoded polyline format.
    const QString poly = QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
    // Kind 1 reads integers in units of 1e-5 degree and writes each point as one line of two
    // comma-separated numbers with six decimals.
    QTest::newRow("polyline 1e-5") << poly << 1 << ""
                                   << ""
                                   << "-120.200000,38.500000\n-120.950000,40.700000\n-126.453000,43.252000";
    // Kind 2 reads the same integers in units of 1e-6, so every number is ten times smaller:
    // -120.2 becomes -12.02.
    QTest::newRow("polyline 1e-6") << poly << 2 << ""
                                   << ""
                                   << "-12.020000,3.850000\n-12.095000,4.070000\n-12.645300,4.325200";
    // The first ten characters hold one complete point; header and footer each go on a line of
    // their own around it.
    QTest::newRow("header and footer") << poly.left(10) << 1 << "<c>"
                                       << "</c>"
                                       << "<c>\n-120.200000,38.500000\n</c>";
    // The string stops inside a number, so decoding ends there and only the complete point before
    // it is output.
    QTest::newRow("truncated number stops") << QStringLiteral("_p~iF~ps|U_ulL") << 1 << ""
                                            << ""
                                            << "-120.200000,38.500000";
    // Kind 3 reads bracketed pairs as written, trimming blanks; the empty "[]" and the unclosed
    // "[" yield no line.
    QTest::newRow("brackets") << "[25.1,45.2] [ 25.3,45.4 ][] [" << 3 << ""
                              << ""
                              << "25.1,45.2\n25.3,45.4";
    // An unknown kind decodes nothing, leaving only the header and footer lines.
    QTest::newRow("unknown kind") << poly << 9 << "h"
                                  << "f"
                                  << "h\nf";
    QTest::newRow("empty") << "" << 1 << ""
                           << ""
                           << "";
}

void TestUtil::decodeRoutePoints()
{
    QFETCH(QString, encoded);
    QFETCH(int, kind);
    QFETCH(QString, header);
    QFETCH(QString, footer);
    QFETCH(QString, expected);
    QCOMPARE(DecodeRoutePoints(encoded, kind, header, footer), expected);
}

void TestUtil::decodeRoutePointsHuge()
{
    // Every number as large as the format holds: the sums wrap instead of overflowing, and
    // every point still becomes one well-formed line.
    const QString huge = QString(12, u'~') + u'^';
    QString encoded;
    for (int i = 0; i < 2000; ++i)
        encoded += huge;
    // A wrapped sum might otherwise print as a malformed number, so every line is matched against
    // the two-number, six-decimal pattern.
    const QStringList lines = DecodeRoutePoints(encoded, 1, {}, {}).split(u'\n');
    QCOMPARE(lines.size(), 1000);
    static const QRegularExpression line(QStringLiteral("^-?[0-9]+\\.[0-9]{6},-?[0-9]+\\.[0-9]{6}$"));
    for (const QString &l : lines)
        QVERIFY2(line.match(l).hasMatch(), qPrintable(l));
}

void TestUtil::carReportAge_data()
{
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<QString>("romanian");
    QTest::addColumn<QString>("english");
    // Ages under 30000 ms yield an empty text in both languages.
    QTest::newRow("fresh") << qint64(0) << QString() << QString();
    // 29999 ms is the largest age that stays silent; 30000 ms is the first that produces a text.
    QTest::newRow("just under 30 s") << qint64(29'999) << QString() << QString();
    QTest::newRow("30 s") << qint64(30'000) << QStringLiteral("acum 30 s") << QStringLiteral("30 s ago");
    // Seconds are truncated, not rounded: 59900 ms gives 59 s.
    QTest::newRow("59.9 s") << qint64(59'900) << QStringLiteral("acum 59 s") << QStringLiteral("59 s ago");
    // From one minute on whole minutes are shown: 125000 ms is 2 min 5 s, shown as 2 min.
    QTest::newRow("2 min") << qint64(125'000) << QStringLiteral("acum 2 min") << QStringLiteral("2 min ago");
    // Minutes continue past an hour: 3600000 ms is "60 min" rather than a change of unit.
    QTest::newRow("an hour") << qint64(3'600'000) << QStringLiteral("acum 60 min") << QStringLiteral("60 min ago");
}

void TestUtil::carReportAge()
{
    QFETCH(qint64, ageMs);
    QFETCH(QString, romanian);
    QFETCH(QString, english);
    // The first argument selects the language: 0 gives Romanian text, 1 English.
    QCOMPARE(taxi::texts::CarReportAge(0, ageMs), romanian);
    QCOMPARE(taxi::texts::CarReportAge(1, ageMs), english);
}

void TestUtil::ticks()
{
    const qint64 first = Tick();
    QVERIFY(first > 100000); // "now minus a start-up interval" stays positive
    QVERIFY(Tick() >= first);
    {
        // While this object lives Tick returns its manual value; advance adds to it, 5000 + 30000
        // = 35000.
        ManualTicks clock(5000);
        QCOMPARE(Tick(), 5000);
        clock.advance(30000);
        QCOMPARE(Tick(), 35000);
    }
    // Once the manual clock is destroyed Tick returns to the real clock, which has not gone back
    // before the first reading.
    QVERIFY(Tick() >= first);
}

QTEST_GUILESS_MAIN(TestUtil)
#include "tst_util.moc"
