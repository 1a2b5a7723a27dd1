#include "orders/OrderMachine.h"

#include "core/Ticks.h"
#include "protocol/Messages.h"
#include "session/DispatchSession.h"

namespace taxi::orders {

OrderMachine::OrderMachine(DispatchSession &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    connect(&m_session, &DispatchSession::pulse, this, &OrderMachine::onPulse);
}

void OrderMachine::setAppMode(int mode)
{
    if (m_status.appMode == mode)
        return;
    m_status.appMode = mode;
    Q_EMIT statusChanged();
}

void OrderMachine::prepareOrder()
{
    if (m_status.appMode == 1)
        setAppMode(2);
}

void OrderMachine::returnToBrowsing()
{
    setAppMode(1);
}

void OrderMachine::carAssigned(const QString &carId, const QString &eta, bool autoAccept)
{
    m_status.carId = carId;
    m_carTime = eta;
    m_autoAccept = autoAccept;
    m_refuseWindowOpen = true;
    m_refuseWindowStart = Tick();
    Q_EMIT statusChanged();
}

void OrderMachine::onPulse(qint64 now)
{
    const int serving = m_session.ExistaComandaActiva();
    if (serving == 0)
        return;
    Q_EMIT orderTick();
    if (m_refuseWindowOpen && now - m_refuseWindowStart > m_timing.refuseWindow) {
        m_refuseWindowOpen = false;
        m_refuseWindowStart = 0;
        Q_EMIT refuseWindowClosed();
        if (m_autoAccept && !m_status.carId.isEmpty())
            m_session.NetClientSend(serving, msg::AcceptareTaxi(m_status.carId));
    }
}

} // namespace taxi::orders
