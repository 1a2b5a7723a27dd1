/*
 * Runs start-up on two single-shot timers. Each pass of the start timer checks personal data, then
 * the privacy agreement, then the session's internet verdict, and schedules the next pass until
 * all three hold. Once they hold, the connect timer fires 3000 ms later and connects the session,
 * starts its thread and starts location. Only the first pass reads the settings, emits firstPass,
 * checks the audio files and switches to the repeat interval. The personal-data and privacy paths
 * come back through resumeAfterPersonalData or the question's Yes handler. Both are guarded by
 * m_connecting, so connecting happens at most once.
 */
#include "ui/StartSequence.h"

#include "app/ClientServices.h"
#include "core/HelpTexts.h"
#include "core/Texts.h"
#include "ui/ScreenSet.h"
#include "ui/frame/Dialogs.h"
#include "ui/frame/Navigation.h"
#include "ui/map/MapController.h"
#include "ui/platform/Sounds.h"
#include "ui/screens/personal/PersonalController.h"
#include "ui/screens/personal/PersonalScreen.h"
#include "ui/screens/settings/SettingsController.h"

#include <QProgressBar>
#include <QTimer>

namespace taxi {

StartSequence::StartSequence(ClientServices &services, ScreenSet &screens, QWidget *window, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screens(screens)
    , m_window(window)
{
    // Single-shot, so each pass decides on its own whether another pass follows; a pass that stops
    // waiting simply does not restart it.
    m_startTimer = new QTimer(this);
    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(100);
    connect(m_startTimer, &QTimer::timeout, this, &StartSequence::TMStartTimer);
    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(3000);
    connect(m_connectTimer, &QTimer::timeout, this, &StartSequence::TMConnectTimer);

    // The busy indicator belongs to the map: it spins there while start-up waits, under the
    // side menu and under every other screen.
    m_busy = new QProgressBar(&m_screens.mapScreen());
    m_busy->setObjectName(QStringLiteral("AniIndicator1"));
    // A 0..0 range makes QProgressBar show a busy state with no value.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(120, 14);
    m_busy->hide();
}

int StartSequence::language() const
{
    return m_services.language();
}

void StartSequence::start()
{
    m_startTimer->start();
}

void StartSequence::setIntervals(int firstMs, int repeatMs)
{
    m_startTimer->setInterval(firstMs);
    m_repeatInterval = repeatMs;
}

void StartSequence::layOut()
{
    const QWidget &map = m_screens.mapScreen();
    // Centred across and a third of the way down, e.g. on a 420×700 map: x = 210 − 60 = 150, y =
    // 233 − 7 = 226.
    m_busy->move(map.width() / 2 - m_busy->width() / 2, map.height() / 3 - m_busy->height() / 2);
}

void StartSequence::TMStartTimer()
{
    // The method is public and can run while the timer is pending; stopping first keeps a second
    // pass from following this one.
    m_startTimer->stop();
    if (!m_startedOnce) {
        m_startedOnce = true;
        // From here on, start() without an argument also waits m_repeatInterval.
        m_startTimer->setInterval(m_repeatInterval);
        m_busy->show();
        m_busy->raise();
        m_screens.settingsController().CitesteSetari();
        Q_EMIT firstPass();
        VerificaFisiereAudio(m_services.paths().audioDir);
    }

    // When data are missing and no agreement is on record, the privacy question comes up in the
    // same pass, over the personal screen.
    if (!m_screens.personalController().CitestePersonal()) {
        m_busy->hide();
        Q_EMIT personalDataNeeded();
        if (!m_services.reloadAgreement())
            PoliticaSecuritate();
        return; // saving the personal data starts the sequence again
    }
    if (!m_services.reloadAgreement()) {
        m_busy->hide();
        PoliticaSecuritate(); // accepting starts the sequence again
        return;
    }
    // A true verdict ends the waiting: no further pass is scheduled.
    if (m_services.session().RefreshInternetVerdict()) {
        m_busy->hide();
        m_noInternetCount = 0;
        m_screens.map().ArataInfo(QString());
        // Later passes that get here only clear the info box; the connection step is not repeated.
        if (!m_connecting) {
            m_connecting = true;
            m_connectTimer->start();
            MesajMiscareHarta();
        }
        return;
    }
    // The notice comes on every fourth failing pass, e.g. every 4 s with the 1000 ms repeat, not
    // on each one.
    if (++m_noInternetCount >= 4) {
        m_noInternetCount = 0;
        m_screens.map().ArataInfo(GetTranslate(language(), texts::NoInternet));
    }
    m_startTimer->start(m_repeatInterval);
}

void StartSequence::MesajMiscareHarta()
{
    m_screens.map().ArataInfo(GetTranslate(language(), texts::MoveMapHint));
}

void StartSequence::TMConnectTimer()
{
    m_connectTimer->stop();
    m_services.session().Connect(0);
    m_services.session().StartThread();
    m_services.startLocation();
}

void StartSequence::resumeAfterPersonalData()
{
    // Once connecting has begun, another pass would only show the indicator again.
    if (m_connecting)
        return;
    m_busy->show();
    m_busy->raise();
    m_startTimer->start(500);
}

void StartSequence::PoliticaSecuritate()
{
    AskYesNo(
        m_window, PoliticaSecuritateText(language()),
        [this] {
            // When the answer can't be saved, nothing goes on until the question is asked again.
            if (!m_services.setAgreement(true)) {
                ShowMessage(m_window, GetTranslate(language(), texts::SettingsNotSaved));
                return;
            }
            // On the personal screen the data are still missing, so a new pass would only stop
            // again; the focus goes to the blank field.
            if (m_screens.currentTab() == nav::TabPersonal)
                m_screens.personal().focusFirstBlank();
            else if (!m_connecting)
                m_startTimer->start(100);
        },
        [this] {
            if (!m_services.setAgreement(false)) {
                ShowMessage(m_window, GetTranslate(language(), texts::SettingsNotSaved));
                return;
            }
            // Why nothing happens now, and what brings the policy back.
            const QString why = GetTranslate(language(), texts::PolicyDeclined);
            // The info box keeps the reason on the map after the 8000 ms notice is gone.
            m_screens.map().ArataInfo(why);
            ShowNotice(m_window, why, 8000);
        });
}

} // namespace taxi
