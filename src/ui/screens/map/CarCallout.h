#pragma once

#include "fleet/FleetRules.h"
#include "ui/screens/map/MapScreen.h"

#include <QFrame>

class QCheckBox;
class QLabel;
class QPushButton;

namespace taxi {

// The car callout (CalloutInfo): the tapped car's title and its four buttons — route
// (ButonRuta), select or send a message (ButonSelect), favourite (ButonAddDelFavorite) and
// blocked (ButonAddDelBlocate) — with the "select all favourites" box (CheckAllFavorite). It
// slides up from the bottom edge of the map screen. The buttons report what was asked; the
// car lists and routes act on it.
class CarCalloutPanel : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CarCalloutPanel)

public:
    explicit CarCalloutPanel(QWidget *parent);

    void setAnimationTimes(const AnimationTimes &times) { m_times = times; }
    // Fills the panel; `data` is the car's CarCalloutData.
    void fill(const fleet::CarCallout &callout);
    [[nodiscard]] const fleet::CarCallout &content() const { return m_content; }

    // Opens it (slides up) or, when open, closes it (ArataCarInfo).
    void toggle();
    // Closes it and puts it at the bottom edge.
    void close();
    [[nodiscard]] bool isOpen() const { return isVisible(); }
    // The "select all favourites" box is ticked.
    [[nodiscard]] bool allFavoritesTicked() const;

Q_SIGNALS:
    void routeRequested(const QString &data);
    // Mode 0 selects or clears the selection of the car, mode 1 writes to the assigned car.
    void selectRequested(const QString &data, int mode);
    // Mode 0 adds the car to the list, mode 1 removes it.
    void favoriteRequested(const QString &data, int mode, bool allFavorites);
    void blockedRequested(const QString &data, int mode);

protected:
    void changeEvent(QEvent *event) override;

private:
    void place(int y);

    fleet::CarCallout m_content;
    AnimationTimes m_times;
    QLabel *m_title = nullptr;
    QPushButton *m_route = nullptr;
    QPushButton *m_select = nullptr;
    QPushButton *m_favorite = nullptr;
    QPushButton *m_blocked = nullptr;
    QCheckBox *m_allFavorites = nullptr;
};

} // namespace taxi
