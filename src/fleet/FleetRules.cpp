/*
 * Turns a car's state, the radar, the filter and the app mode into show-or-hide decisions, and
 * builds the label, counter and callout texts that the map layer applies to markers. The
 * visibility functions share three helpers. RadarAllows passes a free car when no radar limit
 * applies, and BusyCarVisible passes other cars only while browsing without a radar result.
 * FilterRule, applied last by two of them, hides every car in mode 3 and above and any car that
 * fails the filter. The counts and searches measure from a given point, and both callout builders
 * start from CommonCallout.
 */
#include "fleet/FleetRules.h"

#include "core/FixedFormats.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace taxi::fleet {

using namespace Qt::StringLiterals;

namespace {

bool RadarAllows(const VisibilityContext &ctx, double distance)
{
    return !ctx.settingRadar || ctx.radarRadius < 0 || distance <= ctx.radarRadius;
}

// Cars that are neither free nor selected are only worth showing while browsing without a
// radar result.
bool BusyCarVisible(const VisibilityContext &ctx)
{
    // The check is "below zero", so any negative radius, not only the default -1, counts as no
    // radar result.
    return ctx.appMode == 1 && ctx.radarRadius < 0;
}

// A mode of 3 or above overrides every earlier decision; below it, a car needs both its own
// decision and the filter.
bool FilterRule(bool visible, bool passesFilter, int appMode)
{
    if (appMode >= 3)
        return false;
    return visible && passesFilter;
}

QString FormatCoordinate(double value)
{
    // Callout coordinates carry at most 8 decimals, as FormatUpTo is asked here.
    return FormatUpTo(value, 8);
}

// A mode of 1 means the car is already in that list and the button removes it; 0 means the button
// adds it.
struct CalloutCaptions {
    QString favorite;
    int favoriteMode;
    QString blocked;
    int blockedMode;
};

CalloutCaptions MembershipCaptions(const CarMembership &lists, int language)
{
    CalloutCaptions c;
    c.favoriteMode = lists.favorite ? 1 : 0;
    c.favorite = lists.favorite ? GetTranslate(language, texts::DeleteFromFavorite)
                                : GetTranslate(language, texts::AddToFavorite);
    c.blockedMode = lists.blocked ? 1 : 0;
    // The Romanian caption of the remove button has two blanks, as the users know it.
    c.blocked =
        lists.blocked ? GetTranslate(language, texts::DeleteFromBlocked) : GetTranslate(language, texts::AddToBlocked);
    return c;
}

// Fills the parts shared by TaxiCallout and AssignedCarCallout, which then set the select button
// and the data. The title is trimmed so that an empty short name leaves just the call sign: "" and
// "12" give "12", not " 12".
CarCallout CommonCallout(const QString &shortName, const QString &callSign, const CarMembership &lists, int language)
{
    CarCallout out;
    const CalloutCaptions c = MembershipCaptions(lists, language);
    out.favoriteCaption = c.favorite;
    out.favoriteMode = c.favoriteMode;
    out.blockedCaption = c.blocked;
    out.blockedMode = c.blockedMode;
    out.checkCaption = GetTranslate(language, texts::SelectAllFavorite);
    // The "select all favourites" box is offered only for a car already in the favourite list.
    out.checkVisible = lists.favorite;
    out.routeCaption = GetTranslate(language, texts::ShowRoute);
    out.title = QString(shortName + u' ' + callSign).trimmed();
    return out;
}

} // namespace

// A free car is tested against the radar from the pickup point, and any other car falls back to
// the browsing rule. With radar radius 500, a car in state 4 at 800 m is hidden. A car in state 2,
// in mode 1 with no radar result, shows if it passes the filter.
bool NewCarVisible(int state, double distanceFromPickup, bool passesFilter, const VisibilityContext &ctx)
{
    const bool visible = IsAvailableState(state) ? RadarAllows(ctx, distanceFromPickup) : BusyCarVisible(ctx);
    return FilterRule(visible, passesFilter, ctx.appMode);
}

bool KnownCarVisible(int state, bool selected, double distanceFromCentre, bool passesFilter,
                     const VisibilityContext &ctx)
{
    bool visible = false;
    // A selected car takes this branch whatever its state, including 0, and is shown even outside
    // the radar radius.
    if (IsAvailableState(state) || selected)
        visible = RadarAllows(ctx, distanceFromCentre) || selected;
    else
        visible = BusyCarVisible(ctx);
    return FilterRule(visible, passesFilter, ctx.appMode);
}

// Ignores the radar and the app mode. With freeOnly, a selected car shows even in state 0; without
// it, only state 0 is hidden.
bool CarVisibleAfterReset(const Car &car, bool show, bool freeOnly, bool passesFilter)
{
    if (!show || !passesFilter)
        return false;
    if (freeOnly)
        return IsAvailableState(car.state) || car.selected;
    return car.state != 0;
}

bool FilteredCarVisible(const Car &car, double distanceFromPickup, bool passesFilter, const VisibilityContext &ctx)
{
    // Unlike NewCarVisible, state 0 is rejected first, together with mode 3 and above and a failed
    // filter, before the radar or browsing rules are reached.
    if (ctx.appMode >= 3 || !passesFilter || car.state == 0)
        return false;
    if (IsAvailableState(car.state))
        return RadarAllows(ctx, distanceFromPickup);
    return BusyCarVisible(ctx);
}

// Outside the radius, only a selected car with a non-zero state stays visible. This test runs
// before the mode test, so such a car also stays visible in modes above 2. Inside the radius, free
// cars and selected listed cars follow the filter, and any other car keeps its current visible
// flag. With radius 1000, an unselected free car at 1200 m is hidden.
bool RadarCarVisible(const Car &car, double distanceFromCentre, double radius, bool passesFilter, int appMode)
{
    if (distanceFromCentre > radius)
        return car.selected && car.state != 0;
    if (appMode > 2)
        return false;
    if (IsAvailableState(car.state) || (car.selected && car.state != 0))
        return passesFilter;
    return car.visible;
}

// At zoom 15 and above clustering is always off. Below that limit, clustering that is on stays on.
// Clustering that is off switches on only when all of these hold: the setting allows it, the mode
// is 1, the radius is exactly -1, and no car-list filter is set. This function never switches
// clustering off below the limit.
bool NextClustering(const ClusterContext &ctx)
{
    if (ctx.zoom >= ClusterZoomLimit)
        return false;
    if (!ctx.current && ctx.settingClusters && ctx.appMode == 1 && ctx.radarRadius == -1 && !ctx.carListFilterSet)
        return true;
    return ctx.current;
}

QString CarLabelText(const Car &car, int dispatchCount, int language)
{
    // With 0 or 1 dispatches the call sign alone is shown; from 2 dispatches on, the short name is
    // put in front, and the result is trimmed when the short name is empty.
    QString text = dispatchCount < 2 ? car.callSign : QString(car.shortName + u' ' + car.callSign).trimmed();
    if (car.selected)
        text += u" (" + GetTranslate(language, texts::Selected) + u')';
    return text;
}

bool CarShowsLabel(int zoom, bool selected, double rotation)
{
    // Labels appear only on an unrotated map. At zoom 15 only a selected car has a label; at zoom
    // 16 every car does.
    return rotation == 0.0 && (zoom > ClusterZoomLimit || selected);
}

QString ClusterLabelText(int count)
{
    return QString::number(count) + u" TAXI";
}

int ClusterLabelPointSize(int count)
{
    return count >= 100 ? 12 : 14;
}

QString ReadyCarsText(int count, int language)
{
    return QString::number(count) + GetTranslate(language, texts::AvailableTaxis);
}

// Mode 1 measures from the map centre and mode 2 from the pickup point; any other mode returns 0
// without looking at the cars. A car exactly ReadyCarsRadius away still counts.
int CountReadyCars(std::span<const CarPosition> cars, int appMode, double centreLat, double centreLon, double pickupLat,
                   double pickupLon)
{
    double lat = 0;
    double lon = 0;
    if (appMode == 1) {
        lat = centreLat;
        lon = centreLon;
    } else if (appMode == 2) {
        lat = pickupLat;
        lon = pickupLon;
    } else {
        return 0;
    }
    int count = 0;
    for (const CarPosition &car : cars) {
        if (car.visible && IsAvailableState(car.state) && GeoDistance(car.lat, car.lon, lat, lon) <= ReadyCarsRadius)
            ++count;
    }
    return count;
}

// Unlike NearestFreeCars, this considers every car with known coordinates, whatever its state or
// visibility. The strict comparison keeps the lowest index on ties, and an empty span returns -1.
int NearestCar(std::span<const CarPosition> cars, double lat, double lon)
{
    if (lat == NoCoordinate || lon == NoCoordinate)
        return -1;
    int best = -1;
    double bestDistance = std::numeric_limits<double>::max();
    for (size_t i = 0; i < cars.size(); ++i) {
        const CarPosition &car = cars[i];
        if (car.lat == NoCoordinate || car.lon == NoCoordinate)
            continue;
        const double d = GeoDistance(car.lat, car.lon, lat, lon);
        if (d < bestDistance) {
            bestDistance = d;
            best = int(i);
        }
    }
    return best;
}

namespace {

// Squared distance on a plane tangent at the point: cheap, and orders cars the same way as the
// great-circle distance over a city.
struct LocalPlane {
    double lat;
    double lon;
    double cosLat;
    // Returns squared degrees, not metres: latitude degrees as they are, and longitude degrees
    // shrunk by the cosine of the latitude. At latitude 60 the cosine is 0.5, so 0.01 degree east
    // weighs as 0.005 degree north. Values compare only within the same plane.
    [[nodiscard]] double distance2(double carLat, double carLon) const
    {
        const double dy = carLat - lat;
        const double dx = (carLon - lon) * cosLat;
        return dx * dx + dy * dy;
    }
};

} // namespace

// Keeps a max-heap of at most `count` (distance, index) pairs, so the farthest kept car sits at
// the front and a nearer car replaces it. sort_heap then orders the pairs ascending, nearest
// first, with equal distances ordered by index. An invalid point or a count of 0 or less returns
// an empty vector.
std::vector<int> NearestFreeCars(std::span<const CarPosition> cars, double lat, double lon, int count)
{
    std::vector<std::pair<double, int>> found;
    if (count <= 0 || !IsValidPosition(lat, lon))
        return {};
    const LocalPlane plane{lat, lon, std::cos(DegToRad(lat))};
    for (size_t i = 0; i < cars.size(); ++i) {
        const CarPosition &car = cars[i];
        if (!car.visible || !IsAvailableState(car.state) || !IsValidPosition(car.lat, car.lon))
            continue;
        const double d = plane.distance2(car.lat, car.lon);
        // While fewer than `count` cars are kept, every eligible car enters the heap.
        if (int(found.size()) < count) {
            found.emplace_back(d, int(i));
            std::push_heap(found.begin(), found.end());
        } else if (d < found.front().first) {
            // pop_heap moves the farthest kept car to the back, the new car overwrites it there,
            // and push_heap restores the heap.
            std::pop_heap(found.begin(), found.end());
            found.back() = {d, int(i)};
            std::push_heap(found.begin(), found.end());
        }
    }
    std::sort_heap(found.begin(), found.end());
    std::vector<int> out;
    out.reserve(found.size());
    for (const auto &f : found)
        out.push_back(f.second);
    return out;
}

// The data string carries the short name, call sign, coordinates and selection between the markers
// [0] to [5]; for a selected car it ends in "[4]1[5]".
CarCallout TaxiCallout(const Car &car, const CarMembership &lists, int language)
{
    CarCallout out = CommonCallout(car.shortName, car.callSign, lists, language);
    out.selectCaption =
        car.selected ? GetTranslate(language, texts::ClearSelection) : GetTranslate(language, texts::SelectTaxiCab);
    out.selectMode = 0;
    out.data = u"[0]" + car.shortName + u"[1]" + car.callSign + u"[2]" + FormatCoordinate(car.lat) + u"[3]" +
               FormatCoordinate(car.lon) + u"[4]" + (car.selected ? u'1' : u'0') + u"[5]";
    return out;
}

CarCallout AssignedCarCallout(const QString &shortName, const QString &carId, const QString &taxiLat,
                              const QString &taxiLon, const CarMembership &lists, int language)
{
    CarCallout out = CommonCallout(shortName, carId, lists, language);
    out.selectCaption = GetTranslate(language, texts::SendMessage);
    out.selectMode = 1;
    // The coordinates arrive as text and are inserted unformatted, and the selection slot between
    // [4] and [5] stays empty.
    out.data = u"[0]" + shortName + u"[1]" + carId + u"[2]" + taxiLat + u"[3]" + taxiLon + u"[4][5]";
    return out;
}

} // namespace taxi::fleet
