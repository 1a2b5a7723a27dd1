/*
 * Reads and edits the stored lists of history and message records, plus a mark file that ties one
 * history row to the order under way. RecordList keeps only a path and opens a fresh RecordTable
 * for each call, so nothing is cached; rows count from 1. HistoryStore and MessageStore format
 * each row for display. The mark beside the history holds the order key and moment of the row
 * appended for the current order. This lets appendForOrder skip a second row, and lets the row
 * lookup and rewrites find it until forgetOrder empties the key.
 */
#include "orders/RecordLists.h"

#include "core/RecordFiles.h"
#include "core/RecordTable.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace taxi::orders {

RecordList::RecordList(QString path)
    : m_path(std::move(path))
{
}

int RecordList::count() const
{
    return RecordTable(m_path).count();
}

QString RecordList::record(int row) const
{
    return RecordTable(m_path).record(row);
}

int RecordList::append(const QString &record) const
{
    return RecordTable(m_path).appendRolling(record);
}

bool RecordList::remove(int row) const
{
    // Row 0 and negative rows are refused without touching the table.
    return row > 0 && RecordTable(m_path).remove(row);
}

int RecordList::removeRows(QList<int> rows) const
{
    // Deleting from the highest row down keeps the lower numbers still valid, and duplicates go so
    // that no row is removed twice: {2,5,2} becomes 5 then 2. The result counts only removals that
    // succeeded.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    int removed = 0;
    for (int row : rows)
        removed += remove(row) ? 1 : 0;
    return removed;
}

bool RecordList::clear() const
{
    RecordTable table(m_path);
    bool ok = true;
    // Deletes from the last row backwards and stops at the first failure, leaving `ok` false.
    for (int row = table.count(); row > 0 && ok; --row)
        ok = table.remove(row);
    // A list with no file at the path gets an empty file, and the result then depends only on
    // whether it opened.
    if (!QFile::exists(m_path)) {
        QFile file(m_path);
        ok = file.open(QIODevice::WriteOnly);
    }
    return ok;
}

QList<ListEntry> RecordList::entries(int language) const
{
    const QStringList records = RecordTable(m_path).records();
    QList<ListEntry> list;
    list.reserve(records.size());
    // Newest first: with three records the entries are rows 3, 2, 1, each paired with its store's
    // entryText.
    for (int row = int(records.size()); row >= 1; --row)
        list.append({row, entryText(records.at(row - 1), language)});
    return list;
}

QList<int> RenumberAfterDelete(const QList<int> &rows, int deleted)
{
    QList<int> out;
    for (int row : rows) {
        // The deleted row drops out and every higher row shifts down one, so {1,3,5} after
        // deleting 3 becomes {1,4}.
        if (row == deleted)
            continue;
        out.append(row > deleted ? row - 1 : row);
    }
    return out;
}

// --- History

QString HistoryStore::AddressLine(const QString &r, int language)
{
    QString line;
    // Empty fields vanish with their prefix. Each present field is followed by a blank, so the
    // line keeps a trailing space.
    const auto part = [&line](const QString &prefix, const QString &value) {
        if (!value.isEmpty())
            line += prefix + value + u' ';
    };
    part(QString(), TagField(103, r));
    part(GetTranslate(language, texts::NumberPrefix), TagField(104, r));
    part(QStringLiteral("Bl. "), TagField(105, r));
    part(GetTranslate(language, texts::EntrancePrefix), TagField(106, r));
    part(GetTranslate(language, texts::LandmarkPrefix), TagField(107, r));
    part(QStringLiteral("OBS: "), TagField(108, r));
    return line;
}

QString HistoryStore::OutcomeText(HistoryOutcome outcome, int language)
{
    switch (outcome) {
    case HistoryOutcome::None:
        break;
    case HistoryOutcome::UnderWay:
        return GetTranslate(language, texts::OutcomeUnderWay);
    case HistoryOutcome::Finished:
        return GetTranslate(language, texts::OutcomeFinished);
    case HistoryOutcome::CancelledByPassenger:
        return GetTranslate(language, texts::OutcomeCancelledByPassenger);
    case HistoryOutcome::EndedByDispatch:
        return GetTranslate(language, texts::OutcomeEndedByDispatch);
    }
    return {};
}

QString HistoryStore::entryText(const QString &record, int language) const
{
    if (record.isEmpty())
        return {};
    QString text =
        TagField(101, record) + u" (TAXI " + TagField(102, record) + u")\r\n" + AddressLine(record, language);
    // A row with no outcome (None) gets no third line.
    if (const QString outcome = OutcomeText(HistoryOutcomeOf(record), language); !outcome.isEmpty())
        text += u"\r\n" + outcome;
    return text;
}

QString HistoryStore::CarKeyOf(const QString &record)
{
    // [102] holds "sign-short" and splits at its first dash, so "12-ABC" gives "ABC,12". A missing
    // dash or an empty side gives an empty key.
    const QString car = TagField(102, record);
    const int dash = int(car.indexOf(u'-'));
    if (dash < 0)
        return {};
    const QString sign = car.left(dash).trimmed();
    const QString brand = car.mid(dash + 1).trimmed();
    if (sign.isEmpty() || brand.isEmpty())
        return {};
    return brand + u',' + sign;
}

// --- Messages

QString MessageStore::Direction(const QString &kind, const QString &car, int language)
{
    // Only the driver directions name the car; an unknown kind gives an empty text.
    if (kind == u"1")
        return u"-> " + GetTranslate(language, texts::DirectionToDriver) + u" (" + car + u')';
    if (kind == u"2")
        return u"-> " + GetTranslate(language, texts::DirectionToDispatch);
    if (kind == u"3")
        return u"<- " + GetTranslate(language, texts::DirectionFromDriver) + u" (" + car + u')';
    if (kind == u"4")
        return u"<- " + GetTranslate(language, texts::DirectionFromDispatch);
    return {};
}

QString MessageStore::entryText(const QString &record, int language) const
{
    if (record.isEmpty())
        return {};
    // The moment and direction go on the first line and the message text on the second.
    return TagField(102, record) + u' ' + Direction(TagField(101, record), TagField(104, record), language) + u"\r\n" +
           TagField(103, record);
}

QString HistoryStore::orderMarkPath() const
{
    return QFileInfo(path()).dir().filePath(QStringLiteral("IstoricComanda.dba"));
}

int HistoryStore::appendForOrder(const QString &orderKey, const QString &record) const
{
    const QString mark = orderMarkPath();
    // The same non-empty key already in the mark means this order has a row, so 0 is returned and
    // nothing is appended. An empty key never blocks an append.
    if (!orderKey.isEmpty() && TagField(1, CitireFisier(mark)) == orderKey)
        return 0;
    const int row = append(record);
    // Remembered only once the row is in: a failed append is tried again at the next chance.
    if (row > 0)
        (void)SalvareFisier(mark, u"[1]" + orderKey + u"[2]" + TagField(101, record) + u"[3]");
    return row;
}

int HistoryStore::orderRow(QString *found) const
{
    const QString mark = CitireFisier(orderMarkPath());
    const QString orderKey = TagField(1, mark);
    if (orderKey.isEmpty())
        return 0;
    // A mark written before the moment was kept ("[1]key[2]") matches on the pickup point alone.
    const QString moment = TagField(2, mark);
    const QStringList records = RecordTable(path()).records();
    // Searches from the newest row. The key is compared with the row's "[109],[110]" coordinate
    // text, and the stored moment, when present, must equal [101].
    for (int row = int(records.size()); row >= 1; --row) {
        const QString &r = records.at(row - 1);
        if (TagField(109, r) + u',' + TagField(110, r) == orderKey &&
            (moment.isEmpty() || TagField(101, r) == moment)) {
            if (found)
                *found = r;
            return row;
        }
    }
    return 0;
}

int HistoryStore::changeOrderRow(const std::function<QString(const QString &)> &change) const
{
    QString before;
    const int row = orderRow(&before);
    if (row <= 0)
        return 0;
    const QString after = change(before);
    // An empty old record, or a change that leaves it as it was, writes nothing and returns 0.
    if (before.isEmpty() || after == before)
        return 0;
    return RecordTable(path()).replace(row, after) ? row : 0;
}

int HistoryStore::setOrderCar(const QString &car, const QString &shortName) const
{
    return changeOrderRow([&](const QString &r) { return WithHistoryCar(r, car, shortName); });
}

int HistoryStore::setOrderOutcome(HistoryOutcome outcome) const
{
    return changeOrderRow([outcome](const QString &r) { return WithHistoryOutcome(r, outcome); });
}

void HistoryStore::forgetOrder() const
{
    const QString mark = orderMarkPath();
    // Writes an empty key so that later lookups return 0 and appendForOrder no longer blocks. A
    // missing mark file is not created.
    if (QFile::exists(mark))
        (void)SalvareFisier(mark, QStringLiteral("[1][2]"));
}

} // namespace taxi::orders
