/*
 * Creates, opens and replaces files in the program's own folders by first resolving the folder
 * under LinkRule::OwnFiles and then acting on the final name inside it.
 */
#include "core/folderwrites.h"

#include "core/filenames.h"
#include "core/openedfolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumrik {

bool RkNameTaken(const QString &path)
{
    struct stat st;
    // lstat does not follow a link, so a dangling link still counts as taken.
    return ::lstat(RkPathBytes(path).constData(), &st) == 0;
}

int RkCreateNewFile(const QString &path, mode_t mode)
{
    QString name;
    const OpenedFolder folder = RkFolderOf(path, LinkRule::OwnFiles, name);
    if (!folder.isOpen()) {
        errno = folder.error();
        return -1;
    }
    return folder.createFile(name, mode);
}

int RkOpenForAppend(const QString &path)
{
    OpenedFile f = RkOpenChecked(path, LinkRule::OwnFiles, O_RDWR | O_APPEND, true, 0644);
    if (!f.isOpen()) {
        errno = f.error;
        return -1;
    }
    const int fd = f.fd.fd;
    // The descriptor leaves the OpenedFile, which no longer holds it, and the caller must close
    // it.
    f.fd.fd = -1;
    return fd;
}

int RkReplaceWithEmptyFile(const QString &path, mode_t mode)
{
    QString name;
    const OpenedFolder folder = RkFolderOf(path, LinkRule::OwnFiles, name);
    if (!folder.isOpen())
        return folder.error();
    QString temp;
    const int fd = folder.createUniqueFile(QStringLiteral(".lumrik-new-"), temp, mode);
    if (fd < 0)
        return errno;
    ::close(fd);
    const int e = folder.rename(temp, name, true);
    // A failed rename removes the temporary file, so no stray file is left behind.
    if (e != 0)
        folder.removeFile(temp);
    return e;
}

}
