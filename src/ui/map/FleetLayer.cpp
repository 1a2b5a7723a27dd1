#include "ui/map/FleetLayer.h"

#include "session/SessionState.h"
#include "fleet/MapProviders.h"
#include "ui/text/IconSet.h"
#include "core/FixedFormats.h"
#include "core/TextHelpers.h"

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

} // namespace

FleetLayer::FleetLayer(map::MapWidget *map, const SessionState &state, QObject *parent)
    : QObject(parent)
    , map_(map)
    , state_(state)
    , labels_([](const QString &text) { return MakeLabel(text, 14, 4); })
{
    pool_.setMaxThreadCount(2);
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&slice_, &QTimer::timeout, this, &FleetLayer::ApplySlice);

    const auto fixed = [this](const QString &icon, const QString &description) {
        const int id = map_->AddMarker(NoCoordinate, NoCoordinate, IconSet::pixmap(icon, MarkerSide), MarkerAnchor);
        map_->SetMarkerDescription(id, description);
        map_->SetMarkerVisible(id, false);
        map_->SetMarkerClusterable(id, false);
        map_->SetMarkerDraggable(id, false);
        map_->SetMarkerAfterDraw(
            id, [this](QPainter &p, const map::MapMarker &m, const QRect &box) { DrawMarker(p, m, box); });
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
}

FleetLayer::~FleetLayer()
{
    // Parsing tasks post their results to this object; none may outlive it.
    pool_.waitForDone();
    // The map may outlive the layer: it must not call back into it.
    if (map_) {
        map_->SetClusterPainter({});
        for (const map::MapMarker &m : map_->Markers()) {
            if (m.afterDraw)
                map_->SetMarkerAfterDraw(m.id, {});
        }
    }
}

QString FleetLayer::Key(const QString &shortName, const QString &callSign)
{
    return shortName + u',' + callSign;
}

QPixmap FleetLayer::CarIcon(int state)
{
    const QString name = IconSet::CarMarkerName(state);
    auto it = icons_.constFind(name);
    if (it == icons_.cend())
        it = icons_.insert(name, IconSet::pixmap(name, MarkerSide));
    return it.value();
}

bool FleetLayer::PassesFilter(const QString &description) const
{
    return !filter_ || filter_(description);
}

VisibilityContext FleetLayer::Visibility() const
{
    return {state_.Order.appMode, ctx_.SettingRadar, ctx_.RadarRadius};
}

// ---- car lists --------------------------------------------------------------------------------

void FleetLayer::CalculMasiniDisponibile(int client)
{
    if (!SessionState::isSlot(client))
        return;
    ProcesareMarkeri(state_.TcpCon[size_t(client)].sxCarsData, state_.dispatch(client).shortName, client);
}

void FleetLayer::ProcesareMarkeri(const QString &sxData, const QString &sxNume, int ixClient)
{
    if (!SessionState::isSlot(ixClient) || state_.CarsSelected || state_.Order.appMode == 3 || !map_)
        return;
    // Step 1: every car of this dispatch is stale until the list names it.
    for (Car &car : cars_) {
        if (car.shortName == sxNume)
            car.stale = true;
    }
    // A list still queued or half applied for this dispatch is superseded by this one.
    const quint64 generation = ++generation_[size_t(ixClient)];
    std::erase_if(jobs_, [ixClient](const Job &j) { return j.client == ixClient; });

    ++parsing_;
    pool_.start([this, sxData, sxNume, ixClient, generation] {
        QList<CarRecord> cars = ParseCarList(sxData);
        QMetaObject::invokeMethod(
            this,
            [this, ixClient, generation, sxNume, cars = std::move(cars)]() mutable {
                OnParsed(ixClient, generation, sxNume, std::move(cars));
            },
            Qt::QueuedConnection);
    });
}

void FleetLayer::OnParsed(int client, quint64 generation, QString shortName, QList<CarRecord> cars)
{
    --parsing_;
    if (generation != generation_[size_t(client)])
        return;
    Job job;
    job.client = client;
    job.generation = generation;
    job.shortName = std::move(shortName);
    job.cars = std::move(cars);
    jobs_.push_back(std::move(job));
    if (!slice_.isActive())
        slice_.start();
}

void FleetLayer::ApplySlice()
{
    if (!map_) {
        jobs_.clear();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    map_->BeginUpdate();
    while (!jobs_.empty() && clock.elapsed() < sliceBudgetMs_) {
        Job &job = jobs_.front();
        // The clock is read every few cars: reading it costs about as much as a small car.
        for (int n = 0; job.next < job.cars.size() && (n % 16 != 0 || clock.elapsed() < sliceBudgetMs_); ++n)
            ApplyCar(job, job.cars[job.next++]);
        if (job.next < job.cars.size())
            break;
        const Job done = std::move(job);
        jobs_.pop_front();
        FinishJob(done);
    }
    map_->EndUpdate();
    longestSliceMs_ = std::max(longestSliceMs_, double(clock.nsecsElapsed()) / 1e6);
    if (!jobs_.empty())
        slice_.start();
}

void FleetLayer::ApplyCar(Job &job, const CarRecord &car)
{
    ++job.used;
    const QString key = Key(job.shortName, car.callSign);
    const auto found = carIndex_.constFind(key);
    const QPixmap icon = CarIcon(car.state);
    if (found == carIndex_.cend()) {
        const QString description = CarDescriptionText(car.callSign, job.shortName, car.state, false);
        const int id = map_->AddMarker(car.latitude, car.longitude, icon, MarkerAnchor);
        map_->SetMarkerDescription(id, description);
        const double distance = GeoDistance(car.latitude, car.longitude, ctx_.OrderLat, ctx_.OrderLon);
        map_->SetMarkerVisible(id, NewCarVisible(car.state, distance, PassesFilter(description), Visibility()));
        map_->SetMarkerDraggable(id, false);
        map_->SetMarkerClusterable(id, true);
        map_->SetMarkerClickable(id, true);
        map_->SetMarkerAfterDraw(
            id, [this](QPainter &p, const map::MapMarker &m, const QRect &box) { DrawMarker(p, m, box); });
        carIndex_.insert(key, int(cars_.size()));
        byMarker_.insert(id, int(cars_.size()));
        cars_.push_back({id, job.client, car.callSign, job.shortName, false});
        return;
    }
    Car &known = cars_[size_t(found.value())];
    const map::MapMarker *marker = map_->Marker(known.markerId);
    const bool selected = marker && TagField(4, marker->description) == u"1";
    const QString description = CarDescriptionText(car.callSign, job.shortName, car.state, selected);
    map_->SetMarkerIcon(known.markerId, icon, MarkerAnchor);
    map_->SetMarkerPosition(known.markerId, car.latitude, car.longitude);
    map_->SetMarkerDescription(known.markerId, description);
    const map::GeoPoint centre = map_->Center();
    const double distance = GeoDistance(car.latitude, car.longitude, centre.lat, centre.lon);
    map_->SetMarkerVisible(known.markerId,
                           KnownCarVisible(car.state, selected, distance, PassesFilter(description), Visibility()));
    map_->SetMarkerClusterable(known.markerId, true);
    known.stale = false;
}

void FleetLayer::FinishJob(const Job &job)
{
    // Step 4: cars the list did not name are hidden and marked missing (state 0).
    for (Car &car : cars_) {
        if (car.shortName != job.shortName || !car.stale)
            continue;
        map_->SetMarkerVisible(car.markerId, false);
        map_->SetMarkerDescription(car.markerId, MissingCarDescriptionText(car.callSign, car.shortName));
        car.stale = false;
    }
    carsPerSlot_[size_t(job.client)] = job.used;
    UpdateClustering();
    Q_EMIT CarCountChanged(GetVisibleCars());
    Q_EMIT ListApplied(job.client);
}

// ---- counts and visibility ----------------------------------------------------------------------

int FleetLayer::MarkerExists(const QString &sxID, const QString &sxNume) const
{
    const auto it = carIndex_.constFind(Key(sxNume, sxID));
    return it == carIndex_.cend() ? -1 : cars_[size_t(it.value())].markerId;
}

QVector<int> FleetLayer::CarMarkers() const
{
    QVector<int> ids;
    ids.reserve(qsizetype(cars_.size()));
    for (const Car &car : cars_)
        ids.append(car.markerId);
    return ids;
}

int FleetLayer::GetVisibleCars() const
{
    if (!map_)
        return 0;
    int count = 0;
    for (const Car &car : cars_) {
        const map::MapMarker *m = map_->Marker(car.markerId);
        if (m && m->visible)
            ++count;
    }
    return count;
}

int FleetLayer::GetReadyCars() const
{
    if (!map_)
        return 0;
    std::vector<CarPosition> positions;
    positions.reserve(cars_.size());
    for (const Car &car : cars_) {
        if (const map::MapMarker *m = map_->Marker(car.markerId)) {
            positions.push_back(
                {m->position.lat, m->position.lon, IntOrDefault(TagField(3, m->description), 0), m->visible});
        }
    }
    const map::GeoPoint centre = map_->Center();
    return CountReadyCars(positions, state_.Order.appMode, centre.lat, centre.lon, ctx_.OrderLat, ctx_.OrderLon);
}

int FleetLayer::ExistaMasini() const
{
    int sum = 0;
    for (int i = 1; i <= app::MaxDispatches; ++i)
        sum += carsPerSlot_[size_t(i)];
    return sum;
}

int FleetLayer::CautaPosFirma(const QString &sxNume) const
{
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        if (state_.dispatch(i).shortName == sxNume)
            return i;
    }
    return -1;
}

void FleetLayer::SetMarkerVisible(bool sxVal, bool sxLiber)
{
    if (!map_)
        return;
    map_->BeginUpdate();
    std::vector<CarPosition> positions;
    positions.reserve(cars_.size());
    for (const Car &car : cars_) {
        const map::MapMarker *m = map_->Marker(car.markerId);
        if (!m)
            continue;
        const CarDescription d = ParseDescription(m->description);
        positions.push_back({m->position.lat, m->position.lon, d.StateValue(), m->visible});
        map_->SetMarkerVisible(car.markerId, CarVisibleAfterReset(d, sxVal, sxLiber, PassesFilter(m->description)));
    }
    if (sxLiber) {
        // Bring the car nearest to the pickup point into view, by two levels at most.
        const int nearest = NearestCar(positions, ctx_.OrderLat, ctx_.OrderLon);
        if (nearest >= 0) {
            const CarPosition &car = positions[size_t(nearest)];
            const int levels =
                ZoomOutLevels({car.lat, car.lon}, map_->Center(), map_->size(), map_->Zoom(), map_->MinZoom());
            if (levels > 0)
                map_->SetZoom(map_->Zoom() - levels);
        }
    }
    map_->EndUpdate();
    Q_EMIT CarCountChanged(GetVisibleCars());
}

void FleetLayer::UpdateClustering()
{
    if (!map_)
        return;
    ClusterContext c;
    c.current = map_->Clustering();
    c.zoom = map_->Zoom();
    c.settingClusters = ctx_.SettingClusters;
    c.appMode = state_.Order.appMode;
    c.radarRadius = ctx_.RadarRadius;
    c.carListFilterSet = ctx_.CarListFilterSet;
    map_->SetClustering(NextClustering(c));
}

// ---- fixed markers ------------------------------------------------------------------------------

void FleetLayer::ShowClient(double lat, double lon)
{
    ctx_.OrderLat = lat;
    ctx_.OrderLon = lon;
    if (map_) {
        map_->SetMarkerPosition(clientMarker_, lat, lon);
        map_->SetMarkerVisible(clientMarker_, true);
    }
}

void FleetLayer::ShowTaxi(double lat, double lon)
{
    ctx_.TaxiLat = lat;
    ctx_.TaxiLon = lon;
    if (map_) {
        map_->SetMarkerPosition(carMarker_, lat, lon);
        map_->SetMarkerVisible(carMarker_, true);
    }
}

void FleetLayer::AscundeTaxi()
{
    if (map_)
        map_->SetMarkerVisible(carMarker_, false);
    ctx_.TaxiLat = NoCoordinate;
    ctx_.TaxiLon = NoCoordinate;
}

void FleetLayer::AscundeClient()
{
    if (map_)
        map_->SetMarkerVisible(clientMarker_, false);
    ctx_.OrderLat = NoCoordinate;
    ctx_.OrderLon = NoCoordinate;
}

void FleetLayer::BoundTaxiClient()
{
    if (!map_)
        return;
    const map::MapMarker *client = map_->Marker(clientMarker_);
    const map::MapMarker *car = map_->Marker(carMarker_);
    const auto known = [](const map::MapMarker *m) {
        return m && m->visible && m->position.lat != NoCoordinate && m->position.lon != NoCoordinate;
    };
    if (known(client) && known(car)) {
        const map::GeoPoint sw{std::min(client->position.lat, car->position.lat),
                               std::min(client->position.lon, car->position.lon)};
        const map::GeoPoint ne{std::max(client->position.lat, car->position.lat),
                               std::max(client->position.lon, car->position.lon)};
        map_->FitBounds(sw, ne);
    } else if (ctx_.TaxiLat != NoCoordinate && ctx_.TaxiLon != NoCoordinate) {
        map_->SetCenter(ctx_.TaxiLat, ctx_.TaxiLon);
    }
}

// ---- taps ---------------------------------------------------------------------------------------

FleetLayer::MarkerTap FleetLayer::mapShapeClick(int markerId)
{
    MarkerTap tap;
    tap.markerId = markerId;
    const map::MapMarker *m = map_ ? map_->Marker(markerId) : nullptr;
    if (!m)
        return tap;
    const CarDescription d = ParseDescription(m->description);
    const bool orderUnderWay = state_.ExistaComandaActiva() > 0;
    const auto membership = [this](const QString &key) { return membership_ ? membership_(key) : CarMembership{}; };

    if (d.kind == u"ADDRESS") {
        if (!orderUnderWay)
            tap.kind = MarkerTap::Address;
    } else if (d.kind == u"TAXI") {
        if (orderUnderWay)
            return tap;
        if (map_->Clustering()) {
            map_->ZoomAround(map_->LatLonToScreen(m->position.lat, m->position.lon), map_->Zoom() + 1);
            tap.kind = MarkerTap::ZoomedIn;
        } else if (state_.Order.appMode <= 2) {
            tap.kind = MarkerTap::OpenCallout;
            tap.callout = TaxiCallout(d, m->position.lat, m->position.lon, membership(d.Key()), state_.Language);
        }
    } else if (d.kind == u"CLIENT") {
        if (state_.Order.appMode <= 1)
            return tap;
        if (ctx_.OrderLat != NoCoordinate && ctx_.OrderLon != NoCoordinate)
            map_->SetCenter(ctx_.OrderLat, ctx_.OrderLon);
        if (ExistaMasini() > 0) {
            const QString ready = ReadyCarsText(GetReadyCars(), state_.Language);
            tap.kind = MarkerTap::Info;
            tap.info = ctx_.InfoText.isEmpty() ? ready : ctx_.InfoText + u"\r\n" + ready;
        }
    } else if (d.kind == u"CAR") {
        const int serving = state_.ExistaComandaActiva();
        if (serving > 0 && state_.Order.appMode == 3) {
            const QString shortName = state_.dispatch(serving).shortName;
            tap.kind = MarkerTap::OpenCallout;
            tap.callout = AssignedCarCallout(shortName, state_.Order.carId, FormatUpTo(ctx_.TaxiLat, 8),
                                             FormatUpTo(ctx_.TaxiLon, 8),
                                             membership(shortName + u',' + state_.Order.carId), state_.Language);
        }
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

void FleetLayer::DrawMarker(QPainter &painter, const map::MapMarker &marker, const QRect &box)
{
    if (!map_ || !marker.description.startsWith(u"[0]TAXI[1]"))
        return;
    const CarDescription d = ParseDescription(marker.description);
    if (!CarShowsLabel(map_->Zoom(), d.selected, map_->RotationAngle()))
        return;
    const QPixmap &label = labels_.Get(CarLabelText(d, state_.DispatchCount, state_.Language));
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
