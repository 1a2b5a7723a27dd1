#pragma once

#include <QString>

namespace taxi {

// An atomic save writes a temporary copy beside its target ("NAME.dba.taxi-saving-XXXXXX", see
// SaveFileAtomically) and renames it over the target. A save killed between the two leaves that
// copy behind. This removes such copies of the application's own files (".dba" and ".ini") from
// `dir` — nothing else: a file a person named like a backup ("Istoric.dba.backup") stays — and
// returns how many were removed. Called at start-up, before anything is saved.
int RemoveSaveLeftovers(const QString &dir);

} // namespace taxi
