/*
 * Cleans the bytes a CNC control sends and stores them as they arrive. RxdChunkProcessor::process
 * waits for the start character, translates EIA through a table built once, drops filter
 * characters and folds each end of block into one CR LF. RxdReception::feed runs every chunk
 * through it, follows the stored bytes with RxdShape, and appends them to the work file, or to
 * memory once the file has failed. It also syncs the file at most once a second. open must come
 * before feed; close or discard ends the reception.
 */
#include "dnc/receive.h"

#include "core/errors.h"
#include "core/paths.h"
#include "core/session.h"

#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

namespace lumrik {

const std::array<unsigned char, 129> &eiaToIsoTable()
{
    // Built on the first call only; every code not listed in the pairs stays 0, which process then
    // handles as a NUL.
    static const std::array<unsigned char, 129> table = [] {
        std::array<unsigned char, 129> t{};
        const struct { unsigned char eia; char iso; } pairs[] = {
            {0x01, '1'}, {0x02, '2'}, {0x04, '4'}, {0x07, '7'}, {0x08, '8'}, {0x0B, '%'},
            {0x0E, '&'}, {0x10, ' '}, {0x13, '3'}, {0x15, '5'}, {0x16, '6'}, {0x19, '9'},
            {0x1A, '('}, {0x20, '0'}, {0x23, 'T'}, {0x25, 'V'}, {0x26, 'W'}, {0x29, 'Z'},
            {0x2A, '\b'}, {0x31, '/'}, {0x32, 'S'}, {0x34, 'U'}, {0x37, 'X'}, {0x38, 'Y'},
            {0x3B, ','}, {0x3E, '\t'}, {0x40, '-'}, {0x43, 'L'}, {0x45, 'N'}, {0x46, 'O'},
            {0x49, 'R'}, {0x4A, ')'}, {0x51, 'J'}, {0x52, 'K'}, {0x54, 'M'}, {0x57, 'P'},
            {0x58, 'Q'}, {0x61, 'A'}, {0x62, 'B'}, {0x64, 'D'}, {0x67, 'G'}, {0x68, 'H'},
            {0x6B, '.'}, {0x70, '+'}, {0x73, 'C'}, {0x75, 'E'}, {0x76, 'F'}, {0x79, 'I'},
            {0x80, '\n'},
        };
        for (const auto &p : pairs)
            t[p.eia] = static_cast<unsigned char>(p.iso);
        return t;
    }();
    return table;
}

RxdChunkProcessor::RxdChunkProcessor(const RxdOptions &options) : o_(options), wait_(options.waitStartChr)
{
    // Indexed by the unsigned byte value, so filter characters above 127 are marked correctly.
    for (char c : o_.filter)
        drop_[static_cast<unsigned char>(c)] = true;
}

RxdChunk RxdChunkProcessor::process(QByteArrayView bytes)
{
    RxdChunk out;
    process(bytes, out);
    return out;
}

// Appends to `out` without clearing it, so `skipped` and both byte arrays accumulate over calls
// that share one chunk.
void RxdChunkProcessor::process(QByteArrayView bytes, RxdChunk &out)
{
    const auto &eia = eiaToIsoTable();
    const char *p = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    if (wait_) {
        // The loop stops on the start character itself, so that character is kept and cleaned like
        // the bytes after it.
        while (i < n && static_cast<unsigned char>(p[i]) != o_.startChr)
            ++i;
        out.skipped += i;
        // The whole chunk came before the start character: the wait goes on into the next chunk.
        if (i == n)
            return;
        wait_ = false;
        if (o_.kearney)
            out.sendDc1 = true;
    }
    if (o_.binary) {
        out.file.append(p + i, n - i);
        out.display.append(p + i, n - i);
        return;
    }
    const qsizetype fileStart = out.file.size(), displayStart = out.display.size();
    out.file.reserve(fileStart + (n - i) + (n - i) / 8 + 16);
    out.display.reserve(displayStart + (n - i) + (n - i) / 8 + 16);
    for (; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (o_.eia) {
            // The table has entries 0..128 only; a larger code would index past its end.
            if (c > 128) {
                // A code that is not EIA ends the program: what came before it stays.
                out.eiaError = true;
                return;
            }
            c = eia[c];
        }
        // Checked after translation, so the filter compares ISO characters; a dropped byte leaves
        // end_ unchanged.
        if (drop_[c])
            continue;
        if (c == '\r' || c == '\n') {
            // One end of block: a CR after a LF (LF CR CR) and a LF after a
            // CR (CR LF) belong to the end before them.
            const bool same = c == '\r' ? end_ == End::Lf : end_ == End::Cr;
            // Trace of LF CR CR: the LF stores CR LF and sets Lf; each CR then finds Lf and is
            // skipped. In CR LF, the LF finds Cr and sets CrLf, so a following CR starts a new
            // end. CR CR therefore gives two ends.
            if (same) {
                if (c == '\n')
                    end_ = End::CrLf;
                continue;
            }
            end_ = c == '\r' ? End::Cr : End::Lf;
            out.file.append("\r\n", 2);
            out.display.append("\r\n", 2);
            continue;
        }
        // A NUL, including an EIA code with no character, reaches the display only and leaves end_
        // as it was.
        if (c != 0) {
            out.file.append(char(c));
            end_ = End::None;
        }
        out.display.append(char(c));
    }
}

void RxdShape::take(QByteArrayView stored)
{
    for (const char ch : stored) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n' || c == '\r') {
            tail_ = RxdTail::AtBlockEnd;
            continue;
        }
        if (c <= ' ' || c == 0x7F)
            continue;  // blanks and control codes: a trailer, not the program
        // True only while the last counted character is the program's first, so a lone "%" counts
        // as an opening one, not a closing one.
        lastOpens_ = !began_;
        if (!began_) {
            began_ = true;
            percent_ = c == '%';
        }
        last_ = c;
        tail_ = c == '%' ? RxdTail::AtBlockEnd : RxdTail::InBlock;
    }
}

RxdReception::RxdReception(const RxdOptions &options) : proc_(options) {}

RxdReception::~RxdReception()
{
    if (file_.isOpen())
        file_.close();
}

void RxdReception::open(const QString &path)
{
    if (file_.isOpen())
        file_.close();
    path_ = path;
    file_.setFileName(path);
    // Resets every per-reception field, so one object can take several receptions in turn.
    received_ = written_ = synced_ = 0;
    shape_ = RxdShape();
    inMemory_ = false;
    memory_.clear();
    fileError_.clear();
    sinceSync_.invalidate();
    // A hand-off file: made new, never written through a link at its name.
    const int fd = openHandOffFile(path);
    // Read at once, before later calls can overwrite it.
    const int err = errno;
    if (fd < 0 || !file_.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        const QString why = fd < 0 ? RkSystemErrorText(err) : RkFileErrorText(file_);
        // On a failed QFile::open the descriptor is not owned by file_ yet and is closed here.
        if (fd >= 0)
            ::close(fd);
        throw RkExpected(kErrPathNotFound, QStringLiteral("Kan inte skapa filen %1: %2")
                                            .arg(QFileInfo(path).fileName(), why));
    }
}

RxdChunk RxdReception::feed(QByteArrayView bytes)
{
    RxdChunk out;
    proc_.process(bytes, out);
    // received_ counts raw bytes; written_ counts only the kept ones.
    received_ += bytes.size();
    shape_.take(out.file);
    if (out.file.isEmpty())
        return out;
    if (inMemory_) {
        memory_.append(out.file);
    } else if (!file_.isOpen()) {
        toMemory(QStringLiteral("filen är inte öppen"), out.file);
    } else {
        errno = 0;
        // On a short write or a failed flush, written_ does not yet include this chunk, so
        // toMemory reads back exactly the earlier bytes and appends the chunk itself.
        if (file_.write(out.file) != out.file.size() || !file_.flush()) {
            // The system's own reason (a full disk is ENOSPC), when it gave one.
            const int err = errno;
            toMemory(err != 0 ? RkSystemErrorText(err) : RkFileErrorText(file_), out.file);
        }
    }
    written_ += out.file.size();
    // An invalid timer means no sync yet, so the first kept chunk is synced at once.
    if (!inMemory_ && (!sinceSync_.isValid() || sinceSync_.elapsed() >= 1000))
        sync();
    return out;
}

void RxdReception::toMemory(const QString &why, QByteArrayView pending)
{
    // What the file took before this: the bytes that were written whole.
    if (file_.isOpen())
        file_.close();
    QFile back(path_);
    // When nothing was written or the file cannot be opened, memory_ keeps what it held.
    if (written_ > 0 && back.open(QIODevice::ReadOnly))
        memory_ = back.read(written_);
    back.close();
    if (memory_.size() < written_)
        fileError_ = QStringLiteral("%1; av de första %2 byte kunde bara %3 läsas tillbaka från filen")
                         .arg(why)
                         .arg(written_)
                         .arg(memory_.size());
    else
        fileError_ = why;
    // Whatever the file holds now may end in a half write: it goes.
    QFile::remove(path_);
    memory_.append(pending);
    inMemory_ = true;
}

void RxdReception::sync()
{
    if (inMemory_ || !file_.isOpen() || synced_ == written_)
        return;
    // Flushed after every chunk already; this puts it on the disk.
    ::fdatasync(file_.handle());
    synced_ = written_;
    // Restarting the timer here puts the next sync from feed at least a second later.
    sinceSync_.start();
}

void RxdReception::close()
{
    if (inMemory_ || !file_.isOpen())
        return;
    // Every feed flushed what it wrote, so the file holds all that was kept.
    errno = 0;
    if (!file_.flush()) {
        const int err = errno;
        toMemory(err != 0 ? RkSystemErrorText(err) : RkFileErrorText(file_), {});
        return;
    }
    sync();
    file_.close();
}

void RxdReception::discard()
{
    if (file_.isOpen())
        file_.close();
    // After toMemory the file is already gone; written_ is not reset.
    if (!path_.isEmpty() && !inMemory_)
        QFile::remove(path_);
    memory_.clear();
}

QString rxdExtension(const QString &fileExtension)
{
    // Only the first pattern counts: "*.NC;*.H" gives "*.NC", then ".NC" from its first dot.
    QString first = fileExtension.section(';', 0, 0).trimmed();
    const qsizetype dot = first.indexOf('.');
    if (dot < 0)
        return {};
    const QString ext = first.mid(dot);
    // "*.*" gives ".*", and "*." gives "."; both give no extension.
    if (ext.size() < 2 || ext.contains('*') || ext.contains('?'))
        return {};
    return ext;
}

QString rxdTargetName(const QString &name, const QString &fileExtension, const QString &untitled)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return untitled;
    if (n == untitled)
        return n;
    const QString ext = rxdExtension(fileExtension);
    // "PROG.nc" with "*.NC" stays as it is; "prog" becomes "prog.NC".
    if (ext.isEmpty() || n.endsWith(ext, Qt::CaseInsensitive))
        return n;
    return n + ext;
}

}
