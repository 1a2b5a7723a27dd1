#pragma once

#include <QList>
#include <QString>

namespace taxi {

// A strict, forgiving reader of hand-written INI files.
//
// Unlike QSettings it never splits a value at "," nor cuts it at ";": an unquoted value runs
// to the end of its line, and a value in double quotes is taken whole (\" and \\ escape a
// quote and a backslash). Lines starting with ";" or "#" are comments. Whatever cannot be
// read is reported by line number and skipped; the rest of the file is still read.
class IniFile
{
public:
    struct Entry {
        QString section;
        QString key;
        QString value;
        int line = 0;
    };
    struct Problem {
        int line = 0;
        QString message;
    };

    // Parses UTF-8 text (a leading byte-order mark is skipped).
    static IniFile parse(const QByteArray &utf8);

    [[nodiscard]] const QList<Entry> &entries() const { return m_entries; }
    [[nodiscard]] const QList<Problem> &problems() const { return m_problems; }

private:
    QList<Entry> m_entries;
    QList<Problem> m_problems;
};

} // namespace taxi
