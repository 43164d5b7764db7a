/*
 * Turns the first bytes of a program file into the comment and the preview the file selector
 * shows, reads a sort number from a name, scans a folder into list entries, checks new names, and
 * finds and deletes numbered backup copies. The comment and the preview both read up to
 * kHeadBytes, either through readHead or through the scan's own descriptor, pick an encoding with
 * NcDocument::encodingOfFile and decode with headText. The scan goes through FolderListing, which
 * holds its own descriptor of an already opened folder, so every open and stat is made relative to
 * that folder. Backups are found by grouping names on the part before their first dot.
 */
#include "files/filelogic.h"

#include "core/codepage.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/language.h"
#include "core/ncdocument.h"
#include "core/nctext.h"
#include "core/openedfolder.h"
#include "core/paths.h"
#include "core/savecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace lumrik {

// ---------------------------------------------------------------------------
// Comment and preview

std::optional<bool> IsTextData(QByteArrayView text)
{
    // Bytes 32..127 count as plain and all others count as other, including NUL, control bytes and
    // 128..255.
    qsizetype plain = 0, other = 0;
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 32 && b <= 127)
            ++plain;
        else
            ++other;
    }
    // With no plain byte the ratio has no denominator, so the caller gets an empty optional.
    // Example: 100 plain and 4 other gives 80 < 100, which is true; 100 plain and 5 other gives
    // 100 < 100, which is false.
    if (plain == 0)
        return std::nullopt;
    // other / plain < 0.05, in whole numbers.
    return other * 20 < plain;
}

std::optional<bool> IsTextData(QStringView text)
{
    qsizetype plain = 0, other = 0;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        // Characters above 255 fall in neither count, so text with few ASCII characters but many
        // higher letters can still pass.
        if (c >= 32 && c <= 127)
            ++plain;
        else if (c <= 255)
            ++other;
    }
    if (plain == 0)
        return std::nullopt;
    return other * 20 < plain;
}

namespace {

// A program's first bytes as text in its encoding; in UTF-8 without a
// sequence that the end of the bytes cuts short.
QString headText(QByteArrayView bytes, TextEncoding encoding)
{
    // withoutCutSequence drops a trailing UTF-8 sequence that the end of the buffer splits, so
    // decoding does not end in a broken character. Every other encoding is converted by
    // bytesToDisplay from core/codepage.h.
    if (encoding == TextEncoding::Utf8)
        return QString::fromUtf8(bytes.first(withoutCutSequence(bytes)));
    return bytesToDisplay(bytes);
}

}

QString commentFromHead(QByteArrayView head, bool wholeFile)
{
    // `wholeFile` tells textEncodingOfHead whether the bytes are the whole file or only its
    // beginning.
    return commentFromHead(head, textEncodingOfHead(head, wholeFile));
}

QString commentFromHead(QByteArrayView head, TextEncoding encoding)
{
    // Only the first "(" and the first ")" after it count. "O1000 (PART A)" gives "PART A", and
    // "(A(B)C)" gives "A(B".
    const qsizetype open = head.indexOf('(');
    if (open < 0)
        return {};
    const qsizetype close = head.indexOf(')', open + 1);
    if (close < 0)
        return {};
    const QByteArrayView text = head.sliced(open + 1, close - open - 1);
    // In UTF-8 the test counts characters (an Å once), as it does in Windows-1252.
    const std::optional<bool> isText =
        encoding == TextEncoding::Utf8 ? IsTextData(QString::fromUtf8(text)) : IsTextData(text);
    // An empty "()" or one that holds only non-plain bytes has no plain character, so it yields
    // kCommentError rather than "".
    if (!isText)
        return kCommentError;
    if (!*isText)
        return {};
    // Blanks are trimmed on the raw bytes, before they are decoded.
    return headText(trimBlanks(text), encoding);
}

std::optional<QByteArray> readHead(const QString &path, qint64 maxBytes, qint64 *fileLength)
{
    QFile f;
    if (!RkOpenFile(f, path, QIODevice::ReadOnly))
        return std::nullopt;
    // The length is stored before reading, so it is set even when the read below fails.
    if (fileLength)
        *fileLength = f.size();
    // The buffer is sized to `maxBytes` up front and cut to the number of bytes actually read. A
    // file shorter than `maxBytes` gives a shorter array.
    QByteArray buf(maxBytes, Qt::Uninitialized);
    const qint64 n = f.read(buf.data(), maxBytes);
    if (n < 0)
        return std::nullopt;
    buf.truncate(n);
    return buf;
}

QString GetFirstComment(const QString &path)
{
    qint64 length = 0;
    const auto head = readHead(path, kHeadBytes, &length);
    if (!head)
        return kCommentError;
    // When the length is no more than the bytes read, the head is the whole file. That flag lets
    // the encoding test treat an incomplete UTF-8 sequence at the end as part of the file.
    return commentFromHead(*head, NcDocument::encodingOfFile(path, *head, length <= head->size()));
}

QString previewFromHead(QByteArrayView head, qint64 fileLength)
{
    return previewFromHead(head, fileLength, textEncodingOfHead(head, fileLength <= head.size()));
}

QString previewFromHead(QByteArrayView head, qint64 fileLength, TextEncoding encoding)
{
    // An empty file, or a negative length, shows nothing.
    if (fileLength < 1)
        return {};
    // The first L - 1 bytes of a kHeadBytes buffer whose unread rest is NUL.
    const qsizetype n = qsizetype(std::min<qint64>(fileLength - 1, kHeadBytes));
    QByteArray text = head.first(std::min<qsizetype>(n, head.size())).toByteArray();
    // When the head is shorter than n, the NUL padding makes `text` contain a NUL, so the binary
    // branch below runs.
    if (text.size() < n)
        text.append(QByteArray(n - text.size(), '\0'));
    if (text.contains('\0')) {
        // Binary data: the part from the first CR up to the NUL after it.
        const qsizetype cr = text.indexOf('\r');
        if (cr < 0)
            return {};
        const qsizetype nul = text.indexOf('\0', cr);
        // The slice starts at the CR and leaves out the byte just before the NUL. With "AB\rCD\0",
        // cr is 2 and nul is 5, so mid(2, 2) gives "\rC". With no NUL after the CR, or one right
        // after it, everything from the CR onward is kept.
        if (nul >= 0 && cr < nul - 1)
            text = text.mid(cr, nul - cr - 1);
        else
            text = text.mid(cr);
    }
    // Only blanks are trimmed; the line ends stay as the file has them (the
    // box breaks lines at CR LF, CR and LF alike).
    QString shown = headText(trimBlanks(text), encoding);
    // NULs that survive decoding are removed, since the box shows text only.
    shown.remove(QChar(0));
    return shown;
}

QString previewOfFile(const QString &path)
{
    qint64 length = 0;
    const auto head = readHead(path, kHeadBytes, &length);
    if (!head)
        return {};
    // The length, head and encoding all come from the one readHead call, so the preview and the
    // encoding test judge the same bytes.
    return previewFromHead(*head, length, NcDocument::encodingOfFile(path, *head, length <= head->size()));
}

// ---------------------------------------------------------------------------
// Numeric sort value

double RkSortValue(const QString &text)
{
    // `num` collects a string that std::from_chars can parse. Blanks are skipped even between
    // digits, so "12 34" gives 1234.
    std::string num;
    num.reserve(24);
    bool digits = false, point = false;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
            ++i;
    };
    skipBlanks();
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        // A leading '+' is dropped because std::from_chars accepts only a leading '-'.
        if (text[i] == '-')
            num += '-';
        ++i;
    }
    for (;; ++i) {
        skipBlanks();
        if (i >= n)
            break;
        const QChar c = text[i];
        if (c >= '0' && c <= '9') {
            num += char(c.unicode());
            digits = true;
        } else if (c == '.' && !point) {
            num += '.';
            point = true;
        } else {
            break;
        }
    }
    // A name that does not start with a digit, a sign or a point gives 0. "O1234.NC" and "." both
    // give 0.
    if (!digits)
        return 0.0;
    // Exponent: E or D, an optional sign and at least one digit.
    bool negativeExponent = false;
    // The letter is taken as an exponent only when digits follow it. "1E3.NC" builds "1e3", which
    // gives 1000, while "1E.NC" keeps "1", which gives 1.
    if (i < n && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
        qsizetype j = i + 1;
        std::string exp = "e";
        auto skip = [&] {
            while (j < n && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n'))
                ++j;
        };
        skip();
        if (j < n && (text[j] == '+' || text[j] == '-')) {
            negativeExponent = text[j] == '-';
            exp += char(text[j].unicode());
            ++j;
        }
        bool expDigits = false;
        for (;; ++j) {
            skip();
            if (j >= n || text[j] < '0' || text[j] > '9')
                break;
            exp += char(text[j].unicode());
            expDigits = true;
        }
        if (expDigits)
            num += exp;
    }
    double value = 0.0;
    const char *first = num.data(), *last = num.data() + num.size();
    const auto r = std::from_chars(first, last, value);
    // Overflow gives infinity with the number's own sign. A negative exponent that is out of range
    // is an underflow and gives 0.
    if (r.ec == std::errc::result_out_of_range) {
        if (negativeExponent)
            return 0.0;
        return num[0] == '-' ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
    }
    // Any other parse failure gives 0, so the function never reports an error.
    if (r.ec != std::errc())
        return 0.0;
    return value;
}

// ---------------------------------------------------------------------------
// Name matching

bool RkMatchName(const QString &name, const QString &pattern)
{
    // A plain pass-through; ";" separated lists are handled only by RkMatchWildcard in
    // RkMatchesSelection.
    return RkMatchPattern(name, pattern);
}

bool RkMatchesSelection(const QString &name, const QString &searchText, const QString &filter)
{
    if (!searchText.isEmpty()) {
        // A name never holds a separator, so a search text with one finds nothing.
        if (searchText.contains('/') || searchText.contains('\\'))
            return false;
        // The appended "*" turns the search text into a prefix: "12" matches "12.NC" and "123.NC".
        if (!RkMatchName(name, searchText + QLatin1Char('*')))
            return false;
    }
    // A filter of only blanks counts as empty and lets every name through.
    if (filter.trimmed().isEmpty())
        return true;
    return RkMatchWildcard(name, filter);
}

// ---------------------------------------------------------------------------
// Folder scan

static qint64 msecsOf(const struct stat &st)
{
    // Nanoseconds are cut down to whole milliseconds: 5 s and 999999999 ns give 5999.
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Opens the folder the path names at this moment and lists through that opened folder.
FolderListing::FolderListing(const QString &folder) : FolderListing(OpenedFolder(RkNativePath(folder))) {}

FolderListing::FolderListing(const OpenedFolder &folder)
{
    // Its own descriptor of the folder that was opened: the entries are read
    // from that folder, whatever its path names by now.
    const int own = folder.isOpen() ? ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    dir_ = own >= 0 ? ::fdopendir(own) : nullptr;
    // On success fdopendir owns `own` and closedir releases it; the descriptor is closed here only
    // when fdopendir failed.
    if (!dir_ && own >= 0)
        ::close(own);
}

FolderListing::~FolderListing()
{
    if (dir_)
        ::closedir(dir_);
}

// The descriptor belongs to the DIR stream, and callers must not close it.
int FolderListing::fd() const { return dir_ ? ::dirfd(dir_) : -1; }

const dirent *FolderListing::next()
{
    if (!dir_)
        return nullptr;
    const dirent *e;
    // Every name starting with "." is skipped, which covers ".", ".." and hidden entries. A null
    // from readdir ends the listing both at the end and on an error.
    do
        e = ::readdir(dir_);
    while (e && e->d_name[0] == '.');
    return e;
}

std::vector<FolderEntry> RkScanFolder(const QString &folder, const QString &searchText,
                                      const QString &filter, bool withComments, bool *readable)
{
    // An empty path is never opened and reports the folder as unreadable.
    if (folder.isEmpty()) {
        if (readable)
            *readable = false;
        return {};
    }
    return RkScanFolder(OpenedFolder(RkNativePath(folder)), searchText, filter, withComments, readable);
}

std::vector<FolderEntry> RkScanFolder(const OpenedFolder &folder, const QString &searchText,
                                      const QString &filter, bool withComments, bool *readable)
{
    std::vector<FolderEntry> out;
    // `readable` is false until the folder opens, so an open but empty folder reports true with an
    // empty list.
    if (readable)
        *readable = false;
    FolderListing dir(folder);
    if (!dir.isOpen())
        return out;
    if (readable)
        *readable = true;
    const int dfd = dir.fd();
    // One stack buffer is reused for every entry's head.
    char head[kHeadBytes];
    while (const dirent *e = dir.next()) {
        const char *raw = e->d_name;
        // DT_DIR is only a quick skip. Entries whose type is unknown, and links, still reach the
        // stat checks below, which drop anything that is not a regular file.
        if (e->d_type == DT_DIR)
            continue;
        FolderEntry entry;
        entry.name = RkDecodeName(raw); // bytes that are not UTF-8 stay as they are
        // The copy an unfinished save keeps of a program's old text is no
        // program: it is offered back when its program is used.
        if (RkIsSaveCopyName(entry.name) || !RkMatchesSelection(RkShownName(entry.name), searchText, filter))
            continue;
        struct stat st;
        if (withComments) {
            // O_NONBLOCK: a pipe in the folder must not hang the list.
            const int fd = ::openat(dfd, raw, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
            if (fd >= 0) {
                // fstat on the opened descriptor makes the size, the time and the comment all come
                // from the same file.
                if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                    ::close(fd);
                    continue;
                }
                qsizetype got = 0;
                // Reads until the buffer is full or end of file. EINTR is retried, and a real
                // error marks the head as unreadable with -1.
                while (got < qsizetype(sizeof head)) {
                    const ssize_t r = ::read(fd, head + got, sizeof head - got);
                    if (r < 0 && errno == EINTR)
                        continue;
                    if (r <= 0) {
                        if (r < 0)
                            got = -1;
                        break;
                    }
                    got += r;
                }
                if (got < 0) {
                    entry.comment = kCommentError;
                } else {
                    // Read in the encoding the editor gives the whole file.
                    const QByteArrayView first(head, got);
                    // A head shorter than the buffer means end of file was reached, so it is the
                    // whole file. The callback lets the encoding test read further from the same
                    // descriptor. Because `fd` is closed right after, the callback serves only
                    // during this call.
                    const TextEncoding encoding = NcDocument::encodingOfFile(
                        first, got < qsizetype(sizeof head), [fd](char *buffer, qint64 size) -> qint64 {
                            for (;;) {
                                const ssize_t r = ::read(fd, buffer, size_t(size));
                                if (r >= 0 || errno != EINTR) return r;
                            }
                        });
                    entry.comment = commentFromHead(first, encoding);
                }
                ::close(fd);
            } else {
                // A file that cannot be opened, for example for lack of permission, is still
                // listed when fstatat finds a regular file, with kCommentError as its comment.
                if (::fstatat(dfd, raw, &st, 0) != 0 || !S_ISREG(st.st_mode))
                    continue;
                entry.comment = kCommentError;
            }
        } else {
            // With flag 0 fstatat follows links, so a link to a regular file is listed with its
            // target's size and time.
            if (::fstatat(dfd, raw, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
        }
        entry.size = qint64(st.st_size);
        entry.modifiedMs = msecsOf(st);
        out.push_back(std::move(entry));
    }
    return out;
}

bool RkFolderReadable(const QString &folder)
{
    // An empty path is refused before any open.
    return !folder.isEmpty() && OpenedFolder(RkNativePath(folder)).isOpen();
}

QString FileTimeToText(const QDateTime &time, bool toLocal)
{
    // When `toLocal` is false the time is formatted in its own time spec, unchanged.
    return RkShortDateTime(toLocal ? time.toLocalTime() : time);
}

QString FileTimeToText(qint64 modifiedMs)
{
    // The scan stores UTC milliseconds; they are shown in local time.
    return FileTimeToText(QDateTime::fromMSecsSinceEpoch(modifiedMs), true);
}

// ---------------------------------------------------------------------------
// Name checks

QString RkCheckNewName(const QString &name)
{
    // The checks run in order: separators, then NUL, then "." and "..", then any leading dot. The
    // first that applies picks the message.
    if (name.contains('/') || name.contains('\\'))
        return QStringLiteral("Namnet \"%1\" går inte att använda: ett namn får inte innehålla \"/\" eller \"\\\".")
            .arg(name);
    if (name.contains(QChar(0)))
        return QStringLiteral("Namnet innehåller ett ogiltigt tecken.");
    // "." and ".." also begin with a dot; they are caught here first to get their own message.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("Namnet \"%1\" går inte att använda.").arg(name);
    // A name beginning with a dot is hidden: the list would never show it again.
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("Namnet \"%1\" går inte att använda: ett namn får inte börja med punkt.").arg(name);
    // The empty name passes, so callers must reject it themselves where it matters.
    return {};
}

// ---------------------------------------------------------------------------
// Backup copies

QString SplitBaseName(const QString &name, QString &extension)
{
    // The first dot splits, so "A.B.001" gives base "A" and extension "B.001", which is not a
    // backup extension.
    const qsizetype dot = name.indexOf('.');
    if (dot < 0)
        return name;
    extension = name.mid(dot + 1);
    return name.left(dot);
}

QString SplitBaseName(const QString &name)
{
    QString ext;
    return SplitBaseName(name, ext);
}

bool IsBackupExtension(const QString &extension)
{
    // "001" passes, while "01", "0001" and "0A1" fail.
    if (extension.size() != 3)
        return false;
    for (QChar c : extension)
        if (c < '0' || c > '9')
            return false;
    return true;
}

QStringList FindBackupNames(const QStringList &names)
{
    // Names by base, compared exactly without regard to case.
    QHash<QString, QList<qsizetype>> byBase;
    QList<QString> keys;
    keys.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString key = SplitBaseName(names[i]).toCaseFolded();
        keys << key;
        byBase[key] << i;
    }
    QStringList out;
    QSet<QString> handled;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &key = keys[i];
        const QList<qsizetype> &group = byBase[key];
        // A base held by only one name has no backup to clean. `handled` makes each group be
        // emitted once, when its first name is reached.
        if (group.size() < 2 || handled.contains(key))
            continue;
        handled.insert(key);
        // Example: "P1.NC", "p1.001", "P1.002" and "Q.001" give "p1.001" and "P1.002". Q's group
        // has one name, so "Q.001" stays.
        for (qsizetype k : group) {
            QString ext;
            SplitBaseName(names[k], ext);
            if (IsBackupExtension(ext))
                out << names[k];
        }
    }
    return out;
}

QStringList folderFileNames(const QString &folder)
{
    QStringList names;
    // An empty path gives an empty list without a scan.
    if (folder.isEmpty())
        return names;
    // Read as bytes: a name that is not UTF-8 ("Q\xD6.001") is found too.
    for (const FolderEntry &e : RkScanFolder(folder, QString(), QStringLiteral("*"), false))
        names << e.name;
    // Sorting without regard to case keeps the order the same as RkListBackupFiles gives for an
    // opened folder.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QStringList RkListBackupFiles(const QString &folder)
{
    return FindBackupNames(folderFileNames(folder));
}

QStringList RkListBackupFiles(const OpenedFolder &folder)
{
    // The same case-insensitive sort as folderFileNames, so both overloads feed FindBackupNames in
    // the same order.
    QStringList names = folder.fileNames();
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return FindBackupNames(names);
}

int RkDeleteFiles(const QString &folder, const QStringList &names, QString *error)
{
    // The folder is opened once here; every name is removed relative to it.
    return RkDeleteFiles(OpenedFolder(RkNativePath(folder)), names, error);
}

int RkDeleteFiles(const OpenedFolder &folder, const QStringList &names, QString *error)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString &name = names[i];
        // A name that is empty or would be refused as a new name stops the run before anything at
        // that index is removed. Earlier names are already gone. Example: {"a", "b", "x/y"}
        // removes a and b and returns 2.
        if (name.isEmpty() || !RkCheckNewName(name).isEmpty()) {
            if (error)
                *error = QStringLiteral("Ogiltigt filnamn: %1").arg(name);
            return int(i);
        }
        const int e = folder.removeFile(name);
        if (e == ENOENT)
            continue; // already gone: counts as deleted
        if (e == EISDIR) {
            if (error)
                *error = QStringLiteral("%1 är en mapp").arg(RkShownName(name));
            return int(i);
        }
        if (e != 0) {
            if (error)
                *error = RkSystemErrorText(e);
            return int(i);
        }
    }
    // Reaching the end means every name was removed or already missing.
    return int(names.size());
}

}
