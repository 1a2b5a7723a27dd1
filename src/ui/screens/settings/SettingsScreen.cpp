/*
 * Builds the settings tab from four checkboxes, a Romanian/English radio pair and a hidden
 * map-provider row, and converts between those widgets and an AppSettings value. load() pushes
 * stored values into the widgets and settings() reads them back out. The map row only shows and
 * keeps what setMapChoice() is given, and re-emits its button's click as mapRowClicked. The object
 * names (COptiune1..6, ChangeMap, LabelMap, ChangeMapOption) are the keys the caption table
 * matches, so renaming a widget loses its caption.
 */
#include "ui/screens/settings/SettingsScreen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace taxi {

SettingsScreen::SettingsScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSetari"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->setSpacing(12);
    // Each call creates the next checkbox, names it COptiune<n> and appends it to the column, so
    // the call order below fixes both the names and the on-screen order.
    auto option = [this, layout](int n) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("COptiune") + QString::number(n));
        layout->addWidget(box);
        return box;
    };
    m_autosave = option(1);
    m_radar = option(2);
    m_clusters = option(3);
    m_location = option(4);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    m_romanian = new QRadioButton(this);
    m_romanian->setObjectName(QStringLiteral("COptiune5"));
    m_english = new QRadioButton(this);
    m_english->setObjectName(QStringLiteral("COptiune6"));
    // Both radios share one exclusive group, so checking one in load() unchecks the other.
    auto *group = new QButtonGroup(this);
    group->addButton(m_romanian, 0);
    group->addButton(m_english, 1);
    layout->addWidget(m_romanian);
    layout->addWidget(m_english);

    m_mapRow = new QWidget(this);
    m_mapRow->setObjectName(QStringLiteral("ChangeMap"));
    auto *row = new QHBoxLayout(m_mapRow);
    row->setContentsMargins(0, 8, 0, 0);
    m_mapLabel = new QLabel(m_mapRow);
    m_mapLabel->setObjectName(QStringLiteral("LabelMap"));
    m_mapLabel->setMinimumWidth(48);
    m_mapLabel->setStyleSheet(QStringLiteral("font-weight:bold;"));
    m_mapOption = new QPushButton(m_mapRow);
    m_mapOption->setObjectName(QStringLiteral("ChangeMapOption"));
    connect(m_mapOption, &QPushButton::clicked, this, &SettingsScreen::mapRowClicked);
    row->addWidget(m_mapLabel);
    row->addWidget(m_mapOption, 1);
    layout->addWidget(m_mapRow);
    // Starts hidden; it appears only when setMapRowVisible(true) is called.
    m_mapRow->hide();
    layout->addStretch(1);
}

void SettingsScreen::setMapChoice(const QString &label, const QString &option, int choiceIndex)
{
    m_mapLabel->setText(label);
    m_mapOption->setText(option);
    m_mapChoice = choiceIndex;
}

void SettingsScreen::setMapRowVisible(bool visible)
{
    m_mapRow->setVisible(visible);
}

bool SettingsScreen::mapRowVisible() const
{
    // isHidden() reads the row's own flag, so the answer stays right while the whole tab is off
    // screen, where isVisible() would report false.
    return !m_mapRow->isHidden();
}

void SettingsScreen::load(const AppSettings &s)
{
    m_autosave->setChecked(s.autosave);
    m_radar->setChecked(s.radar);
    m_clusters->setChecked(s.clusters);
    m_location->setChecked(s.location);
    (s.language == Romanian ? m_romanian : m_english)->setChecked(true);
}

AppSettings SettingsScreen::settings() const
{
    AppSettings s;
    s.autosave = m_autosave->isChecked();
    s.radar = m_radar->isChecked();
    s.clusters = m_clusters->isChecked();
    s.location = m_location->isChecked();
    // Only two values come out: when the Romanian radio is not checked the result is English.
    s.language = m_romanian->isChecked() ? Romanian : English;
    return s;
}

} // namespace taxi
