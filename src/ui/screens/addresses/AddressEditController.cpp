/*
 * Drives the address edit screen against the shared pickup point and the saved-address store. An
 * open call sets m_id and m_hasPoint and fills the fields. A button then copies the fields into
 * the pickup point through takeFields, writes or removes a stored record, updates the information
 * bar through infoRequested and emits finished. A store refusal shows a message and returns before
 * finished, so the screen stays open. Without a point the buttons write nothing and only emit
 * finished.
 */
#include "ui/screens/addresses/AddressEditController.h"

#include "app/ClientServices.h"
#include "core/LocationTexts.h"
#include "core/Translate.h"
#include "ui/frame/Dialogs.h"
#include "ui/screens/addresses/AddressEditScreen.h"

#include <QLineEdit>
#include <QPushButton>

namespace taxi {

using location::SavedAddresses;

AddressEditController::AddressEditController(ClientServices &services, AddressEditScreen &screen, QWidget *dialogParent,
                                             QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_screen(screen)
    , m_dialogParent(dialogParent)
{
    connect(m_screen.firstButton(), &QPushButton::clicked, this, &AddressEditController::RAdr1Click);
    connect(m_screen.secondButton(), &QPushButton::clicked, this, &AddressEditController::RAdr2Click);
    retranslate(m_services.language());
}

void AddressEditController::retranslate(int language)
{
    // m_id > 0 switches the button captions between the saved-address texts and the new-address
    // texts.
    m_screen.retranslate(language, m_id > 0);
}

void AddressEditController::openForPickup()
{
    const SavedAddresses &saved = m_services.savedAddresses();
    m_hasPoint = true;
    // A selected saved row is what the buttons will edit or delete; with no selection the buttons
    // add a new record.
    m_id = saved.hasSelection() ? saved.selectedId() : 0;
    if (m_id > 0 && !saved.find(m_id))
        m_id = 0; // the selection names a row that is gone
    m_screen.setAddress(m_services.pickup().address());
    retranslate(m_services.language());
    m_screen.field(0)->setFocus();
}

void AddressEditController::openForSaved(int id)
{
    const std::optional<location::SavedAddress> row = m_services.savedAddresses().find(id);
    if (!row)
        return;
    // On success the rest is done by openForPickup, which fills the fields from the pickup address
    // and takes the edited id from the store's selection.
    if (!m_services.location().showSavedAddress(id)) {
        // A damaged row: its text can be seen, but without a point nothing is written.
        m_id = id;
        m_hasPoint = false;
        m_screen.setAddress(row->address);
        retranslate(m_services.language());
        return;
    }
    openForPickup();
}

bool AddressEditController::takeFields()
{
    location::PickupPoint &pickup = m_services.pickup();
    // A damaged row or a pickup point without a valid position writes nothing; the callers then
    // just emit finished.
    if (!m_hasPoint || !pickup.isValid())
        return false;
    const location::PickupAddress address = m_screen.address();
    // The saved text is built in the current language from the trimmed fields.
    pickup.setAddress(address, location::SavedAddressText(address, m_services.language()));
    return true;
}

void AddressEditController::showAddress()
{
    location::PickupPoint &pickup = m_services.pickup();
    // The bar and the signal carry the same text, read after setAddress has updated it.
    pickup.setInfoText(pickup.addressText());
    Q_EMIT infoRequested(pickup.addressText());
}

void AddressEditController::RAdr1Click()
{
    if (takeFields()) {
        SavedAddresses &saved = m_services.savedAddresses();
        const location::PickupPoint &pickup = m_services.pickup();
        const QString record = location::AddressRecord(pickup.address(), pickup.lat(), pickup.lon());
        // An existing row is overwritten by its id; otherwise the record is added to the first
        // list (add with true).
        const SavedAddresses::Result result = m_id > 0 ? saved.edit(m_id, record) : saved.add(true, record);
        if (result == SavedAddresses::Result::Full) {
            ShowMessage(m_dialogParent, GetTranslate(m_services.language(), texts::AddressListFull));
            return; // the passenger may add it to the other list instead
        }
        if (result == SavedAddresses::Result::Failed) {
            ShowMessage(m_dialogParent, GetTranslate(m_services.language(), texts::AddressNotSaved));
            return;
        }
        showAddress();
    }
    Q_EMIT finished();
}

void AddressEditController::RAdr2Click()
{
    if (takeFields()) {
        SavedAddresses &saved = m_services.savedAddresses();
        if (m_id > 0) {
            // With a saved row the second button deletes it, then clears the pickup address and
            // the information bar. m_id goes back to 0, so later clicks treat the address as new.
            if (saved.remove(m_id) == SavedAddresses::Result::Failed) {
                ShowMessage(m_dialogParent, GetTranslate(m_services.language(), texts::AddressNotSaved));
                return;
            }
            m_id = 0;
            m_services.pickup().setAddress({}, QString());
            m_services.pickup().setInfoText(QString());
            Q_EMIT infoRequested(QString());
        } else {
            const location::PickupPoint &pickup = m_services.pickup();
            const QString record = location::AddressRecord(pickup.address(), pickup.lat(), pickup.lon());
            // Any result other than Done, whether Full or a failure, shows its message and keeps
            // the screen open.
            const SavedAddresses::Result result = saved.add(false, record);
            if (result != SavedAddresses::Result::Done) {
                ShowMessage(m_dialogParent, GetTranslate(m_services.language(), result == SavedAddresses::Result::Full
                                                                                    ? texts::AddressListFull
                                                                                    : texts::AddressNotSaved));
                return;
            }
            showAddress();
        }
    }
    Q_EMIT finished();
}

} // namespace taxi
