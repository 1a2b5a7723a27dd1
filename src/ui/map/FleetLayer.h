#pragma once

#include "fleet/FleetRules.h"
#include "mapview/LabelCache.h"
#include "ui/map/MapWidget.h"
#include "protocol/CarList.h"
#include "core/Geo.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <vector>

namespace taxi {
struct SessionState;
}

namespace taxi::fleet {

// The fleet on the map: one marker per car of every dispatch, the two fixed markers of an
// order (pickup point and assigned car), their labels and the clusters.
//
// Car lists are parsed on a private thread pool and applied on the user-interface thread in
// slices of at most SliceBudgetMs, each slice one map update, so a list of thousands of cars
// never blocks the window for longer than a frame. A newer list of a dispatch supersedes one
// of the same dispatch that is still being parsed or applied.
//
// Invariant: between the first step of a list (stale marks) and its last (missing cars hidden
// with state 0) only cars of that list's dispatch carry stale marks; markers are never removed.
class FleetLayer : public QObject
{
    Q_OBJECT

public:
    static constexpr int DefaultSliceBudgetMs = 5;
    static constexpr int MarkerSide = 48;

    // Window state the fleet reads; the window keeps it current.
    struct Context {
        double OrderLat = NoCoordinate; // pickup point
        double OrderLon = NoCoordinate;
        double TaxiLat = NoCoordinate; // assigned car
        double TaxiLon = NoCoordinate;
        bool SettingRadar = true;
        bool SettingClusters = true;
        double RadarRadius = -1;
        bool CarListFilterSet = false; // the first field of the car filter is not empty
        QString InfoText;              // the pickup address as shown in the information box
    };

    // Whether a car (by its marker description) passes the car filter. Empty: every car does.
    using FilterHook = std::function<bool(const QString &description)>;
    // Whether a car key ("NUVO,12") is a favourite or blocked car.
    using MembershipHook = std::function<CarMembership(const QString &key)>;

    // The map must outlive the layer. The fixed markers are added to it here.
    FleetLayer(map::MapWidget *map, const SessionState &state, QObject *parent = nullptr);
    ~FleetLayer() override;
    Q_DISABLE_COPY_MOVE(FleetLayer)

    [[nodiscard]] Context &context() { return ctx_; }
    [[nodiscard]] const Context &context() const { return ctx_; }
    void SetFilterHook(FilterHook hook) { filter_ = std::move(hook); }
    void SetMembershipHook(MembershipHook hook) { membership_ = std::move(hook); }
    void SetSliceBudget(int ms) { sliceBudgetMs_ = std::max(1, ms); }

    // Starts processing the stored car list of dispatch `client` (1..10; other values ignored).
    void CalculMasiniDisponibile(int client);
    // Processes one car list; does nothing while cars are selected or an order is under way.
    void ProcesareMarkeri(const QString &sxData, const QString &sxNume, int ixClient);
    // The longest slice of list work on the UI thread since the last reset, in milliseconds.
    [[nodiscard]] double LongestSliceMs() const { return longestSliceMs_; }
    void ResetSliceStats() { longestSliceMs_ = 0; }
    // Lists parsed or being applied.
    [[nodiscard]] bool IsBusy() const { return parsing_ > 0 || !jobs_.empty(); }

    // Marker id of a car, or -1.
    [[nodiscard]] int MarkerExists(const QString &sxID, const QString &sxNume) const;
    [[nodiscard]] int GetVisibleCars() const;
    [[nodiscard]] int GetReadyCars() const;
    [[nodiscard]] int ExistaMasini() const;
    // Cars of the latest list of dispatch `slot`.
    [[nodiscard]] int CarsOf(int slot) const { return slot >= 0 && slot <= 10 ? carsPerSlot_[size_t(slot)] : 0; }
    [[nodiscard]] int CautaPosFirma(const QString &sxNume) const;
    [[nodiscard]] QVector<int> CarMarkers() const;

    void SetMarkerVisible(bool sxVal, bool sxLiber);
    // Applies the clustering rules for the current zoom (run on every zoom change).
    void UpdateClustering();

    [[nodiscard]] int ClientMarker() const { return clientMarker_; }
    [[nodiscard]] int CarMarker() const { return carMarker_; }
    // Moves the pickup marker (and OrderLat/OrderLon) and shows it.
    void ShowClient(double lat, double lon);
    // Moves the assigned-car marker (and TaxiLat/TaxiLon) and shows it.
    void ShowTaxi(double lat, double lon);
    void AscundeTaxi();
    void AscundeClient();
    void BoundTaxiClient();

    // What a tap on a marker asks of the window.
    struct MarkerTap {
        enum Kind { None, Address, ZoomedIn, OpenCallout, Info };
        Kind kind = None;
        CarCallout callout; // OpenCallout
        QString info;       // Info: text for the information box
        int markerId = -1;
    };
    [[nodiscard]] MarkerTap mapShapeClick(int markerId);

    // The label and cluster pictures (exposed for tests and the benchmark).
    [[nodiscard]] static QPixmap MakeLabel(const QString &text, int pointSize, int padding);
    [[nodiscard]] QPixmap CarIcon(int state);

Q_SIGNALS:
    // The toolbar's car counter: number of visible car markers.
    void CarCountChanged(int visible);
    // A list of dispatch `client` is fully applied.
    void ListApplied(int client);

private:
    struct Car {
        int markerId = -1;
        int client = 0;
        QString callSign;
        QString shortName;
        bool stale = false;
    };
    struct Job {
        int client = 0;
        quint64 generation = 0;
        QString shortName;
        QList<CarRecord> cars;
        qsizetype next = 0;
        int used = 0;
    };

    void OnParsed(int client, quint64 generation, QString shortName, QList<CarRecord> cars);
    void ApplySlice();
    void ApplyCar(Job &job, const CarRecord &car);
    void FinishJob(const Job &job);
    void DrawMarker(QPainter &painter, const map::MapMarker &marker, const QRect &box);
    [[nodiscard]] map::ClusterSprite ClusterPicture(int count);
    [[nodiscard]] bool PassesFilter(const QString &description) const;
    [[nodiscard]] VisibilityContext Visibility() const;
    [[nodiscard]] static QString Key(const QString &shortName, const QString &callSign);

    QPointer<map::MapWidget> map_;
    const SessionState &state_;
    std::array<int, 11> carsPerSlot_{}; // cars of the latest list per dispatch slot
    Context ctx_;
    FilterHook filter_;
    MembershipHook membership_;
    int clientMarker_ = -1;
    int carMarker_ = -1;

    std::vector<Car> cars_;
    QHash<QString, int> carIndex_; // "short,callSign" -> index into cars_
    QHash<int, int> byMarker_;     // marker id -> index into cars_
    QHash<QString, QPixmap> icons_;
    map::LabelCache labels_;

    QThreadPool pool_;
    int parsing_ = 0;
    std::array<quint64, 11> generation_{}; // latest list per dispatch slot
    std::deque<Job> jobs_;
    QTimer slice_;
    int sliceBudgetMs_ = DefaultSliceBudgetMs;
    double longestSliceMs_ = 0;
};

} // namespace taxi::fleet
