// The taxi-records command-line program, run as a separate process.

#include "core/RecordFiles.h"
#include "core/RecordTable.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace taxi;

namespace {

// Outcome of one run of the tool; `exitCode` stays -1 when the process timed out or did not exit
// normally, and `err` then holds either the tool's standard error or the time-out note.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the tool built at TAXI_RECORDS_BIN and waits up to 10 s. On a time-out it kills the
// process, waits briefly for it to end, and returns with exit code -1, so a hang fails every test
// without blocking the run.
Result Run(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(TAXI_RECORDS_BIN), args);
    Result result;
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        result.err = QStringLiteral("taxi-records did not finish");
        return result;
    }
    // A crash becomes -1. It therefore never passes as success (0), nor as the positive exit code
    // that failures() expects.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestRecordsTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeThenRead();
    void appendThenReadTable();
    void encodeDecode();
    void failures_data();
    void failures();

private:
    // One folder is shared by every test function, so each test uses its own file name in it.
    QTemporaryDir m_dir;
};

void TestRecordsTool::writeThenRead()
{
    const QString path = m_dir.filePath(QStringLiteral("UltimaAdresa.dba"));
    // The record holds a newline and Romanian diacritics, so the round trip checks both multi-line
    // text and UTF-8.
    const QString record = QStringLiteral("[1]47.15000000[2]27.58000000[3]Piața Ștefan cel Mare\nbloc Ă[4]");

    const Result written = Run({QStringLiteral("write"), path, record});
    QCOMPARE(written.exitCode, 0);
    QCOMPARE(written.err, QString());
    QCOMPARE(CitireFisier(path), record); // the file is what the application reads

    const Result read = Run({QStringLiteral("read"), path});
    QCOMPARE(read.exitCode, 0);
    // "read" on a single-record file prints the record plus one newline.
    QCOMPARE(read.out, record + u'\n');
}

void TestRecordsTool::appendThenReadTable()
{
    const QString path = m_dir.filePath(QStringLiteral("Mesaje.dba"));
    const QStringList records{QStringLiteral("[1]întâi[2]"), QStringLiteral("[1]al doilea[2]"),
                              QStringLiteral("[1]al treilea ț[2]")};
    // The file starts absent, so each append prints the new record count: 1, then 2, then 3.
    for (qsizetype i = 0; i < records.size(); ++i) {
        const Result appended = Run({QStringLiteral("append"), path, records[i]});
        QCOMPARE(appended.exitCode, 0);
        QCOMPARE(appended.out, QString::number(i + 1) + u'\n');
    }
    QCOMPARE(RecordTable(path).records(), records);

    const Result read = Run({QStringLiteral("read"), path});
    QCOMPARE(read.exitCode, 0);
    // On a file with several records, "read" prefixes each one with its 1-based position and ": ".
    QCOMPARE(read.out, QStringLiteral("1: [1]întâi[2]\n2: [1]al doilea[2]\n3: [1]al treilea ț[2]\n"));
}

void TestRecordsTool::encodeDecode()
{
    const QString record = QStringLiteral("[1]Brâncuși\t7\n[2]");
    const Result encoded = Run({QStringLiteral("encode"), record});
    QCOMPARE(encoded.exitCode, 0);
    // Only the "ENCODE:" prefix and the trailing newline are checked; the encoded text in between
    // is treated as opaque.
    QVERIFY(encoded.out.startsWith(u"ENCODE:"));
    QVERIFY(encoded.out.endsWith(u'\n'));

    // chopped(1) drops the newline, so decode gets exactly the encoded text.
    const Result decoded = Run({QStringLiteral("decode"), encoded.out.chopped(1)});
    QCOMPARE(decoded.exitCode, 0);
    QCOMPARE(decoded.out, record + u'\n');
}

void TestRecordsTool::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message"); // part of what stderr must say

    // No test creates this file.
    const QString missing = m_dir.filePath(QStringLiteral("missing.dba"));
    QTest::newRow("no arguments") << QStringList() << QStringLiteral("Usage:");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("list")} << QStringLiteral("Usage:");
    QTest::newRow("missing operand") << QStringList{QStringLiteral("write"), missing} << QStringLiteral("Usage:");
    QTest::newRow("read missing file") << QStringList{QStringLiteral("read"), missing}
                                       << QStringLiteral("no such file");
    QTest::newRow("read a folder") << QStringList{QStringLiteral("read"), m_dir.path()}
                                   << QStringLiteral("not a regular file");
    QTest::newRow("write into a missing folder")
        << QStringList{QStringLiteral("write"), m_dir.filePath(QStringLiteral("no/x.dba")), QStringLiteral("[1]x[2]")}
        << QStringLiteral("cannot write");
    QTest::newRow("append to a folder") << QStringList{QStringLiteral("append"), m_dir.path(),
                                                       QStringLiteral("[1]x[2]")}
                                        << QStringLiteral("not a regular file");
}

void TestRecordsTool::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Result result = Run(args);
    // The exit code must be positive, which excludes both success and the -1 from a hang or crash.
    // Standard error is printed if the check fails.
    QVERIFY2(result.exitCode > 0, qPrintable(result.err));
    // A failing command must print nothing on standard output.
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
}

QTEST_GUILESS_MAIN(TestRecordsTool)
#include "tst_records_tool.moc"
