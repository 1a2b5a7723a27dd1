/*
 * Checks the client in two ways. In process, a window built over the compiled-in deployment and a
 * temporary data folder must show, fill its width at two sizes, and close with every worker
 * stopped. As a separate process, the built client binary starts offscreen with a deployment file
 * that holds a bad port value. It must create its folders, report that value on standard error,
 * keep running, and end normally on SIGTERM. An unknown option must make it exit with code 2 and
 * name the documents-dir option.
 */
#include "app/ClientServices.h"
#include "core/AppConstants.h"
#include "net/WorkerThread.h"
#include "ui/TaxiClient.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;

class TestUi : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowOpensLaysOutAndCloses();
    void clientBinaryStartsWithDeployment();
    void clientBinaryRejectsBadArguments();
};

void TestUi::windowOpensLaysOutAndCloses()
{
    QTemporaryDir dir;
    // The paths are resolved under the temporary folder, so the window writes only there, and
    // QTemporaryDir removes the folder when the test returns.
    const DataPaths paths = DataPaths::resolve(dir.path(), app::CityName);
    ClientServices services(DeploymentConfig::compiledIn(), paths);
    TTaxiClient window(services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, 5000));
    QCOMPARE(window.windowTitle(), QStringLiteral("Ravocab Taxi"));
    QVERIFY(window.centralWidget());
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("LayoutMain"));
    // The content follows the window at any size.
    for (const QSize size : {QSize(360, 640), QSize(1280, 800)}) {
        window.resize(size);
        // The width is polled for up to 2 seconds, because the central widget's geometry can
        // follow the resize through the event loop rather than at the call.
        QTRY_COMPARE_WITH_TIMEOUT(window.centralWidget()->size().width(), window.width(), 2000);
    }
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QVERIFY(StopAllWorkers(5000)); // closing let every worker go
}

void TestUi::clientBinaryStartsWithDeployment()
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("deploy.ini"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The port is not a number. The run below expects the client to name TcpPort on standard error
    // and to keep running anyway.
    file.write("[Dispatch1]\nTcpPort=banana\n");
    file.close();

    QProcess client;
    client.setProgram(QStringLiteral(TAXI_CLIENT_BIN));
    client.setArguments(
        {QStringLiteral("--documents-dir"), dir.filePath(QStringLiteral("docs")), QStringLiteral("--config"), config});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the offscreen platform the client builds its window without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(env);
    client.start();
    QVERIFY(client.waitForStarted(10000));
    // The folders appear once the window is being built.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(dir.filePath(QStringLiteral("docs/DATA/VELMORA"))).exists(), 15000);
    QVERIFY(QDir(dir.filePath(QStringLiteral("docs/MAPS"))).exists());
    QByteArray errors;
    // Standard error arrives in pieces, so each poll appends what is new to errors before
    // searching it. The text gathered so far is also the failure message.
    QTRY_VERIFY2_WITH_TIMEOUT((errors += client.readAllStandardError()).contains("TcpPort"), errors.constData(), 10000);
    QCOMPARE(client.state(), QProcess::Running); // a bad deployment value does not stop the app
    // SIGTERM closes the app as its window's close does: a normal exit, not a kill.
    client.terminate();
    // If SIGTERM has not ended the process within 10 seconds, it is killed so that it does not
    // outlive the test, and the test fails.
    if (!client.waitForFinished(10000)) {
        client.kill();
        QVERIFY(client.waitForFinished(10000));
        QFAIL("SIGTERM did not close the app");
    }
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
}

void TestUi::clientBinaryRejectsBadArguments()
{
    QProcess client;
    client.start(QStringLiteral(TAXI_CLIENT_BIN), {QStringLiteral("--no-such-option")});
    QVERIFY(client.waitForFinished(10000));
    QCOMPARE(client.exitCode(), 2);
    QVERIFY(client.readAllStandardError().contains("--documents-dir"));
}

QTEST_MAIN(TestUi)
#include "tst_ui.moc"
