/*
 * Moves one entry of an opened folder into a trash that lies on the same file system, using the
 * freedesktop layout of a "files" folder beside an "info" folder of ".trashinfo" records.
 * RkMoveToTrash tries the home trash first and, when that lies on another device, the trash at the
 * top of the entry's own file system. Every trash folder is opened by descriptor without following
 * a link and must be this user's own. A record is claimed exclusively before the rename, and it is
 * removed again when the rename fails. Results are errno values, 0 on success.
 */
#include "core/trash.h"

#include "core/atomicfile.h"
#include "core/fd.h"
#include "core/filenames.h"
#include "core/openedfolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumrik {

namespace {

// The folder `name` in `parent`, this user's own and no link, made private
// when missing; one of ours that others may enter is closed to them.
Fd privateFolderIn(int parent, const char *name)
{
    ::mkdirat(parent, name, 0700);
    // The mkdirat result is ignored because an existing folder is the usual case; this open
    // refuses a link or a non-folder under the name, and fstat on the same descriptor judges the
    // owner.
    Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || st.st_uid != ::getuid())
        return Fd();
    // Open bits are cleared only on a folder already owned by this user; a failing fchmod drops
    // the folder.
    if ((st.st_mode & 0077) != 0 && ::fchmod(fd.fd, 0700) != 0)
        return Fd();
    return fd;
}

// The two descriptors of one trash, plus the device of "files", which is compared with the entry's
// device because a rename cannot cross file systems.
struct TrashFolders {
    Fd files, info;
    dev_t dev = 0;
    bool ok() const { return files.fd >= 0 && info.fd >= 0; }
};

TrashFolders trashIn(Fd base)
{
    TrashFolders t;
    if (base.fd < 0)
        return t;
    t.files = privateFolderIn(base.fd, "files");
    t.info = privateFolderIn(base.fd, "info");
    struct stat st;
    // On any failure the whole value is reset, so callers test ok() alone.
    if (t.ok() && ::fstat(t.files.fd, &st) == 0)
        t.dev = st.st_dev;
    else
        t = TrashFolders();
    return t;
}

TrashFolders homeTrash()
{
    const QString trash = RkHomeTrashPath();
    const QString parent = QFileInfo(trash).path();
    // The parent, for example $HOME/.local/share, is made and opened the usual way; only "Trash"
    // and the folders below it are opened without following a link.
    if (!QDir().mkpath(parent))
        return {};
    Fd up(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (up.fd < 0)
        return {};
    return trashIn(privateFolderIn(up.fd, "Trash"));
}

// The trash at the top of the file system `folder` lies on.
TrashFolders topTrash(const OpenedFolder &folder)
{
    // The walk starts from its own descriptor of the folder, which the loop can replace.
    Fd cur(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat here;
    if (cur.fd < 0 || ::fstat(cur.fd, &here) != 0)
        return {};
    // The walk climbs through ".." while the device stays the same. It stops below a mount point,
    // or at the root, where ".." is the folder itself; 256 steps bound it.
    for (int depth = 0; depth < 256; ++depth) {
        Fd up(::openat(cur.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat above;
        if (up.fd < 0 || ::fstat(up.fd, &above) != 0 || above.st_dev != here.st_dev
            || (above.st_ino == here.st_ino))
            break;
        cur = std::move(up);
        here = above;
    }
    const QByteArray uid = QByteArray::number(::getuid());
    // A shared ".Trash" the administrator made (sticky, no link) holds one
    // folder per user; otherwise one of this user's own beside it.
    Fd shared(::openat(cur.fd, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    // The shared ".Trash" is used only when it has the sticky bit. With uid 1000 the trash is
    // ".Trash/1000", or ".Trash-1000" when that cannot be had.
    if (shared.fd >= 0 && ::fstat(shared.fd, &st) == 0 && (st.st_mode & S_ISVTX)) {
        TrashFolders t = trashIn(privateFolderIn(shared.fd, uid.constData()));
        if (t.ok())
            return t;
    }
    return trashIn(privateFolderIn(cur.fd, (".Trash-" + uid).constData()));
}

}

QString RkHomeTrashPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is not used.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + "/.local/share";
    return base + "/Trash";
}

int RkMoveToTrash(const OpenedFolder &folder, const QString &name)
{
    if (!folder.isOpen())
        return folder.error() ? folder.error() : EBADF;
    const QByteArray n = RkPathBytes(name);
    // The name must be one entry of the folder itself.
    if (n.isEmpty() || n.contains('/') || n == "." || n == "..")
        return EINVAL;
    struct stat src;
    // AT_SYMLINK_NOFOLLOW makes a link count as the entry, so its own device is the one compared.
    if (::fstatat(folder.fd(), n.constData(), &src, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    TrashFolders trash = homeTrash();
    if (!trash.ok())
        return EXDEV;
    // When the home trash lies on another device, the top trash is tried; EXDEV is returned when
    // that trash does not match either.
    if (trash.dev != src.st_dev) {
        trash = topTrash(folder);
        if (!trash.ok() || trash.dev != src.st_dev)
            return EXDEV;
    }
    const QByteArray original = folder.absolutePath() + '/' + n;
    // The record first, made so that no other entry's is touched.
    for (int i = 1; i < 10000; ++i) {
        const QByteArray entry = i == 1 ? n : n + '.' + QByteArray::number(i);
        const QByteArray record = entry + ".trashinfo";
        const int fd = ::openat(trash.info.fd, record.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        // The absolute path is percent-encoded with "/" left as it is; the date is local time in
        // ISO form.
        const QByteArray text = "[Trash Info]\nPath=" + original.toPercentEncoding("/") + "\nDeletionDate="
                                + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + "\n";
        const bool written = writeAllAt(fd, text, 0);
        ::close(fd);
        // The rename never replaces an existing file. When it fails, the record just written is
        // removed; EEXIST tries the next number, and any other error is returned.
        const int e = written ? RkRenameNoReplaceAt(folder.fd(), n.constData(), trash.files.fd, entry.constData()) : EIO;
        if (e == 0)
            return 0;
        ::unlinkat(trash.info.fd, record.constData(), 0);
        if (e != EEXIST)
            return e;
    }
    return EEXIST;
}

}
