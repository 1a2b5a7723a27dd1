#include "TaxiClient.h"

#include "app/AppConstants.h"

#include <QLabel>
#include <QVBoxLayout>

namespace taxi {

TTaxiClient::TTaxiClient(DeploymentConfig config, DataPaths paths, QWidget *parent)
    : QMainWindow(parent)
    , m_config(std::move(config))
    , m_paths(std::move(paths))
{
    setObjectName(QStringLiteral("TaxiClient"));
    setWindowTitle(app::AppTitle);
    buildLayout();
    // A phone-shaped portrait window by default; any size lays itself out.
    resize(420, 760);
    setMinimumSize(320, 480);
}

TTaxiClient::~TTaxiClient() = default;

void TTaxiClient::buildLayout()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("LayoutMain"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *mapPlaceholder = new QLabel(central);
    mapPlaceholder->setObjectName(QStringLiteral("MapPlaceholder"));
    mapPlaceholder->setAlignment(Qt::AlignCenter);
    mapPlaceholder->setAutoFillBackground(true);
    mapPlaceholder->setStyleSheet(QStringLiteral("background:#EBE7E0;color:#555;font-size:18px;"));
    mapPlaceholder->setText(app::AppTitle);
    layout->addWidget(mapPlaceholder, 1);

    setCentralWidget(central);
}

} // namespace taxi
