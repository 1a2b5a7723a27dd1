/*
 * Writes startup timing marks to stderr when TAXI_MEASURE_STARTUP is set. WatchStartup attaches a
 * StartupWatch, owned by the window's MapWidget, which filters the map's paint events and listens
 * for the session's car list. It writes each of three marks at most once: the first map frame, the
 * first frame with visible cars and the first car list. Each line carries wall-clock nanoseconds
 * and milliseconds since mainStartedNs, which must come from the same clock as WallClockNs for the
 * difference to mean anything.
 */
#include "ui/map/StartupMark.h"

#include "app/ClientServices.h"
#include "ui/map/MapWidget.h"

#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace taxi {

namespace {

void Mark(const char *what, qint64 mainStartedNs)
{
    const qint64 now = WallClockNs();
    // A difference of 1234567890 ns is printed as since_main_ms=1234.6.
    std::fprintf(stderr, "taxi-client: %s: epoch_ns=%lld since_main_ms=%.1f\n", what, static_cast<long long>(now),
                 double(now - mainStartedNs) / 1e6);
    // Flushing puts each mark out at once rather than leaving it in the stream's buffer.
    std::fflush(stderr);
}

class StartupWatch : public QObject
{
public:
    StartupWatch(map::MapWidget *map, ClientServices &services, qint64 mainStartedNs)
        : QObject(map)
        , m_services(services)
        , m_mainStartedNs(mainStartedNs)
    {
        // The watch is parented to the map, so it is deleted with the map and stops filtering
        // then.
        map->installEventFilter(this);
        connect(&services.session(), &DispatchSession::carListReceived, this, [this] {
            if (!m_listSeen) {
                m_listSeen = true;
                Mark("first car list", m_mainStartedNs);
            }
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Each mark is written once its paint (and flush) is over: the next turn of the loop.
            if (!m_frameSeen) {
                m_frameSeen = true;
                // The zero-delay timer runs after the current paint event has finished.
                QTimer::singleShot(0, this, [this] { Mark("first map frame", m_mainStartedNs); });
            }
            // Cars are counted at paint time, so this mark is written after the first paint that
            // begins with visible cars.
            if (!m_carsSeen && m_services.fleet().visibleCount() > 0) {
                m_carsSeen = true;
                QTimer::singleShot(0, this, [this] { Mark("first map frame with cars", m_mainStartedNs); });
            }
        }
        // The base filter's result is returned, so paint events still reach the map.
        return QObject::eventFilter(watched, event);
    }

private:
    ClientServices &m_services;
    qint64 m_mainStartedNs;
    bool m_frameSeen = false;
    bool m_listSeen = false;
    bool m_carsSeen = false;
};

} // namespace

qint64 WallClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void WatchStartup(QWidget *window, ClientServices &services, qint64 mainStartedNs)
{
    // Without the variable or a window nothing is installed; a window without a MapWidget also
    // gets no watch.
    if (!qEnvironmentVariableIsSet("TAXI_MEASURE_STARTUP") || !window)
        return;
    if (auto *map = window->findChild<map::MapWidget *>())
        new StartupWatch(map, services, mainStartedNs);
}

} // namespace taxi
