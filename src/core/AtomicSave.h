#pragma once

#include <QByteArrayView>
#include <QString>

namespace taxi {

// How hard a save insists that its bytes reached the disk before it replaces the earlier file.
enum class SaveDurability {
    Synced, // the new file is synced before the rename and the folder after it (records, settings)
    Cached, // no sync: the content may be rebuilt at any time (map tiles, sounds)
};

// Writes `content` as the file at `path`, replacing any earlier file only once every byte was
// written, flushed and (Synced) synced: on any failure — a missing folder, a folder at the path,
// a full disk, a write or sync error — the earlier file stays whole, the temporary copy is
// removed, false is returned and `error` (when given) names what failed. A symbolic link at
// `path` is followed, so the file it points to is replaced. The folder is not created here.
//
// The temporary copy is written beside the target as "NAME" + SaveTemporaryInfix + six letters
// or digits; a kill between its creation and the rename leaves it behind, and
// RemoveSaveLeftovers removes it at the next start.
bool SaveFileAtomically(const QString &path, QByteArrayView content, SaveDurability durability = SaveDurability::Synced,
                        QString *error = nullptr);

inline constexpr QStringView SaveTemporaryInfix = u".taxi-saving-";

} // namespace taxi
