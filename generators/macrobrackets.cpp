/*
 * Builds and updates the bracket index of one template line. of() reads the line once, records
 * each bracket's position and links brackets with equal text into a chain through nextSame.
 * removeAll and replaceAll then visit only that chain and change each bracket's state; the text
 * itself is left as it is. text() rebuilds the line from the pieces between brackets.
 */
#include "generators/macrobrackets.h"

namespace lumrik {

// For "a[X]b]c[X" this gives the bracket {1,3}, a stray "]" at 5, and the bracket {7,-1}, which is
// left open. Its text is "X" up to the end of the line, but it is not chained, so removeAll("X")
// touches only the first bracket.
std::optional<FlatBrackets> FlatBrackets::of(const QString &line)
{
    FlatBrackets f(line);
    // Reading the line once counts as its length in work.
    f.work_ = line.size();
    f.brackets_.reserve(size_t(line.count(u'[')));
    qsizetype open = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'[') {
            if (open >= 0)
                return std::nullopt; // a bracket inside a bracket
            open = i;
        } else if (c == u']') {
            if (open >= 0) {
                f.brackets_.push_back({open, i});
                open = -1;
            } else if (f.firstStray_ < 0) {
                f.firstStray_ = i;
            }
        }
    }
    if (open >= 0)
        f.brackets_.push_back({open, -1});
    f.byText_.reserve(f.brackets_.size());
    for (int i = 0; i < int(f.brackets_.size()); ++i) {
        Bracket &b = f.brackets_[size_t(i)];
        const QStringView t = f.textOf(b);
        b.set = t.startsWith(u"SET");
        b.condition = t.startsWith(u"IF") || t.startsWith(u"NF");
        ++f.live_;
        f.liveSet_ += b.set;
        f.liveCondition_ += b.condition;
        // Only closed brackets are chained. The keys are views into line_, so equal texts share
        // one chain.
        if (b.close >= 0) {
            Chain &c = f.byText_[key(t)];
            if (c.first < 0)
                c.first = i;
            else
                f.brackets_[size_t(c.last)].nextSame = i;
            c.last = i;
        }
    }
    return f;
}

QStringView FlatBrackets::textOf(const Bracket &b) const
{
    const qsizetype end = b.close >= 0 ? b.close : line_.size();
    return QStringView(line_).mid(b.open + 1, end - b.open - 1);
}

int FlatBrackets::frontIndex() const
{
    // Brackets never become Live again, so front_ only moves forward and each skipped bracket is
    // passed over once in all.
    while (front_ < int(brackets_.size()) && brackets_[size_t(front_)].state != State::Live)
        ++front_;
    return front_ < int(brackets_.size()) ? front_ : -1;
}

bool FlatBrackets::first(QStringView &text) const
{
    const int i = frontIndex();
    // Each call counts one unit of work, even when there is no bracket left.
    ++work_;
    if (i < 0)
        return false;
    const Bracket &b = brackets_[size_t(i)];
    // A "]" that closes nothing stays in the line; before the first bracket
    // it is the line's first "]".
    if (b.close < 0 || (firstStray_ >= 0 && firstStray_ < b.open))
        return false;
    text = textOf(b);
    return true;
}

void FlatBrackets::drop(Bracket &b, State to)
{
    // Called only on Live brackets, so the three counters stay equal to the Live brackets of each
    // kind.
    b.state = to;
    --live_;
    liveSet_ -= b.set;
    liveCondition_ -= b.condition;
}

void FlatBrackets::removeAll(QStringView text)
{
    const auto it = byText_.find(key(text));
    if (it == byText_.end())
        return;
    for (int i = it->second.first; i >= 0; i = brackets_[size_t(i)].nextSame) {
        Bracket &b = brackets_[size_t(i)];
        work_ += text.size() + 2;
        if (b.state == State::Live)
            drop(b, State::Removed);
    }
    it->second.first = -1; // each bracket is changed once
}

void FlatBrackets::replaceAll(QStringView text, const QString &value)
{
    const auto it = byText_.find(key(text));
    if (it == byText_.end() || it->second.first < 0)
        return;
    // One stored value is shared by every bracket in the chain; each of them keeps its index.
    values_.append(value);
    for (int i = it->second.first; i >= 0; i = brackets_[size_t(i)].nextSame) {
        Bracket &b = brackets_[size_t(i)];
        work_ += text.size() + 2;
        if (b.state == State::Live) {
            drop(b, State::Replaced);
            b.value = int(values_.size()) - 1;
        }
    }
    it->second.first = -1;
}

// The brackets after the front are dropped as well, so count() becomes 0 and the expansion passes
// stop.
void FlatBrackets::cutAtFirst()
{
    const int front = frontIndex();
    if (front < 0)
        return;
    for (size_t i = size_t(front); i < brackets_.size(); ++i)
        if (brackets_[i].state == State::Live)
            drop(brackets_[i], State::Cut);
    // Everything from the first bracket on goes, whatever was done to it.
    for (size_t i = size_t(front); i < brackets_.size(); ++i)
        brackets_[i].state = State::Cut;
}

// For "a[X]b[Y]c", with X removed and Y replaced by "5", this gives "ab5c".
QString FlatBrackets::text() const
{
    QString out;
    out.reserve(line_.size());
    qsizetype from = 0;
    for (const Bracket &b : brackets_) {
        if (b.state == State::Cut) {
            out += QStringView(line_).mid(from, b.open - from);
            work_ += line_.size();
            return out;
        }
        // A bracket that is still Live stays in the output, because from does not move past it.
        if (b.state == State::Live)
            continue;
        out += QStringView(line_).mid(from, b.open - from);
        if (b.state == State::Replaced)
            out += values_[b.value];
        from = b.close + 1;
    }
    out += QStringView(line_).mid(from);
    work_ += line_.size();
    return out;
}

}
