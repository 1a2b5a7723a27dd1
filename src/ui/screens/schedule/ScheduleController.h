#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

class QWidget;

namespace taxi {

class ClientServices;
class DesktopNotifier;
class MapScreen;
class OrderController;
class OrderScreen;
class ScheduleScreen;
class SoundPlayer;

// The scheduled order in the window: the schedule screen (choose hour and minute, schedule with
// its checks and question, cancel), the due check that opens the order screen at its time with
// the "PRGORDER" notification, and the discard of an expired one.
class ScheduleController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScheduleController)

public:
    ScheduleController(ClientServices &services, ScheduleScreen &screen, OrderScreen &orderScreen,
                       OrderController &orders, MapScreen &map, DesktopNotifier *notifier, SoundPlayer *sounds,
                       QWidget *window, QObject *parent = nullptr);

    void setWallClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Prepares the screen; false (with the message shown) when there is nothing to schedule.
    bool ShowScreenProgram(bool fromOrderScreen);
    // The right tool-bar button without a scheduled order.
    void ProgramareComanda();
    // The Yes of the schedule question.
    void saveSchedule();
    // The Yes of the cancel question.
    void AnulareProgramareComanda();
    // The due check (every 30 s, and on returning to the main screen).
    void VerificaProgramare();
    [[nodiscard]] bool returnToOrderScreen() const { return m_returnToOrder; }

Q_SIGNALS:
    void orderScreenRequested();
    void mapRequested();
    void toolbarChanged();

private:
    void clearSelection();
    void DateProgramare();
    // Puts the due record (already emptied from its file) on the order screen.
    void openDue(const QString &record);
    // A schedule fell due while an order runs: reminded, kept for that order's end.
    void remindDuringOrder(const QString &record);
    // The running order ended: a schedule that fell due during it is offered now.
    void orderEnded();
    [[nodiscard]] int language() const;
    [[nodiscard]] QDateTime now() const;

    ClientServices &m_services;
    ScheduleScreen &m_screen;
    OrderScreen &m_orderScreen;
    OrderController &m_orders;
    MapScreen &m_map;
    DesktopNotifier *m_notifier;
    SoundPlayer *m_sounds;
    QWidget *m_window;
    std::function<QDateTime()> m_clock;
    int m_hourTag = 0;   // 1..24: hour tag - 1; 0 none
    int m_minuteTag = 0; // 1..12: minute (tag - 1) * 5; 0 none
    bool m_returnToOrder = false;
    bool m_dueAfterOrder = false; // a schedule fell due during the order under way
};

} // namespace taxi
