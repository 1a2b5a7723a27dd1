/*
 * Checks the client's text and icon tables. GetTranslate chooses between Romanian (0) and English
 * (1). Captions are looked up by object name, and Traducere walks a widget tree to re-caption it.
 * The order-state, about, help and privacy texts are tested, and IconSet must draw each named icon
 * at the right size. Language is an int throughout: GetTranslate treats every value but 0 as
 * English, while Traducere changes nothing for values other than 0 and 1. Expectations are literal
 * strings, so any edit to a text table must be mirrored here.
 */
#include "core/AppConstants.h"
#include "core/HelpTexts.h"
#include "core/Texts.h"
#include "core/Translate.h"
#include "ui/text/Captions.h"
#include "ui/text/IconSet.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

using namespace taxi;
using namespace Qt::StringLiterals;

class TestTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void getTranslate();
    void captions_data();
    void captions();
    void captionTableComplete();
    void traducereRecaptionsTree();
    void orderStateTexts_data();
    void orderStateTexts();
    void aboutText();
    void helpText_data();
    void helpText();
    void privacyText_data();
    void privacyText();
    void iconsRender_data();
    void iconsRender();
    void unknownIcon();
    void carMarkerByState_data();
    void carMarkerByState();
};

void TestTexts::getTranslate()
{
    // The two-string form returns the first string for 0 and the second otherwise.
    QCOMPARE(GetTranslate(0, u"da"_s, u"yes"_s), u"da"_s);
    QCOMPARE(GetTranslate(1, u"da"_s, u"yes"_s), u"yes"_s);
    // Anything but 0 is English, and an empty English text is returned as it is.
    QCOMPARE(GetTranslate(2, u"da"_s, u"yes"_s), u"yes"_s);
    QCOMPARE(GetTranslate(1, u"da"_s, QString()), QString());
    // The single-argument form takes a paired constant from texts and applies the same choice.
    QCOMPARE(GetTranslate(0, texts::CloseQuestion), u"Doriți să închideți aplicația?"_s);
    QCOMPARE(GetTranslate(1, texts::CloseQuestion), u"Do you want to close the applucation?"_s);
}

void TestTexts::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ro");
    QTest::addColumn<QString>("en");
    // Captions are looked up by object name; a quote inside a caption stays whole.
    QTest::newRow("order button") << u"CButon1"_s << u"Am ales locația mea"_s << u"I fixed my location"_s;
    QTest::newRow("quoted list name") << u"CAdr2"_s << u"Adaugă la \"Alte adrese\""_s
                                      << u"Add to \"Other addresses\""_s;
    // An unknown name yields a null string in both languages, not a fallback caption.
    QTest::newRow("unknown") << u"NoSuchControl"_s << QString() << QString();
}

void TestTexts::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, ro);
    QFETCH(QString, en);
    QCOMPARE(CaptionFor(name, 0), ro);
    QCOMPARE(CaptionFor(name, 1), en);
}

void TestTexts::captionTableComplete()
{
    QSet<QString> names;
    // Walks the whole table: each name must be unique, and both language texts must be non-blank
    // after trimming.
    for (const CaptionEntry &e : CaptionTable()) {
        const QString name = QString::fromUtf16(e.objectName);
        QVERIFY2(!names.contains(name), qPrintable(u"duplicate "_s + name));
        names.insert(name);
        QVERIFY2(!e.text.text(0).trimmed().isEmpty(), qPrintable(name));
        QVERIFY2(!e.text.text(1).trimmed().isEmpty(), qPrintable(name));
    }
    // Every control the window captions in both languages.
    QStringList expected{u"CButon1"_s,  u"CAdr1"_s,       u"CAdr2"_s,     u"COptMes1"_s,
                         u"COptMes2"_s, u"CButonMesaj"_s, u"CComanda1"_s, u"CProgramare"_s};
    // Numbered families: 4 HLabel, 12 MLabel, 6 each of COptiune, LbAdr, LbCom and COptCom, and 5
    // LbPers. Only presence is checked, so the table may hold further names.
    for (int i = 1; i <= 4; ++i)
        expected << u"HLabel"_s + QString::number(i);
    for (int i = 1; i <= 12; ++i)
        expected << u"MLabel"_s + QString::number(i);
    for (int i = 1; i <= 6; ++i)
        expected << u"COptiune"_s + QString::number(i) << u"LbAdr"_s + QString::number(i)
                 << u"LbCom"_s + QString::number(i) << u"COptCom"_s + QString::number(i);
    for (int i = 1; i <= 5; ++i)
        expected << u"LbPers"_s + QString::number(i);
    for (const QString &name : std::as_const(expected))
        QVERIFY2(names.contains(name), qPrintable(u"missing "_s + name));
}

void TestTexts::traducereRecaptionsTree()
{
    // Mixes widget types, nesting depths and one uncaptioned name, to show which property each
    // type receives.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *menu = new QWidget(&window); // captions are found at any depth
    layout->addWidget(menu);
    auto *item = new QLabel(menu);
    item->setObjectName(u"MLabel1"_s);
    auto *check = new QCheckBox(&window);
    check->setObjectName(u"COptiune1"_s);
    auto *radio = new QRadioButton(&window);
    radio->setObjectName(u"COptiune6"_s);
    auto *edit = new QLineEdit(&window);
    edit->setObjectName(u"EdMesaj"_s);
    edit->setText(u"typed by the passenger"_s);
    auto *send = new QPushButton(menu);
    send->setObjectName(u"CButonMesaj"_s);
    auto *list = new QListWidget(&window);
    list->setObjectName(u"ListViewAdrese"_s);
    auto *other = new QLabel(u"unchanged"_s, &window);
    other->setObjectName(u"LabelMap"_s);

    // Six widgets carry captioned names, and the return value counts them. LabelMap has no table
    // entry and keeps its text.
    QCOMPARE(Traducere(&window, 1), 6);
    QCOMPARE(item->text(), u"Settings"_s);
    QCOMPARE(check->text(), u"Save address"_s);
    QCOMPARE(radio->text(), u"English"_s);
    // A line edit gets its placeholder replaced while the text the user typed stays.
    QCOMPARE(edit->placeholderText(), u"Write message here."_s);
    QCOMPARE(edit->text(), u"typed by the passenger"_s);
    QCOMPARE(send->text(), u"Send message"_s);
    // The list widget's caption is stored in the DeleteButtonTextProperty dynamic property rather
    // than in any visible text.
    QCOMPARE(list->property(DeleteButtonTextProperty).toString(), u"Delete"_s);
    QCOMPARE(other->text(), u"unchanged"_s);

    // Switching back to Romanian rewrites the same six widgets.
    QCOMPARE(Traducere(&window, 0), 6);
    QCOMPARE(item->text(), u"Setări"_s);
    QCOMPARE(check->text(), u"Salvare adresă"_s);
    QCOMPARE(radio->text(), u"Engleză"_s);
    QCOMPARE(edit->placeholderText(), u"Scrieți mesajul aici."_s);
    QCOMPARE(send->text(), u"Trimite mesaj"_s);
    QCOMPARE(list->property(DeleteButtonTextProperty).toString(), u"Șterge"_s);

    // Any other language leaves every caption as it is.
    QCOMPARE(Traducere(&window, 2), 0);
    QCOMPARE(Traducere(&window, -1), 0);
    QCOMPARE(item->text(), u"Setări"_s);
    // A null root is accepted and returns 0.
    QCOMPARE(Traducere(nullptr, 1), 0);
}

void TestTexts::orderStateTexts_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("onTheWay");
    QTest::newRow("ro")
        << 0 << u"A fost selectat TAXI-ul 17 (NUVO), timpul de sosire dat de șofer este de 5 min"_s
        << u"TAXI-ul 17 (NUVO) a plecat către adresa solicitată, vă rugăm să așteptați confirmarea sosirii"_s;
    QTest::newRow("en") << 1 << u"Was selected the TAXI 17 (NUVO), the arrived time given by the driver is 5 min"_s
                        << u"The TAXI start to requested address, please wait for arriving confirmation"_s;
}

void TestTexts::orderStateTexts()
{
    QFETCH(int, language);
    QFETCH(QString, selected);
    QFETCH(QString, onTheWay);
    // The car suffix is passed with its leading space and parentheses and appears exactly as given
    // after the number.
    QCOMPARE(texts::TaxiSelected(language, u"17"_s, u" (NUVO)"_s, u"5 min"_s), selected);
    QCOMPARE(texts::TaxiOnTheWay(language, u"17"_s, u" (NUVO)"_s), onTheWay);
}

void TestTexts::aboutText()
{
    // The English about text is three CRLF-separated lines: the title, an empty line, and the
    // release label with the version.
    const QStringList en = DespreText(1).split(u"\r\n"_s);
    QCOMPARE(en, QStringList({app::AppTitle, QString(), u"Release "_s + app::AppVersion}));
    // The Romanian text differs only in the version label, checked on the third line.
    QCOMPARE(DespreText(0).split(u"\r\n"_s).value(2), u"Versiune "_s + app::AppVersion);
}

void TestTexts::helpText_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("linesInOrder");
    QTest::addColumn<QString>("lastLine");
    QTest::newRow("ro") << 0
                        << QStringList{u"Semnificația culorilor pentru TAXI:"_s,
                                       u"Galben - TAXI liber"_s,
                                       u"Verde - Alertă comandă către TAXI"_s,
                                       u"Violet - TAXI în drum spre client"_s,
                                       u"Roșu - TAXI ocupat cu client"_s,
                                       u"Albastru - TAXI în pauză"_s,
                                       u"Semnificație imagini butoane:"_s,
                                       u"Butoanele de sus:"_s,
                                       u"Butoanele de jos:"_s,
                                       u"Meniu principal:"_s}
                        << u" "_s + app::AppTitle + u" Client versiunea "_s + app::AppVersion;
    QTest::newRow("en") << 1
                        << QStringList{u"Colors meaning for TAXI:"_s,        u"Yellow - TAXI available"_s,
                                       u"Green - Order alert toward TAXI"_s, u"Purple - TAXI in the way to customer"_s,
                                       u"Red - TAXI busy with custumer"_s,   u"Blue - TAXI in pause"_s,
                                       u"Meaning images buttons: "_s,        u"Buttons above of screen:"_s,
                                       u"Buttons bottom of screen: "_s,      u"Main menu: "_s}
                        << u" "_s + app::AppTitle + u" Client version "_s + app::AppVersion;
}

void TestTexts::helpText()
{
    QFETCH(int, language);
    QFETCH(QStringList, linesInOrder);
    QFETCH(QString, lastLine);
    const QString help = AjutorText(language);
    // Every newline must belong to a CRLF pair, so splitting on CRLF leaves no stray line breaks.
    QVERIFY(!help.contains(u'\n') || help.count(u'\n') == help.count(u"\r\n"_s));
    const QStringList lines = help.split(u"\r\n"_s);
    qsizetype at = 0;
    // Each search starts just past the previous match, so the listed lines must appear in this
    // order, not merely somewhere.
    for (const QString &expected : std::as_const(linesInOrder)) {
        const qsizetype found = lines.indexOf(expected, at);
        QVERIFY2(found >= 0, qPrintable(expected));
        at = found + 1;
    }
    // The colour legend opens the text; the version closes it after an empty line.
    QCOMPARE(lines.first(), linesInOrder.first());
    QCOMPARE(lines.last(), lastLine);
    // The second-last line is the empty line that separates the version from the body.
    QCOMPARE(lines.at(lines.size() - 2), QString());
}

void TestTexts::privacyText_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("headings");
    QTest::newRow("ro")
        << 0
        << QStringList{
               u"Politica de confidențialitate.\r\n\r\n\r\n"_s,
               u"Prezentare generală:"_s,
               u"1. Informațiile colectate."_s,
               u"2. Utilizarea informațiilor dumneavoastră."_s,
               u"3. Divulgarea informațiilor dumneavostră."_s,
               u"4. Securitatea."_s,
               u"Informațiile personale sunt stocate într-o bază de date securizată la dispeceratul de TAXI."_s};
    QTest::newRow("en") << 1
                        << QStringList{
                               u"Privacy policy.\r\n\r\n\r\n"_s,
                               u"Overview:"_s,
                               u"1. The information we collect."_s,
                               u"2. Using your information."_s,
                               u"3. Disclosure of your information."_s,
                               u"4. Security."_s,
                               u"Personal information are stored in a secure database at the TAXI dispatcher."_s};
}

void TestTexts::privacyText()
{
    QFETCH(int, language);
    QFETCH(QStringList, headings);
    const QString text = PoliticaSecuritateText(language);
    // The title entry includes three CRLFs, so the text must open with the title followed by two
    // empty lines.
    QVERIFY(text.startsWith(headings.first()));
    qsizetype at = 0;
    for (const QString &heading : std::as_const(headings)) {
        const qsizetype found = text.indexOf(heading, at);
        QVERIFY2(found >= 0, qPrintable(heading));
        // Searching resumes past the whole heading, so the headings must appear in order and must
        // not overlap.
        at = found + heading.size();
    }
    // Sections are paragraphs: each heading after the title starts after an empty line.
    for (qsizetype i = 1; i < headings.size() - 1; ++i)
        QVERIFY2(text.contains(u"\r\n\r\n"_s + headings.at(i) + u"\r\n"_s), qPrintable(headings.at(i)));
}

void TestTexts::iconsRender_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("designSize");
    const QStringList square48{
        // Tool-bar set, in the window's order, and the phone of the call rows.
        u"Meniu"_s, u"Mesaj"_s, u"Adrese"_s, u"Micsoreaza"_s, u"Localizare"_s, u"Mareste"_s, u"Microfon"_s, u"Stanga"_s,
        u"Dreapta"_s, u"CheckRed"_s, u"Radio"_s, u"Delete"_s, u"CheckBlack"_s, u"Ceas"_s, u"Radar"_s, u"Telefon"_s,
        // Map-overlay set.
        u"Plus"_s, u"Tinta"_s, u"Clepsidra"_s, u"Client"_s, u"UoDown"_s, u"TaxiIcon"_s, u"ClientIcon"_s,
        u"LocatieIcon"_s, u"TAXI"_s, u"Cluster"_s,
        // Markers.
        u"CarYellow"_s, u"CarViolet"_s, u"CarRed"_s, u"CarGreen"_s, u"CarBlue"_s, u"CarAssigned"_s, u"PinClient"_s,
        // Operator badges of the call screen (every name the number rules can give).
        u"Telekom"_s, u"Vodafone"_s, u"Orange"_s, u"RDS"_s, u"Digi"_s, u"Special"_s};
    // Every name here has a 48 by 48 design size; only the progress bars and the dots differ.
    for (const QString &n : square48)
        QTest::newRow(qPrintable(n)) << n << QSize(48, 48);
    QTest::newRow("Progress1") << u"Progress1"_s << QSize(250, 30);
    QTest::newRow("Progress2") << u"Progress2"_s << QSize(250, 30);
    QTest::newRow("DotFavorite") << u"DotFavorite"_s << QSize(16, 16);
    QTest::newRow("DotOther") << u"DotOther"_s << QSize(16, 16);
}

void TestTexts::iconsRender()
{
    QFETCH(QString, name);
    QFETCH(QSize, designSize);
    QVERIFY(IconSet::contains(name));
    QCOMPARE(IconSet::defaultSize(name), designSize);
    for (const qreal dpr : {1.0, 2.0}) {
        // An empty size asks for the design size, scaled by the device pixel ratio: at 2.0 a 48x48
        // icon gives a 96x96 pixmap that reports ratio 2.
        const QPixmap pm = IconSet::pixmap(name, QSize(), dpr);
        QVERIFY(!pm.isNull());
        QCOMPARE(pm.size(), designSize * dpr);
        QCOMPARE(pm.devicePixelRatio(), dpr);
        // Something was drawn: not every pixel is transparent.
        const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
        bool drawn = false;
        // Both loops stop at the first pixel with any alpha.
        for (int y = 0; y < img.height() && !drawn; ++y)
            for (int x = 0; x < img.width() && !drawn; ++x)
                drawn = qAlpha(img.pixel(x, y)) > 0;
        QVERIFY(drawn);
    }
    // The int overload takes a square logical size whatever the design size: 24 at ratio 2 yields
    // 48x48 physical pixels, even for the 250x30 progress bars.
    QCOMPARE(IconSet::pixmap(name, 24, 2.0).size(), QSize(48, 48));
}

void TestTexts::unknownIcon()
{
    QVERIFY(!IconSet::contains(u"Nothing"_s));
    // An unknown name yields a null pixmap and an empty size rather than a placeholder icon.
    QVERIFY(IconSet::pixmap(u"Nothing"_s, 48).isNull());
    QVERIFY(IconSet::defaultSize(u"Nothing"_s).isEmpty());
}

void TestTexts::carMarkerByState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("marker");
    // Several states share a marker; for example, 4, 5, 8 and 9 all give CarGreen, while 10 is the
    // only blue one.
    const QList<std::pair<int, QString>> rows{
        {0, u"CarYellow"_s}, {1, u"CarYellow"_s}, {2, u"CarViolet"_s}, {3, u"CarRed"_s},
        {4, u"CarGreen"_s},  {5, u"CarGreen"_s},  {6, u"CarViolet"_s}, {7, u"CarRed"_s},
        {8, u"CarGreen"_s},  {9, u"CarGreen"_s},  {10, u"CarBlue"_s},  {11, u"CarYellow"_s},
    };
    for (const auto &[state, marker] : rows)
        QTest::newRow(qPrintable(QString::number(state))) << state << marker;
}

void TestTexts::carMarkerByState()
{
    QFETCH(int, state);
    QFETCH(QString, marker);
    QCOMPARE(IconSet::CarMarkerName(state), marker);
    // The returned name must also exist in IconSet, so each listed state maps to a marker that can
    // be drawn.
    QVERIFY(IconSet::contains(marker));
}

// traducereRecaptionsTree creates widgets, so this test needs a full application object, unlike
// the sound test.
QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
