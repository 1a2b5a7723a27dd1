/*
 * Keeps an ordered list of records in a text file, one line per row. Every public operation starts
 * from load, which reads the whole file through ReadWhole, skips a leading byte-order mark and
 * sorts each non-blank line into rows or damaged by IsRecordLine. Readers look only at rows, while
 * changing operations edit the row list and call save. Save writes the damaged lines into the
 * ".damaged" file before it writes the table, so when keeping them fails the table file is
 * untouched and still holds them. Only the path is held between calls.
 */
#include "core/RecordTable.h"

#include "core/AtomicSave.h"
#include "core/RecordCodec.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace taxi {

namespace {

// Bounds the trimming in append: a table of 200 rows loses 100 and still counts 100 rows, so row
// 50 is overwritten and 100 rows are saved.
constexpr int MaxCappedRemovals = 100;

// Line feeds never reach this test, as load splits lines at them; a line of only spaces or tabs is
// neither a row nor damage.
bool IsBlank(QByteArrayView line)
{
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f')
            return false;
    }
    return true;
}

// The whole file: empty when missing, no value when it cannot be read or exceeds `limit`.
std::optional<QByteArray> ReadWhole(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    // A missing file reads as empty content, so load gives an empty table and save starts a new
    // damaged file.
    if (!info.exists())
        return QByteArray();
    if (!info.isFile() || info.size() > limit)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit: the file may have grown since it was measured.
    QByteArray content = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError || content.size() > limit)
        return std::nullopt;
    return content;
}

QByteArray CellFor(const QString &record)
{
    return EncodeRecordLine(record).toUtf8();
}

} // namespace

RecordTable::RecordTable(QString path)
    : m_path(std::move(path))
{
}

QString RecordTable::damagedPath() const
{
    return m_path + QStringLiteral(".damaged");
}

namespace {

char16_t CodeAt(QByteArrayView text, qsizetype i)
{
    // Each byte is its own code unit, so the bytes of a multi-byte UTF-8 character never match a
    // bracket or a digit.
    return char16_t(uchar(text[i]));
}

char16_t CodeAt(const QString &text, qsizetype i)
{
    return text[i].unicode();
}

// Every record is a tagged-field text, and so starts with a tag: "[" digits "]".
template <typename Text> bool StartsWithTag(const Text &text)
{
    if (text.size() < 3 || CodeAt(text, 0) != u'[')
        return false;
    qsizetype i = 1;
    // Accepts 1 to 10 digits: "[12]x" stops at i = 3, where "]" is found; "[]" fails because no
    // digit was read, and "[1]" alone passes.
    while (i < text.size() && i <= 10 && CodeAt(text, i) >= u'0' && CodeAt(text, i) <= u'9')
        ++i;
    return i > 1 && i < text.size() && CodeAt(text, i) == u']';
}

} // namespace

bool RecordTable::IsRecordLine(QByteArrayView line)
{
    // The raw line is tried first, so rows written as plain tagged text need no decoding; a
    // damaged encoded line keeps its prefix after decoding and fails both tests.
    return StartsWithTag(line) || StartsWithTag(DecodeRecordText(QString::fromUtf8(line)));
}

std::optional<RecordTable::Rows> RecordTable::load() const
{
    const std::optional<QByteArray> content = ReadWhole(m_path, MaxFileSize);
    if (!content)
        return std::nullopt;

    // Rows are kept as the bytes of their line, so that a line kept aside is written exactly as
    // it was read.
    Rows table;
    qsizetype start = content->startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < content->size()) {
        qsizetype end = content->indexOf('\n', start);
        if (end < 0)
            end = content->size();
        QByteArrayView line = QByteArrayView(*content).sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!IsBlank(line))
            (IsRecordLine(line) ? table.rows : table.damaged).append(line.toByteArray());
        start = end + 1;
    }
    return table;
}

bool RecordTable::save(const Rows &table) const
{
    if (!table.damaged.isEmpty()) {
        // Appended to what earlier changes kept aside; that file is never cut, so a damaged
        // file too large to read is left as it is and this change waits.
        std::optional<QByteArray> kept = ReadWhole(damagedPath(), MaxFileSize);
        if (!kept)
            return false;
        if (!kept->isEmpty() && !kept->endsWith('\n'))
            kept->append('\n');
        for (const QByteArray &line : table.damaged) {
            kept->append(line);
            kept->append('\n');
        }
        if (!SaveFileAtomically(damagedPath(), *kept))
            return false;
    }
    qsizetype size = 0;
    for (const QByteArray &row : table.rows)
        size += row.size() + 1;
    QByteArray content;
    content.reserve(size);
    for (const QByteArray &row : table.rows) {
        content += row;
        content += '\n';
    }
    return SaveFileAtomically(m_path, content);
}

int RecordTable::count() const
{
    const std::optional<Rows> table = load();
    return table ? int(table->rows.size()) : 0;
}

QString RecordTable::cell(int row) const
{
    const std::optional<Rows> table = load();
    if (!table || row < 1 || row > table->rows.size())
        return {};
    return QString::fromUtf8(table->rows.at(row - 1));
}

QString RecordTable::record(int row) const
{
    return DecodeRecordText(cell(row));
}

QStringList RecordTable::cells(bool *ok) const
{
    const std::optional<Rows> table = load();
    // Lets a caller tell an unreadable file from an empty table, which count cannot.
    if (ok)
        *ok = table.has_value();
    QStringList result;
    if (!table)
        return result;
    result.reserve(table->rows.size());
    for (const QByteArray &row : table->rows)
        result.append(QString::fromUtf8(row));
    return result;
}

QStringList RecordTable::records() const
{
    const std::optional<Rows> table = load();
    QStringList result;
    if (!table)
        return result;
    // Rows beyond Capacity can exist, as appendEncoded does not trim, so only the first Capacity
    // rows are decoded.
    const qsizetype shown = std::min<qsizetype>(table->rows.size(), Capacity);
    result.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i)
        result.append(DecodeRecordText(QString::fromUtf8(table->rows.at(i))));
    return result;
}

int RecordTable::append(const QString &record)
{
    std::optional<Rows> table = load();
    if (!table || !StartsWithTag(record))
        return 0;
    for (int removed = 0; table->rows.size() > Capacity && removed < MaxCappedRemovals; ++removed)
        table->rows.removeLast();
    int row = 0;
    // With exactly 50 rows the record replaces row 50 and 50 is returned; with 30 rows it becomes
    // row 31.
    if (table->rows.size() >= Capacity) {
        table->rows[Capacity - 1] = CellFor(record);
        row = Capacity;
    } else {
        table->rows.append(CellFor(record));
        row = int(table->rows.size());
    }
    return save(*table) ? row : 0;
}

int RecordTable::appendRolling(const QString &record)
{
    std::optional<Rows> table = load();
    if (!table || !StartsWithTag(record))
        return 0;
    // Drops enough rows from the front to leave Capacity - 1: 50 rows lose 1 and 60 rows lose 11,
    // leaving 49 before the append.
    if (table->rows.size() >= Capacity)
        table->rows.remove(0, table->rows.size() - (Capacity - 1));
    table->rows.append(CellFor(record));
    return save(*table) ? int(table->rows.size()) : 0;
}

int RecordTable::appendEncoded(const QString &cell)
{
    std::optional<Rows> table = load();
    if (!table)
        return 0;
    QByteArray line = cell.toUtf8();
    // The container holds one row per line and skips blank lines: such a cell is stored in a
    // form that decodes to the same record.
    if (line.contains('\n') || line.contains('\r') || IsBlank(line))
        line = CellFor(DecodeRecordText(cell));
    // A cell that is not a record line is refused before anything is saved.
    if (!IsRecordLine(line))
        return 0;
    table->rows.append(line);
    return save(*table) ? int(table->rows.size()) : 0;
}

bool RecordTable::replace(int row, const QString &record)
{
    std::optional<Rows> table = load();
    if (!table || row < 1 || row > table->rows.size() || !StartsWithTag(record))
        return false;
    table->rows[row - 1] = CellFor(record);
    return save(*table);
}

bool RecordTable::remove(int row)
{
    std::optional<Rows> table = load();
    if (!table || row < 1 || row > table->rows.size())
        return false;
    table->rows.removeAt(row - 1);
    return save(*table);
}

} // namespace taxi
