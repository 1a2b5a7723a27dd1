#pragma once

#include "orders/OrderMachine.h"

#include <QObject>

class QLabel;
class QWidget;

namespace taxi {

class ClientServices;
class MapController;
class MapScreen;
class OrderScreen;
class SoundPlayer;

// The order flow in the window: the multi-function button of the map (fix the point, open the
// order screen, then confirm, refuse, finish or cancel), the order screen (checks, confirmation,
// sending) and what the order machine and the messenger report (button, information and tips
// boxes, progress strip, car and passenger markers, sounds, message boxes).
class OrderController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderController)

public:
    // From this zoom on, the view follows the assigned car and the pickup point; an order starts
    // at least this close.
    static constexpr int FollowCarZoom = 16;
    // A map centre this near the pickup point shows that point (metres).
    static constexpr double SamePointMetres = 2.0;

    OrderController(ClientServices &services, OrderScreen &screen, MapScreen &mapScreen, MapController &map,
                    SoundPlayer *sounds, QWidget *dialogParent, QObject *parent = nullptr);

    // The multi-function button (RButon1) was pressed.
    void RButon1Click();
    // Opens the order screen filled with `address` (the pickup address when none is given).
    void ShowScreenCommand(const orders::OrderAddress *address = nullptr, const QString &options = QString());
    // The order button of the order screen.
    void RComanda1Click();
    // Sends the order on the screen (the Yes of the confirmation).
    void StartComanda();
    void retranslate(int language);

Q_SIGNALS:
    void agreementNeeded();
    void orderScreenRequested();
    void mapRequested();
    // The tool bar shows something else (the order's phase changed).
    void toolbarChanged();

private:
    void showButton(const QString &text, orders::ButtonMode mode);
    void showProgressTick(const QString &elapsed);
    [[nodiscard]] int language() const;

    ClientServices &m_services;
    OrderScreen &m_screen;
    MapScreen &m_mapScreen;
    MapController &m_map;
    SoundPlayer *m_sounds;
    QWidget *m_dialogParent;
    QLabel *m_elapsed = nullptr;
    bool m_progressFrame = false;
};

} // namespace taxi
