#pragma once

#include <QString>

// Single-record files: a UTF-8 byte-order mark, the record encoded by the record codec on one
// line, CR LF. The file is rewritten whole on every save.
namespace taxi {

// Files larger than this are not records of this application; reading one gives the empty text.
inline constexpr qint64 MaxRecordFileSize = qint64(16) * 1024 * 1024;

// Writes `sxData` as the single-record file at the full path `sxNume`, replacing any earlier file.
// The write is atomic: on any failure (missing folder, full disk, a folder at the path, a crash
// mid-save) the earlier file stays whole and false is returned. The folder is not created here.
bool SalvareFisier(const QString &sxNume, const QString &sxData);

// Reads the record stored at `sxNume`: the empty text when the file is missing, unreadable or too
// large. A leading byte-order mark is skipped, every line (split at CR LF, LF or CR) is joined
// followed by CR LF, and the result is passed through DecodeRecordText. Files written by hand
// (plain text, no byte-order mark) are read as they are.
[[nodiscard]] QString CitireFisier(const QString &sxNume);

} // namespace taxi
