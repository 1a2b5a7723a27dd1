// taxi-records: inspect and edit the application's record files (".dba") from the command line.

#include "core/RecordCodec.h"
#include "core/RecordFiles.h"
#include "core/RecordTable.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

using namespace taxi;

// Parses a command and its operands, runs the matching handler, and turns the outcome into an exit
// status. main strips the program path, and Run matches the command and operand count together,
// sending misuse to Usage. Read checks the first three bytes for the UTF-8 byte-order mark to
// choose single-record or table handling. Read and Append call ReadProblem first, so a missing,
// non-regular, oversized or unopenable file fails with a message instead of reading as empty.
// Results go to stdout and errors to stderr, both as UTF-8.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

const char UsageText[] =
    "Usage:\n"
    "  taxi-records read FILE          print the record(s) stored in FILE\n"
    "  taxi-records write FILE TEXT    store TEXT as the single-record file FILE\n"
    "  taxi-records append FILE TEXT   append TEXT to the table file FILE (capped at 50 rows)\n"
    "                                  and print the row number it was written to\n"
    "  taxi-records encode TEXT        print TEXT encoded as it is stored\n"
    "  taxi-records decode TEXT        print TEXT with its codec layers removed\n"
    "  taxi-records --help             print this text\n"
    "\n"
    "A file that begins with the UTF-8 byte-order mark is a single-record file: 'read' prints its\n"
    "record. Any other file is a table file, one record per line: 'read' prints every row as its\n"
    "row number, a colon, a space and the decoded record.\n"
    "Output is UTF-8. Exit status: 0 on success, 1 when a file cannot be read or written,\n"
    "2 on wrong usage.\n";

// Writes the UTF-8 bytes with fwrite and an explicit length, so the whole text is written even if
// it contains NUL characters.
void Print(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

int Fail(const QString &message)
{
    Print(stderr, QStringLiteral("taxi-records: ") + message + u'\n');
    return ExitFailure;
}

// An empty problem prints only the usage text. Either way the result is exit status 2.
int Usage(const QString &problem)
{
    if (!problem.isEmpty())
        Print(stderr, QStringLiteral("taxi-records: ") + problem + u'\n');
    std::fputs(UsageText, stderr);
    return ExitUsage;
}

// Why the file cannot be read, or empty when it can. Without this check a missing or
// unreadable file would just read as an empty record.
QString ReadProblem(const QString &path, qint64 maxSize)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file: ") + path;
    if (!info.isFile())
        return QStringLiteral("not a regular file: ") + path;
    // The limit depends on the file kind: callers pass MaxRecordFileSize or
    // RecordTable::MaxFileSize.
    if (info.size() > maxSize)
        return QStringLiteral("file too large: ") + path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();
    // The probe file closes when it leaves scope. The real read is done afterwards by the record
    // helpers.
    return {};
}

int Read(const QString &path)
{
    // Decide the kind by the first bytes, then check readability against that kind's limit.
    QByteArray head;
    {
        // If the file cannot be opened, head stays empty. The file is then treated as a table, and
        // ReadProblem below reports why it cannot be read.
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            head = file.read(3);
    }
    const bool singleRecord = head == "\xEF\xBB\xBF";
    const QString problem = ReadProblem(path, singleRecord ? MaxRecordFileSize : RecordTable::MaxFileSize);
    if (!problem.isEmpty())
        return Fail(problem);

    if (singleRecord) {
        Print(stdout, CitireFisier(path) + u'\n');
        return ExitOk;
    }
    bool ok = false;
    const QStringList cells = RecordTable(path).cells(&ok);
    if (!ok)
        return Fail(QStringLiteral("cannot read ") + path);
    // Rows are numbered from 1, so the first cell prints as "1: " followed by its decoded text.
    for (qsizetype i = 0; i < cells.size(); ++i)
        Print(stdout, QString::number(i + 1) + u": " + DecodeRecordText(cells[i]) + u'\n');
    return ExitOk;
}

int Write(const QString &path, const QString &text)
{
    if (!SalvareFisier(path, text))
        return Fail(QStringLiteral("cannot write ") + path);
    return ExitOk;
}

int Append(const QString &path, const QString &text)
{
    const QFileInfo info(path);
    // A missing file skips the check and goes straight to RecordTable::append. Only an existing
    // file is held to the table size limit.
    if (info.exists()) {
        const QString problem = ReadProblem(path, RecordTable::MaxFileSize);
        if (!problem.isEmpty())
            return Fail(problem);
    }
    const int row = RecordTable(path).append(text);
    // A returned row of 0 means the append failed. Otherwise it is the 1-based row number that was
    // printed.
    if (row == 0)
        return Fail(QStringLiteral("cannot write ") + path);
    Print(stdout, QString::number(row) + u'\n');
    return ExitOk;
}

int Run(const QStringList &args)
{
    if (args.isEmpty())
        return Usage(QStringLiteral("no command given"));
    const QString &command = args.first();
    if (command == u"--help" || command == u"-h" || command == u"help") {
        std::fputs(UsageText, stdout);
        return ExitOk;
    }
    // Counts the arguments after the command word. For example, "write FILE TEXT" gives 2.
    const qsizetype operands = args.size() - 1;
    if (command == u"read" && operands == 1)
        return Read(args[1]);
    if (command == u"write" && operands == 2)
        return Write(args[1], args[2]);
    if (command == u"append" && operands == 2)
        return Append(args[1], args[2]);
    if (command == u"encode" && operands == 1) {
        Print(stdout, EncodeRecordText(args[1], true, true, true) + u'\n');
        return ExitOk;
    }
    if (command == u"decode" && operands == 1) {
        Print(stdout, DecodeRecordText(args[1]) + u'\n');
        return ExitOk;
    }
    // This is reached only when no handler matched. It tells a known command with the wrong
    // operand count, such as 'read' with two operands, apart from an unknown command.
    const QStringList known{QStringLiteral("read"), QStringLiteral("write"), QStringLiteral("append"),
                            QStringLiteral("encode"), QStringLiteral("decode")};
    if (known.contains(command))
        return Usage(QStringLiteral("wrong number of arguments for '") + command + u'\'');
    return Usage(QStringLiteral("unknown command '") + command + u'\'');
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    // Drops the program path so Run sees the command at index 0.
    args.removeFirst();
    return Run(args);
}
