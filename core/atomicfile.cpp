#include "core/atomicfile.h"

#include "core/errors.h"
#include "core/fd.h"
#include "core/filenames.h"
#include "core/openedfolder.h"
#include "core/paths.h"
#include "core/savecopy.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace lumrik {

namespace {

std::function<void(InPlaceStep)> gStepHook;
std::function<void(const QByteArray &)> gBeforeWrite;

void beforeWrite(const QByteArray &name)
{
    if (gBeforeWrite)
        gBeforeWrite(name);
}

void step(InPlaceStep s)
{
    if (gStepHook)
        gStepHook(s);
}

constexpr char kTempStem[] = ".lumrik-";
constexpr int kRandomPart = 6;

// Removes what saves cut short left in `folder`: temporary files of this
// writer, of this user, that no save under way holds.
void dropLeftTemps(const OpenedFolder &folder)
{
    for (const QString &name : folder.entryNames(true)) {
        const QByteArray raw = RkPathBytes(name);
        if (raw.size() != qsizetype(sizeof kTempStem - 1) + kRandomPart || !raw.startsWith(kTempStem))
            continue;
        bool ours = true;
        for (qsizetype i = sizeof kTempStem - 1; i < raw.size(); ++i)
            ours = ours && std::isalnum(uchar(raw[i]));
        if (!ours)
            continue;
        const OpenedFile f = folder.openFile(name);
        struct stat named;
        if (f.isOpen() && f.st.st_uid == ::geteuid() && ::flock(f.fd.fd, LOCK_EX | LOCK_NB) == 0
            && folder.lookup(name, named) && named.st_dev == f.st.st_dev && named.st_ino == f.st.st_ino)
            folder.removeFile(name);
    }
}

QString shownBytes(const QByteArray &path) { return RkShownName(RkDecodeName(path)); }

RkExpected failure(long number, const QString &shown, int err)
{
    return RkExpected(number, QStringLiteral("%1: %2").arg(shown, RkSystemErrorText(err)));
}

// A write that did not get all its bytes to the disk.
RkExpected writeFailure(const QString &shown, int err, const QString &note = {})
{
    const QString why = err != 0 && err != ENOSPC && err != EFBIG
                            ? RkSystemErrorText(err)
                            : QStringLiteral("Det gick inte att skriva hela filen (är disken full?)");
    return RkExpected(kErrDiskFull, QStringLiteral("%1: %2").arg(shown, why) + note);
}

// Why a new file cannot be made in `folder`: the folder is asked first, so
// that the answer names the real obstacle; else the error of the failed call.
int creationError(const OpenedFolder &folder, int callError)
{
    if (callError == ENOENT)
        return ENOENT; // the folder was removed meanwhile
    if (!folder.mayWrite())
        return errno;
    return callError;
}

long creationNumber(int err)
{
    return err == ENOENT ? kErrPathNotFound : err == EACCES || err == EPERM ? kErrPermissionDenied : kErrIo;
}

// ---- extended attributes (POSIX ACLs are two of them) ----

using Xattrs = std::map<QByteArray, QByteArray>;

// Reads every attribute through `list` and `get` (for a path or a
// descriptor); false when one cannot be read. A file system without
// attributes has none.
template <typename List, typename Get>
bool readXattrs(List list, Get get, Xattrs &out)
{
    out.clear();
    QByteArray names;
    for (;;) {
        const ssize_t n = list(nullptr, 0);
        if (n < 0)
            return errno == ENOTSUP;
        names.resize(n);
        const ssize_t got = list(names.data(), size_t(n));
        if (got >= 0) {
            names.resize(got);
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value;
        for (;;) {
            const ssize_t n = get(name.constData(), nullptr, 0);
            if (n < 0 && errno == ENODATA)
                break; // gone since it was listed
            if (n < 0)
                return false;
            value.resize(n);
            const ssize_t got = get(name.constData(), value.data(), size_t(n));
            if (got >= 0) {
                value.resize(got);
                out[name] = value;
                break;
            }
            if (errno != ERANGE)
                return false;
        }
    }
    return true;
}

bool fdXattrs(int fd, Xattrs &out)
{
    return readXattrs([fd](char *b, size_t n) { return ::flistxattr(fd, b, n); },
                      [fd](const char *name, void *b, size_t n) { return ::fgetxattr(fd, name, b, n); }, out);
}

// Whether `now` is still the entry `was`: the same file, of the same kind (an
// inode number freed and given to a named pipe put at the name is not).
bool sameEntry(const struct stat &now, const struct stat &was)
{
    return now.st_dev == was.st_dev && now.st_ino == was.st_ino
           && (now.st_mode & S_IFMT) == (was.st_mode & S_IFMT);
}

// The attributes of the entry `name` of `folder`, which must still be the
// file `was`; false when they cannot be read or it is another file now. The
// entry is held without being opened (no read permission needed, nothing
// waits) and asked through the name the system gives its descriptor.
bool entryXattrs(const OpenedFolder &folder, const QString &name, const struct stat &was, Xattrs &out)
{
    const Fd held(folder.holdEntry(name));
    struct stat st;
    if (held.fd < 0 || ::fstat(held.fd, &st) != 0 || !sameEntry(st, was))
        return false;
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(held.fd);
    struct stat seen;
    if (::stat(proc.constData(), &seen) == 0 && sameEntry(seen, was)) {
        const char *p = proc.constData();
        return readXattrs([p](char *b, size_t n) { return ::listxattr(p, b, n); },
                          [p](const char *a, void *b, size_t n) { return ::getxattr(p, a, b, n); }, out);
    }
    // Without /proc: the file itself, opened for reading.
    const OpenedFile f = folder.openFile(name);
    return f.isOpen() && sameEntry(f.st, was) && fdXattrs(f.fd.fd, out);
}

// Gives the new file `fd` the old file's (`name` in `folder`, `was`) owner,
// group, permissions and extended attributes; false when any of them cannot be given (another
// user's file, a group the user is not in, an attribute that may not be set).
bool takeOver(const OpenedFolder &folder, const QString &name, const struct stat &was, int fd)
{
    Xattrs want, have;
    if (!entryXattrs(folder, name, was, want))
        return false;
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != was.st_uid || now.st_gid != was.st_gid) && ::fchown(fd, was.st_uid, was.st_gid) != 0)
        return false;
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd, was.st_mode & 07777) != 0 || !fdXattrs(fd, have))
        return false;
    // A default ACL of the folder gave the new file one the old did not have.
    for (const auto &[name, value] : have)
        if (!want.count(name) && ::fremovexattr(fd, name.constData()) != 0)
            return false;
    for (const auto &[name, value] : want) {
        const auto it = have.find(name);
        if ((it == have.end() || it->second != value)
            && ::fsetxattr(fd, name.constData(), value.constData(), size_t(value.size()), 0) != 0)
            return false;
    }
    // Whatever the system made of it must be exactly the old file's.
    return ::fstat(fd, &now) == 0 && now.st_uid == was.st_uid && now.st_gid == was.st_gid
           && (now.st_mode & 07777) == (was.st_mode & 07777) && fdXattrs(fd, have) && have == want;
}

// ---- in place ----

// The old file's times back after a failed write, so that the file does not
// look changed on disk (only its owner and root may set them).
void keepTimes(int fd, const struct stat &was)
{
    const struct timespec times[2] = {was.st_atim, was.st_mtim};
    ::futimens(fd, times);
}

RkExpected swapped(const QString &shown)
{
    return RkExpected(kErrIo, QStringLiteral("%1: Filen har bytts ut eller ändrats medan den skulle sparas. "
                                             "Inget sparades.")
                                  .arg(shown));
}

// Writes `bytes` into the existing file `name` of `folder` (no link
// followed, never waiting), keeping its owner, group, permissions,
// attributes and links. It must still be the file `was` (and, with
// `expected`, that file unchanged). The old bytes are kept in a copy until
// the new ones are on the disk.
FileIdentity writeInPlace(const OpenedFolder &folder, const QString &name, const QString &shown,
                          QByteArrayView bytes, const struct stat &was, const FileIdentity *expected)
{
    const OpenedFile f = folder.openFile(name, O_RDWR);
    if (!f.isOpen()) {
        const int err = f.error;
        // A link, a named pipe or a folder in its place, or the name gone.
        if (err == ELOOP || err == ENXIO || err == EISDIR || err == ENOENT)
            throw swapped(shown);
        throw failure(err == EACCES || err == EPERM ? kErrPermissionDenied : kErrIo, shown, err);
    }
    const struct stat &st = f.st;
    if (!sameEntry(st, was) || (expected && !RkFileIdentity(st).unchanged(*expected)))
        throw swapped(shown);
    QByteArray old;
    if (!readAllAt(f.fd.fd, 0, qsizetype(st.st_size), old, false))
        throw failure(kErrIo, shown, errno);
    QString unnoted;
    KeptCopy copy = RkMakeSaveCopy(folder, name, st, old, bytes, &unnoted);
    if (copy.fd.fd < 0 && !unnoted.isEmpty())
        throw RkExpected(kErrPermissionDenied,
                         QStringLiteral("%1: Filen skrivs på plats, men %2. Inget sparades.").arg(shown, unnoted));
    if (copy.fd.fd < 0)
        throw writeFailure(shown, errno);
    step(InPlaceStep::CopyKept);
    const int fd = f.fd.fd;

    // Room for the longer text is asked for first: a full disk is then seen
    // before a single old byte is replaced. Not every file system can.
    if (bytes.size() > old.size()
        && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(old.size()), off_t(bytes.size() - old.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) {
        const int err = errno;
        keepTimes(fd, st);
        copy.drop();
        throw writeFailure(shown, err);
    }
    step(InPlaceStep::RoomTaken);
    bool written = true;
    for (qsizetype at = 0; written && at < bytes.size(); at += kInPlacePiece) {
        written = writeAllAt(fd, bytes.sliced(at, std::min(kInPlacePiece, bytes.size() - at)), at);
        if (written)
            step(InPlaceStep::PieceWritten);
    }
    if (written && ::fsync(fd) == 0) {
        step(InPlaceStep::NewSynced);
        if (::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0) {
            step(InPlaceStep::Cut);
            const FileIdentity id = RkFileIdentityOfFd(fd);
            copy.drop();
            return id;
        }
    }
    const int err = errno;
    // The old text goes back where it was.
    if (writeAllAt(fd, old, 0) && ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0) {
        keepTimes(fd, st);
        copy.drop();
        throw writeFailure(shown, err);
    }
    throw writeFailure(shown, err, QStringLiteral(" Den gamla filen finns kvar som %1").arg(shownBytes(copy.path)));
}

RkExpected folderFailure(long number, const QString &native, int err)
{
    return RkExpected(number, QStringLiteral("%1: Filen kan inte skapas i mappen %2: %3")
                               .arg(RkShownName(native), RkShownName(QFileInfo(native).absolutePath()),
                                    RkSystemErrorText(err)));
}

// The way to the file `native` could not be walked (`err`).
RkExpected wayFailure(const QString &native, int err)
{
    if (err == EACCES || err == EPERM)
        return folderFailure(kErrPermissionDenied, native, err);
    return failure(creationNumber(err), RkShownName(native), err);
}

// Writes a new file in `folder` and renames it over `name` there. `was` is
// the old file, or null for a new one. False (nothing changed) when the new
// file cannot be given what the old one had, so that it must be written in
// place. The identity of the new file in `written`.
bool writeByRename(const OpenedFolder &folder, const QString &name, const QString &native, const struct stat *was,
                   QByteArrayView bytes, FileIdentity &written)
{
    const QString shown = RkShownName(native);
    dropLeftTemps(folder);
    QString temp;
    Fd f(folder.createUniqueFile(QString::fromLatin1(kTempStem), temp, was ? 0600 : 0666));
    if (f.fd < 0) {
        const int err = errno;
        if (was && (err == EACCES || err == EPERM))
            return false;
        const int why = creationError(folder, err);
        if (!was && why != ENOENT && why != ENOTDIR && !folder.mayWrite())
            throw folderFailure(creationNumber(why), native, why); // the folder is the obstacle
        throw failure(creationNumber(why), shown, why);
    }
    // Held while it is written: another editor's clean-up leaves it alone.
    ::flock(f.fd, LOCK_EX);
    const auto drop = [&] { folder.removeFile(temp); };
    if (was && !takeOver(folder, name, *was, f.fd)) {
        drop();
        return false;
    }
    if (!writeAllAt(f.fd, bytes, 0) || ::fsync(f.fd) != 0) {
        const int err = errno;
        drop();
        throw writeFailure(shown, err);
    }
    // A write clears the set-id bits of a file whose writer may not set them.
    struct stat now;
    if (was && ::fstat(f.fd, &now) == 0 && (now.st_mode & 07777) != (was->st_mode & 07777))
        ::fchmod(f.fd, was->st_mode & 07777);
    written = RkFileIdentityOfFd(f.fd);
    if (const int err = folder.rename(temp, name, true); err != 0) {
        drop();
        if (was && (err == EACCES || err == EPERM || err == EBUSY))
            return false; // a sticky folder, a file mounted over
        throw failure(kErrIo, shown, was ? err : creationError(folder, err));
    }
    if (!f.close()) {
        const int err = errno;
        throw writeFailure(shown, err);
    }
    folder.sync();
    return true;
}

}

void setInPlaceStepHook(std::function<void(InPlaceStep)> hook) { gStepHook = std::move(hook); }

void setBeforeWriteHook(std::function<void(const QByteArray &)> hook) { gBeforeWrite = std::move(hook); }

bool readAllAt(int fd, qint64 offset, qsizetype size, QByteArray &out, bool upTo)
{
    out.resize(size);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t r = ::pread(fd, out.data() + done, size_t(size - done), off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r == 0 && upTo)
            break;
        if (r <= 0) {
            if (r == 0)
                errno = EIO; // the file got shorter while it was read
            return false;
        }
        done += r;
    }
    out.resize(done);
    return true;
}

bool writeAllAt(int fd, QByteArrayView bytes, qint64 offset)
{
    const char *p = bytes.data();
    qsizetype n = bytes.size();
    while (n > 0) {
        errno = 0;
        const ssize_t w = ::pwrite(fd, p, size_t(n), off_t(offset));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= w;
        offset += w;
    }
    return true;
}

FileIdentity writeFileAtomic(const QString &path, QByteArrayView bytes, const FileIdentity *expected,
                             LinkRule rule)
{
    const QString native = RkNativePath(path);
    const QString shown = RkShownName(native);
    // Every link on the way judged and followed here, once, and the folder
    // the file lies in held from now on: the temporary file, the rename, the
    // write in place and the copy are all made in that folder, whatever its
    // path leads to by then, and no link at the file's name is followed (the
    // rename replaces whatever has the name; the write in place opens it
    // without following).
    const WriteTarget to = RkWriteTarget(native, rule);
    if (!to.problem.isEmpty())
        throw RkExpected(kErrPermissionDenied, to.problem);
    if (to.error) {
        if (expected && expected->valid)
            throw swapped(shown);
        throw wayFailure(native, to.error);
    }
    const OpenedFolder &folder = to.folder;
    const QString &name = to.name;
    const QByteArray target = to.path();
    FileIdentity written;
    struct stat st;
    if (!folder.lookup(name, st) || (to.replaceLink && S_ISLNK(st.st_mode))) {
        if (expected && expected->valid)
            throw swapped(shown);
        beforeWrite(target);
        writeByRename(folder, name, native, nullptr, bytes, written);
        return written;
    }
    // A link where the walk found the file: swapped in meanwhile.
    if (S_ISLNK(st.st_mode))
        throw swapped(shown);
    if (S_ISDIR(st.st_mode))
        throw failure(kErrIo, shown, EISDIR);
    if (expected && !RkFileIdentity(st).unchanged(*expected))
        throw swapped(shown);
    // Replacing a write-protected file is refused as opening it for writing
    // would be (also for root, when nobody may write it).
    if (::faccessat(folder.fd(), RkPathBytes(name).constData(), W_OK, AT_EACCESS) != 0 || !(st.st_mode & 0222))
        throw failure(kErrPermissionDenied, shown, EACCES);
    // A hand-off file is the editor's own: it is replaced, whatever had the
    // name (a second link to it included), and nothing of the old is kept.
    if (rule == LinkRule::NoLinks && S_ISREG(st.st_mode)) {
        beforeWrite(target);
        writeByRename(folder, name, native, nullptr, bytes, written);
        return written;
    }
    if (S_ISREG(st.st_mode))
        RkDropSaveCopiesOf(folder, name, st);
    // A file with other names must stay one file; a folder that may not be
    // written in leaves the file's own bytes as the only way.
    const bool inPlace = S_ISREG(st.st_mode) && (st.st_nlink > 1 || !folder.mayWrite());
    beforeWrite(target);
    if (!inPlace && writeByRename(folder, name, native, &st, bytes, written))
        return written;
    if (!S_ISREG(st.st_mode))
        throw failure(kErrPermissionDenied, shown, EACCES);
    return writeInPlace(folder, name, shown, bytes, st, expected);
}

}
