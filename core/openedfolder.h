#pragma once
// The one way this program checks a file or folder and then uses it. A shared
// program folder is written by colleagues too: between a look at a name and
// its use they can swap a file for a link or a named pipe, or move a folder
// away and put a link to the user's own files in its place. So nothing is
// looked at by name and then used by name again:
//
// - a folder is opened once (OpenedFolder) and everything done in it goes
//   relative to that descriptor (openat, mkdirat, renameat, unlinkat),
//   whatever its path names by the time the user has answered a question;
// - the links on the way to it are judged by the rule of protectedlinks.h and
//   followed through descriptors, once: a link put in place afterwards is
//   never followed;
// - a file is opened without following a link at its name and without
//   blocking (a named pipe or a device never hangs the program), the checks
//   are made on the open descriptor (fstat), and only a regular file is used;
// - names beginning with "." are never listed.
//
// Every action on the files of a folder another user may write in (the
// settings, machine, syntax and language files, templates, macro packages,
// the error report, the file selector's delete, rename and clean-up, and
// every file written whole, atomicfile.h, with the copies it keeps) goes
// through here.
#include "core/fd.h"
#include "core/fileidentity.h"
#include "core/protectedlinks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

namespace lumrik {

// A file opened through this layer; the state of what was opened in `st`.
struct OpenedFile {
    Fd fd;
    struct stat st {};
    // errno of a failure (0 when open): ENXIO for something that is not a
    // regular file (a named pipe, a device, a socket), EISDIR for a folder,
    // ELOOP for a link where no link may be, EPERM for a link the rule of
    // protectedlinks.h refuses.
    int error = 0;
    // Why it is not open, as a Swedish sentence naming the file; "" when open.
    QString problem;

    bool isOpen() const { return fd.fd >= 0; }
    FileIdentity identity() const { return RkFileIdentity(st); }
    // Reads it whole, from its beginning. False with errno set when it cannot
    // be read, EFBIG when it holds more than `limit` bytes.
    bool readAll(qint64 limit, QByteArray &out) const;
};

class OpenedFolder {
public:
    OpenedFolder() = default;
    // Opens the folder `path` names now (the path as the user saw it), every
    // link on the way judged by `rule` and followed once.
    explicit OpenedFolder(const QString &path, LinkRule rule = LinkRule::SharedFolders);
    ~OpenedFolder();
    OpenedFolder(OpenedFolder &&other) noexcept;
    OpenedFolder &operator=(OpenedFolder &&other) noexcept;
    OpenedFolder(const OpenedFolder &) = delete;
    OpenedFolder &operator=(const OpenedFolder &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // errno of a failed open (0 when open), and why, as a Swedish sentence
    // naming the folder.
    int error() const { return error_; }
    const QString &problem() const { return problem_; }
    // The path it was opened by, and the absolute one it had then (links
    // resolved).
    const QString &path() const { return path_; }
    const QByteArray &absolutePath() const { return absolute_; }
    // The absolute path its entry `name` had when it was opened.
    QByteArray pathOf(const QString &name) const;
    // The same folder once more (its own descriptor).
    OpenedFolder duplicate() const;
    // Whether both are the one folder.
    bool sameFolder(const OpenedFolder &other) const;
    // Whether its path still names this folder (by the same rule): false when
    // it was moved away, removed, or another folder or a link took its place.
    bool stillAtPath() const;

    // The names (bytes kept, see filenames.h) of its regular files, links to
    // regular files included, none beginning with ".".
    QStringList fileNames() const;
    // The names of all its entries, of any kind, none beginning with "."
    // unless `withHidden`.
    QStringList entryNames(bool withHidden = false) const;
    // The entry that has `name` without regard to case (the exact name first);
    // "" when there is none.
    QString findNoCase(const QString &name) const;
    // The state of the entry `name` itself (a link is not followed); false
    // with errno set when there is none.
    bool lookup(const QString &name, struct stat &st) const;
    // The state of the folder itself; false with errno set.
    bool state(struct stat &st) const;
    // Whether this user may make, rename and remove entries in it.
    bool mayWrite() const;
    // Whether it is this user's own, and nobody else may enter it.
    bool isPrivate() const;
    // Puts its entries on the disk (after a file was made, renamed or
    // removed in it).
    void sync() const;
    // The entry `name` itself, held without being opened for reading or
    // writing (a link is held as the link; nothing is read, nothing waits):
    // for looking at it and at its attributes. -1 with errno set.
    int holdEntry(const QString &name) const;

    // The regular file `name` in it, opened for reading (or with `access`,
    // e.g. O_RDWR | O_APPEND), never through a link; the open never waits
    // (only a regular file is kept, and it is then read and written as
    // usual); made exclusively (with `mode`) when `create` and it is missing.
    OpenedFile openFile(const QString &name, int access = 0, bool create = false, mode_t mode = 0644) const;
    // A new file `name`, made exclusively, never through a link: its
    // descriptor (write only), or -1 with errno set (EEXIST when the name is
    // taken, a dangling link too).
    int createFile(const QString &name, mode_t mode = 0644) const;
    // A new file "<stem>XXXXXX" (six letters or digits), made as createFile
    // makes one; its name in `name`. -1 with errno set when none could be made.
    int createUniqueFile(const QString &stem, QString &name, mode_t mode = 0600) const;
    // The folder `name` in it, never through a link (ELOOP when it is one,
    // ENOTDIR when it is no folder).
    OpenedFolder openFolder(const QString &name) const;
    // The folder `name` in it as a folder of this user's own that nobody
    // else may enter (isPrivate), made so when missing and `make`; never
    // through a link. Not open (EPERM) when it is another's or open to others.
    OpenedFolder privateFolder(const QString &name, bool make) const;
    // Makes the folder `name` in it. 0 or the errno of the failure.
    int makeFolder(const QString &name, mode_t mode = 0777) const;
    // Renames the entry `from` to `to` in it (a link is renamed itself),
    // never over an existing entry unless `replace`. 0 or the errno of the
    // failure (EEXIST when `to` is taken).
    int rename(const QString &from, const QString &to, bool replace = false) const;
    // Removes the entry `name` (a link itself, never what it points to); a
    // folder is refused (EISDIR). 0 or the errno of the failure.
    int removeFile(const QString &name) const;
    // Removes the empty folder `name`. 0 or the errno of the failure.
    int removeFolder(const QString &name) const;

private:
    OpenedFolder(int held, LinkRule rule, const QByteArray &absolute);

    int fd_ = -1;
    int error_ = 0;
    LinkRule rule_ = LinkRule::SharedFolders;
    QString path_;
    QString problem_;
    QByteArray absolute_;
    friend OpenedFile RkOpenChecked(const QString &, LinkRule, int, bool, mode_t, OpenedFolder *);
    friend struct WriteTarget RkWriteTarget(const QString &, LinkRule);
};

// Where a write to a path goes: the folder its file lies in, held open from
// the moment the links on the way were judged, and the file's name in it.
// Every link on the way is judged by the rule and followed once; `name` is
// no link when it was looked at, unless `replaceLink`: then it is a link
// that the write replaces itself (a dangling one, or any under
// LinkRule::NoLinks). A write makes, renames and opens only through
// `folder`, so a folder on the way swapped for a link or moved away
// afterwards never sends it anywhere else.
struct WriteTarget {
    OpenedFolder folder;
    QString name;
    bool replaceLink = false;
    // errno of a way that could not be walked (ENOENT: a folder on the way
    // is missing; EPERM with `problem`: a link the rule refuses).
    int error = 0;
    // Why the write must not go on, as a Swedish sentence; "" when it may.
    QString problem;
    // The file's absolute path as it was found (links resolved).
    QByteArray path() const;
};
WriteTarget RkWriteTarget(const QString &path, LinkRule rule);

// Why a write to `path` must not follow a link on the way; "" when it may.
QString RkForeignLinkProblem(const QString &path, LinkRule rule = LinkRule::SharedFolders);
// True when a write to one of the program's own files at `path` would pass
// another user's link (LinkRule::OwnFiles).
bool RkIsForeignLink(const QString &path);

// The folder `path` names as a folder of this user's own that nobody else
// may enter (its last part no link), made so when missing and `make`.
OpenedFolder RkOpenPrivateFolder(const QString &path, bool make);

// The folder the path `path` lies in, opened by `rule`, and the path's last
// part in `name`.
OpenedFolder RkFolderOf(const QString &path, LinkRule rule, QString &name);

// The regular file `path` names, opened for reading (or with `access`): every
// link on the way judged by `rule` and followed once, through descriptors;
// the file itself opened without following a link and without blocking;
// made exclusively (with `mode`) when `create` and it is missing. `folder`,
// when given, receives the folder it lies in.
OpenedFile RkOpenChecked(const QString &path, LinkRule rule = LinkRule::OwnFiles, int access = 0,
                         bool create = false, mode_t mode = 0644, OpenedFolder *folder = nullptr);

// Reads the regular file `path` names whole (RkOpenChecked). False when it
// cannot be had or holds more than `limit` bytes; `why` then receives the
// reason as a Swedish sentence naming the file, and `error` the errno
// (ENOENT for a missing file, EFBIG for a file past the limit).
bool RkReadChecked(const QString &path, qint64 limit, QByteArray &out, QString *why = nullptr,
                   int *error = nullptr, LinkRule rule = LinkRule::OwnFiles);

// Copies what is left to read of `from` into `to`; false with errno set
// when a read or a write fails.
bool RkCopyContents(int from, int to);

// Renames `from` in the folder `fromDir` to `to` in `toDir`, never over an
// existing entry. 0 or the errno of the failure (EEXIST when `to` is taken).
int RkRenameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to);

// The sentence for a file that is not a regular file.
QString RkNotRegularText(const QString &path);

}
