#pragma once

#include "core/Geo.h"

#include <QString>

#include <span>
#include <vector>

// The decisions about cars on the map that need no map: marker descriptions, which cars are
// shown, when the map clusters, label and counter texts, the car callout's content. The map
// layer (FleetLayer) applies them to the markers.
namespace taxi::fleet {

// Zoom from which cars are drawn one by one (no clusters) and from which, above it, every car
// carries its label.
inline constexpr int ClusterZoomLimit = 15;
// Radius of the "free cars near you" count.
inline constexpr double ReadyCarsRadius = 1000.0;

// Free (1) or about to be offered an order (4, 8): the cars a passenger can get.
[[nodiscard]] constexpr bool IsAvailableState(int state)
{
    return state == 1 || state == 4 || state == 8;
}

// One car of a dispatch as the fleet knows it. A car is told apart by its dispatch's short name
// and its call sign; cars are never forgotten, a car missing from its dispatch's latest list
// keeps state 0 until a list names it again.
struct Car {
    QString callSign;
    QString shortName;
    int slot = 0; // dispatch slot 1..10 whose list named the car
    double lat = NoCoordinate;
    double lon = NoCoordinate;
    int state = 0;         // 0: missing from the latest list of its dispatch
    bool selected = false; // picked by the passenger for an order
    bool visible = false;  // shown on the map, as the rules below decide

    // Car key used by the favourite, blocked and filter lists: "NUVO,12".
    [[nodiscard]] QString key() const { return CarKey(shortName, callSign); }
    [[nodiscard]] static QString CarKey(const QString &shortName, const QString &callSign)
    {
        return shortName + u',' + callSign;
    }
};

// Kinds of the two fixed markers of an order, written as their map descriptions.
inline const QString ClientDescription = QStringLiteral("[0]CLIENT[1]");
inline const QString AssignedCarDescription = QStringLiteral("[0]CAR[1]");

// What the visibility of a car depends on besides the car itself.
struct VisibilityContext {
    int appMode = 1;
    bool settingRadar = true;
    double radarRadius = -1; // metres of the radar result; negative: none
};

// A car seen for the first time: `distanceFromPickup` is measured from the pickup point.
[[nodiscard]] bool NewCarVisible(int state, double distanceFromPickup, bool passesFilter, const VisibilityContext &ctx);
// A car already on the map: `distanceFromCentre` is measured from the map centre.
[[nodiscard]] bool KnownCarVisible(int state, bool selected, double distanceFromCentre, bool passesFilter,
                                   const VisibilityContext &ctx);
// Showing the cars again: `show` false hides all; `freeOnly` keeps available or selected cars,
// otherwise every car that its dispatch's latest list named (state not 0).
[[nodiscard]] bool CarVisibleAfterReset(const Car &car, bool show, bool freeOnly, bool passesFilter);

// The filter applied to a car already on the map: `distanceFromPickup` is measured from the
// pickup point. A car missing from its dispatch's list (state 0) stays hidden.
[[nodiscard]] bool FilteredCarVisible(const Car &car, double distanceFromPickup, bool passesFilter,
                                      const VisibilityContext &ctx);
// A car during the radar search, `distanceFromCentre` metres from the map centre.
[[nodiscard]] bool RadarCarVisible(const Car &car, double distanceFromCentre, double radius, bool passesFilter,
                                   int appMode);

// Whether the map clusters after a draw at `zoom`. Below the limit clustering is only ever
// switched on (by the rules below); other parts switch it off when they filter or search.
struct ClusterContext {
    bool current = false;
    int zoom = 16;
    bool settingClusters = true;
    int appMode = 1;
    double radarRadius = -1;
    bool carListFilterSet = false; // the first field of the car filter is not empty
};
[[nodiscard]] bool NextClustering(const ClusterContext &ctx);

// The label over a car: call sign alone with one dispatch, else "NUVO 12"; a selected car
// adds " (Selected)".
[[nodiscard]] QString CarLabelText(const Car &car, int dispatchCount, int language);
[[nodiscard]] bool CarShowsLabel(int zoom, bool selected, double rotation);
[[nodiscard]] QString ClusterLabelText(int count);
[[nodiscard]] int ClusterLabelPointSize(int count);
// "3 available TAXIs (1000 m)".
[[nodiscard]] QString ReadyCarsText(int count, int language);

// One car for the counts.
struct CarPosition {
    double lat = NoCoordinate;
    double lon = NoCoordinate;
    int state = 0;
    bool visible = false;
};
// GetReadyCars: visible available cars within 1000 m of the map centre (mode 1) or of the
// pickup point (mode 2); 0 in any other mode.
[[nodiscard]] int CountReadyCars(std::span<const CarPosition> cars, int appMode, double centreLat, double centreLon,
                                 double pickupLat, double pickupLon);
// Index of the car nearest to the point, ignoring unknown coordinates; -1 when none.
[[nodiscard]] int NearestCar(std::span<const CarPosition> cars, double lat, double lon);
// Indexes of up to `count` visible available cars nearest to the point, nearest first.
[[nodiscard]] std::vector<int> NearestFreeCars(std::span<const CarPosition> cars, double lat, double lon, int count);

// The text of the car callout (the window owns the callout widget).
struct CarCallout {
    QString title;
    QString favoriteCaption;
    int favoriteMode = 0; // 1: the car is in the list and the button removes it
    QString blockedCaption;
    int blockedMode = 0;
    QString selectCaption;
    int selectMode = 0; // 1: the button sends a message to the assigned car
    QString routeCaption;
    QString checkCaption;      // "select all favourites" box, always unticked on opening
    bool checkVisible = false; // shown for a favourite car
    QString data;              // CarCalloutData
};

// Whether the car's key is in the favourite and in the blocked list.
struct CarMembership {
    bool favorite = false;
    bool blocked = false;
};

// A tapped car of the fleet.
[[nodiscard]] CarCallout TaxiCallout(const Car &car, const CarMembership &lists, int language);
// The car assigned to the order under way.
[[nodiscard]] CarCallout AssignedCarCallout(const QString &shortName, const QString &carId, const QString &taxiLat,
                                            const QString &taxiLon, const CarMembership &lists, int language);

} // namespace taxi::fleet
