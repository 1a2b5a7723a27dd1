// codec-bench: timing of the record codec and of a table append.
//
// Prints the minimum and median time per operation in microseconds. The target is a whole
// 50-row table of 1 KB records encoded and decoded in under 2 ms.

#include "core/RecordCodec.h"
#include "core/RecordTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace taxi;

// A record of about `length` characters with the mix the application stores: tags, digits,
// coordinates and Romanian text with diacritics.
QString MakeRecord(int seed, int length)
{
    // The nine words are picked by index modulo 9, so changing how many there are means changing
    // the three `% 9` expressions below as well.
    static const QString words[] = {
        QStringLiteral("Strada"),   QStringLiteral("Ștefan cel Mare"), QStringLiteral("bloc"),
        QStringLiteral("scara"),    QStringLiteral("Piața Unirii"),    QStringLiteral("țărână"),
        QStringLiteral("Brâncuși"), QStringLiteral("ÎNTÂLNIRE"),       QStringLiteral("ușa"),
    };
    QString record;
    // Field numbers start at 1 and rise by one per tag; `field % 3` rotates between a coordinate
    // (0), a word with a number (1) and a pair of words (2).
    int field = 1;
    while (record.size() < length) {
        record += u'[' + QString::number(field) + u']';
        switch (field % 3) {
        case 0:
            // Eight decimals, e.g. seed 2, field 3: 47.15 + 0.0002 + 0.00003 gives "47.15023000".
            record += QString::number(47.15 + seed * 0.0001 + field * 0.00001, 'f', 8);
            break;
        case 1:
            record += words[(seed + field) % 9] + u' ' + QString::number(seed * 31 + field);
            break;
        default:
            record += words[(seed * 7 + field) % 9] + u", " + words[(field * 5) % 9];
            break;
        }
        ++field;
    }
    // The loop overshoots by up to one field, so the text is cut back to exactly `length`
    // characters; the tag appended after it carries the next field number, making the result a few
    // characters longer than `length`, e.g. "[12]" adds four.
    record.truncate(length);
    return record + u'[' + QString::number(field) + u']';
}

// Microseconds per call of the measured operation, which may cover a whole table.
struct Stats {
    double minUs = 0;
    double medianUs = 0;
};

Stats Measure(int iterations, const std::function<void()> &operation)
{
    // One sample per iteration, sorted afterwards so the front is the minimum and the middle
    // element the median (the upper of the two middle samples for an even count). `iterations`
    // must be above zero, or front() has no element to return.
    std::vector<double> times;
    times.reserve(std::size_t(iterations));
    QElapsedTimer timer;
    for (int i = 0; i < iterations; ++i) {
        timer.start();
        operation();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

void Report(const char *name, const Stats &stats)
{
    std::printf("%-44s min %10.1f us   median %10.1f us\n", name, stats.minUs, stats.medianUs);
}

// Keeps results alive so the work cannot be optimised away.
volatile qsizetype g_sink = 0;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Each figure below is taken over 300 runs of the whole operation, e.g. all rows of the table
    // at once, not per row.
    constexpr int Iterations = 300;

    QStringList table;
    for (int i = 0; i < RecordTable::Capacity; ++i)
        table.append(MakeRecord(i, 1024));
    // Ten times the row size, used only for the single large-record figures.
    const QString bigRecord = MakeRecord(99, 10 * 1024);

    // The first call computes the per-position key bytes; later calls reuse them.
    {
        // Timed once, before any other encode, so it includes the key-byte setup that the later
        // measurements skip.
        QElapsedTimer cold;
        cold.start();
        g_sink = g_sink + EncodeRecordText(bigRecord, true, true, true).size();
        std::printf("%-44s %10.1f us\n", "first 10 KB encode (key bytes computed)",
                    double(cold.nsecsElapsed()) / 1000.0);
    }

    // The table is encoded once up front so the decode figure covers decoding alone; the check
    // below ends the benchmark with exit code 1 if any row does not decode back to its record.
    QStringList encodedTable;
    for (const QString &record : table)
        encodedTable.append(EncodeRecordText(record, true, true, true));
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (DecodeRecordText(encodedTable[i]) != table[i]) {
            std::fprintf(stderr, "codec-bench: row %lld does not decode to its record\n", qlonglong(i + 1));
            return 1;
        }
    }

    Report("50 x 1 KB encode", Measure(Iterations, [&] {
               for (const QString &record : table)
                   g_sink = g_sink + EncodeRecordText(record, true, true, true).size();
           }));
    Report("50 x 1 KB decode", Measure(Iterations, [&] {
               for (const QString &cell : encodedTable)
                   g_sink = g_sink + DecodeRecordText(cell).size();
           }));
    // Encode and decode in one pass per row, the figure the whole-table target refers to.
    Report("50 x 1 KB encode + decode", Measure(Iterations, [&] {
               for (const QString &record : table)
                   g_sink = g_sink + DecodeRecordText(EncodeRecordText(record, true, true, true)).size();
           }));

    // Encoded once outside the timing so the 10 KB decode figure holds no encoding.
    const QString bigEncoded = EncodeRecordText(bigRecord, true, true, true);
    Report("10 KB record encode",
           Measure(Iterations, [&] { g_sink = g_sink + EncodeRecordText(bigRecord, true, true, true).size(); }));
    Report("10 KB record decode", Measure(Iterations, [&] { g_sink = g_sink + DecodeRecordText(bigEncoded).size(); }));

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "codec-bench: no temporary folder\n");
        return 1;
    }
    // The file is created in the temporary folder and goes away with it when `dir` is destroyed.
    RecordTable file(dir.filePath(QStringLiteral("Istoric.dba")));
    for (const QString &record : table)
        file.append(record);
    // Filling must reach exactly Capacity rows, so every append measured below runs on a full
    // table.
    if (file.count() != RecordTable::Capacity) {
        std::fprintf(stderr, "codec-bench: the table file was not filled\n");
        return 1;
    }
    // Shared by both append loops, so appendRolling continues cycling through the rows where
    // append stopped, e.g. at 300 after its 300 iterations.
    int next = 0;
    Report("RecordTable::append, 50-row file",
           Measure(Iterations, [&] { g_sink = g_sink + file.append(table[next++ % table.size()]); }));
    Report("RecordTable::appendRolling, 50-row file",
           Measure(Iterations, [&] { g_sink = g_sink + file.appendRolling(table[next++ % table.size()]); }));
    // Reads the whole table each iteration; only the count of records feeds the sink.
    Report("RecordTable::records, 50-row file", Measure(Iterations, [&] { g_sink = g_sink + file.records().size(); }));
    return 0;
}
