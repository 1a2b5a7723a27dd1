/*
 * Deletes from `dir`, hidden files included, each file whose whole name is a .dba or .ini name
 * followed by the save infix and six letters or digits, counting only removals that succeed.
 */
#include "core/SaveLeftovers.h"

#include "core/AtomicSave.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace taxi {

int RemoveSaveLeftovers(const QString &dir)
{
    static const QRegularExpression leftover(
        u"^.+\\.(dba|ini)" + QRegularExpression::escape(SaveTemporaryInfix.toString()) + u"[A-Za-z0-9]{6}$");
    int removed = 0;
    const QDir folder(dir);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (leftover.match(name).hasMatch() && QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace taxi
