#pragma once

#include <QObject>

namespace taxi {

class AddressListScreen;
class ClientServices;

// The rules of the saved-address list: it is rebuilt from the two address files whenever they
// change; an entry opens the action callout (show, edit, delete, move to the other list); the
// Delete key enters edit mode and, pressed again, deletes the ticked addresses. Every change
// goes through the saved-address store; a refused addition or move is told to the passenger.
class AddressListController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressListController)

public:
    AddressListController(ClientServices &services, AddressListScreen &screen, QWidget *dialogParent,
                          QObject *parent = nullptr);

    void setCalloutDuration(int ms) { m_calloutMs = ms; }
    // Rebuilds the list from both files (CitesteAdrese); the callout closes.
    void CitesteAdrese();
    // The callout's buttons for the entry it was opened for.
    void ButonArataAdresaClick();
    void ButonEditeazaAdresaClick();
    void ButonStergeAdresaClick();
    void ButonMutaAdresaClick();
    // The Delete key on the list.
    void ListViewAdreseKeyUp();
    void retranslate(int language);

Q_SIGNALS:
    // The saved address is now the pickup address: the map should come back.
    void mapRequested();
    // The edit screen should open for saved address `id`.
    void editRequested(int id);

private:
    void onEntryClicked(int id);
    void tell(int result);

    ClientServices &m_services;
    AddressListScreen &m_screen;
    QWidget *m_dialogParent = nullptr;
    int m_calloutMs = 300;
};

} // namespace taxi
