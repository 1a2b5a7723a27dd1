#pragma once

#include <QWidget>

class QFrame;
class QLineEdit;
class QListView;
class QPushButton;
class QStandardItemModel;

namespace taxi {

// The history screen (tab 5): the search box SearchIstoric, the list ListViewIstoricComenzi
// (header entry, then one entry per stored order, newest first; the row number is the entry's
// tag) and the action panel CalloutIstoric with its four buttons.
class HistoryScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryScreen)

public:
    static constexpr int TagRole = Qt::UserRole + 1;

    explicit HistoryScreen(QWidget *parent = nullptr);

    [[nodiscard]] QListView *list() const { return m_list; }
    [[nodiscard]] QStandardItemModel *model() const { return m_model; }
    // Filters the list as the passenger types; emptied whenever the list is rebuilt.
    [[nodiscard]] QLineEdit *search() const { return m_search; }
    // The panel's buttons: 0 show address, 1 delete, 2 favourite, 3 blocked.
    [[nodiscard]] QPushButton *panelButton(int index) const { return m_buttons[index]; }
    void openPanel();
    void closePanel();
    [[nodiscard]] bool panelOpen() const;
    void retranslate(int language);

Q_SIGNALS:
    void entryClicked(int tag);
    void deleteKeyPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QFrame *m_panel = nullptr;
    QPushButton *m_buttons[4] = {};
};

} // namespace taxi
