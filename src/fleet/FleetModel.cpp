#include "fleet/FleetModel.h"

#include "core/DeploymentConfig.h"

#include <QElapsedTimer>

#include <algorithm>

namespace taxi::fleet {

namespace {

// Cars applied between two looks at the clock (and per carsChanged group): reading the clock
// costs about as much as applying a small car.
constexpr int CarsPerGroup = 16;

bool IsSlot(int slot)
{
    return slot >= 1 && slot <= FleetModel::MaxSlot;
}

} // namespace

FleetModel::FleetModel(QObject *parent)
    : QObject(parent)
{
    pool_.setMaxThreadCount(2);
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &FleetModel::applySlice);
}

FleetModel::~FleetModel()
{
    // Parsing tasks post their results to this object; none may outlive it.
    pool_.waitForDone();
}

// ---- inputs -------------------------------------------------------------------------------------

void FleetModel::setDispatches(const QStringList &shortNames, int configured)
{
    for (int slot = 1; slot <= MaxSlot; ++slot)
        shortNames_[size_t(slot)] = slot <= shortNames.size() ? shortNames[slot - 1] : QString();
    dispatchCount_ = configured;
}

void FleetModel::setDispatches(const DeploymentConfig &config)
{
    QStringList names;
    int configured = 0;
    for (int slot = 1; slot <= MaxSlot; ++slot) {
        names.append(config.dispatch(slot).shortName);
        configured += config.dispatch(slot).hasMessageChannel() ? 1 : 0;
    }
    setDispatches(names, configured);
}

void FleetModel::setPickupPoint(double lat, double lon)
{
    pickupLat_ = lat;
    pickupLon_ = lon;
}

void FleetModel::setAssignedCar(double lat, double lon)
{
    taxiLat_ = lat;
    taxiLon_ = lon;
}

void FleetModel::setMapCentre(double lat, double lon)
{
    centreLat_ = lat;
    centreLon_ = lon;
}

void FleetModel::setSettings(bool radar, bool clusters)
{
    settingRadar_ = radar;
    settingClusters_ = clusters;
}

QString FleetModel::shortName(int slot) const
{
    return IsSlot(slot) ? shortNames_[size_t(slot)] : QString();
}

int FleetModel::slotOf(const QString &shortName) const
{
    for (int slot = 1; slot <= MaxSlot; ++slot) {
        if (shortNames_[size_t(slot)] == shortName)
            return slot;
    }
    return -1;
}

VisibilityContext FleetModel::visibility() const
{
    return {appMode_, settingRadar_, radarRadius_};
}

// ---- car lists ----------------------------------------------------------------------------------

void FleetModel::applyCarList(int slot, const QString &listText)
{
    if (!IsSlot(slot) || hasSelection() || appMode_ == 3)
        return;
    // Every car of this dispatch is stale until the list names it.
    const QString name = shortNames_[size_t(slot)];
    for (size_t i = 0; i < cars_.size(); ++i) {
        if (cars_[i].shortName == name)
            stale_[i] = true;
    }
    // A list still queued or half applied for this dispatch is superseded by this one.
    const quint64 generation = ++generation_[size_t(slot)];
    std::erase_if(jobs_, [slot](const Job &j) { return j.slot == slot; });

    ++parsing_;
    pool_.start([this, listText, slot, generation] {
        QList<CarRecord> cars = ParseCarList(listText);
        QMetaObject::invokeMethod(
            this,
            [this, slot, generation, cars = std::move(cars)]() mutable { onParsed(slot, generation, std::move(cars)); },
            Qt::QueuedConnection);
    });
}

void FleetModel::onParsed(int slot, quint64 generation, QList<CarRecord> cars)
{
    --parsing_;
    if (generation != generation_[size_t(slot)])
        return;
    Job job;
    job.slot = slot;
    job.shortName = shortNames_[size_t(slot)];
    job.cars = std::move(cars);
    jobs_.push_back(std::move(job));
    if (!slice_.isActive())
        slice_.start();
}

void FleetModel::applySlice()
{
    QElapsedTimer clock;
    clock.start();
    QList<int> changed;
    changed.reserve(CarsPerGroup);
    while (!jobs_.empty() && clock.elapsed() < sliceBudgetMs_) {
        Job &job = jobs_.front();
        while (job.next < job.cars.size()) {
            changed.append(applyCar(job, job.cars[job.next++]));
            if (changed.size() == CarsPerGroup) {
                // Observers draw each group inside the slice, so the clock counts their work.
                Q_EMIT carsChanged(changed);
                changed.clear();
                if (clock.elapsed() >= sliceBudgetMs_)
                    break;
            }
        }
        if (!changed.isEmpty()) {
            Q_EMIT carsChanged(changed);
            changed.clear();
        }
        if (job.next < job.cars.size())
            break;
        const Job done = std::move(job);
        jobs_.pop_front();
        finishJob(done);
    }
    longestSliceMs_ = std::max(longestSliceMs_, double(clock.nsecsElapsed()) / 1e6);
    if (!jobs_.empty())
        slice_.start();
}

int FleetModel::applyCar(Job &job, const CarRecord &record)
{
    ++job.used;
    const QString key = Car::CarKey(job.shortName, record.callSign);
    const auto found = index_.constFind(key);
    if (found == index_.cend()) {
        Car car;
        car.callSign = record.callSign;
        car.shortName = job.shortName;
        car.slot = job.slot;
        car.lat = record.latitude;
        car.lon = record.longitude;
        car.state = record.state;
        const double distance = GeoDistance(car.lat, car.lon, pickupLat_, pickupLon_);
        car.visible = NewCarVisible(car.state, distance, passesFilter(car), visibility());
        const int index = int(cars_.size());
        index_.insert(key, index);
        cars_.push_back(std::move(car));
        stale_.push_back(false);
        return index;
    }
    const int index = found.value();
    Car &car = cars_[size_t(index)];
    car.slot = job.slot;
    car.lat = record.latitude;
    car.lon = record.longitude;
    car.state = record.state;
    const double distance = GeoDistance(car.lat, car.lon, centreLat_, centreLon_);
    car.visible = KnownCarVisible(car.state, car.selected, distance, passesFilter(car), visibility());
    stale_[size_t(index)] = false;
    return index;
}

void FleetModel::finishJob(const Job &job)
{
    // Cars the list did not name are hidden and marked missing (state 0, not selected).
    QList<int> missing;
    for (size_t i = 0; i < cars_.size(); ++i) {
        if (!stale_[i] || cars_[i].shortName != job.shortName)
            continue;
        stale_[i] = false;
        Car &car = cars_[i];
        car.visible = false;
        car.state = 0;
        car.selected = false;
        missing.append(int(i));
    }
    if (!missing.isEmpty())
        Q_EMIT carsChanged(missing);
    reported_[size_t(job.slot)] = job.used;
    Q_EMIT countsChanged();
    Q_EMIT listApplied(job.slot);
}

// ---- selection and visibility -------------------------------------------------------------------

void FleetModel::select(const QString &key, bool on)
{
    const int index = indexOf(key);
    if (index < 0 || cars_[size_t(index)].selected == on)
        return;
    cars_[size_t(index)].selected = on;
    Q_EMIT carsChanged({index});
}

bool FleetModel::commitSelection()
{
    QStringList keys;
    for (const Car &car : cars_) {
        if (car.selected && car.state != 0)
            keys.append(car.key());
    }
    if (keys.isEmpty())
        return false;
    committed_ = keys;
    for (Car &car : cars_)
        car.visible = car.selected && car.state != 0;
    emitAll();
    Q_EMIT selectionChanged();
    return true;
}

void FleetModel::clearSelection()
{
    QList<int> changed;
    for (size_t i = 0; i < cars_.size(); ++i) {
        if (cars_[i].selected) {
            cars_[i].selected = false;
            changed.append(int(i));
        }
    }
    if (!changed.isEmpty())
        Q_EMIT carsChanged(changed);
    if (!committed_.isEmpty()) {
        committed_.clear();
        Q_EMIT selectionChanged();
    }
}

QStringList FleetModel::selectedCars() const
{
    return committed_;
}

QStringList FleetModel::selectedCallSigns(int slot) const
{
    QStringList out;
    if (!IsSlot(slot))
        return out;
    for (const QString &key : committed_) {
        const Car &car = cars_[size_t(indexOf(key))];
        if (slotOf(car.shortName) == slot)
            out.append(car.callSign);
    }
    return out;
}

void FleetModel::showCars(bool show, bool freeOnly)
{
    for (Car &car : cars_)
        car.visible = CarVisibleAfterReset(car, show, freeOnly, passesFilter(car));
    emitAll();
}

void FleetModel::emitAll()
{
    QList<int> all;
    all.reserve(qsizetype(cars_.size()));
    for (int i = 0; i < int(cars_.size()); ++i)
        all.append(i);
    if (!all.isEmpty())
        Q_EMIT carsChanged(all);
    Q_EMIT countsChanged();
}

// ---- counts -------------------------------------------------------------------------------------

int FleetModel::visibleCount() const
{
    return int(std::count_if(cars_.begin(), cars_.end(), [](const Car &car) { return car.visible; }));
}

int FleetModel::readyCount() const
{
    std::vector<CarPosition> positions;
    positions.reserve(cars_.size());
    for (const Car &car : cars_)
        positions.push_back({car.lat, car.lon, car.state, car.visible});
    return CountReadyCars(positions, appMode_, centreLat_, centreLon_, pickupLat_, pickupLon_);
}

int FleetModel::reportedCars(int slot) const
{
    return IsSlot(slot) ? reported_[size_t(slot)] : 0;
}

int FleetModel::reportedCars() const
{
    int sum = 0;
    for (int slot = 1; slot <= MaxSlot; ++slot)
        sum += reported_[size_t(slot)];
    return sum;
}

int FleetModel::nearestCar(double lat, double lon) const
{
    std::vector<CarPosition> positions;
    positions.reserve(cars_.size());
    for (const Car &car : cars_)
        positions.push_back({car.lat, car.lon, car.state, car.visible});
    return NearestCar(positions, lat, lon);
}

} // namespace taxi::fleet
