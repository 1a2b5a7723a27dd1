#pragma once

#include "core/Geo.h"

#include <QObject>

class QWidget;

namespace taxi {

class AddressEditScreen;
class ClientServices;

// The rules of the edit screen: it opens on the pickup address (the information bar) or on a
// saved address (the list); the first button adds the typed address to the favourites or saves
// the changes of the saved one, the second adds it to the other addresses or deletes the saved
// one. Every change goes through the saved-address store; a full list refuses the addition and
// the screen stays open with the message. Without a point nothing is written.
class AddressEditController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressEditController)

public:
    AddressEditController(ClientServices &services, AddressEditScreen &screen, QWidget *dialogParent,
                          QObject *parent = nullptr);

    // Fills the fields from the pickup address; a selected saved address is the one edited.
    void openForPickup();
    // Makes saved address `id` the pickup address and opens it.
    void openForSaved(int id);
    [[nodiscard]] int editedId() const { return m_id; }

    void RAdr1Click();
    void RAdr2Click();
    void retranslate(int language);

Q_SIGNALS:
    // The screen is done: back to the map.
    void finished();
    // The information bar's text.
    void infoRequested(const QString &text);

private:
    // The six fields become the pickup address; false without a point.
    bool takeFields();
    void showAddress();

    ClientServices &m_services;
    AddressEditScreen &m_screen;
    QWidget *m_dialogParent = nullptr;
    int m_id = 0;           // the saved address edited, 0 for a new one
    bool m_hasPoint = true; // false: a damaged row without a point, nothing is written
};

} // namespace taxi
