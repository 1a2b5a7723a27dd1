#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

// The pictures of the window, drawn as SVG and built in as resources: the tool-bar set,
// the map-overlay set and the map markers. Each is rendered on request at the size and
// device pixel ratio asked for, so it stays sharp on any screen.
namespace taxi::IconSet {

// Tool-bar and button pictures, in the order the window holds them.
[[nodiscard]] QStringList toolbarNames();
// Map-overlay pictures (crosshair, progress strip, car-action button, clusters).
[[nodiscard]] QStringList overlayNames();
// Map markers: cars by state colour, the assigned car, the pickup point, saved addresses.
[[nodiscard]] QStringList markerNames();

[[nodiscard]] bool contains(const QString &name);
// The Qt resource path of picture `name`; empty for an unknown name.
[[nodiscard]] QString resourcePath(const QString &name);
// The picture's design size in pixels (48 × 48 for most, 16 × 16 for address dots,
// 250 × 30 for the progress frames); an empty size for an unknown name.
[[nodiscard]] QSize defaultSize(const QString &name);

// `name` rendered to fill `size` (its design size when empty) at `devicePixelRatio`: the
// pixmap holds size × ratio pixels and reports the ratio. Null for an unknown name.
[[nodiscard]] QImage image(const QString &name, QSize size = {}, qreal devicePixelRatio = 1.0);
[[nodiscard]] QPixmap pixmap(const QString &name, QSize size = {}, qreal devicePixelRatio = 1.0);
[[nodiscard]] QPixmap pixmap(const QString &name, int side, qreal devicePixelRatio = 1.0);

// The car marker for a car state: yellow for 1 and any state not listed, violet for 2 and
// 6, red for 3 and 7, green for 4, 5, 8 and 9, blue for 10.
[[nodiscard]] QString CarMarkerName(int state);

inline const QString AssignedCarMarker = QStringLiteral("CarAssigned");
inline const QString PickupMarker = QStringLiteral("PinClient");
inline const QString FavoriteAddressMarker = QStringLiteral("DotFavorite");
inline const QString OtherAddressMarker = QStringLiteral("DotOther");

} // namespace taxi::IconSet
