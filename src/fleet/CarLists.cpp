#include "fleet/CarLists.h"

#include "core/RecordFiles.h"

#include <QDir>

#include <algorithm>

namespace taxi::fleet {

const QString CarLists::FavoritesFile = QStringLiteral("MasiniFavorite.dba");
const QString CarLists::BlockedFile = QStringLiteral("MasiniBlocate.dba");

bool IsStorableCarKey(const QString &key)
{
    if (key.isEmpty() || key.size() > MaxCarKeyLength)
        return false;
    const qsizetype comma = key.indexOf(u',');
    if (comma <= 0 || key.left(comma).trimmed().isEmpty() || key.mid(comma + 1).trimmed().isEmpty())
        return false;
    return std::none_of(key.begin(), key.end(),
                        [](QChar c) { return c == u'|' || c.category() == QChar::Other_Control; });
}

QStringList ParseCarListText(const QString &text)
{
    QStringList keys;
    qsizetype start = 0;
    while (start < text.size() && keys.size() < MaxListedCars) {
        qsizetype end = text.indexOf(u'|', start);
        if (end < 0)
            end = text.size();
        const QString entry = text.mid(start, end - start).trimmed();
        if (IsStorableCarKey(entry) && !keys.contains(entry))
            keys.append(entry);
        start = end + 1;
    }
    return keys;
}

QString CarListText(const QStringList &keys)
{
    if (keys.isEmpty())
        return {};
    return u'|' + keys.join(u'|') + u'|';
}

QString SortListText(const QString &text)
{
    QStringList keys = ParseCarListText(text);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return CarListText(keys);
}

CarLists::CarLists(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
    reload();
}

QString CarLists::path(Kind kind) const
{
    return QDir(m_folder).filePath(kind == Favorites ? FavoritesFile : BlockedFile);
}

void CarLists::reload()
{
    for (Kind kind : {Favorites, Blocked})
        m_keys[kind] = ParseCarListText(CitireFisier(path(kind)));
    Q_EMIT changed();
}

bool CarLists::save(Kind kind, const QStringList &keys)
{
    if (!SalvareFisier(path(kind), CarListText(keys)))
        return false;
    m_keys[kind] = keys;
    return true;
}

bool CarLists::setMember(Kind kind, const QString &key, bool on)
{
    const QString k = key.trimmed();
    if (!on)
        return removeAll(kind, {k});
    if (!IsStorableCarKey(k))
        return false;
    if (m_keys[kind].contains(k))
        return true;
    if (m_keys[kind].size() >= MaxListedCars)
        return false;
    QStringList keys = m_keys[kind];
    keys.append(k);
    if (!save(kind, keys))
        return false;
    const Kind other = kind == Favorites ? Blocked : Favorites;
    if (m_keys[other].contains(k)) {
        QStringList rest = m_keys[other];
        rest.removeAll(k);
        (void)save(other, rest);
    }
    Q_EMIT changed();
    return true;
}

bool CarLists::removeAll(Kind kind, const QStringList &keys)
{
    QStringList rest = m_keys[kind];
    for (const QString &key : keys)
        rest.removeAll(key.trimmed());
    // Saved also when nothing was removed, so that a damaged file is replaced by its clean form.
    if (!save(kind, rest))
        return false;
    Q_EMIT changed();
    return true;
}

} // namespace taxi::fleet
