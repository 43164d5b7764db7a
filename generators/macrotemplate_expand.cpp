#include "generators/macrotemplate_expand.h"

#include "core/errors.h"
#include "core/language.h"
#include "core/nctext.h"
#include "generators/macrobrackets.h"

#include <QLocale>
#include <array>
#include <optional>
#include <cmath>
#include <limits>

namespace lumrik {

namespace {

// A safety net for ReplaceText: no template needs more replacements of one tag.
constexpr int kMaxReplacements = 1000000;

// Whether a replacement can form a new occurrence together with the text
// around it: part of it begins or ends `find`, or `find` holds it whole. An
// empty replacement joins the texts on both sides, which may form one.
bool canFormNew(const QString &find, const QString &replacement, Qt::CaseSensitivity cs)
{
    if (replacement.isEmpty() || find.contains(replacement, cs))
        return true;
    const qsizetype n = std::min(find.size(), replacement.size());
    for (qsizetype k = 1; k <= n; ++k) {
        if (QStringView(replacement).right(k).compare(QStringView(find).left(k), cs) == 0)
            return true;
        if (QStringView(replacement).left(k).compare(QStringView(find).right(k), cs) == 0)
            return true;
    }
    return false;
}

// "<1>" to "<16>", made once.
const QString &fieldTag(int n)
{
    static const std::array<QString, kMacroFields + 1> tags = [] {
        std::array<QString, kMacroFields + 1> t;
        for (int i = 1; i <= kMacroFields; ++i)
            t[size_t(i)] = u'<' + QString::number(i) + u'>';
        return t;
    }();
    return tags[size_t(n)];
}

// The field number of a placeholder "<1>" to "<16>" at `pos` (its length in
// `length`), or 0.
int placeholderAt(QStringView text, qsizetype pos, qsizetype &length)
{
    if (pos + 2 >= text.size() || text[pos] != u'<' || text[pos + 1] < u'1' || text[pos + 1] > u'9')
        return 0;
    int n = text[pos + 1].unicode() - '0';
    qsizetype e = pos + 2;
    if (e < text.size() && text[e].isDigit() && text[e].unicode() < 128) {
        n = n * 10 + (text[e].unicode() - '0');
        ++e;
    }
    if (n > kMacroFields || e >= text.size() || text[e] != u'>')
        return 0;
    length = e + 1 - pos;
    return n;
}

// The first placeholder in a text, as written ("" when there is none).
QString firstPlaceholder(QStringView text)
{
    for (qsizetype p = text.indexOf(u'<'); p >= 0; p = text.indexOf(u'<', p + 1)) {
        qsizetype len = 0;
        if (placeholderAt(text, p, len))
            return text.mid(p, len).toString();
    }
    return {};
}
// The constant a field's value has in a formula: "CALCA" to "CALCP".
const QString &calcName(int n)
{
    static const std::array<QString, kMacroFields + 1> names = [] {
        std::array<QString, kMacroFields + 1> t;
        for (int i = 1; i <= kMacroFields; ++i)
            t[size_t(i)] = QStringLiteral("CALC") + QChar(u'A' + (i - 1));
        return t;
    }();
    return names[size_t(n)];
}

// A count as a Swedish reader reads it: "1 048 576".
QString groupedNumber(qint64 n)
{
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u' ');
    return digits;
}

// A whole number as CInt reads it: halves to even, 16-bit range.
std::optional<int> readInt16(const QString &text)
{
    const auto v = readUserNumber(text);
    if (!v)
        return std::nullopt;
    const double r = std::nearbyint(*v); // the default rounding mode: halves to even
    if (r < -32768 || r > 32767)
        return std::nullopt;
    return int(r);
}

class Expander {
public:
    Expander(MacroFieldValues &fields, clsExpressionParser &parser, LinePasses passes)
        : field_(fields), parser_(parser), passes_(passes)
    {
    }

    MacroExpansion run(const QStringList &lines, const QDateTime &now);

private:
    // Why the expansion stops.
    enum class Why { Template, Calculation, ResultTooLarge, LineTooHard };
    struct Stop {
        const char *kind;
    };
    [[noreturn]] void stop(const char *kind, Why why = Why::Template)
    {
        why_ = why;
        throw Stop{kind};
    }

    // Every placeholder of the text replaced by its field's text in one pass
    // from left to right: what a field puts in is not searched again. A field
    // text that holds a placeholder itself is told in the notice; a result
    // beyond kMaxMacroChars stops the expansion.
    QString pasteFields(QStringView text);

    // A formula's value; the first error of a formula ends the expansion
    // with the evaluator's description and the line.
    double evaluate(QString &expression);
    // A field's text read as a number (kept until the field changes).
    std::optional<double> fieldNumber(int n);

    void lineDirectives(QString &line);
    // The SET directive with this text (between "[" and "]").
    void setDirective(const QString &text);
    // Whether the condition with this text keeps the rest of the line.
    bool conditionKeeps(const QString &text);
    // The text a formula bracket gives way to.
    QString formulaValue(const QString &text);

    // The directive and formula passes over one line: through the index of
    // its brackets when they do not nest, else on the text itself.
    void linePasses(QString &line);
    bool directives(FlatBrackets &b); // false: the line was cut at a condition
    void formulas(FlatBrackets &b);
    bool directivesOnText(QString &line);
    void formulasOnText(QString &line);
    // Work on the text of a line whose brackets nest: each pass reads the
    // whole line. Beyond the budget the template is refused.
    void charge(qint64 chars);

    void finish(QString &out, const QDateTime &now);

    MacroFieldValues &field_;
    clsExpressionParser &parser_;
    const LinePasses passes_;
    int lineNo_ = 0;
    int blockNumber_ = 10;
    int blockStep_ = 10;
    int decimals_ = 0;
    bool negate_ = false; // the kind of the last condition: NF
    QString notice_;
    Why why_ = Why::Template;
    QString calcError_;
    std::array<std::optional<std::optional<double>>, kMacroFields + 1> fieldNumbers_;
    qint64 work_ = 0;
    qint64 budget_ = -1; // for lines whose brackets nest; -1: none
    quint32 calcDefined_ = ~0u; // the field constants that may be defined (bit n: CALC of field n)
};

QString Expander::pasteFields(QStringView text)
{
    // The size first, so that nothing too large is ever built.
    qsizetype size = 0, len = 0;
    for (qsizetype p = 0; p < text.size(); ++p) {
        const int n = text[p] == u'<' ? placeholderAt(text, p, len) : 0;
        if (n) {
            size += field_[n].size();
            p += len - 1;
        } else {
            ++size;
        }
    }
    if (size > kMaxMacroChars)
        stop("formel", Why::ResultTooLarge);
    QString out;
    out.reserve(size);
    qsizetype from = 0;
    for (qsizetype p = text.indexOf(u'<'); p >= 0; p = text.indexOf(u'<', p)) {
        const int n = placeholderAt(text, p, len);
        if (!n) {
            ++p;
            continue;
        }
        out += text.mid(from, p - from);
        out += field_[n];
        if (notice_.isEmpty()) {
            const QString inner = firstPlaceholder(field_[n]);
            if (!inner.isEmpty())
                notice_ = QStringLiteral("Fält %1 innehåller %2. Text som ett fält fyller i ersätts inte igen.")
                              .arg(n)
                              .arg(inner);
        }
        p += len;
        from = p;
    }
    out += text.mid(from);
    return out;
}

MacroExpansion Expander::run(const QStringList &lines, const QDateTime &now)
{
    MacroExpansion r;
    qint64 chars = 0;
    for (const QString &l : lines)
        chars += l.size() + 2;
    if (passes_ == LinePasses::Indexed)
        budget_ = kNestedWorkPerChar * chars + kNestedWorkBase;
    bool inBody = false, calc = true, skip = false;
    QString out;
    try {
        for (const QString &original : lines) {
            QString line = original;
            ++lineNo_;
            if (inBody) {
                if (line.contains(QLatin1String("<CALC>"))) {
                    calc = true;
                    skip = true;
                } else if (!calc) {
                    // copied as it stands
                } else if (line.contains(QLatin1String("<NOCALC>"))) {
                    calc = false;
                    skip = true;
                } else {
                    lineDirectives(line);
                    linePasses(line);
                }
                if (!skip && !trimSpaces(line).isEmpty())
                    out += line + QStringLiteral("\r\n");
            }
            if (line.startsWith(QLatin1String("//"))) {
                inBody = true;
                calc = !line.startsWith(QLatin1String("////"));
            }
            skip = false;
        }
        finish(out, now);
    } catch (const Stop &s) {
        r.ok = false;
        r.line = lineNo_;
        r.work = work_;
        switch (why_) {
        case Why::Calculation:
            r.calculation = true;
            r.message = QStringLiteral("Räknefel: %1 (Rad: %2)").arg(calcError_).arg(lineNo_);
            break;
        case Why::ResultTooLarge:
            r.message =
                QStringLiteral("Resultatet blir för stort (över %1 tecken). (Rad: %2)").arg(kMaxMacroChars).arg(lineNo_);
            break;
        case Why::LineTooHard:
            r.message = QStringLiteral("Mallen är för stor för att expanderas på en gång: rad %1 har hakparenteser "
                                       "inuti hakparenteser och för många formler för att räknas ut. (Rad: %1)")
                            .arg(lineNo_);
            break;
        case Why::Template:
            r.message = QStringLiteral("Fel i %1. (Rad: %2)").arg(QLatin1String(s.kind)).arg(lineNo_);
            break;
        }
        return r;
    }
    r.output = out;
    r.notice = notice_;
    r.work = work_;
    return r;
}

double Expander::evaluate(QString &expression)
{
    work_ += expression.size();
    const ExprOutcome r = parser_.Evaluate(expression);
    if (!r.ok) {
        calcError_ = r.description;
        stop("formel", Why::Calculation);
    }
    return r.value;
}

std::optional<double> Expander::fieldNumber(int n)
{
    auto &known = fieldNumbers_[size_t(n)];
    if (!known) {
        work_ += field_[n].size();
        known = readUserNumber(field_[n]);
    }
    return *known;
}

void Expander::lineDirectives(QString &line)
{
    work_ += line.size();
    for (int which = 0; which < 2; ++which) {
        const QString tag = which == 0 ? QStringLiteral("<BNRSTART=") : QStringLiteral("<BNRINC=");
        const qsizetype p = line.indexOf(tag);
        if (p < 0)
            continue;
        const qsizetype q = line.indexOf(u'>', p);
        if (q < 0)
            stop("formel");
        const auto v = readInt16(line.mid(p + tag.size(), q - p - tag.size()));
        if (!v)
            stop("formel");
        (which == 0 ? blockNumber_ : blockStep_) = *v;
        line.remove(line.mid(p, q - p + 1));
    }
    if (!line.contains(QLatin1String("<DECIMALER=")))
        return;
    for (int d = 0; d <= 10; ++d) {
        const QString tag = QStringLiteral("<DECIMALER=%1>").arg(d);
        if (line.contains(tag)) {
            line.remove(tag);
            decimals_ = d;
        }
    }
}

void Expander::setDirective(const QString &text)
{
    // The name and formula start after "SET" and one more character.
    const QString inner = text.size() > 4 ? text.mid(4) : QString();
    const qsizetype eq = inner.indexOf(u'=');
    if (eq < 0 || inner.contains(u'<') != inner.contains(u'>'))
        stop("SET-definition");
    const QString name = constantName(inner.left(eq));
    QString formula = inner.mid(eq + 1);
    if (inner.contains(u'<'))
        formula = pasteFields(formula);
    double value = evaluate(formula);
    value = QString::number(value, 'g', 15).toDouble();
    try {
        if (parser_.ConstExists(name))
            parser_.RemoveConstant(name);
        parser_.AddConstant(name, value);
    } catch (const RkError &) {
        stop("SET-definition");
    }
    for (int n = 1; n <= kMacroFields; ++n)
        if (name == calcName(n))
            calcDefined_ |= 1u << n; // a field's constant by another way
}

bool Expander::conditionKeeps(const QString &text)
{
    if (text.startsWith(QLatin1String("IF")))
        negate_ = false;
    else if (text.startsWith(QLatin1String("NF")))
        negate_ = true;
    // The condition starts after "IF" or "NF" and one more character.
    const QString cond = text.size() > 3 ? text.mid(3) : QString();
    qsizetype opPos = -1;
    QChar op;
    for (QChar c : {u'=', u'>', u'<', u'!'}) {
        opPos = cond.indexOf(c);
        if (opPos >= 0) {
            op = c;
            break;
        }
    }
    if (opPos < 0)
        stop("IF-sats");
    QString left = cond.left(opPos);
    const QString right = cond.mid(opPos + 1);
    double lv;
    if (const auto n = readUserNumber(left)) {
        // A number on the left names a field.
        if (*n != std::floor(*n) || *n < 0 || *n > kMacroFields)
            stop("IF-sats");
        const int f = int(*n);
        lv = evaluate(field_[f]); // an empty field becomes "0"
        fieldNumbers_[size_t(f)].reset();
    } else {
        lv = evaluate(left);
    }
    const auto rv = readUserNumber(right);
    if (!rv)
        stop("IF-sats");
    bool holds = false;
    if (op == u'=')
        holds = lv == *rv;
    else if (op == u'>')
        holds = lv > *rv;
    else if (op == u'<')
        holds = lv < *rv;
    else
        holds = lv != *rv;
    return holds != negate_;
}

QString Expander::formulaValue(const QString &text)
{
    QString formula = text;
    const bool whole = formula.startsWith(u'~');
    if (whole)
        formula.remove(0, 1);
    const bool fields = formula.contains(u'<');
    for (int n = 1; n <= kMacroFields; ++n) {
        // Every field constant goes before each formula; only those that
        // may be there are looked for.
        const QString &name = calcName(n);
        if (calcDefined_ & (1u << n)) {
            if (parser_.ConstExists(name))
                parser_.RemoveConstant(name);
            calcDefined_ &= ~(1u << n);
        }
        if (!fields)
            continue;
        const QString &tag = fieldTag(n);
        if (formula.contains(tag)) {
            const auto v = fieldNumber(n);
            if (!v)
                stop("formel");
            parser_.AddConstant(name, *v);
            calcDefined_ |= 1u << n;
            formula.replace(tag, name);
        }
    }
    const double value = evaluate(formula);
    return formatGeneralNumber(value, whole ? 0 : decimals_);
}

void Expander::linePasses(QString &line)
{
    if (passes_ == LinePasses::Indexed) {
        if (std::optional<FlatBrackets> b = FlatBrackets::of(line)) {
            const bool keep = directives(*b);
            line = b->text();
            work_ += b->work();
            if (!keep || !line.contains(u'['))
                return;
            // A line with a formula has its commas made points, all of it.
            line.replace(u',', u'.');
            std::optional<FlatBrackets> f = FlatBrackets::of(line); // commas do not nest
            formulas(*f);
            line = f->text();
            work_ += f->work();
            return;
        }
    }
    if (directivesOnText(line))
        formulasOnText(line);
}

bool Expander::directives(FlatBrackets &b)
{
    for (;;) {
        bool didSet = false;
        if (b.countSet() > 0) {
            // The directive runs from the line's first "[" to its first "]".
            QStringView text;
            if (!b.first(text))
                stop("SET-definition");
            setDirective(text.toString());
            b.removeAll(text);
            didSet = true;
        }
        if (b.countCondition() == 0) {
            if (didSet)
                continue;
            return true;
        }
        QStringView text;
        if (!b.first(text))
            stop("IF-sats");
        if (conditionKeeps(text.toString())) {
            b.removeAll(text);
            continue;
        }
        b.cutAtFirst();
        return false;
    }
}

void Expander::formulas(FlatBrackets &b)
{
    while (b.count() > 0) {
        QStringView text;
        if (!b.first(text))
            stop("formel");
        b.replaceAll(text, formulaValue(text.toString()));
    }
}

void Expander::charge(qint64 chars)
{
    work_ += chars;
    if (budget_ >= 0 && work_ > budget_)
        stop("formel", Why::LineTooHard);
}

bool Expander::directivesOnText(QString &line)
{
    for (;;) {
        charge(line.size());
        bool didSet = false;
        if (line.contains(QLatin1String("[SET"))) {
            const qsizetype open = line.indexOf(u'[');
            const qsizetype close = line.indexOf(u']');
            if (close < 0 || close < open)
                stop("SET-definition");
            const QString directive = line.mid(open, close - open + 1);
            setDirective(directive.mid(1, directive.size() - 2));
            line.remove(directive);
            didSet = true;
        }
        if (!line.contains(QLatin1String("[IF")) && !line.contains(QLatin1String("[NF"))) {
            if (didSet)
                continue;
            return true;
        }
        const qsizetype open = line.indexOf(u'[');
        const qsizetype close = line.indexOf(u']');
        if (close < 0 || close < open)
            stop("IF-sats");
        const QString condition = line.mid(open, close - open + 1);
        if (conditionKeeps(condition.mid(1, condition.size() - 2))) {
            line.remove(condition);
            continue;
        }
        line.truncate(open);
        return false;
    }
}

void Expander::formulasOnText(QString &line)
{
    while (line.contains(u'[')) {
        charge(line.size());
        const qsizetype open = line.indexOf(u'[');
        const qsizetype close = line.indexOf(u']');
        if (close < 0 || close < open)
            stop("formel");
        const QString text = line.mid(open + 1, close - open - 1);
        line.replace(u',', u'.');
        const QString result = formulaValue(text);
        // With a "," in the formula the line has changed already; the next
        // round reads the changed text and replaces it.
        line.replace(u'[' + text + u']', result);
    }
}

void Expander::finish(QString &out, const QDateTime &now)
{
    const QDate date = now.date();
    out = ReplaceText(out, QStringLiteral("<DATUM>"), macroDateText(date));
    out = ReplaceText(out, QStringLiteral("<TID>"), macroTimeText(now.time()));
    out = ReplaceText(out, QStringLiteral("<ÅR>"), QString::number(date.year()));
    out = ReplaceText(out, QStringLiteral("<MÅNAD>"), QString::number(date.month()));
    out = ReplaceText(out, QStringLiteral("<DAG>"), QString::number(date.day()));

    // Block numbers, in the order of the tags. A number never forms a new tag,
    // so one pass from left to right does it.
    const QString tag = QStringLiteral("<BNR>");
    if (out.contains(tag)) {
        QString numbered;
        qsizetype from = 0;
        for (;;) {
            const qsizetype p = out.indexOf(tag, from);
            if (p < 0)
                break;
            if (blockNumber_ < -32768 || blockNumber_ > 32767)
                stop("formel");
            numbered += QStringView(out).mid(from, p - from);
            numbered += QString::number(blockNumber_);
            blockNumber_ += blockStep_;
            from = p + tag.size();
        }
        numbered += QStringView(out).mid(from);
        out = numbered;
    }
    out = pasteFields(out);
}

}

MacroExpansion RkExpandMacro(const QStringList &lines, MacroFieldValues &fields, clsExpressionParser &parser,
                             const QDateTime &now, LinePasses passes)
{
    // Too big to expand at once: refused before anything is worked out.
    qint64 chars = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        chars += lines[i].size() + 2;
        if (i >= kMaxMacroLines || chars > kMaxMacroTemplateChars) {
            MacroExpansion r;
            r.ok = false;
            r.line = int(i + 1);
            r.message = QStringLiteral("Mallen är för stor för att expanderas på en gång: högst %1 rader och %2 "
                                       "tecken går, och rad %3 går över gränsen. Dela upp den i flera mallar.")
                            .arg(groupedNumber(kMaxMacroLines), groupedNumber(kMaxMacroTemplateChars))
                            .arg(i + 1);
            return r;
        }
    }
    fields[0].clear();
    Expander e(fields, parser, passes);
    return e.run(lines, now);
}

clsExpressionParser &macroExpressionParser()
{
    static clsExpressionParser parser;
    return parser;
}

QString ReplaceText(const QString &text, const QString &find, const QString &replacement, int start, int count,
                    int compare)
{
    if (find.isEmpty() || count == 0)
        return text;
    const Qt::CaseSensitivity cs = compare == 0 ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype first = std::max(0, start - 1);
    QString out = text;
    int done = 0;
    if (replacement.contains(find, cs) || !canFormNew(find, replacement, cs)) {
        // One pass over the original text: either nothing new can form, or
        // the search would never end.
        QString built = text.left(first);
        qsizetype from = first;
        while (count < 0 || done < count) {
            const qsizetype p = text.indexOf(find, from, cs);
            if (p < 0)
                break;
            built += QStringView(text).mid(from, p - from);
            built += replacement;
            from = p + find.size();
            ++done;
        }
        built += QStringView(text).mid(from);
        return built;
    }
    // Nothing before an occurrence just replaced can match unless it reaches
    // into the replacement, so the search goes on from just before it; that
    // is the same as searching again from `start`.
    qsizetype from = first;
    while ((count < 0 || done < count) && done < kMaxReplacements) {
        const qsizetype p = out.indexOf(find, from, cs);
        if (p < 0)
            break;
        out.replace(p, find.size(), replacement);
        from = std::max(first, p - find.size() + 1);
        ++done;
    }
    return out;
}

QString macroDateText(const QDate &date)
{
    return RkShortDate(date);
}

QString macroTimeText(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

}
