#pragma once

#include "app/SettingsStore.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace taxi {

// The settings screen (tab 2): four options (COptiune1..4) and the language (COptiune5
// Romanian, COptiune6 English, one group). It only shows and collects the values; the window
// reads and writes "Settings.ini".
class SettingsScreen : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsScreen)

public:
    explicit SettingsScreen(QWidget *parent = nullptr);

    void load(const AppSettings &settings); // `language` resolved to 0 or 1
    [[nodiscard]] AppSettings settings() const;

    // The map row (ChangeMap): the provider's label (LabelMap), its option text and its choice
    // index (0 OpenStreetMap, 1 HERE, 2 Bing). Shown only while the passenger may choose.
    void setMapChoice(const QString &label, const QString &option, int choiceIndex);
    [[nodiscard]] int mapChoice() const { return m_mapChoice; }
    void setMapRowVisible(bool visible);
    [[nodiscard]] bool mapRowVisible() const;

Q_SIGNALS:
    // The passenger tapped the map row.
    void mapRowClicked();

private:
    QCheckBox *m_autosave = nullptr;
    QCheckBox *m_radar = nullptr;
    QCheckBox *m_clusters = nullptr;
    QCheckBox *m_location = nullptr;
    QRadioButton *m_romanian = nullptr;
    QRadioButton *m_english = nullptr;
    QWidget *m_mapRow = nullptr;
    QLabel *m_mapLabel = nullptr;
    QPushButton *m_mapOption = nullptr;
    int m_mapChoice = 0;
};

} // namespace taxi
