#pragma once

#include <QObject>

namespace taxi {

class ClientServices;
class MessagesScreen;

// The message screen's rules: who can be written to, sending, the inbox list newest first,
// deleting one message with the Delete key and deleting all.
class MessagesController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessagesController)

public:
    MessagesController(ClientServices &services, MessagesScreen &screen, QWidget *dialogParent,
                       QObject *parent = nullptr);

    // Prepares the screen as it opens.
    void ShowScreenSendMessage();
    void CitesteMesaje();
    void RButonMesajClick();
    void StergeToateMesajele();
    // The tags of the entries shown, top to bottom (the header is -1); entries a search hides
    // are left out.
    [[nodiscard]] QList<int> tags() const;

private:
    void onDeleteKey();
    [[nodiscard]] int language() const;

    ClientServices &m_services;
    MessagesScreen &m_screen;
    QWidget *m_dialogParent;
};

} // namespace taxi
