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
    return ::lstat(RkPathBytes(path).constData(), &st) == 0;
}

namespace {

// The folder a path lies in, by the rule for the program's own files, and
// the path's last part.
OpenedFolder folderOf(const QString &path, QString &name)
{
    const QByteArray p = RkPathBytes(path);
    const qsizetype slash = p.lastIndexOf('/');
    name = RkDecodeName(p.mid(slash + 1));
    return OpenedFolder(RkDecodeName(RkFolderBytes(p)), LinkRule::OwnFiles);
}

}

int RkCreateNewFile(const QString &path, mode_t mode)
{
    QString name;
    const OpenedFolder folder = folderOf(path, name);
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
    f.fd.fd = -1;
    return fd;
}

int RkReplaceWithEmptyFile(const QString &path, mode_t mode)
{
    QString name;
    const OpenedFolder folder = folderOf(path, name);
    if (!folder.isOpen())
        return folder.error();
    for (int n = 0; n < 100; ++n) {
        const QString temp = QStringLiteral(".lumrik-new-%1-%2").arg(::getpid()).arg(n);
        const int fd = folder.createFile(temp, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        ::close(fd);
        const int e = folder.rename(temp, name, true);
        if (e != 0)
            folder.removeFile(temp);
        return e;
    }
    return EEXIST;
}

}
