#pragma once

#include "orders/OrderComposer.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace taxi {

// The order screen (tab 8): the six address fields EdCom1..EdCom6, the dispatch callout
// (DispatchButton, CalloutDispatch with UseDispach1..10), the option callout (OptionButton,
// CalloutOption with COptCom1..14) and the order button RComanda1. Shows what its controller
// sets; reports the passenger's presses.
class OrderScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderScreen)

public:
    static constexpr int MaxDispatchBoxes = 10;

    explicit OrderScreen(QWidget *parent = nullptr);

    [[nodiscard]] orders::OrderAddress address() const;
    void setAddress(const orders::OrderAddress &address);
    [[nodiscard]] QString options() const;
    void setOptions(const QString &options);
    // Box `slot` (1..10): shown with its brand name when `name` is not empty.
    void setDispatchBox(int slot, const QString &name, bool ticked);
    [[nodiscard]] bool dispatchTicked(int slot) const;
    [[nodiscard]] int dispatchTickedCount() const;
    void setCalloutButtonsVisible(bool dispatches, bool options);
    void openDispatchCallout(bool open);
    void openOptionCallout(bool open);
    [[nodiscard]] bool dispatchCalloutOpen() const;
    void retranslate(int language);
    void focusFirstField();

Q_SIGNALS:
    void orderPressed();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refreshCounts();

    int m_language = 1;
    std::array<QLabel *, 6> m_labels{};
    std::array<QLineEdit *, 6> m_fields{};
    QPushButton *m_dispatchButton = nullptr;
    QFrame *m_dispatchCallout = nullptr;
    std::array<QCheckBox *, MaxDispatchBoxes> m_dispatches{};
    QPushButton *m_optionButton = nullptr;
    QFrame *m_optionCallout = nullptr;
    std::array<QCheckBox *, orders::OptionCount> m_options{};
    QPushButton *m_order = nullptr;
};

} // namespace taxi
