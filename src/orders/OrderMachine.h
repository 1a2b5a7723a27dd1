#pragma once

#include "orders/OrderComposer.h"
#include "session/SessionState.h"

#include "core/Sound.h"
#include "core/TipsStyle.h"

#include <QDateTime>

#include <QObject>
#include <QString>
#include <optional>

#include <functional>

namespace taxi {
class DispatchSession;
}

namespace taxi::orders {

class HistoryStore;
enum class HistoryOutcome;

struct OrderTiming {
    qint64 refuseWindow = 15000; // the passenger may refuse an assigned car this long
    qint64 checkTaxi = 15000;    // the assigned car's state is asked for this often
    qint64 countdownRefresh = 1000;
    qint64 finishDrop = 2000; // the serving dispatch is dropped this long after the finish
};

// Modes of the multi-function button: its picture and what a press does.
enum class ButtonMode : int {
    Start = 1,   // gold: fix the location / open the order screen (by the application mode)
    Finish = 2,  // green: finish the order
    Cancel = 3,  // red: cancel the order (after a question)
    Confirm = 4, // blue: confirm the arrival, or refuse the announced car
};

// What a press of the button in the order phase asks of the window.
enum class PressResult {
    None,
    AskCancel, // ask "Do you want to cancel the TAXI order?", then cancelOrder()
    Done,      // the machine acted
};

// The one owner of the order under way: the application mode, the order state code, the
// assigned car, the refusal window, the countdown and which dispatches hold the order. It
// follows the session's pulse; inbound order messages come in through the on… intents; the
// screens observe its signals and call its intents.
class OrderMachine : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderMachine)

public:
    explicit OrderMachine(DispatchSession &session, QObject *parent = nullptr);

    void setTiming(const OrderTiming &timing) { m_timing = timing; }
    // A new language re-translates the button and the information text the machine shows.
    void setLanguage(int language);
    [[nodiscard]] int language() const { return m_language; }
    // The history each order with a car is written to (may be null).
    void setHistory(const HistoryStore *history) { m_history = history; }
    // Whether a car key ("NUVO,17") is on the passenger's blocked list.
    void setBlockedCheck(std::function<bool(const QString &)> check) { m_isBlocked = std::move(check); }
    // The wall clock for stored moments (tests fix it).
    void setWallClock(std::function<QDateTime()> clock) { m_wallClock = std::move(clock); }

    // 1 browsing, 2 order being prepared, 3 order under way.
    [[nodiscard]] int appMode() const { return m_status.appMode; }
    [[nodiscard]] const OrderStatus &status() const { return m_status; }
    [[nodiscard]] const QString &orderState() const { return m_status.state; }
    [[nodiscard]] const QString &carId() const { return m_status.carId; }
    [[nodiscard]] const QString &carTime() const { return m_carTime; }
    [[nodiscard]] const QString &company() const { return m_company; }
    [[nodiscard]] bool autoAccept() const { return m_autoAccept == u"1"; }
    [[nodiscard]] bool refuseWindowOpen() const { return m_refuseWindowOpen; }
    // A car is assigned and the passenger is not in it yet.
    [[nodiscard]] bool carComing() const
    {
        return !m_status.carId.isEmpty() && m_status.state != u"3" && m_status.state != u"7";
    }
    [[nodiscard]] const QString &buttonText() const { return m_buttonText; }
    [[nodiscard]] ButtonMode buttonMode() const { return m_buttonMode; }
    [[nodiscard]] const QString &infoText() const { return m_infoText; }
    [[nodiscard]] const QString &tipsText() const { return m_tipsText; }
    [[nodiscard]] bool progressVisible() const { return m_progressVisible; }
    [[nodiscard]] qint64 orderStartTick() const { return m_orderStartTick; }
    [[nodiscard]] qint64 countdownTarget() const { return m_countdownTarget; }
    [[nodiscard]] const OrderAddress &address() const { return m_address; }
    [[nodiscard]] double orderLat() const { return m_orderLat; }
    [[nodiscard]] double orderLon() const { return m_orderLon; }
    [[nodiscard]] double taxiLat() const { return m_taxiLat; }
    [[nodiscard]] double taxiLon() const { return m_taxiLon; }
    // The dispatch serving the order (the lowest that holds it), 0 when none.
    [[nodiscard]] int servingDispatch() const;
    // " (NUVO)" with several dispatches configured, else empty; "NUVO: " likewise.
    [[nodiscard]] QString NumeFirmaTaxi(int slot) const;
    [[nodiscard]] QString NumeFirmaMesaj(int slot) const;

    // --- The passenger
    // Fixes the pickup point at (lat, lon): phase 2, the button reads "START order".
    void prepareOrder(double lat = 360, double lon = 360);
    // Leaves the order being prepared for plain browsing.
    void returnToBrowsing();
    // Sends the order: to the dispatches of `cars` (slot → call signs each followed by "|")
    // when cars were picked, else to every slot in `slots`. Phase 3.
    void sendOrder(const msg::OrderFields &body, const OrderAddress &address, double lat, double lon,
                   const QList<int> &slots, const QHash<int, QString> &cars = {});
    // A press of the multi-function button in the order phase.
    PressResult pressButton();
    void cancelOrder(); // withdraws the order everywhere: state "9"
    void finishOrder(); // the passenger ends the ride
    void refuseCar();   // within the refusal window
    void confirmArrival();

    // --- The dispatches (client = the sending slot)
    void onCarAnnounced(int client, const QString &piece);
    void onCarState(int client, const QString &state);
    void onOrderState(int client, const QString &piece);
    void onCarPosition(int client, const QString &piece);
    void onRecovery(int client, const QString &piece);

    // The driving time of the assigned car's route to the pickup point: while the car is on its
    // way (states "6" and "1") the arrival countdown targets now + `seconds`.
    void followRouteTime(qint64 seconds);
    // Asks the serving dispatch where the assigned car is (its answer brings the route).
    void askCarPosition();

    // Enters a state by its code; unknown codes change nothing.
    void UpdateStareComanda(const QString &code);

    // One main-loop pass.
    void onPulse(qint64 now);

    // A sound asked for again within this many ms is not restarted (a flood of states).
    static constexpr qint64 MinSoundRepeat = 300;

    // "hh:mm:ss" between now and `tick`, in either direction.
    [[nodiscard]] static QString GetTimeFormat(qint64 tick, qint64 now);
    // Minutes of an arrival text: the number before its first blank ("5 min" → 5, "5" → 0).
    [[nodiscard]] static int ArrivalMinutes(const QString &carTime);

Q_SIGNALS:
    void statusChanged();
    void buttonChanged(const QString &text, taxi::orders::ButtonMode mode);
    // The information box (an empty text hides it).
    void infoChanged(const QString &text);
    // The language changed: the machine's information text `before` reads `after` now (the box
    // shows it again only where it still shows `before`).
    void infoRetranslated(const QString &before, const QString &after);
    // The tips strip (an empty text hides it) in style "1", "2" or "3".
    void tipsChanged(const QString &text, taxi::TipsStyle style);
    void progressChanged(bool visible);
    // Each pass while the order waits for a car: elapsed time (empty when not counting).
    void orderTick(const QString &elapsed);
    void soundRequested(taxi::Sound sound);
    // The car on the map; `routeShown` when it is more than 50 m from the pickup point.
    void carMoved(double lat, double lon, bool routeShown);
    // How old the assigned car's last position report is: 0 at each report, then each pass.
    void carReportAged(qint64 ageMs);
    // The car marker, the passenger marker and the route go.
    void carHidden();
    void passengerShown(double lat, double lon);
    // The passenger is in the car (or the car waits for the finish): the pickup marker goes.
    void passengerHidden();
    // The order ended (finished, cancelled, dropped): the map is for browsing again.
    void orderEnded();
    // A car was announced (or recovered) and accepted.
    void carAccepted(const QString &car);
    // The refusal window ended: the order button becomes the cancel button.
    void refuseWindowClosed();
    // A history entry was written or changed (its row).
    void historyWritten(int row);

private:
    void setAppMode(int mode);
    void publish();
    // A text in the language asked for: kept, so that a language switch re-translates it.
    using TextSource = std::function<QString(int language)>;
    void setButton(TextSource text, ButtonMode mode);
    void setButton(const TextPair &text, ButtonMode mode);
    void showInfo(TextSource text); // none hides the box
    void showInfo(const TextPair &text);
    void hideInfo() { showInfo(TextSource()); }
    void showTips(const QString &text, TipsStyle style);
    void showProgress(bool visible);
    // Asks for a sound; the same sound again within MinSoundRepeat ms is not restarted.
    void play(Sound sound);
    // The button while a car is assigned and the order is not yet under way: refuse while the
    // refusal window is open, else cancel.
    void showAssignedCarButton();
    void send(int client, const QString &text, bool disconnect = false);
    void setHolds(int slot, bool holds);
    bool holds(int slot) const;
    // Withdraws every holding dispatch other than `keep`.
    void AnuleazaConexiuniComanda(int keep);
    void ComandaActiva(const QString &car, const QString &time);
    void openRefuseWindow();
    void clearCar();
    void endOfOrder();
    // The history row of the order: written with its first car, naming each later car that
    // serves it; closed with how the order ended (after which no state changes it again).
    void saveHistory(int serving);
    void closeHistory(HistoryOutcome outcome);
    [[nodiscard]] QString shortName(int slot) const;
    [[nodiscard]] QDateTime wallNow() const;

    DispatchSession &m_session;
    OrderTiming m_timing;
    const HistoryStore *m_history = nullptr;
    std::function<bool(const QString &)> m_isBlocked;
    std::function<QDateTime()> m_wallClock;
    int m_language = 1;

    OrderStatus m_status;
    QString m_carTime;
    QString m_company;
    QString m_autoAccept;
    bool m_refuseWindowOpen = false;
    qint64 m_refuseWindowStart = 0;
    qint64 m_orderStartTick = 0;
    qint64 m_countdownTarget = 0;
    qint64 m_lastCountdown = 0;
    qint64 m_carReportTick = 0; // the assigned car's last position report; 0 none
    qint64 m_lastCheckTaxi = 0;
    std::optional<Sound> m_lastSound; // the sound last asked for, and when: a flood of states does not
    qint64 m_lastSoundTick = 0;       // restart it more often than MinSoundRepeat
    bool m_checkTaxiRunning = false;
    bool m_historySaved = false;
    bool m_progressVisible = false;
    OrderAddress m_address;
    double m_orderLat = 360;
    double m_orderLon = 360;
    double m_taxiLat = 360;
    double m_taxiLon = 360;
    QString m_buttonText;
    TextSource m_buttonSource;
    ButtonMode m_buttonMode = ButtonMode::Start;
    QString m_infoText;
    TextSource m_infoSource;
    QString m_tipsText;
};

} // namespace taxi::orders
