/*
 * Turns stored programs into the text and encoding a send works on, and loads the file selector's
 * files. readProgramsForSend fills a list of TxdSource values. txdHandOffText joins that list, and
 * txdHandOffEncoding then judges the list together with the joined text.
 */
#include "dnc/txdprogram.h"

#include "core/filenames.h"
#include "core/lineends.h"
#include "core/paths.h"
#include "dnc/txdsend.h"

#include <QFile>

namespace lumrik {

QByteArray txdHandOffText(const QList<TxdSource> &programs, bool binary)
{
    QByteArray out;
    // In binary the total size is reserved once, and the bytes are appended untouched.
    if (binary) {
        qsizetype size = 0;
        for (const TxdSource &p : programs)
            size += p.bytes.size();
        out.reserve(size);
        for (const TxdSource &p : programs)
            out.append(p.bytes);
        return out;
    }
    for (const TxdSource &p : programs) {
        // The mark belongs to the file, never to the program's lines. A LF
        // alone ends a line as CR LF does, as the editor shows it.
        const QByteArray text = convertLineEnds(txdProgramBytes(p.bytes), kLineEndCrLf);
        out.reserve(out.size() + text.size() + 2);
        TxdLineReader reader(text);
        // Each line, including a last one that has no ending, is followed by CR LF.
        while (!reader.atEnd()) {
            out.append(reader.next());
            out.append("\r\n", 2);
        }
    }
    return out;
}

TextEncoding txdHandOffEncoding(const QList<TxdSource> &programs, QByteArrayView handOffText)
{
    std::optional<TextEncoding> common;
    for (const TxdSource &p : programs) {
        // One program without an encoding, or two programs that differ, makes the whole set fall
        // back to textEncodingOf on the joined text. An empty list falls back the same way through
        // value_or.
        if (!p.encoding || (common && *common != *p.encoding))
            return textEncodingOf(handOffText);
        common = p.encoding;
    }
    return common.value_or(textEncodingOf(handOffText));
}

bool readProgramsForSend(const QStringList &paths, QList<TxdSource> &out, QString *failedPath)
{
    out.clear();
    for (const QString &path : paths) {
        QFile f;
        TxdSource source;
        // The path is matched regardless of letter case before it is opened.
        bool ok = RkOpenFile(f, findFileNoCase(RkNativePath(path)), QIODevice::ReadOnly);
        if (ok) {
            source.bytes = f.readAll();
            // A read error after a successful open fails just as a failed open does.
            ok = f.error() == QFileDevice::NoError;
        }
        if (!ok) {
            if (failedPath)
                *failedPath = path;
            // On any failure the list is emptied, so the caller never sees a partial set.
            out.clear();
            return false;
        }
        out.append(std::move(source));
    }
    return true;
}

}
