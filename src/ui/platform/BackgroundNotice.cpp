/*
 * Turns window activation changes into a delayed desktop notification. Going to the background
 * while ExistaComandaActiva is nonzero starts the single-shot timer. Its timeout calls notify,
 * which shows the notification under the fixed key with the serving dispatch's name and a
 * translated prompt. Coming back to the front stops the timer and cancels the notification.
 */
#include "ui/platform/BackgroundNotice.h"

#include "app/ClientServices.h"
#include "core/Texts.h"
#include "ui/platform/DesktopNotifier.h"

#include <QTimer>

namespace taxi {

namespace {
const QString NoticeId = QStringLiteral("TAXIAPP");
}

BackgroundNotice::BackgroundNotice(ClientServices &services, DesktopNotifier &notifier, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_notifier(notifier)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(5000);
    connect(m_timer, &QTimer::timeout, this, &BackgroundNotice::notify);
}

void BackgroundNotice::setDelay(int ms)
{
    m_timer->setInterval(ms);
}

void BackgroundNotice::windowActivated(bool active)
{
    m_active = active;
    if (active) {
        m_timer->stop();
        m_notifier.Cancel(NoticeId);
    } else if (m_services.session().ExistaComandaActiva() != 0) {
        m_timer->start();
    }
}

void BackgroundNotice::notify()
{
    // Checked again at timeout, since during the delay the window may have come back or the order
    // may have ended.
    const int serving = m_services.session().ExistaComandaActiva();
    if (m_active || serving == 0)
        return;
    m_notifier.Notify(NoticeId, m_services.config().dispatch(serving).fullName,
                      GetTranslate(m_services.language(), texts::PressForTaxiOrder));
}

} // namespace taxi
