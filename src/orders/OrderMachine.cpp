/*
 * Drives one passenger order from browsing to its end on top of DispatchSession. The app mode in
 * m_status moves through 1 (browsing), 2 (address prepared) and 3 (order sent), and publish pushes
 * m_status to the session and observers after each change. Messages from dispatches are acted on
 * only from slots holding the order; others are told to withdraw. Each state code is turned by
 * UpdateStareComanda into sounds, button, tips and info texts, kept as language sources so
 * setLanguage can rebuild them. onPulse, driven by the session's pulse, runs the timers, closes
 * the refuse window and asks for the car's position.
 */
#include "orders/OrderMachine.h"

#include "core/FixedFormats.h"
#include "core/Geo.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"
#include "core/Ticks.h"
#include "orders/OrderRecords.h"
#include "orders/RecordLists.h"
#include "protocol/Messages.h"
#include "session/DispatchSession.h"

#include <algorithm>
#include <cmath>

namespace taxi::orders {

namespace {

constexpr double RouteMinDistance = 50; // metres between car and pickup point for a route

bool isStateCode(const QString &code)
{
    // A state code is exactly one decimal digit; anything else, including an empty text, is
    // ignored by the state handlers.
    return code.size() == 1 && code.at(0) >= u'0' && code.at(0) <= u'9';
}

} // namespace

OrderMachine::OrderMachine(DispatchSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_buttonText(GetTranslate(1, texts::FixedMyLocation))
{
    // Every session pulse reaches onPulse, which does nothing while no dispatch holds the order.
    connect(&m_session, &DispatchSession::pulse, this, &OrderMachine::onPulse);
}

// --- Helpers -----------------------------------------------------------------------------------

QDateTime OrderMachine::wallNow() const
{
    return m_wallClock ? m_wallClock() : QDateTime::currentDateTime();
}

int OrderMachine::servingDispatch() const
{
    // 0 when no dispatch holds the order, otherwise the slot of the serving dispatch.
    return m_session.ExistaComandaActiva();
}

QString OrderMachine::shortName(int slot) const
{
    return SessionState::isSlot(slot) ? m_session.state().dispatch(slot).shortName : QString();
}

QString OrderMachine::NumeFirmaTaxi(int slot) const
{
    // The company is named only with more than one dispatch, appended to the car as " (name)".
    if (m_session.state().DispatchCount > 1 && SessionState::isSlot(slot))
        return u" (" + shortName(slot) + u')';
    return {};
}

QString OrderMachine::NumeFirmaMesaj(int slot) const
{
    if (m_session.state().DispatchCount > 1 && SessionState::isSlot(slot))
        return shortName(slot) + u": ";
    return {};
}

bool OrderMachine::holds(int slot) const
{
    // Invalid slots never hold; the flag itself is the session's, changed only through setHolds.
    return SessionState::isSlot(slot) && m_session.state().TcpCon[std::size_t(slot)].sxComandaActiva;
}

void OrderMachine::setHolds(int slot, bool holds)
{
    m_session.setHoldsOrder(slot, holds);
}

void OrderMachine::send(int client, const QString &text, bool disconnect)
{
    // Sends to an invalid slot, including 0 from servingDispatch when none holds the order, are
    // dropped.
    if (SessionState::isSlot(client))
        m_session.NetClientSend(client, text, disconnect);
}

void OrderMachine::publish()
{
    // Each change to m_status goes through here, so the session and the observers see the same
    // state.
    m_session.setOrderStatus(m_status);
    Q_EMIT statusChanged();
}

void OrderMachine::setAppMode(int mode)
{
    if (m_status.appMode == mode)
        return;
    m_status.appMode = mode;
    publish();
}

void OrderMachine::setLanguage(int language)
{
    if (language == m_language)
        return;
    m_language = language;
    // Only texts built from a source are retranslated. infoRetranslated carries the old text so a
    // listener can find and replace it.
    if (m_buttonSource) {
        m_buttonText = m_buttonSource(language);
        Q_EMIT buttonChanged(m_buttonText, m_buttonMode);
    }
    if (m_infoSource) {
        const QString before = m_infoText;
        m_infoText = m_infoSource(language);
        Q_EMIT infoRetranslated(before, m_infoText);
    }
}

void OrderMachine::setButton(TextSource text, ButtonMode mode)
{
    m_buttonSource = std::move(text);
    // A null source gives an empty caption, and that caption stays empty on a language change.
    m_buttonText = m_buttonSource ? m_buttonSource(m_language) : QString();
    m_buttonMode = mode;
    Q_EMIT buttonChanged(m_buttonText, mode);
}

void OrderMachine::setButton(const TextPair &text, ButtonMode mode)
{
    setButton([text](int language) -> QString { return GetTranslate(language, text); }, mode);
}

void OrderMachine::showInfo(TextSource text)
{
    m_infoSource = std::move(text);
    m_infoText = m_infoSource ? m_infoSource(m_language) : QString();
    Q_EMIT infoChanged(m_infoText);
}

void OrderMachine::showInfo(const TextPair &text)
{
    showInfo([text](int language) -> QString { return GetTranslate(language, text); });
}

void OrderMachine::showTips(const QString &text, TipsStyle style)
{
    m_tipsText = text;
    Q_EMIT tipsChanged(text, style);
}

void OrderMachine::showProgress(bool visible)
{
    m_progressVisible = visible;
    Q_EMIT progressChanged(visible);
}

void OrderMachine::play(Sound sound)
{
    const qint64 now = Tick();
    // The same sound within MinSoundRepeat of its last play is dropped. A different sound always
    // plays and restarts the timing; a tick of 0 means nothing has played yet.
    if (sound == m_lastSound && m_lastSoundTick != 0 && now - m_lastSoundTick < MinSoundRepeat)
        return;
    m_lastSound = sound;
    m_lastSoundTick = now;
    Q_EMIT soundRequested(sound);
}

void OrderMachine::showAssignedCarButton()
{
    // While the refuse window is open for a known car, the button offers to refuse it (Confirm
    // mode). Otherwise it cancels the order.
    if (m_refuseWindowOpen && !m_status.carId.isEmpty())
        setButton(
            [car = m_status.carId, company = m_company](int language) -> QString {
                return GetTranslate(language, texts::Refuse) + u" TAXI " + car + company;
            },
            ButtonMode::Confirm);
    else
        setButton(texts::CancelTaxiOrder, ButtonMode::Cancel);
}

QString OrderMachine::GetTimeFormat(qint64 tick, qint64 now)
{
    // The difference is absolute and rounded to whole seconds, so one format serves both countdown
    // and elapsed time. For example, 3725400 ms gives 3725 s, shown as "01:02:05"; hours do not
    // wrap at 24.
    const qint64 seconds = qint64(std::llround(double(std::llabs(now - tick)) / 1000.0));
    const auto two = [](qint64 v) { return QString::number(v).rightJustified(2, u'0'); };
    return two(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60);
}

int OrderMachine::ArrivalMinutes(const QString &carTime)
{
    // The minutes are the number before the first blank, so "7 min." gives 7. A text without a
    // blank gives 0, and a negative number is raised to 0.
    const int blank = int(carTime.indexOf(u' '));
    if (blank < 0)
        return 0;
    return std::max(0, IntOrDefault(carTime.left(blank), 0));
}

// --- The passenger -----------------------------------------------------------------------------

void OrderMachine::prepareOrder(double lat, double lon)
{
    // This runs only from browsing (mode 1). The button keeps its mode; only its caption changes.
    if (m_status.appMode != 1)
        return;
    m_orderLat = lat;
    m_orderLon = lon;
    setButton(texts::StartOrder, m_buttonMode);
    setAppMode(2);
}

void OrderMachine::returnToBrowsing()
{
    if (m_status.appMode != 2)
        return;
    setButton(texts::FixedMyLocation, ButtonMode::Start);
    setAppMode(1);
}

void OrderMachine::sendOrder(const msg::OrderFields &body, const OrderAddress &address, double lat, double lon,
                             const QList<int> &slots, const QHash<int, QString> &cars)
{
    // A new order is refused while any dispatch still holds one.
    if (servingDispatch() != 0)
        return;
    // Mode 3 is set without publishing; publish follows the sends, so observers see the mode
    // together with the holding flags.
    m_status.appMode = 3;
    m_historySaved = false;
    if (m_history)
        m_history->forgetOrder();
    m_address = address;
    m_orderLat = lat;
    m_orderLon = lon;
    // The previous car, arrival time, company and auto-accept flag must not carry into the new
    // order.
    clearCar();

    const SessionState &s = m_session.state();
    // With picked cars, only connected dispatches that have a car list for their slot get the
    // order, each with its own list. Otherwise each valid, connected slot in `slots` gets it with
    // an empty list.
    if (!cars.isEmpty()) {
        for (int i = 1; i <= app::MaxDispatches; ++i) {
            const QString list = cars.value(i);
            if (!s.TcpCon[std::size_t(i)].Valid || list.isEmpty())
                continue;
            msg::OrderFields f = body;
            f.selectedCars = list;
            send(i, msg::ComandaAdresa(f));
            setHolds(i, true);
        }
    } else {
        for (int i : slots) {
            if (!SessionState::isSlot(i) || !s.TcpCon[std::size_t(i)].Valid)
                continue;
            msg::OrderFields f = body;
            f.selectedCars.clear();
            send(i, msg::ComandaAdresa(f));
            setHolds(i, true);
        }
    }
    // Observers see the order phase with the dispatches already holding the order (the tool bar
    // of an order under way, not of browsing).
    publish();
    Q_EMIT passengerShown(lat, lon);
    showProgress(true);
    // Starts the elapsed time that onPulse sends through orderTick while the progress is shown.
    m_orderStartTick = Tick();
    m_countdownTarget = 0;
    setButton(texts::CancelTaxiOrder, ButtonMode::Cancel);
    // What the last order ended with is not this order's news.
    hideInfo();
}

PressResult OrderMachine::pressButton()
{
    // Outside an order under way, every mode gives None.
    if (m_status.appMode != 3)
        return PressResult::None;
    switch (m_buttonMode) {
    case ButtonMode::Finish:
        // Finish is honoured only in state 3 or 7; in any other state the press does nothing.
        if (m_status.state == u"3" || m_status.state == u"7") {
            finishOrder();
            return PressResult::Done;
        }
        return PressResult::None;
    case ButtonMode::Cancel:
        // AskCancel leaves the order untouched; cancelOrder has to be called separately.
        return PressResult::AskCancel;
    case ButtonMode::Confirm:
        // Confirm answers the arrival in state 2, or refuses the car in state 6 while the refuse
        // window is open.
        if (m_status.state == u"2") {
            confirmArrival();
            return PressResult::Done;
        }
        if (m_status.state == u"6" && m_refuseWindowOpen) {
            refuseCar();
            return PressResult::Done;
        }
        return PressResult::None;
    case ButtonMode::Start:
        break;
    }
    return PressResult::None;
}

void OrderMachine::cancelOrder()
{
    const SessionState &s = m_session.state();
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        if (s.TcpCon[std::size_t(i)].Valid && holds(i))
            send(i, msg::RenuntareComanda());
        setHolds(i, false);
    }
    // Before state "9", which would record the order as ended by the dispatch.
    closeHistory(HistoryOutcome::CancelledByPassenger);
    UpdateStareComanda(QStringLiteral("9"));
}

void OrderMachine::finishOrder()
{
    const int d = servingDispatch();
    if (d != 0)
        m_session.finishOrderAt(d, msg::AcceptareComanda(), m_timing.finishDrop);
    setButton(texts::FixedMyLocation, ButtonMode::Start);
    clearCar();
    m_refuseWindowOpen = false;
    m_refuseWindowStart = 0;
    showTips(QString(), TipsStyle::Unchanged);
    hideInfo();
    showProgress(false);
    m_orderStartTick = 0;
    m_countdownTarget = 0;
    m_checkTaxiRunning = false;
    m_carReportTick = 0;
    Q_EMIT carHidden();
    closeHistory(HistoryOutcome::Finished);
    // Mode 1 is set before publish so observers see browsing together with the cleared car.
    m_status.appMode = 1;
    publish();
    Q_EMIT orderEnded();
}

void OrderMachine::refuseCar()
{
    const int d = servingDispatch();
    // The refused car's id is read before clearCar empties it.
    if (d != 0)
        send(d, msg::RefuzareTaxi(m_status.carId));
    clearCar();
    m_refuseWindowOpen = false;
    m_refuseWindowStart = 0;
    publish();
    m_carReportTick = 0;
    Q_EMIT carHidden();
    // State 0 puts the order back to waiting: alert, pickup marker, cancel button and the waiting
    // text.
    UpdateStareComanda(QStringLiteral("0"));
    Q_EMIT passengerShown(m_orderLat, m_orderLon);
    setButton(texts::CancelTaxiOrder, ButtonMode::Cancel);
}

void OrderMachine::confirmArrival()
{
    const int d = servingDispatch();
    if (d != 0)
        send(d, msg::ConfirmareTaxi(m_status.carId));
    setButton(texts::CancelTaxiOrder, ButtonMode::Cancel);
    // The question is answered: the box says so instead of asking again.
    showInfo([car = m_status.carId, company = m_company](int language) -> QString {
        return texts::DriverToldYouAreComing(language, car, company);
    });
}

void OrderMachine::clearCar()
{
    m_status.carId.clear();
    m_carTime.clear();
    m_company.clear();
    m_autoAccept.clear();
}

// --- The dispatches ----------------------------------------------------------------------------

void OrderMachine::AnuleazaConexiuniComanda(int keep)
{
    const SessionState &s = m_session.state();
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        if (i == keep || !s.TcpCon[std::size_t(i)].Valid)
            continue;
        if (holds(i))
            send(i, msg::RetragereComanda());
        setHolds(i, false);
    }
}

void OrderMachine::openRefuseWindow()
{
    m_refuseWindowOpen = true;
    m_refuseWindowStart = Tick();
    showAssignedCarButton();
}

void OrderMachine::ComandaActiva(const QString &car, const QString &time)
{
    // Car and time are stored before state 6, whose handler reads m_carTime for the countdown and
    // asks about this car.
    m_status.carId = car;
    m_carTime = time;
    publish();
    UpdateStareComanda(QStringLiteral("6"));
}

void OrderMachine::onCarAnnounced(int client, const QString &piece)
{
    // A dispatch that no longer holds the order, or that answers after a car was already taken, is
    // told to withdraw.
    if (!holds(client) || !m_status.carId.isEmpty()) {
        send(client, msg::RetragereComanda());
        return;
    }
    const QString car = TagField(1, piece).trimmed();
    // A blocked car is looked up as "shortName,car". It is refused only at this dispatch, and the
    // order stays with every holder.
    if (!car.isEmpty() && m_isBlocked && m_isBlocked(shortName(client) + u',' + car)) {
        send(client, msg::RefuzareTaxi(car));
        return;
    }
    AnuleazaConexiuniComanda(client);
    play(Sound::Disconnect);
    m_company = NumeFirmaTaxi(client);
    m_autoAccept = TagField(3, piece);
    // An empty car still takes the order from the other dispatches before state 8 ends it.
    if (car.isEmpty()) {
        // No car: the dispatch gives the order up.
        setButton(texts::CancelTaxiOrder, ButtonMode::Cancel);
        UpdateStareComanda(QStringLiteral("8"));
        return;
    }
    ComandaActiva(car, TagField(2, piece));
    // Opening the window after ComandaActiva turns the cancel button shown by state 6 into the
    // refuse button for this car.
    openRefuseWindow();
    UpdateStareComanda(QStringLiteral("6"));
    Q_EMIT carAccepted(car);
    showProgress(false);
    m_orderStartTick = 0;
    // From here onPulse asks the serving dispatch for the car's position every m_timing.checkTaxi.
    m_checkTaxiRunning = true;
    m_lastCheckTaxi = Tick();
}

void OrderMachine::onCarState(int client, const QString &state)
{
    if (!holds(client)) {
        send(client, msg::RetragereComanda());
        return;
    }
    UpdateStareComanda(state);
}

void OrderMachine::onOrderState(int client, const QString &piece)
{
    if (!holds(client)) {
        send(client, msg::RetragereComanda());
        return;
    }
    const QString code = TagField(1, piece);
    const QString car = TagField(2, piece).trimmed();
    // A state message naming a car while none is known adopts that car, like onCarAnnounced, but
    // opens no refuse window.
    if (m_status.carId.isEmpty() && !car.isEmpty()) {
        AnuleazaConexiuniComanda(client);
        m_company = NumeFirmaTaxi(client);
        ComandaActiva(car, TagField(3, piece));
        m_checkTaxiRunning = true;
        m_lastCheckTaxi = Tick();
    }
    if (!isStateCode(code))
        return;
    // A state the order is already in changes nothing: a dispatch repeating it (or flooding
    // it) neither replays the screen nor restarts a sound.
    const QString previous = m_status.state;
    if (code == previous)
        return;
    m_status.state = code;
    publish();
    // The steps of the ride from the one after the current state up to the reported one, so
    // that a reconnection that missed some still goes through them in order.
    static const QStringList replay = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                       QStringLiteral("4")};
    const int upTo = int(replay.indexOf(code));
    const int from = int(replay.indexOf(previous)) + 1;
    // For example, with previous "6" and code "3", from is 0 and upTo 2, so states 1, 2 and 3 run.
    // With previous "2" and code "4", states 3 and 4 run. Codes 0, 5, 6 and 7 give upTo -1: they
    // are only stored and published, and their screen handling does not run.
    for (int k = upTo >= 0 ? std::min(from, upTo) : 0; k <= upTo; ++k)
        UpdateStareComanda(replay.at(k));
    // The dispatch no longer has the order (ended, or unknown to it): it ends here too.
    if (code == u"8" || code == u"9")
        UpdateStareComanda(code);
}

void OrderMachine::onCarPosition(int client, const QString &piece)
{
    if (!holds(client)) {
        send(client, msg::RetragereComanda());
        return;
    }
    // An unreadable coordinate falls back to 360, the value used for an unknown position.
    m_taxiLat = FloatOrDefault(TagField(1, piece), 360);
    m_taxiLon = FloatOrDefault(TagField(2, piece), 360);
    // An invalid position is still stored, but nothing is signalled and the report age is not
    // reset.
    if (!IsValidPosition(m_taxiLat, m_taxiLon))
        return;
    m_carReportTick = Tick();
    Q_EMIT carReportAged(0);
    // A route is drawn only when the pickup point is known and the car is more than 50 m from it.
    const bool route = IsValidPosition(m_orderLat, m_orderLon) &&
                       GeoDistance(m_orderLat, m_orderLon, m_taxiLat, m_taxiLon) > RouteMinDistance;
    Q_EMIT carMoved(m_taxiLat, m_taxiLon, route);
}

void OrderMachine::onRecovery(int client, const QString &piece)
{
    if (!SessionState::isSlot(client))
        return;
    // With a car already known here, the recovered order is given up at this dispatch.
    if (!m_status.carId.isEmpty()) {
        send(client, msg::RenuntareComanda());
        setHolds(client, false);
        return;
    }
    setHolds(client, true);
    m_address = AddressFromRecord(piece, 1);
    const double lat = FloatOrDefault(TagField(7, piece), 360);
    const double lon = FloatOrDefault(TagField(8, piece), 360);
    const QString car = TagField(13, piece).trimmed();
    // When the recovered order has a car, every other holder drops it, leaving this dispatch as
    // the only one.
    if (!car.isEmpty()) {
        for (int i = 1; i <= app::MaxDispatches; ++i) {
            if (i != client && holds(i)) {
                send(i, msg::RenuntareComanda());
                setHolds(i, false);
            }
        }
    }
    m_company = NumeFirmaTaxi(client);
    // Field 15 holds bare minutes; " min." is added so ArrivalMinutes reads the number before the
    // blank.
    m_carTime = TagField(15, piece) + u" min.";
    const QString state = TagField(14, piece);
    // A malformed state falls back to "0".
    m_status.state = isStateCode(state) ? state : QStringLiteral("0");
    m_orderLat = lat;
    m_orderLon = lon;
    publish();
    // Without a pickup point the dispatch keeps the order but nothing is shown.
    if (!IsValidPosition(lat, lon))
        return;
    m_status.appMode = 3;
    m_historySaved = false;
    publish();
    Q_EMIT passengerShown(lat, lon);
    setButton(texts::CancelTaxiOrder, ButtonMode::Cancel);
    showProgress(true);
    m_orderStartTick = Tick();
    m_countdownTarget = 0;
    if (car.isEmpty())
        return;
    ComandaActiva(car, m_carTime);
    UpdateStareComanda(QStringLiteral("6"));
    openRefuseWindow();
    Q_EMIT carAccepted(car);
    showProgress(false);
    m_orderStartTick = 0;
    m_checkTaxiRunning = true;
    m_lastCheckTaxi = Tick();
    // State 6 has already overwritten the recovered state. Only 1, 2 and 3 are run again on top of
    // it.
    if (state == u"1" || state == u"2" || state == u"3")
        UpdateStareComanda(state);
}

void OrderMachine::followRouteTime(qint64 seconds)
{
    // This works only while a countdown runs, that is after state 6 set m_countdownTarget; a
    // negative time is ignored.
    if (m_status.appMode != 3 || m_countdownTarget == 0 || seconds < 0)
        return;
    if (m_status.state != u"6" && m_status.state != u"1")
        return; // arrived: the strip counts the waiting time
    const qint64 now = Tick();
    // For example, 420 s puts the target 420000 ms ahead, shown as "00:07:00".
    m_countdownTarget = now + seconds * 1000;
    m_lastCountdown = now;
    showTips(GetTimeFormat(m_countdownTarget, now), TipsStyle::Orange);
}

void OrderMachine::askCarPosition()
{
    const int d = servingDispatch();
    // The car's position is asked for only during an order, with a serving dispatch and a known
    // car.
    if (m_status.appMode == 3 && d != 0 && !m_status.carId.isEmpty())
        send(d, msg::VerificaTaxi(m_status.carId));
}

// --- States ------------------------------------------------------------------------------------

void OrderMachine::UpdateStareComanda(const QString &code)
{
    // A code equal to the current state is still handled here; onOrderState filters repeats before
    // calling.
    if (!isStateCode(code))
        return;
    const qint64 now = Tick();
    switch (code.at(0).unicode()) {
    case u'0':
        play(Sound::Alert);
        m_status.state = code;
        publish();
        setButton(texts::CancelTaxiOrder, ButtonMode::Cancel);
        m_carReportTick = 0;
        Q_EMIT carHidden();
        Q_EMIT passengerShown(m_orderLat, m_orderLon);
        showProgress(false);
        m_orderStartTick = 0;
        m_countdownTarget = 0;
        showTips(QString(), TipsStyle::Unchanged);
        showInfo(texts::PleaseWaitForTaxi);
        break;
    case u'1':
        play(Sound::Alert);
        m_status.state = code;
        publish();
        showProgress(false);
        showAssignedCarButton();
        // The tips are cleared only when no countdown runs, so a countdown started by state 6
        // keeps showing.
        if (m_countdownTarget == 0)
            showTips(QString(), TipsStyle::Unchanged);
        showInfo([car = m_status.carId, company = m_company](int language) -> QString {
            return texts::TaxiOnTheWay(language, car, company);
        });
        break;
    case u'2':
        play(Sound::Alert);
        m_status.state = code;
        publish();
        // Once the car has arrived it can no longer be refused.
        m_refuseWindowOpen = false;
        m_refuseWindowStart = 0;
        showProgress(false);
        // The target is now, so the absolute difference in GetTimeFormat counts the waiting time
        // up from 00:00:00.
        m_countdownTarget = now;
        m_lastCountdown = now;
        showTips(QStringLiteral("00:00:00"), TipsStyle::Orange);
        setButton(texts::OkPleaseWait, ButtonMode::Confirm);
        if (IsValidPosition(m_taxiLat, m_taxiLon))
            Q_EMIT carMoved(m_taxiLat, m_taxiLon, false);
        showInfo([car = m_status.carId, company = m_company](int language) -> QString {
            return texts::TaxiArrived(language, car, company);
        });
        break;
    case u'3':
        play(Sound::Alert);
        m_status.state = code;
        publish();
        setButton(texts::FinishOrder, ButtonMode::Finish);
        showTips(QString(), TipsStyle::Unchanged);
        showProgress(false);
        m_refuseWindowOpen = false;
        m_refuseWindowStart = 0;
        m_orderStartTick = 0;
        m_countdownTarget = 0;
        if (IsValidPosition(m_taxiLat, m_taxiLon))
            Q_EMIT carMoved(m_taxiLat, m_taxiLon, false);
        // With the passenger on board, the pickup marker goes and the car stays at its last valid
        // position.
        Q_EMIT passengerHidden();
        showInfo([car = m_status.carId, company = m_company](int language) -> QString {
            return GetTranslate(language, texts::CustomerPickedUp) + car + company;
        });
        break;
    case u'4':
        play(Sound::Alert);
        // Codes 4 and 9 clear the state; code 8 leaves it as it was. endOfOrder then publishes
        // mode 1.
        m_status.state.clear();
        // The row is closed before endOfOrder, which forgets the current order in the history.
        closeHistory(HistoryOutcome::Finished);
        endOfOrder();
        showInfo(texts::OrderFinished);
        break;
    case u'5':
        play(Sound::Alert);
        m_status.state = code;
        publish();
        break;
    case u'6': {
        play(Sound::Alert);
        m_status.state = code;
        publish();
        const int minutes = ArrivalMinutes(m_carTime);
        // For example, "7 min." gives a target 420000 ms ahead and "00:07:00". An unreadable time
        // gives 0 minutes and "00:00:00".
        m_countdownTarget = now + qint64(minutes) * 60000;
        m_lastCountdown = now;
        showTips(GetTimeFormat(m_countdownTarget, now), TipsStyle::Orange);
        showAssignedCarButton();
        const int d = servingDispatch();
        if (d != 0 && !m_status.carId.isEmpty())
            send(d, msg::VerificaTaxi(m_status.carId));
        if (!m_status.carId.isEmpty())
            saveHistory(d);
        showInfo([car = m_status.carId, company = m_company, time = m_carTime](int language) -> QString {
            return texts::TaxiSelected(language, car, company, time);
        });
        break;
    }
    case u'7':
        // The order stays in its phase until the passenger finishes it (or the dispatch ends it),
        // so that the finish button can be pressed.
        play(Sound::Beep);
        m_status.state = code;
        publish();
        hideInfo();
        showTips(QString(), TipsStyle::Unchanged);
        showProgress(false);
        m_refuseWindowOpen = false;
        m_refuseWindowStart = 0;
        m_countdownTarget = 0;
        setButton(texts::FinishOrder, ButtonMode::Finish);
        if (IsValidPosition(m_taxiLat, m_taxiLon))
            Q_EMIT carMoved(m_taxiLat, m_taxiLon, false);
        Q_EMIT passengerHidden();
        break;
    case u'8':
        play(Sound::Beep);
        closeHistory(HistoryOutcome::EndedByDispatch);
        endOfOrder();
        showInfo(texts::CancelOrder);
        break;
    case u'9':
        play(Sound::Alert);
        m_status.state.clear();
        // The passenger's own cancellation closed the history row already (cancelOrder).
        closeHistory(HistoryOutcome::EndedByDispatch);
        endOfOrder();
        showInfo(texts::OrderCanceled);
        break;
    default:
        break;
    }
}

// --- History -----------------------------------------------------------------------------------

void OrderMachine::saveHistory(int serving)
{
    // The order counts as recorded even when no history store is set.
    const bool first = !m_historySaved;
    m_historySaved = true;
    if (!m_history)
        return;
    int row = 0;
    if (first) {
        // One row per order, also when the order is recovered after a restart: the order
        // under way is known by its pickup point (each new order starts a new mark).
        const QString orderKey = FormatFixed(m_orderLat, 8) + u',' + FormatFixed(m_orderLon, 8);
        row =
            m_history->appendForOrder(orderKey, HistoryRecord(wallNow(), m_status.carId, shortName(serving), m_address,
                                                              m_orderLat, m_orderLon, HistoryOutcome::UnderWay));
    }
    // A later car of the same order (the first was refused, or the recovered order has another):
    // its row names the car that serves it.
    if (row == 0)
        row = m_history->setOrderCar(m_status.carId, shortName(serving));
    if (row > 0)
        Q_EMIT historyWritten(row);
}

void OrderMachine::closeHistory(HistoryOutcome outcome)
{
    if (!m_history)
        return;
    // The order is forgotten whether or not an outcome was written.
    const int row = m_history->setOrderOutcome(outcome);
    m_history->forgetOrder();
    if (row > 0)
        Q_EMIT historyWritten(row);
}

void OrderMachine::endOfOrder()
{
    setButton(texts::FixedMyLocation, ButtonMode::Start);
    // Every dispatch still holding the order lets it go; the ones that did not end it are told.
    const int serving = servingDispatch();
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        if (!holds(i))
            continue;
        if (i != serving)
            send(i, msg::RetragereComanda());
        setHolds(i, false);
    }
    clearCar();
    m_refuseWindowOpen = false;
    m_refuseWindowStart = 0;
    showTips(QString(), TipsStyle::Unchanged);
    showProgress(false);
    m_orderStartTick = 0;
    m_countdownTarget = 0;
    m_checkTaxiRunning = false;
    m_carReportTick = 0;
    Q_EMIT carHidden();
    if (m_history)
        m_history->forgetOrder();
    m_status.appMode = 1;
    publish();
    Q_EMIT orderEnded();
    m_session.Connect(0);
}

// --- Main loop ---------------------------------------------------------------------------------

void OrderMachine::onPulse(qint64 now)
{
    const int serving = servingDispatch();
    // With no serving dispatch, every timer here is idle, including the refuse window and the
    // position checks.
    if (serving == 0)
        return;
    if (m_progressVisible)
        Q_EMIT orderTick(m_orderStartTick != 0 ? GetTimeFormat(m_orderStartTick, now) : QString());
    if (m_carReportTick != 0)
        Q_EMIT carReportAged(now - m_carReportTick);
    // The countdown is redrawn at most once per countdownRefresh, not on every pulse.
    if (m_countdownTarget != 0 && now - m_lastCountdown > m_timing.countdownRefresh) {
        m_lastCountdown = now;
        showTips(GetTimeFormat(m_countdownTarget, now), TipsStyle::Orange);
    }
    if (m_refuseWindowOpen && now - m_refuseWindowStart > m_timing.refuseWindow) {
        m_refuseWindowOpen = false;
        m_refuseWindowStart = 0;
        setButton(texts::CancelTaxiOrder, ButtonMode::Cancel);
        Q_EMIT refuseWindowClosed();
        // Suppose the window closes unused and field 3 of the announcement was "1". The car is
        // then accepted without a press.
        if (m_autoAccept == u"1" && !m_status.carId.isEmpty())
            send(serving, msg::AcceptareTaxi(m_status.carId));
    }
    if (m_checkTaxiRunning && now - m_lastCheckTaxi >= m_timing.checkTaxi) {
        m_lastCheckTaxi = now;
        // The periodic check stops itself once no car is known.
        if (m_status.carId.isEmpty())
            m_checkTaxiRunning = false;
        else
            send(serving, msg::VerificaTaxi(m_status.carId));
    }
}

} // namespace taxi::orders
