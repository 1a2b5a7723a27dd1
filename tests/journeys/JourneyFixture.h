#pragma once

// A passenger's world on loopback: the demo city's map services (taxi-city), two dispatches
// (NUVO and TIRA, taxi-dispatch driven by hand through its standard input) and the real window
// over a documents folder of its own. Journeys press controls by their accessible names, read
// what the window shows and what each dispatch received.

#include "app/ClientServices.h"
#include "app/SettingsStore.h"
#include "core/AppConstants.h"
#include "core/TextHelpers.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"
#include "ui/map/MapWidget.h"
#include "ui/screens/map/MapScreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "../ui/ServerProcess.h"
#include "../ui/WindowTestHelpers.h"

namespace taxi::journey {

inline const QString PassPhrase = QStringLiteral("calatorie");
inline const QString CityCenter = QStringLiteral("45.64265,25.58868");
// A point on the demo city's streets, well inside it (its centre).
constexpr double Lat = 45.64265;
constexpr double Lon = 25.58868;
constexpr int CitySeed = 1;

using test::ServerProcess;

struct Dispatch {
    explicit Dispatch(QString name)
        : shortName(std::move(name))
    {
    }
    QString shortName;
    ServerProcess process;
    int tcp = 0;
    int http = 0;
    bool start()
    {
        const auto ports =
            process.start(QStringLiteral(TAXI_DISPATCH_BIN),
                          test::DispatchArguments(shortName, PassPhrase, 0.01,
                                                  {QStringLiteral("--city-seed"), QString::number(CitySeed),
                                                   QStringLiteral("--city-center"), CityCenter}),
                          test::DispatchPortsPattern);
        tcp = ports.captured(1).toInt();
        http = ports.captured(2).toInt();
        return ports.hasMatch();
    }
    // The passenger's key, read from the first message of an order it received.
    [[nodiscard]] QString orderKey() const
    {
        const QStringList orders = process.received(QStringLiteral("ComandaAdresa"));
        return orders.isEmpty() ? QString() : TagField(1, orders.last().mid(int(qstrlen("^C_ComandaAdresa"))));
    }
};

// The city and both dispatches, started once for a test run.
struct World {
    ServerProcess city{ServerProcess::Ending::Kill};
    int cityPort = 0;
    Dispatch nuvo{QStringLiteral("NUVO")};
    Dispatch tira{QStringLiteral("TIRA")};

    bool start()
    {
        const auto port = city.start(QStringLiteral(TAXI_CITY_BIN),
                                     {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
                                      QString::number(CitySeed), QStringLiteral("--center"), CityCenter},
                                     QStringLiteral("^http=(\\d+)"));
        cityPort = port.captured(1).toInt();
        return port.hasMatch() && nuvo.start() && tira.start();
    }
    [[nodiscard]] Dispatch &dispatch(int slot) { return slot == 1 ? nuvo : tira; }

    // The deployment: both dispatch slots, the probe and every map service on loopback.
    [[nodiscard]] DeploymentConfig deployment(bool cityUp = true) const
    {
        DeploymentConfig config = DeploymentConfig::compiledIn();
        const Dispatch *both[] = {&nuvo, &tira};
        for (int i = 0; i < 2; ++i) {
            DispatchConfig &d = config.dispatches[std::size_t(i)];
            d.host = QStringLiteral("127.0.0.1");
            d.tcpPort = both[i]->tcp;
            d.httpPort = both[i]->http;
            d.credential = Md5Hex(PassPhrase);
        }
        config.probeHost = QStringLiteral("127.0.0.1");
        config.probePort = nuvo.tcp;
        test::PointServicesAtCity(config.services, cityUp ? cityPort : test::closedPort());
        return config;
    }
};

// The passenger's window over a documents folder (kept across a restart when given).
class Passenger
{
public:
    Passenger(const DeploymentConfig &config, int language, QTemporaryDir *docs = nullptr, bool agreed = true)
        : m_ownDocs(docs ? nullptr : std::make_unique<QTemporaryDir>())
        , m_docs(docs ? *docs : *m_ownDocs)
        , m_config(config)
        , m_language(language)
    {
        paths = DataPaths::resolve(m_docs.path(), app::CityName);
        (void)paths.create();
        if (!QFile::exists(paths.cityDataDir + QStringLiteral("/Settings.ini"))) {
            AppSettings settings;
            settings.language = language;
            SettingsStore(paths.cityDataDir).write(settings);
            if (agreed) {
                SettingsStore(paths.cityDataDir).writeAgreement(true);
                PersonalStore(paths.cityDataDir)
                    .write({QStringLiteral("Ana Pop"), QStringLiteral("0722123456"), {}, {}});
            }
        }
    }
    ~Passenger() { close(); }
    Q_DISABLE_COPY_MOVE(Passenger)

    void open()
    {
        services = std::make_unique<ClientServices>(m_config, paths);
        window = std::make_unique<TTaxiClient>(*services);
        window->setAnimationTimes({0, 0, 0, 0});
        window->setStartIntervals(0, 500);
        window->resize(480, 760);
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get(), 5000);
        window->activateWindow();
    }
    void close()
    {
        test::answerAll(QMessageBox::No);
        window.reset();
        services.reset();
        (void)StopAllWorkers(5000);
    }

    // Romanian or English, as the passenger reads it.
    [[nodiscard]] QString tr(const char *ro, const char *en) const
    {
        return m_language == 0 ? QString::fromUtf8(ro) : QString::fromUtf8(en);
    }
    [[nodiscard]] int language() const { return m_language; }

    template <typename T> T *child(const char *name) const { return window->findChild<T *>(QString::fromLatin1(name)); }

    // The shown control a passenger finds by this name (its accessible name or its caption).
    [[nodiscard]] QAbstractButton *button(const QString &name) const
    {
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
            if (b->isVisibleTo(window.get()) && b->isEnabled() && (b->accessibleName() == name || b->text() == name))
                return b;
        }
        return nullptr;
    }
    // Presses it; false when no such control is shown.
    bool press(const QString &name) const
    {
        QAbstractButton *b = button(name);
        if (!b)
            return false;
        b->click();
        QCoreApplication::processEvents();
        return true;
    }
    // The shown field of that name: its accessible name, or the caption of the label naming it.
    [[nodiscard]] QLineEdit *field(const QString &name) const
    {
        for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
            if (e->isVisibleTo(window.get()) && e->accessibleName() == name)
                return e;
        }
        for (QLabel *label : window->findChildren<QLabel *>()) {
            auto *e = qobject_cast<QLineEdit *>(label->buddy());
            if (e && e->isVisibleTo(window.get()) && label->text() == name)
                return e;
        }
        return nullptr;
    }

    [[nodiscard]] map::MapWidget *map() const { return window->mapScreen()->mapWidget(); }
    // The information box's text, or empty while it is hidden.
    [[nodiscard]] QString info() const
    {
        return window->mapScreen()->infoShown() ? window->mapScreen()->infoText() : QString();
    }
    // The tips strip's text, or empty while it is hidden.
    [[nodiscard]] QString tips() const
    {
        const QWidget *box = child<QWidget>("LayoutTips");
        return box && box->isVisibleTo(window.get()) ? child<QLabel>("LTips")->text() : QString();
    }
    [[nodiscard]] QString orderButton() const { return child<QLabel>("CButon1")->text(); }
    // The short notice at the bottom of the window, or empty when none shows.
    [[nodiscard]] QString notice() const
    {
        const auto *label = window->findChild<QLabel *>(QStringLiteral("Notice"), Qt::FindDirectChildrenOnly);
        return label && label->isVisible() ? label->text() : QString();
    }

    // With TAXI_SCREENSHOTS=DIR the window is kept as DIR/<row>-<step>.png at each step.
    void shot(const char *step) const
    {
        const QString dir = qEnvironmentVariable("TAXI_SCREENSHOTS");
        if (dir.isEmpty() || !window)
            return;
        QTest::qWait(300); // tiles and overlays of the step settle
        const QString row = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-');
        window->grab().save(QStringLiteral("%1/%2-%3.png").arg(dir, row, QLatin1String(step)));
    }

    // Drags the map by `delta` pixels with the mouse and lets it rest.
    void drag(QPoint delta) const
    {
        QWidget *m = map();
        const QPoint from = m->rect().center();
        QTest::mousePress(m, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(m, from + delta * step / 8);
        QTest::mouseRelease(m, Qt::LeftButton, {}, from + delta);
    }

    std::unique_ptr<ClientServices> services;
    std::unique_ptr<TTaxiClient> window;
    DataPaths paths;

private:
    std::unique_ptr<QTemporaryDir> m_ownDocs;
    QTemporaryDir &m_docs;
    DeploymentConfig m_config;
    int m_language;
};

} // namespace taxi::journey
