// The renumbering rule per line, and the check of the dialog's boxes (no
// editor, no windows).
#include "core/codepage.h"
#include "ncops/blockreferences.h"
#include "ncops/mdlrkfix.h"
#include "ncops/omnum.h"

#include <algorithm>
#include <limits>

namespace lumrik {

namespace {
// The run of block-number characters a box's text begins with, and whether
// it holds a digit.
struct BoxRun {
    QByteArray run;
    bool digit = false;
};
// Converts the box text to Windows-1252, trims it, and keeps its leading block-number characters:
// " +12.5mm" gives run "+12.5" with a digit, while "--" gives a run without one.
BoxRun boxRun(const QString &text)
{
    BoxRun r;
    const QByteArray bytes = toCp1252(text).trimmed();
    qsizetype n = 0;
    while (n < bytes.size() && isBlockNumberChar(bytes[n]))
        r.digit |= isDigit(bytes[n++]);
    r.run = bytes.first(n);
    return r;
}
}

std::optional<qint32> omnumBoxValue(const QString &text)
{
    const BoxRun r = boxRun(text);
    // The digit test matters because readBlockNumber reads a digitless run such as "-" as 0; here
    // that run counts as no number.
    return r.digit ? readBlockNumber(r.run) : std::nullopt;
}

qint32 omnumBoxNumber(const QString &text)
{
    const BoxRun r = boxRun(text);
    if (!r.digit)
        return 0;
    // A run with a digit that readBlockNumber rejects lies beyond 32 bits, so it is pinned to the
    // limit on its sign's side: "-99999999999" gives the qint32 minimum.
    if (const auto v = readBlockNumber(r.run))
        return *v;
    return r.run.startsWith('-') ? std::numeric_limits<qint32>::min() : std::numeric_limits<qint32>::max();
}

std::optional<OmnumBoxFault> omnumBoxFault(const OmnumBoxTexts &b)
{
    // Adding never reads the range; the step and first number are checked when adding,
    // renumbering, or renumbering TNC lines, so a non-TNC remove needs only from and to.
    const bool range = !b.add;
    const bool counter = b.add || !b.remove || b.tnc;
    const auto from = omnumBoxValue(b.from), to = omnumBoxValue(b.to);
    if (range && !from)
        return OmnumBoxFault{OmnumBox::From, OmnumFault::NoNumber};
    if (range && !to)
        return OmnumBoxFault{OmnumBox::To, OmnumFault::NoNumber};
    // Both values are present here, because the two checks above return first when range is set.
    if (range && *to < *from)
        return OmnumBoxFault{OmnumBox::To, OmnumFault::BelowFrom};
    if (!counter)
        return std::nullopt;
    const auto incr = omnumBoxValue(b.incr);
    if (!incr)
        return OmnumBoxFault{OmnumBox::Incr, OmnumFault::NoNumber};
    if (*incr <= 0)
        return OmnumBoxFault{OmnumBox::Incr, OmnumFault::NotAboveZero};
    const auto first = omnumBoxValue(b.first);
    if (!first)
        return OmnumBoxFault{OmnumBox::First, OmnumFault::NoNumber};
    if (*first < 0)
        return OmnumBoxFault{OmnumBox::First, OmnumFault::Negative};
    return std::nullopt;
}

OmnumRun::OmnumRun(const OmnumOptions &options)
    : o_(options), skip_(upper1252(trimBlanks(options.skipBlock))), counter_(options.firstBlockNr)
{
}

void OmnumRun::setSelection(int firstLine, int lastLine)
{
    selection_ = true;
    selFirst_ = std::min(firstLine, lastLine);
    selLast_ = std::max(firstLine, lastLine);
}

qsizetype blockDeleteLength(QByteArrayView code)
{
    if (code.isEmpty() || code[0] != '/')
        return 0;
    qsizetype n = 1;
    if (n < code.size() && code[n] >= '1' && code[n] <= '9')
        ++n;
    while (n < code.size() && code[n] == ' ')
        ++n;
    return n;
}

QByteArray OmnumRun::line(QByteArrayView text, int lineNo)
{
    // The first "(" splits off the comment, which is appended back unchanged at the end; numbered
    // also drops a ";" comment, so no number is taken from either.
    const QByteArrayView t = ltrimBlanks(text);
    const qsizetype paren = t.indexOf('(');
    const QByteArrayView code = paren < 0 ? t : t.first(paren);
    const QByteArrayView comment = paren < 0 ? QByteArrayView() : t.sliced(paren);
    // A block number is never taken from a ";" comment either; the tests of
    // which lines to leave alone still see the whole code part.
    const QByteArrayView numbered = code.first(codeLength(code));
    const QByteArrayView numberedTail = code.sliced(numbered.size());

    // Lines to leave alone: outside the selection, "'" among the first four
    // characters, holding the skip text, or blank.
    int skip = 0;
    if (selection_ && (lineNo < selFirst_ || lineNo > selLast_))
        skip = 1;
    // Only whether skip is non-zero matters later; the apostrophe's position just makes it
    // positive.
    const qsizetype apostrophe = code.first(std::min<qsizetype>(4, code.size())).indexOf('\'');
    if (apostrophe >= 0)
        skip += int(apostrophe) + 1;
    if (!skip_.isEmpty() && code.indexOf(skip_) >= 0)
        skip += 1;

    // The restart character counts on skipped lines too.
    if (!o_.restartFrom.isEmpty()) {
        const QByteArrayView first = trimBlanks(code);
        // Only the trimmed code's first byte is compared with the whole restartFrom text, so the
        // counter restarts on a "%" line even when that line is outside the selection or otherwise
        // skipped.
        if (!first.isEmpty() && QByteArrayView(first.data(), 1) == QByteArrayView(o_.restartFrom))
            counter_ = o_.firstBlockNr;
    }
    if (t.isEmpty())
        skip = 1;

    QByteArray newCode;
    if (o_.addBlockNr) {
        // A line whose code already holds any of N, %, :, $ or O gets no number and does not
        // advance the counter; "/1 G0 X5" becomes "/1 N10 G0 X5".
        if (skip == 0 && !RkInstrList(code, "N%:$O")) {
            // A block-delete slash (with its skip level) must stay the
            // block's first character.
            const qsizetype slash = blockDeleteLength(code);
            newCode.reserve(code.size() + 16);
            newCode.append(code.first(slash));
            newCode.append('N').append(QByteArray::number(counter_)).append(' ').append(code.sliced(slash));
            counter_ += o_.incr;
        } else {
            newCode = code.toByteArray();
        }
    } else {
        // An empty word makes findWordRun take the run at the very start of the line, the bare TNC
        // block number.
        const QByteArrayView word = o_.tnc ? QByteArrayView() : QByteArrayView("N");
        WordRun r;
        std::optional<qint32> old;
        // The label of a jump ($GOTO N20, GOTOB N10) is another block's number.
        if (skip == 0 && findWordRun(numbered, word, r) && !(r.word >= 0 && isJumpLabel(numbered, r.word)))
            old = readBlockNumber(numbered.sliced(r.start, r.length));
        // A line without a number, or with one outside fromBlockNr..tomBlockNr, keeps its code and
        // leaves the counter where it was.
        if (!old || *old < o_.fromBlockNr || *old > o_.tomBlockNr) {
            newCode = code.toByteArray();
        } else if (!o_.tnc) {
            qint64 value = counter_;
            const int mode = o_.removeBlockNr ? 1 : 3;
            if (RkBlockFix(numbered, newCode, "N", value, mode, o_.leadingZeros)) {
                // Removing blanks the "N" and its digits; when they began the code, the blanks are
                // trimmed away, so "N20 G1" becomes "G1". The counter still advances.
                if (mode == 1)
                    newCode = ltrimBlanks(newCode).toByteArray();
                newCode.append(numberedTail);
                counter_ += o_.incr;
            } else {
                newCode = code.toByteArray();
            }
        } else if (RkOmNumTnc(numbered, newCode, counter_)) {
            newCode.append(numberedTail);
            counter_ += o_.incr;
        } else {
            newCode = code.toByteArray();
        }
    }
    if (!comment.isEmpty())
        newCode.append(comment);
    return newCode;
}

void RkOmnumLines(std::vector<QByteArray> &lines, const OmnumOptions &options)
{
    OmnumRun run(options);
    // Each line is numbered from 1 with no selection, so every line is eligible.
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = run.line(lines[i], int(i + 1));
}

}
