/*
 * Keeps the map's car markers, the pickup (client) marker and the assigned-car marker in step with
 * a FleetModel, and turns marker taps into actions for the caller. The constructor creates the two
 * fixed markers hidden, wires the map's zoom, font and bounds signals and the model's signals,
 * then catches up on cars the model already holds. OnCarsChanged grows m_markers, m_drawnState and
 * m_carOfMarker together, so a car's model index is its position in m_markers. Car labels are
 * drawn on demand through per-marker callbacks and cached per index; the destructor removes the
 * cluster painter and car label callbacks.
 */
#include "ui/map/FleetLayer.h"

#include "core/FixedFormats.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"
#include "fleet/MapProviders.h"
#include "mapview/Contrast.h"
#include "mapview/FontScale.h"
#include "ui/text/IconSet.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

namespace taxi::fleet {

using namespace Qt::StringLiterals;

namespace {

// Anchored at the middle of the bottom edge, so the picture stands above its point.
const QPoint MarkerAnchor(FleetLayer::MarkerSide / 2, FleetLayer::MarkerSide);

// Label sizes are drawn for the 9 pt desktop font and follow the passenger's font.
constexpr int CarLabelPoints = 14;
// Added to the text width only; the height is the font's line height.
constexpr int CarLabelPadding = 4;

// White on black, 21:1, over whatever tile the label covers (the plate is opaque).
const map::TextColours &LabelColours()
{
    static const map::TextColours colours = map::ReadableColours(Qt::white, Qt::black, map::NormalTextContrast);
    return colours;
}

bool Known(double lat, double lon)
{
    // Both axes must differ from NoCoordinate for a point to count as known.
    return lat != NoCoordinate && lon != NoCoordinate;
}

} // namespace

FleetLayer::FleetLayer(map::MapWidget *map, FleetModel *model, QObject *parent)
    : QObject(parent)
    , m_map(map)
    , m_model(model)
    , m_labels([this](const QString &text) { return MakeLabel(text, LabelFont(CarLabelPoints), CarLabelPadding); })
{
    // Fixed markers start at the unknown coordinate, hidden and neither clustered nor draggable;
    // ShowClient and ShowTaxi place and show them.
    const auto fixed = [this](const QString &icon, const QString &description) {
        const int id = m_map->AddMarker(NoCoordinate, NoCoordinate, IconSet::pixmap(icon, MarkerSide), MarkerAnchor);
        m_map->SetMarkerDescription(id, description);
        m_map->SetMarkerVisible(id, false);
        m_map->SetMarkerClusterable(id, false);
        m_map->SetMarkerDraggable(id, false);
        m_map->View().SetMarkerKeepsLabelsOff(id, true);
        return id;
    };
    // The car pictures are rendered once here, at start-up, rather than inside the first list.
    for (int carState = 1; carState <= 10; ++carState)
        (void)CarIcon(carState);
    // Stored in the same cache as the car icons so ClusterPicture finds it there.
    m_icons.insert(u"Cluster"_s, IconSet::pixmap(u"Cluster"_s, MarkerSide));
    m_clientMarker = fixed(IconSet::PickupMarker, ClientDescription);
    m_carMarker = fixed(IconSet::AssignedCarMarker, AssignedCarDescription);
    // The age label sits centred two pixels under the marker's box, and Force reserves that spot
    // so car labels avoid it. Example: a 40-pixel box at left 100 and a 30-pixel label give a left
    // edge of 105.
    m_map->SetMarkerLabel(m_carMarker, [this](const map::MapMarker &, const QRect &box) -> map::MarkerLabel {
        if (m_carAgeLabel.isNull())
            return {};
        const QSize size = m_carAgeLabel.deviceIndependentSize().toSize();
        const QRect place(QPoint(box.left() + (box.width() - size.width()) / 2, box.bottom() + 2), size);
        m_map->View().Labels().Force(place);
        return {m_carAgeLabel, place.topLeft()};
    });

    m_map->SetClusterCellSize(map::DefaultClusterCellSize);
    m_map->SetClusterPainter([this](int count) { return ClusterPicture(count); });
    // Clustering is reconsidered on each zoom change and each applied list.
    connect(m_map, &map::MapWidget::ZoomChanged, this, [this] { UpdateClustering(); });
    // The label pictures were made at the old font size: made again at the new one.
    connect(m_map, &map::MapWidget::TextFontChanged, this, [this] {
        m_labels.Clear();
        m_map->update();
    });
    // The model measures distances from the map centre.
    const auto centre = [this] {
        const map::GeoPoint c = m_map->Center();
        m_model->setMapCentre(c.lat, c.lon);
    };
    // Called once now so the model has a centre before the first bounds change.
    centre();
    connect(m_map, &map::MapWidget::BoundsChanged, this, centre);

    connect(m_model, &FleetModel::carsChanged, this, &FleetLayer::OnCarsChanged);
    connect(m_model, &FleetModel::listApplied, this, [this] { UpdateClustering(); });
    // Cars the model knew before the layer came.
    QList<int> known;
    // Every index from 0 up is listed, so each car already in the model gets a marker.
    for (int i = 0; i < m_model->carCount(); ++i)
        known.append(i);
    if (!known.isEmpty())
        OnCarsChanged(known);
}

FleetLayer::~FleetLayer()
{
    // The map may outlive the layer: it must not call back into it.
    if (m_map) {
        m_map->SetClusterPainter({});
        for (const int id : m_markers)
            m_map->SetMarkerLabel(id, {});
    }
}

void FleetLayer::SetLanguage(int language)
{
    // An unchanged language does nothing; otherwise the age text is remade in the new language.
    if (m_language == language)
        return;
    m_language = language;
    showCarAge();
    if (m_map)
        m_map->update();
}

void FleetLayer::ShowAssignedCarAge(qint64 ageMs)
{
    // Kept so a language change can rebuild the text from the same age.
    m_carAgeMs = ageMs;
    showCarAge();
}

void FleetLayer::showCarAge()
{
    const QString text = texts::CarReportAge(m_language, m_carAgeMs);
    // With the same text or no map nothing happens, and the text is not stored either, so a later
    // call with a map still applies it.
    if (text == m_carAgeText || !m_map)
        return;
    // The icon is swapped only when the label appears or disappears. Example: old text empty and
    // new text non-empty give wasStale false and a non-empty text, so the faded icon is set.
    const bool wasStale = !m_carAgeText.isEmpty();
    m_carAgeText = text;
    m_carAgeLabel = text.isEmpty() ? QPixmap() : MakeLabel(text, LabelFont(CarLabelPoints), CarLabelPadding);
    if (wasStale != !text.isEmpty()) {
        QPixmap icon = IconSet::pixmap(IconSet::AssignedCarMarker, MarkerSide);
        if (!text.isEmpty()) {
            // Faded: the car may no longer be where it shows.
            QPixmap faded(icon.size());
            // The copy keeps the source's pixel ratio so it draws at the same logical size.
            faded.setDevicePixelRatio(icon.devicePixelRatio());
            faded.fill(Qt::transparent);
            QPainter p(&faded);
            p.setOpacity(0.4);
            p.drawPixmap(0, 0, icon);
            // The painter ends before the pixmap is copied into icon.
            p.end();
            icon = faded;
        }
        m_map->View().SetMarkerIcon(m_carMarker, icon, MarkerAnchor);
    }
    m_map->update();
}

QPixmap FleetLayer::CarIcon(int state)
{
    // Icons are cached by picture name, so states mapping to one name share a pixmap; only the
    // first request renders it.
    const QString name = IconSet::CarMarkerName(state);
    auto it = m_icons.constFind(name);
    if (it == m_icons.cend())
        it = m_icons.insert(name, IconSet::pixmap(name, MarkerSide));
    return it.value();
}

// ---- keeping the markers in step with the model -------------------------------------------------

void FleetLayer::OnCarsChanged(const QList<int> &indexes)
{
    if (!m_map || !m_model)
        return;
    // All marker changes of the batch are bracketed by BeginUpdate and EndUpdate.
    m_map->BeginUpdate();
    for (const int index : indexes) {
        const Car &car = m_model->car(index);
        // Markers are appended until the index has one. Example: index 5 with 3 markers also adds
        // markers for cars 3 and 4, each with its own position, state and visibility.
        while (int(m_markers.size()) <= index) {
            // A car new to the map (the model adds cars at the end and never removes one).
            const int carIndex = int(m_markers.size());
            const Car &added = m_model->car(carIndex);
            const int id = m_map->AddMarker(added.lat, added.lon, CarIcon(added.state), MarkerAnchor);
            m_map->SetMarkerDraggable(id, false);
            m_map->SetMarkerClusterable(id, true);
            m_map->SetMarkerClickable(id, true);
            m_map->SetMarkerVisible(id, added.visible);
            m_map->SetMarkerLabel(
                id, [this, carIndex](const map::MapMarker &, const QRect &box) { return CarLabel(carIndex, box); });
            m_markers.push_back(id);
            m_drawnState.push_back(added.state);
            m_carOfMarker.insert(id, carIndex);
        }
        const int id = m_markers[size_t(index)];
        // A missing car (state 0) keeps its last picture while hidden.
        if (car.state != 0 && car.state != m_drawnState[size_t(index)]) {
            // The icon is replaced only on a state change, so a plain move reuses the drawn
            // picture.
            m_map->SetMarkerIcon(id, CarIcon(car.state), MarkerAnchor);
            m_drawnState[size_t(index)] = car.state;
        }
        m_map->SetMarkerPosition(id, car.lat, car.lon);
        m_map->SetMarkerVisible(id, car.visible);
        if (car.selected)
            m_map->update(); // the label of a selected car shows at any zoom
    }
    m_map->EndUpdate();
}

int FleetLayer::MarkerExists(const QString &sxID, const QString &sxNume) const
{
    // Finds the car in the model by name and id; -1 when there is no model, no such car, or no
    // marker for it yet.
    const int index = m_model ? m_model->indexOf(sxNume, sxID) : -1;
    return index < 0 || index >= int(m_markers.size()) ? -1 : m_markers[size_t(index)];
}

void FleetLayer::SetMarkerVisible(bool sxVal, bool sxLiber)
{
    if (!m_map || !m_model)
        return;
    m_map->BeginUpdate();
    m_model->showCars(sxVal, sxLiber);
    if (sxLiber) {
        // Bring the car nearest to the pickup point into view, by two levels at most.
        const int nearest = m_model->nearestCar(m_model->pickupLat(), m_model->pickupLon());
        if (nearest >= 0) {
            const Car &car = m_model->car(nearest);
            // The map zooms out only when ZoomOutLevels reports a positive count, given the
            // current zoom and the minimum zoom.
            const int levels =
                ZoomOutLevels({car.lat, car.lon}, m_map->Center(), m_map->size(), m_map->Zoom(), m_map->MinZoom());
            if (levels > 0)
                m_map->SetZoom(m_map->Zoom() - levels);
        }
    }
    m_map->EndUpdate();
}

void FleetLayer::UpdateClustering()
{
    if (!m_map || !m_model)
        return;
    // Gathers the current clustering, zoom and model settings; NextClustering picks the new state
    // from them.
    ClusterContext c;
    c.current = m_map->Clustering();
    c.zoom = m_map->Zoom();
    c.settingClusters = m_model->settingClusters();
    c.appMode = m_model->appMode();
    c.radarRadius = m_model->radarRadius();
    c.carListFilterSet = m_model->carListFilterSet();
    m_map->SetClustering(NextClustering(c));
}

// ---- fixed markers ------------------------------------------------------------------------------

void FleetLayer::ShowClient(double lat, double lon)
{
    // The model takes the pickup point even without a map, so nearest-car lookups still use it.
    m_model->setPickupPoint(lat, lon);
    if (m_map) {
        m_map->SetMarkerPosition(m_clientMarker, lat, lon);
        m_map->SetMarkerVisible(m_clientMarker, true);
    }
}

void FleetLayer::ShowTaxi(double lat, double lon)
{
    // The model takes the assigned car's point even without a map, so BoundTaxiClient can still
    // centre on it.
    m_model->setAssignedCar(lat, lon);
    if (m_map) {
        m_map->SetMarkerPosition(m_carMarker, lat, lon);
        m_map->SetMarkerVisible(m_carMarker, true);
    }
}

void FleetLayer::AscundeTaxi()
{
    // The age is reset to 0 through showCarAge before the marker is hidden, so a later ShowTaxi
    // does not start with the old age.
    ShowAssignedCarAge(0);
    if (m_map)
        m_map->SetMarkerVisible(m_carMarker, false);
    // The assigned car becomes unknown, so BoundTaxiClient then has nothing to centre on.
    m_model->setAssignedCar(NoCoordinate, NoCoordinate);
}

void FleetLayer::AscundeClient()
{
    if (m_map)
        m_map->SetMarkerVisible(m_clientMarker, false);
    m_model->setPickupPoint(NoCoordinate, NoCoordinate);
}

void FleetLayer::SetClientMarkerVisible(bool visible)
{
    if (m_map)
        m_map->SetMarkerVisible(m_clientMarker, visible);
}

void FleetLayer::BoundTaxiClient()
{
    if (!m_map)
        return;
    // Both markers must exist, be visible and have known coordinates to be fitted together;
    // otherwise the map centres on the model's assigned car when that is known.
    const map::MapMarker *client = m_map->Marker(m_clientMarker);
    const map::MapMarker *car = m_map->Marker(m_carMarker);
    const auto known = [](const map::MapMarker *m) {
        return m && m->visible && Known(m->position.lat, m->position.lon);
    };
    if (known(client) && known(car)) {
        // The box takes the min and max per axis. Example: client (44.4, 26.1) and car (44.5,
        // 26.0) give south-west (44.4, 26.0) and north-east (44.5, 26.1).
        const map::GeoPoint sw{std::min(client->position.lat, car->position.lat),
                               std::min(client->position.lon, car->position.lon)};
        const map::GeoPoint ne{std::max(client->position.lat, car->position.lat),
                               std::max(client->position.lon, car->position.lon)};
        // Room around the two points for their pictures, which stand above them.
        m_map->FitBounds(sw, ne, MarkerSide + 8);
    } else if (Known(m_model->assignedCarLat(), m_model->assignedCarLon())) {
        m_map->SetCenter(m_model->assignedCarLat(), m_model->assignedCarLon());
    }
}

// ---- taps ---------------------------------------------------------------------------------------

FleetLayer::MarkerTap FleetLayer::mapShapeClick(int markerId, const OrderContext &order)
{
    // The tap keeps its default kind unless a case below sets one.
    MarkerTap tap;
    tap.markerId = markerId;
    const map::MapMarker *m = m_map ? m_map->Marker(markerId) : nullptr;
    if (!m || !m_model)
        return tap;
    const FleetModel &model = *m_model;
    // An order is under way while its serving slot is above 0.
    const bool orderUnderWay = order.servingSlot > 0;
    const int appMode = model.appMode();

    // A car marker tap is ignored during an order; with clustering on it zooms in one level around
    // the car; otherwise, in app modes up to 2, it opens the car's callout.
    if (const auto car = m_carOfMarker.constFind(markerId); car != m_carOfMarker.cend()) {
        if (orderUnderWay)
            return tap;
        if (m_map->Clustering()) {
            m_map->ZoomAround(m_map->LatLonToScreen(m->position.lat, m->position.lon), m_map->Zoom() + 1);
            tap.kind = MarkerTap::ZoomedIn;
        } else if (appMode <= 2) {
            const Car &tapped = model.car(car.value());
            tap.kind = MarkerTap::OpenCallout;
            tap.callout = TaxiCallout(tapped, model.membership(tapped.key()), m_language);
        }
    } else if (markerId == m_clientMarker) {
        // The pickup marker answers only in app mode 2 and above: it centres on the pickup point
        // and, when cars have reported, adds the ready-car text after any info text on a new line.
        if (appMode <= 1)
            return tap;
        if (Known(model.pickupLat(), model.pickupLon()))
            m_map->SetCenter(model.pickupLat(), model.pickupLon());
        if (model.reportedCars() > 0) {
            const QString ready = ReadyCarsText(model.readyCount(), m_language);
            tap.kind = MarkerTap::Info;
            tap.info = m_ctx.InfoText.isEmpty() ? ready : m_ctx.InfoText + u"\r\n" + ready;
        }
    } else if (markerId == m_carMarker) {
        // The assigned-car marker opens a callout only during an order in app mode 3, with both
        // coordinates formatted by FormatUpTo with 8.
        if (orderUnderWay && appMode == 3) {
            const QString shortName = model.shortName(order.servingSlot);
            tap.kind = MarkerTap::OpenCallout;
            tap.callout = AssignedCarCallout(shortName, order.carId, FormatUpTo(model.assignedCarLat(), 8),
                                             FormatUpTo(model.assignedCarLon(), 8),
                                             model.membership(Car::CarKey(shortName, order.carId)), m_language);
        }
    } else if (TagField(0, m->description) == u"ADDRESS") {
        // A saved address drawn by another layer.
        if (!orderUnderWay)
            tap.kind = MarkerTap::Address;
    }
    return tap;
}

// ---- drawing ------------------------------------------------------------------------------------

QFont FleetLayer::LabelFont(int designPoints) const
{
    // Starts from the map's font when there is one, so labels follow its font size; bold either
    // way.
    QFont font = map::DesignPointFont(m_map ? m_map->font() : QFont(), designPoints);
    font.setBold(true);
    return font;
}

QPixmap FleetLayer::MakeLabel(const QString &text, int pointSize, int padding)
{
    // This overload starts from the default font instead of the map's.
    QFont font = map::DesignPointFont(QFont(), pointSize);
    font.setBold(true);
    return MakeLabel(text, font, padding);
}

QPixmap FleetLayer::MakeLabel(const QString &text, const QFont &font, int padding)
{
    const QFontMetrics metrics(font);
    // Example: a text 50 pixels wide with padding 4 gives a plate 54 pixels wide and one line
    // high.
    const QSize size(metrics.horizontalAdvance(text) + padding, metrics.height());
    QPixmap pixmap(size);
    pixmap.fill(LabelColours().plate);
    QPainter p(&pixmap);
    p.setPen(LabelColours().text);
    // The rectangle is shrunk by one so the border's right and bottom edges stay inside the
    // pixmap.
    p.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
    p.setFont(font);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
    return pixmap;
}

map::MarkerLabel FleetLayer::CarLabel(int index, const QRect &box)
{
    // No label without a map or model, for an index past the model, or when CarShowsLabel rejects
    // this zoom, selection and rotation.
    if (!m_map || !m_model || index >= m_model->carCount())
        return {};
    const Car &car = m_model->car(index);
    if (!CarShowsLabel(m_map->Zoom(), car.selected, m_map->RotationAngle()))
        return {};
    // A label would sit centred just above the icon: if that spot is taken, it would overlap.
    if (!car.selected && m_map->View().Labels().Taken(QPoint(box.left() + box.width() / 2, box.top() - 1)))
        return {};
    // A car's key (dispatch and call sign) never changes: its text changes only with these.
    if (size_t(index) >= m_carLabels.size())
        m_carLabels.resize(size_t(index) + 1);
    // The cached picture is remade when the label cache's generation, the selection, the dispatch
    // count or the language differs from when it was made.
    CarLabelPicture &cached = m_carLabels[size_t(index)];
    const int dispatches = m_model->dispatchCount();
    if (cached.generation != m_labels.Generation() || cached.selected != car.selected ||
        cached.dispatchCount != dispatches || cached.language != m_language) {
        // Label making is time-boxed per frame: the clock restarts on a new frame, and once
        // m_labelMakingMs has passed, unselected cars skip their label and ask for another
        // repaint, spreading many new labels over several frames.
        const quint64 frame = m_map->View().FrameCount();
        if (frame != m_labelFrame) {
            m_labelFrame = frame;
            m_labelMaking.start();
        } else if (!car.selected && m_labelMaking.elapsed() >= m_labelMakingMs) {
            AskLabelFrame();
            return {};
        }
        cached.picture = m_labels.Get(CarLabelText(car, dispatches, m_language));
        cached.size = cached.picture.deviceIndependentSize().toSize();
        cached.selected = car.selected;
        cached.dispatchCount = dispatches;
        cached.language = m_language;
        cached.generation = m_labels.Generation();
    }
    // Centred above the box. Example: box left 100, width 40 and top 200 with a 30 x 20 label give
    // a place at (105, 180).
    const QRect place(QPoint(box.left() + (box.width() - cached.size.width()) / 2, box.top() - cached.size.height()),
                      cached.size);
    // A label over another is skipped (unreadable anyway); a selected car's label always shows.
    if (car.selected)
        m_map->View().Labels().Force(place);
    else if (!m_map->View().Labels().Claim(place))
        return {};
    return {cached.picture, place.topLeft()};
}

void FleetLayer::AskLabelFrame()
{
    // At most one repaint is queued; the flag clears when it runs, so further calls until then do
    // nothing.
    if (m_labelFrameAsked)
        return;
    m_labelFrameAsked = true;
    // A zero timeout runs from the event loop after the current paint, so update is not called
    // from inside painting.
    QTimer::singleShot(0, this, [this] {
        m_labelFrameAsked = false;
        if (m_map)
            m_map->update();
    });
}

map::ClusterSprite FleetLayer::ClusterPicture(int count)
{
    // Taken from the cache, or rendered and stored when missing.
    auto it = m_icons.constFind(u"Cluster"_s);
    if (it == m_icons.cend())
        it = m_icons.insert(u"Cluster"_s, IconSet::pixmap(u"Cluster"_s, MarkerSide));
    // A new label is built on each call, its point size chosen by ClusterLabelPointSize for the
    // count, with padding 8.
    const QPixmap label = MakeLabel(ClusterLabelText(count), LabelFont(ClusterLabelPointSize(count)), 8);
    // The label's top is one pixel below (cluster top - text height): it overlaps the image by
    // one. The map leaves it out where it would overlap another label.
    const QPoint labelAt((MarkerSide - label.width()) / 2, 1 - label.height());
    // The image is anchored at its centre.
    return {it.value(), QPoint(MarkerSide / 2, MarkerSide / 2), label, labelAt};
}

} // namespace taxi::fleet
