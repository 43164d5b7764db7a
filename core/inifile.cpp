/*
 * Reads and writes INI settings files as a list of lines that keep their read bytes and line ends,
 * so an edit touches only its own line. load and loadFromBytes split the bytes into Line records.
 * Lookups find a section header and scan up to the next header. setValue and removeKey change that
 * list, and toBytes and save write it back. RkWriteIniFile loads one file, applies a list of edits
 * and saves it once. Two scoped classes share global state: IniWriteBatch gathers SaveIniSetting's
 * edits per path, and IniReadRound keeps parsed copies that GetIniSetting reuses while a file's
 * stat stamp stays the same. Only the outermost instance of each creates and ends that state, and
 * every write through RkWriteIniFile drops the kept copies.
 */
#include "core/inifile.h"

#include "core/atomicfile.h"
#include "core/codepage.h"
#include "core/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/msgbox.h"
#include "core/openedfolder.h"
#include "core/paths.h"

#include <QFile>
#include <QMap>
#include <QSet>

#include <cerrno>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace lumrik {

// Declared ahead because RkWriteIniFile must clear the kept copies, and the round state is defined
// further down.
static void forgetRoundCopies();

namespace {
// Told once a session for each file and reason: a file that cannot be used
// is met at every read of a key.
void tellOnce(const QString &text)
{
    // Keyed on the whole message text, so the same file failing for a different reason is still
    // shown.
    static QSet<QString> told;
    if (!told.contains(text)) {
        told.insert(text);
        RkMsgBox(text, MbButtons::Ok, MbIcon::Exclamation);
    }
}

QString tooLargeText(const QString &path)
{
    return QStringLiteral("%1: Filen är större än 16 MB. Den läses inte, och ingen inställning i den används eller "
                          "skrivs.")
        .arg(RkShownName(path));
}

// Counts only reads of files that were opened, not failed opens and not parses from memory through
// loadFromBytes.
quint64 gReads = 0;
}

quint64 RkIniFileReads() { return gReads; }

bool IniFile::load(const QString &path, bool tell)
{
    // Cleared first, so a failed load leaves an empty object with the error fields set.
    lines_.clear();
    tooLarge_ = false;
    loadError_ = 0;
    loadProblem_.clear();
    // Opened once, never through another user's link, never blocking: a
    // named pipe or a device put in the file's place would hold the read for
    // ever (or never end). What was opened is what is read.
    const OpenedFile f = RkOpenChecked(path, LinkRule::OwnFiles);
    QByteArray bytes;
    if (f.isOpen()) {
        ++gReads;
        if (!f.readAll(kMaxSettingsFileBytes, bytes)) {
            // errno is taken straight after the failed read, before any other call can overwrite
            // it; EFBIG alone marks the file as too large.
            loadError_ = errno;
            tooLarge_ = loadError_ == EFBIG;
            loadProblem_ = tooLarge_ ? tooLargeText(path)
                                     : QStringLiteral("%1: %2").arg(RkShownName(path), RkSystemErrorText(loadError_));
        }
    } else {
        loadError_ = f.error;
        loadProblem_ = f.problem;
    }
    if (loadError_ == 0) {
        loadFromBytes(bytes);
        return true;
    }
    // A missing file reads as its defaults, and a folder was never a file
    // of settings; anything else is told.
    if (tell && loadError_ != ENOENT && loadError_ != ENOTDIR && loadError_ != EISDIR)
        tellOnce(loadProblem_);
    return false;
}

void IniFile::loadFromBytes(const QByteArray &input)
{
    lines_.clear();
    // A file with no LF at all, for example "a=1", gets CR LF for lines added later. "a\nb" gets
    // LF, and any CR LF anywhere makes it CR LF.
    encoding_ = textEncodingOf(input);
    const bool utf8 = encoding_ == TextEncoding::Utf8;
    bom_ = utf8 && input.startsWith("\xEF\xBB\xBF");
    const QByteArray bytes = bom_ ? input.mid(3) : input;
    eol_ = bytes.contains("\r\n") || !bytes.contains('\n') ? QByteArray("\r\n") : QByteArray("\n");
    // An empty file counts as ending in a line end, so the first line added to it gets one.
    finalEol_ = bytes.isEmpty() || bytes.endsWith('\n');
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    // A text ending in LF makes no empty last line: after "a=1\n", start equals n and the loop
    // stops with one line. A CR that is not right before an LF stays in the raw bytes.
    while (start < n) {
        qsizetype nl = bytes.indexOf('\n', start);
        qsizetype end = nl < 0 ? n : nl;
        QByteArray raw = bytes.mid(start, end - start);
        Line l;
        // Each line keeps its own line end: a file of mixed line ends is
        // written back as it was read.
        if (nl >= 0)
            l.eol = raw.endsWith('\r') ? QByteArray("\r\n") : QByteArray("\n");
        if (nl >= 0 && raw.endsWith('\r'))
            raw.chop(1);
        l.raw = raw;
        l.text = decodeText(raw, encoding_);
        lines_.push_back(std::move(l));
        start = nl < 0 ? n : nl + 1;
    }
}

// Returns an empty key for blank lines, ';' comments, headers, lines without '=' and lines that
// begin with '='. For example, ` Name = "x y" ` gives the key "Name" and the value `x y`.
QString IniFile::keyOf(const QString &line, QString *value)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('['))
        return {};
    const qsizetype eq = t.indexOf('=');
    if (eq <= 0)
        return {};
    if (value) {
        QString v = t.mid(eq + 1).trimmed();
        // A value in double quotes is read without them, as the profile reader does.
        if (v.size() >= 2 && ((v.startsWith('"') && v.endsWith('"')) || (v.startsWith('\'') && v.endsWith('\''))))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return t.left(eq).trimmed();
}

// Only the text up to the first ']' names the section, so "[Main] ; note" is the section "Main". A
// line like "[Main" with no ']' is no header, and keyOf also skips it.
static bool isHeader(const QString &line, QString *name)
{
    const QString t = line.trimmed();
    if (!t.startsWith('['))
        return false;
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return false;
    if (name)
        *name = t.mid(1, close - 1).trimmed();
    return true;
}

// The first header that matches wins, so keys under a later header of the same name are never
// found. Lines before the first header belong to no section.
int IniFile::findSection(const QString &section) const
{
    QString name;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (isHeader(lines_[i].text, &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const
{
    for (size_t i = sectionLine + 1; i < lines_.size(); ++i)
        if (isHeader(lines_[i].text, nullptr))
            return int(i);
    return int(lines_.size());
}

int IniFile::findKey(int sectionLine, const QString &key) const
{
    const int end = sectionEnd(sectionLine);
    // Only the first entry with the key counts, both for reading and for replacing.
    for (int i = sectionLine + 1; i < end; ++i)
        if (keyOf(lines_[i].text, nullptr).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    const int s = findSection(section);
    return s >= 0 && findKey(s, key) >= 0;
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    const int s = findSection(section);
    if (s < 0)
        return def;
    const int k = findKey(s, key);
    if (k < 0)
        return def;
    QString v;
    // A key that is present with an empty value returns "", not def.
    keyOf(lines_[k].text, &v);
    return v;
}

QString IniFile::refusal(const QString &section, const QString &key, const QString &value) const
{
    // The first character that cannot be encoded decides, and section, key and value are checked
    // in that order. The message gives its code point as four or more hex digits, for example
    // U+20AC.
    for (const QString *t : {&section, &key, &value}) {
        const QChar c = firstUnencodable(*t, encoding_);
        if (c.isNull())
            continue;
        return QStringLiteral("Värdet för \"%1\" under [%2] innehåller tecknet \"%3\" (U+%4), som filens "
                              "teckenkodning %5 inte kan lagra. Den inställningen har inte ändrats.")
            .arg(key, section, QString(c))
            .arg(c.unicode(), 4, 16, QLatin1Char('0'))
            .arg(encodingName(encoding_));
    }
    return {};
}

bool IniFile::isPlainAscii() const
{
    if (encoding_ != TextEncoding::Windows1252)
        return false;
    // Edited lines are skipped because toBytes encodes them again from their text in whatever
    // encoding the file has when it is written. Only the unedited raw bytes must read the same in
    // both encodings.
    for (const Line &l : lines_)
        if (!l.edited && hasHighBytes(l.raw))
            return false;
    return true;
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    if (!refusal(section, key, value).isEmpty()) {
        // A file of plain ASCII is UTF-8 already: it becomes so, and no byte
        // of what it holds changes.
        if (!isPlainAscii())
            return false;
        encoding_ = TextEncoding::Utf8;
    }
    QString v = value;
    v.replace('\r', ' ').replace('\n', ' ');
    Line entry;
    // New and replaced lines have no eol of their own, so toBytes gives them the file's eol_.
    entry.text = key + '=' + v;
    entry.edited = true;
    int s = findSection(section);
    if (s < 0) {
        // A blank line separates the new section from the previous one, unless the file already
        // ends with a blank line.
        if (!lines_.empty() && !lines_.back().text.trimmed().isEmpty()) {
            Line blank;
            blank.edited = true;
            lines_.push_back(blank);
        }
        Line header;
        header.text = '[' + section + ']';
        header.edited = true;
        lines_.push_back(header);
        lines_.push_back(entry);
        return true;
    }
    const int k = findKey(s, key);
    if (k >= 0) {
        // Keep the stored spelling of the key.
        entry.text = keyOf(lines_[k].text, nullptr) + '=' + v;
        // A replaced line keeps the line end it was read with, which keeps files with mixed line
        // ends as they were.
        entry.eol = lines_[k].eol;
        lines_[k] = entry;
        return true;
    }
    // After the last non-blank line of the section.
    int at = sectionEnd(s);
    // Example: header at 0, "a=1" at 1, a blank line at 2, "[B]" at 3. sectionEnd gives 3, the
    // loop steps back to 2, and the new key goes before the blank line, so the gap before [B]
    // stays.
    while (at - 1 > s && lines_[at - 1].text.trimmed().isEmpty())
        --at;
    lines_.insert(lines_.begin() + at, entry);
    return true;
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    const int s = findSection(section);
    if (s < 0)
        return;
    const int k = findKey(s, key);
    // Only the first matching entry is removed; a second copy of the key would then be the one
    // read.
    if (k >= 0)
        lines_.erase(lines_.begin() + k);
}

QStringList IniFile::sections() const
{
    QStringList out;
    QString name;
    for (const Line &l : lines_)
        if (isHeader(l.text, &name))
            out << name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int s = findSection(section);
    if (s < 0)
        return out;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i) {
        QString k = keyOf(lines_[i].text, nullptr);
        if (!k.isEmpty())
            out << k;
    }
    return out;
}

// Only the last line read can lack a line end. It gets eol_ when lines were added after it or when
// it is itself edited; otherwise a file that ended without one still does. Example: "a=1"
// unchanged writes back as "a=1", while changing it writes "a=1\r\n".
QByteArray IniFile::toBytes() const
{
    QByteArray out = bom_ ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line &l = lines_[i];
        out += l.edited ? encodeText(l.text, encoding_) : l.raw;
        if (!l.eol.isEmpty())
            out += l.eol;
        else if (i + 1 < lines_.size() || finalEol_ || l.edited)
            out += eol_;
    }
    return out;
}

bool IniFile::save(const QString &path, QString *why) const
{
    // A settings-like file in a folder others may write in: a link another
    // user put there in its place is not written through, also when it is
    // put there while the file is written.
    try {
        writeFileAtomic(path, toBytes(), nullptr, LinkRule::OwnFiles);
        return true;
    } catch (const RkError &e) {
        // writeFileAtomic reports failure by throwing RkError, and this turns that into a false
        // result and a reason.
        if (why)
            *why = e.description();
        return false;
    }
}

static QString iniWriteFailureText(const QString &reason, const QString &note)
{
    QString text = QStringLiteral("Fel vid skrivning till INI-fil...");
    if (!reason.isEmpty())
        text += QStringLiteral("\r\n\r\n") + reason;
    if (!note.isEmpty())
        text += QStringLiteral("\r\n\r\n") + note;
    return text;
}

static bool reportIniFailure(const QString &reason, const QString &note)
{
    RkBeep();
    RkMsgBox(iniWriteFailureText(reason, note), MbButtons::Ok, MbIcon::Exclamation);
    // Always false, so a caller can return the report as its own result.
    return false;
}

bool RkWriteIniFile(const QString &path, const QList<IniEdit> &edits, const QString &note)
{
    const QString p = RkNativePath(path);
    IniFile ini;
    // A file that is there but cannot be read is not replaced by the few keys
    // of this write; the reason is the one the read met.
    if (!ini.load(p, false) && ini.loadError() != ENOENT)
        return reportIniFailure(ini.loadError() == EISDIR
                                    ? QStringLiteral("%1: %2").arg(RkShownName(p), RkSystemErrorText(EISDIR))
                                    : ini.loadProblem(),
                                note);
    // A value the file cannot hold leaves that one key as it was; every other
    // key is written, and each refused value is told once per session.
    static QSet<QString> told;
    // Refused values are reported only after a successful save, in one message. The result is
    // still false for a refusal that was already told.
    QStringList refused;
    bool allTaken = true;
    // Removing a missing key does nothing and does not count as a failure.
    for (const IniEdit &e : edits) {
        if (e.remove) {
            ini.removeKey(e.section, e.key);
        } else if (!ini.setValue(e.section, e.key, e.value)) {
            allTaken = false;
            const QString why = p + QStringLiteral(": ") + ini.refusal(e.section, e.key, e.value);
            if (!told.contains(why)) {
                told.insert(why);
                refused << why;
            }
        }
    }
    QString why;
    // Dropped before the write, so a read round cannot answer later look-ups from a copy of the
    // file as it was before this write.
    forgetRoundCopies();
    if (!ini.save(p, &why))
        return reportIniFailure(why, note);
    if (!refused.isEmpty())
        reportIniFailure(refused.join(QStringLiteral("\r\n")), note);
    return allTaken;
}

// ---------------------------------------------------------------------------
// Collected writes

namespace {
struct Batch {
    QMap<QString, QList<IniEdit>> files; // by path, in the order of the calls
    // QMap orders its keys by path, so this list keeps the paths in the order of their first
    // write.
    QStringList order;
};
Batch *gBatch = nullptr;
}

IniWriteBatch::IniWriteBatch()
{
    // A nested batch finds gBatch already set; its commit and destructor do nothing, and
    // everything is written when the outermost one ends.
    if (!gBatch) {
        gBatch = new Batch;
        outer_ = true;
    }
}

IniWriteBatch::~IniWriteBatch() { commit(); }

bool IniWriteBatch::commit()
{
    if (!outer_ || !gBatch)
        return true;
    Batch *b = gBatch;
    // Detached before writing, so a SaveIniSetting call made during the writes goes straight to
    // disk instead of into a batch being emptied.
    gBatch = nullptr;
    outer_ = false;
    bool ok = true;
    for (const QString &path : std::as_const(b->order))
        ok = RkWriteIniFile(path, b->files.value(path)) && ok;
    delete b;
    return ok;
}

// ---------------------------------------------------------------------------
// Rounds of look-ups

namespace {
// What tells a file from the one read before: replaced, grown, written.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};
    bool operator==(const FileStamp &o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
               && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
               && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString &path)
{
    struct stat st;
    // stat follows links; anything but a regular file, or a path that cannot be checked, gives no
    // stamp, and no copy is then kept.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct RoundCopy {
    FileStamp stamp;
    IniFile ini;
};
struct Round {
    std::map<QString, RoundCopy> files;
};
Round *gRound = nullptr;
}

IniReadRound::IniReadRound()
{
    if (!gRound) {
        gRound = new Round;
        outer_ = true;
    }
}

IniReadRound::~IniReadRound()
{
    if (outer_) {
        delete gRound;
        gRound = nullptr;
    }
}

static const IniFile *roundCopy(const QString &path)
{
    // Without a round, nullptr makes GetIniSetting load the file itself.
    if (!gRound)
        return nullptr;
    const std::optional<FileStamp> now = stampOf(path);
    if (!now) {
        // A file that has gone or is no longer a regular file drops its kept copy.
        gRound->files.erase(path);
        return nullptr;
    }
    auto it = gRound->files.find(path);
    if (it != gRound->files.end() && it->second.stamp == *now)
        return &it->second.ini;
    RoundCopy copy{*now, IniFile()};
    // load tells its own problems here; the caller's next load of the same file meets tellOnce and
    // stays silent for the same text.
    if (!copy.ini.load(path)) {
        gRound->files.erase(path);
        return nullptr;
    }
    // Read, then looked at again: a file changed while it was read is not kept.
    if (stampOf(path) != now)
        return nullptr;
    auto &slot = gRound->files[path];
    slot = std::move(copy);
    return &slot.ini;
}

static void forgetRoundCopies()
{
    if (gRound)
        gRound->files.clear();
}

QString mainSettingsFile()
{
    return findFileNoCase(gsDataPath, gsExeName + QStringLiteral(".INI"));
}

static QString resolveFileArg(QString &file)
{
    // An empty or one-character name stands for the main settings file, and the caller's variable
    // gets that path.
    if (file.size() < 2)
        file = mainSettingsFile();
    return findFileNoCase(RkNativePath(file));
}

QString GetIniSetting(const QString &section, const QString &key, const QString &def, QString &file)
{
    return RkGuard("GetIniSetting()", [&]() -> QString {
        const QString path = resolveFileArg(file);
        // A kept copy is used when a round is alive and the file's stamp has not changed since it
        // was read.
        if (const IniFile *kept = roundCopy(path))
            return kept->value(section, key, def);
        IniFile ini;
        // Any failure to load gives def, the same as a missing key.
        if (!ini.load(path))
            return def;
        return ini.value(section, key, def);
    });
}

QString GetIniSetting(const QString &section, const QString &key, const QString &def, const QString &file)
{
    // Copied so that the resolved path is not written into the caller's string.
    QString f = file;
    return GetIniSetting(section, key, def, f);
}

bool SaveIniSetting(const QString &section, const QString &key, const QString &value, QString &file)
{
    return RkGuard("SaveIniSetting()", [&]() -> bool {
        const QString path = resolveFileArg(file);
        // In a batch the result is always true; failures are reported when the batch commits.
        if (gBatch) {
            if (!gBatch->files.contains(path))
                gBatch->order << path;
            gBatch->files[path].append({section, key, value});
            return true;
        }
        // Without a batch, each call loads, edits and writes the whole file once.
        return RkWriteIniFile(path, {{section, key, value}});
    });
}

bool SaveIniSetting(const QString &section, const QString &key, const QString &value, const QString &file)
{
    QString f = file;
    return SaveIniSetting(section, key, value, f);
}

}
