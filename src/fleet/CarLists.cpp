/*
 * Reads and edits car-key lists stored as one "|key|key|" text per file; adding appends a key and
 * then removes it from the paired list.
 */
#include "fleet/CarLists.h"

#include "core/RecordFiles.h"

#include <QStringList>

namespace taxi::fleet {

bool CarListContains(const QString &path, const QString &key)
{
    if (key.isEmpty())
        return false;
    // The surrounding "|" signs match whole keys only, so "NUVO,1" is not found in "|NUVO,12|".
    return CitireFisier(path).contains(u'|' + key + u'|');
}

bool CarListSet(const QString &path, const QString &otherPath, const QString &key, bool add)
{
    if (key.isEmpty())
        return false;
    QString list = CitireFisier(path);
    if (add) {
        if (list.isEmpty())
            list = QStringLiteral("|");
        if (list.contains(u'|' + key + u'|'))
            return true;
        if (!SalvareFisier(path, list + key + u'|'))
            return false;
        return CarListSet(otherPath, QString(), key, false) || otherPath.isEmpty();
    }
    if (path.isEmpty())
        return true;
    QString rebuilt;
    for (const QString &entry : list.split(u'|')) {
        const QString e = entry.trimmed();
        if (!e.isEmpty() && e != key)
            rebuilt += e + u'|';
    }
    // "|A|B|" without A splits to "", A, B, "" and rebuilds as "|B|"; removing the last key saves
    // an empty text.
    if (!rebuilt.isEmpty())
        rebuilt.prepend(u'|');
    return SalvareFisier(path, rebuilt);
}

} // namespace taxi::fleet
