/*
 * Connects the filter callout's signals to rules that read and change the services' car lists and
 * fleet filter, and owns a clear-filters button placed on the map screen. toggle fills page 1's
 * captions and search rows from the current filter and opens the callout. editList, favoriteFilter
 * and dispatchFilter fill the tick list and record in m_action what its action button will do;
 * runAction collects the ticked details and carries that action out. Each time the fleet filter
 * reports it was applied, onApplied shows or hides the clear button, closes the callout and sets
 * the map's tip.
 */
#include "ui/screens/filter/FilterController.h"

#include "app/ClientServices.h"
#include "core/FilterTexts.h"
#include "core/Texts.h"
#include "ui/frame/Dialogs.h"
#include "ui/screens/filter/FilterCallout.h"
#include "ui/screens/map/CarCallout.h"
#include "ui/screens/map/MapScreen.h"

#include <QPushButton>

namespace taxi {

namespace {

// Fills passed to showList: the first for the delete lists, the second for the filter lists.
const QString DeleteFill = QStringLiteral("#F08080");
const QString ApplyFill = QStringLiteral("#32CD32");

// "NUVO 12" for the key "NUVO,12"; empty when either part is.
QString KeyCaption(const QString &key)
{
    const qsizetype comma = key.indexOf(u',');
    // comma <= 0 covers both a missing comma (-1) and a leading one; the second test catches a
    // trailing one. Only the first comma splits, so "A,B,C" gives "A B,C".
    if (comma <= 0 || comma + 1 >= key.size())
        return {};
    return key.left(comma) + u' ' + key.mid(comma + 1);
}

} // namespace

FilterController::FilterController(ClientServices &services, MapScreen &screen, CarCalloutPanel &carCallout,
                                   QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_carCallout(carCallout)
{
    // The callout is a child of the map screen, so its place() sizes it against that screen.
    m_callout = new FilterCallout(&screen);
    connect(m_callout, &FilterCallout::editFavoritesClicked, this, [this] { editList(fleet::CarLists::Favorites); });
    connect(m_callout, &FilterCallout::editBlockedClicked, this, [this] { editList(fleet::CarLists::Blocked); });
    connect(m_callout, &FilterCallout::favoriteFilterClicked, this, &FilterController::favoriteFilter);
    connect(m_callout, &FilterCallout::dispatchFilterClicked, this, &FilterController::dispatchFilter);
    connect(m_callout, &FilterCallout::searchClicked, this, &FilterController::search);
    connect(m_callout, &FilterCallout::actionClicked, this, &FilterController::runAction);
    connect(m_callout, &FilterCallout::closeClicked, this, &FilterController::closeOrBack);

    m_clear = new QPushButton(&screen);
    m_clear->setObjectName(QStringLiteral("ButonStergeFiltre"));
    m_clear->setStyleSheet(QStringLiteral("QPushButton{background:#000000;color:#FFC400;font-weight:bold;"
                                          "border:1px solid #FFC400;border-radius:6px;padding:6px 10px;}"
                                          "QPushButton:pressed{background:#333333;}"));
    // Hidden until onApplied reports a filter set.
    m_clear->hide();
    connect(m_clear, &QPushButton::clicked, this, &FilterController::clearFilters);
    // Filter changes made in this class, clears included, come back through onApplied.
    connect(&services.carFilter(), &fleet::FleetFilter::applied, this, &FilterController::onApplied);
}

int FilterController::language() const
{
    return m_services.language();
}

void FilterController::layOut()
{
    const QString caption = GetTranslate(language(), texts::ClearFilters);
    m_clear->setText(caption);
    m_clear->setAccessibleName(caption);
    // adjustSize fits the button to the new caption before the screen places it as its corner
    // chip.
    m_clear->adjustSize();
    m_screen.setCornerChip(m_clear);
}

void FilterController::toggle()
{
    // Does nothing while the order machine's app mode is 3 or higher.
    if (m_services.orders().appMode() >= 3)
        return;
    // The car callout is closed first so the two never show together.
    m_carCallout.close();
    if (m_callout->isOpen()) {
        close();
        return;
    }
    const int lang = language();
    const fleet::CarFilter &filter = m_services.carFilter().filter();
    m_callout->setSearchRows(m_services.carFilter().searchRows(GetTranslate(lang, texts::All)));
    // Each filter button shows its delete caption while that filter is set, because favoriteFilter
    // and dispatchFilter then clear the filter instead of opening the list. The dispatch-filter
    // button shows only with more than one dispatch.
    m_callout->setCaptions(
        GetTranslate(lang, texts::EditFavoriteCars), GetTranslate(lang, texts::EditBlockedCars),
        GetTranslate(lang, filter.cars.isEmpty() ? texts::FavoriteFilter : texts::DeleteFavoriteFilter),
        GetTranslate(lang, filter.dispatches.isEmpty() ? texts::DispatchFilter : texts::DeleteDispatchFilter),
        m_services.fleet().dispatchCount() > 1, GetTranslate(lang, texts::Search), GetTranslate(lang, texts::Close),
        GetTranslate(lang, texts::CallSignPlaceholder));
    // Opening always starts with no pending tick-list action.
    m_action = Action::None;
    m_callout->open();
}

void FilterController::close()
{
    m_action = Action::None;
    m_callout->close();
}

void FilterController::closeOrBack()
{
    // On page 2 the close button acts as Back: the pending action is dropped and page 1 returns
    // while the callout stays open.
    if (m_callout->onPage2()) {
        m_action = Action::None;
        m_callout->showPage1();
        return;
    }
    close();
}

void FilterController::editList(int kind)
{
    const int lang = language();
    QList<FilterCallout::Entry> entries;
    // The keys pass through text form and back to come out sorted; keys whose caption would be
    // empty are left out.
    const QString sorted =
        fleet::SortListText(fleet::CarListText(m_services.carLists().keys(fleet::CarLists::Kind(kind))));
    for (const QString &key : fleet::ParseCarListText(sorted)) {
        const QString caption = KeyCaption(key);
        if (!caption.isEmpty())
            entries.append({caption, key, false});
    }
    // Entries start unticked: the passenger ticks what to delete.
    m_action = kind == fleet::CarLists::Favorites ? Action::DeleteFavorites : Action::DeleteBlocked;
    m_callout->showList(entries, GetTranslate(lang, texts::Delete), DeleteFill,
                        entries.isEmpty() ? GetTranslate(lang, texts::EmptyCarList) : QString());
}

void FilterController::favoriteFilter()
{
    fleet::FleetFilter &filter = m_services.carFilter();
    // With a car filter already set, the button clears it and shows no list.
    if (!filter.filter().cars.isEmpty()) {
        filter.setCars({});
        return;
    }
    const int lang = language();
    QList<FilterCallout::Entry> entries;
    // Favourites start ticked, so applying without changes filters on all of them.
    for (const QString &key : m_services.carLists().favorites()) {
        const QString caption = KeyCaption(key);
        if (!caption.isEmpty())
            entries.append({caption, key, true});
    }
    m_action = Action::FavoriteFilter;
    m_callout->showList(entries, GetTranslate(lang, texts::ApplyFilter), ApplyFill,
                        entries.isEmpty() ? GetTranslate(lang, texts::EmptyCarList) : QString());
}

void FilterController::dispatchFilter()
{
    fleet::FleetFilter &filter = m_services.carFilter();
    if (!filter.filter().dispatches.isEmpty()) {
        filter.setDispatches({});
        return;
    }
    QList<FilterCallout::Entry> entries;
    const fleet::FleetModel &model = m_services.fleet();
    // Slots run from 1 to MaxSlot inclusive; each dispatch shows its full name and carries its
    // short name as the detail given to setDispatches, ticked by default. No note is passed, even
    // for an empty list.
    for (int slot = 1; slot <= fleet::FleetModel::MaxSlot; ++slot) {
        if (model.isDispatch(slot))
            entries.append({m_services.config().dispatch(slot).fullName, model.shortName(slot), true});
    }
    m_action = Action::DispatchFilter;
    m_callout->showList(entries, GetTranslate(language(), texts::ApplyFilter), ApplyFill, QString());
}

void FilterController::search()
{
    // A blank or whitespace-only call sign shows a message and puts the focus back in the field;
    // otherwise the untrimmed text and the chosen row (-1 when there are no rows) go to the fleet
    // filter.
    if (m_callout->callSign().trimmed().isEmpty()) {
        ShowMessage(&m_screen, GetTranslate(language(), texts::EnterTaxiId));
        m_callout->focusCallSign();
        return;
    }
    (void)m_services.carFilter().searchCallSign(m_callout->callSign(), m_callout->searchRow());
}

void FilterController::runAction()
{
    QStringList ticked;
    // Ticks are read before showPage1, which empties the list.
    for (const FilterCallout::Entry &entry : m_callout->entries()) {
        if (entry.ticked)
            ticked.append(entry.detail);
    }
    // The action is copied and reset first, so the callout is back on page 1 with nothing pending
    // whichever case runs.
    const Action action = m_action;
    m_action = Action::None;
    m_callout->showPage1();
    switch (action) {
    case Action::DeleteFavorites:
    // Only a false return from removeAll shows the not-saved message.
    case Action::DeleteBlocked:
        // Nothing ticked: nothing is written.
        if (!ticked.isEmpty() &&
            !m_services.carLists().removeAll(
                action == Action::DeleteFavorites ? fleet::CarLists::Favorites : fleet::CarLists::Blocked, ticked))
            ShowMessage(&m_screen, GetTranslate(language(), texts::CarListNotSaved));
        break;
    case Action::FavoriteFilter:
        m_services.carFilter().setCars(ticked); // none ticked clears the car filter
        break;
    case Action::DispatchFilter:
        // The ticked short names become the dispatch filter.
        m_services.carFilter().setDispatches(ticked);
        break;
    case Action::None:
        break;
    }
}

void FilterController::clearFilters()
{
    // Selection marks are cleared by gathering every selected car's key and unmarking them in one
    // call; both callouts close before the filter is cleared.
    m_clear->hide();
    fleet::FleetModel &model = m_services.fleet();
    QStringList marked;
    for (const fleet::Car &car : model.cars()) {
        if (car.selected)
            marked.append(car.key());
    }
    model.selectKeys(marked, false);
    close();
    m_carCallout.close();
    m_services.carFilter().clear();
}

void FilterController::onApplied(bool filterSet, int shown)
{
    // The clear button shows exactly while a filter is set, and its caption and place are
    // refreshed each time it shows.
    m_clear->setVisible(filterSet);
    if (filterSet)
        layOut();
    close();
    // An orange tip warns when a set filter matches no car; otherwise an empty text goes with the
    // Unchanged style.
    if (filterSet && shown == 0)
        m_screen.ArataTips(GetTranslate(language(), texts::NoCarMatchesFilter), TipsStyle::Orange);
    else
        m_screen.ArataTips(QString(), TipsStyle::Unchanged);
}

} // namespace taxi
