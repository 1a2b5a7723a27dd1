/*
 * Shows a tapped car's title, a "select all favourites" box and four buttons in a white rounded
 * panel, and turns each click into a signal. The signal carries the car's data string and mode
 * taken from the stored callout. fill copies the callout into m_content, and the button lambdas
 * read m_content only when clicked, so fill must run before the panel opens. toggle slides the
 * panel up from just below the parent's bottom edge over the overlay time. close hides it and
 * parks it at that edge again, ready for the next slide.
 */
#include "ui/screens/map/CarCallout.h"

#include "mapview/FontScale.h"
#include "ui/frame/Dialogs.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace taxi {

namespace {

// Widest the panel gets; place narrows it to the parent's width minus 20 on small screens.
constexpr int Width = 350;
// Fixed height; toggle uses it to work out where the panel comes to rest above the bottom edge.
constexpr int Height = 330;

} // namespace

CarCalloutPanel::CarCalloutPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("CalloutInfo"));
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#CalloutInfo{background:#FFFFFF;border:1px solid #9E9E9E;border-radius:10px;}"
                                 "#CalloutInfo QPushButton{min-height:40px;border:1px solid #BDBDBD;"
                                 "border-radius:6px;background:#FFC400;font-weight:bold;}"
                                 "#CalloutInfo QPushButton:pressed{background:#E0A800;}"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    layout->setSpacing(10);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("LabelName"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setStyleSheet(QStringLiteral("font-weight:bold;"));
    m_title->setFont(map::DesignFont(font(), 18));
    layout->addWidget(m_title);
    // Each call appends a named button to the layout, so the order of the calls below sets the
    // order of the buttons from top to bottom.
    auto button = [this, layout](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
        return b;
    };
    // Added before the buttons, so the box sits between the title and the route button.
    m_allFavorites = new QCheckBox(this);
    m_allFavorites->setObjectName(QStringLiteral("CheckAllFavorite"));
    layout->addWidget(m_allFavorites);
    m_route = button("ButonRuta");
    m_select = button("ButonSelect");
    m_favorite = button("ButonAddDelFavorite");
    m_blocked = button("ButonAddDelBlocate");

    // The lambdas read m_content when clicked, so they always carry what the last fill stored.
    connect(m_route, &QPushButton::clicked, this, [this] { Q_EMIT routeRequested(m_content.data); });
    connect(m_select, &QPushButton::clicked, this,
            [this] { Q_EMIT selectRequested(m_content.data, m_content.selectMode); });
    connect(m_favorite, &QPushButton::clicked, this,
            [this] { Q_EMIT favoriteRequested(m_content.data, m_content.favoriteMode, m_allFavorites->isChecked()); });
    connect(m_blocked, &QPushButton::clicked, this,
            [this] { Q_EMIT blockedRequested(m_content.data, m_content.blockedMode); });
    // Starts hidden, so isOpen is false until the first toggle.
    hide();
}

void CarCalloutPanel::fill(const fleet::CarCallout &callout)
{
    m_content = callout;
    m_title->setText(callout.title);
    m_route->setText(callout.routeCaption);
    m_select->setText(callout.selectCaption);
    m_favorite->setText(callout.favoriteCaption);
    m_blocked->setText(callout.blockedCaption);
    // Screen readers get the current captions; this must follow the setText calls above.
    for (QPushButton *b : {m_route, m_select, m_favorite, m_blocked})
        b->setAccessibleName(b->text());
    m_allFavorites->setText(callout.checkCaption);
    m_allFavorites->setChecked(false); // always unticked on opening
    m_allFavorites->setVisible(callout.checkVisible);
}

bool CarCalloutPanel::allFavoritesTicked() const
{
    // isVisible is false when either the box or the panel is hidden, so this must be read before
    // close; a box hidden by checkVisible never counts as ticked.
    return m_allFavorites->isVisible() && m_allFavorites->isChecked();
}

// Centres the panel horizontally at height `y`; on a 300 px wide parent the width is 280 and x is
// 150 - 140 = 10.
void CarCalloutPanel::place(int y)
{
    const QWidget *screen = parentWidget();
    const int width = std::min(Width, screen->width() - 20);
    setGeometry(screen->width() / 2 - width / 2, y, width, Height);
}

void CarCalloutPanel::toggle()
{
    if (isOpen()) {
        close();
        return;
    }
    const QWidget *screen = parentWidget();
    // Starts just below the bottom edge so that the slide comes up from off-screen.
    place(screen->height());
    show();
    raise();
    // Rests with its bottom on the parent's bottom edge, e.g. y 470 on an 800 px parent; a parent
    // shorter than Height pins it at 0.
    AnimateProperty(this, "pos", QPoint(x(), std::max(0, screen->height() - Height)), m_times.overlay);
}

void CarCalloutPanel::close()
{
    hide();
    // Parked at the bottom edge so that the next toggle slides in from the same place.
    if (parentWidget())
        place(parentWidget()->height());
}

void CarCalloutPanel::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    // The title keeps its 18-unit design size whenever the widget's or the application's font
    // changes.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        m_title->setFont(map::DesignFont(font(), 18));
}

} // namespace taxi
