// Record files as found on disk: a single-record file and a table file of any content are
// read without harm, and a table that was read saves and reads back the same rows.
#include "FuzzSupport.h"
#include "core/RecordFiles.h"
#include "core/RecordTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace taxi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // In memory where the system offers it: every save syncs its file, which on a disk would
    // cost more than the parsing under test.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/taxi-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/taxi-fuzz-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("Istoric.dba"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    (void)CitireFisier(path);
    RecordTable table(path);
    bool ok = false;
    const QStringList cells = table.cells(&ok);
    (void)table.records();
    if (ok && table.count() > 0) {
        // Deleting the last row keeps every other row as it was.
        const int count = table.count();
        if (table.remove(count)) {
            RecordTable again(path);
            TAXI_FUZZ_CHECK(again.count() == count - 1);
            for (int row = 1; row < count; ++row)
                TAXI_FUZZ_CHECK(again.cell(row) == cells.at(row - 1));
        }
    }
    return 0;
}
