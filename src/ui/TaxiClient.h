#pragma once

#include "app/DataPaths.h"
#include "app/DeploymentConfig.h"

#include <QMainWindow>

class QLabel;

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

private:
    void buildLayout();

    DeploymentConfig m_config;
    DataPaths m_paths;
};

} // namespace taxi
