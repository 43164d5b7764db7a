#pragma once
// The brackets of one macro template line, as the expansion's passes over a
// line see them (macrotemplate_expand.cpp).
//
// Each pass takes the line's first "[" up to its first "]", and what it does
// with that bracket (a SET removed, a condition that holds removed, a formula
// replaced by its value) it does to every copy of the bracket in the line at
// once. Done on the text itself, each pass would read the whole line again:
// a line of n brackets would cost n times its length. Here the line is read
// once, its brackets are indexed by their text, and each pass touches only
// the brackets it changes, so the work grows in step with the line.
//
// That holds for a line whose brackets do not nest, the only kind a template
// is written with: every "[" is closed by the next "]" before another "["
// comes. A "]" that closes nothing and a "[" left open at the end may stand
// too. On such a line no pass can join two pieces of text into a new
// bracket, and the copies of a bracket are exactly the brackets with the
// same text.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumrik {

class FlatBrackets {
public:
    // Nothing when a "[" stands inside another bracket.
    static std::optional<FlatBrackets> of(const QString &line);

    // Brackets still in the line, the one left open at its end included.
    int count() const { return live_; }
    // Those whose text begins with "SET"; with "IF" or "NF".
    int countSet() const { return liveSet_; }
    int countCondition() const { return liveCondition_; }

    // The text of the line's first bracket (without "[" and "]"); false when
    // the line's first "]" stands before it or none stands after it.
    bool first(QStringView &text) const;
    // Every bracket with this text (closed ones only) leaves the line, or
    // gives way to `value`.
    void removeAll(QStringView text);
    void replaceAll(QStringView text, const QString &value);
    // The line ends before its first bracket.
    void cutAtFirst();

    // The line as it now stands.
    QString text() const;

    // Characters looked at so far: the line once, each bracket's text once
    // per change of it, the line once more for text().
    qint64 work() const { return work_; }

private:
    enum class State { Live, Removed, Replaced, Cut };
    struct Bracket {
        qsizetype open = 0;
        qsizetype close = -1; // -1: left open at the end of the line
        State state = State::Live;
        int value = -1;       // into values_ when replaced
        bool set = false;     // text begins with "SET"
        bool condition = false; // with "IF" or "NF"
        int nextSame = -1;    // the next bracket with the same text
    };
    // The brackets of one text: the first and the last of their chain.
    struct Chain {
        int first = -1;
        int last = -1;
    };
    explicit FlatBrackets(const QString &line) : line_(line) {}
    void drop(Bracket &b, State to);
    int frontIndex() const;
    QStringView textOf(const Bracket &b) const;
    static std::u16string_view key(QStringView text) { return {text.utf16(), size_t(text.size())}; }

    QString line_;
    std::vector<Bracket> brackets_;
    qsizetype firstStray_ = -1; // the first "]" that closes nothing
    std::unordered_map<std::u16string_view, Chain> byText_;
    QStringList values_;
    mutable int front_ = 0;
    int live_ = 0, liveSet_ = 0, liveCondition_ = 0;
    mutable qint64 work_ = 0;
};

}
