/*
 * Lays out six labelled address fields and two buttons by hand, with no layout manager. setAddress
 * and address() copy a PickupAddress into and out of the fields, trimming on the way out.
 * retranslate sets the captions by language and by whether a saved address is edited. layOut
 * places everything from the width, the height and a scale factor, and is rerun on resize and on
 * font changes.
 */
#include "ui/screens/addresses/AddressEditScreen.h"

#include "core/AddressTexts.h"
#include "core/LocationTexts.h"
#include "core/Translate.h"
#include "ui/frame/LayoutMath.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace taxi {

AddressEditScreen::AddressEditScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LayoutEditareAdresa"));
    setAutoFillBackground(true);
    // Each label is its field's buddy, so the label's mnemonic focuses the field; the names run
    // LAdr1..6 and EdAdr1..6.
    for (int i = 0; i < FieldCount; ++i) {
        m_labels[i] = new QLabel(this);
        m_labels[i]->setObjectName(QStringLiteral("LAdr%1").arg(i + 1));
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setObjectName(QStringLiteral("EdAdr%1").arg(i + 1));
        m_labels[i]->setBuddy(m_fields[i]);
    }
    // Enter moves on to the next field and Tab follows the same chain; Enter in the last field is
    // not connected here.
    for (int i = 0; i + 1 < FieldCount; ++i) {
        connect(m_fields[i], &QLineEdit::returnPressed, this, [this, i] { m_fields[i + 1]->setFocus(); });
        setTabOrder(m_fields[i], m_fields[i + 1]);
    }
    m_first = new QPushButton(this);
    m_first->setObjectName(QStringLiteral("RAdr1"));
    m_second = new QPushButton(this);
    m_second->setObjectName(QStringLiteral("RAdr2"));
    for (QPushButton *button : {m_first, m_second})
        button->setStyleSheet(
            QStringLiteral("QPushButton{background:#FFD700;border-radius:8px;font-weight:bold;padding:4px;}"
                           "QPushButton:focus{border:2px solid #303030;}"));
    // The tab chain continues from the last field to the first button and then to the second.
    setTabOrder(m_fields[FieldCount - 1], m_first);
    setTabOrder(m_first, m_second);
}

void AddressEditScreen::setAddress(const location::PickupAddress &address)
{
    const QString values[FieldCount] = {address.street,   address.number,   address.block,
                                        address.entrance, address.landmark, address.observations};
    for (int i = 0; i < FieldCount; ++i)
        m_fields[i]->setText(values[i]);
}

location::PickupAddress AddressEditScreen::address() const
{
    location::PickupAddress a;
    a.street = m_fields[0]->text().trimmed();
    a.number = m_fields[1]->text().trimmed();
    a.block = m_fields[2]->text().trimmed();
    a.entrance = m_fields[3]->text().trimmed();
    a.landmark = m_fields[4]->text().trimmed();
    a.observations = m_fields[5]->text().trimmed();
    return a;
}

void AddressEditScreen::retranslate(int language, bool savedAddress)
{
    const TextPair captions[FieldCount] = {texts::FieldStreet,   texts::FieldNumber,   texts::FieldBlock,
                                           texts::FieldEntrance, texts::FieldLandmark, texts::FieldObservations};
    for (int i = 0; i < FieldCount; ++i) {
        m_labels[i]->setText(GetTranslate(language, captions[i]));
        m_fields[i]->setAccessibleName(m_labels[i]->text());
    }
    m_first->setText(GetTranslate(language, savedAddress ? texts::EditAddress : texts::AddToFavoriteAddresses));
    m_second->setText(GetTranslate(language, savedAddress ? texts::DeleteAddress : texts::AddToOtherAddresses));
    m_first->setAccessibleName(m_first->text());
    m_second->setAccessibleName(m_second->text());
}

void AddressEditScreen::layOut(double s)
{
    m_scale = s;
    // Rows from top to bottom: the street across the full width, then number, block and entrance
    // in thirds, then landmark and observations in halves. The buttons are anchored to the bottom
    // edge.
    const double W = width();
    // At least what the passenger's font needs, so that a larger font clips nothing.
    const int labelH = std::max({18, int(std::lround(22 * s)), QFontMetrics(m_labels[0]->font()).height() + 2});
    const int fieldH = std::max({24, int(std::lround(36 * s)), m_fields[0]->sizeHint().height()});
    const int rowGap = std::max(8, int(std::lround(12 * s)));
    const auto place = [&](int i, double x, double y, double w) {
        m_labels[i]->setGeometry(int(x), int(y), int(w), labelH);
        m_fields[i]->setGeometry(int(x), int(y) + labelH, int(w), fieldH);
    };
    double y = 15;
    place(0, 15, y, W - 30);
    y += labelH + fieldH + rowGap;
    // Thirds leave four 15-pixel margins: for W = 360, third = 100 and the fields start at x = 15,
    // 130 and 245.
    const double third = (W - 60) / 3;
    place(1, 15, y, third);
    place(2, W / 2 - (W - 60) / 6, y, third);
    place(3, W - third - 15, y, third);
    y += labelH + fieldH + rowGap;
    // Halves leave 15-pixel margins and a 15-pixel gap: for W = 360, half = 157.5 and the fields
    // start at x = 15 and 187.5.
    const double half = W / 2 - 22.5;
    place(4, 15, y, half);
    place(5, W / 2 + 7.5, y, half);

    // The buttons are at most 300·s wide, never wider than W - 20, and centred.
    const int bw = std::min(int(W) - 20, int(std::lround(300 * s)));
    const int bh = std::max({int(std::lround(50 * s)), m_first->sizeHint().height(), m_second->sizeHint().height()});
    const int bx = (int(W) - bw) / 2;
    const int secondY = height() - 15 - bh;
    m_second->setGeometry(bx, secondY, bw, bh);
    // The first button sits above the second with half a button height between them: for bh = 50
    // its top is 75 pixels above the second's.
    m_first->setGeometry(bx, secondY - int(std::lround(1.5 * bh)), bw, bh);
}

void AddressEditScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scale comes from the top-level window's size, so it follows the window rather than this
    // widget.
    layOut(layout::UiScale(window() ? window()->size() : size(), 0.5));
}

void AddressEditScreen::mousePressEvent(QMouseEvent *event)
{
    // A tap on the empty area ends typing.
    if (QWidget *focus = focusWidget())
        focus->clearFocus();
    QWidget::mousePressEvent(event);
}

void AddressEditScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A font change reruns layOut with the last scale, because the row and button heights depend
    // on font metrics and size hints.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        layOut(m_scale);
}

} // namespace taxi
