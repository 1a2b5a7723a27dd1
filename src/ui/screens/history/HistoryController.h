#pragma once

#include <QObject>

namespace taxi {

class ClientServices;
class HistoryScreen;
class MapScreen;

// The history screen's rules: the list rebuilt from the history, the action panel (show the
// address on the map, delete the entry, favourite and blocked car), the Delete key's edit mode
// with check boxes, and deleting the whole history.
class HistoryController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryController)

public:
    HistoryController(ClientServices &services, HistoryScreen &screen, MapScreen &map, QObject *parent = nullptr);

    // Rebuilds the list from the file (every time the screen opens).
    void CitesteComenzi();
    void StergeTotIstoricul();
    [[nodiscard]] bool editMode() const { return m_editMode; }
    // The tags of the entries shown, top to bottom (the header is -1); entries a search hides
    // are left out.
    [[nodiscard]] QList<int> tags() const;

Q_SIGNALS:
    void mapRequested();

private:
    void onEntryClicked(int tag);
    void onDeleteKey();
    void showAddress();
    void deleteEntry();
    void toggleCarList(bool blocked);
    void updatePanelTexts();
    [[nodiscard]] int language() const;

    ClientServices &m_services;
    HistoryScreen &m_screen;
    MapScreen &m_map;
    int m_selected = 0;
    QString m_carKey;
    bool m_editMode = false;
};

} // namespace taxi
