/*
 * Rebuilds the history screen's list from the history store and reacts to its clicks, panel
 * buttons and Delete key. Each row carries a tag under TagRole: -1 for the header, otherwise the
 * entry's row in the store, the value that the store's record, carKey and remove calls take.
 * Clicking an entry stores its tag and car key and opens the panel, whose four buttons then act on
 * that stored entry. The Delete key toggles an edit mode: the first press adds check boxes, the
 * second deletes the checked visible entries and rebuilds the list.
 */
#include "ui/screens/history/HistoryController.h"

#include "app/ClientServices.h"
#include "core/FilterTexts.h"
#include "core/FixedFormats.h"
#include "core/TextHelpers.h"
#include "core/Texts.h"
#include "mapview/FontScale.h"
#include "ui/frame/Dialogs.h"
#include "ui/map/MapWidget.h"
#include "ui/screens/history/HistoryScreen.h"
#include "ui/screens/map/MapScreen.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>

namespace taxi {

HistoryController::HistoryController(ClientServices &services, HistoryScreen &screen, MapScreen &map, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_map(map)
{
    connect(&m_screen, &HistoryScreen::entryClicked, this, &HistoryController::onEntryClicked);
    connect(&m_screen, &HistoryScreen::deleteKeyPressed, this, &HistoryController::onDeleteKey);
    // Panel buttons by index: 0 shows the address, 1 deletes, 2 toggles favourite, 3 toggles
    // blocked; updatePanelTexts captions them in the same order.
    connect(m_screen.panelButton(0), &QPushButton::clicked, this, &HistoryController::showAddress);
    connect(m_screen.panelButton(1), &QPushButton::clicked, this, &HistoryController::deleteEntry);
    connect(m_screen.panelButton(2), &QPushButton::clicked, this, [this] { toggleCarList(false); });
    connect(m_screen.panelButton(3), &QPushButton::clicked, this, [this] { toggleCarList(true); });
    // A newly written history entry rebuilds the list only while the screen is shown.
    connect(&m_services.orders(), &orders::OrderMachine::historyWritten, this, [this] {
        if (m_screen.isVisible())
            CitesteComenzi();
    });
}

int HistoryController::language() const
{
    return m_services.language();
}

QList<int> HistoryController::tags() const
{
    QList<int> list;
    QStandardItemModel *model = m_screen.model();
    // Rows hidden by the search are skipped, so the result follows what the passenger sees.
    for (int r = 0; r < model->rowCount(); ++r) {
        if (!m_screen.list()->isRowHidden(r))
            list << model->item(r)->data(HistoryScreen::TagRole).toInt();
    }
    return list;
}

void HistoryController::CitesteComenzi()
{
    QStandardItemModel *model = m_screen.model();
    // The search and the rows are emptied and the panel closes before the list is filled again.
    m_screen.search()->clear();
    model->clear();
    m_screen.closePanel();
    m_screen.retranslate(language());
    m_screen.list()->setAccessibleName(GetTranslate(language(), texts::HistoryHeader));
    const QList<orders::ListEntry> entries = m_services.history().entries(language());
    // An empty history leaves the model empty, without even the header row.
    if (entries.isEmpty())
        return;
    auto *header = new QStandardItem(GetTranslate(language(), texts::HistoryHeader));
    // The header uses the list's font at design size 22, bold; tag -1 and no selection keep it out
    // of clicks and deletes.
    QFont bold = map::DesignFont(m_screen.list()->font(), 22);
    bold.setBold(true);
    header->setFont(bold);
    header->setTextAlignment(Qt::AlignCenter);
    header->setData(-1, HistoryScreen::TagRole);
    header->setSelectable(false);
    header->setAccessibleText(header->text());
    model->appendRow(header);
    for (const orders::ListEntry &e : entries) {
        // CRLF line breaks become LF before display.
        auto *item = new QStandardItem(QString(e.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        item->setData(e.row, HistoryScreen::TagRole);
        item->setAccessibleText(item->text());
        // In edit mode a rebuilt list keeps its check boxes, all starting unchecked.
        if (m_editMode) {
            item->setCheckable(true);
            item->setCheckState(Qt::Unchecked);
        }
        model->appendRow(item);
    }
}

void HistoryController::StergeTotIstoricul()
{
    m_services.history().clear();
    m_screen.search()->clear();
    m_screen.model()->clear();
    m_screen.closePanel();
}

void HistoryController::onEntryClicked(int tag)
{
    // Clicks in edit mode and on the header (tag -1) open nothing.
    if (m_editMode || tag < 0)
        return;
    m_selected = tag;
    m_carKey = m_services.history().carKey(tag);
    updatePanelTexts();
    m_screen.openPanel();
}

void HistoryController::updatePanelTexts()
{
    const int lang = language();
    // Captions of buttons 2 and 3 switch between add and remove by the car's current membership.
    const bool favourite = m_services.isFavoriteCar(m_carKey);
    const bool blocked = m_services.isBlockedCar(m_carKey);
    const QString texts[4] = {GetTranslate(lang, texts::ShowOrderAddress), GetTranslate(lang, texts::DeleteOrder),
                              GetTranslate(lang, favourite ? texts::DeleteFromFavoriteCars : texts::AddToFavoriteCars),
                              GetTranslate(lang, blocked ? texts::DeleteFromBlockedCars : texts::AddToBlockedCars)};
    for (int i = 0; i < 4; ++i) {
        m_screen.panelButton(i)->setText(texts[i]);
        m_screen.panelButton(i)->setAccessibleName(texts[i]);
    }
}

void HistoryController::showAddress()
{
    m_screen.closePanel();
    // Tag 0 means nothing chosen, the value deleteEntry resets to; the header's -1 also stops
    // here.
    if (m_selected <= 0)
        return;
    // The chosen row stays marked for a moment, then the list is plain again (TMSelectie).
    QTimer::singleShot(1000, m_screen.list(), [list = m_screen.list()] { list->clearSelection(); });
    const QString record = m_services.history().record(m_selected);
    if (record.isEmpty())
        return;
    const double lat = FloatOrDefault(TagField(109, record), 360);
    const double lon = FloatOrDefault(TagField(110, record), 360);
    // Both coordinates are read with 360 as the default, and either one equal to 360 returns
    // before the pickup or the map is touched.
    if (lat == 360 || lon == 360)
        return;
    const location::PickupAddress address{TagField(103, record),
                                          TagField(104, record),
                                          TagField(105, record),
                                          TagField(106, record),
                                          TagField(107, record),
                                          TagField(108, record),
                                          QString()};
    const QString line = orders::HistoryStore::AddressLine(record, language()).trimmed();
    // The pickup is moved and given its address before the map centres on it and mapRequested is
    // emitted; the info text is set last.
    m_services.pickup().moveTo(lat, lon);
    m_services.pickup().setAddress(address, line);
    m_map.mapWidget()->SetCenter(lat, lon);
    Q_EMIT mapRequested();
    m_services.pickup().setInfoText(line);
}

void HistoryController::deleteEntry()
{
    m_screen.closePanel();
    const int deleted = m_selected;
    // The view changes only when the store reports the removal done.
    if (deleted <= 0 || !m_services.history().remove(deleted))
        return;
    m_screen.search()->clear();
    QStandardItemModel *model = m_screen.model();
    // Walking backwards keeps removeRow from shifting rows not yet visited. Tags above the deleted
    // one drop by 1: deleting 3 turns tags 4 and 5 into 3 and 4, while the header's -1 is left as
    // is.
    for (int r = model->rowCount() - 1; r >= 0; --r) {
        QStandardItem *item = model->item(r);
        const int tag = item->data(HistoryScreen::TagRole).toInt();
        if (tag == deleted)
            model->removeRow(r);
        else if (tag > deleted)
            item->setData(tag - 1, HistoryScreen::TagRole);
    }
    if (model->rowCount() == 1)
        model->clear(); // only the header was left
    // Reset so the panel no longer acts on the removed row.
    m_selected = 0;
}

void HistoryController::toggleCarList(bool blocked)
{
    m_screen.closePanel();
    if (m_carKey.isEmpty())
        return;
    // Each press flips the car's current membership; a false return means the list was not saved.
    const bool saved = blocked ? m_services.setBlockedCar(m_carKey, !m_services.isBlockedCar(m_carKey))
                               : m_services.setFavoriteCar(m_carKey, !m_services.isFavoriteCar(m_carKey));
    if (!saved)
        ShowMessage(&m_screen, GetTranslate(language(), texts::CarListNotSaved));
    // Captions are refreshed after a failed save too, so they follow the stored state.
    updatePanelTexts();
}

void HistoryController::onDeleteKey()
{
    // First press: only rows with a positive tag get check boxes, which leaves the header out.
    if (!m_editMode) {
        m_editMode = true;
        QStandardItemModel *model = m_screen.model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStandardItem *item = model->item(r);
            if (item->data(HistoryScreen::TagRole).toInt() > 0) {
                item->setCheckable(true);
                item->setCheckState(Qt::Unchecked);
            }
        }
        return;
    }
    // Only the entries the passenger sees: a checked entry that a search hides stays.
    QList<int> checked;
    QStandardItemModel *model = m_screen.model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (m_screen.list()->isRowHidden(r))
            continue;
        QStandardItem *item = model->item(r);
        const int tag = item->data(HistoryScreen::TagRole).toInt();
        if (tag > 0 && item->checkState() == Qt::Checked)
            checked << tag;
    }
    // removeRows returns how many rows it removed; fewer than were checked shows the not-saved
    // message.
    if (m_services.history().removeRows(checked) < int(checked.size()))
        ShowMessage(&m_screen, GetTranslate(language(), texts::ListNotSaved));
    // Edit mode ends before the rebuild so the new rows come without check boxes.
    m_editMode = false;
    CitesteComenzi();
}

} // namespace taxi
