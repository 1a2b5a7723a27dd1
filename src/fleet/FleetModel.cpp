/*
 * Holds every car of every dispatch in one table whose indexes never change, and applies car lists
 * in two stages: applyCarList marks that dispatch's cars stale and parses the text on a two-thread
 * pool; onParsed queues the result as a Job; applySlice drains the queue on the owner's thread in
 * time-boxed slices; finishJob hides the cars the list left out. A per-slot generation counter
 * drops results of superseded lists. The filter, radar and show methods recompute each car's
 * visible flag through rule functions such as FilteredCarVisible. Changes are reported by index
 * through carsChanged, followed by countsChanged.
 */
#include "fleet/FleetModel.h"

#include "core/DeploymentConfig.h"

#include <QElapsedTimer>

#include <algorithm>

namespace taxi::fleet {

namespace {

// Cars applied between two looks at the clock (and per carsChanged group): reading the clock
// costs about as much as applying a small car.
constexpr int CarsPerGroup = 16;

// Valid slots run from 1 to MaxSlot; the per-slot arrays have MaxSlot + 1 entries and leave index
// 0 unused.
bool IsSlot(int slot)
{
    return slot >= 1 && slot <= FleetModel::MaxSlot;
}

} // namespace

FleetModel::FleetModel(QObject *parent)
    : QObject(parent)
{
    // Parsing runs on this pool, so at most two lists are parsed at the same time.
    m_pool.setMaxThreadCount(2);
    // A single-shot zero-interval timer runs one slice once the event loop is free; applySlice
    // restarts it while jobs remain, so other events get in between slices.
    m_slice.setSingleShot(true);
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &FleetModel::applySlice);
}

FleetModel::~FleetModel()
{
    // Parsing tasks post their results to this object; none may outlive it.
    m_pool.waitForDone();
}

// ---- inputs -------------------------------------------------------------------------------------

void FleetModel::setDispatches(const QStringList &shortNames, int configured)
{
    // Slots past the end of the list get an empty name, so a shorter list clears names set by an
    // earlier call.
    for (int slot = 1; slot <= MaxSlot; ++slot)
        m_shortNames[size_t(slot)] = slot <= shortNames.size() ? shortNames[slot - 1] : QString();
    m_dispatchCount = configured;
    for (int slot = 1; slot <= MaxSlot; ++slot)
        m_isDispatch[size_t(slot)] = slot <= configured && !m_shortNames[size_t(slot)].isEmpty();
}

void FleetModel::setDispatches(const DeploymentConfig &config)
{
    QStringList names;
    int configured = 0;
    for (int slot = 1; slot <= MaxSlot; ++slot) {
        names.append(config.dispatch(slot).shortName);
        // Counts the slots with a message channel wherever they lie, not only the first ones.
        configured += config.dispatch(slot).hasMessageChannel() ? 1 : 0;
    }
    setDispatches(names, configured);
    // Overrides the position-based flags of the first overload: with channels on slots 1 and 3 the
    // count is 2, which would mark slots 1 and 2, while this loop marks 1 and 3.
    for (int slot = 1; slot <= MaxSlot; ++slot)
        m_isDispatch[size_t(slot)] = config.dispatch(slot).hasMessageChannel() && !names[slot - 1].isEmpty();
}

bool FleetModel::isDispatch(int slot) const
{
    return IsSlot(slot) && m_isDispatch[size_t(slot)];
}

void FleetModel::setPickupPoint(double lat, double lon)
{
    m_pickupLat = lat;
    m_pickupLon = lon;
}

void FleetModel::setAssignedCar(double lat, double lon)
{
    m_taxiLat = lat;
    m_taxiLon = lon;
}

void FleetModel::setMapCentre(double lat, double lon)
{
    m_centreLat = lat;
    m_centreLon = lon;
}

void FleetModel::setSettings(bool radar, bool clusters)
{
    m_settingRadar = radar;
    m_settingClusters = clusters;
}

QString FleetModel::shortName(int slot) const
{
    return IsSlot(slot) ? m_shortNames[size_t(slot)] : QString();
}

int FleetModel::slotOf(const QString &shortName) const
{
    for (int slot = 1; slot <= MaxSlot; ++slot) {
        if (m_shortNames[size_t(slot)] == shortName)
            return slot;
    }
    return -1;
}

VisibilityContext FleetModel::visibility() const
{
    return {m_appMode, m_settingRadar, m_radarRadius};
}

// ---- car lists ----------------------------------------------------------------------------------

void FleetModel::applyCarList(int slot, const QString &listText)
{
    // Lists are ignored for a bad slot, while a fixed selection exists, or in mode 3, so no list
    // changes the cars then.
    if (!IsSlot(slot) || hasSelection() || m_appMode == 3)
        return;
    // Every car of this dispatch is stale until the list names it.
    const QString name = m_shortNames[size_t(slot)];
    for (size_t i = 0; i < m_cars.size(); ++i) {
        if (m_cars[i].shortName == name)
            m_stale[i] = true;
    }
    // A list still queued or half applied for this dispatch is superseded by this one.
    const quint64 generation = ++m_generation[size_t(slot)];
    // A job half applied at the front of the queue is removed too; its cars were just marked stale
    // again, so the newer list starts over.
    std::erase_if(m_jobs, [slot](const Job &j) { return j.slot == slot; });

    // Counts every started parse, superseded or not, so isBusy stays true until each result has
    // come back.
    ++m_parsing;
    // The text is copied into the task, and the parsed records are posted back with a queued call,
    // so onParsed and every table change run on the model's thread.
    m_pool.start([this, listText, slot, generation] {
        QList<CarRecord> cars = ParseCarList(listText);
        QMetaObject::invokeMethod(
            this,
            [this, slot, generation, cars = std::move(cars)]() mutable { onParsed(slot, generation, std::move(cars)); },
            Qt::QueuedConnection);
    });
}

void FleetModel::onParsed(int slot, quint64 generation, QList<CarRecord> cars)
{
    --m_parsing;
    // A result older than the slot's latest list is dropped: lists A then B take generations 1 and
    // 2, and A's result arriving with 1 is discarded.
    if (generation != m_generation[size_t(slot)])
        return;
    Job job;
    job.slot = slot;
    // The short name is taken now, so every car of this job is keyed under the name the slot had
    // when its result arrived.
    job.shortName = m_shortNames[size_t(slot)];
    job.cars = std::move(cars);
    // A list longer than the table brings new cars for sure: make room for all of them at once,
    // as growing a large table inside a slice would copy it all in one go.
    if (size_t(job.cars.size()) > m_cars.size()) {
        // Each record adds at most one car, so the current size plus the list length bounds the
        // table after this job.
        const size_t most = m_cars.size() + size_t(job.cars.size());
        m_cars.reserve(most);
        m_stale.reserve(most);
        m_index.reserve(qsizetype(most));
    }
    m_jobs.push_back(std::move(job));
    // A slice already pending will reach this job in queue order.
    if (!m_slice.isActive())
        m_slice.start();
}

void FleetModel::applySlice()
{
    QElapsedTimer clock;
    clock.start();
    QList<int> changed;
    changed.reserve(CarsPerGroup);
    // Nanoseconds: whole milliseconds would let a slice run most of a millisecond over.
    const qint64 budget = qint64(m_sliceBudgetMs) * 1000000;
    // The budget is checked only between jobs and after each group, so a slice can run over by one
    // group plus the observers' work on it.
    while (!m_jobs.empty() && clock.nsecsElapsed() < budget) {
        Job &job = m_jobs.front();
        while (job.next < job.cars.size()) {
            changed.append(applyCar(job, job.cars[job.next++]));
            if (changed.size() == CarsPerGroup) {
                // Observers draw each group inside the slice, so the clock counts their work.
                Q_EMIT carsChanged(changed);
                changed.clear();
                if (clock.nsecsElapsed() >= budget)
                    break;
            }
        }
        if (!changed.isEmpty()) {
            Q_EMIT carsChanged(changed);
            changed.clear();
        }
        // An unfinished job means the budget ran out; it stays at the front, and the next slice
        // resumes at job.next.
        if (job.next < job.cars.size())
            break;
        // The job is moved out before pop_front destroys it, so finishJob's signals run with the
        // queue already updated, and an observer that starts a new list cannot reach the job being
        // finished.
        const Job done = std::move(job);
        m_jobs.pop_front();
        finishJob(done);
    }
    m_longestSliceMs = std::max(m_longestSliceMs, double(clock.nsecsElapsed()) / 1e6);
    // Work remains: another slice is scheduled after the pending events.
    if (!m_jobs.empty())
        m_slice.start();
}

int FleetModel::applyCar(Job &job, const CarRecord &record)
{
    // Counts records, not distinct cars, so a list naming a car twice counts it twice in
    // reportedCars.
    ++job.used;
    const QString key = Car::CarKey(job.shortName, record.callSign);
    const auto found = m_index.constFind(key);
    if (found == m_index.cend()) {
        Car car;
        car.callSign = record.callSign;
        car.shortName = job.shortName;
        car.slot = job.slot;
        car.lat = record.latitude;
        car.lon = record.longitude;
        car.state = record.state;
        // A new car is judged by its distance from the pickup point; a known car, below, by its
        // distance from the map centre.
        const double distance = GeoDistance(car.lat, car.lon, m_pickupLat, m_pickupLon);
        car.visible = NewCarVisible(car.state, distance, passesFilter(car), visibility());
        // The index is the table size before the push; m_index, m_cars and m_stale grow together,
        // so one index addresses all three.
        const int index = int(m_cars.size());
        m_index.insert(key, index);
        m_cars.push_back(std::move(car));
        m_stale.push_back(false);
        return index;
    }
    const int index = found.value();
    Car &car = m_cars[size_t(index)];
    car.slot = job.slot;
    car.lat = record.latitude;
    car.lon = record.longitude;
    car.state = record.state;
    const double distance = GeoDistance(car.lat, car.lon, m_centreLat, m_centreLon);
    car.visible = KnownCarVisible(car.state, car.selected, distance, passesFilter(car), visibility());
    // The list named this car, so finishJob will not hide it.
    m_stale[size_t(index)] = false;
    return index;
}

void FleetModel::finishJob(const Job &job)
{
    // Cars the list did not name are hidden and marked missing (state 0, not selected).
    QList<int> missing;
    for (size_t i = 0; i < m_cars.size(); ++i) {
        // Only the still-stale cars of this job's dispatch are hidden; applyCarList marked no
        // other dispatch's cars.
        if (!m_stale[i] || m_cars[i].shortName != job.shortName)
            continue;
        m_stale[i] = false;
        Car &car = m_cars[i];
        car.visible = false;
        car.state = 0;
        car.selected = false;
        missing.append(int(i));
    }
    if (!missing.isEmpty())
        Q_EMIT carsChanged(missing);
    // The slot's reported count is the number of records used from this list, replacing the
    // previous value.
    m_reported[size_t(job.slot)] = job.used;
    Q_EMIT countsChanged();
    Q_EMIT listApplied(job.slot);
}

// ---- selection and visibility -------------------------------------------------------------------

void FleetModel::select(const QString &key, bool on)
{
    const int index = indexOf(key);
    // Unknown keys and unchanged marks emit nothing.
    if (index < 0 || m_cars[size_t(index)].selected == on)
        return;
    m_cars[size_t(index)].selected = on;
    Q_EMIT carsChanged({index});
}

bool FleetModel::commitSelection()
{
    QStringList keys;
    for (const Car &car : m_cars) {
        // Cars with state 0, which their last list did not name, are left out even when marked.
        if (car.selected && car.state != 0)
            keys.append(car.key());
    }
    if (keys.isEmpty()) {
        // Nothing marked: a selection fixed earlier is forgotten (the order goes to the dispatches).
        if (!m_committed.isEmpty()) {
            m_committed.clear();
            Q_EMIT selectionChanged();
        }
        return false;
    }
    // Cars enter the model in the order their lists were parsed, which varies from run to run;
    // the selection is kept in key order so that it reads the same every time.
    keys.sort();
    m_committed = keys;
    // Every other car, including a marked car with state 0, is hidden; the marks themselves stay.
    for (Car &car : m_cars)
        car.visible = car.selected && car.state != 0;
    emitAll();
    Q_EMIT selectionChanged();
    return true;
}

void FleetModel::clearSelection()
{
    QList<int> changed;
    // Clears every mark, not only the committed ones, and reports just the cars that changed.
    for (size_t i = 0; i < m_cars.size(); ++i) {
        if (m_cars[i].selected) {
            m_cars[i].selected = false;
            changed.append(int(i));
        }
    }
    if (!changed.isEmpty())
        Q_EMIT carsChanged(changed);
    if (!m_committed.isEmpty()) {
        m_committed.clear();
        Q_EMIT selectionChanged();
    }
}

QStringList FleetModel::selectedCars() const
{
    return m_committed;
}

QStringList FleetModel::selectedCallSigns(int slot) const
{
    QStringList out;
    if (!IsSlot(slot))
        return out;
    for (const QString &key : m_committed) {
        // Committed keys come from cars in the table, and cars are never removed, so indexOf finds
        // each one.
        const Car &car = m_cars[size_t(indexOf(key))];
        // Matched by short name through slotOf, the first slot with that name, rather than by the
        // car's stored slot.
        if (slotOf(car.shortName) == slot)
            out.append(car.callSign);
    }
    return out;
}

void FleetModel::showCars(bool show, bool freeOnly)
{
    // Every car is re-evaluated, then all indexes are reported at once.
    for (Car &car : m_cars)
        car.visible = CarVisibleAfterReset(car, show, freeOnly, passesFilter(car));
    emitAll();
}

void FleetModel::selectKeys(const QStringList &keys, bool on)
{
    QList<int> changed;
    for (const QString &key : keys) {
        const int index = indexOf(key);
        if (index < 0 || m_cars[size_t(index)].selected == on)
            continue;
        m_cars[size_t(index)].selected = on;
        changed.append(index);
    }
    if (!changed.isEmpty())
        Q_EMIT carsChanged(changed);
}

int FleetModel::applyFilter()
{
    const VisibilityContext ctx = visibility();
    int shown = 0;
    // Distance counts only when the radar setting is on and a radar result exists (radius 0 or
    // more); otherwise 0 is passed.
    const bool radius = m_settingRadar && m_radarRadius >= 0;
    for (Car &car : m_cars) {
        // The distance only counts for a radar result.
        const double distance = radius ? GeoDistance(car.lat, car.lon, m_pickupLat, m_pickupLon) : 0.0;
        car.visible = FilteredCarVisible(car, distance, passesFilter(car), ctx);
        shown += car.visible ? 1 : 0;
    }
    emitAll();
    return shown;
}

int FleetModel::radarScan(double radius)
{
    int shown = 0;
    for (Car &car : m_cars) {
        // Distance here is measured from the map centre, whereas applyFilter measures from the
        // pickup point.
        const double distance = GeoDistance(car.lat, car.lon, m_centreLat, m_centreLon);
        car.visible = RadarCarVisible(car, distance, radius, passesFilter(car), m_appMode);
        shown += car.visible ? 1 : 0;
    }
    emitAll();
    return shown;
}

std::vector<int> FleetModel::nearestFreeCars(double lat, double lon, int count) const
{
    std::vector<CarPosition> positions;
    // One position per car in table order, so an index into positions is also the car's index.
    positions.reserve(m_cars.size());
    for (const Car &car : m_cars)
        positions.push_back({car.lat, car.lon, car.state, car.visible});
    return NearestFreeCars(positions, lat, lon, count);
}

QString FleetModel::selectedCarsField(int slot) const
{
    QString field;
    // Call signs 12 and 34 give "12|34|"; a slot without selected cars gives an empty field.
    for (const QString &callSign : selectedCallSigns(slot))
        field += callSign + u'|';
    return field;
}

void FleetModel::emitAll()
{
    QList<int> all;
    all.reserve(qsizetype(m_cars.size()));
    // Lists every index; an empty table skips carsChanged but still emits countsChanged.
    for (int i = 0; i < int(m_cars.size()); ++i)
        all.append(i);
    if (!all.isEmpty())
        Q_EMIT carsChanged(all);
    Q_EMIT countsChanged();
}

// ---- counts -------------------------------------------------------------------------------------

int FleetModel::visibleCount() const
{
    return int(std::count_if(m_cars.begin(), m_cars.end(), [](const Car &car) { return car.visible; }));
}

int FleetModel::readyCount() const
{
    std::vector<CarPosition> positions;
    positions.reserve(m_cars.size());
    for (const Car &car : m_cars)
        positions.push_back({car.lat, car.lon, car.state, car.visible});
    // CountReadyCars receives both reference points together with the mode and chooses between
    // them.
    return CountReadyCars(positions, m_appMode, m_centreLat, m_centreLon, m_pickupLat, m_pickupLon);
}

int FleetModel::reportedCars(int slot) const
{
    return IsSlot(slot) ? m_reported[size_t(slot)] : 0;
}

int FleetModel::reportedCars() const
{
    int sum = 0;
    for (int slot = 1; slot <= MaxSlot; ++slot)
        sum += m_reported[size_t(slot)];
    return sum;
}

int FleetModel::nearestCar(double lat, double lon) const
{
    std::vector<CarPosition> positions;
    positions.reserve(m_cars.size());
    // The snapshot is built in the same order as in nearestFreeCars, so the returned index is a
    // car index.
    for (const Car &car : m_cars)
        positions.push_back({car.lat, car.lon, car.state, car.visible});
    return NearestCar(positions, lat, lon);
}

} // namespace taxi::fleet
