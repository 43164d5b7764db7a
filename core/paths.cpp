/*
 * Converts between stored Windows-style paths and this computer's '/' paths, and finds, matches,
 * lists and copies files. RkNativePath turns backslashes into '/', and most functions call it
 * before touching the disk. ExpandExePath replaces the "[exedir]" and "[exedrive]" tokens of
 * stored settings, and CollapseExePath puts them back. The splitting helpers cut a path at the
 * separator that lastSep finds. Wildcard matching feeds GetFolderFiles, which feeds the combo-box
 * helpers, while rkCopyFiles copies a folder's plain files through opened folder handles.
 */
#include "core/paths.h"

#include "core/currentmachine.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/msgbox.h"
#include "core/openedfolder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>

namespace lumrik {

QString RkNativePath(const QString &path)
{
    QString p = path;
    p.replace('\\', '/');
    // Doubled separators from joining "x\" and "\y" (but keep a leading "//").
    const bool lead = p.startsWith("//");
    // Repeated passes are needed because one replace of "///" leaves "//": "a\\\\\\b" becomes
    // "a///b", then "a//b", then "a/b".
    while (p.contains("//"))
        p.replace("//", "/");
    // The collapse cut a leading "//" to "/", so one slash is put back: "//srv//x" ends as
    // "//srv/x".
    if (lead)
        p.prepend('/');
    return p;
}

QString findFileNoCase(const QString &path)
{
    // An existing or empty path is returned unchanged, so the folder is only read when the exact
    // name is missing.
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    QFileInfo fi(path);
    QDir dir = fi.dir();
    if (!dir.exists())
        return path;
    const QString name = fi.fileName();
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The first entry in the folder's listing order whose name differs only in letter case wins,
    // returned with the folder's path; with no match the path comes back as given.
    for (const QString &e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(e);
    return path;
}

QString findFileNoCase(const QString &folder, const QString &name)
{
    return findFileNoCase(RkNativePath(folder) + '/' + name);
}

// Both sides are case-folded, so "O1.NC" matches "*.nc".
static bool matchOne(const QChar *n, qsizetype nn, const QChar *p, qsizetype pn)
{
    // Iterative "*"/"?" matcher with one backtrack point.
    qsizetype i = 0, j = 0, star = -1, mark = 0;
    while (i < nn) {
        if (j < pn && (p[j] == '?' || (p[j] != '*' && p[j].toCaseFolded() == n[i].toCaseFolded()))) {
            ++i;
            ++j;
        } else if (j < pn && p[j] == '*') {
            // Each "*" first matches nothing; star and mark record where to resume.
            star = j++;
            mark = i;
        } else if (star >= 0) {
            // On a mismatch after a "*", that star takes one more character of the name and
            // matching restarts after it: "abc" against "*c" retries from "b", then from "c".
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab" matches "ab*".
    while (j < pn && p[j] == '*')
        ++j;
    return j == pn;
}

bool RkMatchPattern(const QString &name, const QString &pattern)
{
    if (pattern == QLatin1String("*") || pattern == QLatin1String("*.*"))
        return true;
    if (matchOne(name.constData(), name.size(), pattern.constData(), pattern.size()))
        return true;
    // "x.*" also matches "x" without an extension.
    return pattern.endsWith(QLatin1String(".*")) && !name.contains('.')
           && matchOne(name.constData(), name.size(), pattern.constData(), pattern.size() - 2);
}

bool RkMatchWildcard(const QString &name, const QString &pattern)
{
    // "*.nc; *.txt" gives two patterns, each trimmed; empty parts are skipped, so an empty pattern
    // list matches nothing.
    const QStringList parts = pattern.split(';', Qt::SkipEmptyParts);
    for (const QString &p : parts)
        if (RkMatchPattern(name, p.trimmed()))
            return true;
    return false;
}

void RkFormFix(QWidget *window)
{
    QScreen *s = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    // The window is taken out of the maximized or minimized state first, or the new geometry would
    // not show.
    window->showNormal();
    window->setGeometry(RkFormFixRect(s->availableGeometry()));
}

QRect RkFormFixRect(const QRect &r)
{
    // Rounded to the nearest pixel, not cut to whole hundredths of the screen.
    const auto part = [](int whole, int percent) { return (whole * percent + 50) / 100; };
    const int w = r.width(), h = r.height();
    // The window covers the middle 80% of the available area with a 10% margin. With a width of
    // 1366: the margin is (13660+50)/100 = 137, and the width is (109280+50)/100 = 1093.
    return QRect(r.x() + part(w, 10), r.y() + part(h, 10), part(w, 80), part(h, 80));
}

bool RkFileExists(const QString &path)
{
    // A path for which RkHasKeptBytes holds is checked by its RkPathBytes bytes through stat,
    // which follows links, and not by its text.
    if (RkHasKeptBytes(path)) {
        struct stat st;
        return ::stat(RkPathBytes(path).constData(), &st) == 0;
    }
    return !path.isEmpty() && QFileInfo::exists(RkNativePath(path));
}

int RkParseString(QStringList &out, const QString &text, const QString &separator)
{
    return RkGuard("RkParseString()", [&]() -> int {
        // The list starts with one empty string, so the pieces sit from index 1; the count
        // returned leaves it out. "a,b" with "," gives {"", "a", "b"} and 2.
        out = QStringList{QString()};
        if (separator.isEmpty()) {
            // With no separator, the whole text is the single piece, even when it is empty.
            out << text;
            return 1;
        }
        // Empty pieces are kept, so "a,,b" gives three pieces.
        const QStringList pieces = text.split(separator, Qt::KeepEmptyParts);
        out << pieces;
        return int(pieces.size());
    });
}

void rkCopyFiles(const QString &source, const QString &target, int &count)
{
    RkGuard("rkCopyFiles()", [&] {
        // Counts only files that were fully copied and renamed into place; it stays 0 when the
        // source folder cannot be opened, and no message is shown.
        count = 0;
        // Both folders opened once; every file read and written through them.
        const OpenedFolder from(RkNativePath(source)), to(RkNativePath(target));
        if (!from.isOpen())
            return;
        // A folder copied onto itself would only replace each file by itself.
        if (from.sameFolder(to)) {
            RkBeep();
            RkMsgBox(QStringLiteral("Mappen %1 kan inte kopieras till sig själv.").arg(RkShownName(source)),
                     MbButtons::Ok, MbIcon::Exclamation);
            return;
        }
        QStringList files = from.entryNames();
        // Sorting makes the copy order, and so the order of any error messages, the same on every
        // run.
        std::sort(files.begin(), files.end());
        for (const QString &name : std::as_const(files)) {
            // The plain files of the folder: no link, no folder, no pipe,
            // never a hidden name.
            struct stat st;
            // lookup fills st for the entry itself; anything that is not a regular file is passed
            // over.
            if (!from.lookup(name, st) || !S_ISREG(st.st_mode))
                continue;
            const auto failed = [&](const QString &why) {
                RkBeep();
                RkMsgBox(why, MbButtons::Ok, MbIcon::Exclamation, "Error copying file " + RkShownName(name));
            };
            const OpenedFile in = from.openFile(name);
            if (!in.isOpen()) {
                failed(in.problem);
                continue;
            }
            // Checked per file, after the source file opened, so a target that cannot be opened
            // gives one message for each file.
            if (!to.isOpen()) {
                failed(to.problem());
                continue;
            }
            // The copy is made whole under a name of its own, and only then
            // takes the old file's place.
            const QString part = name + QStringLiteral(".lumrik-kopia");
            to.removeFile(part); // a piece left by an earlier copy that failed
            Fd out(to.createFile(part, 0666));
            int err = 0;
            // Short-circuit: a failed create skips the copy, and a failed copy skips the close;
            // the errno of the step that failed is kept, with EIO when errno is 0.
            if (out.fd < 0 || !RkCopyContents(in.fd.fd, out.fd) || !out.close())
                err = errno ? errno : EIO;
            else
                err = to.rename(part, name, true);
            if (err == 0) {
                ++count;
            } else {
                // A failed copy or rename leaves no part file behind, and the target's old file
                // keeps its contents.
                to.removeFile(part);
                failed(QStringLiteral("%1: %2").arg(RkShownName(RkNativePath(target) + u'/' + name), RkSystemErrorText(err)));
            }
        }
    });
}

QString RkAddBackslash(const QString &path)
{
    // Either separator counts as already ending the path, so a stored "C:\\nc\\" gets no extra
    // '/'.
    if (path.endsWith('\\') || path.endsWith('/'))
        return path;
    return path + '/';
}

QStringList GetFolderFiles(const QString &folder, const QString &extension, bool fullPaths)
{
    return RkGuard("GetFolderFiles()", [&]() -> QStringList {
        QStringList out;
        if (!RkFolderExists(folder))
            return out;
        const QString dir = RkNativePath(RkAddBackslash(folder));
        // "nc", ".nc" and "*.nc" all become ".nc", so the pattern is "*.nc".
        QString ext = extension;
        if (ext.startsWith('*'))
            ext.remove(0, 1);
        if (!ext.startsWith('.'))
            ext.prepend('.');
        const QString pattern = '*' + ext;
        QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
        // Sorted without regard to letter case, so "b.nc" comes after "A.nc".
        std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        for (const QString &n : names)
            if (RkMatchWildcard(n, pattern))
                out << (fullPaths ? dir + n : n);
        return out;
    });
}

bool RkFolderExists(const QString &path)
{
    if (path.isEmpty())
        return false;
    QString p = RkNativePath(path);
    // One trailing '/' is dropped, but "/" itself is kept.
    if (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return QFileInfo::exists(p);
}

// A path of this computer ("/nc/O1:2.nc") is cut only at "/": "\\" and ":"
// are characters of its names. A stored Windows path ("C:\\nc\\O1.nc")
// keeps its "\\" and drive forms.
static qsizetype lastSep(const QString &path, bool withColon)
{
    const qsizetype b = path.lastIndexOf('/');
    if (path.startsWith('/'))
        return b;
    qsizetype r = std::max(path.lastIndexOf('\\'), b);
    if (withColon)
        r = std::max(r, path.lastIndexOf(':'));
    return r;
}

QString RkFileBaseName(const QString &path)
{
    // With no separator lastSep gives -1, so the whole path is used. The colon does not cut here,
    // so "C:O1.nc" gives "C:O1"; "C:\\nc\\O1.nc" gives "O1".
    QString name = path.mid(lastSep(path, false) + 1);
    const qsizetype dot = name.lastIndexOf('.');
    // Only the last extension goes: "a.b.nc" gives "a.b", and ".cfg" gives an empty name.
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

bool IsValidFileName(const QString &name)
{
    static const QString bad = QStringLiteral(":\\/*?<>|");
    for (QChar c : name)
        if (bad.contains(c))
            return false;
    return true;
}

QString GetFileNamePart(const QString &path)
{
    const qsizetype i = lastSep(path, true);
    // A path that ends in a separator, or has none, is returned whole: "C:\\nc\\" stays
    // "C:\\nc\\", and GetPathPart of it is then empty.
    if (i < 0 || i == path.size() - 1)
        return path;
    return path.mid(i + 1);
}

QString GetPathPart(const QString &path)
{
    // The rest before the name, separator included: "C:\\nc\\O1.nc" gives "C:\\nc\\".
    return path.left(path.size() - GetFileNamePart(path).size());
}

QString GetFileExtension(const QString &path)
{
    const QString name = GetFileNamePart(path);
    const qsizetype dot = name.lastIndexOf('.');
    // The text after the last dot of the name, without the dot; empty when the name has no dot.
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString TrimAtNull(const QString &text)
{
    const qsizetype i = text.indexOf(QChar(0));
    return i < 0 ? text : text.left(i);
}

QString GetDrivePart(const QString &path)
{
    // A drive letter form: "C:\\nc" gives "C:".
    if (path.size() > 1 && path[1] == ':')
        return path.left(2);
    if (path.size() > 1 && path.startsWith("\\\\")) {
        qsizetype pos = 2;
        int seen = 0;
        // Scans to the backslash that ends the share name. "\\\\srv\\share\\dir" stops at the
        // backslash before "dir", steps back one, and returns "\\\\srv\\share". Without that
        // backslash the scan stops at the last character and the whole path is returned.
        while (pos < path.size() - 1 && seen < 2) {
            if (path[pos] == '\\') {
                ++seen;
                if (seen == 2)
                    break;
            }
            ++pos;
        }
        if (path[pos] == '\\')
            --pos;
        return path.left(pos + 1);
    }
    if (path.startsWith('/'))
        return exeDrive();
    return {};
}

bool IsDirectory(const QString &path)
{
    return !path.isEmpty() && QFileInfo(RkNativePath(path)).isDir();
}

QString exeDrive()
{
    QString home = QDir::homePath();
    // "/home/u/" becomes "/home/u", while a home of "/" is kept.
    if (home.endsWith('/') && home.size() > 1)
        home.chop(1);
    return home;
}

QString ExpandExePath(QString &path)
{
    // The reference overload changes the caller's string in place and also returns it.
    bool expanded = false;
    if (path.contains("[exedir]")) {
        path.replace("[exedir]", gsDataPath);
        expanded = true;
    }
    if (path.contains("[exedrive]")) {
        path.replace("[exedrive]", exeDrive());
        expanded = true;
    }
    // A path with a token is a folder of this computer: it takes this
    // computer's separators. Any other text stays exactly as stored.
    if (expanded)
        path = RkNativePath(path);
    return path;
}

QString ExpandExePath(const QString &path)
{
    QString p = path;
    return ExpandExePath(p);
}

QString settingFolder(const QString &stored)
{
    QString p = RkNativePath(ExpandExePath(stored.trimmed()));
    // Empty and absolute results are returned as they are; a relative one is joined to gsDataPath
    // with its trailing slashes dropped: "ncprog" under "/opt/l/" gives "/opt/l/ncprog".
    if (p.isEmpty() || p.startsWith(u'/'))
        return p;
    QString base = RkNativePath(gsDataPath);
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base + u'/' + p;
}

// Replaces `prefix` at the start of `path` by `token` when it ends at a separator.
static bool collapsePrefix(QString &path, const QString &prefix, const QString &token)
{
    // Letter case counts: /OPT/prog is another folder than /opt/Prog.
    if (prefix.isEmpty() || !path.startsWith(prefix))
        return false;
    // The prefix must end at a folder boundary, so "/home/u" does not collapse "/home/user2/x".
    if (path.size() > prefix.size()) {
        const QChar next = path[prefix.size()];
        if (next != '/' && next != '\\' && !prefix.endsWith('/') && !prefix.endsWith('\\'))
            return false;
    }
    // The stored form: the token, then the rest with "\" between folders.
    path = token + path.mid(prefix.size()).replace('/', '\\');
    return true;
}

QString CollapseExePath(QString &path)
{
    QString dataPath = gsDataPath;
    while (dataPath.size() > 1 && dataPath.endsWith('/'))
        dataPath.chop(1);
    QString native = RkNativePath(path);
    // "[exedir]" is tried first; when neither prefix fits, path is left exactly as passed, without
    // '/' conversion. Example: "/home/u/ncprog/O1.nc" with home "/home/u" becomes
    // "[exedrive]\\ncprog\\O1.nc".
    if (collapsePrefix(native, dataPath, "[exedir]") || collapsePrefix(native, exeDrive(), "[exedrive]"))
        path = native;
    return path;
}

QString CollapseExePath(const QString &path)
{
    QString p = path;
    return CollapseExePath(p);
}

QString machineFile(const QString &machine)
{
    // The machine's ".cfg" file in gsDataPath, found regardless of letter case.
    return findFileNoCase(gsDataPath, machine + QStringLiteral(".cfg"));
}

QString GetDefaultPath(const QString &kind)
{
    QString section, key;
    if (kind == "root") {
        section = "Settings";
        key = "DefaultPath";
    } else if (kind == "send") {
        section = "CNCProgPath";
        key = "DefaultCncPath";
    } else if (kind == "rec") {
        section = "CNCProgPath";
        key = "DefaultRxdCncPath";
    } else {
        // Kinds other than "root", "send" and "rec" give an empty path and read no setting.
        return {};
    }
    QString file = machineFile(currentMachine().name());
    QString v = GetIniSetting(section, key, QStringLiteral("[exedrive]\\ncprog\\"), file);
    return ExpandExePath(v);
}

void FillComboWithFiles(const QString &folder, const QString &extension, QComboBox *combo)
{
    // Items are the file names without their last extension.
    combo->clear();
    const QStringList files = GetFolderFiles(folder, extension, true);
    for (const QString &f : files) {
        QString name = GetFileNamePart(f);
        const qsizetype dot = name.lastIndexOf('.');
        if (dot >= 0)
            name.truncate(dot);
        combo->addItem(name);
    }
}

void SelectComboItem(const QString &text, QComboBox *combo)
{
    // The first exact, case-sensitive match is selected; with no match the current selection
    // stays.
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i) == text) {
            combo->setCurrentIndex(i);
            return;
        }
}

QString ZeroPadLeft(const QString &text, int length)
{
    // "7" at length 3 gives "007"; a longer text is not cut.
    return text.size() >= length ? text : QString(length - text.size(), '0') + text;
}

}
