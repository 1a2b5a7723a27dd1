#pragma once

#include "core/Geo.h"
#include "fleet/FleetRules.h"
#include "protocol/CarList.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <vector>

namespace taxi {
struct DeploymentConfig;
}

namespace taxi::fleet {

// The cars of every dispatch: their positions and states, which of them are shown, the cars
// the passenger picked for an order, and the counts shown to the passenger. The single owner
// of these values; the map draws them (FleetLayer) and every other part asks here.
//
// Car lists enter through applyCarList: they are parsed on a private thread pool and applied on
// the owner's thread in slices of at most sliceBudgetMs, observers' work on carsChanged
// included, so a list of thousands of cars never blocks the window for longer than a frame. A
// newer list of a dispatch supersedes one of the same dispatch still being parsed or applied.
// Between the start of a list and its end only cars of that list's dispatch are stale; a car
// the list did not name is hidden with state 0 at its end. Cars are never removed, so a car's
// index is stable for the life of the model.
//
// What the rules depend on besides the cars comes in through the setters: nothing here reads
// another object's state. Changing an input does not re-evaluate the cars; the next list, or
// showCars, does.
class FleetModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSliceBudgetMs = 2;
    static constexpr int MaxSlot = 10;

    // Whether a car passes the car filter. Empty: every car does.
    using FilterHook = std::function<bool(const Car &car)>;
    // Whether a car key ("NUVO,12") is a favourite or blocked car.
    using MembershipHook = std::function<CarMembership(const QString &key)>;

    explicit FleetModel(QObject *parent = nullptr);
    ~FleetModel() override;
    Q_DISABLE_COPY_MOVE(FleetModel)

    // ---- inputs ----
    // Short name of each dispatch slot (index 0 is slot 1; empty: none) and how many slots are
    // configured dispatches (labels carry the short name from two on).
    void setDispatches(const QStringList &shortNames, int configured);
    // The same from the deployment: every slot's short name, the slots with a message channel.
    void setDispatches(const DeploymentConfig &config);
    // 1 browsing, 2 preparing an order, 3 order under way.
    void setAppMode(int mode) { m_appMode = mode; }
    void setPickupPoint(double lat, double lon);
    void setAssignedCar(double lat, double lon);
    void setMapCentre(double lat, double lon);
    // Metres of the radar result; negative: none.
    void setRadarRadius(double metres) { m_radarRadius = metres; }
    void setSettings(bool radar, bool clusters);
    void setFilterHook(FilterHook hook) { m_filter = std::move(hook); }
    // The filter names cars (not only dispatches): the map then stops clustering.
    void setCarListFilterSet(bool set) { m_carListFilterSet = set; }
    void setMembershipHook(MembershipHook hook) { m_membership = std::move(hook); }
    void setSliceBudget(int ms) { m_sliceBudgetMs = std::max(1, ms); }

    // ---- intents ----
    // Starts applying a car list of dispatch `slot` (1..10; other values ignored). Ignored while
    // a selection is fixed or an order is under way.
    void applyCarList(int slot, const QString &listText);
    // Marks a car as picked (or not) by the passenger.
    void select(const QString &key, bool on);
    // Fixes the selection when the pickup point is fixed: the marked cars that their lists
    // still name become the cars the order goes to; they are shown and every other car is
    // hidden. Returns false when no such car is marked; a selection fixed before is then
    // forgotten.
    bool commitSelection();
    // Forgets the fixed selection and every mark.
    void clearSelection();
    // Recomputes which cars are shown: none (`show` false), the available or selected ones
    // (`freeOnly`), or every car its list named.
    void showCars(bool show, bool freeOnly);
    // Marks or unmarks several cars at once (unknown keys are skipped).
    void selectKeys(const QStringList &keys, bool on);
    // Applies the car filter to every car (the radar result and the mode still count) and
    // returns the number of cars shown. Cars missing from their lists stay hidden.
    int applyFilter();
    // One look of the radar: free or selected cars within `radius` metres of the map centre that
    // pass the filter are shown, selected cars outside stay shown, other cars outside are hidden,
    // every car is hidden while an order is under way. Returns the number of cars shown.
    int radarScan(double radius);

    // ---- the cars ----
    [[nodiscard]] int carCount() const { return int(m_cars.size()); }
    [[nodiscard]] const Car &car(int index) const { return m_cars[size_t(index)]; }
    [[nodiscard]] const std::vector<Car> &cars() const { return m_cars; }
    // Index of a car by key ("NUVO,12"), or -1.
    [[nodiscard]] int indexOf(const QString &key) const { return m_index.value(key, -1); }
    [[nodiscard]] int indexOf(const QString &shortName, const QString &callSign) const
    {
        return indexOf(Car::CarKey(shortName, callSign));
    }
    [[nodiscard]] bool passesFilter(const Car &car) const { return !m_filter || m_filter(car); }
    [[nodiscard]] CarMembership membership(const QString &key) const
    {
        return m_membership ? m_membership(key) : CarMembership{};
    }

    // ---- counts ----
    [[nodiscard]] int visibleCount() const;
    // Shown available cars within 1000 m of the map centre (browsing) or of the pickup point
    // (preparing an order); 0 in any other mode.
    [[nodiscard]] int readyCount() const;
    // Cars used from the last list applied for a slot, and their sum over the slots.
    [[nodiscard]] int reportedCars(int slot) const;
    [[nodiscard]] int reportedCars() const;
    // The car nearest to a point, any state or visibility; -1 when none or the point is unknown.
    [[nodiscard]] int nearestCar(double lat, double lon) const;
    // Up to `count` shown available cars nearest to a point in straight line, nearest first.
    [[nodiscard]] std::vector<int> nearestFreeCars(double lat, double lon, int count) const;

    // ---- selection ----
    [[nodiscard]] bool hasSelection() const { return !m_committed.isEmpty(); }
    // Keys of the cars of the fixed selection, in the order the cars became known.
    [[nodiscard]] QStringList selectedCars() const;
    // Call signs of the fixed selection that belong to a slot's dispatch.
    [[nodiscard]] QStringList selectedCallSigns(int slot) const;
    // What an order to slot's dispatch carries in its field [23]: each selected call sign of
    // that dispatch followed by "|" ("12|34|"); empty without a fixed selection or without a
    // selected car of that dispatch (the order then does not go to that dispatch).
    [[nodiscard]] QString selectedCarsField(int slot) const;

    // ---- the inputs as set ----
    [[nodiscard]] int appMode() const { return m_appMode; }
    [[nodiscard]] int dispatchCount() const { return m_dispatchCount; }
    [[nodiscard]] QString shortName(int slot) const;
    // Whether slot 1..10 is a configured dispatch (its cars, filters and search rows).
    [[nodiscard]] bool isDispatch(int slot) const;
    // The first slot whose short name is `shortName`, or -1.
    [[nodiscard]] int slotOf(const QString &shortName) const;
    [[nodiscard]] double pickupLat() const { return m_pickupLat; }
    [[nodiscard]] double pickupLon() const { return m_pickupLon; }
    [[nodiscard]] double assignedCarLat() const { return m_taxiLat; }
    [[nodiscard]] double assignedCarLon() const { return m_taxiLon; }
    [[nodiscard]] double radarRadius() const { return m_radarRadius; }
    [[nodiscard]] bool settingRadar() const { return m_settingRadar; }
    [[nodiscard]] bool settingClusters() const { return m_settingClusters; }
    [[nodiscard]] bool carListFilterSet() const { return m_carListFilterSet; }

    // ---- list work ----
    // Lists being parsed or applied.
    [[nodiscard]] bool isBusy() const { return m_parsing > 0 || !m_jobs.empty(); }
    // The longest slice of list work since the last reset, observers included, in milliseconds.
    [[nodiscard]] double longestSliceMs() const { return m_longestSliceMs; }
    void resetSliceStats() { m_longestSliceMs = 0; }

Q_SIGNALS:
    // Cars added or changed (position, state, visibility or mark), by index; new cars come with
    // indexes at or past the previous carCount(). Emitted in small groups while a list applies.
    void carsChanged(const QList<int> &indexes);
    // The visible, ready or reported counts may have changed.
    void countsChanged();
    // A list of dispatch `slot` is fully applied.
    void listApplied(int slot);
    // The fixed selection was made or forgotten.
    void selectionChanged();

private:
    struct Job {
        int slot = 0;
        QString shortName;
        QList<CarRecord> cars;
        qsizetype next = 0;
        int used = 0;
    };

    void onParsed(int slot, quint64 generation, QList<CarRecord> cars);
    void applySlice();
    [[nodiscard]] int applyCar(Job &job, const CarRecord &record);
    void finishJob(const Job &job);
    [[nodiscard]] VisibilityContext visibility() const;
    void emitAll();

    std::vector<Car> m_cars;
    std::vector<bool> m_stale;
    QHash<QString, int> m_index; // key -> index into m_cars
    std::array<QString, MaxSlot + 1> m_shortNames;
    std::array<bool, MaxSlot + 1> m_isDispatch{};
    std::array<int, MaxSlot + 1> m_reported{};
    int m_dispatchCount = 0;
    QStringList m_committed; // keys of the fixed selection

    int m_appMode = 1;
    double m_pickupLat = NoCoordinate;
    double m_pickupLon = NoCoordinate;
    double m_taxiLat = NoCoordinate;
    double m_taxiLon = NoCoordinate;
    double m_centreLat = NoCoordinate;
    double m_centreLon = NoCoordinate;
    double m_radarRadius = -1;
    bool m_settingRadar = true;
    bool m_settingClusters = true;
    bool m_carListFilterSet = false;
    FilterHook m_filter;
    MembershipHook m_membership;

    QThreadPool m_pool;
    int m_parsing = 0;
    std::array<quint64, MaxSlot + 1> m_generation{}; // latest list per slot
    std::deque<Job> m_jobs;
    QTimer m_slice;
    int m_sliceBudgetMs = DefaultSliceBudgetMs;
    double m_longestSliceMs = 0;
};

} // namespace taxi::fleet
