/*
 * Replaces a file's content so that a reader finds either the old file or the new one whole, never
 * a half-written mix. The new bytes go into a freshly created sibling file that is opened
 * exclusively, gets the old file's permission bits, is written in full, optionally synced and
 * closed, and only then is renamed over the target. After a Synced save the folder is synced too.
 * Each failing step closes and unlinks the sibling, and Fail turns the step name and errno into
 * the error text.
 */
#include "core/AtomicSave.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace taxi {

namespace {

// Each attempt draws a new six-character suffix, so every one of the 64 names must already exist
// before the save gives up with EEXIST.
constexpr int TemporaryNameAttempts = 64;

// Each of the six characters is drawn uniformly from the 62 letters and digits. The bound is
// sizeof(Letters) - 1 so that the terminating null is never picked.
QByteArray RandomSuffix()
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, '0');
    for (char &c : suffix)
        c = Letters[QRandomGenerator::global()->bounded(int(sizeof(Letters) - 1))];
    return suffix;
}

// write() until everything is out; false on the first error (errno is kept).
bool WriteAll(int fd, QByteArrayView content)
{
    // write() may take fewer bytes than asked, so the pointer and count advance by what it took.
    // For example, 10000 bytes of which 4096 are written leaves 5904 for the next round. EINTR
    // only repeats the call, and a zero return is turned into EIO so the loop cannot spin and the
    // caller still has an errno to report.
    const char *data = content.data();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// A file system that cannot sync (EINVAL, ENOTSUP) has nothing more to give: not a failure.
bool SyncFailed(int result)
{
    // A zero result is success. A nonzero one counts as a failure unless errno says the file
    // system cannot sync (EINVAL, ENOTSUP) or is read-only (EROFS).
    return result != 0 && errno != EINVAL && errno != ENOTSUP && errno != EROFS;
}

// An empty folder stands for the current directory, which is where a bare relative file name
// lives. Failing to open or sync the folder is ignored because the save has already succeeded.
void SyncFolder(const QByteArray &folder)
{
    const int fd = ::open(folder.isEmpty() ? "." : folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // the rename is done either way; this only hastens it to the disk
    ::close(fd);
}

// Builds "step: system message", for example "rename: " followed by the strerror text. It always
// returns false so that callers can return it directly.
bool Fail(QString *error, const char *step, int code)
{
    if (error)
        *error = QString::fromLatin1(step) + u": " + QString::fromLocal8Bit(std::strerror(code));
    return false;
}

} // namespace

bool SaveFileAtomically(const QString &path, QByteArrayView content, SaveDurability durability, QString *error)
{
    // Resolving the link first keeps the link itself in place. Renaming onto the link's own path
    // would replace the link with a plain file.
    QString targetPath = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        targetPath = info.symLinkTarget();
    // encodeName gives the local 8-bit form the POSIX calls need. An empty result means there is
    // no usable name.
    const QByteArray target = QFile::encodeName(targetPath);
    if (target.isEmpty())
        return Fail(error, "no file name", ENOENT);

    // When the target is missing, the save creates a new file. When the target exists but is a
    // directory, device or other non-regular entry, the save refuses before any temporary file is
    // made.
    struct stat existing = {};
    const bool hadFile = ::stat(target.constData(), &existing) == 0;
    if (hadFile && !S_ISREG(existing.st_mode))
        return Fail(error, "not a regular file", EISDIR);

    int fd = -1;
    QByteArray temporary;
    // O_EXCL makes open fail rather than reuse any existing file, such as an earlier leftover.
    // Only EEXIST leads to another name; errors such as a missing folder or denied access end the
    // save at once.
    for (int attempt = 0; attempt < TemporaryNameAttempts && fd < 0; ++attempt) {
        temporary = target + QStringView(SaveTemporaryInfix).toLatin1() + RandomSuffix();
        // The mode 0666 is narrowed by the process's umask, as for any new file.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return Fail(error, "create", errno);
    }
    // All 64 attempts met an existing name.
    if (fd < 0)
        return Fail(error, "create", EEXIST);

    // errno is captured before close and unlink, which may overwrite it, so the reported cause is
    // the failing step's own.
    auto abandon = [&](const char *step) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        return Fail(error, step, code);
    };
    // The replacement keeps the old file's permission bits, including the setuid, setgid and
    // sticky bits (07777). A brand-new file keeps the umask-narrowed mode.
    if (hadFile && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return abandon("permissions");
    if (!WriteAll(fd, content))
        return abandon("write");
    // The data must reach the disk before the rename. Otherwise a crash could leave the new name
    // pointing at a file whose content was never written.
    if (durability == SaveDurability::Synced && SyncFailed(::fdatasync(fd)))
        return abandon("sync");
    // close can report a deferred write error. The descriptor is released either way, so only the
    // temporary file is removed here and abandon, which would close it again, is not used.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return Fail(error, "close", code);
    }
    // The temporary file sits in the same folder as the target, so rename swaps the two in one
    // step. If it fails, the old file is untouched.
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return Fail(error, "rename", code);
    }
    if (durability == SaveDurability::Synced) {
        // The folder is everything before the last slash: "/d/f" gives "/d", "/f" gives "/", and
        // "f" gives an empty name, which SyncFolder treats as ".".
        const qsizetype slash = target.lastIndexOf('/');
        SyncFolder(slash < 0 ? QByteArray() : slash == 0 ? QByteArray("/") : target.left(slash));
    }
    return true;
}

} // namespace taxi
