/*
 * Builds the map screen: a map widget filling the whole area with overlays laid over it at
 * absolute positions. The overlays are the crosshair, the bottom block, an information box sliding
 * in from the top, a tips strip resting on the block, a progress strip and an optional corner
 * chip. layOut places everything for a scale factor; resizeEvent reruns it with the last scale,
 * and font changes refit any box that is showing. childEvent puts the screen's event filter on
 * every child widget. Any move, resize, show or hide of a child then rebuilds the list of map
 * areas the overlays hide and hands it to the map's view.
 */
#include "ui/screens/map/MapScreen.h"

#include "mapview/Contrast.h"
#include "mapview/FontScale.h"
#include "ui/frame/Accessibility.h"
#include "ui/frame/Dialogs.h"
#include "ui/map/MapWidget.h"
#include "ui/text/IconSet.h"

#include <QChildEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace taxi {

namespace {

// The picture is rendered at 48 px with a device ratio of 2.0, so it stays sharp when layOut
// shrinks or grows the button.
QToolButton *iconButton(QWidget *parent, const QString &name, const QString &icon)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(QIcon(IconSet::pixmap(icon, 48, 2.0)));
    button->setProperty(access::PictureProperty, icon); // named by the word for its picture
    button->setCursor(Qt::PointingHandCursor);
    // A plate of its own, so that no car or label on the map behind it hides the picture.
    button->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,235);border:1px solid #7A7A7A;"
                                         "border-radius:10px;}QToolButton:pressed{background:#D8D8D8;}"));
    return button;
}

// WA_StyledBackground makes a plain QWidget paint the background its style sheet sets.
QWidget *filledRect(QWidget *parent, const QString &name)
{
    auto *rect = new QWidget(parent);
    rect->setObjectName(name);
    rect->setAttribute(Qt::WA_StyledBackground);
    return rect;
}

// Design sizes (pixels for the 9 pt desktop font) of the texts on the map screen.
constexpr double InfoTextPixels = 15;
// Tips use a smaller design size than the bold information text.
constexpr double TipsTextPixels = 14;

// The information box: black text on a white plate that fades a little over the map, never so
// far that car labels or streets behind it show through the text.
const QColor InfoText(Qt::black);
const QColor InfoPlate(Qt::white);
// The lowest opacity the plate fades to; below what the text needs over a dark map it stops.
constexpr double InfoFadeOpacity = 0.92;

} // namespace

// Emitted in the destructor body, which runs before QWidget deletes the children, so watchers can
// still reach the map.
MapScreen::~MapScreen()
{
    Q_EMIT closing();
}

MapScreen::MapScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabHarta"));
    // Created first, so the map is the bottom sibling and every overlay created later draws above
    // it.
    m_map = new map::MapWidget(nullptr, this);
    m_map->setObjectName(QStringLiteral("Harta"));

    m_crosshair = new QLabel(this);
    m_crosshair->setObjectName(QStringLiteral("TintaHarta"));
    // Clicks go through the crosshair to the map beneath it.
    m_crosshair->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_crosshair->setAlignment(Qt::AlignCenter);

    m_block = new QWidget(this);
    m_block->setObjectName(QStringLiteral("ButtonsLayout"));
    m_order = new QPushButton(m_block);
    m_order->setObjectName(QStringLiteral("RButon1"));
    m_order->setCursor(Qt::PointingHandCursor);
    m_order->setStyleSheet(QStringLiteral("#RButon1{background:#FFC400;border:1px solid #8A6A00;border-radius:8px;}"
                                          "#RButon1:pressed{background:#E0A800;}"));
    m_orderCaption = new QLabel(m_order);
    m_orderCaption->setObjectName(QStringLiteral("CButon1"));
    m_orderCaption->setAlignment(Qt::AlignCenter);
    // The caption covers the whole button, so clicks must pass through to the button.
    m_orderCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_orderCaption->setStyleSheet(QStringLiteral("color:#000000;font-weight:bold;"));
    m_toolRow = new QWidget(m_block);
    m_toolRow->setObjectName(QStringLiteral("ToolButtonsLayout"));
    m_zoomOut = iconButton(m_toolRow, QStringLiteral("RTButon4"), QStringLiteral("Micsoreaza"));
    m_locate = iconButton(m_toolRow, QStringLiteral("RTbuton5"), QStringLiteral("Localizare"));
    m_zoomIn = iconButton(m_toolRow, QStringLiteral("RTButon6"), QStringLiteral("Mareste"));
    // The window decides whether a zoom button acts (agreement, internet).
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { Q_EMIT zoomRequested(-1); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { Q_EMIT zoomRequested(+1); });
    connect(m_locate, &QToolButton::clicked, this, &MapScreen::locateRequested);

    m_info = new QWidget(this);
    m_info->setObjectName(QStringLiteral("LayoutInfo"));
    m_infoRect = filledRect(m_info, QStringLiteral("RInfo"));
    m_infoRect->setStyleSheet(QStringLiteral("#RInfo{background:#FFFFFF;border:1px solid #808080;border-radius:8px;}"));
    // The opacity effect sits on the plate only; the label is a sibling of the plate, so the text
    // stays fully opaque while the plate fades.
    m_infoRect->setGraphicsEffect(new QGraphicsOpacityEffect(m_infoRect));
    m_infoLabel = new QLabel(m_info);
    m_infoLabel->setObjectName(QStringLiteral("LInfo"));
    m_infoLabel->setWordWrap(true);
    m_infoLabel->setAlignment(Qt::AlignCenter);
    m_infoLabel->setStyleSheet(QStringLiteral("color:#000000;"));
    // This filter turns a mouse release anywhere on the box into infoClicked.
    m_info->installEventFilter(this);
    m_info->setCursor(Qt::PointingHandCursor);
    m_info->hide();

    m_tips = new QWidget(this);
    m_tips->setObjectName(QStringLiteral("LayoutTips"));
    m_tipsRect = filledRect(m_tips, QStringLiteral("Rtips"));
    m_tipsLabel = new QLabel(m_tips);
    m_tipsLabel->setObjectName(QStringLiteral("LTips"));
    m_tipsLabel->setWordWrap(true);
    m_tipsLabel->setAlignment(Qt::AlignCenter);
    m_tipsRect->setStyleSheet(QStringLiteral("#Rtips{background:#000000;border:1px solid #000000;border-radius:6px;}"));
    m_tipsLabel->setStyleSheet(QStringLiteral("color:#FFFFFF;"));
    // The strip never takes clicks, so taps on it reach the map.
    m_tips->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tips->hide();

    m_progress = new QWidget(this);
    m_progress->setObjectName(QStringLiteral("Progressbar"));
    m_progressLabel = new QLabel(m_progress);
    m_progressLabel->setObjectName(QStringLiteral("CProgressbar"));
    m_progressLabel->setAlignment(Qt::AlignCenter);
    m_progress->hide();
    applyFonts();
}

void MapScreen::applyFonts()
{
    QFont info = map::DesignFont(font(), InfoTextPixels);
    info.setBold(true);
    m_infoLabel->setFont(info);
    m_tipsLabel->setFont(map::DesignFont(font(), TipsTextPixels));
}

double MapScreen::infoPlateOpacity() const
{
    // The fade floor is 0.92, raised to whatever the contrast check needs for the current font; a
    // required 0.95 gives 0.95, and a required 0.5 still gives 0.92.
    return std::max(InfoFadeOpacity,
                    map::MinimumPlateOpacity(InfoText, InfoPlate, map::RequiredContrast(m_infoLabel->font())));
}

void MapScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange && event->type() != QEvent::ApplicationFontChange)
        return;
    applyFonts();
    // Shown boxes are measured again at the new size.
    if (!m_info->isHidden())
        fitInfo();
    if (!m_tips->isHidden()) {
        fitTips();
        placeTips(false);
    }
}

void MapScreen::setCrosshairImage(const QString &name)
{
    // Names that are unchanged or missing from the icon set are ignored, and the current picture
    // stays.
    if (name == m_crosshairImage || !IconSet::contains(name))
        return;
    m_crosshairImage = name;
    const int cell = m_crosshair->width();
    // Before the first layOut the label has no width; layOut draws the picture once the cell size
    // is known.
    if (cell > 0)
        m_crosshair->setPixmap(IconSet::pixmap(name, cell, devicePixelRatioF()));
}

int MapScreen::blockTop() const
{
    // A hidden block sits just below the bottom edge, so its top is the screen height.
    return m_blockShown ? height() - m_block->height() : height();
}

void MapScreen::layOut(double s)
{
    m_scale = s;
    m_map->setGeometry(rect());
    const int w = width();
    // Square cell for the crosshair and tool buttons: 48 px at scale 1, 72 px at scale 1.5.
    const int cell = int(48 * s);

    const QPixmap target = IconSet::pixmap(m_crosshairImage, cell, devicePixelRatioF());
    m_crosshair->setPixmap(target);
    m_crosshair->setGeometry(w / 2 - cell / 2, height() / 2 - cell / 2, cell, cell);

    const int blockHeight = int(105 * s);
    // The block keeps its shown or hidden position: at height 800 and scale 1 it spans 695 to 800
    // when shown, and starts at 800 when hidden.
    m_block->setGeometry(0, blockTop() == height() ? height() : height() - blockHeight, w, blockHeight);
    const int rowHeight = int(50 * s);
    // The tool row fills the lower 50*s of the block; the order button sits at the top, 2 px down.
    m_toolRow->setGeometry(0, blockHeight - rowHeight, w, rowHeight);
    m_zoomOut->setGeometry(2, 2, cell, cell);
    // Centred: at width 400 and scale 1 it spans 175 to 223.
    m_locate->setGeometry(int(w / 2.0 - 24 * s - 1), 2, cell, cell);
    m_zoomIn->setGeometry(int(w - 48 * s - 2), 2, cell, cell);
    for (QToolButton *b : {m_zoomOut, m_locate, m_zoomIn})
        b->setIconSize(QSize(cell - 8, cell - 8));
    // 300*s wide and centred: at width 400 and scale 1 it starts at x 50.
    m_order->setGeometry(int(w / 2.0 - 150 * s), 2, int(300 * s), int(50 * s));
    m_orderCaption->setGeometry(m_order->rect());

    // Shown boxes are measured again for the new width.
    if (!m_info->isHidden()) {
        fitInfo();
        // Only centred again; the current y is kept because the box may still be sliding.
        m_info->move(w / 2 - m_info->width() / 2, m_info->y());
    }
    if (!m_tips->isHidden()) {
        fitTips();
        placeTips(false);
    }
    // Recomputed so the strip follows the new block height and width.
    if (m_progress->isVisible())
        ShowProgressBar();
    placeCornerChip();
    // Runs last, once every overlay has its final geometry.
    updateCoveredAreas();
}

void MapScreen::setCornerChip(QWidget *chip)
{
    m_cornerChip = chip;
    placeCornerChip();
}

void MapScreen::placeCornerChip()
{
    if (!m_cornerChip)
        return;
    // Where the information box comes to rest (it may still be sliding in).
    const int top = m_info->isHidden() ? 10 : 5 + m_info->height() + 6;
    m_cornerChip->move(10, top);
    // Raised so that no overlay added later covers the chip.
    m_cornerChip->raise();
}

void MapScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The size changed but the scale did not, so the last scale is reused.
    layOut(m_scale);
}

int MapScreen::CalcHeight(const QString &text, const QFont &font, int width, int defaultHeight, int maxHeight)
{
    // Blank or whitespace-only text takes the default height without being measured.
    if (text.trimmed().isEmpty())
        return defaultHeight;
    const QFontMetrics metrics(font);
    // Clamped to at least 1 so that a tiny window never gives an empty measuring rectangle.
    const QRect box = metrics.boundingRect(QRect(0, 0, std::max(1, width), std::max(1, maxHeight)),
                                           int(Qt::TextWordWrap | Qt::AlignCenter), text);
    // Text taller than maxHeight is cut to maxHeight.
    return std::min(box.height(), maxHeight);
}

void MapScreen::ArataInfo(const QString &text, bool fadeBackground)
{
    // Blank text hides the box, clears what screen readers hear and moves the corner chip back up.
    if (text.trimmed().isEmpty()) {
        m_infoLabel->clear();
        access::SetLiveText(m_infoLabel, QString());
        m_info->hide();
        placeCornerChip();
        return;
    }
    // Hidden and moved above the top edge first, so every new text slides in from off-screen, even
    // if the box was already showing.
    m_info->hide();
    m_infoLabel->setText(text);
    access::SetLiveText(m_infoLabel, text);
    fitInfo();
    m_info->move(m_info->x(), -m_info->height());

    // The plate fades no further than the text needs to stay readable over any map.
    auto *effect = static_cast<QGraphicsOpacityEffect *>(m_infoRect->graphicsEffect());
    const double faded = infoPlateOpacity();
    // Without a fade the plate jumps straight to its floor; with one it starts opaque and fades
    // over infoFade.
    if (!fadeBackground) {
        effect->setOpacity(faded);
    } else {
        effect->setOpacity(1.0);
        AnimateProperty(effect, "opacity", faded, m_times.infoFade);
    }
    m_info->show();
    m_info->raise();
    placeCornerChip();
    AnimateProperty(m_info, "pos", QPoint(m_info->x(), 5), m_times.overlay);
}

void MapScreen::fitInfo()
{
    // Box width is the screen width minus 20, at most 440*s, with 10 px of label margin on each
    // side; at width 400 and scale 1 the box is 380 and the label 360.
    const int boxWidth = std::min(width() - 20, int(440 * m_scale));
    const int labelWidth = boxWidth - 20;
    // Text is capped at the window height; blank text counts as 70, giving a 120 px box.
    const int textHeight = CalcHeight(m_infoLabel->text(), m_infoLabel->font(), labelWidth, 70, window()->height());
    const int boxHeight = textHeight + 50;
    m_info->setGeometry(width() / 2 - boxWidth / 2, m_info->y(), boxWidth, boxHeight);
    m_infoRect->setGeometry(m_info->rect());
    m_infoLabel->setGeometry(10, 0, labelWidth, boxHeight);
}

QString MapScreen::infoText() const
{
    return m_infoLabel->text();
}

bool MapScreen::infoShown() const
{
    return !m_info->isHidden();
}

void MapScreen::ArataTips(const QString &text, TipsStyle style)
{
    if (text.trimmed().isEmpty()) {
        m_tipsLabel->clear();
        access::SetLiveText(m_tipsLabel, QString());
        m_tips->hide();
        return;
    }
    // Each style sets the plate and text colours together; Unchanged keeps whatever the last call
    // set.
    switch (style) {
    case TipsStyle::Black:
        m_tipsRect->setStyleSheet(
            QStringLiteral("#Rtips{background:#000000;border:1px solid #000000;border-radius:6px;}"));
        m_tipsLabel->setStyleSheet(QStringLiteral("color:#FFFFFF;"));
        break;
    case TipsStyle::Orange:
        m_tipsRect->setStyleSheet(
            QStringLiteral("#Rtips{background:#FFA500;border:1px solid #FFA500;border-radius:6px;}"));
        m_tipsLabel->setStyleSheet(QStringLiteral("color:#000000;"));
        break;
    case TipsStyle::Green:
        m_tipsRect->setStyleSheet(
            QStringLiteral("#Rtips{background:#00FF00;border:1px solid #00FF00;border-radius:6px;}"));
        m_tipsLabel->setStyleSheet(QStringLiteral("color:#000000;"));
        break;
    case TipsStyle::Unchanged:
        break;
    }
    m_tipsLabel->setText(text);
    access::SetLiveText(m_tipsLabel, text);
    fitTips();
    // Not raised: the panels other screens open over the map (filters, a car's callout, the
    // radar) stay above the strip.
    m_tips->show();
    // Animated into place on top of the bottom block.
    placeTips(true);
}

void MapScreen::fitTips()
{
    const int boxWidth = std::min(width() - 20, int(440 * m_scale));
    // 8 px side margins; height is the text height plus 10, so blank text would give 40.
    const int h = CalcHeight(m_tipsLabel->text(), m_tipsLabel->font(), boxWidth - 16, 30, window()->height()) + 10;
    m_tips->resize(boxWidth, h);
    m_tipsRect->setGeometry(m_tips->rect());
    m_tipsLabel->setGeometry(8, 0, boxWidth - 16, h);
}

void MapScreen::placeTips(bool animate)
{
    // Centred, with the strip's bottom on the block's top, or on the screen's bottom edge when the
    // block is hidden.
    const QPoint target(width() / 2 - m_tips->width() / 2, blockTop() - m_tips->height());
    if (animate)
        AnimateProperty(m_tips, "pos", target, m_times.overlay);
    else
        m_tips->move(target);
}

void MapScreen::ShowButtonsLayer(bool show)
{
    // Must be set before placeTips below, which reads blockTop.
    m_blockShown = show;
    AnimateProperty(m_block, "pos", QPoint(0, show ? height() - m_block->height() : height()), m_times.overlay);
    if (m_info->isVisible())
        AnimateProperty(m_info, "pos", QPoint(m_info->x(), show ? 5 : -m_info->height()), m_times.overlay);
    if (m_tips->isVisible())
        placeTips(true);
}

void MapScreen::ShowProgressBar()
{
    const int w = int(250 * m_scale);
    const int top = height() - m_block->height();
    // A 30 px strip whose bottom sits 30 px above the block's top; at height 800 with a 105 px
    // block it starts at y 635.
    m_progress->setGeometry(width() / 2 - w / 2, top - 30 - 30, w, 30);
    m_progressLabel->setGeometry(m_progress->rect());
    m_progressLabel->setPixmap(IconSet::pixmap(QStringLiteral("Progress1"), QSize(w, 30), devicePixelRatioF()));
    m_progress->setProperty("frame", 0);
    m_progress->show();
    m_progress->raise();
}

void MapScreen::HideProgressBar()
{
    m_progressLabel->clear();
    m_progress->setGeometry(m_progress->x(), 0, m_progress->width(), 0);
    m_progress->hide();
}

bool MapScreen::eventFilter(QObject *watched, QEvent *event)
{
    // A release on the information box is consumed; nothing else sees it.
    if (watched == m_info && event->type() == QEvent::MouseButtonRelease) {
        Q_EMIT infoClicked();
        return true;
    }
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Any change of a watched child's geometry or visibility rebuilds the covered areas.
        updateCoveredAreas();
        break;
    default:
        break;
    }
    // Every other event passes through untouched.
    return QWidget::eventFilter(watched, event);
}

void MapScreen::childEvent(QChildEvent *event)
{
    // Children that are not widgets are not watched.
    QWidget::childEvent(event);
    // Every control laid over the map (including those other screens' controllers add) is
    // watched for where it covers the map; so is the crosshair, which keeps car labels off the
    // point being chosen.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
}

void MapScreen::updateCoveredAreas()
{
    // Child events can arrive while the constructor is still creating children, before the map or
    // block exists.
    if (!m_map || !m_block)
        return;
    std::vector<QRect> covered;
    // Areas are clipped to the map and given relative to its top-left corner.
    const QRect view = m_map->geometry();
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        // Only explicitly hidden children are skipped.
        if (!w || w == m_map || w->isHidden())
            continue;
        if (w == m_block) {
            // The block itself is see-through: only its buttons cover the map.
            for (QWidget *b : {static_cast<QWidget *>(m_order), static_cast<QWidget *>(m_zoomOut),
                               static_cast<QWidget *>(m_locate), static_cast<QWidget *>(m_zoomIn)}) {
                // isVisibleTo also covers buttons hidden through an ancestor, such as the tool
                // row.
                const QRect area = QRect(b->mapTo(this, QPoint(0, 0)), b->size()).intersected(view);
                if (b->isVisibleTo(this) && !area.isEmpty())
                    covered.push_back(area.translated(-view.topLeft()));
            }
            continue;
        }
        // Every other shown child, including the crosshair and panels from other screens, covers
        // its whole rectangle.
        if (const QRect area = w->geometry().intersected(view); !area.isEmpty())
            covered.push_back(area.translated(-view.topLeft()));
    }
    // The whole list is replaced on every call, not merged with the previous one.
    m_map->View().SetCoveredAreas(std::move(covered));
}

QRect MapScreen::crosshairRect() const
{
    if (m_crosshair->isHidden())
        return {};
    // Mapped through the map widget, which layOut places at the screen's origin, so the result
    // matches the crosshair's own position.
    return QRect(m_map->mapFrom(this, m_crosshair->pos()), m_crosshair->size());
}

} // namespace taxi
