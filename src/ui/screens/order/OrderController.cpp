/*
 * Connects the order machine, the messenger and the order screen to the map window, and carries
 * out presses of the map's multi-function button and of the order screen's order button. The
 * machine's signals drive the button's colour and caption, the information and tips boxes, the
 * progress strip, the car and passenger markers and the sounds. The messenger drives information,
 * sounds and message boxes. A map-button press depends on the app mode: 1 fixes the pickup point,
 * 2 opens the order screen, and other modes go to pressButton. RComanda1Click checks the order and
 * asks for confirmation, and StartComanda sends it.
 */
#include "ui/screens/order/OrderController.h"

#include "app/ClientServices.h"
#include "core/Geo.h"
#include "core/Texts.h"
#include "location/LocationService.h"
#include "location/SavedAddresses.h"
#include "ui/frame/Dialogs.h"
#include "ui/map/FleetLayer.h"
#include "ui/map/MapController.h"
#include "ui/map/MapWidget.h"
#include "ui/platform/Sounds.h"
#include "ui/screens/map/MapScreen.h"
#include "ui/screens/order/OrderScreen.h"
#include "ui/text/IconSet.h"

#include <QLabel>
#include <QPushButton>

namespace taxi {

using orders::ButtonMode;
using orders::OrderMachine;

OrderController::OrderController(ClientServices &services, OrderScreen &screen, MapScreen &mapScreen,
                                 MapController &map, SoundPlayer *sounds, QWidget *dialogParent, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_mapScreen(mapScreen)
    , m_map(map)
    , m_sounds(sounds)
    , m_dialogParent(dialogParent)
{
    OrderMachine &machine = m_services.orders();
    connect(&m_screen, &OrderScreen::orderPressed, this, &OrderController::RComanda1Click);
    connect(&machine, &OrderMachine::buttonChanged, this, &OrderController::showButton);
    connect(&machine, &OrderMachine::infoChanged, &m_map, &MapController::ArataInfo);
    connect(&machine, &OrderMachine::infoRetranslated, this, [this](const QString &before, const QString &after) {
        // The information box takes the retranslated text only while it still shows the old text,
        // so a newer text is not overwritten.
        if (m_mapScreen.infoText() == before)
            m_map.ArataInfo(after);
    });
    connect(&machine, &OrderMachine::tipsChanged, &m_map, &MapController::ArataTips);
    connect(&machine, &OrderMachine::progressChanged, this, [this](bool visible) {
        if (visible)
            m_mapScreen.ShowProgressBar();
        else
            m_mapScreen.HideProgressBar();
        // The elapsed-time label exists only after the first tick, hence the null check.
        if (m_elapsed)
            m_elapsed->setVisible(visible);
    });
    connect(&machine, &OrderMachine::orderTick, this, &OrderController::showProgressTick);
    connect(&machine, &OrderMachine::soundRequested, this, [this](Sound sound) {
        if (m_sounds)
            m_sounds->Play(sound);
    });
    connect(&machine, &OrderMachine::carMoved, this, [this](double lat, double lon, bool) {
        m_map.fleet().ShowTaxi(lat, lon);
        // Close in, the view keeps car and pickup point in sight; zoomed out, the passenger
        // pans and zooms freely.
        if (m_mapScreen.mapWidget()->Zoom() >= FollowCarZoom)
            m_map.fleet().BoundTaxiClient();
    });
    connect(&machine, &OrderMachine::carHidden, this, [this] { m_map.fleet().AscundeTaxi(); });
    connect(&machine, &OrderMachine::carReportAged, this,
            [this](qint64 ageMs) { m_map.fleet().ShowAssignedCarAge(ageMs); });
    connect(&machine, &OrderMachine::passengerShown, this, [this](double lat, double lon) {
        // 360 in either coordinate means there is no position, so no marker is placed.
        if (lat != 360 && lon != 360)
            m_map.fleet().ShowClient(lat, lon);
    });
    connect(&machine, &OrderMachine::passengerHidden, this, [this] { m_map.fleet().SetClientMarkerVisible(false); });
    // previousMode lives inside the lambda, starts at 1 and keeps the mode of the last status
    // change from one call to the next.
    connect(&machine, &OrderMachine::statusChanged, this, [this, previousMode = 1]() mutable {
        const int mode = m_services.orders().appMode();
        // The crosshair belongs to browsing: hidden while a point is fixed or an order runs.
        if (auto *crosshair = m_mapScreen.findChild<QWidget *>(QStringLiteral("TintaHarta")))
            crosshair->setVisible(mode == 1);
        // Back from a fixed point to browsing: the crosshair is the one pin, the picked cars
        // are forgotten.
        if (previousMode == 2 && mode == 1) {
            m_map.fleet().SetClientMarkerVisible(false);
            m_services.fleet().clearSelection();
        }
        previousMode = mode;
        Q_EMIT toolbarChanged();
    });
    connect(&machine, &OrderMachine::orderEnded, this, [this] {
        m_map.fleet().AscundeTaxi();
        m_map.fleet().AscundeClient();
        m_services.fleet().clearSelection();
        // Browsing again: the free cars the map knows show at once (fresh lists follow).
        m_services.fleet().showCars(true, true);
    });
    orders::Messenger &messenger = m_services.messenger();
    connect(&messenger, &orders::Messenger::infoRequested, &m_map, &MapController::ArataInfo);
    connect(&messenger, &orders::Messenger::soundRequested, this, [this](Sound sound) {
        if (m_sounds)
            m_sounds->Play(sound);
    });
    connect(&messenger, &orders::Messenger::messageShown, this,
            [this](const QString &text) { ShowMessage(m_dialogParent, text); });
}

int OrderController::language() const
{
    return m_services.language();
}

void OrderController::showButton(const QString &text, ButtonMode mode)
{
    // The button mode picks one of these four backgrounds.
    static const char *const colours[] = {"#FFC400", "#43A047", "#E53935", "#1E88E5"};
    QPushButton *button = m_mapScreen.orderButton();
    // Modes outside 1..4 are clamped: mode 0 uses index 0, mode 7 uses index 3, and mode 3 gives
    // index 2.
    const int index = std::clamp(int(mode), 1, 4) - 1;
    button->setStyleSheet(QStringLiteral("#RButon1{background:%1;border:1px solid #555;border-radius:8px;}"
                                         "#RButon1:pressed{background:#BDBDBD;}")
                              .arg(QLatin1String(colours[index])));
    if (auto *caption = m_mapScreen.findChild<QLabel *>(QStringLiteral("CButon1"))) {
        caption->setText(text);
        // The first background gets one caption colour and the other three share another.
        caption->setStyleSheet(index == 0 ? QStringLiteral("color:#000000;font-weight:bold;")
                                          : QStringLiteral("color:#FFFFFF;font-weight:bold;"));
    }
    // The caption is a separate label, so the button holds the text only as its accessible name.
    button->setAccessibleName(text);
}

void OrderController::showProgressTick(const QString &elapsed)
{
    auto *frame = m_mapScreen.findChild<QLabel *>(QStringLiteral("CProgressbar"));
    // Without the progress label there is nothing to animate or to cover.
    if (!frame)
        return;
    // Each tick flips between two pixmaps, drawn at the label's size and device pixel ratio.
    m_progressFrame = !m_progressFrame;
    const QSize size = frame->size();
    frame->setPixmap(IconSet::pixmap(m_progressFrame ? QStringLiteral("Progress2") : QStringLiteral("Progress1"), size,
                                     frame->devicePixelRatioF()));
    // The time label is made once, as a sibling of the progress label, and reused after that.
    if (!m_elapsed) {
        m_elapsed = new QLabel(frame->parentWidget());
        m_elapsed->setObjectName(QStringLiteral("ProgressTime"));
        m_elapsed->setAlignment(Qt::AlignCenter);
        m_elapsed->setStyleSheet(QStringLiteral("color:#000000;font-weight:bold;background:transparent;"));
    }
    // The geometry is copied on every tick so the label stays exactly over the progress label, and
    // raise keeps it on top.
    m_elapsed->setGeometry(frame->geometry());
    m_elapsed->setText(elapsed);
    m_elapsed->show();
    m_elapsed->raise();
}

void OrderController::RButon1Click()
{
    // The agreement is checked first and reported through agreementNeeded; after it, a session
    // without internet ends the press silently.
    if (!m_services.agreement()) {
        Q_EMIT agreementNeeded();
        return;
    }
    if (!m_services.session().state().InternetOk)
        return;
    OrderMachine &machine = m_services.orders();
    switch (machine.appMode()) {
    case 1: {
        map::MapWidget *mapWidget = m_mapScreen.mapWidget();
        const map::GeoPoint centre = mapWidget->Center();
        location::PickupPoint &pickup = m_services.pickup();
        // The map shows the pickup point (a saved or history address, the last one looked up):
        // it stays as it is, with its address; else the point under the crosshair is taken.
        if (!pickup.isValid() || GeoDistance(pickup.lat(), pickup.lon(), centre.lat, centre.lon) > SamePointMetres)
            pickup.moveTo(centre.lat, centre.lon);
        const double lat = pickup.lat();
        const double lon = pickup.lon();
        // From here the fixed coordinates go to the machine, the client marker and the map centre;
        // lines, points and the tips box are cleared.
        machine.prepareOrder(lat, lon);
        m_map.fleet().ShowClient(lat, lon);
        mapWidget->SetCenter(lat, lon);
        mapWidget->ClearLines();
        mapWidget->ClearPoints();
        m_map.ArataTips(QString(), TipsStyle::Unchanged);
        // The cars marked on the map are the ones the order goes to.
        m_services.fleet().commitSelection();
        m_services.location().pointFixed();
        Q_EMIT toolbarChanged();
        break;
    }
    case 2:
        // Mode 2 commits the picked cars again before the order screen opens; a coordinate of 360
        // means the machine has no point, so a message shows instead.
        m_services.fleet().commitSelection();
        Q_EMIT toolbarChanged();
        if (machine.orderLat() != 360 && machine.orderLon() != 360)
            ShowScreenCommand();
        else
            ShowMessage(m_dialogParent, GetTranslate(language(), texts::NoAddressSelected));
        break;
    default: {
        // The mode is read before pressButton, which may change it, so the notice follows the mode
        // the press was made in.
        const bool finishing = machine.buttonMode() == orders::ButtonMode::Finish;
        const orders::PressResult result = machine.pressButton();
        if (result == orders::PressResult::AskCancel) {
            // The cancel is carried out only after the passenger agrees in the dialog.
            AskBeforeDestroying(m_dialogParent, GetTranslate(language(), texts::CancelTaxiOrderQuestion),
                                [this] { m_services.orders().cancelOrder(); });
        } else if (finishing && result == orders::PressResult::Done) {
            // The information box closes with the order: a notice says it ended as asked.
            ShowNotice(m_dialogParent, GetTranslate(language(), texts::OrderFinished));
        }
        break;
    }
    }
}

void OrderController::ShowScreenCommand(const orders::OrderAddress *address, const QString &options)
{
    const location::PickupAddress &p = m_services.pickup().address();
    // Without an address argument, the fields are filled from the six parts of the pickup address.
    m_screen.setAddress(
        address ? *address : orders::OrderAddress{p.street, p.number, p.block, p.entrance, p.landmark, p.observations});
    m_screen.setOptions(options);
    const DeploymentConfig &config = m_services.config();
    const int count = m_services.session().state().DispatchCount;
    // Slots count from 1. An invalid connection gets an empty name, which hides and unticks its
    // box, and a valid one starts ticked.
    for (int i = 1; i <= OrderScreen::MaxDispatchBoxes; ++i) {
        const bool valid = m_services.session().state().TcpCon[std::size_t(i)].Valid;
        m_screen.setDispatchBox(i, valid ? config.dispatch(i).fullName : QString(), valid);
    }
    const bool picked = m_services.fleet().hasSelection();
    // Picked cars hide both callout buttons, and the dispatch button also needs at least two
    // dispatches; with a count of 1 and nothing picked, only the options button shows.
    m_screen.setCalloutButtonsVisible(count >= 2 && !picked, !picked);
    // Both callouts start closed each time the screen opens.
    m_screen.openDispatchCallout(false);
    m_screen.openOptionCallout(false);
    m_screen.retranslate(language());
    Q_EMIT orderScreenRequested();
    m_screen.focusFirstField();
}

void OrderController::RComanda1Click()
{
    const int lang = language();
    const bool picked = m_services.fleet().hasSelection();
    // With no dispatch ticked and no car picked, the passenger is told so and the dispatch callout
    // opens for choosing.
    if (m_screen.dispatchTickedCount() == 0 && !picked) {
        ShowMessage(m_dialogParent, GetTranslate(lang, texts::SelectDispatches));
        m_screen.openDispatchCallout(true);
        return;
    }
    // A positive result from ExistaComandaActiva ends the press without a message.
    if (m_services.session().ExistaComandaActiva() > 0)
        return;
    const orders::OrderAddress address = m_screen.address();
    const double lat = m_services.pickup().lat();
    const double lon = m_services.pickup().lon();
    // ValidateOrder gives a text only when something is wrong, and that text is shown.
    if (const auto problem = orders::ValidateOrder(address, lat, lon)) {
        ShowMessage(m_dialogParent, GetTranslate(lang, *problem));
        return;
    }
    QStringList names;
    // The confirmation names only slots whose connection is valid and whose box is ticked; any
    // picked cars are listed as well.
    for (int i = 1; i <= OrderScreen::MaxDispatchBoxes; ++i) {
        if (m_services.session().state().TcpCon[std::size_t(i)].Valid && m_screen.dispatchTicked(i))
            names << m_services.config().dispatch(i).shortName;
    }
    const QStringList cars = picked ? m_services.fleet().selectedCars() : QStringList();
    // StartComanda runs only on Yes.
    AskYesNo(m_dialogParent, orders::ConfirmationText(lang, address, cars, names), [this] { StartComanda(); });
}

void OrderController::StartComanda()
{
    const orders::OrderAddress address = m_screen.address();
    const double lat = m_services.pickup().lat();
    const double lon = m_services.pickup().lon();
    orders::OrderSender sender;
    sender.hardwareKey = m_services.session().state().HardwareKey;
    sender.deviceLat = m_services.device().lat();
    sender.deviceLon = m_services.device().lon();
    sender.language = language();
    sender.name = m_services.personal().name;
    sender.phone = m_services.personal().phone;
    sender.mail = m_services.personal().mail;
    sender.other = m_services.personal().other;
    // The body combines the sender's details, the screen's address and options, and the pickup
    // coordinates.
    const msg::OrderFields body = orders::ComposeOrder(sender, address, lat, lon, m_screen.options());
    QList<int> slots;
    QHash<int, QString> cars;
    const bool picked = m_services.fleet().hasSelection();
    // With picked cars, the order goes to those cars per dispatch slot and the slot list stays
    // empty; otherwise only the ticked slots are listed.
    for (int i = 1; i <= OrderScreen::MaxDispatchBoxes; ++i) {
        if (picked) {
            const QStringList signs = m_services.fleet().selectedCallSigns(i);
            if (!signs.isEmpty())
                cars.insert(i, signs.join(u'|') + u'|');
        } else if (m_screen.dispatchTicked(i)) {
            slots << i;
        }
    }
    Q_EMIT mapRequested();
    // A point never fixed through the map button (still mode 1) is prepared here before sending.
    if (m_services.orders().appMode() == 1)
        m_services.orders().prepareOrder(lat, lon);
    m_services.orders().sendOrder(body, address, lat, lon, slots, cars);
    m_map.fleet().SetMarkerVisible(false, false);
    map::MapWidget *mapWidget = m_mapScreen.mapWidget();
    // The zoom only goes up: 12 becomes 16, and 17 stays 17.
    if (mapWidget->Zoom() < FollowCarZoom)
        mapWidget->SetZoom(FollowCarZoom);
    mapWidget->SetCenter(lat, lon);
    // "Save address": each order's address is kept once among the other addresses.
    if (m_services.settings().autosave) {
        // The seventh part of the kept address is left empty.
        const location::PickupAddress kept{address.street,   address.number,       address.block, address.entrance,
                                           address.landmark, address.observations, QString()};
        (void)m_services.savedAddresses().keepAddress(location::AddressRecord(kept, lat, lon));
    }
}

void OrderController::retranslate(int language)
{
    // Only the order screen is retranslated here.
    m_screen.retranslate(language);
}

} // namespace taxi
