#pragma once
// Expansion of a macro template's body into NC text.
//
// Body syntax (tags are upper case and case-sensitive):
//   <CALC> / <NOCALC>        calculation on / off (the line is dropped)
//   <BNRSTART=n> <BNRINC=n>  first block number and step for <BNR>
//   <DECIMALER=d>            decimals of formula results (0..10)
//   [SET name=formula]       defines a named value; <n> pastes field n's text
//   [IF a=b]... [NF a=b]...  keeps the rest of the line when the condition
//                            holds (IF) or fails (NF); operators = > < !
//                            a plain number on the left is a field number
//   [formula] [~formula]     replaced by the value ("~": a whole number);
//                            <n> stands for field n's value
//   <DATUM> <TID> <ÅR> <MÅNAD> <DAG> <BNR> <n>
//                            filled in the finished text; the texts that
//                            fields put in are not expanded again
#include "generators/expressionparser.h"
#include "generators/macrotemplate.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>

namespace lumrik {

// The field texts: index n is field n (1..16); index 0 stays empty.
using MacroFieldValues = std::array<QString, kMacroFields + 1>;

struct MacroExpansion {
    bool ok = true;
    QString output;   // the NC text, lines ended by CR LF
    QString message;  // when !ok: the one message for the user, naming the line ("... (Rad: n)")
    int line = 0;     // when !ok: the template line of the error
    bool calculation = false; // when !ok: a formula could not be worked out ("Räknefel: ...")
    QString notice;   // when ok: a field's text held a placeholder, which stays as text
    qint64 work = 0;  // characters the passes over the lines looked at
};

// The largest result of an expansion, in characters; a template that would
// give more stops with a message.
constexpr qsizetype kMaxMacroChars = 16 * 1024 * 1024;

// The largest template expanded at once. The expansion runs while the window
// waits, without a way to stop it, so a template must be done in a moment:
// at the 2-4 MB a second that a template made of nothing but formulas is
// expanded at (bench_generators), a megabyte takes about a third of a
// second, while templates written by hand are a few kilobytes. The line
// numbers the messages name are whole numbers of 16 bits: 32,767 lines.
constexpr qint64 kMaxMacroTemplateChars = 1024 * 1024;
constexpr int kMaxMacroLines = 32767;

// Lines whose brackets nest are worked on the text itself, each pass reading
// the whole line; all such passes of one expansion may read this many
// characters for each character of the template (and kNestedWorkBase more)
// before the template is refused as too big, so that the time stays in step
// with the size.
constexpr qint64 kNestedWorkPerChar = 64;
constexpr qint64 kNestedWorkBase = 4 * 1024 * 1024;

// How the passes over a line are made: through an index of its brackets
// where they do not nest (the program's way), or on the text itself for every
// line (the rule written out; tests hold the two against each other).
enum class LinePasses { Indexed, OnText };

// Expands a template (all its lines, header included). It ends at its first
// error, with one message that names the line: an error of the template's
// own syntax, a formula that cannot be worked out, a result that would be too
// large. A template beyond kMaxMacroLines or kMaxMacroTemplateChars is
// refused before anything is worked out. A field used as the left side of a
// condition that holds no text becomes "0" in `fields`.
MacroExpansion RkExpandMacro(const QStringList &lines, MacroFieldValues &fields, clsExpressionParser &parser,
                             const QDateTime &now = QDateTime::currentDateTime(),
                             LinePasses passes = LinePasses::Indexed);

// The one evaluator of the macro expansion: named values and field constants
// stay defined from one expansion to the next while the program runs.
clsExpressionParser &macroExpressionParser();

// From `start` (1-based), replaces the leftmost occurrence of `find` and
// searches again from `start` in the changed text, until none is left or
// `count` replacements are made (-1 = no limit); compare 0 is exact, 1 ignores
// letter case. So an occurrence that a replacement forms with the text around
// it is replaced too. When the replacement itself holds the searched text,
// only the occurrences of the original text are replaced (the search would
// never end otherwise).
QString ReplaceText(const QString &text, const QString &find, const QString &replacement, int start = 1,
                    int count = -1, int compare = 0);

// The texts of <DATUM> and <TID>: the system's short date and its time of day.
QString macroDateText(const QDate &date);
QString macroTimeText(const QTime &time);

}
