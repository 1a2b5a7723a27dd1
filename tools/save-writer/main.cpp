// taxi-save-writer: the victim and the judge of the crash-save loop (scripts/crash-saves.sh).
//
//   taxi-save-writer loop DIR     remove save leftovers, then save generation after generation
//   taxi-save-writer once DIR     remove save leftovers, then save one generation
//   taxi-save-writer check DIR S T  S, T = the generations last reported saved; checks the files
//
// The two files count their own generations. Each round saves the single-record file
// Localizare.dba with the record "[1]s[2]<padding>[3]" (s one more than it held) and then
// appends "[1]t[2]" to the table file Istoric.dba (t one more than its last row; capped at 50
// rows), and prints "saved s t". A kill at any moment must leave Localizare.dba at S or S+1 (the
// last reported, or the one being saved), and the table's rows whole and in increasing order
// with its last row at T or T+1.
#include "core/RecordFiles.h"
#include "core/RecordTable.h"
#include "core/SaveLeftovers.h"
#include "core/TextHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace taxi;

namespace {

const QString SingleName = QStringLiteral("Localizare.dba");
const QString TableName = QStringLiteral("Istoric.dba");

// The generation stored in a record, -1 when the record is not one of ours.
qint64 generationOf(const QString &record)
{
    bool ok = false;
    const qint64 g = TagField(1, record).toLongLong(&ok);
    return ok && g > 0 ? g : -1;
}

int save(const QDir &dir, bool forever)
{
    const int removed = RemoveSaveLeftovers(dir.path());
    std::printf("removed %d\n", removed);
    std::fflush(stdout);
    const QString single = dir.filePath(SingleName);
    qint64 g = QFile::exists(single) ? generationOf(CitireFisier(single)) : 0;
    RecordTable table(dir.filePath(TableName));
    const int rows = table.count();
    qint64 t = rows > 0 ? generationOf(table.record(rows)) : 0;
    if (g < 0 || t < 0)
        return 2;
    const QString padding(2048, u'p');
    do {
        ++g;
        if (!SalvareFisier(single, u"[1]" + QString::number(g) + u"[2]" + padding + u"[3]"))
            return 2;
        ++t;
        if (table.append(u"[1]" + QString::number(t) + u"[2]") == 0)
            return 2;
        std::printf("saved %lld %lld\n", static_cast<long long>(g), static_cast<long long>(t));
        std::fflush(stdout);
    } while (forever);
    return 0;
}

int check(const QDir &dir, qint64 last, qint64 lastRow)
{
    int faults = 0;
    auto fault = [&faults](const QString &text) {
        std::printf("FAULT %s\n", qPrintable(text));
        ++faults;
    };
    const QString single = dir.filePath(SingleName);
    qint64 g = 0;
    if (QFile::exists(single)) {
        const QString record = CitireFisier(single);
        g = generationOf(record);
        if (g < 0 || TagField(2, record).size() != 2048)
            fault(u"single-record file damaged: " + record.left(40));
    }
    if (g >= 0 && g != last && g != last + 1)
        fault(u"single-record file at generation " + QString::number(g) + u", expected " + QString::number(last) +
              u" or " + QString::number(last + 1));

    RecordTable table(dir.filePath(TableName));
    bool ok = false;
    const QStringList cells = table.cells(&ok);
    if (!ok)
        fault(QStringLiteral("table file unreadable"));
    qint64 previous = 0;
    for (int row = 1; row <= cells.size(); ++row) {
        const qint64 rowGen = generationOf(table.record(row));
        if (rowGen <= previous)
            fault(u"table row " + QString::number(row) + u" damaged or out of order");
        previous = rowGen;
    }
    if (previous != lastRow && previous != lastRow + 1)
        fault(u"table's last row at generation " + QString::number(previous) + u", expected " +
              QString::number(lastRow) + u" or " + QString::number(lastRow + 1));
    int leftovers = 0;
    for (const QString &name : dir.entryList(QDir::Files))
        leftovers += name != SingleName && name != TableName ? 1 : 0;
    std::printf("generation %lld %lld leftovers %d faults %d\n", static_cast<long long>(g),
                static_cast<long long>(previous), leftovers, faults);
    return faults == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() >= 3 && (args.at(1) == u"loop" || args.at(1) == u"once"))
        return save(QDir(args.at(2)), args.at(1) == u"loop");
    if (args.size() >= 5 && args.at(1) == u"check")
        return check(QDir(args.at(2)), args.at(3).toLongLong(), args.at(4).toLongLong());
    std::fputs("usage: taxi-save-writer loop DIR | once DIR | check DIR S T\n", stderr);
    return 2;
}
