#pragma once

#include "core/AppConstants.h"

#include <QString>
#include <QStringList>

#include <array>

namespace taxi {

// One taxi brand's dispatch server (a slot of the dispatch table).
struct DispatchConfig {
    QString fullName;  // shown in lists, notifications and on the order button
    QString shortName; // prefix of car identifiers ("NUVO,12")
    QString host;
    int tcpPort = 0;    // message channel
    int httpPort = 0;   // address look-ups
    QString credential; // MD5 hex of the brand's pass phrase
    QString phone;      // dialled from the call screen
    QString email;      // complaint addresses, joined by ";"

    // A slot with a message channel counts as a configured dispatch.
    [[nodiscard]] bool hasMessageChannel() const { return !host.isEmpty() && tcpPort > 0; }
    [[nodiscard]] bool hasHttpChannel() const { return !host.isEmpty() && httpPort > 0; }
};

// Public web services. Base URLs end with "/"; tile templates hold {z}, {x}, {y}
// (or {q} for a quadkey) and may hold {s} (server), {key}, {id} and {code}.
struct ServiceConfig {
    QString photon;
    QString nominatim;
    QString osrmNearest;
    QString arcGis;
    QString osrmRoute;
    QString yours;
    QString ipApi; // full URL of the JSON endpoint
    QString tilesOsm;
    QString tilesHere;
    QString tilesBing;
};

// Everything a deployment may change: compiled-in values, optionally overridden by an INI file.
struct DeploymentConfig {
    std::array<DispatchConfig, app::MaxDispatches> dispatches; // slot i is dispatches[i - 1]
    double homeLatitude = 0;
    double homeLongitude = 0;
    QString probeHost; // reachability probe: any web host that accepts TCP connections
    int probePort = 80;
    // Where device positions come from: empty or "none", "default", a positioning plugin's
    // name, or "nmea:FILE" to replay a recorded NMEA log.
    QString positionSource;
    // Contact of the operator, named in the User-Agent the public services receive.
    QString contactUrl;
    ServiceConfig services;

    // "RavocabTaxi/VERSION (+CONTACT)": the one agent of every request to a public service (tiles,
    // reverse geocoding, routes, the IP position), so that the services can tell who runs the
    // application and reach them. Requests to the dispatch servers keep their own agent.
    [[nodiscard]] QString serviceUserAgent() const;
    // The agent of the built-in deployment: what a component sends until it is given one.
    [[nodiscard]] static QString defaultServiceUserAgent();

    // Slot 1..10; any other number gives an empty slot.
    [[nodiscard]] const DispatchConfig &dispatch(int slot) const;
    [[nodiscard]] int dispatchCount() const; // slots with a message channel

    [[nodiscard]] static DeploymentConfig compiledIn();
};

} // namespace taxi
