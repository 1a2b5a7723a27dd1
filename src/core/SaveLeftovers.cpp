#include "core/SaveLeftovers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace taxi {

int RemoveSaveLeftovers(const QString &dir)
{
    // The temporary name is the target's name and six letters or digits.
    static const QRegularExpression leftover(QStringLiteral("^.+\\.(dba|ini)\\.[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (leftover.match(name).hasMatch() && QFile::remove(QDir(dir).filePath(name)))
            ++removed;
    }
    return removed;
}

} // namespace taxi
