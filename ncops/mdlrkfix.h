#pragma once
// Small routines on one line of an NC program (one editor line, without its line
// end). NC text is bytes; positions in these routines count from 0. None of them
// touches an editor, a setting or a file, and none of them can fail: a number
// that does not fit 32 bits counts as no number, and lines of any length work.
#include "core/nctext.h" // blank trimming and RkClipComment

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

namespace lumrik {

// The characters of a block number: "+-.0123456789".
inline bool isBlockNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline char upperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// The text with every occurrence of c removed.
QByteArray RkRemoveChr(QByteArrayView text, char c);

// TNC numbering: the new number followed by the line without its leading run of
// block-number characters. False (result untouched) for an empty line.
bool RkOmNumTnc(QByteArrayView line, QByteArray &result, qint64 newNumber);

// A letter stands at a word's start when it does not follow another letter, a
// "_", or a digit that belongs to a name: "G1X5" has three words, while
// "LEN10", "FN18", "ATAN2", "IDX3" and "WALLX20X20" are names and hold no
// address letter after their first character. Bytes above 127 count as
// letters. A letter in quoted text (below) begins no word. The first position
// at or after `from` where `c` stands at a word's start, or -1.
qsizetype findAtWordStart(QByteArrayView line, char c, qsizetype from = 0);
bool isWordStart(QByteArrayView line, qsizetype pos);

// The address words of a text: each letter at a word's start, outside quoted
// text, with a run of block-number characters holding a digit right after it.
struct AddressWord {
    char letter;        // as written
    qsizetype pos;      // of the letter
    QByteArrayView run; // the number after it
};
std::vector<AddressWord> addressWords(QByteArrayView text);

// Where a line's comment begins: its first "(", or a ";" outside "(...)" (the
// rest of the line is then a comment); the line's size when it has neither.
qsizetype codeLength(QByteArrayView line);
// True when the position lies in a comment: between "(" and the next ")"
// (both included; without ")" to the end of the line), or after a ";" that
// stands outside "(...)".
bool isInComment(QByteArrayView line, qsizetype pos);

// Quoted text: text between double quotes, as messages (Msg "TOOL 2 X22",
// MSG("TOOL 2 X22")) and names are written. It is no code: it holds no
// address words and no block numbers, and what a command does to words it
// does not do there. A double quote outside comments opens it and the next
// one closes it (both belong to it); without a closing quote it runs to the
// end of the line. A quote inside a comment is a character of the comment (an
// inch mark: «(1/2" DRILL)»), except right after the "(" that opens it, as in
// MSG("..."): that "(" holds quoted text, and a ")" inside it ends nothing.
// Positions from start up to (not including) end.
struct QuotedSpan {
    qsizetype start;
    qsizetype end;
};
// The quoted text of a line, in order; empty for a line without a double quote.
std::vector<QuotedSpan> quotedText(QByteArrayView line);
bool isInQuotedText(QByteArrayView line, qsizetype pos);
// Tells, for rising positions of one line, whether each lies in quoted text.
class QuotedTextWalk {
public:
    explicit QuotedTextWalk(QByteArrayView line) : spans_(quotedText(line)), next_(spans_.begin()) {}
    QuotedTextWalk(const QuotedTextWalk &) = delete;
    QuotedTextWalk &operator=(const QuotedTextWalk &) = delete;
    bool at(qsizetype pos)
    {
        while (next_ != spans_.end() && pos >= next_->end)
            ++next_;
        return next_ != spans_.end() && pos >= next_->start;
    }

private:
    std::vector<QuotedSpan> spans_;
    std::vector<QuotedSpan>::const_iterator next_;
};
// The line with its quoted text, quotes included, made blanks (positions stay).
QByteArray blankQuotedText(QByteArrayView line);

// Where a word's number stands: the first occurrence of the word at a word's
// start outside quoted text, and the run of block-number characters right after its first
// character (an empty word: the run at the start of the line). False when the
// word is missing or no run follows.
struct WordRun {
    qsizetype word = -1;  // position of the word character, -1 for the empty word
    qsizetype start = 0;  // first character of the run
    qsizetype length = 0; // characters of the run
};
bool findWordRun(QByteArrayView line, QByteArrayView word, WordRun &run);

// The leading decimal number of a run ("10-5" reads 10, "10.5" reads 10, "11.5"
// reads 12: halves go to the even neighbour). Nothing when it does not fit a
// 32-bit signed integer. A run without digits ("-", ".") reads 0.
std::optional<qint32> readBlockNumber(QByteArrayView run);

// Mode 1 (remove): the word character and its number become blanks; value := the
// number. Mode 2 (read): result := word & number; value := the number. Mode 3
// (write): the number is replaced by value (zero-padded to four digits when
// asked; longer numbers keep their last four characters). True when the word
// with a number was found and the mode carried out; otherwise result and value
// are untouched. A number too large for 32 bits counts as no number.
bool RkBlockFix(QByteArrayView line, QByteArray &result, QByteArrayView word, qint32 &value,
                int mode, bool zeroPad);
// The same with a counter wider than 32 bits for mode 3.
bool RkBlockFix(QByteArrayView line, QByteArray &result, QByteArrayView word, qint64 &value,
                int mode, bool zeroPad);

// The value after the first occurrence of the letter at a word's start: the run of "0123456789.,-+"
// read with "." or "," as decimal point. Nothing when the letter is missing or
// the run is not a number (empty, a lone sign, two separators).
std::optional<float> extractValue(char letter, QByteArrayView line);
// The same with the classic sentinel: 999999 for no value.
inline constexpr float kNoValue = 999999.0f;
float ExtractValue(char letter, QByteArrayView line);

// The first line of a conversational (TNC) program: an optional block number,
// blanks, then "BEGIN PGM" ("0 BEGIN PGM PROBE MM"), after a byte-order mark
// and leading blanks; letters of any case.
bool isConversationalStart(QByteArrayView firstLine);
// A conversational program: the first line of the text (lines ended by CR LF,
// LF or CR) that is not blank begins with BEGIN PGM.
bool isConversationalProgram(QByteArrayView text);

// True when the text holds at least one character of the set.
bool RkInstrList(QByteArrayView text, QByteArrayView set);

// Windows-1252 capitals: a-z and the accented small letters (å ä ö ...).
char toUpper1252(char c);
QByteArray upper1252(QByteArrayView s);
// UTF-8 capitals: every letter by its one-character capital (upperCharacter in
// core/codepage.h: "über" -> "ÜBER", "ı" -> "I"); a character without one
// ("ß"), the byte-order mark, the micro sign and every other character keep
// their bytes. A line that is not valid UTF-8 keeps every byte but a-z.
QByteArray upperUtf8(QByteArrayView s);

}
