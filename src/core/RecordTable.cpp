#include "core/RecordTable.h"

#include "core/RecordCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

namespace taxi {

namespace {

constexpr int MaxCappedRemovals = 100;

bool IsBlank(QByteArrayView line)
{
    for (char c : line) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\v' && c != '\f')
            return false;
    }
    return true;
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

std::optional<QByteArrayList> RecordTable::load() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return QByteArrayList{};
    if (!info.isFile() || info.size() > MaxFileSize)
        return std::nullopt;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte past the limit: the file may have grown since it was measured.
    const QByteArray content = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || content.size() > MaxFileSize)
        return std::nullopt;

    // Rows are kept as the bytes of their line, so that a line that is not valid UTF-8 is
    // written back exactly as it was read.
    QByteArrayList rows;
    qsizetype start = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0)
            end = content.size();
        QByteArrayView line = QByteArrayView(content).sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!IsBlank(line))
            rows.append(line.toByteArray());
        start = end + 1;
    }
    return rows;
}

bool RecordTable::save(const QByteArrayList &rows) const
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    qsizetype size = 0;
    for (const QByteArray &row : rows)
        size += row.size() + 1;
    QByteArray content;
    content.reserve(size);
    for (const QByteArray &row : rows) {
        content += row;
        content += '\n';
    }
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int RecordTable::count() const
{
    const std::optional<QByteArrayList> rows = load();
    return rows ? int(rows->size()) : 0;
}

QString RecordTable::cell(int row) const
{
    const std::optional<QByteArrayList> rows = load();
    if (!rows || row < 1 || row > rows->size())
        return {};
    return QString::fromUtf8(rows->at(row - 1));
}

QString RecordTable::record(int row) const
{
    return DecodeRecordText(cell(row));
}

QStringList RecordTable::cells(bool *ok) const
{
    const std::optional<QByteArrayList> rows = load();
    if (ok)
        *ok = rows.has_value();
    QStringList result;
    if (!rows)
        return result;
    result.reserve(rows->size());
    for (const QByteArray &row : *rows)
        result.append(QString::fromUtf8(row));
    return result;
}

QStringList RecordTable::records() const
{
    const std::optional<QByteArrayList> rows = load();
    QStringList result;
    if (!rows)
        return result;
    const qsizetype shown = std::min<qsizetype>(rows->size(), Capacity);
    result.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i)
        result.append(DecodeRecordText(QString::fromUtf8(rows->at(i))));
    return result;
}

int RecordTable::append(const QString &record)
{
    std::optional<QByteArrayList> rows = load();
    if (!rows)
        return 0;
    for (int removed = 0; rows->size() > Capacity && removed < MaxCappedRemovals; ++removed)
        rows->removeLast();
    int row = 0;
    if (rows->size() >= Capacity) {
        (*rows)[Capacity - 1] = CellFor(record);
        row = Capacity;
    } else {
        rows->append(CellFor(record));
        row = int(rows->size());
    }
    return save(*rows) ? row : 0;
}

int RecordTable::appendRolling(const QString &record)
{
    std::optional<QByteArrayList> rows = load();
    if (!rows)
        return 0;
    if (rows->size() >= Capacity)
        rows->remove(0, rows->size() - (Capacity - 1));
    rows->append(CellFor(record));
    return save(*rows) ? int(rows->size()) : 0;
}

int RecordTable::appendEncoded(const QString &cell)
{
    std::optional<QByteArrayList> rows = load();
    if (!rows)
        return 0;
    QByteArray line = cell.toUtf8();
    // The container holds one row per line and skips blank lines: such a cell is stored in a
    // form that decodes to the same record.
    if (line.contains('\n') || line.contains('\r') || IsBlank(line))
        line = CellFor(DecodeRecordText(cell));
    rows->append(line);
    return save(*rows) ? int(rows->size()) : 0;
}

bool RecordTable::replace(int row, const QString &record)
{
    std::optional<QByteArrayList> rows = load();
    if (!rows || row < 1 || row > rows->size())
        return false;
    (*rows)[row - 1] = CellFor(record);
    return save(*rows);
}

bool RecordTable::remove(int row)
{
    std::optional<QByteArrayList> rows = load();
    if (!rows || row < 1 || row > rows->size())
        return false;
    rows->removeAt(row - 1);
    return save(*rows);
}

} // namespace taxi
