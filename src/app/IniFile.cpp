/*
 * Turns UTF-8 bytes into an ordered list of section/key/value entries and a list of line-numbered
 * problems, in one pass over the lines. The current section carries from each header to the key
 * lines after it. Double-quoted values go through readQuoted, and other values run to the end of
 * the line. A bad line is recorded and skipped, and parsing goes on.
 */
#include "app/IniFile.h"

#include <QStringDecoder>

namespace taxi {

namespace {

// Reads a double-quoted value starting at text[0] == '"'. Returns false when the closing
// quote is missing or something other than a comment follows it.
bool readQuoted(const QString &text, QString &value)
{
    value.clear();
    qsizetype i = 1;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size() && (text.at(i + 1) == u'"' || text.at(i + 1) == u'\\')) {
            value += text.at(++i);
        } else if (c == u'"') {
            break;
        } else {
            value += c;
        }
    }
    if (i >= text.size())
        return false;
    // Example: `"a \"b\"" ; note` gives value a "b" with rest "; note", which is accepted, while
    // `"x" y` is rejected.
    const QString rest = text.mid(i + 1).trimmed();
    return rest.isEmpty() || rest.startsWith(u';') || rest.startsWith(u'#');
}

} // namespace

IniFile IniFile::parse(const QByteArray &utf8)
{
    IniFile ini;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(utf8);
    if (decoder.hasError())
        ini.m_problems.append({0, QStringLiteral("the file is not valid UTF-8")});
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    QString section;
    // Splitting on '\n' alone also serves CRLF files, because trimmed() below strips the trailing
    // '\r'.
    const QStringList lines = text.split(u'\n');
    for (int index = 0; index < lines.size(); ++index) {
        const int lineNumber = index + 1;
        const QString line = lines.at(index).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0) {
                ini.m_problems.append({lineNumber, QStringLiteral("unterminated section header")});
                section = QString(); // keys that follow belong to no known section
                continue;
            }
            // "[Main] extra" gives section "Main"; whatever follows "]" is ignored.
            section = line.mid(1, close - 1).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // 0 means the line starts with "=" and so has an empty key; -1 means it has no "=". Both
        // are reported.
        if (equals <= 0) {
            ini.m_problems.append({lineNumber, QStringLiteral("expected key=value")});
            continue;
        }
        Entry entry;
        entry.section = section;
        entry.key = line.left(equals).trimmed();
        entry.line = lineNumber;
        const QString raw = line.mid(equals + 1).trimmed();
        if (raw.startsWith(u'"')) {
            if (!readQuoted(raw, entry.value)) {
                ini.m_problems.append({lineNumber, QStringLiteral("unterminated quoted value of key ") + entry.key});
                // The whole entry is dropped, not kept with a partial value.
                continue;
            }
        } else {
            entry.value = raw;
        }
        ini.m_entries.append(entry);
    }
    return ini;
}

} // namespace taxi
