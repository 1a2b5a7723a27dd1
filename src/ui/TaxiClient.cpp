#include "TaxiClient.h"

#include "app/AppConstants.h"
#include "app/SettingsStore.h"
#include "util/Device.h"

#include <QCloseEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace taxi {

TTaxiClient::TTaxiClient(DeploymentConfig config, DataPaths paths, QWidget *parent)
    : QMainWindow(parent)
    , m_config(std::move(config))
    , m_paths(std::move(paths))
    , m_core(m_config, m_paths)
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

    m_status = new QLabel(central);
    m_status->setObjectName(QStringLiteral("ConnectionStatus"));
    m_status->setWordWrap(true);
    m_status->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_status);

    setCentralWidget(central);
}

void TTaxiClient::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_core.Initialise();
    m_core.state().AppLifeState = 2;
    startConnecting();
    m_statusTimer = new QTimer(this);
    connect(m_statusTimer, &QTimer::timeout, this, &TTaxiClient::showStatus);
    m_statusTimer->start(1000);
    showStatus();
}

void TTaxiClient::closeEvent(QCloseEvent *event)
{
    m_core.CloseApp();
    QMainWindow::closeEvent(event);
}

void TTaxiClient::startConnecting()
{
    const PersonalData personal = PersonalStore(m_paths.cityDataDir).read();
    const SettingsStore settings(m_paths.cityDataDir);
    m_core.state().Language = settings.read(SystemLanguageCode()).language;
    m_core.SetPersonalData(personal.name, personal.phone, personal.mail);
    if (!Runtime().NetworkEnabled || !settings.readAgreement())
        return;
    // The first connections follow the reachability probe's first verdict by a few seconds.
    QTimer::singleShot(3000, this, [this] {
        m_core.Connect(0);
        m_core.StartThread();
    });
}

void TTaxiClient::showStatus()
{
    const ClientState &s = m_core.state();
    QStringList lines;
    if (!Runtime().NetworkEnabled)
        lines << QStringLiteral("Personal data missing or invalid (") + PersonalStore(m_paths.cityDataDir).path()
                     + u')';
    else if (!SettingsStore(m_paths.cityDataDir).readAgreement())
        lines << QStringLiteral("Privacy agreement not accepted (") + SettingsStore(m_paths.cityDataDir).path() + u')';
    for (int i = 1; i <= app::MaxDispatches; ++i) {
        const TTCPCon &con = s.TcpCon[std::size_t(i)];
        if (!con.Valid)
            continue;
        const QString state = con.sxProtocol ? QStringLiteral("logged in")
                              : con.Connected ? QStringLiteral("connected")
                              : con.sxSocketConnected ? QStringLiteral("connecting")
                                                      : QStringLiteral("idle");
        lines << s.dispatch(i).fullName + QStringLiteral(": ") + state;
    }
    lines << (s.InternetState.ExistInternet ? QStringLiteral("Internet reachable") : QStringLiteral("No internet"));
    m_status->setText(lines.join(u'\n'));
}

} // namespace taxi
