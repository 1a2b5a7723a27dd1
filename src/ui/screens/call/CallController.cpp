#include "ui/screens/call/CallController.h"

#include "app/ClientServices.h"
#include "core/AppConstants.h"
#include "core/Texts.h"
#include "ui/screens/call/CallDial.h"
#include "ui/screens/call/CallScreen.h"

#include <QDesktopServices>

namespace taxi {

CallController::CallController(ClientServices &services, CallScreen &screen, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_openUrl([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    connect(&m_screen, &CallScreen::callRequested, this, [this](const QString &number) { openUrl(TelUrl(number)); });
}

void CallController::fillCalls()
{
    QStringList entries;
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const DispatchConfig &d = m_services.config().dispatch(i);
        entries << (d.fullName.isEmpty() && d.phone.isEmpty() ? QString() : d.fullName + u'\r' + d.phone);
    }
    m_screen.setEntries(entries);
}

void CallController::TrimiteReclamatie()
{
    const int language = m_services.language();
    const PersonalData &data = m_services.personal();
    const QString body = QStringLiteral("\r\n\r\n") + GetTranslate(language, texts::ComplaintFrom) +
                         QStringLiteral("\r\n") + data.name + QStringLiteral("\r\n") + data.phone;
    openUrl(MailtoUrl(m_services.config().dispatch(1).email, GetTranslate(language, texts::ComplaintSubject), body));
}

void CallController::openUrl(const QUrl &url)
{
    if (url.isValid() && m_openUrl)
        (void)m_openUrl(url);
}

} // namespace taxi
