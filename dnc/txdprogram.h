#pragma once
// What a send puts on the line, from the programs it is given. Every way of
// sending (a document, the files of the file selector) hands the programs
// over as they are stored, and this is the one place that turns them into
// the text the send window works on, by the character code of the machine:
//
// - "BINÄR": the programs' bytes one after the other, exactly as they are
//   stored (byte-order mark, CR, LF, NUL and every other byte included);
// - ISO and EIA: each program without its byte-order mark, every line (ended
//   by CR LF, LF or a lone CR, or by the end of the program) followed by
//   CR LF, so that every line goes out as a block of its own and the next
//   program starts on a line of its own.
#include "core/codepage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumrik {

// One program as it is stored: a file's bytes, or the bytes a save of its
// document would write.
struct TxdSource {
    QByteArray bytes;
    // Its document's encoding, when it comes from one; a file's bytes alone
    // are judged by the program rule.
    std::optional<TextEncoding> encoding;
};

// The text the send works on (see above).
QByteArray txdHandOffText(const QList<TxdSource> &programs, bool binary);

// The encoding the programs are read in: the one their documents give when
// they all give the same one, else the program rule on `handOffText`.
TextEncoding txdHandOffEncoding(const QList<TxdSource> &programs, QByteArrayView handOffText);

// The files of the file selector as they are stored, in the order given.
// False, with the path in `failedPath`, when one cannot be read.
bool readProgramsForSend(const QStringList &paths, QList<TxdSource> &out, QString *failedPath = nullptr);

}
