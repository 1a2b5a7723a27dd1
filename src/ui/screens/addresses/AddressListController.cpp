/*
 * Connects the saved-address list screen to the saved-address store and to the dialogs. Screen
 * signals and the callout's four buttons land in slots that read the open callout's identifier,
 * close the callout, and then act through the store or emit a request signal. The store's changed
 * signal is wired to CitesteAdrese, so every change rebuilds the whole list instead of patching
 * rows. Deletions pass through a confirmation dialog first, and each store result goes to tell,
 * which reports the full and failed outcomes.
 */
#include "ui/screens/addresses/AddressListController.h"

#include "app/ClientServices.h"
#include "core/AddressTexts.h"
#include "core/LocationTexts.h"
#include "core/Translate.h"
#include "ui/frame/Dialogs.h"
#include "ui/screens/addresses/AddressListScreen.h"

#include <QListWidget>
#include <QPushButton>

namespace taxi {

using location::SavedAddresses;

AddressListController::AddressListController(ClientServices &services, AddressListScreen &screen, QWidget *dialogParent,
                                             QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_dialogParent(dialogParent)
{
    // A tap or activation on any row arrives with the row's tag; headers carry negative tags and
    // are filtered out in onEntryClicked.
    connect(&m_screen, &AddressListScreen::entryClicked, this, &AddressListController::onEntryClicked);
    // A press on the list's viewport closes an open callout directly on the screen, without
    // passing through this controller.
    connect(&m_screen, &AddressListScreen::listTouched, &m_screen, &AddressListScreen::closeCallout);
    connect(&m_screen, &AddressListScreen::deleteKeyPressed, this, &AddressListController::ListViewAdreseKeyUp);
    connect(m_screen.button(AddressListScreen::ShowButton), &QPushButton::clicked, this,
            &AddressListController::ButonArataAdresaClick);
    connect(m_screen.button(AddressListScreen::EditButton), &QPushButton::clicked, this,
            &AddressListController::ButonEditeazaAdresaClick);
    connect(m_screen.button(AddressListScreen::DeleteButton), &QPushButton::clicked, this,
            &AddressListController::ButonStergeAdresaClick);
    connect(m_screen.button(AddressListScreen::MoveButton), &QPushButton::clicked, this,
            &AddressListController::ButonMutaAdresaClick);
    // Identifiers follow rows: any change of the files rebuilds the list.
    connect(&m_services.savedAddresses(), &SavedAddresses::changed, this, &AddressListController::CitesteAdrese);
    // Sets the captions and builds the list for the current language at construction.
    retranslate(m_services.language());
}

void AddressListController::retranslate(int language)
{
    m_screen.retranslate(language);
    // The list is rebuilt because each entry's text comes from SavedAddressText in the current
    // language.
    CitesteAdrese();
}

void AddressListController::CitesteAdrese()
{
    // The callout closes first because the rebuild removes the row it was opened for; clear also
    // drops edit mode.
    m_screen.closeCallout();
    m_screen.clear();
    const int language = m_services.language();
    const SavedAddresses &saved = m_services.savedAddresses();
    // A header is added only for a group that has rows. An empty store therefore leaves the list
    // empty, and the screen shows its no-addresses label.
    const auto addGroup = [&](const QList<location::SavedAddress> &rows, int headerId, const TextPair &title) {
        if (rows.isEmpty())
            return;
        m_screen.addHeader(headerId, GetTranslate(language, title));
        for (const location::SavedAddress &row : rows)
            m_screen.addAddress(row.id, location::SavedAddressText(row.address, language));
    };
    // Favourites come first under tag -1, and other addresses follow under tag -2. The negative
    // tags keep headers out of the callout and out of edit mode, which act only on identifiers of
    // at least 1.
    addGroup(saved.favorites(), -1, texts::FavoriteAddresses);
    addGroup(saved.others(), -2, texts::OtherAddresses);
}

void AddressListController::onEntryClicked(int id)
{
    // Headers (tags -1 and -2) and taps made while check boxes are shown do not open the callout.
    if (id < 1 || m_screen.editMode())
        return;
    m_screen.openCallout(id, m_calloutMs);
}

void AddressListController::ButonArataAdresaClick()
{
    // Each callout button reads the identifier before closing, since closeCallout resets it to 0;
    // a 0 means no callout was open, and nothing happens.
    const int id = m_screen.calloutId();
    m_screen.closeCallout();
    if (id < 1)
        return;
    if (!m_services.location().showSavedAddress(id))
        return; // a damaged row has no point to show
    // Only after the point is shown is the selection cleared, so the row is not highlighted when
    // the list returns; then the map is asked for.
    m_screen.list()->clearSelection();
    Q_EMIT mapRequested();
}

void AddressListController::ButonEditeazaAdresaClick()
{
    const int id = m_screen.calloutId();
    m_screen.closeCallout();
    if (id >= 1)
        Q_EMIT editRequested(id);
}

void AddressListController::ButonStergeAdresaClick()
{
    const int id = m_screen.calloutId();
    m_screen.closeCallout();
    if (id < 1)
        return;
    // The removal runs only if the passenger confirms. The lambda holds the identifier by value
    // because the callout's identifier has already been reset.
    AskBeforeDestroying(m_dialogParent, GetTranslate(m_services.language(), texts::DeleteAddressQuestion),
                        [this, id] { tell(static_cast<int>(m_services.savedAddresses().remove(id))); });
}

void AddressListController::ButonMutaAdresaClick()
{
    const int id = m_screen.calloutId();
    m_screen.closeCallout();
    // A move needs no confirmation; its result goes to tell, so a full list or a failed write is
    // reported.
    if (id >= 1)
        tell(static_cast<int>(m_services.savedAddresses().move(id)));
}

void AddressListController::ListViewAdreseKeyUp()
{
    m_screen.closeCallout();
    // The first Delete press only turns on check boxes. The second press collects the ticked
    // identifiers before leaving edit mode, because tickedIds returns nothing once the boxes are
    // gone, and it asks only when at least one box is ticked.
    if (!m_screen.editMode()) {
        m_screen.setEditMode(true);
        return;
    }
    const QList<int> ids = m_screen.tickedIds();
    m_screen.setEditMode(false);
    if (ids.isEmpty())
        return;
    AskBeforeDestroying(m_dialogParent, GetTranslate(m_services.language(), texts::DeleteTickedAddressesQuestion),
                        [this, ids] { tell(static_cast<int>(m_services.savedAddresses().removeAll(ids))); });
}

void AddressListController::tell(int result)
{
    // The int is cast back to the store's Result; Done stays silent, while Full and Failed each
    // show a translated message over the dialog parent.
    switch (static_cast<SavedAddresses::Result>(result)) {
    case SavedAddresses::Result::Done:
        break;
    case SavedAddresses::Result::Full:
        ShowMessage(m_dialogParent, GetTranslate(m_services.language(), texts::AddressListFull));
        break;
    case SavedAddresses::Result::Failed:
        ShowMessage(m_dialogParent, GetTranslate(m_services.language(), texts::AddressNotSaved));
        break;
    }
}

} // namespace taxi
