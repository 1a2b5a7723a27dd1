/*
 * Decides from the single scheduled-order record whether an order is due at a given moment.
 * ScheduleTarget builds the due moment from the record's fields; peek classifies a time against it
 * without writing, and check also empties the file on Due, Expired and NoPlace, so a due record is
 * handed out once. The phrase and title pick today or tomorrow by comparing HH:MM times as text.
 */
#include "orders/Scheduler.h"

#include "core/FixedFormats.h"
#include "core/RecordFiles.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"
#include "orders/OrderComposer.h"
#include "orders/OrderRecords.h"

namespace taxi::orders {

namespace {

QString two(int v)
{
    return QString::number(v).rightJustified(2, u'0');
}

QString hhmm(const QTime &t)
{
    return FormatTime(t).left(5);
}

} // namespace

QString SchedulePhrase(int language, int hour, int minute, const QTime &now)
{
    // Zero-padding keeps the text comparison in clock order: hour 9, minute 5 gives "09:05", and a
    // now of 14:30 compares greater, so the phrase says tomorrow.
    const QString at = two(hour) + u':' + two(minute);
    if (hhmm(now) > at)
        return GetTranslate(language, u"mâine la ora " + at, u"for tomorrow at " + at);
    return GetTranslate(language, u"astăzi la ora " + at, u"for today at " + at);
}

std::optional<QDateTime> ScheduleTarget(const QString &record)
{
    const QString made = TagField(23, record);
    const int year = IntOrDefault(made.mid(0, 4), 0);
    const int month = IntOrDefault(made.mid(5, 2), 0);
    const int day = IntOrDefault(made.mid(8, 2), 0);
    if (year <= 0 || month <= 0 || day <= 0)
        return std::nullopt;
    const QString chosen = TagField(24, record) + u':' + TagField(25, record);
    const QDate date(year, month, day);
    const QTime time = QTime::fromString(chosen + QStringLiteral(":00"), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime target(date, time);
    // A chosen time earlier than the time text at positions 11–15 of field 23 means the next day:
    // a record made at 22:10 for 06:30 gives 06:30 of the following date.
    if (made.mid(11, 5) > chosen)
        target = target.addDays(1);
    return target;
}

QString ScheduleTitle(int language, const QString &record, const QTime &now)
{
    const QString chosen = TagField(24, record) + u':' + TagField(25, record);
    const TextPair &lead = hhmm(now) > chosen ? texts::OrderForTomorrow : texts::OrderForToday;
    return GetTranslate(language, lead) + QStringLiteral("\r\n") +
           AddressProgram(language, AddressFromRecord(record, 2));
}

Scheduler::Scheduler(QString path)
    : m_path(std::move(path))
{
}

QString Scheduler::record() const
{
    return CitireFisier(m_path);
}

bool Scheduler::exists() const
{
    return !TagField(1, record()).isEmpty();
}

bool Scheduler::save(const QString &record) const
{
    return SalvareFisier(m_path, record);
}

bool Scheduler::cancel() const
{
    return save(EmptyScheduleRecord());
}

ScheduleCheck Scheduler::peek(const QDateTime &now, QString *due) const
{
    const QString rec = record();
    if (TagField(1, rec).isEmpty())
        return ScheduleCheck::None;
    const std::optional<QDateTime> target = ScheduleTarget(rec);
    if (!target)
        return ScheduleCheck::None;
    // With a target of 14:30:00, Early lasts until 14:29:00, Due holds through 14:32:00, and
    // Expired starts after that.
    if (now < target->addSecs(-60))
        return ScheduleCheck::Early;
    if (now > target->addSecs(120))
        return ScheduleCheck::Expired;
    const double lat = FloatOrDefault(TagField(8, rec), 360);
    const double lon = FloatOrDefault(TagField(9, rec), 360);
    // 360 in either field, which is also the default for a field that does not read as a number,
    // means the pickup point is missing.
    if (lat == 360 || lon == 360)
        return ScheduleCheck::NoPlace;
    if (due)
        *due = rec;
    return ScheduleCheck::Due;
}

ScheduleCheck Scheduler::check(const QDateTime &now, QString *due) const
{
    const ScheduleCheck result = peek(now, due);
    // Early and None leave the file untouched, so the next check sees the same record again.
    if (result == ScheduleCheck::Expired || result == ScheduleCheck::NoPlace || result == ScheduleCheck::Due)
        cancel();
    return result;
}

} // namespace taxi::orders
