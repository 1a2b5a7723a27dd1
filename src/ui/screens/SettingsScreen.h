#pragma once

#include "app/SettingsStore.h"

#include <QWidget>

class QCheckBox;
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

private:
    QCheckBox *m_autosave = nullptr;
    QCheckBox *m_radar = nullptr;
    QCheckBox *m_clusters = nullptr;
    QCheckBox *m_location = nullptr;
    QRadioButton *m_romanian = nullptr;
    QRadioButton *m_english = nullptr;
};

} // namespace taxi
