#pragma once

// What the window tests share: the message boxes the window has open, answering them, and a
// loopback port nothing listens on.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTcpServer>

namespace taxi::test {

// A loopback port that nothing listens on: the reachability probe never succeeds there.
inline int closedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    const int port = server.serverPort();
    server.close();
    return port;
}

inline QList<QMessageBox *> openBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

// The texts of the open boxes (in no particular order), joined by "|": one box gives its text.
inline QString boxText()
{
    QStringList texts;
    for (QMessageBox *box : openBoxes())
        texts << box->text();
    return texts.join(u'|');
}

// Presses `answer` (or OK where the box has no such button) on every open box.
inline void answerAll(QMessageBox::StandardButton answer)
{
    for (QMessageBox *box : openBoxes()) {
        QAbstractButton *button = box->button(answer) ? box->button(answer) : box->button(QMessageBox::Ok);
        button->click();
    }
    QCoreApplication::processEvents();
}

} // namespace taxi::test
