#include "ui/map/FleetLayer.h"

#include "core/FixedFormats.h"
#include "core/TextHelpers.h"
#include "fleet/MapProviders.h"
#include "ui/text/IconSet.h"

#include <QFontMetrics>
#include <QPainter>

namespace taxi::fleet {

using namespace Qt::StringLiterals;

namespace {

const QPoint MarkerAnchor(FleetLayer::MarkerSide / 2, FleetLayer::MarkerSide);

QFont LabelFont(int pointSize)
{
    QFont font;
    font.setBold(true);
    font.setPointSize(pointSize);
    return font;
}

bool Known(double lat, double lon)
{
    return lat != NoCoordinate && lon != NoCoordinate;
}

} // namespace

FleetLayer::FleetLayer(map::MapWidget *map, FleetModel *model, QObject *parent)
    : QObject(parent)
    , map_(map)
    , model_(model)
    , labels_([](const QString &text) { return MakeLabel(text, 14, 4); })
{
    const auto fixed = [this](const QString &icon, const QString &description) {
        const int id = map_->AddMarker(NoCoordinate, NoCoordinate, IconSet::pixmap(icon, MarkerSide), MarkerAnchor);
        map_->SetMarkerDescription(id, description);
        map_->SetMarkerVisible(id, false);
        map_->SetMarkerClusterable(id, false);
        map_->SetMarkerDraggable(id, false);
        return id;
    };
    // The car pictures are rendered once here, at start-up, rather than inside the first list.
    for (int carState = 1; carState <= 10; ++carState)
        (void)CarIcon(carState);
    icons_.insert(u"Cluster"_s, IconSet::pixmap(u"Cluster"_s, MarkerSide));
    clientMarker_ = fixed(IconSet::PickupMarker, ClientDescription);
    carMarker_ = fixed(IconSet::AssignedCarMarker, AssignedCarDescription);

    map_->SetClusterCellSize(map::DefaultClusterCellSize);
    map_->SetClusterPainter([this](int count) { return ClusterPicture(count); });
    connect(map_, &map::MapWidget::ZoomChanged, this, [this] { UpdateClustering(); });
    // The model measures distances from the map centre.
    const auto centre = [this] {
        const map::GeoPoint c = map_->Center();
        model_->setMapCentre(c.lat, c.lon);
    };
    centre();
    connect(map_, &map::MapWidget::BoundsChanged, this, centre);

    connect(model_, &FleetModel::carsChanged, this, &FleetLayer::OnCarsChanged);
    connect(model_, &FleetModel::listApplied, this, [this] { UpdateClustering(); });
    // Cars the model knew before the layer came.
    QList<int> known;
    for (int i = 0; i < model_->carCount(); ++i)
        known.append(i);
    if (!known.isEmpty())
        OnCarsChanged(known);
}

FleetLayer::~FleetLayer()
{
    // The map may outlive the layer: it must not call back into it.
    if (map_) {
        map_->SetClusterPainter({});
        for (const int id : markers_)
            map_->SetMarkerAfterDraw(id, {});
    }
}

void FleetLayer::SetLanguage(int language)
{
    if (language_ == language)
        return;
    language_ = language;
    if (map_)
        map_->update();
}

QPixmap FleetLayer::CarIcon(int state)
{
    const QString name = IconSet::CarMarkerName(state);
    auto it = icons_.constFind(name);
    if (it == icons_.cend())
        it = icons_.insert(name, IconSet::pixmap(name, MarkerSide));
    return it.value();
}

// ---- keeping the markers in step with the model -------------------------------------------------

void FleetLayer::OnCarsChanged(const QList<int> &indexes)
{
    if (!map_ || !model_)
        return;
    map_->BeginUpdate();
    for (const int index : indexes) {
        const Car &car = model_->car(index);
        while (int(markers_.size()) <= index) {
            // A car new to the map (the model adds cars at the end and never removes one).
            const int carIndex = int(markers_.size());
            const Car &added = model_->car(carIndex);
            const int id = map_->AddMarker(added.lat, added.lon, CarIcon(added.state), MarkerAnchor);
            map_->SetMarkerDraggable(id, false);
            map_->SetMarkerClusterable(id, true);
            map_->SetMarkerClickable(id, true);
            map_->SetMarkerVisible(id, added.visible);
            map_->SetMarkerAfterDraw(id, [this, carIndex](QPainter &p, const map::MapMarker &, const QRect &box) {
                DrawCarLabel(p, carIndex, box);
            });
            markers_.push_back(id);
            drawnState_.push_back(added.state);
            carOfMarker_.insert(id, carIndex);
        }
        const int id = markers_[size_t(index)];
        // A missing car (state 0) keeps its last picture while hidden.
        if (car.state != 0 && car.state != drawnState_[size_t(index)]) {
            map_->SetMarkerIcon(id, CarIcon(car.state), MarkerAnchor);
            drawnState_[size_t(index)] = car.state;
        }
        map_->SetMarkerPosition(id, car.lat, car.lon);
        map_->SetMarkerVisible(id, car.visible);
        if (car.selected)
            map_->update(); // the label of a selected car shows at any zoom
    }
    map_->EndUpdate();
}

int FleetLayer::MarkerExists(const QString &sxID, const QString &sxNume) const
{
    const int index = model_ ? model_->indexOf(sxNume, sxID) : -1;
    return index < 0 || index >= int(markers_.size()) ? -1 : markers_[size_t(index)];
}

void FleetLayer::SetMarkerVisible(bool sxVal, bool sxLiber)
{
    if (!map_ || !model_)
        return;
    map_->BeginUpdate();
    model_->showCars(sxVal, sxLiber);
    if (sxLiber) {
        // Bring the car nearest to the pickup point into view, by two levels at most.
        const int nearest = model_->nearestCar(model_->pickupLat(), model_->pickupLon());
        if (nearest >= 0) {
            const Car &car = model_->car(nearest);
            const int levels =
                ZoomOutLevels({car.lat, car.lon}, map_->Center(), map_->size(), map_->Zoom(), map_->MinZoom());
            if (levels > 0)
                map_->SetZoom(map_->Zoom() - levels);
        }
    }
    map_->EndUpdate();
}

void FleetLayer::UpdateClustering()
{
    if (!map_ || !model_)
        return;
    ClusterContext c;
    c.current = map_->Clustering();
    c.zoom = map_->Zoom();
    c.settingClusters = model_->settingClusters();
    c.appMode = model_->appMode();
    c.radarRadius = model_->radarRadius();
    c.carListFilterSet = model_->carListFilterSet();
    map_->SetClustering(NextClustering(c));
}

// ---- fixed markers ------------------------------------------------------------------------------

void FleetLayer::ShowClient(double lat, double lon)
{
    model_->setPickupPoint(lat, lon);
    if (map_) {
        map_->SetMarkerPosition(clientMarker_, lat, lon);
        map_->SetMarkerVisible(clientMarker_, true);
    }
}

void FleetLayer::ShowTaxi(double lat, double lon)
{
    model_->setAssignedCar(lat, lon);
    if (map_) {
        map_->SetMarkerPosition(carMarker_, lat, lon);
        map_->SetMarkerVisible(carMarker_, true);
    }
}

void FleetLayer::AscundeTaxi()
{
    if (map_)
        map_->SetMarkerVisible(carMarker_, false);
    model_->setAssignedCar(NoCoordinate, NoCoordinate);
}

void FleetLayer::AscundeClient()
{
    if (map_)
        map_->SetMarkerVisible(clientMarker_, false);
    model_->setPickupPoint(NoCoordinate, NoCoordinate);
}

void FleetLayer::BoundTaxiClient()
{
    if (!map_)
        return;
    const map::MapMarker *client = map_->Marker(clientMarker_);
    const map::MapMarker *car = map_->Marker(carMarker_);
    const auto known = [](const map::MapMarker *m) {
        return m && m->visible && Known(m->position.lat, m->position.lon);
    };
    if (known(client) && known(car)) {
        const map::GeoPoint sw{std::min(client->position.lat, car->position.lat),
                               std::min(client->position.lon, car->position.lon)};
        const map::GeoPoint ne{std::max(client->position.lat, car->position.lat),
                               std::max(client->position.lon, car->position.lon)};
        map_->FitBounds(sw, ne);
    } else if (Known(model_->assignedCarLat(), model_->assignedCarLon())) {
        map_->SetCenter(model_->assignedCarLat(), model_->assignedCarLon());
    }
}

// ---- taps ---------------------------------------------------------------------------------------

FleetLayer::MarkerTap FleetLayer::mapShapeClick(int markerId, const OrderContext &order)
{
    MarkerTap tap;
    tap.markerId = markerId;
    const map::MapMarker *m = map_ ? map_->Marker(markerId) : nullptr;
    if (!m || !model_)
        return tap;
    const FleetModel &model = *model_;
    const bool orderUnderWay = order.servingSlot > 0;
    const int appMode = model.appMode();

    if (const auto car = carOfMarker_.constFind(markerId); car != carOfMarker_.cend()) {
        if (orderUnderWay)
            return tap;
        if (map_->Clustering()) {
            map_->ZoomAround(map_->LatLonToScreen(m->position.lat, m->position.lon), map_->Zoom() + 1);
            tap.kind = MarkerTap::ZoomedIn;
        } else if (appMode <= 2) {
            const Car &tapped = model.car(car.value());
            tap.kind = MarkerTap::OpenCallout;
            tap.callout = TaxiCallout(tapped, model.membership(tapped.key()), language_);
        }
    } else if (markerId == clientMarker_) {
        if (appMode <= 1)
            return tap;
        if (Known(model.pickupLat(), model.pickupLon()))
            map_->SetCenter(model.pickupLat(), model.pickupLon());
        if (model.reportedCars() > 0) {
            const QString ready = ReadyCarsText(model.readyCount(), language_);
            tap.kind = MarkerTap::Info;
            tap.info = ctx_.InfoText.isEmpty() ? ready : ctx_.InfoText + u"\r\n" + ready;
        }
    } else if (markerId == carMarker_) {
        if (orderUnderWay && appMode == 3) {
            const QString shortName = model.shortName(order.servingSlot);
            tap.kind = MarkerTap::OpenCallout;
            tap.callout = AssignedCarCallout(shortName, order.carId, FormatUpTo(model.assignedCarLat(), 8),
                                             FormatUpTo(model.assignedCarLon(), 8),
                                             model.membership(Car::CarKey(shortName, order.carId)), language_);
        }
    } else if (TagField(0, m->description) == u"ADDRESS") {
        // A saved address drawn by another layer.
        if (!orderUnderWay)
            tap.kind = MarkerTap::Address;
    }
    return tap;
}

// ---- drawing ------------------------------------------------------------------------------------

QPixmap FleetLayer::MakeLabel(const QString &text, int pointSize, int padding)
{
    const QFont font = LabelFont(pointSize);
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + padding, metrics.height());
    QPixmap pixmap(size);
    pixmap.fill(Qt::black);
    QPainter p(&pixmap);
    p.setPen(Qt::white);
    p.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
    p.setFont(font);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    return pixmap;
}

void FleetLayer::DrawCarLabel(QPainter &painter, int index, const QRect &box)
{
    if (!map_ || !model_ || index >= model_->carCount())
        return;
    const Car &car = model_->car(index);
    if (!CarShowsLabel(map_->Zoom(), car.selected, map_->RotationAngle()))
        return;
    const QPixmap &label = labels_.Get(CarLabelText(car, model_->dispatchCount(), language_));
    const QSize size = label.deviceIndependentSize().toSize();
    painter.drawPixmap(box.left() + (box.width() - size.width()) / 2, box.top() - size.height(), label);
}

map::ClusterSprite FleetLayer::ClusterPicture(int count)
{
    auto it = icons_.constFind(u"Cluster"_s);
    if (it == icons_.cend())
        it = icons_.insert(u"Cluster"_s, IconSet::pixmap(u"Cluster"_s, MarkerSide));
    const QPixmap image = it.value();
    const QPixmap label = MakeLabel(ClusterLabelText(count), ClusterLabelPointSize(count), 8);
    const int textHeight = label.height();
    const int width = std::max(MarkerSide, label.width());
    // The label's top is one pixel below (cluster top - text height): it overlaps the image by one.
    const int imageTop = textHeight - 1;
    QPixmap sprite(width, imageTop + MarkerSide);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.drawPixmap(QRect((width - MarkerSide) / 2, imageTop, MarkerSide, MarkerSide), image);
    p.drawPixmap((width - label.width()) / 2, 0, label);
    p.end();
    return {sprite, QPoint(width / 2, imageTop + MarkerSide / 2)};
}

} // namespace taxi::fleet
