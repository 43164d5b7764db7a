#pragma once
// The kept copy of a file written in place. Before a file is overwritten in
// place its old bytes go to a copy, with a short record in front of them:
// which file they belong to, and the size and digest of the old and of the
// new text. The copy is removed when the new bytes are whole on the disk, so
// a copy that is still there tells of a save that was cut short (a killed
// editor, a power loss); the next open of the file finds it, tells the user
// and can put the old bytes back.
//
// The copy is named "<name of the file>.lumrik-kopia-XXXXXX" and lies beside
// the file when its folder may be written in, else in the user's own private
// folder (RkPrivateCopyFolder). It belongs to the saver, is readable by the
// saver only, and is held locked while its save runs: a copy that is locked
// belongs to a save under way and is never looked at. Only this user's copies
// are ever read, acted on or removed.
//
// A copy beside its file is noted, before the file's first byte is written,
// in the user's own folder (a short file naming the copy); the note goes with
// the copy. So a start finds every copy left behind, wherever its file lies.
#include "core/fd.h"
#include "core/openedfolder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

struct stat;

namespace lumrik {

struct SaveCopy {
    QByteArray copyPath; // the copy itself
    QByteArray filePath; // the file it was made for, as written (links resolved)
    quint64 device = 0;
    quint64 inode = 0;
    qint64 oldSize = 0;
    qint64 newSize = 0;
    QByteArray oldDigest; // SHA-256 of the old bytes
    QByteArray newDigest; // SHA-256 of the bytes the save was to write
    qint64 dataOffset = 0; // where the old bytes begin in the copy
};

// How the file stands beside the copy found for it.
enum class SaveCopyState {
    Untouched,  // it still holds the old bytes: the save had not begun
    Finished,   // it holds the whole new bytes: only the copy was left
    Unfinished, // neither: the save was cut short on the way
    Gone,       // the file is no longer there, or is another file now
};

// The marker in a copy's name.
inline constexpr char kSaveCopyMarker[] = ".lumrik-kopia-";

// The user's own folder for copies that cannot lie beside their file
// ($XDG_STATE_HOME/lumrik/kopior, else ~/.local/state/lumrik/kopior), made
// owner-only when missing; not open when no such folder can be had.
OpenedFolder RkPrivateCopyFolder();

// A copy made by RkMakeSaveCopy: open and locked while it lives.
struct KeptCopy {
    Fd fd;               // -1 when none was made
    OpenedFolder folder; // the folder it was made in, held
    QString name;        // its name there
    QByteArray path;     // its path when it was made
    // Removes it and its note, in the folder it was made in (only while its
    // name there is still this copy); false when it could not be removed.
    bool drop();
};

// Makes the copy of `old`, the bytes of the file `fileName` of `folder` (its
// state `st`) that is to take `fresh`: beside the file, in that very folder
// (and noted), else in the private folder; written, synced and locked. When
// none could be made, its descriptor is -1 with errno set; when the copy could
// be made but not noted, nothing is left and `problem` says why.
KeptCopy RkMakeSaveCopy(const OpenedFolder &folder, const QString &fileName, const struct stat &st,
                        QByteArrayView old, QByteArrayView fresh, QString *problem = nullptr);

// The copies left for the file at `path` (beside it and in the private
// folder), by saves that did not end.
std::vector<SaveCopy> RkSaveCopiesFor(const QString &path);
// The same for several files, each folder read once.
std::vector<SaveCopy> RkSaveCopiesForFiles(const QStringList &paths);
// Every copy left in the private folder.
std::vector<SaveCopy> RkPrivateSaveCopies();
// Every copy that a note names (copies beside their files); a note whose
// copy has gone is removed.
std::vector<SaveCopy> RkNotedSaveCopies();
// Whether a file name is that of a copy ("<name>.lumrik-kopia-XXXXXX"): never
// a program of its own.
bool RkIsSaveCopyName(const QString &name);

SaveCopyState RkSaveCopyState(const SaveCopy &copy);
// Puts the old bytes back into the file (in place: its other names and its
// owner stay) and removes the copy. Throws RkExpected when that fails; the
// copy then stays.
void RkRestoreSaveCopy(const SaveCopy &copy);
// Removes the copy and its note (a copy of this user's that no save holds);
// false when it could not be removed.
bool RkDropSaveCopy(const SaveCopy &copy);
// Removes the copies left for the file `fileName` of `folder` (its state
// `st`): those beside it, in that folder, and those in the private folders.
// Used by the next save of that file.
void RkDropSaveCopiesOf(const OpenedFolder &folder, const QString &fileName, const struct stat &st);

}
