/*
 * Evaluates arithmetic expressions by recursive descent. ParseNumExp handles + and -, ParseTerm
 * handles * and /, ParseValue handles one leading sign and parenthesised groups, and ParseAtom
 * handles numbers, named constants and the one-argument functions SIN, COS and ABS. Every level
 * reads the parser's shared source_ and pos_. Errors are thrown as ParseFailure, and each level
 * adds its name to the failure's source on the way out. Evaluate turns a failure into an
 * ExprOutcome, and ParseExpression also shows it in a message box. Constants are kept under
 * upper-case keys, seeded with PI and changed through AddConstant and RemoveConstant.
 */
#include "generators/expressionparser.h"

#include "core/errors.h"
#include "core/msgbox.h"
#include "core/nctext.h"

#include <charconv>
#include <cmath>
#include <string>

namespace lumrik {

namespace {

// An error on its way out of the parsing levels.
struct ParseFailure {
    // The error code, its text, and the chain of levels the failure passed through.
    long number;
    QString description;
    QString source;
};

// Operator codes: the index in the operator table.
enum Op { kNoOp = 0, kPlus = 1, kMinus = 2, kTimes = 3, kDivide = 4, kOpen = 5, kClose = 6 };
// Indexed by Op. Slot 0 is never compared, because GetOperator starts its search at kPlus.
const QChar kOperators[] = {QChar(), u'+', u'-', u'*', u'/', u'(', u')'};

// sin and cos take degrees; the factor is the classic 15-digit pi over 180.
constexpr double kDegToRad = 0.017453292519943278;

// Upper case of the letters a..z only: names hold nothing else, and no other
// character may turn into one of them.
QString asciiUpper(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

// Records a parsing level in the error's source: the level where the error
// arose first, then every level it passes, outermost first.
void SetErrSource(ParseFailure &f, const char *level)
{
    const QString name = QString::fromLatin1(level);
    // Example: a bad character found in ParseAtom reaches Evaluate with the source
    // "ParseExpression->ParseNumExp->ParseTerm->ParseValue->ParseAtom".
    f.source = f.source.isEmpty() ? name : name + QStringLiteral("->") + f.source;
}

}

clsExpressionParser::clsExpressionParser()
{
    // The key is stored in upper case because every lookup upper-cases the name first, so "pi" and
    // "Pi" both find it.
    constants_.insert(QStringLiteral("PI"), 3.14159265358979);
}

void clsExpressionParser::raise(long number, const QString &description) const
{
    // The source is left empty here; each level the failure passes fills it in.
    throw ParseFailure{number, description, QString()};
}

double clsExpressionParser::checked(double value) const
{
    // Any infinite or NaN result becomes an overflow; for example, 1e308 * 10 fails with "Spill"
    // instead of giving inf.
    if (!std::isfinite(value))
        raise(kExprOverflow, QStringLiteral("Spill"));
    return value;
}

ExprOutcome clsExpressionParser::Evaluate(QString &Expression)
{
    ExprOutcome out;
    // A blank expression counts as 0, and the caller's own string is rewritten to "0" through the
    // reference.
    if (trimSpaces(Expression).isEmpty())
        Expression = QStringLiteral("0");
    source_ = Expression;
    // A comma is read as a decimal point: "1,5*2" gives 3. Only source_ changes; the caller's text
    // keeps its comma.
    if (source_.contains(u','))
        source_.replace(u',', u'.');
    // The position and depth are reset on every call, so one parser can evaluate many expressions
    // in turn.
    pos_ = 0;
    depth_ = 0;
    try {
        // The inner catch adds "ParseExpression" as the outermost level before the outer catch
        // copies the failure into the outcome.
        try {
            SkipBlanks();
            const double v = ParseNumExp();
            SkipBlanks();
            // Text the levels stopped before is refused here; for example, in "2)" ParseNumExp
            // stops at the ')' and this check fails.
            if (!atEnd())
                raise(kExprSyntax, QStringLiteral("Syntax Error"));
            out.value = v;
        } catch (ParseFailure &f) {
            SetErrSource(f, "ParseExpression");
            throw;
        }
    } catch (const ParseFailure &f) {
        out.ok = false;
        out.value = 0;
        out.number = f.number;
        out.description = f.description;
        out.source = f.source;
    } catch (const std::bad_alloc &) {
        out.ok = false;
        out.value = 0;
        out.number = 7;
        out.description = QStringLiteral("Slut på minne");
    }
    out.position = LastErrorPosition();
    return out;
}

QString constantName(const QString &name)
{
    QString out = trimSpaces(name);
    for (QChar &c : out)
        c = c.toUpper();
    return out;
}

double clsExpressionParser::ParseExpression(QString &Expression, const QString &sMsg)
{
    // On failure the user is told, with sMsg given as the line, and 0 is returned, the same value
    // that a valid "0" would give.
    const ExprOutcome r = Evaluate(Expression);
    if (r.ok)
        return r.value;
    RkMsgBox(QStringLiteral("Räknefel: ") + r.description + QStringLiteral(" (Rad: ") + sMsg + u')', MbButtons::Ok,
             MbIcon::Exclamation, QStringLiteral("Fel"));
    return 0;
}

bool clsExpressionParser::ConstExists(const QString &Name) const
{
    // The name is upper-cased but not trimmed here, unlike constantValue.
    return constants_.contains(asciiUpper(Name));
}

double clsExpressionParser::constantValue(const QString &Name) const
{
    return constants_.value(asciiUpper(trimSpaces(Name)), 0.0);
}

void clsExpressionParser::AddConstant(const QString &Name, double value)
{
    const QString name = constantName(Name);
    // The checks run in order: empty, first character a letter, the rest identifier characters,
    // not already defined, and not reserved. So "2x" fails on its first character, redefining PI
    // fails as existing, and "sin" becomes "SIN" and is refused as reserved. These errors are
    // thrown as RkError, not ParseFailure.
    if (name.isEmpty())
        throw RkError(kExprBadName, QStringLiteral("Constant name cannot be null"));
    if (!IsLetter(name[0]))
        throw RkError(kExprBadName, QStringLiteral("Constant name must begin with a letter"));
    for (qsizetype i = 1; i < name.size(); ++i)
        if (!IsIdentChar(name[i]))
            throw RkError(kExprBadName, QStringLiteral("Invalid constant name"));
    if (ConstExists(name))
        throw RkError(kExprExists, QStringLiteral("The constant already exists"));
    if (IsReservedWord(name))
        throw RkError(kExprReserved, QStringLiteral("The name is a reserved word"));
    constants_.insert(name, value);
}

void clsExpressionParser::RemoveConstant(const QString &Name)
{
    const QString name = constantName(Name);
    if (!ConstExists(name))
        throw RkError(kExprNoConstant, QStringLiteral("Constant name ") + name + QStringLiteral(" does not exist"));
    constants_.remove(asciiUpper(name));
}

double clsExpressionParser::ParseNumExp()
{
    try {
        // Each parenthesis or function argument enters ParseNumExp one level deeper. A failure
        // skips the decrement below, which is harmless because Evaluate resets depth_ before every
        // run.
        if (++depth_ > kMaxNesting)
            raise(kExprTooDeep, QStringLiteral("Slut på stackutrymme"));
        double value = ParseTerm();
        for (;;) {
            if (atEnd())
                break;
            // Operators at the same level fold from the left: "1-2-3" gives (1-2)-3 = -4.
            const int op = GetOperator();
            if (op == kPlus || op == kMinus) {
                Advance();
                const double rhs = ParseTerm();
                value = checked(op == kPlus ? value + rhs : value - rhs);
            } else if (op == kOpen || op == kClose) {
                break; // the caller decides what may follow
            } else {
                raise(kExprSyntax, QStringLiteral("Syntax Error"));
            }
        }
        --depth_;
        return value;
    } catch (ParseFailure &f) {
        SetErrSource(f, "ParseNumExp");
        throw;
    }
}

double clsExpressionParser::ParseTerm()
{
    try {
        double value = ParseValue();
        for (;;) {
            if (atEnd())
                break;
            const int op = GetOperator();
            if (op == kTimes || op == kDivide) {
                Advance();
                const double rhs = ParseValue();
                // Dividing by exactly zero is its own error, checked before the overflow check;
                // for example, "1/0".
                if (op == kDivide && rhs == 0)
                    raise(kExprDivisionByZero, QStringLiteral("Division by Zero!"));
                value = checked(op == kTimes ? value * rhs : value / rhs);
            } else if (op == kPlus || op == kMinus || op == kOpen || op == kClose) {
                break;
            } else {
                raise(kExprSyntax, QStringLiteral("Syntax Error"));
            }
        }
        return value;
    } catch (ParseFailure &f) {
        SetErrSource(f, "ParseTerm");
        throw;
    }
}

double clsExpressionParser::ParseValue()
{
    try {
        // Only one sign is taken. In "--2" the second '-' reaches ParseAtom and is a syntax error.
        // The sign binds tighter than * and /, so "-2*3" reads as (-2)*3.
        double sign = 1;
        int op = GetOperator();
        if (op == kPlus || op == kMinus) {
            if (op == kMinus)
                sign = -1;
            Advance();
            op = GetOperator();
        }
        double value;
        if (op == kOpen) {
            Advance();
            value = ParseNumExp();
            if (GetOperator() != kClose)
                raise(kExprParenExpected, QStringLiteral("')' Expected"));
            Advance();
        } else {
            value = ParseAtom();
        }
        return value * sign;
    } catch (ParseFailure &f) {
        SetErrSource(f, "ParseValue");
        throw;
    }
}

double clsExpressionParser::ParseAtom()
{
    try {
        if (atEnd())
            raise(kExprSyntax, QStringLiteral("Syntax Error"));
        // An atom must begin with a digit or an ASCII letter; ".5", for example, is a syntax
        // error.
        const QChar c = source_[pos_];
        if (c >= u'0' && c <= u'9') {
            const int start = pos_;
            bool point = false;
            while (!atEnd()) {
                const QChar d = source_[pos_];
                if (d == u'.') {
                    if (point) {
                        // On a second point, as in "1.2.3", pos_ goes back to where the number
                        // began before the failure is raised.
                        pos_ = start;
                        raise(kExprSyntax, QStringLiteral("Syntax Error"));
                    }
                    point = true;
                } else if (d < u'0' || d > u'9') {
                    break;
                }
                ++pos_;
            }
            // The first character is a digit, so the string is never empty and back() is always
            // defined.
            std::string digits = source_.mid(start, pos_ - start).toStdString();
            if (digits.back() == '.')
                digits.pop_back(); // "12." reads as 12
            double value = 0;
            // With the fixed format there is no exponent. In "1e3" the number ends at the 'e', and
            // ParseTerm then refuses the 'e' as a syntax error.
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                           std::chars_format::fixed);
            // A value too small to hold, such as "0." followed by 400 zeros and then a 1, has a
            // whole part made only of zeros and reads as 0. A 1 followed by 400 digits overflows.
            if (r.ec == std::errc::result_out_of_range) {
                // Too small to hold is 0; too big is an overflow.
                const auto p = digits.find('.');
                const std::string whole = digits.substr(0, p);
                if (whole.find_first_not_of('0') != std::string::npos)
                    raise(kExprOverflow, QStringLiteral("Spill"));
                value = 0;
            }
            // Blanks after the number are skipped so that the next GetOperator sees the operator
            // itself.
            SkipBlanks();
            return value;
        }
        if (IsLetter(c)) {
            const int start = pos_;
            while (!atEnd() && IsIdentChar(source_[pos_]))
                ++pos_;
            const QString name = source_.mid(start, pos_ - start);
            SkipBlanks();
            // A name followed by '(' is always a function call, even when it is a constant:
            // "PI(2)" fails with the no-function error.
            if (GetOperator() == kOpen) {
                Advance();
                const double argument = ParseNumExp();
                if (GetOperator() != kClose)
                    raise(kExprParenExpected, QStringLiteral("')' Expected"));
                Advance();
                return CallBuiltinFunction(name, argument);
            }
            // The lookup ignores case through asciiUpper, while the error message shows the name
            // as it was typed.
            const auto found = constants_.constFind(asciiUpper(name));
            if (found == constants_.cend())
                raise(kExprNoConstant, QStringLiteral("Constant name ") + name + QStringLiteral(" does not exist"));
            return *found;
        }
        raise(kExprSyntax, QStringLiteral("Syntax Error"));
    } catch (ParseFailure &f) {
        SetErrSource(f, "ParseAtom");
        throw;
    }
}

int clsExpressionParser::GetOperator() const
{
    if (atEnd())
        return kNoOp;
    const QChar c = source_[pos_];
    for (int i = kPlus; i <= kClose; ++i)
        if (c == kOperators[i])
            return i;
    return kNoOp;
}

void clsExpressionParser::Advance()
{
    pos_ += opLen_;
    SkipBlanks();
}

bool clsExpressionParser::IsReservedWord(const QString &name)
{
    const QString n = asciiUpper(trimSpaces(name));
    // The reserved words are exactly the names CallBuiltinFunction knows.
    return n == QLatin1String("SIN") || n == QLatin1String("COS") || n == QLatin1String("ABS");
}

double clsExpressionParser::CallBuiltinFunction(const QString &name, double argument)
{
    try {
        const QString n = asciiUpper(trimSpaces(name));
        // SIN and COS take degrees: SIN(90) is 1, and COS(60) is about 0.5.
        if (n == QLatin1String("SIN"))
            return std::sin(argument * kDegToRad);
        if (n == QLatin1String("COS"))
            return std::cos(argument * kDegToRad);
        if (n == QLatin1String("ABS"))
            return std::fabs(argument);
        raise(kExprNoFunction, QStringLiteral("Function ") + name + QStringLiteral(" Does not exist"));
    } catch (ParseFailure &f) {
        SetErrSource(f, "CallBuiltinFunction");
        throw;
    }
}

void clsExpressionParser::SkipBlanks()
{
    // Only space and tab count as blanks; any other white space ends the expression as a syntax
    // error.
    while (!atEnd() && (source_[pos_] == u' ' || source_[pos_] == u'\t'))
        ++pos_;
}

bool clsExpressionParser::IsLetter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool clsExpressionParser::IsIdentChar(QChar c)
{
    return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'_';
}

}
