/*
 * Tests the stores for the settings and personal files, the deployment configuration parser and
 * INI reader, the data folders and command-line parsing, each against files in a temporary folder.
 * Qt Test runs init() before every test function, so each one starts in an empty folder of its own
 * and files never leak between tests. Each _data function feeds rows to the test of the same name,
 * which reads them through QFETCH. writeFile() puts exact bytes on disk and readFile() returns
 * them raw, so assertions see precisely what a store read or wrote.
 */
#include "app/ClientOptions.h"
#include "app/DeploymentFile.h"
#include "app/IniFile.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/DataPaths.h"
#include "core/TextHelpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
}

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Called by Qt Test before every test function.
    void init();

    // Settings.ini
    void settingsDefaults_data();
    void settingsDefaults();
    void settingsRoundTrip();
    void settingsJunkReadsDefaults();
    void settingsForeignBooleans();
    void agreementKeptBySettingsWrite();
    void settingsDamagedRepaired_data();
    void settingsDamagedRepaired();
    void settingsEarlierFormatRead();

    // Personal.ini
    void personalRoundTripWithDiacritics();
    void personalHandWrittenComma();
    void personalValidity_data();
    void personalValidity();
    void normalisePhone_data();
    void normalisePhone();

    // Deployment configuration
    void compiledInConfiguration();
    void configOverrides();
    void configQuotedValuesStayWhole();
    void configProblemsReported_data();
    void configProblemsReported();
    void configMissingFile();
    void iniParserRules();

    // Folders and command line
    void dataPathsCreated();
    void clientOptions_data();
    void clientOptions();

private:
    // Recreated by init() for each test function.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestApp::init()
{
    // Replacing the pointer deletes the previous folder and its files before the new test runs.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestApp::settingsDefaults_data()
{
    QTest::addColumn<QString>("systemLanguage");
    QTest::addColumn<int>("language");
    // Only the RO system language selects Romanian; any other code, including an empty one, reads
    // as English.
    QTest::newRow("Romanian system") << "RO" << 0;
    QTest::newRow("English system") << "EN" << 1;
    QTest::newRow("other system") << "DE" << 1;
    QTest::newRow("unknown system") << "" << 1;
}

void TestApp::settingsDefaults()
{
    QFETCH(QString, systemLanguage);
    QFETCH(int, language);
    const SettingsStore store(m_dir->path());
    const AppSettings s = store.read(systemLanguage);
    QVERIFY(s.autosave);
    QVERIFY(s.radar);
    QVERIFY(!s.clusters);
    QVERIFY(!s.location);
    QCOMPARE(s.language, language);
    QVERIFY(!store.readAgreement());
    // All defaults come from the absent file, and reading must not create it.
    QVERIFY(!QFile::exists(store.path())); // reading never creates the file
}

void TestApp::settingsRoundTrip()
{
    const SettingsStore store(m_dir->path());
    AppSettings s;
    s.autosave = false;
    s.radar = false;
    s.clusters = true;
    s.location = true;
    s.language = Romanian;
    QVERIFY(store.write(s));
    // Read under an English system, the stored Romanian still comes back, so a stored language
    // outranks the system one.
    const AppSettings back = SettingsStore(m_dir->path()).read(QStringLiteral("EN"));
    QCOMPARE(back.autosave, false);
    QCOMPARE(back.radar, false);
    QCOMPARE(back.clusters, true);
    QCOMPARE(back.location, true);
    QCOMPARE(back.language, int(Romanian));

    // The language written is always 0 or 1, even when asked to follow the system.
    s.language = SystemLanguage;
    QVERIFY(store.write(s));
    QVERIFY(readFile(store.path()).contains("Language=1"));
    // The file carries a [Settings] section header.
    QVERIFY(readFile(store.path()).contains("[Settings]"));
}

void TestApp::settingsJunkReadsDefaults()
{
    const SettingsStore store(m_dir->path());
    // Binary bytes, empty and unreadable values and an unclosed section header: every key falls
    // back to its default and the language to the system's RO.
    writeFile(store.path(), "\x00\xff\xfe garbage\n[Settings]\nAutosave=banana\nRadar=\nClusters=maybe\n"
                            "Location=%%%\nLanguage=seven\nAgreement=perhaps\n[Settings\n===\n");
    const AppSettings s = store.read(QStringLiteral("RO"));
    QVERIFY(s.autosave);
    QVERIFY(s.radar);
    QVERIFY(!s.clusters);
    QVERIFY(!s.location);
    QCOMPARE(s.language, int(Romanian));
    QVERIFY(!store.readAgreement());
}

void TestApp::settingsForeignBooleans()
{
    // Files written by other tools use true/false or other numbers.
    const SettingsStore store(m_dir->path());
    writeFile(store.path(),
              "[Settings]\nAutosave=false\nRadar=0\nClusters=true\nLocation=-1\nLanguage=1\nAgreement=1\n");
    // false and 0 read as off, true and -1 as on; the stored Language=1 outranks the Romanian
    // system and Agreement=1 reads as set.
    const AppSettings s = store.read(QStringLiteral("RO"));
    QVERIFY(!s.autosave);
    QVERIFY(!s.radar);
    QVERIFY(s.clusters);
    QVERIFY(s.location);
    QCOMPARE(s.language, int(English));
    QVERIFY(store.readAgreement());
}

void TestApp::agreementKeptBySettingsWrite()
{
    const SettingsStore store(m_dir->path());
    QVERIFY(store.writeAgreement(true));
    // Writing the settings must leave the separately written agreement in place.
    QVERIFY(store.write(AppSettings{}));
    QVERIFY(store.readAgreement());
    QVERIFY(store.writeAgreement(false));
    QVERIFY(!store.readAgreement());
    // "follow the system" is never written: the stored value is 0 or 1.
    QCOMPARE(store.read(QStringLiteral("RO")).language, int(English));
}

void TestApp::settingsDamagedRepaired_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("sparseSize"); // grown to this size with zero bytes when > 0
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("clusters"); // as read, before and after the repair
    QTest::addColumn<bool>("agreement");

    const QByteArray readable("[Settings]\nClusters=1\nAgreement=1\nLanguage=0\n");
    // A clean file reads as undamaged, so repair() must return false and leave its bytes
    // untouched.
    QTest::newRow("clean file") << readable << qint64(0) << false << true << true;
    QTest::newRow("binary bytes around readable keys")
        << QByteArray("\xff\xfe\x01\x02 junk\n") + readable + QByteArray("\x80\x81 \xc3\n") << qint64(0) << true << true
        << true;
    QTest::newRow("lines that are no INI") << readable + "[Settings\n=== = ===\njust words\nName=\"open\n"
                                           << qint64(0) << true << true << true;
    // QFile::resize pads the file with zero bytes up to 50 MB after readable keys, which must
    // still be found.
    QTest::newRow("50 MB of zeros after the keys") << readable << qint64(50) * 1024 * 1024 << true << true << true;
    // Nothing readable: clusters and agreement both come out at their defaults, false.
    QTest::newRow("50 MB of zeros, nothing readable")
        << QByteArray() << qint64(50) * 1024 * 1024 << true << false << false;
}

void TestApp::settingsDamagedRepaired()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, sparseSize);
    QFETCH(bool, damaged);
    QFETCH(bool, clusters);
    QFETCH(bool, agreement);
    const SettingsStore store(m_dir->path());
    writeFile(store.path(), content);
    if (sparseSize > 0)
        QVERIFY(QFile(store.path()).resize(sparseSize));
    const QByteArray before = readFile(store.path());

    // Starting from the opposite of the expected flag proves read() sets the flag in both
    // directions.
    bool wasDamaged = !damaged;
    QCOMPARE(store.read(QStringLiteral("EN"), &wasDamaged).clusters, clusters);
    QCOMPARE(wasDamaged, damaged);
    // repair() reports whether it rewrote the file, which must happen exactly when read() found
    // damage.
    QCOMPARE(store.repair(), damaged);
    if (!damaged) {
        QCOMPARE(readFile(store.path()), before); // a clean file is never rewritten
        return;
    }
    // Rewritten clean and small, with what could be read; the rest at the defaults.
    const QByteArray after = readFile(store.path());
    // The rewrite drops the junk and the 50 MB of zeros; on failure the content is printed.
    QVERIFY2(after.size() < 200, after.constData());
    // Decoding and re-encoding must give the same bytes, which holds only for valid UTF-8.
    QVERIFY(QString::fromUtf8(after).toUtf8() == after);
    QVERIFY(!after.contains('\0'));
    const AppSettings s = store.read(QStringLiteral("EN"), &wasDamaged);
    QVERIFY(!wasDamaged);
    QCOMPARE(s.clusters, clusters);
    // Radar never appears in the file, so its default, on, must come back after the rewrite.
    QVERIFY(s.radar);
    QCOMPARE(store.readAgreement(), agreement);
    // A second repair finds nothing left to do.
    QVERIFY(!store.repair());

    // The repaired file takes saves again (a damaged file used to refuse every save).
    writeFile(store.path(), before.left(4096) + QByteArray("\xff\n[Settings\n"));
    QVERIFY(store.writeAgreement(true));
    QVERIFY(store.readAgreement());
    AppSettings changed;
    changed.location = true;
    QVERIFY(store.write(changed));
    QVERIFY(store.read(QStringLiteral("EN"), &wasDamaged).location);
    QVERIFY(!wasDamaged);
    QVERIFY(store.readAgreement());
}

void TestApp::settingsEarlierFormatRead()
{
    // Files as earlier versions wrote them: quoted values with escapes, a doubled "@", keys of
    // other sections, which a save keeps.
    const PersonalStore personal(m_dir->path());
    // A quoted name holding a comma, a doubled "@" that reads as one, and a quoted value whose \n
    // and \" escapes become a newline and a quote.
    writeFile(personal.path(), "[Settings]\nName=\"Popescu, Ion\"\nPhone=0722123456\nMail=@@ion@mail.ro\n"
                               "Other=\"Scara B, etaj 3; interfon 12\\nsun\xc4\x83 \\\"da\\\"\"\n");
    const PersonalData data = personal.read();
    QCOMPARE(data.name, QStringLiteral("Popescu, Ion"));
    QCOMPARE(data.mail, QStringLiteral("@ion@mail.ro"));
    QCOMPARE(data.other, QStringLiteral("Scara B, etaj 3; interfon 12\nsună \"da\""));
    // Writing and reading back must keep the escaped characters and the single "@".
    QVERIFY(personal.write(data));
    QCOMPARE(personal.read().other, data.other);
    QCOMPARE(personal.read().mail, data.mail);

    const SettingsStore settings(m_dir->path());
    writeFile(settings.path(), "[General]\nTheme=dark\n\n[Settings]\nRadar=false\nAgreement=true\n");
    // Writing the settings keeps keys of other sections and the agreement already in the file.
    QVERIFY(settings.write(AppSettings{}));
    QVERIFY(readFile(settings.path()).contains("Theme=dark"));
    QVERIFY(settings.readAgreement());
}

void TestApp::personalRoundTripWithDiacritics()
{
    const PersonalStore store(m_dir->path());
    // Diacritics in the name, a phone with a leading 00, and a newline and "=" in the other field
    // must all survive a write and read.
    const PersonalData data{QStringLiteral("Ștefan Țăranu-Îonescu"), QStringLiteral("0040722123456"),
                            QStringLiteral("stefan@exemplu.ro"),
                            QStringLiteral("Scara B, etaj 3; interfon 12\nsună înainte = da")};
    QVERIFY(store.write(data));
    const PersonalData back = PersonalStore(m_dir->path()).read();
    QCOMPARE(back.name, data.name);
    QCOMPARE(back.phone, data.phone);
    QCOMPARE(back.mail, data.mail);
    QCOMPARE(back.other, data.other);
    QVERIFY(readFile(store.path()).contains("[Settings]"));
}

void TestApp::personalHandWrittenComma()
{
    const PersonalStore store(m_dir->path());
    // An unquoted value with a comma is read whole; the absent Mail key reads as empty.
    writeFile(store.path(), "[Settings]\nName=Popescu, Ion\nPhone=0722123456\n");
    QCOMPARE(store.read().name, QStringLiteral("Popescu, Ion"));
    QCOMPARE(store.read().mail, QString());
}

void TestApp::personalValidity_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("mail");
    QTest::addColumn<int>("error");
    const int none = int(PersonalDataError::None);
    const int name = int(PersonalDataError::Name);
    const int phone = int(PersonalDataError::Phone);
    const int mail = int(PersonalDataError::Mail);
    QTest::newRow("valid") << "Ion"
                           << "0722123456"
                           << "ion@mail.ro" << none;
    // The name is checked first: with all three fields wrong, only the name error is reported.
    QTest::newRow("short name beats everything") << "Al"
                                                 << "x"
                                                 << "bad" << name;
    // Three letters are enough even when all are diacritics, while two fail.
    QTest::newRow("three diacritic letters") << "Ăîș"
                                             << "0722123456"
                                             << "" << none;
    QTest::newRow("short phone with a letter") << "Ion"
                                               << "07a"
                                               << "" << phone;
    // The dash counts toward the ten characters, so this eleven-character number passes.
    QTest::newRow("long phone with dash") << "Ion"
                                          << "0722-123456"
                                          << "" << none;
    // A phone number is at least ten characters long, digits or not: a file cut short
    // ("Phone=07123") or a number typed in part does not go out with an order.
    QTest::newRow("two digits") << "Ion"
                                << "07"
                                << "" << phone;
    QTest::newRow("cut number") << "Ion"
                                << "07123"
                                << "" << phone;
    QTest::newRow("nine digits") << "Ion"
                                 << "072212345"
                                 << "" << phone;
    QTest::newRow("ten digits") << "Ion"
                                << "0722123456"
                                << "" << none;
    QTest::newRow("empty phone") << "Ion"
                                 << ""
                                 << "" << phone;
    // The address needs an "@" and a dot after it; a dot only before the "@" fails.
    QTest::newRow("dot before at") << "Ion"
                                   << "0722123456"
                                   << "ion.pop@mail" << mail;
    QTest::newRow("dot after at") << "Ion"
                                  << "0722123456"
                                  << "ion@mail.ro" << none;
    QTest::newRow("no at") << "Ion"
                           << "0722123456"
                           << "ion.mail.ro" << mail;
    QTest::newRow("no dot") << "Ion"
                            << "0722123456"
                            << "ion@mail" << mail;
    // An empty address is allowed, unlike an empty phone.
    QTest::newRow("empty mail") << "Ion"
                                << "0722123456"
                                << "" << none;
}

void TestApp::personalValidity()
{
    QFETCH(QString, name);
    QFETCH(QString, phone);
    QFETCH(QString, mail);
    QFETCH(int, error);
    QCOMPARE(int(ValidatePersonalData(name, phone, mail)), error);
    // IsPersonalDataValid() must agree with ValidatePersonalData() returning None; the fourth
    // field is left empty.
    QCOMPARE(IsPersonalDataValid({name, phone, mail, QString()}), error == int(PersonalDataError::None));
}

void TestApp::normalisePhone_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("expected");
    // Only a '+' at the start becomes "00": "+40722123456" turns into "0040722123456".
    QTest::newRow("leading plus") << "+40722123456"
                                  << "0040722123456";
    QTest::newRow("plus elsewhere kept") << "0722+1"
                                         << "0722+1";
    // Of two leading pluses only the first is replaced, giving "00+4".
    QTest::newRow("only first plus") << "++4"
                                     << "00+4";
    QTest::newRow("none") << "0722"
                          << "0722";
}

void TestApp::normalisePhone()
{
    QFETCH(QString, phone);
    QFETCH(QString, expected);
    QCOMPARE(NormalisePhone(phone), expected);
}

void TestApp::compiledInConfiguration()
{
    const DeploymentConfig c = DeploymentConfig::compiledIn();
    // Two brands; the other slots are empty, and numbers outside 1..10 give an empty slot.
    QCOMPARE(c.dispatchCount(), 2);
    // Slot 3 holds no brand, so its credential equals Md5Hex of an empty pass phrase.
    QCOMPARE(c.dispatch(3).credential, Md5Hex(QString()));
    QVERIFY(c.dispatch(1).host.endsWith(QLatin1String(".example")));
    QVERIFY(c.dispatch(1).email.contains(u';'));
    QVERIFY(!c.dispatch(3).hasMessageChannel());
    // Numbers 0 and 11 lie outside 1..10 and give an empty slot rather than an error.
    QVERIFY(c.dispatch(0).host.isEmpty());
    QVERIFY(c.dispatch(11).host.isEmpty());
    QVERIFY(c.homeLatitude > 43.5 && c.homeLatitude < 48.5); // inside Romania
    QVERIFY(c.homeLongitude > 20.2 && c.homeLongitude < 29.8);
    for (const QString &url : {c.services.photon, c.services.nominatim, c.services.osrmNearest, c.services.arcGis,
                               c.services.osrmRoute, c.services.yours})
        QVERIFY2(url.endsWith(u'/'), qPrintable(url));
    QVERIFY(c.services.tilesOsm.contains(QLatin1String("{z}")));
    // The public services learn who runs the application and how to reach them.
    QCOMPARE(c.serviceUserAgent(),
             QStringLiteral("RavocabTaxi/") + app::AppVersion + QStringLiteral(" (+https://ravocab.example/contact)"));
    QCOMPARE(DeploymentConfig::defaultServiceUserAgent(), c.serviceUserAgent());
}

void TestApp::configOverrides()
{
    QStringList problems;
    // A UTF-8 byte order mark and a comment line open the text and must raise no problem; section
    // and key names match regardless of case.
    const DeploymentConfig c = ParseDeploymentConfig(
        "\xEF\xBB\xBF; deployment for tests\n"
        "[Dispatch1]\nHost=127.0.0.1\nTcpPort=40001\nHttpPort=40002\nPassPhrase=secret\n"
        "[dispatch3]\nfullname=ALFA TAXI\nShortName=ALFA\nHost=alfa.example\nTcpPort=8811\nHttpPort=0\n"
        "[Dispatch4]\nHost=beta.example\nTcpPort=0\nHttpPort=8080\n"
        "[Client]\nHomeLatitude=44.4268\nHomeLongitude=26.1025\nProbeHost=127.0.0.1\nProbePort=40003\n"
        "ContactUrl=https://taxi.example.org/contact\n"
        "[Services]\nPhoton=http://127.0.0.1:40004/photon\nIpApi=http://127.0.0.1:40004/json\n"
        "TilesOsm=http://127.0.0.1:40005/{z}/{x}/{y}.png\n",
        QStringLiteral("test.ini"), &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QCOMPARE(c.dispatch(1).host, QStringLiteral("127.0.0.1"));
    QCOMPARE(c.dispatch(1).tcpPort, 40001);
    QCOMPARE(c.dispatch(1).httpPort, 40002);
    // The pass phrase is stored as its Md5Hex digest, not as written.
    QCOMPARE(c.dispatch(1).credential, Md5Hex(QStringLiteral("secret")));
    QCOMPARE(c.dispatch(1).fullName, QStringLiteral("NUVO TAXI")); // absent key keeps the built-in value
    QCOMPARE(c.dispatch(3).fullName, QStringLiteral("ALFA TAXI")); // names are not case-sensitive
    // A port of 0 turns a channel off: Dispatch3 has HttpPort=0 and so no HTTP channel, Dispatch4
    // has TcpPort=0 and so no message channel.
    QVERIFY(c.dispatch(3).hasMessageChannel());
    QVERIFY(!c.dispatch(3).hasHttpChannel());
    QVERIFY(!c.dispatch(4).hasMessageChannel());
    QVERIFY(c.dispatch(4).hasHttpChannel());
    QCOMPARE(c.dispatchCount(), 3);
    QCOMPARE(c.homeLatitude, 44.4268);
    QCOMPARE(c.homeLongitude, 26.1025);
    QCOMPARE(c.probeHost, QStringLiteral("127.0.0.1"));
    QCOMPARE(c.probePort, 40003);
    // ContactUrl replaces the contact part of the user agent; the version part stays.
    QCOMPARE(c.serviceUserAgent(),
             QStringLiteral("RavocabTaxi/") + app::AppVersion + QStringLiteral(" (+https://taxi.example.org/contact)"));
    // A base URL without a trailing slash gets one appended.
    QCOMPARE(c.services.photon, QStringLiteral("http://127.0.0.1:40004/photon/")); // base URLs end with "/"
    // IpApi is kept exactly as given, with no slash appended.
    QCOMPARE(c.services.ipApi, QStringLiteral("http://127.0.0.1:40004/json"));
    QCOMPARE(c.services.tilesOsm, QStringLiteral("http://127.0.0.1:40005/{z}/{x}/{y}.png"));
    // Services not named in the file keep their compiled-in address.
    QCOMPARE(c.services.nominatim, DeploymentConfig::compiledIn().services.nominatim);
}

void TestApp::configQuotedValuesStayWhole()
{
    QStringList problems;
    const QString path = m_dir->filePath(QStringLiteral("deploy.ini"));
    // Quotes keep ';' and ',' inside one value, \" inside quotes is an escaped quote, and text
    // after the closing quote is dropped; unquoted values keep their commas, spaces and ';' too.
    writeFile(path, "[Dispatch1]\n"
                    "Email=\"a@example.org;b@example.org\"\n"
                    "FullName=\"NUVO, \\\"the\\\" taxi\"  ; trailing comment\n"
                    "Phone=0268 945 945, 0722 000 000\n"
                    "[Dispatch2]\nEmail=c@example.org;d@example.org\nFullName=Tira Șofer\n");
    const DeploymentConfig c = LoadDeploymentConfig(path, &problems);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    QCOMPARE(c.dispatch(1).email, QStringLiteral("a@example.org;b@example.org"));
    QCOMPARE(c.dispatch(1).fullName, QStringLiteral("NUVO, \"the\" taxi"));
    QCOMPARE(c.dispatch(1).phone, QStringLiteral("0268 945 945, 0722 000 000"));
    QCOMPARE(c.dispatch(2).email, QStringLiteral("c@example.org;d@example.org"));
    QCOMPARE(c.dispatch(2).fullName, QStringLiteral("Tira Șofer"));
}

void TestApp::configProblemsReported_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown key") << QByteArray("[Dispatch1]\nColour=red\n") << "test.ini:2: unknown key Colour";
    // Only Dispatch1 to Dispatch10 exist, so the section is reported by name.
    QTest::newRow("unknown section") << QByteArray("[Dispatch11]\nHost=x\n") << "[Dispatch11]";
    QTest::newRow("key before any section") << QByteArray("Host=x\n") << "test.ini:1:";
    QTest::newRow("bad port") << QByteArray("[Dispatch1]\nTcpPort=88x\n") << "TcpPort";
    // 70000 is beyond the largest port number, 65535.
    QTest::newRow("port out of range") << QByteArray("[Dispatch1]\nHttpPort=70000\n") << "HttpPort";
    // A comma as decimal separator is rejected rather than read as 45.6.
    QTest::newRow("bad latitude") << QByteArray("[Client]\nHomeLatitude=45,6\n") << "HomeLatitude";
    QTest::newRow("latitude out of range") << QByteArray("[Client]\nHomeLatitude=95\n") << "HomeLatitude";
    QTest::newRow("bad url") << QByteArray("[Services]\nNominatim=not a url\n") << "Nominatim";
    // An empty contact address is reported, not accepted.
    QTest::newRow("contact not a web address") << QByteArray("[Client]\nContactUrl=\n") << "ContactUrl";
    QTest::newRow("tile template without placeholders")
        << QByteArray("[Services]\nTilesOsm=http://t.example/a.png\n") << "TilesOsm";
    QTest::newRow("no equals sign") << QByteArray("[Client]\nHomeLatitude\n") << "test.ini:2: expected key=value";
    QTest::newRow("unterminated quote") << QByteArray("[Dispatch1]\nEmail=\"a;b\n") << "unterminated";
    QTest::newRow("unterminated section") << QByteArray("[Client\nProbePort=1\n") << "test.ini:1:";
}

void TestApp::configProblemsReported()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, mentions);
    QStringList problems;
    const DeploymentConfig c = ParseDeploymentConfig(content, QStringLiteral("test.ini"), &problems);
    QVERIFY(!problems.isEmpty());
    QVERIFY2(problems.join(u'\n').contains(mentions), qPrintable(problems.join(u'\n')));
    // The built-in values survive whatever was wrong.
    const DeploymentConfig builtIn = DeploymentConfig::compiledIn();
    // Whatever was wrong, no built-in value may be replaced by a partly parsed one.
    QCOMPARE(c.dispatch(1).tcpPort, builtIn.dispatch(1).tcpPort);
    QCOMPARE(c.dispatch(1).httpPort, builtIn.dispatch(1).httpPort);
    QCOMPARE(c.dispatch(1).email, builtIn.dispatch(1).email);
    QCOMPARE(c.homeLatitude, builtIn.homeLatitude);
    QCOMPARE(c.services.nominatim, builtIn.services.nominatim);
    QCOMPARE(c.services.tilesOsm, builtIn.services.tilesOsm);
    QCOMPARE(c.serviceUserAgent(), builtIn.serviceUserAgent());
}

void TestApp::configMissingFile()
{
    QStringList problems;
    const DeploymentConfig c = LoadDeploymentConfig(m_dir->filePath(QStringLiteral("absent.ini")), &problems);
    // A missing file gives one problem naming it, and the two built-in brands remain.
    QCOMPARE(problems.size(), 1);
    QVERIFY(problems.first().contains(QLatin1String("absent.ini")));
    QCOMPARE(c.dispatchCount(), 2);
}

void TestApp::iniParserRules()
{
    // Lines starting with '#' or ';' after spaces are comments, "[ A ]" gives section A, keys and
    // values are trimmed and the CRLF ending removed; a ';' inside an unquoted value is kept,
    // while "# c" after a closing quote is dropped.
    const IniFile ini = IniFile::parse("# comment\n ; comment\n[ A ]\n k = v ; not a comment \r\nq=\"x\" # c\n");
    QCOMPARE(ini.problems().size(), 0);
    QCOMPARE(ini.entries().size(), 2);
    QCOMPARE(ini.entries().at(0).section, QStringLiteral("A"));
    QCOMPARE(ini.entries().at(0).key, QStringLiteral("k"));
    QCOMPARE(ini.entries().at(0).value, QStringLiteral("v ; not a comment"));
    // Comment lines count, so k = v, the fourth line, reports 4.
    QCOMPARE(ini.entries().at(0).line, 4);
    QCOMPARE(ini.entries().at(1).value, QStringLiteral("x"));
    // Bytes that are not valid UTF-8 give exactly one problem.
    QCOMPARE(IniFile::parse("[A]\nk=\xff\xfe\n").problems().size(), 1);
}

void TestApp::dataPathsCreated()
{
    // The second argument names the folder under DATA that cityFile() places files in.
    const DataPaths paths = DataPaths::resolve(m_dir->filePath(QStringLiteral("docs")), QStringLiteral("VELMORA"));
    QVERIFY(paths.create());
    for (const char *sub : {"DATA", "DATA/VELMORA", "AUDIO", "GEOLOCATION", "MAPS"})
        QVERIFY2(QDir(m_dir->filePath(QStringLiteral("docs/") + QLatin1String(sub))).exists(), sub);
    QCOMPARE(paths.cityFile(QStringLiteral("Settings.ini")),
             QDir(m_dir->path()).absoluteFilePath(QStringLiteral("docs/DATA/VELMORA/Settings.ini")));
    // create() also succeeds when every folder already exists.
    QVERIFY(paths.create()); // creating twice is fine

    // A file where a folder should be cannot be created.
    writeFile(m_dir->filePath(QStringLiteral("blocked")), "x");
    // A regular file where the documents folder belongs makes create() fail.
    QVERIFY(!DataPaths::resolve(m_dir->filePath(QStringLiteral("blocked")), QStringLiteral("VELMORA")).create());
    // An empty documents path still resolves to a non-empty default folder.
    QVERIFY(!DataPaths::resolve(QString(), QStringLiteral("VELMORA")).documentsDir.isEmpty());
}

void TestApp::clientOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("documents");
    QTest::addColumn<QString>("config");
    QTest::newRow("none") << QStringList{QStringLiteral("taxi-client")} << true << ""
                          << "";
    // Both the "--name value" and "--name=value" forms are accepted.
    QTest::newRow("both") << QStringList{QStringLiteral("taxi-client"), QStringLiteral("--documents-dir"),
                                         QStringLiteral("/tmp/d"), QStringLiteral("--config=/tmp/c.ini")}
                          << true << "/tmp/d"
                          << "/tmp/c.ini";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("taxi-client"), QStringLiteral("--bogus")} << false
                                    << ""
                                    << "";
    QTest::newRow("missing value") << QStringList{QStringLiteral("taxi-client"), QStringLiteral("--config")} << false
                                   << ""
                                   << "";
    // Any positional argument is rejected.
    QTest::newRow("stray argument") << QStringList{QStringLiteral("taxi-client"), QStringLiteral("x")} << false << ""
                                    << "";
}

void TestApp::clientOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(QString, documents);
    QFETCH(QString, config);
    ClientOptions options;
    QString error;
    QCOMPARE(ParseClientOptions(arguments, options, error), ok);
    // An error message is set exactly when parsing fails.
    QCOMPARE(error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(options.documentsDir, documents);
        QCOMPARE(options.configFile, config);
    }
    QVERIFY(ClientUsage().contains(QLatin1String("--documents-dir")));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestApp)
#include "tst_app.moc"
