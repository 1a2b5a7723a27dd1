#pragma once

#include <QString>

namespace taxi {

// An atomic save writes a temporary file beside its target ("NAME.dba.XXXXXX") and renames it
// over the target. A save killed between the two leaves that full copy behind. This removes such
// leftovers of the application's own files (".dba" and ".ini") from `dir` and returns how many
// were removed. Called at start-up, before anything is saved.
int RemoveSaveLeftovers(const QString &dir);

} // namespace taxi
