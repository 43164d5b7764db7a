#include "core/savecopy.h"

#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QList>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumrik {

namespace {

constexpr char kMagic[] = "LUMRIK-KOPIA 1";
constexpr int kRandomPart = 6;    // the XXXXXX of the name
constexpr qsizetype kBaseMax = 200; // bytes of the file's name kept in the copy's name
constexpr qsizetype kRecordMax = 3 * PATH_MAX + 512;

QByteArray digest(QByteArrayView bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

QByteArray baseName(const QByteArray &file) { return file.mid(file.lastIndexOf('/') + 1).left(kBaseMax); }

QByteArray record(const QByteArray &file, const struct stat &st, QByteArrayView old, QByteArrayView fresh)
{
    QByteArray r = kMagic;
    r += "\nfil " + file.toHex();
    r += "\nid " + QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(quint64(st.st_ino));
    r += "\ngammal " + QByteArray::number(old.size()) + ' ' + digest(old);
    r += "\nny " + QByteArray::number(fresh.size()) + ' ' + digest(fresh);
    return r + "\n\n";
}

// Reads the record of an open copy; false when it is not one.
bool parse(int fd, SaveCopy &c)
{
    QByteArray head;
    if (!readAllAt(fd, 0, kRecordMax, head, true))
        return false;
    const qsizetype end = head.indexOf("\n\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = head.left(end).split('\n');
    if (lines.size() != 5 || lines[0] != kMagic)
        return false;
    const auto field = [&](int i, const char *key) {
        const QByteArray prefix = QByteArray(key) + ' ';
        return lines[i].startsWith(prefix) ? lines[i].mid(prefix.size()).split(' ') : QList<QByteArray>();
    };
    const QList<QByteArray> f = field(1, "fil"), id = field(2, "id"), o = field(3, "gammal"), n = field(4, "ny");
    if (f.size() != 1 || id.size() != 2 || o.size() != 2 || n.size() != 2)
        return false;
    bool ok[4];
    c.filePath = QByteArray::fromHex(f[0]);
    c.device = id[0].toULongLong(&ok[0]);
    c.inode = id[1].toULongLong(&ok[1]);
    c.oldSize = o[0].toLongLong(&ok[2]);
    c.newSize = n[0].toLongLong(&ok[3]);
    c.oldDigest = o[1];
    c.newDigest = n[1];
    c.dataOffset = end + 2;
    return ok[0] && ok[1] && ok[2] && ok[3] && !c.filePath.isEmpty() && c.oldSize >= 0;
}

// A copy whose record was never finished: the save was stopped while it made
// the copy, before it wrote anything into the file itself.
bool unfinishedRecord(int fd)
{
    QByteArray head;
    if (!readAllAt(fd, 0, kRecordMax, head, true) || head.contains("\n\n"))
        return false;
    const QByteArray magic(kMagic);
    return magic.startsWith(head) || head.startsWith(magic);
}

// Opens the copy `name` of `folder`, a copy of this user that no save holds;
// -1 otherwise.
Fd openIdle(const OpenedFolder &folder, const QString &name)
{
    OpenedFile f = folder.openFile(name);
    if (!f.isOpen() || f.st.st_uid != ::geteuid() || ::flock(f.fd.fd, LOCK_SH | LOCK_NB) != 0)
        return Fd();
    return std::move(f.fd);
}

// Removes the entry `name` of `folder` while it is still the file open as
// `fd`; false when it is not, or cannot be removed.
bool removeIfSame(const OpenedFolder &folder, const QString &name, int fd)
{
    struct stat named, held;
    if (!folder.lookup(name, named) || ::fstat(fd, &held) != 0 || named.st_dev != held.st_dev
        || named.st_ino != held.st_ino || folder.removeFile(name) != 0)
        return false;
    folder.sync();
    return true;
}

// The copy at `copyPath`, opened in its folder (never through a link at its
// name); the folder held in `folder`, the name in `name`.
Fd openCopyAt(const QByteArray &copyPath, OpenedFolder &folder, QString &name, int *error = nullptr)
{
    folder = OpenedFolder(RkDecodeName(RkFolderBytes(copyPath)), LinkRule::SharedFolders);
    name = RkDecodeName(copyPath.mid(copyPath.lastIndexOf('/') + 1));
    OpenedFile f = folder.openFile(name);
    if (error)
        *error = f.error;
    if (!f.isOpen() || f.st.st_uid != ::geteuid()) {
        if (error && f.isOpen())
            *error = EPERM;
        return Fd();
    }
    return std::move(f.fd);
}

bool isCopyName(const QByteArray &name, const QByteArray &base)
{
    const qsizetype at = name.size() - kRandomPart - qsizetype(sizeof kSaveCopyMarker - 1);
    if (at <= 0 || name.mid(at, sizeof kSaveCopyMarker - 1) != kSaveCopyMarker)
        return false;
    if (!base.isEmpty() && name.left(at) != base)
        return false;
    for (qsizetype i = name.size() - kRandomPart; i < name.size(); ++i)
        if (!std::isalnum(uchar(name[i])))
            return false;
    return true;
}

// Each copy in `folder`: of the files named in `bases`, or of any file when
// `bases` is empty; `found` is given it, its name and its open descriptor
// (of this user, not held by a save). A copy of one of `bases` whose record
// was never finished goes.
void eachCopyIn(const OpenedFolder &folder, const QSet<QByteArray> &bases,
                const std::function<void(SaveCopy &, const QString &, int)> &found)
{
    for (const QString &entry : folder.entryNames(true)) {
        const QByteArray name = RkPathBytes(entry);
        if (!isCopyName(name, {}))
            continue;
        const QByteArray base = name.left(name.size() - kRandomPart - qsizetype(sizeof kSaveCopyMarker - 1));
        if (!bases.isEmpty() && !bases.contains(base))
            continue;
        const Fd fd = openIdle(folder, entry);
        if (fd.fd < 0)
            continue;
        SaveCopy c;
        c.copyPath = folder.pathOf(entry);
        if (parse(fd.fd, c))
            found(c, entry, fd.fd);
        else if (!bases.isEmpty() && unfinishedRecord(fd.fd))
            removeIfSame(folder, entry, fd.fd); // nothing of the file depends on it
    }
}

std::vector<SaveCopy> copiesIn(const OpenedFolder &folder, const QSet<QByteArray> &bases)
{
    std::vector<SaveCopy> out;
    eachCopyIn(folder, bases, [&](SaveCopy &c, const QString &, int) { out.push_back(std::move(c)); });
    return out;
}

// The file as its copy names it: open, and still the file the copy was made for.
OpenedFile openFileOf(const SaveCopy &c, int access)
{
    OpenedFile f = RkOpenChecked(RkDecodeName(c.filePath), LinkRule::SharedFolders, access);
    if (f.isOpen() && (quint64(f.st.st_dev) != c.device || quint64(f.st.st_ino) != c.inode)) {
        f.fd = Fd();
        f.error = ESTALE;
    }
    errno = f.error;
    return f;
}

// Whether the copy `c` was made for the file `st` that has the path `path`:
// the same file by the name the copy gives too, so that an inode number used
// again by another file does not count.
bool copyOf(const SaveCopy &c, const QByteArray &path, const struct stat &st)
{
    if (c.device != quint64(st.st_dev) || c.inode != quint64(st.st_ino))
        return false;
    struct stat named;
    return c.filePath == path
           || (::stat(c.filePath.constData(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino);
}


}

namespace {
QString privateCopyFolderName()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/lumrik/kopior");
}

// The folders copies and notes may lie in when not beside their file, as far
// as they are there and this user's own, closed to others (looking never
// makes them): the user's folder for copies, the user's temporary folders.
std::vector<OpenedFolder> privateCopyFolders()
{
    QStringList names{privateCopyFolderName()};
    names += userTmpFolderCandidates();
    names << QDir::tempPath() + QStringLiteral("/lumrik-%1").arg(::getuid()); // where earlier versions kept them
    std::vector<OpenedFolder> out;
    for (const QString &f : std::as_const(names)) {
        OpenedFolder folder = RkOpenPrivateFolder(QDir::cleanPath(f), false);
        if (folder.isOpen()
            && std::none_of(out.begin(), out.end(), [&](const OpenedFolder &o) { return o.sameFolder(folder); }))
            out.push_back(std::move(folder));
    }
    return out;
}

// ---- notes ----
//
// A copy beside its file lies in a folder the whole shop may look in, and a
// start cannot look through every folder. So before the first byte of the
// file is written, a note that names the copy goes into the user's own
// folder; it goes with the copy. A start reads the notes and so finds every
// copy left behind.

constexpr char kNoteMarker[] = ".lumrik-anteckning";
constexpr char kNoteMagic[] = "LUMRIK-ANTECKNING 1";

QByteArray noteFileName(const QByteArray &copyPath)
{
    return QCryptographicHash::hash(copyPath, QCryptographicHash::Sha256).toHex().left(32) + kNoteMarker;
}

bool isNoteName(const QByteArray &name)
{
    return name.size() == 32 + qsizetype(sizeof kNoteMarker - 1) && name.endsWith(kNoteMarker);
}

// Writes the note of the copy `copyPath` into one of the user's own folders,
// synced; false with `problem` set when there is no such place.
bool writeNote(const QByteArray &copyPath, QString &problem)
{
    OpenedFolder folder = RkPrivateCopyFolder();
    if (!folder.isOpen()) {
        // The temporary folder of the user, when the next start finds it.
        const QString tmp = resolveTmpPath();
        if (userTmpFolderCandidates().contains(tmp))
            folder = RkOpenPrivateFolder(tmp, false);
    }
    if (!folder.isOpen()) {
        problem = QStringLiteral("det finns ingen egen mapp att anteckna sparningen i (%1)")
                      .arg(RkShownName(privateCopyFolderName()));
        return false;
    }
    const QString name = QString::fromLatin1(noteFileName(copyPath));
    const QByteArray text = QByteArray(kNoteMagic) + "\nkopia " + copyPath.toHex() + "\n";
    for (int attempt = 0; attempt < 2; ++attempt) {
        Fd fd(folder.createFile(name, 0600));
        if (fd.fd < 0) {
            if (errno == EEXIST && attempt == 0 && folder.removeFile(name) == 0)
                continue; // left by a copy of the same name long gone: the folder is the user's own
            break;
        }
        const bool ok = writeAllAt(fd.fd, text, 0) && ::fsync(fd.fd) == 0;
        const int err = errno;
        fd = Fd();
        if (ok) {
            folder.sync();
            return true;
        }
        folder.removeFile(name);
        errno = err;
        break;
    }
    problem = QStringLiteral("sparningen kan inte antecknas i %1: %2")
                  .arg(RkShownName(folder.path()), RkSystemErrorText(errno));
    return false;
}

void dropNote(const QByteArray &copyPath)
{
    const QString name = QString::fromLatin1(noteFileName(copyPath));
    for (const OpenedFolder &folder : privateCopyFolders())
        if (folder.removeFile(name) == 0)
            folder.sync();
}

// The copy a note names; false when the note is no note of this user.
bool readNote(const OpenedFolder &folder, const QString &note, QByteArray &copyPath)
{
    const OpenedFile f = folder.openFile(note);
    QByteArray text;
    const bool ok = f.isOpen() && f.st.st_uid == ::geteuid() && f.readAll(4 * PATH_MAX + 64, text);
    const QList<QByteArray> lines = text.split('\n');
    if (!ok || lines.size() < 2 || lines[0] != kNoteMagic || !lines[1].startsWith("kopia "))
        return false;
    copyPath = QByteArray::fromHex(lines[1].mid(6));
    return copyPath.startsWith('/');
}
}

OpenedFolder RkPrivateCopyFolder()
{
    const QString folder = privateCopyFolderName();
    QDir().mkpath(QFileInfo(folder).absolutePath());
    return RkOpenPrivateFolder(folder, true);
}

bool KeptCopy::drop()
{
    if (fd.fd < 0 || !removeIfSame(folder, name, fd.fd))
        return false;
    dropNote(path);
    return true;
}

KeptCopy RkMakeSaveCopy(const OpenedFolder &folder, const QString &fileName, const struct stat &st,
                        QByteArrayView old, QByteArrayView fresh, QString *problem)
{
    const QByteArray file = folder.pathOf(fileName);
    const QByteArray head = record(file, st, old, fresh);
    const QString stem = RkDecodeName(baseName(file) + kSaveCopyMarker);
    int err = EACCES;
    // Beside the file; else the user's own folder for copies; else the
    // user's private temporary folder (owner-only too, but it may not
    // outlast a restart).
    for (int place = 0; place < 3; ++place) {
        KeptCopy c;
        c.folder = place == 0   ? folder.duplicate()
                   : place == 1 ? RkPrivateCopyFolder()
                                : RkOpenPrivateFolder(resolveTmpPath(), false);
        if (!c.folder.isOpen())
            continue;
        c.fd = Fd(c.folder.createUniqueFile(stem, c.name, 0600));
        if (c.fd.fd < 0) {
            err = errno;
            continue;
        }
        c.path = c.folder.pathOf(c.name);
        // Locked before anything is in it: no other editor takes it for a
        // copy left behind.
        errno = 0;
        if (::flock(c.fd.fd, LOCK_EX) == 0 && writeAllAt(c.fd.fd, head, 0) && writeAllAt(c.fd.fd, old, head.size())
            && ::fsync(c.fd.fd) == 0) {
            c.folder.sync();
            // A copy beside its file is noted where a start looks.
            QString why;
            if (place != 0 || writeNote(c.path, why))
                return c;
            c.folder.removeFile(c.name);
            if (problem)
                *problem = why;
            errno = EACCES;
            return {};
        }
        err = errno ? errno : EIO;
        c.folder.removeFile(c.name);
    }
    errno = err;
    return {};
}

std::vector<SaveCopy> RkSaveCopiesFor(const QString &path) { return RkSaveCopiesForFiles({path}); }

std::vector<SaveCopy> RkSaveCopiesForFiles(const QStringList &paths)
{
    // The files as a save would write them now (links resolved), by folder:
    // each folder is opened and read once, however many of its files are
    // asked about.
    struct File {
        QByteArray path;
        struct stat st;
    };
    struct Folder {
        OpenedFolder folder;
        QSet<QByteArray> bases; // names of the files asked about
    };
    std::vector<File> files;
    std::vector<Folder> folders;
    for (const QString &p : paths) {
        WriteTarget t = RkWriteTarget(p, LinkRule::SharedFolders);
        File f;
        if (t.error || t.replaceLink || !t.folder.lookup(t.name, f.st) || !S_ISREG(f.st.st_mode))
            continue;
        f.path = t.path();
        auto it = std::find_if(folders.begin(), folders.end(),
                               [&](const Folder &d) { return d.folder.sameFolder(t.folder); });
        if (it == folders.end()) {
            folders.push_back({std::move(t.folder), {}});
            it = folders.end() - 1;
        }
        it->bases.insert(baseName(f.path));
        files.push_back(f);
    }
    if (files.empty())
        return {};
    std::vector<SaveCopy> all;
    for (const Folder &d : folders)
        for (SaveCopy &c : copiesIn(d.folder, d.bases))
            all.push_back(std::move(c));
    for (const OpenedFolder &own : privateCopyFolders())
        if (std::none_of(folders.begin(), folders.end(), [&](const Folder &d) { return d.folder.sameFolder(own); }))
            for (SaveCopy &c : copiesIn(own, {}))
                all.push_back(std::move(c));
    std::vector<SaveCopy> out;
    for (SaveCopy &c : all)
        if (std::any_of(files.begin(), files.end(), [&](const File &f) { return copyOf(c, f.path, f.st); }))
            out.push_back(std::move(c));
    return out;
}

std::vector<SaveCopy> RkPrivateSaveCopies()
{
    std::vector<SaveCopy> out;
    for (const OpenedFolder &own : privateCopyFolders())
        for (SaveCopy &c : copiesIn(own, {}))
            out.push_back(std::move(c));
    return out;
}

std::vector<SaveCopy> RkNotedSaveCopies()
{
    std::vector<SaveCopy> out;
    for (const OpenedFolder &own : privateCopyFolders()) {
        for (const QString &note : own.entryNames()) {
            if (!isNoteName(RkPathBytes(note)))
                continue;
            QByteArray copyPath;
            if (!readNote(own, note, copyPath))
                continue;
            SaveCopy c;
            c.copyPath = copyPath;
            // The copy went and the note was left, or what has the copy's name
            // now is no copy of this user's: the note goes. A copy that a
            // save under way holds keeps it, and so does one whose folder
            // cannot be reached now.
            OpenedFolder folder;
            QString name;
            int error = 0;
            const Fd fd = openCopyAt(copyPath, folder, name, &error);
            if (fd.fd < 0) {
                if (error == ENOENT || error == ELOOP || error == ENOTDIR || error == ENXIO || error == EISDIR
                    || (error == EPERM && folder.isOpen()))
                    own.removeFile(note);
                continue;
            }
            if (::flock(fd.fd, LOCK_SH | LOCK_NB) != 0)
                continue;
            if (parse(fd.fd, c) && QString::fromLatin1(noteFileName(copyPath)) == note)
                out.push_back(std::move(c));
            else
                own.removeFile(note);
        }
    }
    return out;
}

bool RkIsSaveCopyName(const QString &name)
{
    return isCopyName(RkPathBytes(name), {});
}

SaveCopyState RkSaveCopyState(const SaveCopy &c)
{
    const OpenedFile f = openFileOf(c, O_RDONLY);
    if (!f.isOpen())
        return SaveCopyState::Gone;
    QByteArray now;
    if (!readAllAt(f.fd.fd, 0, qsizetype(f.st.st_size), now, false))
        return SaveCopyState::Unfinished;
    const QByteArray d = digest(now);
    if (now.size() == c.newSize && d == c.newDigest)
        return SaveCopyState::Finished;
    if (now.size() == c.oldSize && d == c.oldDigest)
        return SaveCopyState::Untouched;
    return SaveCopyState::Unfinished;
}

void RkRestoreSaveCopy(const SaveCopy &c)
{
    const QString shown = RkShownName(RkDecodeName(c.filePath));
    const auto fail = [&](int err) {
        return RkExpected(kErrIo, QStringLiteral("%1: Det gick inte att lägga tillbaka den gamla texten: %2")
                                      .arg(shown, RkSystemErrorText(err)));
    };
    QByteArray old;
    {
        OpenedFolder folder;
        QString name;
        int error = 0;
        const Fd copy = openCopyAt(c.copyPath, folder, name, &error);
        if (copy.fd < 0 || ::flock(copy.fd, LOCK_SH | LOCK_NB) != 0)
            throw fail(copy.fd < 0 && error ? error : EBUSY);
        const bool read = readAllAt(copy.fd, c.dataOffset, qsizetype(c.oldSize), old, false);
        if (!read || digest(old) != c.oldDigest)
            throw fail(read ? EILSEQ : errno);
    }
    const OpenedFile f = openFileOf(c, O_RDWR);
    if (!f.isOpen())
        throw fail(f.error);
    const int fd = f.fd.fd;
    if (!(writeAllAt(fd, old, 0) && ::ftruncate(fd, off_t(old.size())) == 0 && ::fsync(fd) == 0))
        throw fail(errno ? errno : EIO);
    RkDropSaveCopy(c);
}

bool RkDropSaveCopy(const SaveCopy &c)
{
    OpenedFolder folder;
    QString name;
    const Fd fd = openCopyAt(c.copyPath, folder, name);
    // Only the very copy that was found: whatever else has its name now stays.
    SaveCopy now;
    if (fd.fd < 0 || ::flock(fd.fd, LOCK_SH | LOCK_NB) != 0 || !parse(fd.fd, now) || now.filePath != c.filePath
        || now.device != c.device || now.inode != c.inode || now.oldDigest != c.oldDigest
        || now.newDigest != c.newDigest || !removeIfSame(folder, name, fd.fd))
        return false;
    dropNote(c.copyPath);
    return true;
}

void RkDropSaveCopiesOf(const OpenedFolder &folder, const QString &fileName, const struct stat &st)
{
    const QByteArray file = folder.pathOf(fileName);
    const auto drop = [&](const OpenedFolder &in, const QSet<QByteArray> &bases) {
        eachCopyIn(in, bases, [&](SaveCopy &c, const QString &name, int fd) {
            if (copyOf(c, file, st) && removeIfSame(in, name, fd))
                dropNote(c.copyPath);
        });
    };
    drop(folder, {baseName(file)});
    for (const OpenedFolder &own : privateCopyFolders())
        if (!own.sameFolder(folder))
            drop(own, {});
}

}
