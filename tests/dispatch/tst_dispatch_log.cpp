// The dispatch server's log in process: local timestamps that take the time zone once a minute
// (and still turn with its changes), and a log file that never outgrows its cap.
#include "EventLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi::dispatch;
using namespace Qt::StringLiterals;

class TestDispatchLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void timestampIsLocalTime_data();
    void timestampIsLocalTime();
    void logFileRotatesAtItsCap();
};

void TestDispatchLog::timestampIsLocalTime_data()
{
    QTest::addColumn<QString>("utc");
    // The rows run in order on one thread, so the kept second and offset are carried from one
    // row to the next: across the changes of summer time (ctest pins Europe/Bucharest) and back.
    QTest::newRow("winter") << u"2024-01-15T10:20:30.123Z"_s;
    QTest::newRow("last ms of winter time") << u"2024-03-31T00:59:59.999Z"_s;
    QTest::newRow("first ms of summer time") << u"2024-03-31T01:00:00.000Z"_s;
    QTest::newRow("same minute, later") << u"2024-03-31T01:00:59.001Z"_s;
    QTest::newRow("last ms of summer time") << u"2024-10-27T00:59:59.999Z"_s;
    QTest::newRow("winter again") << u"2024-10-27T01:00:00.000Z"_s;
    QTest::newRow("back in time") << u"2020-02-29T23:59:59.999Z"_s;
    QTest::newRow("one ms on") << u"2020-03-01T00:00:00.000Z"_s;
}

void TestDispatchLog::timestampIsLocalTime()
{
    QFETCH(QString, utc);
    const qint64 ms = QDateTime::fromString(utc, Qt::ISODateWithMs).toMSecsSinceEpoch();
    const QString expected = QDateTime::fromMSecsSinceEpoch(ms).toString(u"yyyy-MM-ddThh:mm:ss.zzz"_s);
    QCOMPARE(QString::fromLatin1(LogTimestamp(ms)), expected);
}

void TestDispatchLog::logFileRotatesAtItsCap()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"dispatch.log"_s);
    constexpr qint64 Cap = 4096;
    QString error;
    QVERIFY2(LogToFile(path, Cap, 2, &error), qPrintable(error));
    // About 40 KB in one buffer: ten files' worth, of which the current one and two old ones stay.
    for (int i = 0; i < 400; ++i)
        LogLine(u"127.0.0.1:5000"_s, direction::Event,
                u"line %1 "_s.arg(i, 4, 10, QLatin1Char('0')) + QString(60, u'x'));
    FlushLog();

    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files, (QStringList{u"dispatch.log"_s, u"dispatch.log.1"_s, u"dispatch.log.2"_s}));
    // Oldest first, the files hold whole lines, each full but the newest, and follow each other
    // without a gap up to the last line written.
    QList<int> numbers;
    for (const QString &name : {u"dispatch.log.2"_s, u"dispatch.log.1"_s, u"dispatch.log"_s}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY2(text.size() <= Cap, qPrintable(name));
        QVERIFY2(text.size() > Cap - 200 || name == u"dispatch.log", qPrintable(name));
        QVERIFY(text.endsWith('\n'));
        for (const QByteArray &line : text.chopped(1).split('\n')) {
            QVERIFY2(line.size() > 24 && line.at(10) == 'T' && line.endsWith(QByteArray(60, 'x')), line.constData());
            numbers << line.mid(line.indexOf("line ") + 5, 4).toInt();
        }
    }
    QCOMPARE(numbers.last(), 399);
    for (qsizetype i = 1; i < numbers.size(); ++i)
        QCOMPARE(numbers.at(i), numbers.at(i - 1) + 1);
    QVERIFY(numbers.size() > 2 * Cap / 120);
}

QTEST_GUILESS_MAIN(TestDispatchLog)
#include "tst_dispatch_log.moc"
