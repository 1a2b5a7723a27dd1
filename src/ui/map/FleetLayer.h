#pragma once

#include "fleet/FleetModel.h"
#include "fleet/FleetRules.h"
#include "mapview/LabelCache.h"
#include "ui/map/MapWidget.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <vector>

namespace taxi::fleet {

// The fleet drawn on the map: one marker per car of the fleet model, its icon by state, its
// label, the clusters, and the two fixed markers of an order (pickup point and assigned car).
// It keeps the markers in step with the model's carsChanged and holds no car state of its own;
// taps on markers are answered from the model.
class FleetLayer : public QObject
{
    Q_OBJECT

public:
    static constexpr int MarkerSide = 48;
    // How long one frame may spend making label pictures; labels left over wait for the next
    // frame, which is asked for at once (a screen full of cars shows its labels over a few
    // frames instead of in one long one).
    static constexpr int LabelMakingMs = 2;

    // What the window shows next to the ready-car count when the pickup marker is tapped.
    struct Context {
        QString InfoText; // the pickup address as shown in the information box
    };

    // The order under way, for taps: the slot serving it (0: none) and its car's call sign.
    struct OrderContext {
        int servingSlot = 0;
        QString carId;
    };

    // The map and the model must outlive the layer. The fixed markers are added to the map here.
    FleetLayer(map::MapWidget *map, FleetModel *model, QObject *parent = nullptr);
    ~FleetLayer() override;
    Q_DISABLE_COPY_MOVE(FleetLayer)

    [[nodiscard]] FleetModel &model() const { return *m_model; }
    [[nodiscard]] Context &context() { return m_ctx; }
    [[nodiscard]] const Context &context() const { return m_ctx; }
    // 0 Romanian, 1 English: the language of labels and callouts.
    void SetLanguage(int language);

    // Marker id of a car, or -1.
    [[nodiscard]] int MarkerExists(const QString &sxID, const QString &sxNume) const;
    [[nodiscard]] QVector<int> CarMarkers() const { return {m_markers.begin(), m_markers.end()}; }

    // Shows or hides the pickup marker where it is (the pickup point stays known).
    void SetClientMarkerVisible(bool visible);
    // Shows the cars again (see FleetModel::showCars); with `sxLiber`, also zooms out by up to
    // two levels to bring the car nearest to the pickup point into view.
    void SetMarkerVisible(bool sxVal, bool sxLiber);
    // Applies the clustering rules for the current zoom (run on every zoom change).
    void UpdateClustering();

    [[nodiscard]] int ClientMarker() const { return m_clientMarker; }
    [[nodiscard]] int CarMarker() const { return m_carMarker; }
    // Makes the point the model's pickup point, moves the pickup marker there and shows it.
    void ShowClient(double lat, double lon);
    // Makes the point the model's assigned-car position, moves its marker there and shows it.
    void ShowTaxi(double lat, double lon);
    void AscundeTaxi();
    // The assigned car's last position report is `ageMs` old: once it is stale its picture fades
    // and a label under it says how long ago it reported; a fresh report restores it.
    void ShowAssignedCarAge(qint64 ageMs);
    // The label's text; empty while the report is fresh.
    [[nodiscard]] QString assignedCarAgeText() const { return m_carAgeText; }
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
    [[nodiscard]] MarkerTap mapShapeClick(int markerId, const OrderContext &order);
    [[nodiscard]] MarkerTap mapShapeClick(int markerId) { return mapShapeClick(markerId, OrderContext{}); }

    // The label and cluster pictures (exposed for tests and the benchmark).
    // A label picture: the text in `font` on an opaque plate that gives it 21:1 contrast.
    [[nodiscard]] static QPixmap MakeLabel(const QString &text, const QFont &font, int padding);
    // Same at a size drawn for the 9 pt desktop font (`pointSize` there), scaled with the
    // application font.
    [[nodiscard]] static QPixmap MakeLabel(const QString &text, int pointSize, int padding);
    // The label font at `designPoints`, following the map's (the passenger's) font.
    [[nodiscard]] QFont LabelFont(int designPoints) const;
    [[nodiscard]] QPixmap CarIcon(int state);
    void SetLabelMakingBudget(int ms) { m_labelMakingMs = ms; }

private:
    void OnCarsChanged(const QList<int> &indexes);
    // The label of car `index`, placed, or none.
    [[nodiscard]] map::MarkerLabel CarLabel(int index, const QRect &box);
    void AskLabelFrame();
    [[nodiscard]] map::ClusterSprite ClusterPicture(int count);

    QPointer<map::MapWidget> m_map;
    QPointer<FleetModel> m_model;
    Context m_ctx;
    int m_language = 1;
    int m_clientMarker = -1;
    int m_carMarker = -1;
    qint64 m_carAgeMs = 0;
    QString m_carAgeText;
    QPixmap m_carAgeLabel;
    void showCarAge();

    std::vector<int> m_markers;    // car index -> marker id
    std::vector<int> m_drawnState; // car index -> state of the icon on its marker
    QHash<int, int> m_carOfMarker; // marker id -> car index
    QHash<QString, QPixmap> m_icons;
    map::LabelCache m_labels;
    // Each car's label picture as last drawn, with what its text depended on: a frame full of
    // labelled cars then neither makes texts nor looks them up.
    struct CarLabelPicture {
        QPixmap picture;
        QSize size; // the picture's, kept here so that a label that has no room never touches it
        int dispatchCount = -1;
        int language = -1;
        int generation = -1;
        bool selected = false;
    };
    std::vector<CarLabelPicture> m_carLabels; // by car index
    int m_labelMakingMs = LabelMakingMs;
    quint64 m_labelFrame = 0;    // the frame that last made a label picture
    QElapsedTimer m_labelMaking; // since its first one
    bool m_labelFrameAsked = false;
};

} // namespace taxi::fleet
