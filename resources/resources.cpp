#include "resources/resources.h"

#include "core/atomicfile.h"
#include "core/fd.h"
#include "core/openedfolder.h"

#include <QDirIterator>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace lumrik::resources {

QStringList shippedFiles()
{
    QStringList out;
    QDirIterator it(":/lumrik", QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString p = it.next();
        out << p.mid(QStringLiteral(":/lumrik/").size());
    }
    out.sort();
    return out;
}

bool installShippedFile(const QString &name, const QString &dataFolder, const QString &relative)
{
    QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    QFile src(":/lumrik/" + name);
    if (parts.isEmpty() || !src.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = src.readAll();
    const QString file = parts.takeLast();
    // The program folder is opened once, its links judged as for the
    // program's own files; the folders below it are made and entered through
    // it, never through a link, and the file is made in the last of them.
    OpenedFolder folder(dataFolder, LinkRule::OwnFiles);
    for (const QString &part : std::as_const(parts)) {
        folder.makeFolder(part);
        folder = folder.openFolder(part);
    }
    if (!folder.isOpen())
        return false;
    // Anything that has the name, a dangling link too, is left as it is: the
    // file is made only where nothing is.
    struct stat st;
    if (folder.lookup(file, st))
        return true;
    const Fd out(folder.createFile(file, 0644));
    if (out.fd < 0)
        return errno == EEXIST;
    return writeAllAt(out.fd, bytes, 0);
}

}
