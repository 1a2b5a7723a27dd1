#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace taxi {

// The saved-address list (tab 1): ListViewAdrese with a header entry per non-empty list
// ("Favorite addresses" tagged -1, "Other addresses" tagged -2) and one entry per address tagged
// with its identifier (1..50, 101..150), and the action callout CallOutAdrese that slides up
// over the list's bottom. The Delete key switches the list into edit mode (check boxes); in
// edit mode it asks for the ticked entries to be deleted.
class AddressListScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressListScreen)

public:
    static constexpr int IdRole = Qt::UserRole + 1;
    enum Button { ShowButton, EditButton, DeleteButton, MoveButton, ButtonCount };

    explicit AddressListScreen(QWidget *parent = nullptr);

    [[nodiscard]] QListWidget *list() const { return m_list; }
    [[nodiscard]] QPushButton *button(Button which) const { return m_buttons[which]; }
    [[nodiscard]] QFrame *callout() const { return m_callout; }

    // Removes every entry; the list leaves edit mode.
    void clear();
    void addHeader(int id, const QString &text);
    void addAddress(int id, const QString &text);
    [[nodiscard]] int idAt(int row) const;
    // The identifier of the entry whose callout is open (0: none).
    [[nodiscard]] int calloutId() const { return m_calloutId; }

    [[nodiscard]] bool editMode() const { return m_editMode; }
    void setEditMode(bool on);
    [[nodiscard]] QList<int> tickedIds() const;

    // Opens the callout for entry `id` (slides up in `durationMs`); closes it.
    void openCallout(int id, int durationMs);
    void closeCallout();
    [[nodiscard]] bool calloutOpen() const;

    void retranslate(int language);

Q_SIGNALS:
    void entryClicked(int id);
    void deleteKeyPressed();
    void listTouched();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitRowHeights();
    void showEmptyHint();
    [[nodiscard]] int calloutHeight() const;

    QListWidget *m_list = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_empty = nullptr; // shown instead of an empty list
    QFrame *m_callout = nullptr;
    QPushButton *m_buttons[ButtonCount] = {};
    int m_calloutId = 0;
    int m_language = 0;
    bool m_editMode = false;
};

} // namespace taxi
