#pragma once

#include "app/ClientCore.h"
#include "app/DataPaths.h"
#include "app/DeploymentConfig.h"

#include <QMainWindow>

class QLabel;
class QTimer;

namespace taxi {

// The application's one window.
class TTaxiClient : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TTaxiClient)

public:
    TTaxiClient(DeploymentConfig config, DataPaths paths, QWidget *parent = nullptr);
    ~TTaxiClient() override;

    [[nodiscard]] const DeploymentConfig &config() const { return m_config; }
    [[nodiscard]] const DataPaths &paths() const { return m_paths; }
    [[nodiscard]] ClientCore &core() { return m_core; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    // Reads the stored personal data and agreement; connects once both allow it.
    void startConnecting();
    void showStatus();

    DeploymentConfig m_config;
    DataPaths m_paths;
    ClientCore m_core;
    QLabel *m_status = nullptr;
    QTimer *m_statusTimer = nullptr;
    bool m_started = false;
};

} // namespace taxi
