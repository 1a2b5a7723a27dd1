/*
 * Turns dispatch configuration and passenger data into URLs for the desktop to open. The call
 * screen's rows are filled from the dispatch table, a row tap becomes a tel: URL, and the
 * complaint becomes a mailto: URL to the first dispatch's e-mail addresses. Both paths go through
 * openUrl. When it fails, the passenger gets a message showing the number or address, with a way
 * to copy it.
 */
#include "ui/screens/call/CallController.h"

#include "app/ClientServices.h"
#include "core/AppConstants.h"
#include "core/Texts.h"
#include "ui/frame/Dialogs.h"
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
    connect(&m_screen, &CallScreen::callRequested, this, [this](const QString &number) {
        if (!openUrl(TelUrl(number)))
            ShowMessageWithCopy(&m_screen, GetTranslate(m_services.language(), texts::CallNotStarted) + number, number);
    });
}

void CallController::fillCalls()
{
    QStringList entries;
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const DispatchConfig &d = m_services.config().dispatch(i);
        // Every slot up to MaxDispatches produces one entry, empty or not, so that entry positions
        // stay aligned with the screen's rows.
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
    const QString addresses = m_services.config().dispatch(1).email;
    if (!openUrl(MailtoUrl(addresses, GetTranslate(language, texts::ComplaintSubject), body)))
        ShowMessageWithCopy(&m_screen, GetTranslate(language, texts::MailNotOpened) + addresses, addresses);
}

bool CallController::openUrl(const QUrl &url)
{
    // An invalid URL, such as the one TelUrl returns for a blank number, or an unset opener counts
    // as a failure without calling anything.
    return url.isValid() && m_openUrl && m_openUrl(url);
}

} // namespace taxi
