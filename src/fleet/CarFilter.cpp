/*
 * Filters the fleet by chosen cars and dispatches. CarFilter holds the two lists, tests a car
 * against them and round-trips them through a tagged text. FleetFilter owns one CarFilter and
 * turns it into lookup sets in apply(). It installs a hook on the FleetModel that reads those
 * sets, then asks the model to refilter and emits applied with the number of cars shown. The hook
 * stays installed until the FleetFilter is destroyed.
 */
#include "fleet/CarFilter.h"

#include "core/TextHelpers.h"
#include "fleet/FleetModel.h"

namespace taxi::fleet {

namespace {

// Splits on '|', trims, and drops blanks and repeats: "|A,1| B,2 |A,1|" gives A,1 and B,2.
QStringList Entries(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(u'|')) {
        const QString entry = part.trimmed();
        if (!entry.isEmpty() && !out.contains(entry))
            out.append(entry);
    }
    return out;
}

QString Joined(const QStringList &entries)
{
    // Wraps the list in pipes, "|A,1|B,2|", so every entry sits between two separators; an empty
    // list gives an empty string.
    return entries.isEmpty() ? QString() : u'|' + entries.join(u'|') + u'|';
}

} // namespace

bool CarFilter::passes(const QString &shortName, const QString &callSign) const
{
    // An empty list means no restriction, so a car is tested only against the lists that are set.
    if (!cars.isEmpty() && !cars.contains(Car::CarKey(shortName, callSign)))
        return false;
    return dispatches.isEmpty() || dispatches.contains(shortName);
}

QString CarFilter::text() const
{
    return u"[1]" + Joined(cars) + u"[2]" + Joined(dispatches) + u"[3]";
}

CarFilter CarFilter::fromText(const QString &text)
{
    return {Entries(TagField(1, text)), Entries(TagField(2, text))};
}

FleetFilter::FleetFilter(FleetModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    m_model.setFilterHook([this](const Car &car) {
        if (!m_carSet.isEmpty()) {
            const auto signs = m_carSet.constFind(car.shortName);
            if (signs == m_carSet.cend() || !signs->contains(car.callSign))
                return false;
        }
        return m_dispatchSet.isEmpty() || m_dispatchSet.contains(car.shortName);
    });
}

FleetFilter::~FleetFilter()
{
    // The hook captures this, so it is removed before the filter goes away.
    m_model.setFilterHook({});
    m_model.setCarListFilterSet(false);
}

void FleetFilter::setCars(const QStringList &keys)
{
    m_filter.cars.clear();
    for (const QString &key : keys) {
        if (!key.isEmpty() && !m_filter.cars.contains(key))
            m_filter.cars.append(key);
    }
    apply();
}

void FleetFilter::setDispatches(const QStringList &shortNames)
{
    m_filter.dispatches.clear();
    for (const QString &name : shortNames) {
        if (!name.isEmpty() && !m_filter.dispatches.contains(name))
            m_filter.dispatches.append(name);
    }
    apply();
}

void FleetFilter::clear()
{
    m_filter = {};
    apply();
}

QStringList FleetFilter::configuredDispatches() const
{
    QStringList names;
    for (int slot = 1; slot <= FleetModel::MaxSlot; ++slot) {
        if (m_model.isDispatch(slot))
            names.append(m_model.shortName(slot));
    }
    return names;
}

QStringList FleetFilter::searchRows(const QString &allCaption) const
{
    QStringList rows = configuredDispatches();
    // With more than one dispatch the caption row is prepended, which moves every dispatch down
    // one row; searchCallSign undoes the same shift.
    if (m_model.dispatchCount() > 1)
        rows.prepend(allCaption);
    return rows;
}

bool FleetFilter::searchCallSign(const QString &callSign, int row)
{
    // Call signs are kept trimmed, so a blank typed around one still finds the car.
    const QString sign = callSign.trimmed();
    if (sign.isEmpty())
        return false;
    const QStringList dispatches = configuredDispatches();
    QStringList names;
    if (m_model.dispatchCount() > 1) {
        if (row == AllDispatchesRow)
            names = dispatches;
        else if (row >= 1 && row <= dispatches.size())
            names = {dispatches[row - 1]};
    } else if (row >= 0 && row < dispatches.size()) {
        names = {dispatches[row]};
    }
    if (names.isEmpty())
        return false;
    // New keys are added to the cars already chosen, and setCars drops the repeats.
    QStringList keys = m_filter.cars;
    for (const QString &name : names)
        keys.append(Car::CarKey(name, sign));
    setCars(keys);
    return true;
}

int FleetFilter::apply()
{
    m_carSet.clear();
    for (const QString &key : m_filter.cars) {
        // A key is the short name, a comma and the call sign (which may hold commas itself).
        const qsizetype comma = key.indexOf(u',');
        if (comma > 0)
            m_carSet[key.left(comma)].insert(key.mid(comma + 1));
        else
            m_carSet[QString()].insert(QStringLiteral("\n")); // keeps the car filter set, matches no car
    }
    m_dispatchSet = QSet<QString>(m_filter.dispatches.begin(), m_filter.dispatches.end());
    m_model.setCarListFilterSet(!m_filter.cars.isEmpty());
    const int shown = m_model.applyFilter();
    Q_EMIT applied(m_filter.isSet(), shown);
    return shown;
}

} // namespace taxi::fleet
