/*
 * Table-driven checks of pure layout and dialling helpers: scale and width rules taken from the
 * client size, half-even rounding, the row grid of the call screen, the image chosen for a phone
 * number, stripping a number down to what can be dialled, and building tel: and mailto: URLs. Each
 * slot calls one free function with fixed inputs and compares the result against hand-worked
 * numbers. No widget is created and no state passes between slots.
 */
#include "ui/frame/LayoutMath.h"
#include "ui/screens/call/CallDial.h"

#include <QTest>
#include <QUrlQuery>

using namespace taxi;

class TestLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uiScale_data();
    void uiScale();
    void menuWidth();
    void roundHalfEven();
    void callRows();
    void callRowsShrinkOnShortScreens();
    void operatorImage_data();
    void operatorImage();
    void dialableNumber();
    void mailtoEncoding_data();
    void mailtoEncoding();
};

// The rows fit width over 320 kept between `lower` and 1.2: 240/320 = 0.75, 480/320 = 1.5 is cut
// to 1.2, 200/320 = 0.625 survives a floor of 0.5 but is lifted to 0.75 by a floor of 0.75, and
// 100/320 falls to the floor 0.5.
void TestLayout::uiScale_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("expected");
    QTest::newRow("320 wide") << QSize(320, 640) << 0.75 << 1.0;
    QTest::newRow("240 wide") << QSize(240, 640) << 0.75 << 0.75;
    QTest::newRow("480 wide") << QSize(480, 640) << 0.75 << 1.2;
    QTest::newRow("landscape") << QSize(1920, 1080) << 0.75 << 1.2;
    QTest::newRow("square small") << QSize(200, 200) << 0.75 << 0.75;
    QTest::newRow("call screen floor") << QSize(200, 600) << 0.5 << 0.625;
    QTest::newRow("call screen tiny") << QSize(100, 600) << 0.5 << 0.5;
}

void TestLayout::uiScale()
{
    QFETCH(QSize, client);
    QFETCH(double, lower);
    QFETCH(double, expected);
    QCOMPARE(layout::UiScale(client, lower), expected);
}

void TestLayout::menuWidth()
{
    // 280 is 70 % of the 400-pixel width; the 1920-wide client would give more, so the cap of 320
    // decides.
    QCOMPARE(layout::MenuWidth(QSize(400, 700)), 280);
    QCOMPARE(layout::MenuWidth(QSize(1920, 1080)), 320); // never wider than 320
}

void TestLayout::roundHalfEven()
{
    // Halves go to the even neighbour: 147.5 up to 148, 110.5 down to 110; other fractions round
    // to the nearest integer.
    QCOMPARE(layout::RoundHalfEven(147.5), 148);
    QCOMPARE(layout::RoundHalfEven(110.5), 110);
    QCOMPARE(layout::RoundHalfEven(2.4), 2);
    QCOMPARE(layout::RoundHalfEven(2.6), 3);
}

void TestLayout::callRows()
{
    // Two entries on a screen 590 high.
    const layout::CallRows rows = layout::CallRowLayout(590, 2, 480);
    // The second row starts 259 below the first; rows are 300 wide and centred, (480 - 300) / 2 =
    // 90.
    QCOMPARE(rows.y.at(0), 110);
    QCOMPARE(rows.y.at(1), 369);
    QCOMPARE(rows.height, 50);
    QCOMPARE(rows.width, 300);
    QCOMPARE(rows.x, 90);
    // Ten slots are laid out even though only two entries were asked for.
    QCOMPARE(rows.y.size(), 10);
    // 270 is 90 % of 300.
    QCOMPARE(layout::CallRowLayout(590, 2, 300).width, 270); // narrow window: 90 % of it
}

void TestLayout::callRowsShrinkOnShortScreens()
{
    // Ten rows on 400 pixels leave (400 - 50) / 10 = 35 each; on 700 the same sum gives 65, so 50
    // is the ceiling of the row height.
    const layout::CallRows rows = layout::CallRowLayout(400, 10, 320);
    QCOMPARE(rows.height, 35); // rnd((400 - 50) / 10)
    QCOMPARE(layout::CallRowLayout(700, 10, 320).height, 50);
}

void TestLayout::operatorImage_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("image");
    // A leading "0040" is read like a leading "0", so each prefix matches in both forms, and a
    // longer 037x prefix wins over the plain 03 one. Unmatched and empty numbers give an empty
    // image name.
    QTest::newRow("landline") << "0268945945"
                              << "Telekom";
    QTest::newRow("international landline") << "0040268945945"
                                            << "Telekom";
    QTest::newRow("vodafone 0372") << "0040372123456"
                                   << "Vodafone";
    QTest::newRow("rds 03 not 037") << "0040312345678"
                                    << "RDS";
    QTest::newRow("digi 0377") << "0377123456"
                               << "Digi";
    QTest::newRow("digi international") << "0040377123456"
                                        << "Digi";
    QTest::newRow("orange") << "0745123456"
                            << "Orange";
    QTest::newRow("orange 0374") << "0374123456"
                                 << "Orange";
    QTest::newRow("special") << "*9000"
                             << "Special";
    QTest::newRow("none") << "0800123456"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestLayout::operatorImage()
{
    QFETCH(QString, number);
    QFETCH(QString, image);
    QCOMPARE(GetIconPhone(number), image);
}

void TestLayout::dialableNumber()
{
    // Only digits, * and # survive: letters, the carriage return, spaces, dashes and the plus sign
    // are all dropped.
    QCOMPARE(DialableNumber(QStringLiteral("NUVO TAXI\r0268 945-945")), QStringLiteral("0268945945"));
    QCOMPARE(DialableNumber(QStringLiteral("+40 *9#")), QStringLiteral("40*9#"));
    // A name without digits strips to nothing, and the tel: URL built from it is invalid, so no
    // call can be placed.
    QVERIFY(!TelUrl(DialableNumber(QStringLiteral("ONLY A NAME"))).isValid()); // no call without digits
    // TelUrl trims the surrounding spaces itself.
    QCOMPARE(TelUrl(QStringLiteral(" 0268945945 ")).toString(), QStringLiteral("tel:0268945945"));
}

void TestLayout::mailtoEncoding_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expectedBody");
    // Every body, including ones with &, ?, #, = and %, must come back unchanged as the single
    // body item after full decoding.
    QTest::newRow("plain") << "De la:\r\nIon"
                           << "De la:\r\nIon";
    QTest::newRow("ampersand and query") << "Ion & Maria?x=1#frag"
                                         << "Ion & Maria?x=1#frag";
    QTest::newRow("injected field") << "x&cc=evil@example.org"
                                    << "x&cc=evil@example.org";
    QTest::newRow("percent and diacritics") << "100% Ștefan"
                                            << "100% Ștefan";
}

void TestLayout::mailtoEncoding()
{
    QFETCH(QString, body);
    QFETCH(QString, expectedBody);
    const QUrl url = MailtoUrl(QStringLiteral("a@example.org;b@example.org"), QStringLiteral("Reclamație"), body);
    QVERIFY(url.isValid());
    QCOMPARE(url.scheme(), QStringLiteral("mailto"));
    QCOMPARE(url.path(), QStringLiteral("a@example.org;b@example.org"));
    const QUrlQuery query(url);
    // Exactly subject and body: an "&cc=" inside the body stays encoded within the body value
    // instead of adding a field.
    QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 2); // nothing injected
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), QStringLiteral("Reclamație"));
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), expectedBody);
    // A blank body leaves the body out.
    QVERIFY(!MailtoUrl(QStringLiteral("a@example.org"), QStringLiteral("S"), QStringLiteral("  ")).hasFragment());
    // A blank body is left out of the URL entirely.
    QVERIFY(!MailtoUrl(QStringLiteral("a@example.org"), QStringLiteral("S"), QStringLiteral("  "))
                 .toString()
                 .contains(QLatin1String("body")));
}

// No QApplication is needed because no widget is built.
QTEST_GUILESS_MAIN(TestLayout)
#include "tst_layout.moc"
