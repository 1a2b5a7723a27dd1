#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>

namespace taxi {

// A table file: an ordered list of records, one encoded record per line of a UTF-8 text file
// (rows numbered from 1 in file order). Every operation loads the file, acts and, when it
// changes rows, saves the whole table atomically; nothing is held open or cached in between.
//
// A file that exists but cannot be read (no permission, a folder at the path, larger than
// MaxFileSize) makes every operation a no-op: it is never overwritten, since that would lose the
// records it holds. A line that does not decode to a record (damage, stray bytes) is not a row:
// it is neither counted nor read, and the first change of the table moves such lines, byte for
// byte, to the end of the file beside it, "NAME.damaged", before the table is saved without
// them — so good rows are never pushed out by damage, and the damage is kept for a person to
// look at. A change whose damaged lines cannot be kept aside is not made, and a record that is no
// tagged-field text ("[1]…") is refused: it would not be a row.
class RecordTable
{
public:
    // Rows a capped append keeps; readers show at most this many.
    static constexpr int Capacity = 50;
    // Larger files are treated as unreadable.
    static constexpr qint64 MaxFileSize = qint64(64) * 1024 * 1024;

    explicit RecordTable(QString path);

    [[nodiscard]] const QString &path() const { return m_path; }

    // Number of rows; 0 when the file is missing or unreadable.
    [[nodiscard]] int count() const;
    // The encoded cell of row `row` (1-based); empty when out of range or unreadable.
    [[nodiscard]] QString cell(int row) const;
    // The decoded record of row `row`; empty when out of range or unreadable.
    [[nodiscard]] QString record(int row) const;
    // Every encoded cell in row order. `ok` is set to false when the file exists but cannot be read.
    [[nodiscard]] QStringList cells(bool *ok = nullptr) const;
    // Rows 1 .. min(count, Capacity), decoded, for display.
    [[nodiscard]] QStringList records() const;

    // Capped append: drops rows beyond Capacity (at most 100 per call), then writes the record
    // into row Capacity when the table is full, else as a new last row. A full table therefore
    // keeps rows 1..49 and lets every new record overwrite row 50. Returns the row written, or 0
    // when nothing could be written.
    int append(const QString &record);
    // Rolling append: when the table already holds Capacity rows or more, the oldest rows
    // (row 1 first) are dropped so that it holds Capacity rows once the record is added at the
    // end. Returns the new row's number, or 0 when nothing could be written.
    int appendRolling(const QString &record);
    // Uncapped append of an already encoded cell as a new last row. A cell that would not stay
    // one row (a line break, or blank) is decoded and encoded again. Returns the row number or 0.
    int appendEncoded(const QString &cell);
    // Replaces the cell of row `row` with the newly encoded record.
    bool replace(int row, const QString &record);
    // Deletes row `row`; the following rows move up by one.
    bool remove(int row);

    // Where damaged lines are kept: the table's path + ".damaged".
    [[nodiscard]] QString damagedPath() const;

    // True when `line` decodes to a record of this application (a tagged-field text).
    [[nodiscard]] static bool IsRecordLine(QByteArrayView line);

private:
    struct Rows {
        QByteArrayList rows;    // lines that decode to records, in file order
        QByteArrayList damaged; // the other non-blank lines, in file order
    };
    // Missing file: no rows. Unreadable file: no value.
    [[nodiscard]] std::optional<Rows> load() const;
    // Keeps the damaged lines aside, then writes the rows.
    [[nodiscard]] bool save(const Rows &table) const;

    QString m_path;
};

} // namespace taxi
