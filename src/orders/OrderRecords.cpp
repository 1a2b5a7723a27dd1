/*
 * Builds and rewrites the tagged text records the order service stores: history rows, messages and
 * scheduled orders. Every builder ends in tagged(), which numbers consecutive values from a
 * starting tag and closes with one tag more, so the fields read back through TagField. History
 * rows pass through historyText, which pins the first ten fields to [101]..[110] and adds [111]
 * only for a known outcome. The With… rewrites read those ten fields back, change one thing and
 * rebuild, carrying the car or outcome across.
 */
#include "orders/OrderRecords.h"

#include "core/FixedFormats.h"
#include "core/TextHelpers.h"

namespace taxi::orders {

namespace {

// Numbers the values from `first` upward and appends one closing tag past the last, so {"a","b"}
// from 101 gives "[101]a[102]b[103]". Each value passes through msg::SafeValue first, and an empty
// list yields just "[first]".
QString tagged(int first, const QStringList &values)
{
    QString text;
    int n = first;
    for (const QString &v : values)
        text += u'[' + QString::number(n++) + u']' + msg::SafeValue(v);
    text += u'[' + QString::number(n) + u']';
    return text;
}

constexpr int FirstHistoryField = 101;
constexpr int OutcomeField = 111;

// Maps None to an empty string, which historyText never writes.
QString outcomeCode(HistoryOutcome outcome)
{
    switch (outcome) {
    case HistoryOutcome::None:
        break;
    case HistoryOutcome::UnderWay:
        return QStringLiteral("1");
    case HistoryOutcome::Finished:
        return QStringLiteral("2");
    case HistoryOutcome::CancelledByPassenger:
        return QStringLiteral("3");
    case HistoryOutcome::EndedByDispatch:
        return QStringLiteral("4");
    }
    return {};
}

// [101] … [110] with [111] when there is an outcome: an older reader stops at [110] either way.
QString historyText(QStringList fields, HistoryOutcome outcome)
{
    // resize pads missing fields with empty strings or drops extras, so exactly ten values fill
    // [101]..[110]. A known outcome lands at [111] with the closing tag [112]; without one the
    // closing tag is [111].
    fields.resize(OutcomeField - FirstHistoryField);
    if (outcome != HistoryOutcome::None)
        fields << outcomeCode(outcome);
    return tagged(FirstHistoryField, fields);
}

QStringList historyFields(const QString &record)
{
    QStringList fields;
    for (int n = FirstHistoryField; n < OutcomeField; ++n)
        fields << TagField(n, record);
    return fields;
}

} // namespace

QString HistoryRecord(const QDateTime &when, const QString &car, const QString &shortName, const OrderAddress &a,
                      double lat, double lon, HistoryOutcome outcome)
{
    return historyText({FormatDateTime(when), car + u'-' + shortName, a.street, a.number, a.block, a.entrance,
                        a.landmark, a.observations, FormatFixed(lat, 8), FormatFixed(lon, 8)},
                       outcome);
}

HistoryOutcome HistoryOutcomeOf(const QString &record)
{
    const QString code = TagField(OutcomeField, record);
    // None is left out of the loop because its code is empty, so an absent, empty or unrecognised
    // [111] value falls through to None.
    for (HistoryOutcome o : {HistoryOutcome::UnderWay, HistoryOutcome::Finished, HistoryOutcome::CancelledByPassenger,
                             HistoryOutcome::EndedByDispatch}) {
        if (code == outcomeCode(o))
            return o;
    }
    return HistoryOutcome::None;
}

QString WithHistoryCar(const QString &record, const QString &car, const QString &shortName)
{
    QStringList fields = historyFields(record);
    // Index 1 is [102]. The outcome is read from the old record and written back, since
    // historyFields stops at [110].
    fields[1] = car + u'-' + shortName;
    return historyText(fields, HistoryOutcomeOf(record));
}

QString WithHistoryOutcome(const QString &record, HistoryOutcome outcome)
{
    // Passing None writes no [111] value, giving the older form of the record.
    return historyText(historyFields(record), outcome);
}

QString MessageRecord(int kind, const QDateTime &when, const QString &text, const QString &car)
{
    return tagged(101, {QString::number(kind), FormatDateTime(when), text, car});
}

QString ScheduleRecord(const msg::OrderFields &order, const QDateTime &made, int hour, int minute)
{
    QStringList values;
    for (int n = 1; n <= 22; ++n)
        values << order.field(n);
    // After body fields [1]..[22] come the moment [23] and the zero-padded hour [24] and minute
    // [25] (7 → "07"); tagged closes with [26].
    values << FormatDateTime(made) << QString::number(hour).rightJustified(2, u'0')
           << QString::number(minute).rightJustified(2, u'0');
    return tagged(1, values);
}

QString EmptyScheduleRecord()
{
    QString text;
    // Tags [1]..[26] with no values, the same tags as a ScheduleRecord whose fields are all empty.
    for (int n = 1; n <= 26; ++n)
        text += u'[' + QString::number(n) + u']';
    return text;
}

} // namespace taxi::orders
