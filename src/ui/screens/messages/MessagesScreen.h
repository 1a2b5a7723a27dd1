#pragma once

#include <QWidget>

class QLineEdit;
class QListView;
class QPushButton;
class QRadioButton;
class QStandardItemModel;

namespace taxi {

// The message screen (tab 6): the text field EdMesaj, the choice "to dispatch" (COptMes1) or
// "to driver" (COptMes2), the send button RButonMesaj, the search box SearchMesaje and the inbox
// list ListViewMesaje (header, then newest first; the row number is the entry's tag).
class MessagesScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MessagesScreen)

public:
    static constexpr int TagRole = Qt::UserRole + 1;

    explicit MessagesScreen(QWidget *parent = nullptr);

    [[nodiscard]] QListView *list() const { return m_list; }
    [[nodiscard]] QStandardItemModel *model() const { return m_model; }
    [[nodiscard]] QLineEdit *text() const { return m_text; }
    // Filters the list as the passenger types; emptied whenever the list is rebuilt.
    [[nodiscard]] QLineEdit *search() const { return m_search; }
    [[nodiscard]] QRadioButton *toDispatch() const { return m_toDispatch; }
    [[nodiscard]] QRadioButton *toDriver() const { return m_toDriver; }
    [[nodiscard]] QPushButton *sendButton() const { return m_send; }
    // The text field and the send block show only while a message can go.
    void setSendingVisible(bool visible);
    void retranslate(int language);

Q_SIGNALS:
    void deleteKeyPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_sendBlock = nullptr;
    QLineEdit *m_text = nullptr;
    QRadioButton *m_toDispatch = nullptr;
    QRadioButton *m_toDriver = nullptr;
    QPushButton *m_send = nullptr;
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
};

} // namespace taxi
