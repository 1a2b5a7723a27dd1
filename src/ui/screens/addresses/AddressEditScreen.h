#pragma once

#include "location/PickupPoint.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace taxi {

// The saved-address edit screen (tab 4): the six fields EdAdr1..EdAdr6 (street, number, block,
// entrance, landmark, observations) each under its label, and the two action buttons RAdr1 and
// RAdr2 centred at the bottom. Enter in the first five fields moves to the next one; a tap on
// the empty area takes the focus from the field (LayoutEditareAdresa).
class AddressEditScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressEditScreen)

public:
    static constexpr int FieldCount = 6;

    explicit AddressEditScreen(QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *field(int index) const { return m_fields[index]; }
    [[nodiscard]] QPushButton *firstButton() const { return m_first; }
    [[nodiscard]] QPushButton *secondButton() const { return m_second; }

    void setAddress(const location::PickupAddress &address);
    // The six fields (the locality stays empty).
    [[nodiscard]] location::PickupAddress address() const;
    // Captions of the fields and, for a new or a saved address, of the two buttons.
    void retranslate(int language, bool savedAddress);
    // Places the fields and buttons for the layout scale `s`.
    void layOut(double s);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLabel *m_labels[FieldCount] = {};
    QLineEdit *m_fields[FieldCount] = {};
    QPushButton *m_first = nullptr;
    QPushButton *m_second = nullptr;
    double m_scale = 1.0;
};

} // namespace taxi
