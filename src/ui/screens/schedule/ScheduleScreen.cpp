/*
 * Lays out the schedule screen: a word-wrapped prompt, two round yellow badges showing the chosen
 * hour and minute, and the hour and minute lists side by side below them. Each list starts with a
 * bold header row, so row k of the hour list is hour k-1 and row k of the minute list is minute
 * (k-1)*5. fillLists rebuilds both lists for a language while keeping any selected rows.
 * changeEvent resizes the badges whenever the screen's font changes.
 */
#include "ui/screens/schedule/ScheduleScreen.h"
#include "ui/frame/ShownEntries.h"

#include "core/Texts.h"
#include "mapview/FontScale.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace taxi {

namespace {

// 18 px at the usual desktop font; the round badge grows with the passenger's font (`base`).
void sizeBadge(QLabel *label, const QFont &base)
{
    QFont font = map::DesignFont(base, 18);
    font.setBold(true);
    label->setFont(font);
    // The side fits two digits plus 20 px of padding but is never under 50 px, and a radius of
    // half the side makes the badge a circle. For example, if "00" measures 24 px, the side is
    // max(50, 44) = 50 and the radius is 25.
    const int side = std::max(50, QFontMetrics(font).horizontalAdvance(QStringLiteral("00")) + 20);
    label->setFixedSize(side, side);
    // The style sheet is scoped by object name, so only this badge gets the yellow round
    // background.
    label->setStyleSheet(u'#' + label->objectName() + u"{background:#FFC400;border-radius:" +
                         QString::number(side / 2) + u"px;}");
}

QLabel *roundLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(QStringLiteral("??"), parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    // The badge is sized from the parent's font at creation. changeEvent resizes it when that font
    // changes later.
    sizeBadge(label, parent->font());
    return label;
}

void fill(QListWidget *list, const QString &header, const QString &item, int count, int step)
{
    // clear() drops the earlier items, so refilling for another language does not add a second
    // set.
    list->clear();
    auto *head = new QListWidgetItem(header, list);
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    head->setTextAlignment(Qt::AlignCenter);
    head->setSizeHint(QSize(0, 30));
    for (int k = 0; k < count; ++k) {
        // Item k is the item text followed by k*step padded to two digits. Hours run 00..23, and
        // for minutes k=11 gives "55".
        auto *entry = new QListWidgetItem(item + QString::number(k * step).rightJustified(2, u'0'), list);
        entry->setTextAlignment(Qt::AlignCenter);
    }
}

} // namespace

ScheduleScreen::ScheduleScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSchedule"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 10, 15, 0);
    m_prompt = new QLabel(this);
    m_prompt->setObjectName(QStringLiteral("CProgramare"));
    m_prompt->setWordWrap(true);
    m_prompt->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_prompt);
    auto *time = new QHBoxLayout;
    time->addStretch(1);
    m_hour = roundLabel(this, QStringLiteral("COra"));
    m_minute = roundLabel(this, QStringLiteral("CMinute"));
    time->addWidget(m_hour);
    time->addWidget(new QLabel(QStringLiteral(":"), this));
    time->addWidget(m_minute);
    time->addStretch(1);
    layout->addSpacing(20);
    layout->addLayout(time);
    layout->addSpacing(20);
    auto *lists = new QHBoxLayout;
    m_hours = new layout::ListWidget(this);
    m_hours->setObjectName(QStringLiteral("ListViewOra"));
    m_minutes = new layout::ListWidget(this);
    m_minutes->setObjectName(QStringLiteral("ListViewMinute"));
    lists->addWidget(m_hours);
    lists->addWidget(m_minutes);
    layout->addLayout(lists, 1);
    // The lists are filled once in language 1, so they are not empty before a controller refills
    // them.
    fillLists(1);
}

void ScheduleScreen::setPrompt(const QString &text)
{
    m_prompt->setText(text);
}

QString ScheduleScreen::prompt() const
{
    return m_prompt->text();
}

void ScheduleScreen::setTime(const QString &hour, const QString &minute)
{
    m_hour->setText(hour);
    m_minute->setText(minute);
    m_hour->setAccessibleName(hour);
    m_minute->setAccessibleName(minute);
}

QString ScheduleScreen::timeText() const
{
    return m_hour->text() + u':' + m_minute->text();
}

void ScheduleScreen::fillLists(int language)
{
    // Rows are read before fill clears the lists and are restored afterwards. Row 0 (the header)
    // and -1 (no selection) are not restored.
    const int hour = m_hours->currentRow();
    const int minute = m_minutes->currentRow();
    fill(m_hours, GetTranslate(language, texts::HourHeader), GetTranslate(language, texts::HourItem), 24, 1);
    fill(m_minutes, GetTranslate(language, texts::MinuteHeader), GetTranslate(language, texts::MinuteItem), 12, 5);
    m_hours->setAccessibleName(GetTranslate(language, texts::HourHeader));
    m_minutes->setAccessibleName(GetTranslate(language, texts::MinuteHeader));
    if (hour > 0)
        m_hours->setCurrentRow(hour);
    if (minute > 0)
        m_minutes->setCurrentRow(minute);
}

void ScheduleScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The badges have a font of their own: they follow the screen's (the passenger's) here.
    if (event->type() == QEvent::FontChange && m_hour) {
        sizeBadge(m_hour, font());
        sizeBadge(m_minute, font());
    }
}

} // namespace taxi
