/*
 * Builds and drives a two-page callout that lives as a child of the map screen. The constructor
 * creates every widget once: page 1 holds four buttons and a call-sign search row, page 2 a
 * tickable list with a note and an action button, and a close button sits under both; each press
 * is only re-emitted as a signal. showList fills page 2 and swaps it in, entries reads the ticks
 * back, and showPage1 swaps back and empties the list, so entries must be read before showPage1.
 * open parks the callout just below the parent's bottom edge and animates it upward; close hides
 * it and parks it there again.
 */
#include "ui/screens/filter/FilterCallout.h"
#include "ui/frame/ShownEntries.h"

#include "ui/frame/Dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace taxi {

namespace {

// Largest callout size in pixels; place shrinks it to fit a smaller parent.
constexpr int Width = 350;
constexpr int Height = 400;

} // namespace

FilterCallout::FilterCallout(QWidget *parent)
    : QFrame(parent)
{
    // The object name scopes every rule in the style sheet below to this frame and its
    // descendants, so buttons elsewhere keep their own look.
    setObjectName(QStringLiteral("CalloutFiltru"));
    // Without WA_StyledBackground a QFrame subclass would not paint the style sheet's background
    // and rounded border.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#CalloutFiltru{background:#FFFFFF;border:1px solid #9E9E9E;border-radius:10px;}"
                                 "#CalloutFiltru QPushButton{min-height:36px;border:1px solid #BDBDBD;"
                                 "border-radius:6px;background:#FFC400;font-weight:bold;}"
                                 "#CalloutFiltru QPushButton:pressed{background:#E0A800;}"
                                 "#CalloutFiltru QLineEdit,#CalloutFiltru QComboBox{min-height:32px;}"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->setSpacing(8);
    // Creates a named push button on a page and appends it to that page's layout, so the buttons
    // stack in the order of the calls.
    auto button = [this](QWidget *page, QLayout *layout, const char *name) {
        auto *b = new QPushButton(page);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
        (void)this;
        return b;
    };

    m_page1 = new QWidget(this);
    m_page1->setObjectName(QStringLiteral("LayoutFiltru1"));
    auto *p1 = new QVBoxLayout(m_page1);
    p1->setContentsMargins(0, 0, 0, 0);
    m_favorites = button(m_page1, p1, "ButtonFavorite");
    m_blocked = button(m_page1, p1, "ButonBlocate");
    m_favoriteFilter = button(m_page1, p1, "ButonSelFavorite");
    m_dispatchFilter = button(m_page1, p1, "ButonSelDispatch");
    // Call-sign field, dispatch-row combo box and search button share the row equally, each with
    // stretch factor 2.
    auto *searchRow = new QHBoxLayout;
    m_callSign = new QLineEdit(m_page1);
    m_callSign->setObjectName(QStringLiteral("Indicativ"));
    m_callSign->setMaxLength(20);
    m_rows = new QComboBox(m_page1);
    m_rows->setObjectName(QStringLiteral("ListaDispecerate"));
    m_search = new QPushButton(m_page1);
    m_search->setObjectName(QStringLiteral("ButonCauta"));
    searchRow->addWidget(m_callSign, 2);
    searchRow->addWidget(m_rows, 2);
    searchRow->addWidget(m_search, 2);
    p1->addLayout(searchRow);
    // The stretch keeps page 1's controls at the top when the callout is taller than they need.
    p1->addStretch(1);
    outer->addWidget(m_page1, 1);

    m_page2 = new QWidget(this);
    m_page2->setObjectName(QStringLiteral("LayoutFiltru2"));
    auto *p2 = new QVBoxLayout(m_page2);
    p2->setContentsMargins(0, 0, 0, 0);
    m_list = new layout::ListWidget(m_page2);
    m_list->setObjectName(QStringLiteral("ListViewFiltru"));
    p2->addWidget(m_list, 1);
    m_note = new QLabel(m_page2);
    m_note->setObjectName(QStringLiteral("FiltruNota"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    p2->addWidget(m_note);
    m_action = button(m_page2, p2, "ButonActiune");
    outer->addWidget(m_page2, 1);
    // The callout starts on page 1; showList is the only path to page 2.
    m_page2->hide();

    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("ButonInchide"));
    outer->addWidget(m_close);

    connect(m_favorites, &QPushButton::clicked, this, &FilterCallout::editFavoritesClicked);
    connect(m_blocked, &QPushButton::clicked, this, &FilterCallout::editBlockedClicked);
    connect(m_favoriteFilter, &QPushButton::clicked, this, &FilterCallout::favoriteFilterClicked);
    connect(m_dispatchFilter, &QPushButton::clicked, this, &FilterCallout::dispatchFilterClicked);
    connect(m_search, &QPushButton::clicked, this, &FilterCallout::searchClicked);
    // Pressing Return in the call-sign field runs the same search as the search button.
    connect(m_callSign, &QLineEdit::returnPressed, this, &FilterCallout::searchClicked);
    connect(m_action, &QPushButton::clicked, this, &FilterCallout::actionClicked);
    connect(m_close, &QPushButton::clicked, this, &FilterCallout::closeClicked);
    hide();
}

void FilterCallout::setCaptions(const QString &favorites, const QString &blocked, const QString &favoriteFilter,
                                const QString &dispatchFilter, bool dispatchFilterVisible, const QString &search,
                                const QString &close, const QString &placeholder)
{
    m_favorites->setText(favorites);
    m_blocked->setText(blocked);
    m_favoriteFilter->setText(favoriteFilter);
    m_dispatchFilter->setText(dispatchFilter);
    // A hidden dispatch-filter button leaves the layout, so the controls below it move up.
    m_dispatchFilter->setVisible(dispatchFilterVisible);
    m_search->setText(search);
    m_search->setAccessibleName(search);
    m_close->setText(close);
    m_callSign->setPlaceholderText(placeholder);
    m_callSign->setAccessibleName(placeholder);
    m_rows->setAccessibleName(placeholder + QStringLiteral(" – ") + search);
    m_list->setAccessibleName(favorites);
}

void FilterCallout::setSearchRows(const QStringList &rows)
{
    m_rows->clear();
    m_rows->addItems(rows);
    // An empty row list leaves no current item (index -1), which searchRow then returns; otherwise
    // the first row is chosen. The call-sign text is emptied each time.
    m_rows->setCurrentIndex(rows.isEmpty() ? -1 : 0);
    m_callSign->clear();
}

QString FilterCallout::callSign() const
{
    return m_callSign->text();
}

int FilterCallout::searchRow() const
{
    return m_rows->currentIndex();
}

void FilterCallout::focusCallSign()
{
    m_callSign->setFocus();
}

void FilterCallout::showList(const QList<Entry> &entries, const QString &action, const QString &fill,
                             const QString &note)
{
    m_list->clear();
    for (const Entry &entry : entries) {
        // Each item shows the entry's text and keeps its detail under Qt::UserRole, which
        // entries() reads back; the flags make it tickable and its first tick mirrors the entry.
        auto *item = new QListWidgetItem(entry.text, m_list);
        item->setData(Qt::UserRole, entry.detail);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(entry.ticked ? Qt::Checked : Qt::Unchecked);
    }
    m_action->setText(action);
    m_action->setAccessibleName(action);
    // The fill goes into a style sheet on the action button alone, overriding the callout's shared
    // button background.
    m_action->setStyleSheet(QStringLiteral("QPushButton{background:%1;}").arg(fill));
    m_note->setText(note);
    // An empty note hides the label so the list gets its space.
    m_note->setVisible(!note.isEmpty());
    m_page1->hide();
    m_page2->show();
    // With at least one entry the first row becomes current and the list takes the keyboard focus;
    // an empty list leaves the focus where it was.
    if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
        m_list->setFocus();
    }
}

QList<FilterCallout::Entry> FilterCallout::entries() const
{
    QList<Entry> out;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem *item = m_list->item(i);
        out.append({item->text(), item->data(Qt::UserRole).toString(), item->checkState() == Qt::Checked});
    }
    return out;
}

void FilterCallout::showPage1()
{
    // Clearing here is why callers read entries() before going back to page 1.
    m_list->clear();
    m_page2->hide();
    m_page1->show();
}

bool FilterCallout::onPage2() const
{
    // isVisible is false while the callout itself is hidden, so this is true only while the
    // callout is open on page 2.
    return m_page2->isVisible();
}

void FilterCallout::place(int y)
{
    const QWidget *screen = parentWidget();
    // Keeps 10 px on each side of a narrow parent and centres horizontally: a 300 px parent gives
    // width 280 at x 10; a 1000 px parent gives width 350 at x 325.
    const int width = std::min(Width, screen->width() - 20);
    const int height = std::min(Height, screen->height());
    setGeometry(screen->width() / 2 - width / 2, y, width, height);
}

void FilterCallout::open()
{
    const QWidget *screen = parentWidget();
    // A y equal to the parent's height puts the callout's top on the bottom edge, just out of
    // view.
    place(screen->height());
    showPage1();
    show();
    raise();
    // The target puts the callout's bottom on the parent's bottom, clamped to 0: an 800 px parent
    // and a 400 px callout end at y 400; a 300 px parent gives height 300 and y 0.
    AnimateProperty(this, "pos", QPoint(x(), std::max(0, screen->height() - height())), m_times.overlay);
    m_favorites->setFocus();
}

void FilterCallout::close()
{
    hide();
    // The null check lets close run even without a parent.
    if (parentWidget())
        place(parentWidget()->height());
}

void FilterCallout::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
}

} // namespace taxi
