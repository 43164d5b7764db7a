/*
 * Turns names between their bytes on disk and the text the program holds, and opens, tests and
 * renames files by that text. RkDecodeName marks each byte that does not start a valid UTF-8
 * sequence, and each backslash, as one code point U+DC00 plus the byte. pathBytesOf undoes that
 * marking, and the file routines use it to reach names that Qt's own routines cannot. Paths
 * without marks go through QFile and QFileInfo; paths with marks go through system calls on their
 * bytes.
 */
#include "core/filenames.h"

#include "core/atomicfile.h"
#include "core/codepage.h"
#include "core/errors.h"
#include "core/openedfolder.h"
#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumrik {

namespace {

// A mark holds its byte in its low eight bits: byte 0xE9 becomes U+DCE9, and subtracting this base
// gives the byte back.
constexpr char16_t kKeptBase = 0xDC00;
// A "\" of a name on disk is a character of that name, never a separator.
constexpr char16_t kKeptBackslash = kKeptBase + u'\\';

bool isKept(const QString &s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    // Only U+DC80..U+DCFF (bytes 128 to 255, the only ones that can fail to decode) and U+DC5C
    // count as marks. A low surrogate right after a high one is half of a real character, such as
    // U+10080 (D800 DC80), and is not a mark.
    return ((c >= 0xDC80 && c <= 0xDCFF) || c == kKeptBackslash) && (i == 0 || !s[i - 1].isHighSurrogate());
}

// The length of the valid UTF-8 sequence at p (1..4), or 0 when none starts there.
int utf8Sequence(const unsigned char *p, qsizetype left)
{
    const unsigned char b = p[0];
    if (b < 0x80)
        return 1;
    int n = 0;
    char32_t cp = 0, least = 0;
    if ((b & 0xE0) == 0xC0) {
        n = 2, cp = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        n = 3, cp = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        n = 4, cp = b & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name is no sequence, so its lead byte is marked on its
    // own.
    if (left < n)
        return 0;
    for (int k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Overlong forms, values above U+10FFFF and UTF-16 surrogates are refused, so the round trip
    // gives back the same bytes. C3 A9 gives 0xE9 and length 2, while C0 80 gives 0 here, and then
    // 80 alone also gives 0, so both bytes are marked.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

QByteArray pathBytesOf(const QString &native)
{
    QByteArray out;
    out.reserve(native.size());
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < native.size(); ++i) {
        if (!isKept(native, i))
            continue;
        // Each unmarked run goes out as UTF-8 and each mark as its single byte, so a name that
        // RkDecodeName produced returns to the exact bytes it came from.
        out += native.mid(runStart, i - runStart).toUtf8();
        out += char(native[i].unicode() - kKeptBase);
        runStart = i + 1;
    }
    out += native.mid(runStart).toUtf8();
    return out;
}

}

QString RkDecodeName(QByteArrayView raw)
{
    const auto *p = reinterpret_cast<const unsigned char *>(raw.data());
    QString out;
    out.reserve(raw.size());
    qsizetype i = 0;
    while (i < raw.size()) {
        const int n = utf8Sequence(p + i, raw.size() - i);
        // A backslash is marked even though it is valid, so it is never read as a separator. An
        // invalid byte, say 0xE9 followed by 'x', is marked alone, and decoding goes on at the
        // next byte.
        if (n == 0 || p[i] == '\\') {
            out += QChar(char16_t(kKeptBase + p[i]));
            ++i;
            continue;
        }
        out += QString::fromUtf8(raw.sliced(i, n));
        i += n;
    }
    return out;
}

bool RkHasKeptBytes(const QString &path)
{
    for (qsizetype i = 0; i < path.size(); ++i)
        if (isKept(path, i))
            return true;
    return false;
}

QByteArray RkPathBytes(const QString &path) { return pathBytesOf(RkNativePath(path)); }

QByteArray RkNameBytes(const QString &text) { return pathBytesOf(text); }

QString RkShownName(const QString &path)
{
    if (!RkHasKeptBytes(path))
        return path;
    QString out = path;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (isKept(out, i))
            out[i] = fromCp1252(QByteArray(1, char(out[i].unicode() - kKeptBase))).at(0);
    return out;
}

bool RkOpenFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString *why)
{
    if (!(mode & QIODevice::WriteOnly)) {
        // A read: the file opened once, never blocking, never through a link
        // another user put in a shared folder, and only a regular file.
        OpenedFile f = RkOpenChecked(path, LinkRule::SharedFolders);
        if (!f.isOpen()) {
            // A link refused is told by its own sentence, which names it.
            if (why)
                *why = f.error == EPERM || f.error == ELOOP ? f.problem : RkSystemErrorText(f.error);
            errno = f.error;
            return false;
        }
        if (!file.open(f.fd.fd, mode, QFileDevice::AutoCloseHandle)) {
            if (why)
                *why = RkFileErrorText(file);
            errno = EIO;
            return false;
        }
        f.fd.fd = -1; // the QFile closes it
        return true;
    }
    if (!RkHasKeptBytes(path)) {
        file.setFileName(RkNativePath(path));
        if (file.open(mode))
            return true;
        if (why)
            *why = RkFileErrorText(file);
        return false;
    }
    int flags = O_CLOEXEC | O_NOCTTY;
    flags |= (mode & QIODevice::ReadOnly) ? O_RDWR : O_WRONLY;
    // As QFile does, a write without ReadOnly or Append empties the file: WriteOnly gives
    // O_WRONLY|O_CREAT|O_TRUNC, while ReadWrite gives O_RDWR|O_CREAT and keeps the bytes.
    flags |= O_CREAT | ((mode & QIODevice::Append) ? O_APPEND : 0)
             | ((mode & QIODevice::Truncate) || !(mode & (QIODevice::ReadOnly | QIODevice::Append)) ? O_TRUNC : 0);
    const int fd = ::open(RkPathBytes(path).constData(), flags, 0666);
    if (fd < 0 || !file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        // The error is open's own errno, or EIO when QFile would not take the descriptor, which is
        // then closed here.
        const int e = fd < 0 ? errno : EIO;
        if (fd >= 0)
            ::close(fd);
        if (why)
            *why = RkSystemErrorText(e);
        errno = e;
        return false;
    }
    return true;
}

bool RkIsFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    if (!RkHasKeptBytes(path))
        return QFileInfo(RkNativePath(path)).isFile();
    struct stat st;
    return ::stat(RkPathBytes(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QDateTime RkFileModified(const QString &path)
{
    if (!RkHasKeptBytes(path)) {
        const QFileInfo fi(RkNativePath(path));
        return fi.isFile() ? fi.lastModified() : QDateTime();
    }
    struct stat st;
    if (::stat(RkPathBytes(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    // As QFileInfo gives it: milliseconds, local time.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

int RkRenamePath(const QString &from, const QString &to)
{
    return RkRenameNoReplaceAt(AT_FDCWD, RkPathBytes(from).constData(), AT_FDCWD, RkPathBytes(to).constData());
}

QByteArray RkFolderBytes(const QByteArray &path)
{
    // For example, "/home/u/f" gives "/home/u", and "/f" gives "/".
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

}
