/*
 * Builds the saved-address list tab from four parts: an edit-mode hint label, the list widget, a
 * label shown in place of an empty list, and a hidden callout frame holding four coloured action
 * buttons. Rows keep their identifier in IdRole. Headers get a negative tag and are not
 * selectable, and the per-row loops skip tags below 1, so headers never get check boxes or
 * refitted heights. Taps, Delete key releases and viewport presses leave only as signals, and the
 * receiver decides what they mean. The callout is placed against the list's bottom edge and slid
 * up by a property animation.
 */
#include "ui/screens/addresses/AddressListScreen.h"
#include "ui/frame/ShownEntries.h"

#include "core/AddressTexts.h"
#include "core/Translate.h"
#include "mapview/FontScale.h"
#include "ui/frame/Dialogs.h"

#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace taxi {

namespace {

// These are the preferred callout size in pixels. The width shrinks to the screen width minus 20;
// the height grows to the buttons' size hint, capped at the screen height minus 10.
constexpr int CalloutWidth = 350;
constexpr int CalloutHeight = 250;

} // namespace

AddressListScreen::AddressListScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabAddressList"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("LEditareAdrese"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->hide();
    layout->addWidget(m_hint);
    m_list = new layout::ListWidget(this);
    m_list->setObjectName(QStringLiteral("ListViewAdrese"));
    m_list->setWordWrap(true);
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Two filters are needed because mouse presses reach the viewport, while key events reach the
    // list itself.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("LFaraAdrese"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_empty->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_empty, 1);
    // Both a click and a keyboard activation report the row's tag, so a header sends its negative
    // tag, and the receiver must filter it out.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { Q_EMIT entryClicked(item->data(IdRole).toInt()); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *item) { Q_EMIT entryClicked(item->data(IdRole).toInt()); });

    m_callout = new QFrame(this);
    m_callout->setObjectName(QStringLiteral("CallOutAdrese"));
    m_callout->setFrameShape(QFrame::StyledPanel);
    m_callout->setAutoFillBackground(true);
    auto *calloutLayout = new QVBoxLayout(m_callout);
    static const char *const names[] = {"ButonArataAdresa", "ButonEditeazaAdresa", "ButonStergeAdresa",
                                        "ButonMutaAdresa"};
    static const char *const colours[] = {"#FFD700", "#87CEEB", "#F08080", "#32CD32"};
    for (int i = 0; i < ButtonCount; ++i) {
        m_buttons[i] = new QPushButton(m_callout);
        m_buttons[i]->setObjectName(QLatin1String(names[i]));
        m_buttons[i]->setMinimumHeight(40);
        m_buttons[i]->setStyleSheet(QStringLiteral("QPushButton{background:%1;border-radius:6px;font-weight:bold;}")
                                        .arg(QLatin1String(colours[i])));
        calloutLayout->addWidget(m_buttons[i]);
    }
    // The callout is a child of the screen, not of the list, so it can overlap the list; it stays
    // hidden until openCallout.
    m_callout->hide();
}

void AddressListScreen::clear()
{
    m_list->clear();
    // Clearing the rows also drops edit mode and hides its hint, since the check boxes lived on
    // the removed items.
    m_editMode = false;
    m_hint->hide();
    showEmptyHint();
}

void AddressListScreen::showEmptyHint()
{
    // The list gives way to the hint while it has no entry.
    const bool empty = m_list->count() == 0;
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
}

void AddressListScreen::addHeader(int id, const QString &text)
{
    auto *item = new QListWidgetItem(text, m_list);
    item->setData(IdRole, id);
    QFont font = map::DesignPointFont(m_list->font(), 16);
    font.setBold(true);
    item->setFont(font);
    item->setTextAlignment(Qt::AlignCenter);
    // Headers are enabled but not selectable, so they still emit itemClicked but never stay
    // selected. Their height is fixed here, from the bold 16-point font plus 20.
    item->setFlags(Qt::ItemIsEnabled);
    item->setSizeHint(QSize(0, QFontMetrics(font).height() + 20));
    showEmptyHint();
}

void AddressListScreen::addAddress(int id, const QString &text)
{
    auto *item = new QListWidgetItem(text, m_list);
    item->setData(IdRole, id);
    item->setData(Qt::AccessibleTextRole, text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Heights are refitted on every addition so that the new row gets its wrapped height; headers
    // keep the height set in addHeader.
    fitRowHeights();
    showEmptyHint();
}

int AddressListScreen::idAt(int row) const
{
    const QListWidgetItem *item = m_list->item(row);
    return item ? item->data(IdRole).toInt() : 0;
}

void AddressListScreen::fitRowHeights()
{
    // The measured text plus 40, at least a tenth of the window.
    const int minimum = window() ? window()->height() / 10 : 0;
    // Text is measured in a box 20 pixels narrower than the viewport, never under 50, and 10000
    // pixels tall so the whole wrapped text fits. Example: a text 40 high gives 80, but in a
    // window 1000 high the tenth wins, and the row is 100 high.
    const int textWidth = std::max(50, m_list->viewport()->width() - 20);
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(IdRole).toInt() < 1)
            continue;
        const QRect bounds =
            QFontMetrics(item->font()).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, item->text());
        item->setSizeHint(QSize(0, std::max(minimum, bounds.height() + 40)));
    }
}

void AddressListScreen::setEditMode(bool on)
{
    m_editMode = on;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(IdRole).toInt() < 1)
            continue;
        if (on) {
            // Turning edit mode on adds the checkable flag and an explicit Unchecked state, so a
            // box appears. Turning it off clears the check-state data, which removes the box
            // instead of leaving it unticked.
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            item->setData(Qt::CheckStateRole, QVariant());
        }
    }
    m_hint->setVisible(on);
}

QList<int> AddressListScreen::tickedIds() const
{
    QList<int> ids;
    for (int row = 0; row < m_list->count(); ++row) {
        const QListWidgetItem *item = m_list->item(row);
        const int id = item->data(IdRole).toInt();
        // An entry counts only when it is an address, is still checkable and is ticked; outside
        // edit mode the result is empty.
        if (id > 0 && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
            ids << id;
    }
    return ids;
}

void AddressListScreen::openCallout(int id, int durationMs)
{
    m_calloutId = id;
    // The callout is centred and at most 350 wide. Example: a screen 300 wide gives w = 280 and x
    // = 10.
    const int w = std::min(CalloutWidth, width() - 20);
    const int x = (width() - w) / 2;
    const int listBottom = m_list->geometry().bottom();
    // Identifiers up to 100 get the move-to-other caption, and higher ones the move-to-favourites
    // caption; the caption is set on each opening because it depends on the entry.
    m_buttons[MoveButton]->setText(
        GetTranslate(m_language, id < 101 ? texts::MoveToOtherAddresses : texts::MoveToFavoriteAddresses));
    m_buttons[MoveButton]->setAccessibleName(m_buttons[MoveButton]->text());
    const int h = calloutHeight();
    // The callout starts just below the list's bottom edge and is animated up by its own height,
    // so it ends covering the lowest part of the list.
    m_callout->setGeometry(x, listBottom, w, h);
    m_callout->show();
    m_callout->raise();
    AnimateProperty(m_callout, "pos", QPoint(x, listBottom - h), durationMs);
    m_buttons[ShowButton]->setFocus();
}

void AddressListScreen::closeCallout()
{
    m_calloutId = 0;
    // A zero-length animation puts the callout back at the list bottom, so the next opening starts
    // from the hidden position. The reset identifier makes the buttons' handlers do nothing.
    AnimateProperty(m_callout, "pos", QPoint(m_callout->x(), m_list->geometry().bottom()), 0);
    m_callout->hide();
}

bool AddressListScreen::calloutOpen() const
{
    return m_callout->isVisible();
}

void AddressListScreen::retranslate(int language)
{
    m_language = language;
    m_list->setAccessibleName(GetTranslate(language, texts::SavedAddressList));
    m_buttons[ShowButton]->setText(GetTranslate(language, texts::ShowTheAddress));
    m_buttons[EditButton]->setText(GetTranslate(language, texts::EditAddress));
    m_buttons[DeleteButton]->setText(GetTranslate(language, texts::DeleteTheAddress));
    // Uses the same split at 100 as openCallout; with no callout open the identifier is 0, which
    // gives the move-to-other caption.
    m_buttons[MoveButton]->setText(
        GetTranslate(language, m_calloutId > 100 ? texts::MoveToFavoriteAddresses : texts::MoveToOtherAddresses));
    for (QPushButton *button : m_buttons)
        button->setAccessibleName(button->text());
    m_hint->setText(GetTranslate(language, texts::AddressEditModeHint));
    m_empty->setText(GetTranslate(language, texts::NoSavedAddresses));
}

bool AddressListScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Only a Delete release on the list is consumed. Other keys and all viewport presses pass on,
    // so a press still selects or clicks an item.
    if (watched == m_list && event->type() == QEvent::KeyRelease) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
            Q_EMIT deleteKeyPressed();
            return true;
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonPress)
        Q_EMIT listTouched();
    return QWidget::eventFilter(watched, event);
}

void AddressListScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitRowHeights();
    // After the row heights are refitted, an open callout is re-centred at its raised position at
    // once, with no animation.
    if (m_callout->isVisible()) {
        const int w = std::min(CalloutWidth, width() - 20);
        const int h = calloutHeight();
        m_callout->setGeometry((width() - w) / 2, m_list->geometry().bottom() - h, w, h);
    }
}

int AddressListScreen::calloutHeight() const
{
    // As tall as its buttons need at the passenger's font size, within the screen.
    return std::min(height() - 10, std::max(CalloutHeight, m_callout->sizeHint().height()));
}

} // namespace taxi
