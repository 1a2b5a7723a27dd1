/*
 * Picks the map's starting centre and zoom from the city data directory at start-up.
 * Localizare.dba supplies latitude, longitude and zoom in tags 1..3. When it has no point, tags 1
 * and 2 of UltimaAdresa.dba are used instead, and the home coordinates fill any unreadable value.
 * When the device position is unknown or farther than app::HomeRadius from home, the view is set
 * to home and marked atHome, and home is written to UltimaAdresa.dba.
 */
#include "location/StartPosition.h"

#include "core/AppConstants.h"
#include "core/FixedFormats.h"
#include "core/RecordFiles.h"
#include "core/TextHelpers.h"

#include <QDir>

namespace taxi::location {

StartView ReadStartPosition(const QString &cityDataDir, double homeLat, double homeLon, double deviceLat,
                            double deviceLon)
{
    const QDir dir(cityDataDir);
    StartView view;
    const QString stored = CitireFisier(dir.filePath(QStringLiteral("Localizare.dba")));
    view.lat = FloatOrDefault(TagField(1, stored), homeLat);
    view.lon = FloatOrDefault(TagField(2, stored), homeLon);
    view.zoom = IntOrDefault(TagField(3, stored), app::StartZoom);
    // The zoom read from Localizare.dba is kept even when its point is replaced.
    if (stored.isEmpty() || TagField(1, stored).isEmpty() || TagField(2, stored).isEmpty()) {
        const QString last = CitireFisier(dir.filePath(QStringLiteral("UltimaAdresa.dba")));
        view.lat = FloatOrDefault(TagField(1, last), homeLat);
        view.lon = FloatOrDefault(TagField(2, last), homeLon);
    }
    const bool nearHome =
        IsValidPosition(deviceLat, deviceLon) && GeoDistance(deviceLat, deviceLon, homeLat, homeLon) <= app::HomeRadius;
    if (!nearHome) {
        // A background write: a failure leaves the old file and the start goes on.
        (void)SalvareFisier(dir.filePath(QStringLiteral("UltimaAdresa.dba")), u"[1]" + FormatUpTo(homeLat, 8) + u"[2]" +
                                                                                  FormatUpTo(homeLon, 8) + u"[3]" +
                                                                                  app::CityName + u"[4]");
        view.lat = homeLat;
        view.lon = homeLon;
        view.atHome = true;
    }
    return view;
}

} // namespace taxi::location
