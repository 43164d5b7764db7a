#include "ncops/blockreferences.h"

#include "ncops/mdlrkfix.h"

#include <algorithm>
#include <array>

namespace lumrik {

namespace {

// A whole number written with digits only ("71", "0071"); nothing otherwise.
std::optional<qint64> wholeNumber(QByteArrayView run)
{
    if (run.isEmpty() || run.size() > 15)
        return std::nullopt;
    qint64 v = 0;
    for (char c : run) {
        if (!isDigit(c))
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// What may stand before a word's first letter without making it part of a name.
inline bool continuesName(char c)
{
    return isAsciiLetter(c) || c == '_' || static_cast<unsigned char>(c) > 127;
}

bool sameWord(QByteArrayView text, QByteArrayView upperWord)
{
    if (text.size() != upperWord.size())
        return false;
    for (qsizetype k = 0; k < text.size(); ++k)
        if (upperAscii(text[k]) != upperWord[k])
            return false;
    return true;
}

// The words that jump to, or repeat, numbered blocks, and what follows them.
enum class Takes : unsigned char {
    Jump,   // one target: an "N" label, a number (GOTO 10) or a computed number (GOTO #1, GOTO [#1+2])
    Labels, // one or two "N" labels, apart by blanks or a comma
    Label,  // one "N" label
    Cond,   // a condition in brackets, then an "N" label (IF [V1 EQ 1] N100)
};
struct JumpWord {
    QByteArrayView word;
    Takes takes;
};
// GOTO after "$" is ISG's $GOTO.
constexpr JumpWord kJumpWords[] = {
    {"GOTO", Takes::Jump},     {"GOTOB", Takes::Jump},   {"GOTOF", Takes::Jump}, {"GOTOC", Takes::Jump},
    {"REPEAT", Takes::Labels}, {"REPEATB", Takes::Label}, {"RPT", Takes::Labels}, {"BLOCK", Takes::Label},
    {"TO", Takes::Label},      {"IF", Takes::Cond},
};

const JumpWord *jumpWord(QByteArrayView word)
{
    for (const JumpWord &j : kJumpWords)
        if (sameWord(word, j.word))
            return &j;
    return nullptr;
}

qsizetype skipBlanks(QByteArrayView text, qsizetype i)
{
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return i;
}

// An "N" label at i ("N10"): the position after it, or -1.
qsizetype labelEnd(QByteArrayView text, qsizetype i)
{
    if (i + 1 >= text.size() || upperAscii(text[i]) != 'N' || !isDigit(text[i + 1]))
        return -1;
    i += 2;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

// Calls found(pos) for each place in `text` where a jump or repeat names a
// block: the "N" of a label, or the first character of a number or of a
// computed number. With `labelsOnly`, only "N" labels count.
template <class Found>
void forEachJumpTarget(QByteArrayView text, bool labelsOnly, Found found)
{
    QuotedTextWalk quoted(text);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (!isAsciiLetter(text[i]) || (i > 0 && continuesName(text[i - 1]))) {
            ++i;
            continue;
        }
        qsizetype e = i;
        while (e < n && isAsciiLetter(text[e]))
            ++e;
        const JumpWord *jw =
            (e < n && continuesName(text[e])) || quoted.at(i) ? nullptr : jumpWord(text.sliced(i, e - i));
        i = e;
        if (!jw)
            continue;
        qsizetype j = skipBlanks(text, e);
        switch (jw->takes) {
        case Takes::Jump:
            if (labelEnd(text, j) >= 0 || (!labelsOnly && j < n && (isDigit(text[j]) || text[j] == '#' || text[j] == '[')))
                found(j);
            break;
        case Takes::Label:
            if (labelEnd(text, j) >= 0)
                found(j);
            break;
        case Takes::Labels:
            for (int k = 0; k < 2; ++k) {
                const qsizetype end = labelEnd(text, j);
                if (end < 0)
                    break;
                found(j);
                j = end;
                while (j < n && (text[j] == ' ' || text[j] == '\t' || text[j] == ','))
                    ++j;
            }
            break;
        case Takes::Cond: {
            if (j >= n || text[j] != '[')
                break;
            int depth = 0;
            for (; j < n; ++j) {
                if (text[j] == '[')
                    ++depth;
                else if (text[j] == ']' && --depth == 0)
                    break;
            }
            if (j < n) {
                j = skipBlanks(text, j + 1);
                if (labelEnd(text, j) >= 0)
                    found(j);
            }
            break;
        }
        }
    }
}

bool holdsJump(QByteArrayView text, bool labelsOnly)
{
    bool any = false;
    forEachJumpTarget(text, labelsOnly, [&](qsizetype) { any = true; });
    return any;
}

// The line up to its ";" comment (a ";" inside "(...)" or quotes ends
// nothing): where a jump to a label may stand. The controls that jump to
// labels write parentheses as code (Sinumerik: IF (R1>5) GOTOF N20, CASE (R1)
// OF 1 GOTOF N10; Fagor: (GOTO N10), (RPT N10,N20)).
QByteArrayView beforeSemicolonComment(QByteArrayView line)
{
    QuotedTextWalk quoted(line);
    int depth = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (quoted.at(i))
            continue;
        const char c = line[i];
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (c == ';' && depth == 0)
            return line.first(i);
    }
    return line;
}

// A word of the letter followed by a computed value ("P#1", "P[#1+2]").
bool holdsComputed(QByteArrayView code, char letter)
{
    for (char c : {letter, char(letter + 32)})
        for (qsizetype p = findAtWordStart(code, c); p >= 0; p = findAtWordStart(code, c, p + 1))
            if (p + 1 < code.size() && (code[p + 1] == '#' || code[p + 1] == '['))
                return true;
    return false;
}

BlockReference referenceAt(QByteArrayView line, int lineNo)
{
    constexpr qsizetype kShown = 80;
    QByteArrayView t = trimBlanks(line);
    if (t.startsWith("\xEF\xBB\xBF"))
        t = trimBlanks(t.sliced(3));
    QByteArray text = t.first(std::min(kShown, t.size())).toByteArray();
    if (t.size() > kShown)
        text += "...";
    return {lineNo, text};
}

}

void BlockReferenceScan::addLine(QByteArrayView line, int lineNo)
{
    const QByteArrayView trimmed = ltrimBlanks(line);
    if (trimmed.startsWith('\'')) // comment lines (tool lists, headers)
        return;
    // Every kind of reference, and an "O" program, needs one of these
    // characters (the jump words have their "O", "P" or "["): most blocks of
    // a program are passed over at once.
    if (!RkInstrList(line, "PpQqHhOo["))
        return;
    const QByteArrayView code = line.first(codeLength(line));
    const bool mayCall = !direct_;
    bool cycle = false, localCall = false, call = false, back = false, p = false, q = false, h = false, zr = false;
    std::optional<qint64> program; // the P of an M98 call
    for (const AddressWord &w : addressWords(code)) {
        const char letter = upperAscii(w.letter);
        const auto v = wholeNumber(w.run);
        if (letter == 'O' && v) {
            programs_.insert(*v);
        } else if (!mayCall) {
            continue;
        } else if (letter == 'G' && v && *v >= 70 && *v <= 73) {
            cycle = true;
        } else if (letter == 'M' && v && (*v == 97 || *v == 98 || *v == 99)) {
            (*v == 97 ? localCall : *v == 98 ? call : back) = true;
        } else if (letter == 'P') {
            p = true;
            if (!program)
                program = v ? *v : -1;
        } else if (letter == 'Q') {
            q = q || v.has_value();
        } else if (letter == 'H') {
            h = h || v.has_value();
        } else if (letter == 'Z' || letter == 'R') {
            zr = true;
        }
    }
    if (!mayCall)
        return;
    // A lathe cycle names the first and the last block of its contour; the
    // drilling cycle G73 of a mill has a Q too, beside its Z and R.
    const bool contour = cycle && p && q && program && *program >= 0 && !zr;
    const bool pComputed = (localCall || back) && !p && holdsComputed(code, 'P');
    // Numbers and computed numbers after a jump word count in the code only
    // ("(GOTO5)" is a comment), labels anywhere before a ";" comment.
    // An M98 with a Q (Fanuc) or an H (Mitsubishi, Mazak) names the block it
    // calls or starts at.
    if (contour || ((localCall || back) && (p || pComputed)) || (call && (q || h)) || holdsJump(code, false)
        || (code.size() < line.size() && holdsJump(beforeSemicolonComment(line), true)))
        direct_ = referenceAt(line, lineNo);
    else if (call && program && *program >= 0)
        calls_.push_back({referenceAt(line, lineNo), *program});
}

std::optional<BlockReference> BlockReferenceScan::first() const
{
    // A call names a block unless the program holds the "O" program it calls
    // (Fanuc writes a repeat count before the four digits of the number).
    for (const Call &c : calls_)
        if (!programs_.count(c.program) && !(c.program > 9999 && programs_.count(c.program % 10000)))
            return c.at;
    return direct_;
}

std::optional<BlockReference> firstBlockReference(QByteArrayView text)
{
    // Only lines that hold one of the characters addLine looks for are given
    // to it; the others are counted and passed over in one walk over the bytes.
    static const std::array<unsigned char, 256> kind = [] {
        std::array<unsigned char, 256> k{};
        for (char c : {'P', 'p', 'Q', 'q', 'H', 'h', 'O', 'o', '['})
            k[static_cast<unsigned char>(c)] = 1;
        k['\n'] = k['\r'] = 2;
        return k;
    }();
    BlockReferenceScan scan;
    const char *p = text.data();
    const qsizetype n = text.size();
    int lineNo = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < n;) {
        const unsigned char k = kind[static_cast<unsigned char>(p[i])];
        if (k == 0) {
            ++i;
        } else if (k == 2) {
            // CR LF, LF or a lone CR ends the line.
            i += (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
            ++lineNo;
            lineStart = i;
        } else {
            qsizetype end = i;
            while (end < n && p[end] != '\n' && p[end] != '\r')
                ++end;
            scan.addLine(text.sliced(lineStart, end - lineStart), lineNo);
            i = end;
        }
    }
    return scan.first();
}

bool isJumpLabel(QByteArrayView code, qsizetype pos)
{
    // A label follows its jump word: the number at a block's start is none.
    const QByteArrayView before = code.first(std::clamp<qsizetype>(pos, 0, code.size()));
    if (std::none_of(before.begin(), before.end(), isAsciiLetter))
        return false;
    bool label = false;
    forEachJumpTarget(code, false, [&](qsizetype at) { label = label || at == pos; });
    return label;
}

}
