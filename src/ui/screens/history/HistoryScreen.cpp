/*
 * Builds the history screen: a search field over a list view backed by a QStandardItemModel, plus
 * a hidden panel of four buttons that openPanel anchors to the bottom. Rows carry their tag under
 * TagRole, and a click or activation re-emits that tag as entryClicked. An event filter on the
 * list and its viewport closes the panel on any press in the list and turns the Delete key into
 * deleteKeyPressed.
 */
#include "ui/screens/history/HistoryScreen.h"
#include "ui/frame/ShownEntries.h"

#include "ui/frame/ListSearch.h"
#include "ui/frame/TextFit.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace taxi {

HistoryScreen::HistoryScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabHistory"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    m_list = new layout::ListView(this);
    m_list->setObjectName(QStringLiteral("ListViewIstoricComenzi"));
    m_model = new QStandardItemModel(this);
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setWordWrap(true);
    // Entries as tall as their text at the list's font (the passenger's font) needs.
    m_list->setItemDelegate(new layout::EntryHeightDelegate(m_list));
    // Entry heights vary with their text, so uniform item sizes are off.
    m_list->setUniformItemSizes(false);
    // Both are filtered because key presses reach the list while mouse presses reach its viewport.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    m_search = layout::NewListSearch(m_list, TagRole, QStringLiteral("SearchIstoric"), this);
    layout->addWidget(m_search);
    layout->addWidget(m_list);
    // The list keeps the focus as the screen opens (its Delete key); Tab goes on to the search.
    setTabOrder(m_list, m_search);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { Q_EMIT entryClicked(index.data(TagRole).toInt()); });
    // activated also covers keyboard activation, so mouse and keyboard emit the same tag.
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex &index) { Q_EMIT entryClicked(index.data(TagRole).toInt()); });

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("CalloutIstoric"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setAutoFillBackground(true);
    auto *panelLayout = new QVBoxLayout(m_panel);
    // colours and names share indexes, giving button i its fill and object name.
    static const char *const colours[] = {"#FFD700", "#F08080", "#32CD32", "#F08080"};
    static const char *const names[] = {"BIstoricAdresa", "BIstoricSterge", "BIstoricFavorit", "BIstoricBlocat"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QPushButton(m_panel);
        m_buttons[i]->setObjectName(QLatin1String(names[i]));
        m_buttons[i]->setMinimumHeight(40);
        m_buttons[i]->setStyleSheet(QStringLiteral("QPushButton{background:%1;border-radius:6px;font-weight:bold;}")
                                        .arg(QLatin1String(colours[i])));
        panelLayout->addWidget(m_buttons[i]);
    }
    m_panel->hide();
    // Starts with language 1 until the controller retranslates.
    retranslate(1);
}

void HistoryScreen::retranslate(int language)
{
    layout::RetranslateListSearch(m_search, language);
}

void HistoryScreen::openPanel()
{
    // As tall as its buttons need at the passenger's font size, within the screen.
    const int w = std::min(350, width() - 20);
    // Example: on a 400×700 screen with a 200 px size hint, w is 350 and h is 250, placed at x 25,
    // y 450.
    const int h = std::min(height() - 10, std::max(250, m_panel->sizeHint().height()));
    m_panel->setGeometry((width() - w) / 2, height() - h, w, h);
    m_panel->show();
    m_panel->raise();
}

void HistoryScreen::closePanel()
{
    m_panel->hide();
}

bool HistoryScreen::panelOpen() const
{
    return m_panel->isVisible();
}

void HistoryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // An open panel is placed again to fit the new size.
    if (panelOpen())
        openPanel();
}

bool HistoryScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The press is not consumed, so a click on an entry still reaches the list and may open the
    // panel again.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        closePanel();
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        Q_EMIT deleteKeyPressed();
        // Returning true keeps the list from handling Delete itself.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace taxi
