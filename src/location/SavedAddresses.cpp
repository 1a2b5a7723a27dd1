/*
 * Keeps the passenger's saved addresses as tagged records in two RecordTable files in the city
 * data directory, one for favourites and one for other addresses, and tracks which address is the
 * selected pickup address. An identifier encodes both the list and a 1-based row, so each read
 * reopens the file and rebuilds identifiers from row positions. Each change is written through a
 * RecordTable at once, and the write methods emit changed on success. Deletions and moves shift
 * the selected identifier so it keeps pointing at the same address.
 */
#include "location/SavedAddresses.h"

#include "core/FixedFormats.h"
#include "core/RecordTable.h"
#include "core/TextHelpers.h"
#include "core/Translate.h"
#include "location/Geocoders.h"

#include <QDir>

#include <algorithm>

namespace taxi::location {

namespace {

int rowOf(int id)
{
    // Turns an identifier back into its 1-based row: 105 gives 5 and 7 stays 7. Every caller first
    // rejects identifiers that are neither favourite nor other, including OtherAddressBase itself.
    return id > OtherAddressBase ? id - OtherAddressBase : id;
}

// The text of fields 1..6 with their tags, up to and including "[7]".
QString fieldsPrefix(const QString &record)
{
    // The prefix keeps the tags and values of fields 1..6 through "[7]", so contains() matches
    // another record only when those six fields are identical. For example,
    // "[1]Main[2]3[3][4][5][6][7]44.1[8]26.1[9]" gives "[1]Main[2]3[3][4][5][6][7]".
    const qsizetype tag = record.indexOf(QLatin1String("[7]"));
    return tag < 0 ? QString() : record.left(tag + 3);
}

} // namespace

QString AddressRecord(const PickupAddress &a, double lat, double lon)
{
    // Coordinates always get ten decimals, so the same point always produces the same record text.
    return u"[1]" + CleanAddressValue(a.street) + u"[2]" + CleanAddressValue(a.number) + u"[3]" +
           CleanAddressValue(a.block) + u"[4]" + CleanAddressValue(a.entrance) + u"[5]" +
           CleanAddressValue(a.landmark) + u"[6]" + CleanAddressValue(a.observations) + u"[7]" + FormatFixed(lat, 10) +
           u"[8]" + FormatFixed(lon, 10) + u"[9]";
}

SavedAddress SavedAddressFromRecord(int id, const QString &record)
{
    SavedAddress s;
    s.id = id;
    s.record = record;
    s.address.street = TagField(1, record);
    s.address.number = TagField(2, record);
    s.address.block = TagField(3, record);
    s.address.entrance = TagField(4, record);
    s.address.landmark = TagField(5, record);
    s.address.observations = TagField(6, record);
    s.lat = FloatOrDefault(TagField(7, record), NoCoordinate);
    s.lon = FloatOrDefault(TagField(8, record), NoCoordinate);
    // When either coordinate is unreadable or the pair is invalid, both are dropped. hasPoint is
    // then false, and nearest and isDuplicate skip the address.
    if (!IsValidPosition(s.lat, s.lon))
        s.lat = s.lon = NoCoordinate;
    return s;
}

QString SavedAddressText(const PickupAddress &a, int language)
{
    QString text = a.street;
    if (!a.number.isEmpty())
        text += GetTranslate(language, QStringLiteral(" Nr. "), QStringLiteral(" No. ")) + a.number;
    if (!a.block.isEmpty())
        text += QStringLiteral(" Bl. ") + a.block;
    if (!a.entrance.isEmpty())
        text += GetTranslate(language, QStringLiteral(" Sc. "), QStringLiteral(" En. ")) + a.entrance;
    if (!a.landmark.isEmpty())
        text += GetTranslate(language, QStringLiteral(" Reper: "), QStringLiteral(" Landmark: ")) + a.landmark;
    if (!a.observations.isEmpty())
        text += QStringLiteral(" OBS: ") + a.observations;
    return text;
}

SavedAddresses::SavedAddresses(QString cityDataDir, QObject *parent)
    : QObject(parent)
    , m_dir(std::move(cityDataDir))
{
}

QString SavedAddresses::favoritesPath() const
{
    return QDir(m_dir).filePath(QStringLiteral("AdreseFavorite.dba"));
}

QString SavedAddresses::othersPath() const
{
    return QDir(m_dir).filePath(QStringLiteral("AlteAdrese.dba"));
}

QList<SavedAddress> SavedAddresses::read(bool favorite) const
{
    const QStringList records = RecordTable(favorite ? favoritesPath() : othersPath()).records();
    QList<SavedAddress> list;
    for (qsizetype row = 0; row < records.size(); ++row)
        list << SavedAddressFromRecord(int(row + 1) + (favorite ? 0 : OtherAddressBase), records.at(row));
    return list;
}

QList<SavedAddress> SavedAddresses::favorites() const
{
    return read(true);
}

QList<SavedAddress> SavedAddresses::others() const
{
    return read(false);
}

std::optional<SavedAddress> SavedAddresses::find(int id) const
{
    if (!IsFavoriteId(id) && !IsOtherId(id))
        return std::nullopt;
    const RecordTable table(IsFavoriteId(id) ? favoritesPath() : othersPath());
    const int row = rowOf(id);
    // A row past the end of the file gives no address.
    if (row > table.count())
        return std::nullopt;
    return SavedAddressFromRecord(id, table.record(row));
}

std::optional<SavedAddress> SavedAddresses::nearest(double lat, double lon, double radius) const
{
    if (!IsValidPosition(lat, lon))
        return std::nullopt;
    std::optional<SavedAddress> best;
    // bound starts at the radius and shrinks with each closer match, so only a strictly smaller
    // distance replaces the best.
    double bound = radius;
    for (const QList<SavedAddress> &list : {favorites(), others()}) {
        for (const SavedAddress &s : list) {
            if (!s.hasPoint())
                continue;
            const double d = GeoDistance(lat, lon, s.lat, s.lon);
            if (d < bound) {
                bound = d;
                best = s;
            }
        }
    }
    return best;
}

bool SavedAddresses::isDuplicate(const QString &record) const
{
    const QString prefix = fieldsPrefix(record);
    const double lat = FloatOrDefault(TagField(7, record), NoCoordinate);
    const double lon = FloatOrDefault(TagField(8, record), NoCoordinate);
    // A record without a "[7]" tag, or without a valid point, is never called a duplicate, so it
    // still gets stored.
    if (prefix.isEmpty() || !IsValidPosition(lat, lon))
        return false;
    for (const QList<SavedAddress> &list : {others(), favorites()}) {
        for (const SavedAddress &s : list) {
            if (s.hasPoint() && s.record.contains(prefix) && GeoDistance(lat, lon, s.lat, s.lon) < DuplicateDistance)
                return true;
        }
    }
    return false;
}

SavedAddresses::Result SavedAddresses::add(bool favorite, const QString &record, int *id)
{
    RecordTable table(favorite ? favoritesPath() : othersPath());
    // The capacity check comes before the append, so a full list is left untouched.
    if (table.count() >= MaxSavedAddresses)
        return Result::Full;
    const int row = table.append(record);
    if (row <= 0)
        return Result::Failed;
    // The new identifier follows from the appended row: row 12 of the others file gives 112.
    // changed is emitted before select emits selectionChanged.
    const int newId = row + (favorite ? 0 : OtherAddressBase);
    if (id)
        *id = newId;
    Q_EMIT changed();
    select(newId, record);
    return Result::Done;
}

SavedAddresses::Result SavedAddresses::keepAddress(const QString &record)
{
    // A duplicate returns Done without writing, so the caller sees success whether or not a row
    // was added.
    if (isDuplicate(record))
        return Result::Done;
    RecordTable table(othersPath());
    if (table.count() >= MaxSavedAddresses)
        return Result::Full;
    if (table.append(record) <= 0)
        return Result::Failed;
    Q_EMIT changed();
    return Result::Done;
}

SavedAddresses::Result SavedAddresses::edit(int id, const QString &record)
{
    if (!IsFavoriteId(id) && !IsOtherId(id))
        return Result::Failed;
    RecordTable table(IsFavoriteId(id) ? favoritesPath() : othersPath());
    // An identifier past the end fails without writing. On success the edited address becomes the
    // selection, even when another address was selected before.
    if (rowOf(id) > table.count() || !table.replace(rowOf(id), record))
        return Result::Failed;
    Q_EMIT changed();
    select(id, record);
    return Result::Done;
}

SavedAddresses::Result SavedAddresses::removeRow(int id)
{
    if (!IsFavoriteId(id) && !IsOtherId(id))
        return Result::Failed;
    RecordTable table(IsFavoriteId(id) ? favoritesPath() : othersPath());
    const int row = rowOf(id);
    if (row > table.count())
        return Result::Failed;
    const QString record = table.record(row);
    if (!table.remove(row))
        return Result::Failed;
    // The selection goes when its record text contains the deleted record or when it is the
    // deleted identifier. Otherwise a higher selected identifier in the same list drops by one:
    // deleting 103 while 105 is selected leaves 104. removeRow itself emits no changed signal.
    if (m_selected && !record.isEmpty() && m_selectedRecord.contains(record))
        clearSelection();
    else if (m_selectedId == id)
        clearSelection();
    else if (m_selectedId > id && (IsFavoriteId(id) == IsFavoriteId(m_selectedId)))
        --m_selectedId; // the selected address moved up by one row
    return Result::Done;
}

SavedAddresses::Result SavedAddresses::remove(int id)
{
    const Result result = removeRow(id);
    if (result == Result::Done)
        Q_EMIT changed();
    return result;
}

SavedAddresses::Result SavedAddresses::removeAll(QList<int> ids)
{
    // Highest first: each deletion leaves the rows of the smaller identifiers where they are.
    std::sort(ids.begin(), ids.end(), std::greater<>());
    // Duplicates are dropped after sorting because a second delete of the same identifier would
    // hit the row that moved into its place. For example, with 3 and 5, deleting 5 first keeps 3
    // at row 3, while deleting 3 first would shift 5's address to row 4.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    Result result = Result::Done;
    bool any = false;
    for (const int id : std::as_const(ids)) {
        // One failure does not stop the rest. The result is Failed if any identifier failed, and
        // changed is emitted once if at least one row went.
        if (removeRow(id) == Result::Done)
            any = true;
        else
            result = Result::Failed;
    }
    if (any)
        Q_EMIT changed();
    return result;
}

SavedAddresses::Result SavedAddresses::move(int id)
{
    if (!IsFavoriteId(id) && !IsOtherId(id))
        return Result::Failed;
    const bool toFavorites = IsOtherId(id);
    RecordTable source(toFavorites ? othersPath() : favoritesPath());
    RecordTable target(toFavorites ? favoritesPath() : othersPath());
    const int row = rowOf(id);
    if (row > source.count())
        return Result::Failed;
    if (target.count() >= MaxSavedAddresses)
        return Result::Full;
    // The cell is taken as the file holds it and appended with appendEncoded, rather than as the
    // decoded record. An empty cell fails the move.
    const QString cell = source.cell(row);
    if (cell.isEmpty())
        return Result::Failed;
    // The copy first: a failure between the two steps keeps the address in both lists rather
    // than in none.
    if (target.appendEncoded(cell) <= 0)
        return Result::Failed;
    const bool wasSelected = m_selectedId == id;
    if (!source.remove(row)) {
        (void)target.remove(target.count());
        return Result::Failed;
    }
    // A moved selection is cleared rather than carried to its new identifier. A higher selected
    // identifier in the source list drops by one.
    if (wasSelected)
        clearSelection();
    else if (m_selectedId > id && (IsFavoriteId(id) == IsFavoriteId(m_selectedId)))
        --m_selectedId;
    Q_EMIT changed();
    return Result::Done;
}

void SavedAddresses::select(int id, const QString &record)
{
    m_selected = true;
    m_selectedId = id;
    m_selectedRecord = u"[0]" + QString::number(id) + record;
    Q_EMIT selectionChanged();
}

void SavedAddresses::clearSelection()
{
    // Returns without a signal when everything is already clear, so selectionChanged fires only on
    // a real change.
    if (!m_selected && m_selectedId == 0 && m_selectedRecord.isEmpty())
        return;
    m_selected = false;
    m_selectedId = 0;
    m_selectedRecord.clear();
    Q_EMIT selectionChanged();
}

void SavedAddresses::clearSelectedId()
{
    if (m_selectedId == 0)
        return;
    // m_selected and the record stay, so hasSelection remains true.
    m_selectedId = 0;
    Q_EMIT selectionChanged();
}

} // namespace taxi::location
