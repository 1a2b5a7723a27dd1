#include "orders/OrderRecords.h"

#include "core/FixedFormats.h"

namespace taxi::orders {

namespace {

QString tagged(int first, const QStringList &values)
{
    QString text;
    int n = first;
    for (const QString &v : values)
        text += u'[' + QString::number(n++) + u']' + msg::SafeValue(v);
    text += u'[' + QString::number(n) + u']';
    return text;
}

} // namespace

QString HistoryRecord(const QDateTime &when, const QString &car, const QString &shortName, const OrderAddress &a,
                      double lat, double lon)
{
    return tagged(101, {FormatDateTime(when), car + u'-' + shortName, a.street, a.number, a.block, a.entrance,
                        a.landmark, a.observations, FormatFixed(lat, 8), FormatFixed(lon, 8)});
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
    values << FormatDateTime(made) << QString::number(hour).rightJustified(2, u'0')
           << QString::number(minute).rightJustified(2, u'0');
    return tagged(1, values);
}

QString EmptyScheduleRecord()
{
    QString text;
    for (int n = 1; n <= 26; ++n)
        text += u'[' + QString::number(n) + u']';
    return text;
}

} // namespace taxi::orders
