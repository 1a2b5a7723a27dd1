/*
 * Builds ten hidden button rows and shows only those whose entry is non-empty; each row holds a
 * phone picture, a centred text label and an operator picture. setEntries stores the raw entry as
 * a property on the text label. The layout and the dialling both read it back from there, so they
 * act on nothing until setEntries has run. layOutRows derives fonts and row heights from the
 * client size, and font changes rerun it with the last size.
 */
#include "ui/screens/call/CallScreen.h"

#include "mapview/FontScale.h"
#include "ui/frame/LayoutMath.h"
#include "ui/screens/call/CallDial.h"
#include "ui/text/IconSet.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace taxi {

CallScreen::CallScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabCall"));
    for (int n = 1; n <= RowCount; ++n) {
        Row row;
        row.button = new QPushButton(this);
        row.button->setObjectName(QStringLiteral("LCall") + QString::number(n));
        row.button->setCursor(Qt::PointingHandCursor);
        row.button->setStyleSheet(
            QStringLiteral("QPushButton{background:#FFFFFF;border:1px solid #C8C8C8;border-radius:6px;}"
                           "QPushButton:pressed{background:#E8F0FF;}"));
        auto *layout = new QHBoxLayout(row.button);
        layout->setContentsMargins(6, 2, 6, 2);
        row.phone = new QLabel(row.button);
        row.phone->setPixmap(IconSet::pixmap(QStringLiteral("Telefon"), 32, devicePixelRatioF()));
        row.text = new QLabel(row.button);
        row.text->setObjectName(QStringLiteral("CCall") + QString::number(n));
        row.text->setAlignment(Qt::AlignCenter);
        row.operatorImage = new QLabel(row.button);
        row.operatorImage->setObjectName(QStringLiteral("OCall") + QString::number(n));
        row.operatorImage->setFixedWidth(32);
        for (QLabel *label : {row.phone, row.text, row.operatorImage})
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(row.phone);
        layout->addWidget(row.text, 1);
        layout->addWidget(row.operatorImage);
        row.button->hide();
        // Each row holds its 1-based number, which Formeaza maps back to the stored entry.
        connect(row.button, &QPushButton::clicked, this, [this, n] { Formeaza(n); });
        m_rows.append(row);
    }
}

void CallScreen::setEntries(const QStringList &entries)
{
    for (int i = 0; i < RowCount; ++i) {
        // QStringList::value returns an empty string past the end, so a short list empties the
        // remaining rows.
        const QString text = entries.value(i);
        Row &row = m_rows[i];
        // The entry keeps its CR between name and phone; a label breaks lines at LF.
        row.text->setProperty("entry", text);
        row.text->setText(QString(text).replace(u'\r', u'\n'));
        // The picture is chosen from the dialable characters only, so the name and spaces do not
        // disturb the prefix match.
        const QString image = GetIconPhone(DialableNumber(text));
        // Operator pictures that the icon set lacks leave the cell empty.
        row.operatorImage->setPixmap(
            image.isEmpty() || !IconSet::contains(image) ? QPixmap() : IconSet::pixmap(image, 32, devicePixelRatioF()));
        row.operatorImage->setToolTip(image);
    }
}

void CallScreen::layOutRows(QSize client)
{
    const double scale = layout::UiScale(client, 0.5);
    // 50 scaled units are kept out of the height given to the rows.
    const int height = int(client.height() - 50 * scale);
    int shown = 0;
    // Counts the rows that will be shown, so that the row layout spreads only those over the
    // height.
    for (const Row &row : std::as_const(m_rows))
        shown += row.text->property("entry").toString().isEmpty() ? 0 : 1;
    const layout::CallRows rows = layout::CallRowLayout(height, shown, client.width());
    const double font = layout::ScaledFontSize(CallFontSize, client.height());
    // Sizes relative to the passenger's font; rows grow (up to the next row) to hold the text.
    int needed = rows.height;
    for (int i = 0; i < RowCount; ++i) {
        const Row &row = m_rows.at(i);
        const QString entry = row.text->property("entry").toString();
        double size = font;
        // Two-line entries get a smaller font: 0.8 of the scaled size, or 0.7 in the last row.
        // Example: at a scaled size of 20, a two-line entry uses 16, or 14 in row 10.
        if (entry.contains(u'\r'))
            size *= i == RowCount - 1 ? 0.7 : 0.8;
        const QFont f = map::DesignFont(this->font(), std::max(1.0, size));
        row.text->setFont(f);
        if (!entry.isEmpty())
            needed = std::max(
                needed, QFontMetrics(f).boundingRect(QRect(0, 0, rows.width, 10000), 0, row.text->text()).height() + 6);
    }
    // With more than one row shown, growth is capped at the distance between the second and third
    // row positions minus 2, so a row does not reach into the next one. With at most one row, the
    // needed height is used as is. The result is never below the layout's row height.
    const int spacing = shown > 1 ? rows.y.at(2) - rows.y.at(1) - 2 : needed;
    const int rowHeight = std::max(rows.height, std::min(needed, spacing));
    for (int i = 0; i < RowCount; ++i) {
        const Row &row = m_rows.at(i);
        row.button->setGeometry(rows.x, rows.y.at(i), rows.width, rowHeight);
        row.button->setVisible(!row.text->property("entry").toString().isEmpty());
    }
    // The size is kept for changeEvent; before the first layout it is an invalid QSize, so font
    // changes are ignored until then.
    m_client = client;
}

void CallScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) && m_client.isValid())
        layOutRows(m_client);
}

QPushButton *CallScreen::row(int n) const
{
    // Numbers outside 1..10 give null instead of indexing out of range.
    return n >= 1 && n <= RowCount ? m_rows.at(n - 1).button : nullptr;
}

void CallScreen::Formeaza(int ixTel)
{
    if (ixTel < 1 || ixTel > RowCount)
        return;
    // Reads the raw entry rather than the label text, and asks for a call only when some dialable
    // character remains.
    const QString number = DialableNumber(m_rows.at(ixTel - 1).text->property("entry").toString()).trimmed();
    if (!number.isEmpty())
        Q_EMIT callRequested(number);
}

} // namespace taxi
