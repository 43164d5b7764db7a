// Whole sends on the fake port: every protocol with its modem-line and DC-code
// handling, framing, binary mode, line errors; and the send window with the
// commands that open it.
#include "fakeserialport.h"
#include "dnc/frmtxd2cnc.h"
#include "mainwindow/sendcommand.h"
#include "dnc/txdcheck.h"
#include "dnc/txdprogram.h"
#include "dnc/txdsend.h"
#include "txdwait.h"

#include "core/globals.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"
#include "testsupport/sessionscope.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lumrik;
using lumrik::test::MsgBoxRecorder;
using lumrik::test::TempEnv;

namespace {
// Text-mode sends leave out the comment line "'(kommentar)". The expected 33 written bytes are
// this program's 47 minus that 14-byte line, while sentCount still counts all 47.
const QByteArray kProgram = "%\r\n'(kommentar)\r\nO1000\r\nN10 G0 X1\r\nN20 M30\r\n%\r\n";

// Wires one sender to one fake port, with settings read from a freshly written machine file. port
// is declared before sender, so it is built first and destroyed last around the TxdSender that
// holds its address.
struct SendRig {
    TempEnv env;
    FakeSerialPort port;
    TxdSender sender{&port};
    // The constructor fills this in. A test may change a field, such as delayBeforeClose, before
    // it calls send().
    TxdSettings settings;

    // Writes the machine file (Communication section lines) and the hand-off file.
    explicit SendRig(const QByteArray &communication, const QByteArray &program = kProgram)
    {
        // Every machine file starts with DelayBeforeClose=-1 ahead of the test's own lines. The
        // close-delay test sets the field to 0 afterwards to get the two-second wait.
        currentMachine().use("MILL1",
                             env.write("MILL1.cfg", "[Communication]\r\nDelayBeforeClose=-1\r\n" + communication));
        // send() reads the program from this hand-off file, not from the rig itself.
        lumrik::test::writeFile(tmpFile(kTxdTmp), program);
        // An unreadable Communication section is recorded as a failure here, but the rig is still
        // built and the test goes on.
        EXPECT_EQ(readTxdSettings(MachineConfig::active(), settings), TxdSettingsStatus::Ok);
    }
    // This can be called more than once on the same rig, and the line-error counts then carry over
    // from one call to the next.
    TxdSender::Result send() { return sender.send(tmpFile(kTxdTmp), settings); }
};
}

TEST(TxdSend, RtsCtsWaitsForCtsThenSendsLeaderProgramAndTrailer)
{
    // The leader "(00*3)" gives three NUL bytes and the trailer 14 gives one 0x14 byte. Send30Null
    // puts 30 NULs on each side of everything, as the expected bytes below show.
    SendRig r("Protokoll=RTS/CTS\r\nLeaderChr=(00*3)\r\nTrailerChr=14\r\nSend30Null=1\r\n");
    // With CTS low the sender has to wait. The timer raises CTS after 60 ms, and it only fires if
    // send() keeps the event loop running while it waits.
    r.port.setCts(false);
    QStringList panel3;
    // Only panel 3 is kept. Its first text is the waiting notice and its last is the
    // characters-per-second rate.
    r.sender.onStatus = [&](int panel, const QString &t) {
        if (panel == 3)
            panel3 << t;
    };
    QTimer::singleShot(60, [&] { r.port.setCts(true); });
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    const QByteArray nul30(30, '\0');
    // The expected bytes are 30 NULs, the three-NUL leader, the program without its comment line,
    // the 0x14 trailer, and 30 NULs again.
    EXPECT_EQ(r.port.written, nul30 + QByteArray(3, '\0') + "%\r\nO1000\r\nN10 G0 X1\r\nN20 M30\r\n%\r\n" + "\x14" + nul30);
    // The machine file gives no port settings, so the open string shows the defaults: COM1 at 2400
    // baud, even parity, seven data bits, one stop bit, handshake 2.
    EXPECT_EQ(r.port.openedWith, QStringList({"COM1 2400,E,7,1 hs=2"}));
    EXPECT_EQ(r.port.handshakeLog.mid(0, 2), QList<int>({2, 2}));
    // The port is closed again once the send is done.
    EXPECT_FALSE(r.port.PortOpen());
    EXPECT_EQ(r.sender.sentCount, kProgram.size());
    ASSERT_GE(panel3.size(), 2);
    EXPECT_EQ(panel3.first(), "Väntar CNC...");
    EXPECT_TRUE(panel3.last().startsWith(" Chr's/sec : "));
}

TEST(TxdSend, NoHandshakeIgnoresCts)
{
    // EobCode=LF ends every line with LF alone, and each of the other keys replaces its default in
    // the open string.
    SendRig r("Protokoll=INGEN\r\nEobCode=LF\r\nComPort=4\r\nBaudRate=19200\r\nParity=INGEN\r\nDataBits=8\r\n");
    // CTS is low, yet with no handshake the send runs through at once.
    r.port.setCts(false);
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    EXPECT_EQ(r.port.written, "%\nO1000\nN10 G0 X1\nN20 M30\n%\n");
    EXPECT_EQ(r.port.openedWith, QStringList({"COM4 19200,N,8,1 hs=0"}));
}

TEST(TxdSend, DcCodesWaitForDc1AnywhereInAChunkThenUseXonXoff)
{
    SendRig r("Protokoll=DC-KODER\r\n");
    QTimer::singleShot(30, [&] { r.port.receive("\x13"); });           // no DC1 yet
    QTimer::singleShot(80, [&] { r.port.receive("ab\x11" "c"); });     // DC1 as third byte
    // The send may begin only with the 80 ms chunk. The 70 ms bound sits above the DC3's 30 ms, so
    // starting on the DC3 would fail the check. A sender that looked only at each chunk's first
    // byte would never see this DC1.
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    EXPECT_GE(clock.elapsed(), 70);
    EXPECT_EQ(r.port.written, "%\r\nO1000\r\nN10 G0 X1\r\nN20 M30\r\n%\r\n");
    // Opened with RTS/CTS, waited with RTS/CTS, sent with RTS/CTS and XON/XOFF.
    EXPECT_EQ(r.port.handshakeLog.mid(0, 4), QList<int>({2, 2, 2, 3}));
}

TEST(TxdSend, DcCodesWithCtsLowAfterDc1WaitForTheNextDc1)
{
    SendRig r("Protokoll=DC-KODER\r\n");
    // With CTS low, the DC1 at 30 ms does not start the send. CTS rises at 80 ms, and only the DC1
    // at 130 ms starts it, which the 120 ms bound checks.
    r.port.setCts(false);
    QTimer::singleShot(30, [&] { r.port.receive("\x11"); });
    QTimer::singleShot(80, [&] { r.port.setCts(true); });
    QTimer::singleShot(130, [&] { r.port.receive("\x11"); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    EXPECT_GE(clock.elapsed(), 120);
    // 33 bytes is the 47-byte program less its comment line.
    EXPECT_EQ(r.port.written.size(), 33);
}

TEST(TxdSend, Osp5000SwitchesToXonXoffAndRaisesRtsAfterDc1)
{
    SendRig r("Protokoll=OSP5000\r\nCode=ISO\r\n");
    r.port.setCts(false);  // not looked at
    QTimer::singleShot(30, [&] { r.port.receive("\x11"); });
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    EXPECT_EQ(r.port.written.size(), 33);
    // The first three entries match the DC-code protocol's open and wait, but the fourth is 1
    // where DC-KODER's is 3. RTS is logged low first, then high.
    EXPECT_EQ(r.port.handshakeLog.mid(0, 4), QList<int>({2, 2, 2, 1}));
    EXPECT_EQ(r.port.rtsLog, QList<bool>({false, true}));
}

TEST(TxdSend, KearneyEndsWithEotDc4BeforeTheTrailerEvenAfterSendTo)
{
    // SendTo=M30 ends the program at M30. The rest of that line, its line end and the N30 line all
    // stay behind. Then 0x04 and 0x14 go out, and the "(25*2)" trailer comes last, shown as "%%".
    SendRig r("Protokoll=KEARNEY\r\nSendTo=M30\r\nTrailerChr=(25*2)\r\n",
              "N10 G0\r\nN20 M30 (SLUT)\r\nN30 G0\r\n");
    QTimer::singleShot(20, [&] { r.port.receive("\x11"); });
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    EXPECT_EQ(r.port.written, "N10 G0\r\nN20 M30\x04\x14%%");
}

TEST(TxdSend, EiaTranslatesProgramButNotLeaderTrailerOrNuls)
{
    // The leader 0D and trailer 0A reach the port as a raw CR and LF around the translated
    // program, and the "'x" comment line is left out.
    SendRig r("Protokoll=INGEN\r\nCode=EIA\r\nLeaderChr=0D\r\nTrailerChr=0A\r\n", "G01 X10.5\r\n'x\r\n");
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    EXPECT_EQ(r.port.written, "\r" + QByteArray::fromHex("672001103701206b150080") + "\n");
}

TEST(TxdSend, BinaryModeSendsTheWholeFileInSlicesOfFour)
{
    // A file that starts like a comment line is still sent whole.
    const QByteArray data("'ab\r\ncd\x00\xff", 10);
    // In binary mode the comment-like first line, the NUL and the 0xFF all go out, and
    // TxdFilter=20 changes none of them.
    SendRig r(QByteArray("Protokoll=INGEN\r\nCode=") + "BIN\xC4R" + "\r\nTxdFilter=20\r\n", data);
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    EXPECT_EQ(r.port.written, data);
    QList<int> sizes;
    for (const QByteArray &w : r.port.writes)
        sizes << int(w.size());
    // The ten bytes arrive in writes of 4 and 4, then the remaining 2.
    EXPECT_EQ(sizes, QList<int>({4, 4, 2}));
}

TEST(TxdSend, EmptyFileIsReportedAndNothingIsSent)
{
    MsgBoxRecorder boxes;
    // For an empty program, send() returns Empty after a message box, and the port is never
    // opened.
    SendRig r("Protokoll=INGEN\r\n", QByteArray());
    EXPECT_EQ(r.send(), TxdSender::Result::Empty);
    EXPECT_TRUE(boxes.saw("Det finns inget att sända till CNC !!!"));
    EXPECT_TRUE(r.port.written.isEmpty());
    EXPECT_FALSE(r.port.PortOpen());
}

TEST(TxdSend, PortThatCannotOpenIsReported)
{
    MsgBoxRecorder boxes;
    SendRig r("Protokoll=INGEN\r\n");
    // The port refuses to open with this number and text. The box shows the text, and its title
    // joins the number with the text in parentheses.
    r.port.failOpenNumber = 8002;
    r.port.failOpenText = "Porten finns inte";
    EXPECT_EQ(r.send(), TxdSender::Result::PortFailed);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Porten finns inte");
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Överföringsfel # 8002(Porten finns inte)"));
}

TEST(TxdSend, LineErrorsAreCountedRetryGoesOnCancelStops)
{
    MsgBoxRecorder boxes;
    SendRig r("Protokoll=RTS/CTS\r\n");
    // CTS stays low so that the sender is still waiting when the framing error arrives at 20 ms.
    // The Retry answer lets the wait go on until CTS rises at 60 ms.
    r.port.setCts(false);
    boxes.answer(MbRetry);
    QTimer::singleShot(20, [&] { r.port.injectLineError(comEventFrame); });
    QTimer::singleShot(60, [&] { r.port.setCts(true); });
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    ASSERT_EQ(boxes.calls().size(), 1u);
    // The box gives each kind of line error its own row: here one framing error and zero for the
    // rest.
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("Överföringsfel har påträffats!\r\n\r\nBREAK  \t0\r\nOVER   \t0\r\n"
                                                     "FRAMING\t1\r\nPARITY \t0\r\nDCB    \t0\r\nOTHER  \t0\r\n"));
    EXPECT_EQ(boxes.calls()[0].title, "Kommunikationsfel !");
    EXPECT_EQ(boxes.calls()[0].buttons, MbButtons::RetryCancel);

    // Counts run on from one send to the next; Cancel ends the send.
    boxes.answer(MbCancel);
    // CTS is lowered again so the second send is still waiting when the parity error arrives at 20
    // ms.
    r.port.setCts(false);
    QTimer::singleShot(20, [&] { r.port.injectLineError(comEventRxParity); });
    EXPECT_EQ(r.send(), TxdSender::Result::Stopped);
    EXPECT_TRUE(r.sender.cancelledByErrorBox);
    // The framing count from the first send is still 1, beside the new parity count.
    EXPECT_TRUE(boxes.calls()[1].text.contains("FRAMING\t1\r\nPARITY \t1"));
    // The port is closed even when the send was stopped from the error box.
    EXPECT_FALSE(r.port.PortOpen());
}

TEST(TxdSend, AbortWhileWaitingForTheMachineClosesThePort)
{
    SendRig r("Protokoll=DC-KODER\r\n");
    // No DC1 ever arrives, so the wait ends only when the event loop sets the abort flag.
    QTimer::singleShot(30, [&] { r.sender.bAbort = true; });
    EXPECT_EQ(r.send(), TxdSender::Result::Stopped);
    EXPECT_TRUE(r.port.written.isEmpty());
    EXPECT_FALSE(r.port.PortOpen());
}

TEST(TxdSend, CloseDelayOfZeroWaitsTwoSeconds)
{
    SendRig r("Protokoll=INGEN\r\n");
    // This overrides the -1 from the rig's machine file. The 1950 ms bound leaves 50 ms of slack
    // under two seconds.
    r.settings.delayBeforeClose = 0;
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    EXPECT_GE(clock.elapsed(), 1950);
}

// ---------------------------------------------------------------------------
// The window

namespace {
// While a WindowRig lives, FakeSerialPort is installed, and the tests rely on this when they cast
// a window's Comm1 to it. The destructor uninstalls it. machine() writes its files into the
// temporary environment with the same DelayBeforeClose=-1 first line that SendRig uses.
struct WindowRig {
    TempEnv env;
    MsgBoxRecorder boxes;
    WindowRig() { FakeSerialPort::install(); }
    ~WindowRig() { FakeSerialPort::uninstall(); }
    void machine(const QString &name, const QByteArray &communication)
    {
        env.write(name + ".cfg", "[Communication]\r\nDelayBeforeClose=-1\r\n" + communication);
    }
};
}

TEST(TxdWindow, OneMachineSendsAtOnceAndTheHandOffFileIsDeleted)
{
    WindowRig w;
    // The only machine file is named "mill1", yet afterwards the current machine is "MILL1".
    w.machine("mill1", "Protokoll=INGEN\r\n");
    lumrik::test::writeFile(tmpFile(kTxdTmp), "N10\r\nN20\r\n");
    frmTxd2Cnc win(test::testSession());
    for (const char *name : {"Label1", "cmbTxdCfgFiler", "btnTxd2Cnc", "btnTxd2CncAbort", "txtTxd2Cnc",
                             "ccrpProgressBar", "StatusBar1", "Frame1", "FileTxdCfg", "Comm1"})
        EXPECT_TRUE(win.findChild<QObject *>(QString::fromLatin1(name)) || win.Comm1->objectName() == name) << name;
    EXPECT_EQ(win.windowTitle(), QStringLiteral("Sänd Till CNC"));
    auto *port = static_cast<FakeSerialPort *>(win.Comm1);
    win.show();
    // With only one machine, the window sends as soon as it is active, then hides itself and
    // removes the hand-off file.
    lumrik::test::activateAndWait(win);
    EXPECT_EQ(port->written, "N10\r\nN20\r\n");
    EXPECT_EQ(currentMachine().name(), "MILL1");
    EXPECT_FALSE(win.isVisible());
    EXPECT_FALSE(QFile::exists(tmpFile(kTxdTmp)));
    // The log shows the sent lines with LF line ends only.
    EXPECT_EQ(win.txtTxd2Cnc->toPlainText(), "N10\nN20\n");
    // The progress bar ends at its maximum.
    EXPECT_EQ(win.ccrpProgressBar->value(), win.ccrpProgressBar->maximum());
    EXPECT_TRUE(w.boxes.calls().empty());
}

TEST(TxdWindow, DisplayOffKeepsTheLogEmpty)
{
    WindowRig w;
    // With DisplayTxData=0 the program still goes out, but the log stays empty.
    w.machine("MILL1", "Protokoll=INGEN\r\nDisplayTxData=0\r\n");
    lumrik::test::writeFile(tmpFile(kTxdTmp), "N10\r\n");
    frmTxd2Cnc win(test::testSession());
    win.show();
    lumrik::test::activateAndWait(win);
    EXPECT_EQ(static_cast<FakeSerialPort *>(win.Comm1)->written, "N10\r\n");
    EXPECT_TRUE(win.txtTxd2Cnc->toPlainText().isEmpty());
}

TEST(TxdWindow, UnknownProtocolEndsTheSendNotTheProgram)
{
    WindowRig w;
    // "V24" is not a protocol the window accepts. It reports this, never opens the port, and stays
    // open with the send button enabled, so only the abort click closes it and deletes the
    // hand-off file.
    w.machine("MILL1", "Protokoll=V24\r\n");
    lumrik::test::writeFile(tmpFile(kTxdTmp), "N10\r\n");
    frmTxd2Cnc win(test::testSession());
    win.show();
    lumrik::test::activateAndWait(win);
    EXPECT_TRUE(w.boxes.saw("Stop i SelectProtokoll !!!"));
    EXPECT_EQ(static_cast<FakeSerialPort *>(win.Comm1)->opens, 0);
    EXPECT_TRUE(win.isVisible());
    EXPECT_TRUE(win.btnTxd2Cnc->isEnabled());
    win.btnTxd2CncAbort_Click();
    EXPECT_FALSE(win.isVisible());
    EXPECT_FALSE(QFile::exists(tmpFile(kTxdTmp)));
}

TEST(TxdWindow, MalformedLeaderIsRefusedBeforeThePortOpens)
{
    WindowRig w;
    // The leader "0D;0A" is refused before the port opens, and the box names both the key and its
    // value.
    w.machine("MILL1", "Protokoll=INGEN\r\nLeaderChr=0D;0A\r\n");
    lumrik::test::writeFile(tmpFile(kTxdTmp), "N10\r\n");
    frmTxd2Cnc win(test::testSession());
    win.show();
    lumrik::test::activateAndWait(win);
    ASSERT_EQ(w.boxes.calls().size(), 1u);
    EXPECT_TRUE(w.boxes.calls()[0].text.contains("LeaderChr"));
    EXPECT_TRUE(w.boxes.calls()[0].text.contains("0D;0A"));
    EXPECT_EQ(static_cast<FakeSerialPort *>(win.Comm1)->opens, 0);
    win.close();
}

TEST(TxdWindow, NoMachineFileIsReportedAndTheWindowCloses)
{
    WindowRig w;
    // No machine file is written at all, so the window reports this and closes.
    lumrik::test::writeFile(tmpFile(kTxdTmp), "N10\r\n");
    frmTxd2Cnc win(test::testSession());
    win.show();
    lumrik::test::activateAndWait(win);
    EXPECT_TRUE(w.boxes.saw("Inga CNC inställningar är skapade !"));
    EXPECT_FALSE(win.isVisible());
}

TEST(TxdWindow, SeveralMachinesWaitForAChoiceAndLoopSendRepeatsUntilAbort)
{
    WindowRig w;
    w.machine("LATHE", "Protokoll=INGEN\r\nLoopSend=1\r\n");
    w.machine("MILL1", "Protokoll=INGEN\r\n");
    // This clears the current machine, so the window has to wait for a choice between the two
    // files.
    test::useMachineName(QString());
    lumrik::test::writeFile(tmpFile(kTxdTmp), "N10\r\n");
    frmTxd2Cnc win(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win.Comm1);
    win.show();
    lumrik::test::activateAndWait(win);
    EXPECT_EQ(win.cmbTxdCfgFiler->count(), 2);
    EXPECT_EQ(port->opens, 0);
    EXPECT_FALSE(win.btnTxd2Cnc->isEnabled());
    // Index 0 selects LATHE, and its LoopSend=1 makes the send repeat until the abort.
    win.cmbTxdCfgFiler->setCurrentIndex(0);
    win.cmbTxdCfgFiler_Click();
    EXPECT_EQ(currentMachine().name(), "LATHE");
    EXPECT_TRUE(win.btnTxd2Cnc->isEnabled());
    // The abort click on the third open's output ends the loop, so the first two sessions each
    // carry the whole program.
    port->onOutput = [&](FakeSerialPort &p, const QByteArray &) {
        if (p.opens == 3)
            win.btnTxd2CncAbort_Click();
    };
    lumrik::test::clickSendAndWait(win);
    EXPECT_EQ(port->opens, 3);
    // sessions keeps the bytes of each open apart.
    EXPECT_EQ(port->sessions.mid(0, 2), QList<QByteArray>({"N10\r\n", "N10\r\n"}));
    EXPECT_FALSE(port->PortOpen());
    EXPECT_FALSE(win.isVisible());
}

TEST(TxdWindow, TheHandOffIsTheLinesEndedByCrLfOrTheBytesAsTheyAre)
{
    TempEnv env;
    const QString a = env.write("A.NC", "N1\nN2\n");   // LF-only lines are lines as well
    const QString b = env.write("B.NC", "N3\r\nN4");   // last line without a line end
    const QString c = env.write("C.NC", "");
    const QString d = env.write("D.NC", "N5\rN6\r\n");
    const QString e = env.write("E.NC", "\xEF\xBB\xBFN7\r\nN8\nN9");   // a mark, mixed line ends
    QList<TxdSource> programs;
    // In text mode, txdHandOffText ends every line with CR LF, whether it ended in LF, CR, CR LF
    // or nothing. It skips the empty file and drops E's leading three bytes.
    ASSERT_TRUE(readProgramsForSend({a, b, c, d, e}, programs));
    EXPECT_EQ(txdHandOffText(programs, false), "N1\r\nN2\r\nN3\r\nN4\r\nN5\r\nN6\r\nN7\r\nN8\r\nN9\r\n");
    // "BINÄR": the files' bytes one after the other, the mark included.
    EXPECT_EQ(txdHandOffText(programs, true), "N1\nN2\nN3\r\nN4N5\rN6\r\n\xEF\xBB\xBFN7\r\nN8\nN9");
    QString failed;
    // A missing file makes the read fail. Its path comes back through failed, and the list is
    // emptied even though it held five programs before.
    EXPECT_FALSE(readProgramsForSend({a, env.path("missing.nc")}, programs, &failed));
    EXPECT_EQ(failed, env.path("missing.nc"));
    EXPECT_TRUE(programs.isEmpty());
}

TEST(TxdWindow, SendOfSeveralFilesGoesOutAsOneTransfer)
{
    WindowRig w;
    w.machine("MILL1", "Protokoll=INGEN\r\n");
    const QString a = w.env.write("O1000.NC", "N1\r\n");
    const QString b = w.env.write("O2000.NC", "N2\r\n");
    // As the title changes show, sendFilesToCnc sends through this window. written is cleared
    // first so that only this test's bytes are compared.
    frmTxd2Cnc *win = txd2CncWindow(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win->Comm1);
    port->written.clear();
    // Two files go out as one transfer and return 2. The title counts the programs, while a single
    // file's title names the file.
    EXPECT_EQ(sendFilesToCnc(test::testSession(), {a, b}), 2);
    EXPECT_EQ(win->windowTitle(), "2 nc program att sända");
    EXPECT_EQ(port->written, "N1\r\nN2\r\n");
    port->written.clear();
    EXPECT_EQ(sendFilesToCnc(test::testSession(), {a}), 1);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Sänder [O1000.NC]"));
    EXPECT_EQ(port->written, "N1\r\n");
    EXPECT_FALSE(QFile::exists(tmpFile(kTxdTmp)));

    // When one of two files is missing, nothing is sent and the call returns 0.
    EXPECT_EQ(sendFilesToCnc(test::testSession(), {a, w.env.path("gone.nc")}), 0);
    EXPECT_TRUE(w.boxes.saw("Ingenting har sänts."));
}

// A program saved with LF line ends goes out block by block with the machine's
// own end of block, as it does from its document window.
TEST(TxdWindow, LfOnlyProgramsFromTheFileSelectorGoOutWithTheMachinesEndOfBlock)
{
    WindowRig w;
    // Each sent line ends with LF CR CR, and the comment line is dropped. SendTo=M30 ends the
    // transfer inside the second file, after "M30" and before its line end, so N30 stays behind.
    w.machine("MILL1", "Protokoll=INGEN\r\nEobCode=LF CR CR\r\nSendTo=M30\r\n");
    const QString a = w.env.write("O1000.NC", "%\nO1000\nN10 G0 X1\n'(kommentar)\n");
    const QString b = w.env.write("O2000.NC", "N20 M30\nN30 G0\n");
    frmTxd2Cnc *win = txd2CncWindow(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win->Comm1);
    port->written.clear();
    EXPECT_EQ(sendFilesToCnc(test::testSession(), {a, b}), 2);
    EXPECT_EQ(port->written, "%\n\r\rO1000\n\r\rN10 G0 X1\n\r\rN20 M30");
}

// A hand-off file cut short by a full disk must not go out as the program.
TEST(TxdWindow, AHandOffFileCutShortSendsNothing)
{
    WindowRig w;
    w.machine("MILL1", "Protokoll=INGEN\r\n");
    const QString a = w.env.write("O1000.NC", QByteArray(5000, 'N'));
    frmTxd2Cnc *win = txd2CncWindow(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win->Comm1);
    port->written.clear();
    int sent;
    {
        // While the limit lives, written files are cut at 1000 bytes, so the 5000-byte hand-off
        // comes out short. If the limit cannot be set, the test stops at the next line.
        const lumrik::test::FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.active());
        sent = sendFilesToCnc(test::testSession(), {a});
    }
    // The short hand-off is caught: nothing is sent, a box is shown and the hand-off file is gone.
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(w.boxes.saw("Ingenting har sänts."));
    EXPECT_TRUE(port->written.isEmpty());
    EXPECT_FALSE(QFile::exists(tmpFile(kTxdTmp)));
}

// A document shown as a hex dump holds the dump, not the program: it is
// never sent.
TEST(TxdWindow, AHexViewIsNotSent)
{
    WindowRig w;
    w.machine("MILL1", "Protokoll=INGEN\r\n");
    frmTxd2Cnc *win = txd2CncWindow(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win->Comm1);
    port->written.clear();
    // The open count is taken before the send so that the check below proves no new open happened.
    const int opens = port->opens;
    frmDocument doc;
    doc.txtText->setTextAll("25 0D 0A 4E 31 30\r\n");
    doc.bHexView = true;
    sendActiveDocument(test::testSession(), &doc);
    EXPECT_EQ(port->opens, opens);
    EXPECT_TRUE(port->written.isEmpty());
    ASSERT_EQ(w.boxes.calls().size(), 1u);
    EXPECT_TRUE(w.boxes.calls()[0].text.contains(QStringLiteral("visas som hexkod")));
}

TEST(TxdWindow, SendingTheActiveDocumentKeepsItsChangedFlagAndLineEnds)
{
    WindowRig w;
    w.machine("MILL1", "Protokoll=INGEN\r\n");
    frmTxd2Cnc *win = txd2CncWindow(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win->Comm1);
    port->written.clear();
    frmDocument doc;
    doc.setWindowTitle("/nc/O1000.NC");
    // Text type 2 with LF line ends goes out as CR LF. The document's text, type and dirty flag
    // are all left as they were.
    doc.txtText->setTextType(2);
    doc.txtText->setTextAll("N10 G0\nN20 M30\n");
    doc.txtText->setIsDirty(true);
    sendActiveDocument(test::testSession(), &doc);
    EXPECT_EQ(win->windowTitle(), QStringLiteral("SÄND [ /nc/O1000.NC ]"));
    EXPECT_EQ(port->written, "N10 G0\r\nN20 M30\r\n");
    EXPECT_TRUE(doc.txtText->IsDirty());
    EXPECT_EQ(doc.txtText->TextType(), 2);
    EXPECT_EQ(doc.txtText->TextAll(), "N10 G0\nN20 M30\n");

    doc.txtText->setIsDirty(false);
    // When the flag is cleared beforehand, the send does not set it.
    sendActiveDocument(test::testSession(), &doc);
    EXPECT_FALSE(doc.txtText->IsDirty());
    sendActiveDocument(test::testSession(), nullptr);  // nothing happens
}

// The document's encoding decides how "DoNotSend" is spelt in the program,
// not a new judgement of the bytes handed off: a Windows-1252 program that
// shows «Ã…» sends that line although its bytes read as «Å» in UTF-8; the
// same bytes sent as a file afterwards are judged by themselves.
TEST(TxdWindow, TheActiveDocumentIsSentInItsOwnEncoding)
{
    WindowRig w;
    // DataBits=8 lets bytes above ASCII go out without a question, so only DoNotSend decides which
    // of these lines are left out.
    w.machine("MILL1", "Protokoll=INGEN\r\nDataBits=8\r\nDoNotSend=\xC5\r\n");
    frmTxd2Cnc *win = txd2CncWindow(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win->Comm1);
    frmDocument doc;
    doc.setWindowTitle("/nc/O1000.NC");
    // Loaded as Windows-1252 (the «Å» of line 1 is no UTF-8); its first line
    // removed, the rest is valid UTF-8 and the program still Windows-1252.
    doc.txtText->FileLoad(w.env.write("O1000.NC", "(\xC5)\r\n\xC3\x85 N10\r\n\xC5 N20\r\nN30\r\n"));
    doc.txtText->setTextIndex(1);
    // Ctrl+Home, Shift+Down and Delete remove the first line. The checks after each edit confirm
    // the exact text before the send.
    QTest::keyClick(doc.txtText->focusProxy(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(doc.txtText->focusProxy(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(doc.txtText->focusProxy(), Qt::Key_Delete);
    ASSERT_EQ(doc.txtText->TextAll(), QByteArray("\xC3\x85 N10\r\n\xC5 N20\r\nN30\r\n"));
    doc.txtText->setTextIndex(2);
    // Down, then Shift+Down and Delete, removes the middle line and leaves the two lines that are
    // sent below.
    QTest::keyClick(doc.txtText->focusProxy(), Qt::Key_Down);
    QTest::keyClick(doc.txtText->focusProxy(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(doc.txtText->focusProxy(), Qt::Key_Delete);
    ASSERT_EQ(doc.txtText->TextAll(), QByteArray("\xC3\x85 N10\r\nN30\r\n"));
    ASSERT_EQ(doc.txtText->document().encoding(), TextEncoding::Windows1252);

    port->written.clear();
    sendActiveDocument(test::testSession(), &doc);
    // The document send keeps both lines, byte for byte.
    EXPECT_EQ(port->written, QByteArray("\xC3\x85 N10\r\nN30\r\n"));

    // A file of the same bytes is UTF-8: its «Å» line is not sent.
    const QString file = w.env.write("O2000.NC", "\xC3\x85 N10\r\nN30\r\n");
    port->written.clear();
    ASSERT_EQ(sendFilesToCnc(test::testSession(), {file}), 1);
    // Sent as a file, the same bytes lose their first line.
    EXPECT_EQ(port->written, QByteArray("N30\r\n"));
    doc.txtText->setIsDirty(false);
}

// The send reads the window's program: its bytes as they are now, whichever
// view of it changed them, with CR LF line ends and without the byte-order
// mark, which stays the program's.
TEST(TxdWindow, TheActiveDocumentsProgramIsSentWithoutItsMark)
{
    WindowRig w;
    w.machine("MILL1", "Protokoll=INGEN\r\nDataBits=8\r\n");
    frmTxd2Cnc *win = txd2CncWindow(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win->Comm1);
    frmDocument doc;
    doc.setWindowTitle("/nc/O1000.NC");
    // The file has a UTF-8 byte-order mark and LF line ends.
    doc.txtText->FileLoad(w.env.write("O1000.NC", "\xEF\xBB\xBF(FR\xC3\x85N)\nN10 G1\n"));
    ASSERT_TRUE(doc.program()->hasByteOrderMark());
    // A second Editor on the same program types "M30", and the document's send below still carries
    // that change.
    Editor other(doc.program());
    other.setCaret(1, 3);
    QTest::keyClicks(other.focusProxy(), "M30");
    ASSERT_TRUE(doc.program()->isModified());
    port->written.clear();
    sendActiveDocument(test::testSession(), &doc);
    // The sent bytes have no mark, and every line ends with CR LF, including the new last line
    // that has no line end in the program's bytes.
    EXPECT_EQ(port->written, QByteArray("(FR\xC3\x85N)\r\nN10 G1\r\nM30\r\n"));
    EXPECT_TRUE(doc.program()->isModified());
    // The mark and the LF line ends stay in the program, which is still marked modified.
    EXPECT_EQ(doc.program()->fileBytes(), QByteArray("\xEF\xBB\xBF(FR\xC3\x85N)\nN10 G1\nM30"));
    doc.program()->setModified(false);
}

// What one send showed in the status bar is not told of the next: a machine
// whose character delay was set to 0 in between sends in blocks, and the
// window says nothing of a delay.
TEST(TxdWindow, ALaterShowingKeepsNoStatusOfTheLastSend)
{
    WindowRig w;
    w.machine("MILL1", "Protokoll=INGEN\r\nChrDelayInMs=20\r\n");
    const QString a = w.env.write("O1000.NC", "N1\r\n");
    frmTxd2Cnc *win = txd2CncWindow(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win->Comm1);
    port->written.clear();
    ASSERT_EQ(sendFilesToCnc(test::testSession(), {a}), 1);
    EXPECT_EQ(port->written, "N1\r\n");
    // The first send shows the 20 ms delay in panel 2.
    EXPECT_EQ(win->panelText(2), QStringLiteral("ChrDelay = 20 ms"));

    // Rewriting the machine file sets the delay to 0 before the next send.
    w.machine("MILL1", "Protokoll=INGEN\r\nChrDelayInMs=0\r\n");
    QStringList seenAtStart;
    // This records panels 1 to 3 at the first byte out, before anything the send does at its end
    // can change them.
    port->onOutput = [&](FakeSerialPort &, const QByteArray &) {
        if (seenAtStart.isEmpty())
            seenAtStart << win->panelText(1) << win->panelText(2) << win->panelText(3);
    };
    port->written.clear();
    ASSERT_EQ(sendFilesToCnc(test::testSession(), {a}), 1);
    // The callback is cleared before the checks, so the port keeps no callback that refers to
    // seenAtStart after the test returns.
    port->onOutput = {};
    EXPECT_EQ(port->written, "N1\r\n");
    ASSERT_EQ(seenAtStart.size(), 3);
    EXPECT_EQ(seenAtStart[1], QString()) << seenAtStart[1].toStdString();
    EXPECT_TRUE(win->panelText(2).isEmpty()) << win->panelText(2).toStdString();
    // Panel 2 is empty both at the start and at the end, while panel 1 holds this send's own port
    // settings.
    EXPECT_FALSE(seenAtStart[0].isEmpty());   // this send's own port settings
}

// ---------------------------------------------------------------------------
// What the line cannot carry is asked about before the first byte

namespace {
// One machine: the send starts as the window is shown. The fake port of it.
FakeSerialPort *sendOnce(frmTxd2Cnc &win)
{
    // The cast relies on the fake port that WindowRig installs. The function returns after the
    // window has been activated and its one-machine send has run.
    auto *port = static_cast<FakeSerialPort *>(win.Comm1);
    win.show();
    lumrik::test::activateAndWait(win);
    return port;
}
}

TEST(TxdCarry, SevenDataBitsAskBeforeALetterAboveAsciiIsSent)
{
    // The comment line's letters above ASCII never prompt a question because that line is not
    // sent. The N20 line's letters do prompt one.
    const QByteArray program = QStringLiteral("%\r\n'(ÅÄÖ stannar här)\r\nN10 G0\r\nN20 (ÅÄÖ)\r\n%\r\n").toUtf8();
    // This is the program without its comment line, which is what goes out when the answer allows
    // it.
    const QByteArray today = QStringLiteral("%\r\nN10 G0\r\nN20 (ÅÄÖ)\r\n%\r\n").toUtf8();
    struct Case {
        const char *bits;
        int answer;          // 0: no question expected
        bool sent;
    } cases[] = {{"7", MbNo, false}, {"7", MbYes, true}, {"8", 0, true}};  // eight bits carry them
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.bits) + " " + std::to_string(c.answer));
        WindowRig w;
        w.machine("MILL1", "Protokoll=INGEN\r\nDataBits=" + QByteArray(c.bits) + "\r\n");
        lumrik::test::writeFile(tmpFile(kTxdTmp), program);
        if (c.answer)
            w.boxes.answer(c.answer);
        frmTxd2Cnc win(test::testSession());
        FakeSerialPort *port = sendOnce(win);
        // With No nothing is written, and with Yes or eight data bits, today is written.
        EXPECT_EQ(port->written, c.sent ? today : QByteArray());
        if (!c.answer) {
            EXPECT_TRUE(w.boxes.calls().empty());
            continue;
        }
        ASSERT_EQ(w.boxes.calls().size(), 1u);
        const MsgBoxCall &box = w.boxes.calls()[0];
        EXPECT_EQ(box.buttons, MbButtons::YesNo);
        EXPECT_EQ(box.defaultButton, 1);  // "Nej"
        EXPECT_TRUE(box.text.contains(QStringLiteral("7 databitar"))) << box.text.toStdString();
        // The comment line stays on the computer: the first line sent is meant.
        EXPECT_TRUE(box.text.contains(QStringLiteral("rad 4, tecknet \"Å\" (C3 85 hex):\r\nN20 (ÅÄÖ)")))
            << box.text.toStdString();
        // After No the port is never opened, the window stays visible, and panel 3 says that
        // nothing was sent.
        if (!c.sent) {
            EXPECT_EQ(port->opens, 0);
            EXPECT_TRUE(win.isVisible());
            EXPECT_EQ(win.panelText(3), QStringLiteral("Ingenting har sänts."));
        }
    }
}

TEST(TxdCarry, EiaAsksBeforeCharactersThatGoOutAsBlankTape)
{
    const QByteArray program = "%\r\nO7\r\nN10 #100=5*2\r\nM30\r\n%\r\n";
    QByteArray today;
    // today is the expected result of a Yes answer: the EIA translation of the whole program, NULs
    // included.
    ASSERT_LT(isoToEia("%\r\nO7\r\nN10 #100=5*2\r\nM30\r\n%\r\n", today), 0);
    ASSERT_EQ(today.count('\0'), 8);  // five CRs and "#", "=", "*"
    for (const int answer : {MbNo, MbYes}) {
        WindowRig w;
        w.machine("LATHE", "Protokoll=INGEN\r\nCode=EIA\r\nDataBits=8\r\n");
        lumrik::test::writeFile(tmpFile(kTxdTmp), program);
        w.boxes.answer(answer);
        frmTxd2Cnc win(test::testSession());
        FakeSerialPort *port = sendOnce(win);
        ASSERT_EQ(w.boxes.calls().size(), 1u);
        const QString text = w.boxes.calls()[0].text;
        EXPECT_TRUE(text.contains(QStringLiteral("EIA-koden"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("rad 3, tecknet \"#\" (23 hex):\r\nN10 #100=5*2")))
            << text.toStdString();
        EXPECT_EQ(port->written, answer == MbYes ? today : QByteArray());
    }
    // A program that EIA carries whole is sent as before, without a question.
    WindowRig w;
    w.machine("LATHE", "Protokoll=INGEN\r\nCode=EIA\r\n");
    // The "#" here sits in a comment line, which is not sent, so no question comes.
    lumrik::test::writeFile(tmpFile(kTxdTmp), "%\r\n'#KOMMENTAR\r\nN10 G0 X1\r\n%\r\n");
    frmTxd2Cnc win(test::testSession());
    FakeSerialPort *port = sendOnce(win);
    EXPECT_TRUE(w.boxes.calls().empty());
    EXPECT_FALSE(port->written.isEmpty());
}

// Lower-case letters, letters beyond ASCII and every other code above "Z"
// have no EIA code either: the question comes before the first byte, as for
// "#", and a program sent anyway goes out whole with them as blank tape,
// never cut off in the middle without its closing "%".
TEST(TxdCarry, EiaAsksAboutLowerCaseAndLettersBeyondAsciiBeforeTheFirstByte)
{
    const QByteArray program = QStringLiteral("%\r\nO7\r\nN10 G0 X1\r\nN20 T2\r\nN30 (byt verktyg Å)\r\nM30\r\n%\r\n").toUtf8();
    QByteArray whole;
    // blanked copies the program and sets each byte above 90 to "#". The two UTF-8 bytes of "Å"
    // each become "#". whole, its translation, is what a Yes answer must send.
    QByteArray blanked = program;
    for (char &c : blanked)
        if (static_cast<unsigned char>(c) > 90)
            c = '#';  // no EIA code: blank tape, as "#" is
    ASSERT_LT(isoToEia(blanked, whole), 0);
    for (const int answer : {MbNo, MbYes}) {
        SCOPED_TRACE(answer);
        WindowRig w;
        w.machine("LATHE", "Protokoll=INGEN\r\nCode=EIA\r\nDataBits=8\r\n");
        lumrik::test::writeFile(tmpFile(kTxdTmp), program);
        w.boxes.answer(answer);
        frmTxd2Cnc win(test::testSession());
        FakeSerialPort *port = sendOnce(win);
        ASSERT_EQ(w.boxes.calls().size(), 1u);
        const MsgBoxCall &box = w.boxes.calls()[0];
        EXPECT_EQ(box.title, txdUncarriedTitle());
        EXPECT_EQ(box.defaultButton, 1);  // "Nej"
        EXPECT_TRUE(box.text.contains(QStringLiteral("rad 5, tecknet \"b\" (62 hex):\r\nN30 (byt verktyg Å)")))
            << box.text.toStdString();
        if (answer == MbNo) {
            EXPECT_EQ(port->opens, 0);
            EXPECT_TRUE(port->written.isEmpty());
            EXPECT_EQ(win.panelText(3), QStringLiteral("Ingenting har sänts."));
            // After No the window stays open, so the abort click closes it before the next case.
            win.btnTxd2CncAbort_Click();
        } else {
            EXPECT_EQ(port->written, whole);
            EXPECT_TRUE(port->written.endsWith(QByteArray("\x0B\x00\x80", 3)));  // the closing "%"
            EXPECT_FALSE(win.isVisible());
        }
    }
}

// The sender on its own (no question asked) still never sends a line with a
// character it cannot translate.
TEST(TxdCarry, TheSenderAloneStopsBeforeALineItCannotTranslate)
{
    MsgBoxRecorder boxes;
    SendRig r("Protokoll=INGEN\r\nCode=EIA\r\n", "%\r\nN10 G0\r\nN20 G1 x5\r\n%\r\n");
    EXPECT_EQ(r.send(), TxdSender::Result::Stopped);
    QByteArray first;
    // first is the EIA translation of exactly the two lines that went out.
    ASSERT_LT(isoToEia("%\r\nN10 G0\r\n", first), 0);
    EXPECT_EQ(r.port.written, first);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.contains(QStringLiteral("Rad 3: N20 G1 x5\r\nTecknet \"x\" (78 hex)")));
}

TEST(TxdSend, CtsDroppedInTheMiddleIsShownUntilTheMachineTakesAgain)
{
    // BufSize=4 is set, and CTS falls after the first write, with most of the program still to go.
    SendRig r("Protokoll=RTS/CTS\r\nBufSize=4\r\n");
    QStringList panel3;
    bool dropped = false;
    r.port.onOutput = [&](FakeSerialPort &p, const QByteArray &) {
        if (!dropped) {
            dropped = true;
            p.setCts(false);  // the machine holds the line after the first block
        }
    };
    r.sender.onStatus = [&](int panel, const QString &t) {
        if (panel != 3)
            return;
        panel3 << t;
        // CTS is raised from a zero-delay timer, after this status call has returned.
        if (t.contains(QStringLiteral("CTS")))
            QTimer::singleShot(0, [&] { r.port.setCts(true); });
    };
    ASSERT_EQ(r.send(), TxdSender::Result::Done);
    // Despite the hold, the whole program arrives without its comment line.
    EXPECT_EQ(r.port.written, QByteArray(kProgram).replace("'(kommentar)\r\n", ""));
    // The holding notice must appear, followed by a panel-3 text without "CTS" once sending
    // resumes.
    const qsizetype held = panel3.indexOf(QStringLiteral("CNC:n håller linjen (CTS). Väntar..."));
    ASSERT_GE(held, 0) << panel3.join('|').toStdString();
    // Told free again once the line moved.
    ASSERT_GT(panel3.size(), held + 1);
    EXPECT_FALSE(panel3[held + 1].contains(QStringLiteral("CTS")));
}
