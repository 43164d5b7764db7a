#pragma once
// The rule for symbolic links on the way to a file that is written. A
// colleague who may write a shared program folder can put a link where a
// program was, pointing at a file of the user's own (~/.bashrc); a write
// through it would overwrite that file. Every link on the way is judged, the
// folders' links as well as the file's own chain:
// - a link that belongs to a user other than this one and root, lying in a
//   folder that others may write in, is never followed (the kernel's rule
//   for protected links, taken to every folder that others may write in, not
//   only the sticky ones open to all);
// - the files the program writes in its own folders (settings, machine and
//   syntax files, the error report) are stricter: the file's own chain never
//   passes another user's link, wherever it lies;
// - the hand-off files follow no link at all: a link found at the name is
//   replaced itself.
#include <QByteArray>
#include <QString>

struct stat;

namespace lumrik {

enum class LinkRule {
    SharedFolders, // the save of a program
    OwnFiles,      // the program's own files in its folders
    NoLinks,       // the hand-off files
};

// The rule for one link met on the way to `path`: the link `linkPath` (its
// state `link`) lies in a folder whose state is `folder`; `ownLink` when it is
// the file's own (the last part of the path, or a link that one leads to).
// "" when it may be followed; else why not, as a Swedish sentence.
// LinkRule::NoLinks is the caller's: it replaces or refuses such a link.
QString RkLinkRefusal(const QString &path, const QByteArray &linkPath, const struct stat &link,
                      const struct stat &folder, bool ownLink, LinkRule rule);
// The text that refuses a path through too many links, or a link that cannot
// be read.
QString RkTooManyLinksText(const QString &path);

// The message that refuses to write one of the program's own files through
// another user's link, naming the file. (Whether a write would pass such a
// link, and where it goes: RkWriteTarget, openedfolder.h.)
QString RkForeignLinkText(const QString &path);

}
