#include "core/openedfolder.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/filenames.h"

#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace lumrik {

namespace {

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;
// A part swapped while it is opened is looked at again, this many times.
constexpr int kMaxTries = 8;
// The letters or digits that make a new name unique.
constexpr int kUniquePart = 6;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

QString shown(const QString &path) { return RkShownName(path); }

QString failureText(const QString &path, int error)
{
    switch (error) {
    case ENXIO:
        return RkNotRegularText(path);
    case ELOOP:
        return QStringLiteral("%1: Det är en symbolisk länk, och den följs inte.").arg(shown(path));
    default:
        return QStringLiteral("%1: %2").arg(shown(path), RkSystemErrorText(error));
    }
}

void pushParts(QList<QByteArray> &queue, const QByteArray &path)
{
    const QList<QByteArray> parts = path.split('/');
    for (qsizetype i = parts.size() - 1; i >= 0; --i)
        if (!parts[i].isEmpty() && parts[i] != ".")
            queue.prepend(parts[i]);
}

// Opens the folder `name` in `dir` without following a link. A folder that
// may be passed but not read is held all the same (only for the way through
// it, and for what is done in it by name).
int openFolderAt(int dir, const char *name)
{
    const int fd = ::openat(dir, name, kFolderFlags | O_NOFOLLOW);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool onlyPassable(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_PATH);
}

// What a walk is for: a folder, a file to read, or a file to write (where a
// link at the file's own name is replaced instead of followed under
// LinkRule::NoLinks, and a dangling link of the file is replaced itself).
enum class Toward { Folder, FileToRead, FileToWrite };

// The way to a path, walked through descriptors: each folder is opened
// relative to the one before it without following a link; a link met on the
// way is judged by the rule and followed by reading it, once.
struct Walk {
    Fd dir;             // the last folder reached
    QByteArray dirPath; // its absolute path, links resolved ("" is the root)
    QByteArray name;    // toward a file: the last part, no link when it was looked at
    bool replaceLink = false; // toward a file to write: `name` is a link that is replaced
    int error = 0;
    QString problem;
};

Walk walk(const QString &path, LinkRule rule, Toward toward)
{
    Walk w;
    const bool toFolder = toward == Toward::Folder, toWrite = toward == Toward::FileToWrite;
    const QByteArray p = RkPathBytes(path);
    if (p.isEmpty()) {
        w.error = ENOENT;
        return w;
    }
    if (p.startsWith('/')) {
        w.dir = Fd(::open("/", kFolderFlags));
    } else {
        w.dir = Fd(openFolderAt(AT_FDCWD, "."));
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd))
            w.dirPath = QByteArray(cwd) == "/" ? QByteArray() : QByteArray(cwd);
    }
    if (w.dir.fd < 0) {
        w.error = errno;
        return w;
    }
    QList<QByteArray> queue;
    pushParts(queue, p);
    // The file's own first link, where it lies: a dangling one is what a
    // write replaces.
    Fd linkDir;
    QByteArray linkDirPath, linkName;
    int links = 0, tries = 0;
    while (!queue.isEmpty()) {
        const QByteArray part = queue.first();
        if (part == "..") {
            Fd up(openFolderAt(w.dir.fd, ".."));
            if (up.fd < 0) {
                w.error = errno;
                return w;
            }
            w.dir = std::move(up);
            w.dirPath.truncate(std::max<qsizetype>(0, w.dirPath.lastIndexOf('/')));
            queue.removeFirst();
            continue;
        }
        const bool leaf = !toFolder && queue.size() == 1;
        struct stat st;
        if (::fstatat(w.dir.fd, part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (leaf && toWrite && linkDir.fd >= 0) {
                w.dir = std::move(linkDir);
                w.dirPath = linkDirPath;
                w.name = linkName;
                w.replaceLink = true;
                return w;
            }
            if (leaf && errno == ENOENT) {
                w.name = part; // a missing file: its open tells, or makes it
                return w;
            }
            w.error = errno;
            return w;
        }
        if (S_ISLNK(st.st_mode)) {
            if (leaf && rule == LinkRule::NoLinks) {
                if (!toWrite) {
                    w.error = ELOOP;
                    return w;
                }
                w.name = part;
                w.replaceLink = true;
                return w;
            }
            struct stat folder {};
            ::fstat(w.dir.fd, &folder);
            const QString why = RkLinkRefusal(path, w.dirPath + '/' + part, st, folder, leaf, rule);
            if (!why.isEmpty()) {
                w.error = EPERM;
                w.problem = why;
                return w;
            }
            QByteArray target(PATH_MAX, '\0');
            const ssize_t n = ::readlinkat(w.dir.fd, part.constData(), target.data(), size_t(target.size()));
            if (++links > kMaxLinks || n <= 0) {
                w.error = ELOOP;
                w.problem = RkTooManyLinksText(path) + (toWrite ? QStringLiteral(" Inget skrevs.") : QString());
                return w;
            }
            if (leaf && toWrite && linkDir.fd < 0) {
                linkDir = Fd(::fcntl(w.dir.fd, F_DUPFD_CLOEXEC, 0));
                linkDirPath = w.dirPath;
                linkName = part;
            }
            target.truncate(n);
            queue.removeFirst();
            if (target.startsWith('/')) {
                w.dir = Fd(::open("/", kFolderFlags));
                w.dirPath.clear();
                if (w.dir.fd < 0) {
                    w.error = errno;
                    return w;
                }
            }
            pushParts(queue, target);
            continue;
        }
        if (leaf) {
            w.name = part;
            return w;
        }
        if (!S_ISDIR(st.st_mode)) {
            w.error = ENOTDIR;
            return w;
        }
        Fd next(openFolderAt(w.dir.fd, part.constData()));
        if (next.fd < 0) {
            // Swapped since it was looked at: looked at again.
            if ((errno == ELOOP || errno == ENOTDIR || errno == ENOENT) && ++tries < kMaxTries)
                continue;
            w.error = errno;
            return w;
        }
        w.dir = std::move(next);
        w.dirPath += '/' + part;
        queue.removeFirst();
    }
    // Toward a file, only the root or a path ending in "..": a folder.
    if (!toFolder) {
        w.error = EISDIR;
    } else if (onlyPassable(w.dir.fd)) {
        // The folder itself is to be read: it must be readable.
        Fd readable(::openat(w.dir.fd, ".", kFolderFlags));
        if (readable.fd < 0)
            w.error = errno;
        w.dir = std::move(readable);
    }
    return w;
}

// A fresh descriptor of the folder `fd` for reading its entries.
// Calls `each` with the name of every entry of the folder `fd` ("." and ".."
// too), through a descriptor of its own, until `each` returns false.
template <class Each>
void forEachEntry(int fd, Each each)
{
    const int own = ::openat(fd, ".", kFolderFlags);
    DIR *dir = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!dir) {
        if (own >= 0)
            ::close(own);
        return;
    }
    while (const dirent *e = ::readdir(dir))
        if (!each(e->d_name))
            break;
    ::closedir(dir);
}

// A name of this folder: one part, never "." or "..".
bool plainName(const QByteArray &n)
{
    return !n.isEmpty() && !n.contains('/') && n != "." && n != "..";
}

}

QString RkNotRegularText(const QString &path)
{
    return QStringLiteral("%1: Det är ingen vanlig fil (utan till exempel en namngiven pipe eller en enhet), och den "
                          "används inte.")
        .arg(shown(path));
}

bool OpenedFile::readAll(qint64 limit, QByteArray &out) const
{
    out.clear();
    if (fd.fd < 0) {
        errno = EBADF;
        return false;
    }
    // One byte past the limit is enough to tell: a file that grows while it
    // is read is held to the limit too.
    QByteArray bytes;
    for (qint64 chunk = std::min<qint64>(limit + 1, std::max<qint64>(qint64(st.st_size) + 1, 4096));;) {
        QByteArray piece;
        if (!readAllAt(fd.fd, bytes.size(), qsizetype(chunk), piece, true))
            return false;
        bytes += piece;
        if (bytes.size() > limit) {
            errno = EFBIG;
            return false;
        }
        if (piece.size() < chunk)
            break; // the end of the file
        chunk = std::min<qint64>(limit + 1 - bytes.size(), qint64(1) << 20);
    }
    out = std::move(bytes);
    return true;
}

OpenedFolder::OpenedFolder(const QString &path, LinkRule rule) : rule_(rule), path_(path)
{
    Walk w = walk(path, rule, Toward::Folder);
    if (w.error) {
        error_ = w.error;
        problem_ = w.problem.isEmpty() ? failureText(path, w.error) : w.problem;
        return;
    }
    fd_ = w.dir.fd;
    w.dir.fd = -1;
    absolute_ = w.dirPath.isEmpty() ? QByteArray("/") : w.dirPath;
}

OpenedFolder::OpenedFolder(int held, LinkRule rule, const QByteArray &absolute)
    : fd_(held), rule_(rule), absolute_(absolute.isEmpty() ? QByteArray("/") : absolute)
{
    path_ = RkDecodeName(absolute_);
}

OpenedFolder::~OpenedFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

OpenedFolder::OpenedFolder(OpenedFolder &&other) noexcept { *this = std::move(other); }

OpenedFolder &OpenedFolder::operator=(OpenedFolder &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        rule_ = other.rule_;
        path_ = std::move(other.path_);
        problem_ = std::move(other.problem_);
        absolute_ = std::move(other.absolute_);
        other.fd_ = -1;
    }
    return *this;
}

OpenedFolder OpenedFolder::duplicate() const
{
    OpenedFolder copy;
    copy.fd_ = fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
    copy.error_ = fd_ >= 0 && copy.fd_ < 0 ? errno : error_;
    copy.rule_ = rule_;
    copy.path_ = path_;
    copy.problem_ = problem_;
    copy.absolute_ = absolute_;
    return copy;
}

QByteArray OpenedFolder::pathOf(const QString &name) const
{
    return (absolute_ == "/" ? QByteArray() : absolute_) + '/' + RkPathBytes(name);
}

bool OpenedFolder::sameFolder(const OpenedFolder &other) const
{
    struct stat a, b;
    return fd_ >= 0 && other.fd_ >= 0 && ::fstat(fd_, &a) == 0 && ::fstat(other.fd_, &b) == 0 && a.st_dev == b.st_dev
           && a.st_ino == b.st_ino;
}

bool OpenedFolder::stillAtPath() const
{
    return fd_ >= 0 && sameFolder(OpenedFolder(path_, rule_));
}

QStringList OpenedFolder::fileNames() const
{
    QStringList names;
    if (fd_ < 0)
        return names;
    forEachEntry(fd_, [&](const char *name) {
        struct stat st;
        if (name[0] != '.' && ::fstatat(fd_, name, &st, 0) == 0 && S_ISREG(st.st_mode))
            names << RkDecodeName(QByteArrayView(name));
        return true;
    });
    return names;
}

QStringList OpenedFolder::entryNames(bool withHidden) const
{
    QStringList names;
    if (fd_ < 0)
        return names;
    forEachEntry(fd_, [&](const char *name) {
        if (withHidden ? plainName(QByteArray(name)) : name[0] != '.')
            names << RkDecodeName(QByteArrayView(name));
        return true;
    });
    return names;
}

QString OpenedFolder::findNoCase(const QString &name) const
{
    struct stat st;
    if (lookup(name, st))
        return name;
    if (fd_ < 0)
        return {};
    QString found;
    forEachEntry(fd_, [&](const char *raw) {
        if (!plainName(QByteArray(raw)))
            return true;
        const QString entry = RkDecodeName(QByteArrayView(raw));
        if (entry.compare(name, Qt::CaseInsensitive) != 0)
            return true;
        found = entry;
        return false;
    });
    return found;
}

bool OpenedFolder::lookup(const QString &name, struct stat &st) const
{
    const QByteArray n = RkPathBytes(name);
    if (fd_ < 0 || !plainName(n)) {
        errno = fd_ < 0 ? EBADF : EINVAL;
        return false;
    }
    return ::fstatat(fd_, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OpenedFolder::state(struct stat &st) const
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    return ::fstat(fd_, &st) == 0;
}

bool OpenedFolder::mayWrite() const
{
    return fd_ >= 0 && ::faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool OpenedFolder::isPrivate() const
{
    struct stat st;
    return state(st) && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

void OpenedFolder::sync() const
{
    if (fd_ < 0 || ::fsync(fd_) == 0 || errno != EBADF)
        return;
    // Held only for passing through: synced through a descriptor of its own.
    const Fd readable(::openat(fd_, ".", kFolderFlags));
    if (readable.fd >= 0)
        ::fsync(readable.fd);
}

int OpenedFolder::holdEntry(const QString &name) const
{
    const QByteArray n = RkPathBytes(name);
    if (fd_ < 0 || !plainName(n)) {
        errno = fd_ < 0 ? EBADF : EINVAL;
        return -1;
    }
    return ::openat(fd_, n.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

OpenedFile OpenedFolder::openFile(const QString &name, int access, bool create, mode_t mode) const
{
    OpenedFile f;
    const QString where = path_.isEmpty() ? name : path_ + u'/' + name;
    const QByteArray n = RkPathBytes(name);
    const auto fail = [&](int e) {
        f.fd = Fd();
        f.error = e;
        f.problem = failureText(where, e);
        return std::move(f);
    };
    if (fd_ < 0)
        return fail(error_ ? error_ : EBADF);
    if (!plainName(n))
        return fail(EINVAL);
    const int flags = (access & (O_ACCMODE | O_APPEND)) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    int fd = ::openat(fd_, n.constData(), flags);
    for (int tries = 0; fd < 0 && errno == ENOENT && create && tries < kMaxTries; ++tries) {
        fd = ::openat(fd_, n.constData(), flags | O_CREAT | O_EXCL, mode);
        if (fd < 0 && errno == EEXIST)
            fd = ::openat(fd_, n.constData(), flags); // made meanwhile: that one is looked at
    }
    if (fd < 0)
        return fail(errno);
    f.fd = Fd(fd);
    if (::fstat(fd, &f.st) != 0)
        return fail(errno);
    if (!S_ISREG(f.st.st_mode))
        return fail(S_ISDIR(f.st.st_mode) ? EISDIR : ENXIO);
    // A regular file: read and written as any other from here on.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0 && (flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return f;
}

int OpenedFolder::createFile(const QString &name, mode_t mode) const
{
    const QByteArray n = RkPathBytes(name);
    if (fd_ < 0 || !plainName(n)) {
        errno = fd_ < 0 ? EBADF : EINVAL;
        return -1;
    }
    return ::openat(fd_, n.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
}

int OpenedFolder::createUniqueFile(const QString &stem, QString &name, mode_t mode) const
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray random;
        for (int i = 0; i < kUniquePart; ++i)
            random += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))];
        name = stem + QString::fromLatin1(random);
        const int fd = createFile(name, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

OpenedFolder OpenedFolder::privateFolder(const QString &name, bool make) const
{
    if (make && fd_ >= 0)
        makeFolder(name, 0700);
    OpenedFolder sub = openFolder(name);
    if (sub.isOpen() && !sub.isPrivate()) {
        // Another user's, or open to others: whatever was put in it stays
        // out of reach.
        sub = OpenedFolder();
        sub.error_ = EPERM;
    }
    return sub;
}

OpenedFolder OpenedFolder::openFolder(const QString &name) const
{
    OpenedFolder sub;
    sub.rule_ = rule_;
    sub.path_ = path_.isEmpty() ? name : path_ + u'/' + name;
    const QByteArray n = RkPathBytes(name);
    if (fd_ < 0 || !plainName(n)) {
        sub.error_ = fd_ < 0 ? (error_ ? error_ : EBADF) : EINVAL;
    } else {
        sub.fd_ = ::openat(fd_, n.constData(), kFolderFlags | O_NOFOLLOW);
        sub.error_ = sub.fd_ < 0 ? errno : 0;
    }
    if (sub.fd_ < 0) {
        sub.problem_ = failureText(sub.path_, sub.error_);
        return sub;
    }
    sub.absolute_ = (absolute_ == "/" ? QByteArray() : absolute_) + '/' + n;
    return sub;
}

int OpenedFolder::makeFolder(const QString &name, mode_t mode) const
{
    const QByteArray n = RkPathBytes(name);
    if (fd_ < 0 || !plainName(n))
        return fd_ < 0 ? EBADF : EINVAL;
    return ::mkdirat(fd_, n.constData(), mode) == 0 ? 0 : errno;
}

int OpenedFolder::rename(const QString &from, const QString &to, bool replace) const
{
    const QByteArray f = RkPathBytes(from), t = RkPathBytes(to);
    if (fd_ < 0 || !plainName(f) || !plainName(t))
        return fd_ < 0 ? EBADF : EINVAL;
    if (replace)
        return ::renameat(fd_, f.constData(), fd_, t.constData()) == 0 ? 0 : errno;
    return RkRenameNoReplaceAt(fd_, f.constData(), fd_, t.constData());
}

int OpenedFolder::removeFile(const QString &name) const
{
    struct stat st;
    if (!lookup(name, st))
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    return ::unlinkat(fd_, RkPathBytes(name).constData(), 0) == 0 ? 0 : errno;
}

int OpenedFolder::removeFolder(const QString &name) const
{
    const QByteArray n = RkPathBytes(name);
    if (fd_ < 0 || !plainName(n))
        return fd_ < 0 ? EBADF : EINVAL;
    return ::unlinkat(fd_, n.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

bool RkCopyContents(int from, int to)
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                if (w == 0)
                    errno = EIO;
                return false;
            }
            done += w;
        }
    }
}

int RkRenameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to)
{
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without that kind of rename: asked first.
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

QByteArray WriteTarget::path() const { return folder.pathOf(name); }

WriteTarget RkWriteTarget(const QString &path, LinkRule rule)
{
    WriteTarget t;
    Walk w = walk(path, rule, Toward::FileToWrite);
    t.error = w.error;
    t.problem = w.problem;
    if (w.error)
        return t;
    t.folder = OpenedFolder(w.dir.fd, rule, w.dirPath);
    w.dir.fd = -1;
    t.name = RkDecodeName(w.name);
    t.replaceLink = w.replaceLink;
    return t;
}

QString RkForeignLinkProblem(const QString &path, LinkRule rule) { return RkWriteTarget(path, rule).problem; }

bool RkIsForeignLink(const QString &path) { return !RkForeignLinkProblem(path, LinkRule::OwnFiles).isEmpty(); }

OpenedFolder RkFolderOf(const QString &path, LinkRule rule, QString &name)
{
    const QByteArray p = RkPathBytes(path);
    name = RkDecodeName(p.mid(p.lastIndexOf('/') + 1));
    return OpenedFolder(RkDecodeName(RkFolderBytes(p)), rule);
}

OpenedFolder RkOpenPrivateFolder(const QString &path, bool make)
{
    if (path.isEmpty() || path.endsWith(u'/'))
        return {};
    QString name;
    const OpenedFolder parent = RkFolderOf(path, LinkRule::OwnFiles, name);
    return parent.privateFolder(name, make);
}

OpenedFile RkOpenChecked(const QString &path, LinkRule rule, int access, bool create, mode_t mode,
                         OpenedFolder *folder)
{
    for (int attempt = 0;; ++attempt) {
        Walk w = walk(path, rule, Toward::FileToRead);
        if (w.error) {
            OpenedFile f;
            f.error = w.error;
            f.problem = w.problem.isEmpty() ? failureText(path, w.error) : w.problem;
            return f;
        }
        OpenedFolder held(w.dir.fd, rule, w.dirPath);
        w.dir.fd = -1;
        OpenedFile f = held.openFile(RkDecodeName(w.name), access, create, mode);
        // A link put at the name after it was looked at: judged like any other.
        if (f.error == ELOOP && rule != LinkRule::NoLinks && attempt < kMaxTries)
            continue;
        if (!f.isOpen())
            f.problem = failureText(path, f.error);
        if (folder)
            *folder = std::move(held);
        return f;
    }
}

bool RkReadChecked(const QString &path, qint64 limit, QByteArray &out, QString *why, int *error, LinkRule rule)
{
    out.clear();
    const OpenedFile f = RkOpenChecked(path, rule);
    int e = f.error;
    if (f.isOpen() && !f.readAll(limit, out))
        e = errno ? errno : EIO;
    if (error)
        *error = e;
    if (e != 0 && why)
        *why = f.isOpen() ? failureText(path, e) : f.problem;
    return e == 0;
}

}
