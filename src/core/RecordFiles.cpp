/*
 * Stores one record per file and reads it back. Saving encodes the record to a single line with
 * EncodeRecordLine, frames it with a UTF-8 byte-order mark and CR LF, and hands the bytes to
 * SaveFileAtomically. Reading bounds the size, drops the mark, rebuilds the lines ending each with
 * CR LF, and decodes the result with DecodeRecordText.
 */
#include "core/RecordFiles.h"

#include "core/AtomicSave.h"
#include "core/RecordCodec.h"

#include <QFile>
#include <QFileInfo>

namespace taxi {

namespace {

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

} // namespace

bool SalvareFisier(const QString &sxNume, const QString &sxData)
{
    const QByteArray content = QByteArray(Utf8Bom) + EncodeRecordLine(sxData).toUtf8() + "\r\n";
    return SaveFileAtomically(sxNume, content);
}

QString CitireFisier(const QString &sxNume)
{
    const QFileInfo info(sxNume);
    if (!info.exists() || !info.isFile() || info.size() > MaxRecordFileSize)
        return {};
    QFile file(sxNume);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read one byte past the limit: the file may have grown since it was measured.
    QByteArray bytes = file.read(MaxRecordFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > MaxRecordFileSize)
        return {};
    if (bytes.startsWith(Utf8Bom))
        bytes.remove(0, 3);

    const QString content = QString::fromUtf8(bytes);
    QString joined;
    joined.reserve(content.size() + 2);
    qsizetype lineStart = 0;
    const qsizetype n = content.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = content[i];
        if (c != u'\r' && c != u'\n')
            continue;
        joined += QStringView(content).mid(lineStart, i - lineStart);
        joined += u"\r\n";
        // CR LF counts as one break: skipping its LF keeps it from adding an empty line, so
        // "a\r\nb" becomes "a\r\nb\r\n" while "a\n\nb" keeps its empty line.
        if (c == u'\r' && i + 1 < n && content[i + 1] == u'\n')
            ++i;
        lineStart = i + 1;
    }
    // A last line without its line break is still a line.
    if (lineStart < n) {
        joined += QStringView(content).mid(lineStart);
        joined += u"\r\n";
    }
    return DecodeRecordText(joined);
}

} // namespace taxi
