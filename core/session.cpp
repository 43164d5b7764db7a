#include "core/session.h"

#include "core/atomicfile.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/openedfolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>

#include <sys/stat.h>
#include <unistd.h>

namespace lumrik {

namespace {
// Names that are not UTF-8 cannot be told to the rest of the program.
bool isUtf8Name(const QByteArray &name)
{
    return QString::fromUtf8(name).toUtf8() == name;
}
}

QString sessionDisplay()
{
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty())
        return QStringLiteral("wayland-") + QFileInfo(wayland).fileName();
    QString x = qEnvironmentVariable("DISPLAY");
    // The screen number does not make another session: ":0.1" is display ":0".
    const qsizetype colon = x.lastIndexOf(':');
    if (colon >= 0) {
        const qsizetype dot = x.indexOf('.', colon);
        if (dot > colon)
            x.truncate(dot);
    }
    return x;
}

QString sessionTag()
{
    QString d = sessionDisplay();
    if (d.isEmpty())
        return QStringLiteral("ingen");
    d.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    return d.right(40);
}

namespace {
// The session's runtime folder when it is this user's own, closed to
// everybody else; "" otherwise. In a folder others may write in, anyone could
// pose as this editor.
QString privateRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime.startsWith('/') && isUtf8Name(runtime) && lstat(runtime.constData(), &st) == 0
        && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 07777) == 0700)
        return QDir::cleanPath(QFile::decodeName(runtime));
    return {};
}
}

QString instanceFolder()
{
    const QString runtime = privateRuntimeFolder();
    return runtime.isEmpty() ? resolveTmpPath() : runtime;
}

QString instanceName() { return instanceFolder() + QStringLiteral("/lumrik32-%1").arg(sessionTag()); }

PrivateFolderCheck checkPrivateFolder(const QString &path)
{
    PrivateFolderCheck c;
    if (path.isEmpty()) {
        c.state = PrivateFolderCheck::Missing;
        return c;
    }
    // The folder itself, opened without following a link: what is judged is
    // the very folder the descriptor holds, not whatever the name leads to.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st;
        if (errno == ENOENT)
            c.state = PrivateFolderCheck::Missing;
        else if (lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode))
            c.state = PrivateFolderCheck::Link;
        else if (errno == ENOTDIR)
            c.state = PrivateFolderCheck::NotFolder;
        else
            c.state = PrivateFolderCheck::Unreadable;
        return c;
    }
    struct stat st;
    const bool got = fstat(fd, &st) == 0;
    ::close(fd);
    if (!got) {
        c.state = PrivateFolderCheck::Unreadable;
        return c;
    }
    c.owner = st.st_uid;
    c.mode = st.st_mode & 07777;
    if (st.st_uid != getuid())
        c.state = PrivateFolderCheck::OtherOwner;
    else if (st.st_mode & 0077)
        c.state = PrivateFolderCheck::OpenToOthers;
    else
        c.state = PrivateFolderCheck::Private;
    return c;
}

bool isPrivateFolder(const QString &path)
{
    return checkPrivateFolder(path).state == PrivateFolderCheck::Private;
}

bool makePrivateFolder(const QString &path)
{
    // A folder found open to others is not taken over: whatever someone put
    // in it while it was open (a link named like a hand-off file) would stay.
    if (!path.isEmpty())
        mkdir(QFile::encodeName(path).constData(), 0700);
    return isPrivateFolder(path);
}

QString PrivateFolderCheck::why() const
{
    switch (state) {
    case Private:
        return {};
    case Missing:
        return QStringLiteral("den kan inte skapas");
    case Link:
        return QStringLiteral("den är en länk");
    case NotFolder:
        return QStringLiteral("den är ingen mapp");
    case Unreadable:
        return QStringLiteral("den kan inte läsas");
    case OtherOwner: {
        const passwd *pw = getpwuid(owner);
        const QString who = pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("användare %1").arg(owner);
        return QStringLiteral("den ägs av %1, inte av dig").arg(who);
    }
    case OpenToOthers:
        return QStringLiteral("andra användare kan skriva eller läsa i den (rättigheter %1)")
            .arg(QString::number(mode, 8).rightJustified(4, u'0'));
    }
    return {};
}

QString temporaryBase()
{
    const QList<QByteArray> candidates{qgetenv("TMPDIR"), QFile::encodeName(privateRuntimeFolder()), "/tmp",
                                       "/var/tmp", QFile::encodeName(QDir::homePath())};
    for (const QByteArray &c : std::as_const(candidates)) {
        struct stat st;
        if (c.startsWith('/') && isUtf8Name(c) && stat(c.constData(), &st) == 0 && S_ISDIR(st.st_mode)
            && access(c.constData(), W_OK | X_OK) == 0) {
            const QString base = QDir::cleanPath(QFile::decodeName(c));
            if (base != QStringLiteral("/"))
                return base;
        }
    }
    return {};
}

namespace {
// A folder of this run, made anew under `base` whenever the last one is gone
// or no longer private.
QString freshPrivateFolder(QString &kept, const QString &base, const QString &prefix)
{
    if (isPrivateFolder(kept) && kept.startsWith(base + '/'))
        return kept;
    kept.clear();
    if (base.isEmpty())
        return {};
    QByteArray pattern = QFile::encodeName(base + '/' + prefix) + "XXXXXX";
    if (mkdtemp(pattern.data()) && isPrivateFolder(QFile::decodeName(pattern)))
        kept = QFile::decodeName(pattern);
    return kept;
}
}

namespace {
// The user's folder found unusable on the way: told at start.
QString gTmpRefusal;

QString userFolderName() { return QStringLiteral("/lumrik-%1").arg(getuid()); }
}

QStringList userTmpFolderCandidates()
{
    // The session's runtime folder first: it is this user's own and closed
    // to everybody else, so nobody can have made a folder in it beforehand.
    // Then the temporary folder, which others may write in.
    QStringList out;
    for (const QString &base : {privateRuntimeFolder(), temporaryBase()})
        if (!base.isEmpty() && !out.contains(base + userFolderName()))
            out << base + userFolderName();
    return out;
}

QString resolveTmpPath()
{
    QString refusal;
    for (const QString &path : userTmpFolderCandidates()) {
        if (makePrivateFolder(path))
            return path;
        // Never used, whoever made it and whatever is in it; and never put
        // right either (its maker could change it back).
        if (refusal.isEmpty())
            refusal = QStringLiteral("%1: %2").arg(path, checkPrivateFolder(path).why());
    }
    // A folder of this run only: the next start cannot find it, which the
    // start tells (temporaryFolderProblem()).
    static QString fallback;
    const QString fresh = freshPrivateFolder(fallback, temporaryBase(), QStringLiteral("lumrik-"));
    gTmpRefusal = refusal;
    return fresh;
}

namespace {
// The hand-off folder of this session in `base`.
QString handOffFolderIn(const QString &base)
{
    // The display for the eye, a digest of the whole name for the runtime
    // folder: two sessions on one display number still get two folders.
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(instanceName()), QCryptographicHash::Sha256).toHex().left(12);
    return base + QStringLiteral("/editor-%1-%2").arg(sessionTag(), QString::fromLatin1(digest));
}
}

QString resolveHandOffPath()
{
    const QString base = resolveTmpPath();
    if (base.isEmpty())
        return {};
    const QString path = handOffFolderIn(base);
    if (makePrivateFolder(path))
        return path;
    static QString fallback;
    return freshPrivateFolder(fallback, base, QStringLiteral("editor-"));
}

QString temporaryFolderProblem()
{
    const QString tmp = resolveTmpPath();
    if (!tmp.isEmpty() && userTmpFolderCandidates().contains(tmp)) {
        // The hand-off folder of this session, when another had to be taken.
        const QString own = handOffFolderIn(tmp);
        if (gsTmpPath.isEmpty() || gsTmpPath == own || !gsTmpPath.startsWith(tmp + u'/'))
            return {};
        return QStringLiteral("Mappen för det här fönstrets överlämningsfiler används inte:\n%1: %2.\n\nFilerna "
                              "läggs i stället i %3, där nästa start inte hittar dem. Ta bort mappen, så används "
                              "den igen.")
            .arg(own, checkPrivateFolder(own).why(), gsTmpPath);
    }
    QString text;
    // The lock and the socket live in the runtime folder when there is one
    // of this user's own: then one editor per display is kept all the same.
    const bool oneEditor = instanceFolder() == privateRuntimeFolder();
    text = oneEditor ? QStringLiteral("Lumrik har ingen tillfällig mapp som nästa start hittar.\n\n")
                     : QStringLiteral("Lumrik kan inte hålla ett enda fönster per skärm.\n\n");
    if (!gTmpRefusal.isEmpty())
        text += QStringLiteral("Mappen för Lumriks tillfälliga filer används inte:\n%1.\n\n").arg(gTmpRefusal);
    if (!oneEditor)
        text += QStringLiteral("En andra start av Lumrik öppnar därför ett eget fönster i stället för att lämna sin "
                               "fil till det här. ");
    text += tmp.isEmpty() ? QStringLiteral("Det som Lumrik skulle lämna i en tillfällig mapp kan inte sparas.")
                          : QStringLiteral("Det som Lumrik lämnar i sin tillfälliga mapp (nu %1) hittas inte av "
                                           "nästa start.")
                                .arg(tmp);
    text += QStringLiteral("\n\nBe den som har gjort mappen, eller systemets administratör, att ta bort den; "
                           "eller logga in så att din egen mapp XDG_RUNTIME_DIR finns.");
    return text;
}

namespace {
QString gStartHandOff; // the folder chosen at start, to be made again alike
}

QString startHandOffFolder()
{
    gStartHandOff = resolveHandOffPath();
    return gStartHandOff;
}

QString tmpFile(const QString &name)
{
    ensureHandOffFolder();
    return gsTmpPath.isEmpty() ? QString() : gsTmpPath + '/' + name;
}

bool ensureHandOffFolder()
{
    if (isPrivateFolder(gsTmpPath))
        return true;
    struct stat st;
    const QByteArray p = QFile::encodeName(gsTmpPath);
    if (!gsTmpPath.isEmpty() && gsTmpPath == gStartHandOff) {
        // Removed (a cleaner of temporary folders) or replaced meanwhile: the
        // folder is chosen again as at start, by the same rules.
        gsTmpPath = gStartHandOff = resolveHandOffPath();
        return isPrivateFolder(gsTmpPath);
    }
    // A folder set otherwise is made again only where it was, inside a
    // folder that is still there.
    if (!gsTmpPath.isEmpty() && lstat(p.constData(), &st) != 0 && errno == ENOENT)
        return makePrivateFolder(gsTmpPath);
    return false;
}

void writeHandOffFile(const QString &path, QByteArrayView bytes)
{
    writeFileAtomic(path, bytes, nullptr, LinkRule::NoLinks);
}

int openHandOffFile(const QString &path)
{
    QString name;
    const OpenedFolder folder = RkFolderOf(path, LinkRule::OwnFiles, name);
    if (!folder.isOpen()) {
        errno = folder.error();
        return -1;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = folder.createFile(name, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
        // The old file, or a link: the name itself goes.
        if (const int e = folder.removeFile(name); e != 0 && e != ENOENT) {
            errno = e;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

}
