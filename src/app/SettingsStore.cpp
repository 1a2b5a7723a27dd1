/*
 * Backs SettingsStore and PersonalStore with IniText, an in-memory list of section/key/value
 * entries. Each read or write loads the whole file again. A write changes or appends keys of
 * "Settings" and saves every entry, so unknown keys and other sections survive. When a load
 * reports damage, writers first drop what they do not own. Values pass through UnescapeValue on
 * load and EscapeValue on save, which mirror each other.
 */
#include "app/SettingsStore.h"

#include "core/AtomicSave.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <utility>

namespace taxi {

namespace {

// Both stores use this one section name, so Personal.ini keys also live under [Settings].
const QString Section = QStringLiteral("Settings");

// The INI text this application reads and writes. It reads the escapes and quoting of the
// files earlier versions wrote through QSettings ("a, b" quoted, \" \\ \n \t \xhh, a leading
// "@" doubled) and writes them the same way, so either reads the other's files.
class IniText
{
public:
    struct Entry {
        QString section;
        QString key;
        QString value;
    };

    // Reads the file; `damaged` tells whether anything in it could not be read.
    static IniText load(const QString &path, bool *damaged);

    // The first match wins. A missing key gives an empty string, which the typed readers turn into
    // their fallback.
    [[nodiscard]] QString value(const QString &key) const
    {
        for (const Entry &e : m_entries) {
            if (e.section == Section && e.key == key)
                return e.value;
        }
        return {};
    }
    // Replaces the first match in place so the key keeps its place in the file; otherwise appends
    // it.
    void setValue(const QString &key, const QString &value)
    {
        for (Entry &e : m_entries) {
            if (e.section == Section && e.key == key) {
                e.value = value;
                return;
            }
        }
        m_entries.append({Section, key, value});
    }
    // Only the entries of the section this application owns.
    void keepOnly(const QStringList &keys)
    {
        // With an empty list every entry goes, and the caller's setValue calls rebuild the file.
        m_entries.removeIf([&keys](const Entry &e) { return e.section != Section || !keys.contains(e.key); });
    }
    [[nodiscard]] bool save(const QString &path) const;

private:
    QList<Entry> m_entries;
};

// 0 to 15 for a hex digit of either case, -1 for anything else.
int HexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - '0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - 'A' + 10;
    return -1;
}

// A value as written after "=": quoted parts and escapes resolved. False on an unterminated
// quote.
bool UnescapeValue(QStringView raw, QString &out)
{
    out.clear();
    bool quoted = false;
    // An unescaped quote is dropped wherever it appears and only flips the flag, so a"b c"d reads
    // as ab cd.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (c != u'\\' || i + 1 >= raw.size()) {
            out += c;
            continue;
        }
        const QChar e = raw.at(++i);
        switch (e.unicode()) {
        case 'a':
            out += u'\a';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'v':
            out += u'\v';
            break;
        case '0':
            out += QChar(0);
            break;
        case 'x': {
            uint code = 0;
            qsizetype digits = 0;
            // At most four hex digits are taken: \x1b gives U+001B, \x41BCD gives U+41BC then D,
            // and a bare \x gives U+0000.
            while (i + 1 < raw.size() && digits < 4 && HexValue(raw.at(i + 1)) >= 0) {
                code = code * 16 + uint(HexValue(raw.at(++i)));
                ++digits;
            }
            out += QChar(char16_t(code));
            break;
        }
        default:
            out += e;
            break; // \" \\ \; \, and any other character stand for themselves
        }
    }
    // Undoes the doubling done by EscapeValue: "@@x" reads back as "@x".
    if (out.startsWith(QStringLiteral("@@")))
        out.remove(0, 1);
    return !quoted;
}

QByteArray EscapeValue(const QString &value)
{
    QString text = value.startsWith(u'@') ? u'@' + value : value;
    QByteArray out;
    // Quotes keep leading or trailing spaces from being trimmed on load, and protect ; , and =
    // inside the value.
    bool needsQuotes = text.startsWith(u' ') || text.endsWith(u' ');
    bool afterHex = false;
    for (QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        needsQuotes = needsQuotes || u == ';' || u == ',' || u == '=';
        if (afterHex && HexValue(c) >= 0) {
            // A hex digit right after a \x escape would be read as part of it.
            out += "\\x" + QByteArray::number(u, 16);
            continue;
        }
        afterHex = false;
        switch (u) {
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(u);
            break;
        default:
            if (u < 0x20 || u == 0x7F) {
                // Other control characters become \x with unpadded lowercase hex, e.g. U+001F
                // gives \x1f.
                out += "\\x" + QByteArray::number(u, 16);
                afterHex = true;
            } else {
                out += QString(c).toUtf8();
            }
        }
    }
    // An escaped quote inside cannot close the quotes on load, because UnescapeValue consumes the
    // character after a backslash.
    return needsQuotes ? '"' + out + '"' : out;
}

IniText IniText::load(const QString &path, bool *damaged)
{
    IniText ini;
    bool bad = false;
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) {
        // Missing: the defaults. Present but unopenable: the defaults, and never rewritten.
        if (damaged)
            *damaged = false;
        return ini;
    }
    // Reading one byte past the limit tells an oversized file from one exactly at the limit.
    QByteArray bytes = file.read(MaxIniFileSize + 1);
    if (bytes.size() > MaxIniFileSize) {
        bad = true;
        // Cuts back to the last newline within the limit so no half line is parsed; with no
        // newline there, nothing is kept.
        bytes.truncate(bytes.lastIndexOf('\n', MaxIniFileSize) + 1);
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    bad = bad || decoder.hasError() || text.contains(QChar(0));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QString section;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // A header without "]" marks damage and puts the keys that follow in the unnamed
            // section, where value() never looks.
            bad = bad || close < 0;
            section = close < 0 ? QString() : line.sliced(1, close - 1).trimmed().toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        Entry entry;
        // A line without "=", with an empty key, or with an unclosed quote is skipped and marks
        // the file damaged.
        if (equals <= 0 || !UnescapeValue(line.sliced(equals + 1).trimmed(), entry.value)) {
            bad = true;
            continue;
        }
        entry.section = section;
        entry.key = line.first(equals).trimmed().toString();
        ini.m_entries.append(entry);
    }
    if (damaged)
        *damaged = bad;
    return ini;
}

bool IniText::save(const QString &path) const
{
    QByteArray out;
    QStringList sections;
    // Sections are written in the order their first entry appears, each with all of its entries,
    // so keys appended later still join their section.
    for (const Entry &e : m_entries) {
        if (!sections.contains(e.section))
            sections.append(e.section);
    }
    for (const QString &section : std::as_const(sections)) {
        if (!out.isEmpty())
            out += '\n';
        if (!section.isEmpty())
            out += '[' + section.toUtf8() + "]\n";
        for (const Entry &e : m_entries) {
            if (e.section == section)
                out += e.key.toUtf8() + '=' + EscapeValue(e.value) + '\n';
        }
    }
    return SaveFileAtomically(path, out);
}

bool BoolValue(const IniText &ini, const QString &key, bool fallback)
{
    // Case and surrounding spaces are ignored: " Yes " reads true.
    const QString text = ini.value(key).trimmed().toLower();
    if (text == u"true" || text == u"yes" || text == u"on")
        return true;
    if (text == u"false" || text == u"no" || text == u"off")
        return false;
    bool ok = false;
    const int number = text.toInt(&ok);
    // Any integer is accepted: "2" reads true, "0" reads false, and "maybe" gives the fallback.
    return ok ? number != 0 : fallback;
}

int IntValue(const IniText &ini, const QString &key, int fallback)
{
    bool ok = false;
    const int number = ini.value(key).trimmed().toInt(&ok);
    return ok ? number : fallback;
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// The keys SettingsStore owns; when a damaged file is written, only these are kept, and only in
// section Settings.
const QStringList SettingsKeys{QStringLiteral("Autosave"), QStringLiteral("Radar"),    QStringLiteral("Clusters"),
                               QStringLiteral("Location"), QStringLiteral("Language"), QStringLiteral("Agreement")};

} // namespace

int ResolveLanguage(int stored, const QString &systemLanguageCode)
{
    // 0 and 1 are kept; 2 or any other number follows the system code, so (2, "ro") gives 0 and
    // (2, "DE") gives 1.
    if (stored == Romanian || stored == English)
        return stored;
    return systemLanguageCode.compare(u"RO", Qt::CaseInsensitive) == 0 ? Romanian : English;
}

SettingsStore::SettingsStore(QString cityDataDir)
    : m_path(QDir(cityDataDir).filePath(SettingsFileName))
{
}

AppSettings SettingsStore::read(const QString &systemLanguageCode, bool *damaged) const
{
    const IniText ini = IniText::load(m_path, damaged);
    const AppSettings defaults;
    AppSettings s;
    s.autosave = BoolValue(ini, QStringLiteral("Autosave"), defaults.autosave);
    s.radar = BoolValue(ini, QStringLiteral("Radar"), defaults.radar);
    s.clusters = BoolValue(ini, QStringLiteral("Clusters"), defaults.clusters);
    s.location = BoolValue(ini, QStringLiteral("Location"), defaults.location);
    s.language = ResolveLanguage(IntValue(ini, QStringLiteral("Language"), defaults.language), systemLanguageCode);
    return s;
}

bool SettingsStore::write(const AppSettings &settings) const
{
    bool damaged = false;
    IniText ini = IniText::load(m_path, &damaged);
    // Before a damaged file is rewritten, all but the known Settings keys are dropped so
    // unreadable leftovers are not carried on.
    if (damaged)
        ini.keepOnly(SettingsKeys);
    ini.setValue(QStringLiteral("Autosave"), BoolText(settings.autosave));
    ini.setValue(QStringLiteral("Radar"), BoolText(settings.radar));
    ini.setValue(QStringLiteral("Clusters"), BoolText(settings.clusters));
    ini.setValue(QStringLiteral("Location"), BoolText(settings.location));
    ini.setValue(QStringLiteral("Language"), settings.language == Romanian ? QStringLiteral("0") : QStringLiteral("1"));
    return ini.save(m_path);
}

bool SettingsStore::readAgreement() const
{
    return BoolValue(IniText::load(m_path, nullptr), QStringLiteral("Agreement"), false);
}

bool SettingsStore::writeAgreement(bool accepted) const
{
    bool damaged = false;
    IniText ini = IniText::load(m_path, &damaged);
    if (damaged)
        ini.keepOnly(SettingsKeys);
    // Only Agreement changes; the other options keep their stored text.
    ini.setValue(QStringLiteral("Agreement"), BoolText(accepted));
    return ini.save(m_path);
}

bool SettingsStore::repair() const
{
    bool damaged = false;
    IniText ini = IniText::load(m_path, &damaged);
    // An intact file is left untouched and false is returned.
    if (!damaged)
        return false;
    // What was readable, checked as on reading; the rest at its defaults.
    const AppSettings settings = read(QStringLiteral("EN"));
    // A stored number other than 2 counts as a chosen language; a missing value, junk or 2 leaves
    // the language to follow the system.
    const bool languageKnown = IntValue(ini, QStringLiteral("Language"), SystemLanguage) != SystemLanguage;
    const bool agreement = BoolValue(ini, QStringLiteral("Agreement"), false);
    // Everything is dropped and the six keys are written back in a fixed order.
    ini.keepOnly({});
    ini.setValue(QStringLiteral("Autosave"), BoolText(settings.autosave));
    ini.setValue(QStringLiteral("Radar"), BoolText(settings.radar));
    ini.setValue(QStringLiteral("Clusters"), BoolText(settings.clusters));
    ini.setValue(QStringLiteral("Location"), BoolText(settings.location));
    ini.setValue(QStringLiteral("Language"),
                 languageKnown ? QString::number(settings.language) : QString::number(int(SystemLanguage)));
    ini.setValue(QStringLiteral("Agreement"), BoolText(agreement));
    (void)ini.save(m_path);
    // True because the file was damaged, whatever the save returned.
    return true;
}

PersonalStore::PersonalStore(QString cityDataDir)
    : m_path(QDir(cityDataDir).filePath(PersonalFileName))
{
}

PersonalData PersonalStore::read() const
{
    const IniText ini = IniText::load(m_path, nullptr);
    return {ini.value(QStringLiteral("Name")), ini.value(QStringLiteral("Phone")), ini.value(QStringLiteral("Mail")),
            ini.value(QStringLiteral("Other"))};
}

bool PersonalStore::write(const PersonalData &data) const
{
    bool damaged = false;
    IniText ini = IniText::load(m_path, &damaged);
    // A damaged file is rebuilt from the four fields alone.
    if (damaged)
        ini.keepOnly({});
    ini.setValue(QStringLiteral("Name"), data.name);
    ini.setValue(QStringLiteral("Phone"), data.phone);
    ini.setValue(QStringLiteral("Mail"), data.mail);
    ini.setValue(QStringLiteral("Other"), data.other);
    return ini.save(m_path);
}

} // namespace taxi
