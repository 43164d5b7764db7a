/*
 * Decides whether one symbolic link met on the way to a written file may be followed, and builds
 * the Swedish texts that refuse such a path. A link of this user or root is always allowed. Under
 * OwnFiles, the file's own link of another user is refused wherever it lies. Any other link of
 * another user is refused only when its folder is open to writing by others.
 */
#include "core/protectedlinks.h"

#include "core/filenames.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumrik {

namespace {

bool trustedOwner(uid_t uid) { return uid == ::geteuid() || uid == 0; }

// Someone other than this user (and root) may make or replace entries in a
// folder in this state.
bool othersMayWrite(const struct stat &fs)
{
    // Example: a folder with mode 0775 is writable by its group.
    if (fs.st_mode & (S_IWGRP | S_IWOTH))
        return true;
    // A folder owned by some other user counts when that owner may write in it, even with no group
    // or other write bit.
    return !trustedOwner(fs.st_uid) && (fs.st_mode & S_IWUSR);
}

QString userName(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QString::fromLocal8Bit(pw->pw_name);
    // A uid with no password entry is shown as its number.
    return QString::number(uid);
}

QString sharedFolderText(const QByteArray &link, uid_t owner)
{
    return QStringLiteral("\"%1\" är en symbolisk länk som tillhör användaren %2, i en mapp där andra "
                          "än du kan skriva. Lumrik-32 följer aldrig en sådan länk: den kan ha "
                          "lagts dit för att få dig att skriva över eller använda en annan fil.")
        .arg(RkShownName(RkDecodeName(link)), userName(owner));
}

}

QString RkLinkRefusal(const QString &path, const QByteArray &linkPath, const struct stat &link,
                      const struct stat &folder, bool ownLink, LinkRule rule)
{
    if (trustedOwner(link.st_uid))
        return {};
    if (ownLink && rule == LinkRule::OwnFiles)
        return RkForeignLinkText(path);
    if (othersMayWrite(folder))
        return sharedFolderText(linkPath, link.st_uid);
    return {};
}

QString RkTooManyLinksText(const QString &path)
{
    return QStringLiteral("\"%1\" leder genom för många symboliska länkar eller en länk som inte kan läsas.")
        .arg(RkShownName(path));
}

QString RkForeignLinkText(const QString &path)
{
    return QStringLiteral("%1 är en länk som en annan användare har lagt dit. Programmet skriver inte genom den.")
        .arg(RkShownName(path));
}

}
