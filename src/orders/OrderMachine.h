#pragma once

#include "session/SessionState.h"

#include <QObject>
#include <QString>

namespace taxi {
class DispatchSession;
}

namespace taxi::orders {

struct OrderTiming {
    qint64 refuseWindow = 15000; // the passenger may refuse an assigned car this long
};

// The one owner of the order under way: the application mode, the order state code, the
// assigned car and the refusal window. It follows the session's pulse; the screens observe it
// and call its intents.
class OrderMachine : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderMachine)

public:
    explicit OrderMachine(DispatchSession &session, QObject *parent = nullptr);

    void setTiming(const OrderTiming &timing) { m_timing = timing; }

    // 1 browsing, 2 order being prepared, 3 order under way.
    [[nodiscard]] int appMode() const { return m_status.appMode; }
    [[nodiscard]] const OrderStatus &status() const { return m_status; }
    [[nodiscard]] const QString &carTime() const { return m_carTime; }
    [[nodiscard]] bool autoAccept() const { return m_autoAccept; }
    [[nodiscard]] bool refuseWindowOpen() const { return m_refuseWindowOpen; }

    // The passenger fixed the pickup point and prepares the order.
    void prepareOrder();
    // The passenger leaves the order being prepared (or a screen) for plain browsing.
    void returnToBrowsing();
    // A dispatch assigned car `carId`, arriving in `eta`: the refusal window opens; when it
    // ends, a car the passenger asked to accept on their own is accepted.
    void carAssigned(const QString &carId, const QString &eta, bool autoAccept);

    // One main-loop pass.
    void onPulse(qint64 now);

Q_SIGNALS:
    void statusChanged();
    // Each pass while a dispatch serves the order (the progress picture and elapsed time).
    void orderTick();
    // The refusal window ended: the order button becomes the cancel button.
    void refuseWindowClosed();

private:
    void setAppMode(int mode);

    DispatchSession &m_session;
    OrderTiming m_timing;
    OrderStatus m_status;
    QString m_carTime;
    bool m_autoAccept = false;
    bool m_refuseWindowOpen = false;
    qint64 m_refuseWindowStart = 0;
};

} // namespace taxi::orders
