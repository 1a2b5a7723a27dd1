/*
 * Builds the settings tab as a vertical column: four check boxes, a separator and two language
 * radio buttons. It copies an AppSettings into and out of those widgets. With neither radio button
 * checked, settings() reports English, so load sets the language that settings() later reads.
 */
#include "SettingsScreen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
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
    // Each call appends one check box named COptiune plus n, so the order of the calls fixes both
    // the names and the vertical order.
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
    // The group makes the two radio buttons exclusive, so load only needs to check one of them.
    auto *group = new QButtonGroup(this);
    group->addButton(m_romanian, 0);
    group->addButton(m_english, 1);
    layout->addWidget(m_romanian);
    layout->addWidget(m_english);
    layout->addStretch(1);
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
    s.language = m_romanian->isChecked() ? Romanian : English;
    return s;
}

} // namespace taxi
