// Sending: a 1,000,000-line program prepared and written through the send
// engine to a port without a line-rate limit (the fake port).
#include "core/currentmachine.h"
#include "core/globals.h"
#include "fakeserialport.h"
#include "dnc/frmtxd2cnc.h"
#include "dnc/machineconfig.h"
#include "dnc/txdprogram.h"
#include "dnc/txdsend.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace lumrik;

namespace {

// Shared fixture built once: temporary data and tmp folders, the BENCH machine with its
// communication settings, and the source program O1000.NC. The folders last as long as the static
// in env().
struct Env {
    QTemporaryDir data, tmp;
    QString source;
    qint64 bytes = 0;
    Env()
    {
        gsDataPath = data.path();
        gsTmpPath = tmp.path();
        // The machine is chosen first because the settings below are written to the file that
        // currentMachine().file() names after this call.
        currentMachine().use("BENCH", data.path() + "/BENCH.cfg");
        QFile cfg(currentMachine().file());
        cfg.open(QIODevice::WriteOnly);
        cfg.write("[Communication]\r\nProtokoll=RTS/CTS\r\nCode=ISO\r\nEobCode=CR LF\r\nDelayBeforeClose=-1\r\n"
                  "TxdFilter=\r\nDoNotSend=/\r\nBufSize=256\r\n");
        cfg.close();
        // A milling program: blocks, comments, a comment line now and then.
        QByteArray text;
        // About 32 bytes a line: block 500000 is "N500000 G01 X0.25 Y-12.5 F300\r\n", 31 bytes.
        text.reserve(32 * 1000000);
        for (int i = 1; i <= 1000000; ++i) {
            if (i % 100 == 0)
                text += "'(verktyg " + QByteArray::number(i / 100) + ")\r\n";
            else
                text += "N" + QByteArray::number(i) + " G01 X" + QByteArray::number(i % 500) + ".25 Y-12.5 F300\r\n";
        }
        // The source size is both the bytes counted for each iteration and the basis of the size
        // reserved in the port.
        bytes = text.size();
        source = data.path() + "/O1000.NC";
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }
};

Env &env()
{
    // Made on the first call, which comes before the timed loop, so writing the program is never
    // timed.
    static Env e;
    return e;
}

void run(benchmark::State &state, bool prepare)
{
    Env &e = env();
    TxdSettings settings;
    readTxdSettings(MachineConfig::active(), settings);
    // Without preparing, the source becomes the hand-off file once, and each iteration sends it as
    // it is.
    if (!prepare)
        QFile::copy(e.source, tmpFile(kTxdTmp));
    for (auto _ : state) {
        if (prepare) {
            QList<TxdSource> programs;
            readProgramsForSend({e.source}, programs);
            const QByteArray text = txdHandOffText(programs, settings.options.binary);
            QFile f(tmpFile(kTxdTmp));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(text);
        }
        // A new port each iteration starts empty, and the reserve keeps its buffer from growing
        // while the text goes out.
        FakeSerialPort port;
        port.recordWrites = false;
        port.written.reserve(e.bytes + 4096);
        TxdSender sender(&port);
        if (sender.send(tmpFile(kTxdTmp), settings) != TxdSender::Result::Done)
            state.SkipWithError("send failed");
        benchmark::DoNotOptimize(port.written.size());
    }
    // Counted against the source size, not the prepared text, so three iterations count three
    // times the source bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * e.bytes);
    state.counters["lines"] = 1000000;
}

void BM_SendOneMillionLines(benchmark::State &state) { run(state, false); }
void BM_PrepareAndSendOneMillionLines(benchmark::State &state) { run(state, true); }

}

BENCHMARK(BM_SendOneMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PrepareAndSendOneMillionLines)->Unit(benchmark::kMillisecond)->Iterations(3);
