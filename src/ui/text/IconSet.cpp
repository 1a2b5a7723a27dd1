/*
 * Maps picture names to SVG resource paths and renders them into images and pixmaps at a requested
 * logical size and device pixel ratio. One Catalogue, built on first use, holds the four name
 * lists and a single name-to-path table; the list functions return the lists by value, contains()
 * and resourcePath() read the table. image() does all rendering, and pixmap() adds a QPixmapCache
 * layer over it. CarMarkerName() turns a car state number into a marker name.
 */
#include "ui/text/IconSet.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace taxi::IconSet {

using namespace Qt::StringLiterals;

namespace {

struct Catalogue {
    QStringList toolbar{
        u"Meniu"_s,      u"Mesaj"_s,  u"Adrese"_s,  u"Micsoreaza"_s, u"Localizare"_s, u"Mareste"_s,
        u"Microfon"_s,   u"Stanga"_s, u"Dreapta"_s, u"CheckRed"_s,   u"Radio"_s,      u"Delete"_s,
        u"CheckBlack"_s, u"Ceas"_s,   u"Radar"_s,   u"Telefon"_s,
    };
    QStringList overlay{
        u"Plus"_s,      u"Tinta"_s,    u"Clepsidra"_s,  u"Client"_s,      u"UoDown"_s, u"Progress1"_s,
        u"Progress2"_s, u"TaxiIcon"_s, u"ClientIcon"_s, u"LocatieIcon"_s, u"TAXI"_s,   u"Cluster"_s,
    };
    QStringList markers{
        u"CarYellow"_s,   u"CarViolet"_s, u"CarRed"_s,      u"CarGreen"_s, u"CarBlue"_s,
        u"CarAssigned"_s, u"PinClient"_s, u"DotFavorite"_s, u"DotOther"_s,
    };
    // Operator badges of the call screen.
    QStringList operators{
        u"Telekom"_s, u"Vodafone"_s, u"Orange"_s, u"RDS"_s, u"Digi"_s, u"Special"_s,
    };
    QHash<QString, QString> paths;

    // Markers live under a separate resource folder; a name present in two lists would keep the
    // path inserted last.
    Catalogue()
    {
        for (const QString &n : std::as_const(toolbar))
            paths.insert(n, u":/icons/" + n + u".svg");
        for (const QString &n : std::as_const(overlay))
            paths.insert(n, u":/icons/" + n + u".svg");
        for (const QString &n : std::as_const(operators))
            paths.insert(n, u":/icons/" + n + u".svg");
        for (const QString &n : std::as_const(markers))
            paths.insert(n, u":/markers/" + n + u".svg");
    }
};

const Catalogue &catalogue()
{
    static const Catalogue c;
    return c;
}

} // namespace

QStringList toolbarNames()
{
    return catalogue().toolbar;
}

QStringList overlayNames()
{
    return catalogue().overlay;
}

QStringList markerNames()
{
    return catalogue().markers;
}

bool contains(const QString &name)
{
    return catalogue().paths.contains(name);
}

QString resourcePath(const QString &name)
{
    return catalogue().paths.value(name);
}

QSize defaultSize(const QString &name)
{
    const QString path = resourcePath(name);
    if (path.isEmpty())
        return {};
    // Parses the SVG anew on every call; nothing is cached here.
    const QSvgRenderer renderer(path);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QImage image(const QString &name, QSize size, qreal devicePixelRatio)
{
    const QString path = resourcePath(name);
    // A non-positive ratio could give no usable pixel count, so it is rejected up front along with
    // unknown names.
    if (path.isEmpty() || devicePixelRatio <= 0)
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // An empty request falls back to the design size, for example 48 × 48.
    if (size.isEmpty())
        size = renderer.defaultSize();
    // Logical size times ratio, rounded: 48 × 48 at ratio 1.5 gives a 72 × 72 image, later
    // reported as 48 × 48 logical.
    const QSize pixels(qRound(size.width() * devicePixelRatio), qRound(size.height() * devicePixelRatio));
    if (pixels.isEmpty())
        return {};
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing);
        // The picture is stretched over the whole image, so a size with a different aspect ratio
        // from the design distorts it.
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    img.setDevicePixelRatio(devicePixelRatio);
    return img;
}

QPixmap pixmap(const QString &name, QSize size, qreal devicePixelRatio)
{
    // The key holds name, size and ratio, so each combination is cached separately; a failed
    // render is not inserted and is tried again on the next call.
    const QString key = u"taxi-icon:" + name + u':' + QString::number(size.width()) + u'x' +
                        QString::number(size.height()) + u'@' + QString::number(devicePixelRatio);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    const QImage img = image(name, size, devicePixelRatio);
    if (img.isNull())
        return {};
    pm = QPixmap::fromImage(img);
    QPixmapCache::insert(key, pm);
    return pm;
}

QPixmap pixmap(const QString &name, int side, qreal devicePixelRatio)
{
    return pixmap(name, QSize(side, side), devicePixelRatio);
}

QString CarMarkerName(int state)
{
    // Several states share a colour; any state not listed, including 1, 0 and negatives, falls to
    // yellow.
    switch (state) {
    case 2:
    case 6:
        return QStringLiteral("CarViolet");
    case 3:
    case 7:
        return QStringLiteral("CarRed");
    case 4:
    case 5:
    case 8:
    case 9:
        return QStringLiteral("CarGreen");
    case 10:
        return QStringLiteral("CarBlue");
    default:
        return QStringLiteral("CarYellow");
    }
}

} // namespace taxi::IconSet
