#pragma once

#include "ui/screens/map/MapScreen.h"

#include <QFrame>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QLabel;

namespace taxi {

// The filter callout (CalloutFiltru) on the map screen. Page 1 (LayoutFiltru1): edit the
// favourite or blocked cars, the favourite filter, the dispatch filter, and the call-sign
// search (Indicativ, ButonCauta, ListaDispecerate). Page 2 (LayoutFiltru2): a tick list
// (ListViewFiltru) with its action button (ButonActiune). ButonInchide below both. It only
// shows what it is given and reports the buttons; FilterController decides.
class FilterCallout : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilterCallout)

public:
    struct Entry {
        QString text;
        QString detail;
        bool ticked = false;
    };

    explicit FilterCallout(QWidget *parent);

    void setAnimationTimes(const AnimationTimes &times) { m_times = times; }
    // Captions of page 1 and whether the dispatch-filter button shows.
    void setCaptions(const QString &favorites, const QString &blocked, const QString &favoriteFilter,
                     const QString &dispatchFilter, bool dispatchFilterVisible, const QString &search,
                     const QString &close, const QString &placeholder);
    // The search's dispatch rows; the first is chosen, the call-sign field emptied.
    void setSearchRows(const QStringList &rows);
    [[nodiscard]] QString callSign() const;
    [[nodiscard]] int searchRow() const;
    void focusCallSign();

    // Page 2 with `entries`, the action button's caption and fill, and a note under the list
    // (shown when not empty, e.g. for an empty list).
    void showList(const QList<Entry> &entries, const QString &action, const QString &fill, const QString &note);
    // The entries' details and ticks as now shown.
    [[nodiscard]] QList<Entry> entries() const;
    void showPage1();
    [[nodiscard]] bool onPage2() const;

    // Slides up from the bottom edge of the map screen (ArataCalloutfiltru) / hides it there.
    void open();
    void close();
    [[nodiscard]] bool isOpen() const { return isVisible(); }

Q_SIGNALS:
    void editFavoritesClicked();
    void editBlockedClicked();
    void favoriteFilterClicked();
    void dispatchFilterClicked();
    void searchClicked();
    void actionClicked();
    void closeClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(int y);

    AnimationTimes m_times;
    QWidget *m_page1 = nullptr;
    QWidget *m_page2 = nullptr;
    QPushButton *m_favorites = nullptr;
    QPushButton *m_blocked = nullptr;
    QPushButton *m_favoriteFilter = nullptr;
    QPushButton *m_dispatchFilter = nullptr;
    QLineEdit *m_callSign = nullptr;
    QPushButton *m_search = nullptr;
    QComboBox *m_rows = nullptr;
    QListWidget *m_list = nullptr;
    QLabel *m_note = nullptr;
    QPushButton *m_action = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace taxi
