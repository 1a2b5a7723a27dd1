#include "ui/frame/ToolBar.h"

#include "mapview/FontScale.h"
#include "ui/frame/Accessibility.h"
#include "ui/text/IconSet.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QTransform>

#include <algorithm>

namespace taxi {

namespace {

constexpr int RadarStepMs = 1000;
constexpr int RadarSteps = 30; // one turn in 30 s

} // namespace

ToolBar::ToolBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LayoutToolBar"));
    setAttribute(Qt::WA_StyledBackground);
    // Flat tool-bar buttons: no frame or fill of their own, a light shade while pressed.
    setStyleSheet(QStringLiteral("#LayoutToolBar{background:#FFC400;}"
                                 "#LayoutToolBar QToolButton{border:none;background:transparent;}"
                                 "#LayoutToolBar QToolButton:pressed{background:rgba(0,0,0,0.12);"
                                 "border-radius:6px;}"));
    for (int i = 0; i < 3; ++i) {
        m_cells[i] = new QWidget(this);
        m_cells[i]->setObjectName(QStringLiteral("LTButon") + QString::number(i + 1));
        m_buttons[i] = new QToolButton(m_cells[i]);
        m_buttons[i]->setObjectName(QStringLiteral("RTButon") + QString::number(i + 1));
        m_buttons[i]->setAutoRaise(true);
        m_buttons[i]->setCursor(Qt::PointingHandCursor);
        // Reached by Tab; a click leaves the focus where it was (on the map, say).
        m_buttons[i]->setFocusPolicy(Qt::TabFocus);
    }
    m_radar = new QLabel(m_cells[1]);
    m_radar->setObjectName(QStringLiteral("RTRadar"));
    m_radar->setAlignment(Qt::AlignCenter);
    m_radar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_radar->installEventFilter(this);
    m_carCount = new QLabel(m_cells[1]);
    m_carCount->setObjectName(QStringLiteral("Numartaxi"));
    m_carCount->setAlignment(Qt::AlignCenter);
    m_carCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_carCount->hide(); // until a car list shows cars
    // The count sits in the radar's centre: a small badge keeps it legible over the picture
    // (black on white at 0.85 over anything: at least 14.8:1).
    m_carCount->setStyleSheet(QStringLiteral("QLabel{color:#000000;font-weight:bold;"
                                             "background:rgba(255,255,255,0.85);border-radius:7px;}"));
    m_buttons[1]->raise();
    // The centre button shows the turning radar picture drawn under it.
    m_buttons[1]->setProperty(access::PictureProperty, QStringLiteral("Radar"));
    setLanguage(0);
    connect(m_buttons[0], &QToolButton::clicked, this, &ToolBar::leftClicked);
    connect(m_buttons[1], &QToolButton::clicked, this, &ToolBar::centreClicked);
    connect(m_buttons[2], &QToolButton::clicked, this, &ToolBar::rightClicked);

    // The radar picture turns once every 30 s, in 12° steps (one a second, like a clock's hand):
    // each step repaints the bar's centre (about half a millisecond of an idle app's time).
    m_radarTimer = new QTimer(this);
    m_radarTimer->setInterval(RadarStepMs);
    connect(m_radarTimer, &QTimer::timeout, this, &ToolBar::turnRadar);
}

void ToolBar::setButtonImage(int cell, const QString &name)
{
    QToolButton *button = m_buttons[qBound(0, cell, 2)];
    button->setProperty(access::PictureProperty, name);
    button->setIcon(name.isEmpty() ? QIcon() : QIcon(IconSet::pixmap(name, 48, 2.0)));
    // The name follows the picture.
    button->setAccessibleName(access::PictureActionName(name, m_language));
}

QString ToolBar::buttonImage(int cell) const
{
    return m_buttons[qBound(0, cell, 2)]->property(access::PictureProperty).toString();
}

void ToolBar::setCellVisible(int cell, bool visible)
{
    m_cells[qBound(0, cell, 2)]->setVisible(visible);
}

void ToolBar::setButtonAccessibleName(int cell, const QString &name)
{
    m_buttons[qBound(0, cell, 2)]->setAccessibleName(name);
}

void ToolBar::setLanguage(int language)
{
    m_language = language;
    for (QToolButton *button : m_buttons)
        button->setAccessibleName(
            access::PictureActionName(button->property(access::PictureProperty).toString(), language));
    m_carCount->setAccessibleName(access::ReadoutName(m_carCount->objectName(), language));
}

void ToolBar::showCarCount(int count)
{
    m_carCount->setText(count > 0 ? QString::number(count) : QString());
    access::SetLiveText(m_carCount, m_carCount->text());
    m_carCount->setVisible(count > 0);
}

int ToolBar::layOut(int width, double s)
{
    const int barHeight = int(50 * s);
    const int cell = int(48 * s);
    resize(width, barHeight);
    m_cells[0]->setGeometry(2, 2, cell, cell);
    m_cells[1]->setGeometry(int(width / 2.0 - 24 * s), 2, cell, cell);
    m_cells[2]->setGeometry(width - cell, 2, cell, cell);
    for (QToolButton *button : m_buttons) {
        button->setGeometry(0, 0, cell, cell);
        button->setIconSize(QSize(cell - 8, cell - 8));
    }
    m_radar->setGeometry(4, 4, cell - 8, cell - 8);
    placeCarCount();
    return barHeight;
}

void ToolBar::placeCarCount()
{
    // 11 px at the usual desktop font, growing with the passenger's font; the badge fits it.
    QFont font = map::DesignFont(this->font(), 11);
    font.setBold(true);
    m_carCount->setFont(font);
    const QFontMetrics metrics(font);
    const int w = std::max(36, metrics.horizontalAdvance(QStringLiteral("9999")) + 8);
    const int h = std::max(15, metrics.height());
    const int cell = m_cells[1]->height();
    m_carCount->setGeometry(cell / 2 - w / 2, cell - h, w, h);
}

void ToolBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        placeCarCount();
}

void ToolBar::startRadar()
{
    if (!m_radarClock.isValid())
        m_radarClock.start();
    if (m_radar->isVisible()) {
        m_radarTimer->start();
        turnRadar(); // the picture shows at once, not a step later
    }
}

bool ToolBar::radarTurning() const
{
    return m_radarTimer->isActive();
}

bool ToolBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_radar && m_radarClock.isValid()) {
        // A hidden picture (another screen, a hidden bar or window) costs no wake-ups.
        if (event->type() == QEvent::Show) {
            m_radarTimer->start();
            turnRadar();
        } else if (event->type() == QEvent::Hide) {
            m_radarTimer->stop();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ToolBar::mousePressEvent(QMouseEvent *event)
{
    Q_EMIT pressed();
    QWidget::mousePressEvent(event);
}

void ToolBar::turnRadar()
{
    // Tenths of a degree, from the time since the start: one turn in 30 s.
    const qint64 step = m_radarClock.isValid() ? m_radarClock.elapsed() / RadarStepMs % RadarSteps : 0;
    m_radarAngle = int(step * 3600 / RadarSteps);
    if (!m_radar->isVisible()) {
        m_radarTimer->stop();
        return;
    }
    const int side = m_radar->height();
    const qreal ratio = devicePixelRatioF();
    if (m_radarFrameSize != m_radar->size() || m_radarFrameRatio != ratio) {
        // All steps at once: rotating is the costly part, and a step should only blit.
        m_radarFrames.clear();
        m_radarFrames.reserve(RadarSteps);
        const QPixmap base = IconSet::pixmap(QStringLiteral("Radar"), side, ratio);
        for (int i = 0; i < RadarSteps; ++i) {
            const QPixmap turned =
                base.transformed(QTransform().rotate(360.0 * i / RadarSteps), Qt::SmoothTransformation);
            const QRect middle((turned.width() - base.width()) / 2, (turned.height() - base.height()) / 2, base.width(),
                               base.height());
            QPixmap cut = turned.copy(middle);
            cut.setDevicePixelRatio(ratio);
            m_radarFrames.push_back(std::move(cut));
        }
        m_radarFrameSize = m_radar->size();
        m_radarFrameRatio = ratio;
    }
    m_radar->setPixmap(m_radarFrames[size_t(step)]);
}

} // namespace taxi
