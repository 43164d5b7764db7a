// Macro template expansion: its time against the template's size. Each
// benchmark doubles the template from one run to the next, so that a time
// that doubles with it reads as work in step with the size.
#include "core/msgbox.h"
#include "generators/expressionparser.h"
#include "generators/macrotemplate_expand.h"

#include <QApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

using namespace lumrik;

namespace {

// Every box answered at once, so that a run never waits for a click.
struct Answers {
    Answers() { setMsgBoxHook([](const MsgBoxCall &) { return int(MbOk); }); }
    ~Answers() { setMsgBoxHook({}); }
};

MacroFieldValues fields()
{
    MacroFieldValues f;
    f[1] = QStringLiteral("20");
    f[2] = QStringLiteral("2,5");
    return f;
}

void expand(benchmark::State &state, const QStringList &lines)
{
    Answers answers;
    qint64 chars = 0;
    for (const QString &l : lines)
        chars += l.size() + 2;
    for (auto _ : state) {
        clsExpressionParser parser;
        MacroFieldValues f = fields();
        const MacroExpansion r = RkExpandMacro(lines, f, parser);
        benchmark::DoNotOptimize(r.output.data());
        if (!r.ok && !state.error_occurred() && !r.message.startsWith(u"Räknefel"))
            state.SkipWithError(r.message.toStdString().c_str());
    }
    state.counters["chars"] = double(chars);
    state.SetBytesProcessed(state.iterations() * chars);
}

// One line of N different formulas "[0][1][2]...": 80,000 of them make a
// line of 549 KB.
void BM_FormulasOnOneLine(benchmark::State &state)
{
    QString line;
    for (int i = 0; i < state.range(0); ++i)
        line += u'[' + QString::number(i) + u']';
    expand(state, {QStringLiteral("//"), line});
}

// N lines of the kind a template holds: fields, a named value, a condition,
// block numbers.
void BM_TemplateLines(benchmark::State &state)
{
    QStringList lines{QStringLiteral("D >= Diameter [20]"), QStringLiteral("S >= Steg [2,5]"), QStringLiteral("//"),
                      QStringLiteral("<BNRSTART=1><BNRINC=1>")};
    for (int i = 0; i < state.range(0); ++i) {
        lines << QStringLiteral("[SET R%1=<1>/2+%1]").arg(i % 50);
        lines << QStringLiteral("[IF 1=20]N<BNR> G1 X[R%1*2] Y[<2>*%1] F[~<1>*10]").arg(i % 50);
    }
    expand(state, lines);
}

// N lines, each naming a value that does not exist: the expansion ends at
// the first of them.
void BM_UnknownNames(benchmark::State &state)
{
    QStringList lines{QStringLiteral("//")};
    for (int i = 0; i < state.range(0); ++i)
        lines << QStringLiteral("G1 X[OKAND%1]").arg(i);
    expand(state, lines);
}

}

BENCHMARK(BM_FormulasOnOneLine)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TemplateLines)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnknownNames)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
