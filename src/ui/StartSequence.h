#pragma once

#include <QObject>

class QProgressBar;
class QTimer;
class QWidget;

namespace taxi {

class ClientServices;
class ScreenSet;

// The start-up sequence: the start timer's passes until personal data, the privacy agreement and
// the internet are there, then the first connection three seconds later. Its first pass asks the
// frame to show itself (tool bar, layout, captions); while it waits, a busy indicator spins on
// the map.
class StartSequence : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartSequence)

public:
    // `window` is the parent of the privacy question and its messages.
    StartSequence(ClientServices &services, ScreenSet &screens, QWidget *window, QObject *parent = nullptr);

    // Starts the sequence (the window was shown for the first time).
    void start();
    // The start timer's first and repeated intervals (100 ms and 1000 ms).
    void setIntervals(int firstMs, int repeatMs);
    // The personal data were saved: the sequence goes on, unless connecting has begun.
    void resumeAfterPersonalData();
    // Centres the busy indicator on the map screen.
    void layOut();

    [[nodiscard]] bool isConnecting() const { return m_connecting; }
    [[nodiscard]] QProgressBar *busyIndicator() const { return m_busy; }

    void TMStartTimer();
    void TMConnectTimer();
    // The hint that invites the passenger to move the map to the pickup point.
    void MesajMiscareHarta();
    // The privacy question; "Yes" goes on with the sequence (or with the personal data).
    void PoliticaSecuritate();

Q_SIGNALS:
    // The first pass: the frame shows its tool bar, lays itself out and translates itself.
    void firstPass();
    // The personal data are missing or invalid: their screen is wanted.
    void personalDataNeeded();

private:
    [[nodiscard]] int language() const;

    ClientServices &m_services;
    ScreenSet &m_screens;
    QWidget *m_window;
    QTimer *m_startTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    QProgressBar *m_busy = nullptr;
    int m_repeatInterval = 1000;
    int m_noInternetCount = 0;
    bool m_startedOnce = false; // the once-per-process part of the start timer ran
    bool m_connecting = false;  // the first-connection step ran
};

} // namespace taxi
