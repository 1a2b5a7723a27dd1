#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace taxi {

class CallScreen;
class ClientServices;

// Calling a dispatch and complaining: the call screen's rows from the dispatch table, "tel:"
// for a tapped row, and the complaint e-mail ("mailto:") to the first dispatch's addresses.
class CallController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CallController)

public:
    using UrlOpener = std::function<bool(const QUrl &)>;

    CallController(ClientServices &services, CallScreen &screen, QObject *parent = nullptr);

    // What opens "tel:" and "mailto:" URLs (the desktop's handler by default).
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    // Fills the call screen's rows: "name CR phone" per dispatch slot, empty for an empty slot.
    void fillCalls();
    // Opens the complaint e-mail with the passenger's name and phone in its body.
    void TrimiteReclamatie();

private:
    // False when nothing on this machine could open it.
    bool openUrl(const QUrl &url);

    ClientServices &m_services;
    CallScreen &m_screen;
    UrlOpener m_openUrl;
};

} // namespace taxi
