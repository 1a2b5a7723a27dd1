#pragma once

#include <QString>

namespace taxi {

// What the connection core asks of the rest of the application: the order state machine,
// messages, the fleet on the map, the map provider and the information bar. Each subsystem
// implements its part; the defaults do nothing so the core runs (and is tested) on its own.
// Every call happens on the user-interface thread, inside a main-loop pass.
class ClientHooks
{
public:
    virtual ~ClientHooks() = default;

    // Orders, for a dispatch that holds the order under way (the core answers the others with
    // a withdrawal). `piece` is the whole received message.
    virtual void ProcesareRecuperare(int client, const QString &piece) { (void)client, (void)piece; }
    // A car announcement for the order under way, when no car is assigned yet.
    virtual void OnAnuntareTaxi(int client, const QString &piece) { (void)client, (void)piece; }
    virtual void UpdateStareComanda(int client, const QString &state) { (void)client, (void)state; }
    virtual void OnMesajTaxi(int client, const QString &piece) { (void)client, (void)piece; }
    virtual void OnMesajDispecerat(int client, const QString &piece) { (void)client, (void)piece; }
    virtual void OnPozitieTaxi(int client, const QString &piece) { (void)client, (void)piece; }
    virtual void OnStareComanda(int client, const QString &piece) { (void)client, (void)piece; }

    // Fleet: a new car list is in TcpCon[client].sxCarsData.
    virtual void CalculMasiniDisponibile(int client) { (void)client; }
    // Connections were suspended: hide the car markers and empty the car counter.
    virtual void OnConnectionsSuspended() {}

    // Map provider: apply DefaultMap and the keys; show or hide the provider row of the settings.
    virtual void SchimbaMap() {}
    virtual void SetMapProviderRowVisible(bool visible) { (void)visible; }
    // Internet verdict changed the map between online and cache-only.
    virtual void SetMapOnline(bool online) { (void)online; }

    // HTTP results of a dispatch's request channel.
    virtual void OnHttpRequestReceive(int client, const QString &results) { (void)client, (void)results; }

    // Main-loop duties owned by other subsystems.
    virtual void VerificaProgramare() {}
    virtual void AnimateOrder() {}                // progress picture and elapsed time
    virtual void ShowCountdown() {}               // countdown in the tips strip
    virtual void OnRefuseWindowClosed() {}        // the order button becomes the cancel button
    virtual void OnInternetRestored() {}          // re-check the location
    [[nodiscard]] virtual bool IsMapScreenShowing() const { return true; }
    [[nodiscard]] virtual bool HasCountdown() const { return false; }

    // Information bar; empty text clears it.
    virtual void ArataInfo(const QString &text) { (void)text; }
};

} // namespace taxi
