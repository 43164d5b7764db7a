// The receive window against the fake port: settings, the overwrite question,
// line errors, aborts and the hand-over to a new document.
#include "fakeserialport.h"
#include "dnc/frmrxdfromcnc.h"
#include "mainwindow/receivecommand.h"
#include "dnc/headerlines.h"
#include "dnc/receivesettings.h"

#include "core/codepage.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/language.h"
#include "documents/frmdocument.h"
#include "testsupport/sessionscope.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lumrik;
using test::MsgBoxRecorder;

namespace {

// A program folder with machine files, a receive folder and the fake port.
struct RxdEnv {
    test::TempEnv env;
    QString recvFolder;
    RxdEnv()
    {
        // The receive folder has a trailing slash, and tests build paths as e.recvFolder + name.
        // lblCurrentPath is expected to show ' ' + recvFolder, so the slash is part of the
        // expected text.
        recvFolder = env.dataPath() + "/recv/";
        QDir().mkpath(recvFolder);
        // Fixes the untitled name and the receiving status text, so tests can compare against
        // test::wordsNow().untitled and the status panel without depending on the active language.
        test::SessionScope::words([](WordValues &w) {
            w.untitled = QStringLiteral("NAMNLÖS");
            w.receiving = QStringLiteral("Mottager data...");
        });
        // Points machine lookup at the data path, where machine() writes its .cfg files, so
        // test::useMachineName and the window's machine list find them there.
        test::changeMachineKeys([&](MachineKeys &k) { k.rootFolder = env.dataPath(); });
        // Clears the current machine and the active document's file left by an earlier test, so
        // each test starts with no machine and no file name.
        currentMachine().use(QString(), QString());
        test::activeNow().setFile(QString());
        // After this, the port the window opens is a FakeSerialPort that FakeSerialPort::last()
        // returns. The destructor uninstalls it, so no later test inherits the fake.
        FakeSerialPort::install();
    }
    ~RxdEnv() { FakeSerialPort::uninstall(); }

    // Writes MACHINE.cfg with the receive folder and the given communication keys.
    QString machine(const QString &name, const QList<QPair<QString, QString>> &comm,
                    const QString &ext = "*.*")
    {
        // Builds the file in memory first. FileExtension is the pattern whose extension the window
        // adds to a typed name; with "*.NC", O1 is tested and received as O1.NC.
        IniFile ini;
        ini.setValue("Settings", "FileExtension", ext);
        ini.setValue("CNCProgPath", "DefaultRxdCncPath", recvFolder);
        // Each pair becomes a key in the Communication section. An empty list writes no such keys,
        // which is how the defaults test gets every default.
        for (const auto &kv : comm)
            ini.setValue("Communication", kv.first, kv.second);
        // Writing the same name again replaces the earlier file, so the protocol loop can reuse
        // "P" for every case.
        const QString path = env.path(name + ".cfg");
        ini.save(path);
        return path;
    }
};

// Opens the window for `machine` and starts a reception into `name`.
void start(frmRxdFromCnc &w, const QString &machine, const QString &name)
{
    // The machine must be chosen before Form_Load, because Form_Load reads its settings. Showing
    // the window and filling in the name then prepare everything btnStartRxd_Click checks.
    test::useMachineName(machine);
    w.Form_Load();
    w.show();
    w.txtFileName->setText(name);
    // Runs the start path directly, including the overwrite question and the port opening. The
    // caller's MsgBoxRecorder supplies the answer to any box it raises.
    w.btnStartRxd_Click();
}

} // namespace

TEST(RxdSettings, ProtocolTableDefaultsAndFailures)
{
    RxdEnv e;
    // A machine with no communication keys must read successfully with defaults: 2400 baud, even
    // parity, 7 data bits, 1 stop bit, port 1, handshake 2, no delay, no start-character wait, and
    // a filter of a single NUL byte.
    const QString empty = e.machine("EMPTY", {});
    RxdSettings s;
    ASSERT_TRUE(readRxdSettings(empty, s));
    EXPECT_EQ(s.sCommSettings, "2400,E,7,1");
    EXPECT_EQ(s.lComPort, 1);
    EXPECT_EQ(s.lHandshake, 2);
    EXPECT_EQ(s.recDelayMs, 0);
    EXPECT_FALSE(s.options.waitStartChr);
    EXPECT_EQ(s.options.filter, QByteArray(1, '\0'));
    EXPECT_EQ(s.receiveFolder, e.recvFolder);

    // The four bytes that DC-KODER and OSP5000 add to the filter after the FilterChr byte.
    const QByteArray dc("\x11\x12\x13\x14", 4);
    struct Case { QString prot; int hs; bool dcFiltered; };
    // Every case sets FilterChr "25", read as hex, so the filter starts with 0x25, the '%'
    // character. INGEN gives handshake 2 and XON/XOFF gives 3, both keeping only that byte;
    // DC-KODER and OSP5000 give 1 and append dc.
    for (const Case &c : {Case{"INGEN", 2, false}, Case{"XON/XOFF", 3, false}, Case{"DC-KODER", 1, true},
                          Case{"OSP5000", 1, true}}) {
        RxdSettings t;
        ASSERT_TRUE(readRxdSettings(e.machine("P", {{"Protokoll", c.prot}, {"FilterChr", "25"}}), t));
        EXPECT_EQ(t.lHandshake, c.hs) << c.prot.toStdString();
        EXPECT_EQ(t.options.filter, c.dcFiltered ? "%" + dc : QByteArray("%")) << c.prot.toStdString();
    }

    RxdSettings k;
    // KEARNEY turns on the kearney flag and the start-character wait, and the start character
    // comes out as 0x12 even though RxdFromChr says 25. Parity UDDA becomes O, and RecDelay "1,5"
    // with a decimal comma is 1.5 s, so 1500 ms.
    ASSERT_TRUE(readRxdSettings(e.machine("K", {{"Protokoll", "KEARNEY"}, {"RxdFromChr", "25"},
                                                {"Parity", "UDDA"}, {"DataBits", "8"}, {"BaudRate", "9600"},
                                                {"RecDelay", "1,5"}}), k));
    EXPECT_TRUE(k.options.kearney);
    EXPECT_TRUE(k.options.waitStartChr);
    EXPECT_EQ(k.options.startChr, 0x12);
    EXPECT_EQ(k.sCommSettings, "9600,O,8,1");
    EXPECT_EQ(k.recDelayMs, 1500);

    // A protocol the receive side does not know keeps the earlier handshake.
    RxdSettings r;
    // Set beforehand so the check can show that readRxdSettings leaves it untouched for RTS/CTS2
    // rather than writing a default.
    r.lHandshake = 0;
    ASSERT_TRUE(readRxdSettings(e.machine("R", {{"Protokoll", "RTS/CTS2"}, {"Code", "BINÄR"}}), r));
    EXPECT_EQ(r.lHandshake, 0);
    EXPECT_TRUE(r.options.binary);

    QString why;
    RxdSettings bad;
    // Each of these reads fails: a delay that is not a number, a filter byte that does not fit in
    // a byte (0x1FF is 511), a start character that is not hex, a port given as COM1 rather than a
    // number, and a file that does not exist. Only the first checks that why names the key.
    EXPECT_FALSE(readRxdSettings(e.machine("B1", {{"RecDelay", "fem"}}), bad, &why));
    EXPECT_TRUE(why.contains("RecDelay"));
    EXPECT_FALSE(readRxdSettings(e.machine("B2", {{"FilterChr", "1FF"}}), bad, &why));
    EXPECT_FALSE(readRxdSettings(e.machine("B3", {{"RxdFromChr", "XY"}}), bad, &why));
    EXPECT_FALSE(readRxdSettings(e.machine("B4", {{"ComPort", "COM1"}}), bad, &why));
    EXPECT_FALSE(readRxdSettings(e.env.path("MISSING.cfg"), bad, &why));
}

TEST(RxdWindow, WithoutMachinesOnlyClosing)
{
    RxdEnv e;
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    w.Form_Load();
    // Form_Load must raise exactly one box, the missing-settings title checked below, because no
    // machine file exists.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Inställningar för CNC saknas !"));
    // With no machine, receiving and the machine choice are disabled and only the abort button
    // stays enabled, so closing is the only action left.
    EXPECT_FALSE(w.btnStartRxd->isEnabled());
    EXPECT_FALSE(w.cmbRxdCfgFiler->isEnabled());
    EXPECT_TRUE(w.btnRxdFromCncAbort->isEnabled());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("HÄMTA FRÅN CNC"));
    EXPECT_EQ(w.btnStartRxd->objectName(), "btnStartRxd");
}

TEST(RxdWindow, UnreadableSettingsKeepReceiveDisabled)
{
    RxdEnv e;
    // BAD has a delay that cannot be read; GOOD takes every default.
    e.machine("BAD", {{"RecDelay", "x"}});
    e.machine("GOOD", {});
    MsgBoxRecorder boxes;
    // Stands in for the main window's machine list. The window receives it through comboMaskiner
    // and is expected to copy its own choice back into it.
    QComboBox mainCombo;
    mainCombo.addItems({"BAD", "GOOD"});
    mainCombo.setCurrentText("BAD");
    test::useMachineName("BAD");
    frmRxdFromCnc w(test::testSession());
    w.comboMaskiner = &mainCombo;
    w.Form_Load();
    EXPECT_TRUE(boxes.saw(QStringLiteral("Det gick inte att läsa inställningarna !")));
    EXPECT_FALSE(w.btnStartRxd->isEnabled());
    w.btnStartRxd_Click();   // Enter in the name field does the same: nothing may start
    // No port was ever opened, so last() stays null after install.
    EXPECT_EQ(FakeSerialPort::last(), nullptr);

    // Choosing a machine that reads well enables it, and the main window follows.
    w.cmbRxdCfgFiler->setCurrentText("GOOD");
    // cmbRxdCfgFiler_Click reads the chosen machine's settings again. Because GOOD reads well, the
    // current machine and the main combo both switch to it and the receive folder is shown with a
    // leading space.
    w.cmbRxdCfgFiler_Click();
    EXPECT_TRUE(w.btnStartRxd->isEnabled());
    EXPECT_EQ(currentMachine().name(), "GOOD");
    EXPECT_EQ(mainCombo.currentText(), "GOOD");
    EXPECT_EQ(w.lblCurrentPath->text(), ' ' + e.recvFolder);
}

TEST(RxdWindow, OverwriteQuestionTestsTheNameWithExtension)
{
    RxdEnv e;
    // "*.NC" makes the window test the typed O1 as O1.NC, which the next line creates.
    e.machine("M", {{"RecDelay", "0"}}, "*.NC");
    test::writeFile(e.recvFolder + "O1.NC", "old");
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    boxes.answer(MbNo);
    start(w, "M", "O1");
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("O1.NC finns redan !\r\nSkall den skrivas över ? "));
    EXPECT_EQ(boxes.calls()[0].defaultButton, 1);   // No
    // Answering no opens no port and leaves the name field and the start button enabled for
    // another try.
    EXPECT_EQ(FakeSerialPort::last(), nullptr);
    EXPECT_TRUE(w.txtFileName->isEnabled());
    EXPECT_TRUE(w.btnStartRxd->isEnabled());

    // A name that only differs in case is that program: the question names
    // it, and it is the file the reception goes to.
    for (const QString typed : {QStringLiteral("o1.nc"), QStringLiteral("o1")}) {
        SCOPED_TRACE(typed.toStdString());
        boxes.clear();
        boxes.answer(MbYes);
        // start() reruns Form_Load and show on the same window. Each round ends with an abort, so
        // the next round starts from the ready state.
        start(w, "M", typed);
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].text, QStringLiteral("O1.NC finns redan !\r\nSkall den skrivas över ? "));
        ASSERT_NE(FakeSerialPort::last(), nullptr);
        EXPECT_TRUE(FakeSerialPort::last()->PortOpen());
        EXPECT_FALSE(w.txtFileName->isEnabled());
        w.btnRxdFromCncAbort_Click();
        // The document is named after the existing file, O1.NC, whatever case and extension were
        // typed.
        EXPECT_EQ(test::activeNow().file(), "O1.NC");
    }

    // An empty name receives untitled without a question.
    boxes.clear();
    // A name of blanks counts as no name: the field is replaced with the untitled word and no
    // overwrite question is asked.
    start(w, "M", "   ");
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(w.txtFileName->text(), test::wordsNow().untitled);
    w.btnRxdFromCncAbort_Click();
    EXPECT_EQ(test::activeNow().file(), test::wordsNow().untitled);
}

TEST(RxdWindow, ReceivesThroughTheFakePort)
{
    RxdEnv e;
    // RxdFromChr 25 makes '%' the start character. RTS/CTS gives handshake 2, which appears as
    // hs=2 in openedWith.
    e.machine("M", {{"RxdFromChr", "25"}, {"Protokoll", "RTS/CTS"}, {"BaudRate", "9600"}}, "*.NC");
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O2");
    FakeSerialPort *port = FakeSerialPort::last();
    ASSERT_NE(port, nullptr);
    // openedWith holds one string per open: port number, comm settings and handshake.
    EXPECT_EQ(port->openedWith.value(0), "COM1 9600,E,7,1 hs=2");
    EXPECT_EQ(w.statusPanel(1), "9600,E,7,1");
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Väntar på data..."));
    // Line errors while waiting for the start character do not count.
    port->injectLineError(comEventFrame);
    EXPECT_TRUE(boxes.calls().empty());
    // Bytes before the start character are thrown away, but their arrival already switches the
    // status to the receiving text.
    port->receive("junk\r\n");
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Mottager data..."));
    // The "\r" that ends this chunk and the "\n" that starts the next one give a single CRLF. The
    // NUL byte is removed by the default one-byte filter, so N2\0X1 is stored as N2X1.
    port->receive("%\r\nN1 G0\r");
    port->receive(QByteArray("\nN2\0X1\n%\n", 9));
    // Dropping CTS is expected to show "CTS" in status panel 2.
    port->setCts(false);
    EXPECT_EQ(w.statusPanel(2), "CTS");
    EXPECT_TRUE(w.txtRxdFromCnc->toPlainText().contains("N1 G0"));
    w.btnRxdFromCncAbort_Click();
    EXPECT_TRUE(w.received());
    EXPECT_FALSE(port->PortOpen());
    // tmpFile(kRxdTmp) is the work file. It starts at '%', so the junk line is missing, and every
    // line end has become CRLF.
    EXPECT_EQ(test::readFile(tmpFile(kRxdTmp)), "%\r\nN1 G0\r\nN2X1\r\n%\r\n");
    EXPECT_EQ(test::activeNow().file(), "O2.NC");
    EXPECT_EQ(test::activeNow().path(), e.recvFolder);
}

TEST(RxdWindow, IgnoreOnlySilencesFurtherErrorBoxes)
{
    RxdEnv e;
    // A silence time no wait here comes near: the test says when it has passed.
    e.machine("M", {{"RecDelay", "600"}});
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O3");
    FakeSerialPort *port = FakeSerialPort::last();
    port->receive("N1\n");
    boxes.answer(MbIgnore);
    // The parity error comes after data has started, so, unlike the frame error while waiting, it
    // raises the error box, which shows the parity count from w.nParity.
    port->injectLineError(comEventRxParity);
    ASSERT_EQ(boxes.calls().size(), 1u);
    const MsgBoxCall box = boxes.calls()[0];
    EXPECT_EQ(box.buttons, MbButtons::AbortRetryIgnore);
    EXPECT_EQ(box.title, QStringLiteral("Kommunikationsfel !"));
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Överföringsfel har påträffats!\r\n\r\n")));
    EXPECT_TRUE(box.text.contains(QStringLiteral("PARITY \t %1\r\n").arg(w.nParity)));
    // Ignore leaves RTS raised, so the machine can keep sending.
    EXPECT_TRUE(port->RTSEnable());   // the machine may go on

    // Data keeps flowing for longer than the silence time after the answer:
    // every chunk restarts the timer, so nothing is cut. Each chunk comes
    // when the time since the one before has run out (the timer stopped).
    port->injectLineError(comEventFrame);
    // This second error raises no box, and the silence timer is still running.
    ASSERT_TRUE(w.RecDelayTimer->isActive());
    for (int i = 2; i <= 11; ++i) {
        // Stopping the timer by hand stands in for its time running out without the handler
        // firing, so the check shows that each chunk starts the timer again.
        w.RecDelayTimer->stop();
        ASSERT_TRUE(w.isVisible()) << "closed at chunk " << i;
        port->receive(QByteArray("N") + QByteArray::number(i) + "\n");
        EXPECT_TRUE(w.RecDelayTimer->isActive()) << "chunk " << i;
        // RecDelay 600 is in seconds: 600 × 1000 = 600000 ms.
        EXPECT_EQ(w.RecDelayTimer->interval(), 600000);
        port->injectLineError(comEventOverrun);
        EXPECT_TRUE(w.RecDelayTimer->isActive()) << "error after chunk " << i;
    }
    // Across twelve line errors (parity, frame and ten overruns), only the first raised a box.
    EXPECT_EQ(boxes.calls().size(), 1u);
    // Then the line is silent for the whole time.
    w.RecDelayTimer->start(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 30000));
    EXPECT_TRUE(w.received());
    QByteArray expected;
    // N1 through N11, each stored with CRLF.
    for (int i = 1; i <= 11; ++i)
        expected += "N" + QByteArray::number(i) + "\r\n";
    EXPECT_EQ(test::readFile(tmpFile(kRxdTmp)), expected);
}

TEST(RxdWindow, RetryPausesAndResumesAndAbortKeepsWhatCame)
{
    RxdEnv e;
    e.machine("M", {});
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O4");
    FakeSerialPort *port = FakeSerialPort::last();
    port->receive("N1\n");
    // Cleared after the first chunk, so the log records only the RTS changes made while handling
    // the error.
    port->rtsLog.clear();
    boxes.answer(MbRetry);
    port->injectLineError(comEventBreak);
    // Retry drops RTS and raises it again, pausing the machine and then letting it go on.
    EXPECT_EQ(port->rtsLog, (QList<bool>{false, true}));
    boxes.answer(MbAbort);
    port->injectLineError(comEventBreak);
    // "Avbryt" ends the reception; what came is told and kept.
    ASSERT_EQ(boxes.calls().size(), 3u);
    EXPECT_TRUE(boxes.calls()[2].text.contains(QStringLiteral("3 byte togs emot.")));
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Avbruten."));
    EXPECT_FALSE(port->PortOpen());
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.received());
    EXPECT_EQ(test::readFile(tmpFile(kRxdTmp)), "N1\r\n");
}

TEST(RxdWindow, EiaCodeAbove128EndsTheReceptionAndKeepsWhatCame)
{
    RxdEnv e;
    // EIA code makes the window translate incoming bytes before storing them.
    e.machine("M", {{"Code", "EIA"}});
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O5");
    FakeSerialPort *port = FakeSerialPort::last();
    // Two three-byte chunks. The reported count of 6 counts raw bytes, not translated ones.
    port->receive(QByteArray("\x45\x01\x80", 3));
    port->receive(QByteArray("\x45\x02\x81", 3));
    ASSERT_TRUE(boxes.saw(QStringLiteral("EIA översättningsfel.")));
    EXPECT_TRUE(boxes.saw(QStringLiteral("6 byte togs emot.")));
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Avbruten."));
    port->receive("more");   // ignored
    // What came before the bad code is kept, and opens untitled.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.received());
    EXPECT_TRUE(w.handedOverUntitled());
    // The work file keeps only the text translated before the failure, with no line end added
    // after the last part.
    EXPECT_EQ(test::readFile(tmpFile(kRxdTmp)), "N1\r\nN2");
}

TEST(RxdWindow, FailedOpeningLeavesNoWorkFile)
{
    RxdEnv e;
    e.machine("M", {});
    FakeSerialPort::install([](FakeSerialPort &p) {
        // The failure number and text are expected to appear as the box title "# 8002" and as the
        // box text.
        p.failOpenNumber = 8002;
        p.failOpenText = "Porten finns inte";
    });
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O6");
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Överföringsfel # 8002"));
    EXPECT_EQ(boxes.calls()[0].text, "Porten finns inte");
    // A failed open must leave no work file behind.
    EXPECT_FALSE(QFile::exists(tmpFile(kRxdTmp)));
    // Nothing was received: the choices and "&Mottag" are there again, so
    // that the user can plug the adapter in, or choose another machine, and
    // start again.
    EXPECT_TRUE(w.btnStartRxd->isEnabled());
    EXPECT_TRUE(w.cmbRxdCfgFiler->isEnabled());
    EXPECT_TRUE(w.txtFileName->isEnabled());
    EXPECT_TRUE(w.btnBrowseForFile->isEnabled());
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Mottagningen kunde inte startas."));
    // Installing again without setup makes the next open succeed.
    FakeSerialPort::install();
    // A real click goes through the button's clicked signal, so this also tests that the button is
    // connected to the start handler.
    QTest::mouseClick(w.btnStartRxd, Qt::LeftButton);
    ASSERT_NE(FakeSerialPort::last(), nullptr);
    EXPECT_TRUE(FakeSerialPort::last()->PortOpen());
    EXPECT_FALSE(w.btnStartRxd->isEnabled());
    FakeSerialPort::last()->receive("N1 G0\nM30\n");
    w.btnRxdFromCncAbort_Click();
    EXPECT_TRUE(w.received());
    EXPECT_EQ(test::readFile(tmpFile(kRxdTmp)), "N1 G0\r\nM30\r\n");
}

TEST(RxdCommand, StaleWorkFileIsNeverOpened)
{
    RxdEnv e;
    e.machine("M", {});
    MsgBoxRecorder boxes;
    // "N1 OLD PROGRAM\r\n" is 16 bytes, which gives the "16 byte" checked below.
    test::writeFile(e.env.tmpPath() + "/rxd.tmp", "N1 OLD PROGRAM\r\n");
    boxes.answer(MbNo);   // not wanted: it is removed
    QWidget owner;
    // The user closes the window without receiving anything.
    QTimer::singleShot(0, [&] { rxdFromCncWindow(test::testSession(), &owner)->btnRxdFromCncAbort_Click(); });
    test::useMachineName("M");
    int loads = 0;
    // The loader counts its calls. None may happen, since the stale file was refused and nothing
    // new arrived.
    frmDocument *doc = RxdFromCncCommand(test::testSession(), &owner, nullptr, [&]() -> frmDocument * { ++loads; return nullptr; }, {});
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(boxes.saw(QStringLiteral("16 byte")));
    // The stale work file is gone, and no new one was left.
    EXPECT_TRUE(QDir(e.env.tmpPath()).entryList(QDir::Files).isEmpty());
}

TEST(RxdCommand, OpensWithHeaderAndSavesWhenNamed)
{
    RxdEnv e;
    // The delay is 5 seconds, but the shot below calls the timer handler directly, so the test
    // never waits.
    e.machine("MILL1", {{"RecDelay", "5"}}, "*.NC");
    // The lines starting with an apostrophe are the header that the new program is expected to
    // carry over.
    test::writeFile(e.recvFolder + "O7.NC", "'FIXTURE 3\r\n'OP 10\r\nN1 G0 X0\r\n");
    MsgBoxRecorder boxes;
    boxes.answer(MbYes);   // overwrite O7.NC
    QWidget owner;
    QComboBox mainCombo(&owner);
    mainCombo.addItem("MILL1");
    test::useMachineName("MILL1"); // the machine the main window shows
    QTimer::singleShot(0, [&] {
        frmRxdFromCnc *w = rxdFromCncWindow(test::testSession(), &owner);
        w->txtFileName->setText("O7");
        w->btnStartRxd_Click();
        auto *port = FakeSerialPort::last();
        port->receive("%\nN1 G1 X5\nM30\n%\n");
        w->RecDelayTimer_Timer();   // the machine fell silent
    });
    std::unique_ptr<frmDocument> made;
    int saves = 0;
    QByteArray savedText;
    // The command gets the owner, the combo, a loader that makes the document, and a saver. Here
    // the saver only records the text and counts its calls, which is why the document is still
    // dirty afterwards.
    frmDocument *doc = RxdFromCncCommand(test::testSession(), 
        &owner, &mainCombo, [&] { made = std::make_unique<frmDocument>(); return made.get(); },
        [&] { ++saves; savedText = made->txtText->TextAll(); });
    ASSERT_NE(doc, nullptr);
    // A named reception gets the folder plus O7.NC as caption and is marked as named.
    EXPECT_EQ(doc->caption(), e.recvFolder + "O7.NC");
    EXPECT_EQ(doc->sMaskin, "MILL1");
    EXPECT_TRUE(doc->bNamed);
    EXPECT_TRUE(doc->txtText->IsDirty());
    EXPECT_EQ(saves, 1);
    // The old file was still there when its header was read.
    EXPECT_TRUE(savedText.startsWith("'FIXTURE 3\r\n'OP 10\r\n'" + QByteArray(70, '-') + "\r\n"
                                     + toCp1252(QStringLiteral("' FRÅN MILL1 "))));
    // A second dash line closes the header, followed by the received program with CRLF line ends.
    EXPECT_TRUE(savedText.contains(QByteArray(70, '-') + "\r\n%\r\nN1 G1 X5\r\nM30\r\n%"));
    EXPECT_TRUE(QDir(e.env.tmpPath()).entryList(QDir::Files).isEmpty());
}

TEST(RxdCommand, UntitledIsNotSavedAndShortFilesOpenNothing)
{
    RxdEnv e;
    e.machine("M", {});
    MsgBoxRecorder boxes;
    QWidget owner;
    auto receive = [&](const QByteArray &bytes) {
        // The shot runs later, after receive has returned, so it takes bytes by value while the
        // other names are taken by reference.
        QTimer::singleShot(0, [&, bytes] {
            frmRxdFromCnc *w = rxdFromCncWindow(test::testSession(), &owner);
            w->btnStartRxd_Click();
            FakeSerialPort::last()->receive(bytes);
            w->btnRxdFromCncAbort_Click();
        });
    };
    test::useMachineName("M");
    std::unique_ptr<frmDocument> made;
    int saves = 0;
    auto load = [&] { made = std::make_unique<frmDocument>(); return made.get(); };
    // "N1\n\n" becomes "N1\r\n\r\n", six bytes, which opens a document. "N1\n" below becomes four
    // bytes and opens nothing.
    receive("N1\n\n");   // 6 bytes in the file
    frmDocument *doc = RxdFromCncCommand(test::testSession(), &owner, nullptr, load, [&] { ++saves; });
    ASSERT_NE(doc, nullptr);
    // With no name, the caption is the folder plus the untitled word, and the saver is never
    // called.
    EXPECT_EQ(doc->caption(), e.recvFolder + test::wordsNow().untitled);
    EXPECT_FALSE(doc->bNamed);
    EXPECT_EQ(saves, 0);

    // Reset so that the later check on made shows the loader was not called again.
    made.reset();
    receive("N1\n");     // 4 bytes: nothing opens
    EXPECT_EQ(RxdFromCncCommand(test::testSession(), &owner, nullptr, load, [&] { ++saves; }), nullptr);
    EXPECT_FALSE(made);
    EXPECT_TRUE(QDir(e.env.tmpPath()).entryList(QDir::Files).isEmpty());
}

// ---------------------------------------------------------------------------
// A port that fails in the middle of a reception

namespace {
// The text the fake reports for a lost device. The failure box is expected to quote it word for
// word.
const QString kLost = QStringLiteral("Porten COM1 (/dev/ttyUSB0) slutade fungera: enheten svarar inte (kabeln eller adaptern borttagen?)");

// Runs the receive command into `name` of machine M (which has "O8.NC" in its
// receive folder); `during` gets the started window and its port.
struct CommandRun {
    // Owns the document the loader makes, so doc stays valid after the constructor's owner and
    // combo are gone.
    std::unique_ptr<frmDocument> made;
    int saves = 0;
    frmDocument *doc = nullptr;
    // Runs the whole command. The queued shot sets the name, starts the reception and hands the
    // window and port to during, which must end the reception so the command can return.
    CommandRun(const QString &name, const std::function<void(frmRxdFromCnc *, FakeSerialPort *)> &during)
    {
        QWidget owner;
        QComboBox mainCombo(&owner);
        mainCombo.addItem("M");
        QTimer::singleShot(0, [&] {
            frmRxdFromCnc *w = rxdFromCncWindow(test::testSession(), &owner);
            w->txtFileName->setText(name);
            w->btnStartRxd_Click();
            during(w, FakeSerialPort::last());
        });
        doc = RxdFromCncCommand(test::testSession(), 
            &owner, &mainCombo, [&] { made = std::make_unique<frmDocument>(); return made.get(); },
            [&] { ++saves; });
    }
    // What came is in an untitled, unsaved document; the file is as it was.
    void expectUntitled(const RxdEnv &e, const QByteArray &text, const QByteArray &oldFile) const
    {
        // An ASSERT in a void helper returns only from the helper; the calling test goes on.
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(saves, 0);
        EXPECT_FALSE(doc->bNamed);
        EXPECT_EQ(doc->caption(), e.recvFolder + test::wordsNow().untitled);
        EXPECT_TRUE(doc->txtText->IsDirty());
        EXPECT_EQ(doc->txtText->TextAll(), text);
        EXPECT_EQ(test::readFile(e.recvFolder + "O8.NC"), oldFile);
        EXPECT_TRUE(QDir(e.env.tmpPath()).entryList(QDir::Files).isEmpty());
    }
};
}

TEST(RxdFailure, ALostDeviceEndsTheReceptionAndKeepsWhatCame)
{
    RxdEnv e;
    e.machine("M", {{"RecDelay", "5"}}, "*.NC");
    // O8.NC exists and the overwrite is answered yes, yet a lost device must leave the file
    // unchanged.
    test::writeFile(e.recvFolder + "O8.NC", "N1 GOOD PROGRAM\r\n");
    MsgBoxRecorder boxes;
    boxes.answer(MbYes);   // overwrite O8.NC
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O8");
    FakeSerialPort *port = FakeSerialPort::last();
    port->receive("%\nN1 G0 X1\n");
    // Bytes read before the failure and not yet taken still go to the file.
    port->RThreshold = 0;
    port->receive("N2 G1");
    port->loseDevice(kPortDeviceError, kLost);
    // The failure is handled through the event loop, so the test waits for the window to close
    // instead of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));

    // Box 0 is the overwrite question; box 1 is the failure report.
    ASSERT_EQ(boxes.calls().size(), 2u);
    const MsgBoxCall box = boxes.calls()[1];
    EXPECT_EQ(box.title, QStringLiteral("Överföringsfel # 57"));
    EXPECT_EQ(box.icon, MbIcon::Critical);
    EXPECT_EQ(box.buttons, MbButtons::Ok);
    // 16 bytes is "%\nN1 G0 X1\n" (11) plus "N2 G1" (5), counted before the CRLF conversion.
    EXPECT_EQ(box.text, QStringLiteral("Mottagningen avbröts.\r\n") + kLost + QStringLiteral(
                            "\r\n\r\n16 byte togs emot.\r\n\r\nDet som togs emot öppnas som ett nytt namnlöst "
                            "dokument; den befintliga filen O8.NC har inte skrivits över.\r\n"
                            "Kontrollera programmet innan du sparar det."));
    EXPECT_TRUE(w.received());
    EXPECT_TRUE(w.handedOverUntitled());
    EXPECT_EQ(test::activeNow().file(), test::wordsNow().untitled);
    // The work file includes N2 G1, the bytes that were still unread when the device went.
    EXPECT_EQ(test::readFile(tmpFile(kRxdTmp)), "%\r\nN1 G0 X1\r\nN2 G1");
    EXPECT_EQ(test::readFile(e.recvFolder + "O8.NC"), "N1 GOOD PROGRAM\r\n");
}

TEST(RxdFailure, ALostDeviceBeforeAnyDataSavesNothing)
{
    RxdEnv e;
    e.machine("M", {{"RecDelay", "1"}});
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "NEW1");
    // The device goes before any data. The only box is the failure report, and NEW1 is never
    // created.
    FakeSerialPort::last()->loseDevice(kPortDeviceError, kLost);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 2000));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.endsWith(QStringLiteral("0 byte togs emot.\r\n\r\nIngenting sparades.")));
    EXPECT_FALSE(QFile::exists(e.recvFolder + "NEW1"));
}

TEST(RxdFailure, AFailureWhileALineErrorBoxIsOpenIsTakenUpAfterTheAnswer)
{
    RxdEnv e;
    e.machine("M", {});
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O9");
    FakeSerialPort *port = FakeSerialPort::last();
    port->receive("N1 G0\nN2 G0\n");
    int seen = 0;
    // The hook answers boxes in the user's place. On the first box it loses the device and
    // processes events while the line-error box is still open.
    setMsgBoxHook([&](const MsgBoxCall &call) {
        if (++seen == 1) {
            // The device goes while the user reads the line-error box.
            port->loseDevice(kPortDeviceError, kLost);
            QCoreApplication::processEvents();
            EXPECT_EQ(call.title, QStringLiteral("Kommunikationsfel !"));
            // Retry would normally resume the reception; here the pending failure must be reported
            // next instead.
            return int(MbRetry);
        }
        EXPECT_EQ(call.title, QStringLiteral("Överföringsfel # 57"));
        return int(MbOk);
    });
    port->injectLineError(comEventFrame);
    // Removes the hook so no later code gets its answers.
    setMsgBoxHook({});
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.handedOverUntitled());
    // Both whole lines that came before the error are kept.
    EXPECT_EQ(test::readFile(tmpFile(kRxdTmp)), "N1 G0\r\nN2 G0\r\n");
}

TEST(RxdFailure, AFailureNotYetReportedIsNeverTakenForTheEnd)
{
    RxdEnv e;
    e.machine("M", {{"RecDelay", "1"}});
    // The file has no extension because the default pattern "*.*" adds none.
    test::writeFile(e.recvFolder + "O10", "N1 GOOD\r\n");
    MsgBoxRecorder boxes;
    boxes.answer(MbYes);
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O10");
    FakeSerialPort *port = FakeSerialPort::last();
    port->receive("N1 CUT\nN2");
    port->loseDevice(kPortDeviceError, kLost);
    // The silence timer fires before the port's event comes.
    w.RecDelayTimer_Timer();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(boxes.saw(QStringLiteral("Mottagningen avbröts.")));
    EXPECT_TRUE(w.handedOverUntitled());
    EXPECT_EQ(test::activeNow().file(), test::wordsNow().untitled);
    QCoreApplication::processEvents();   // the late event changes nothing
    // The overwrite question and the failure report; the late event adds no box.
    EXPECT_EQ(boxes.calls().size(), 2u);
}

TEST(RxdFailure, StartDiscardsWhatWaitedInTheDriver)
{
    RxdEnv e;
    e.machine("M", {});
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O11");
    FakeSerialPort *port = FakeSerialPort::last();
    // Starting is expected to clear the port's input buffer exactly once.
    EXPECT_EQ(port->inputClears, 1);
    w.btnRxdFromCncAbort_Click();
}

TEST(RxdFailure, TheWorkFileIsOnTheDiskWhileDataArrives)
{
    RxdEnv e;
    e.machine("M", {});
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    start(w, "M", "O12");
    FakeSerialPort *port = FakeSerialPort::last();
    QByteArray expected;
    for (int i = 1; i <= 200; ++i) {
        const QByteArray line = "N" + QByteArray::number(i) + " G01 X" + QByteArray::number(i) + ".5\n";
        port->receive(line);
        // chopped drops the "\n", and the stored line ends in CRLF.
        expected += line.chopped(1) + "\r\n";
        // Readable by anyone, at once: a crash now would lose nothing.
        ASSERT_EQ(test::readFile(tmpFile(kRxdTmp)), expected) << i;
    }
    w.btnRxdFromCncAbort_Click();
}

TEST(RxdCommand, AFailedReceptionIntoAnExistingFileOpensAnUntitledDocument)
{
    RxdEnv e;
    e.machine("M", {{"RecDelay", "5"}}, "*.NC");
    test::writeFile(e.recvFolder + "O8.NC", "'FIXTURE\r\nN1 GOOD PROGRAM\r\n");
    MsgBoxRecorder boxes;
    boxes.answer(MbYes);
    test::useMachineName("M");
    CommandRun run("O8", [](frmRxdFromCnc *, FakeSerialPort *port) {
        port->receive("%\nN1 G0 X1\nN2 G1");
        port->loseDevice(kPortDeviceError, kLost);
    });
    // The header of the file it was named after goes on top, though it replaces nothing.
    const QByteArray header = headerBlock("'FIXTURE\r\n", "M", RkShortDate(QDate::currentDate()));
    run.expectUntitled(e, header + "%\r\nN1 G0 X1\r\nN2 G1", "'FIXTURE\r\nN1 GOOD PROGRAM\r\n");
}

// "&Avsluta" (the usual end with no silence time) follows the same rule as
// the silence timer: a whole program is saved under its name, into an existing
// name too (the user said yes to that); one cut short replaces nothing, goes
// under no name, and the user is told why.
TEST(RxdCommand, EndingAReceptionByHandSavesOnlyAWholeProgram)
{
    RxdEnv e;
    e.machine("M", {{"RecDelay", "0"}}, "*.NC");
    const QByteArray good = "N1 GOOD PROGRAM\r\n";
    struct Case {
        const char *name;
        QByteArray sent;
        const char *why;   // empty: whole
    } cases[] = {
        {"O8", "%\nN1 G0 X1\n", "det avslutande \"%\" kom aldrig"},
        {"O9", "%\nN1 G0 X1\n", "det avslutande \"%\" kom aldrig"},
        {"O8", "%\nN1 G0 X1\nN2 G", "mitt i ett block"},
        {"O9", "%\nN1 G0 X1\nN2 G", "mitt i ett block"},
        {"O8", "%\nN1 G0 X1\n%\n", ""},
        {"O9", "N1 G0 X1\nN2 M30\n", ""},
    };
    // O8 exists and O9 does not. The first two rows lack the closing '%', the next two stop inside
    // a block, and the last two are whole: one framed by '%' and one with no '%' at all.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.sent.constData());
        // Restores O8.NC and removes O9.NC each round, so no case sees an earlier result.
        test::writeFile(e.recvFolder + "O8.NC", good);
        QFile::remove(e.recvFolder + "O9.NC");
        // A new recorder each round, so the box counts start from zero.
        MsgBoxRecorder boxes;
        boxes.answer(MbYes);
        test::useMachineName("M");
        CommandRun run(c.name, [&](frmRxdFromCnc *w, FakeSerialPort *port) {
            port->receive(c.sent);
            w->btnRxdFromCncAbort_Click();
        });
        // What the untitled document should hold: the sent bytes with each \n turned into CRLF.
        const QByteArray stored = QByteArray(c.sent).replace("\n", "\r\n");
        const bool existing = QByteArray(c.name) == "O8";
        if (!*c.why) {
            ASSERT_NE(run.doc, nullptr);
            EXPECT_EQ(run.saves, 1);
            EXPECT_TRUE(run.doc->bNamed);
            EXPECT_EQ(run.doc->caption(), e.recvFolder + c.name + ".NC");
            EXPECT_EQ(boxes.calls().size(), existing ? 1u : 0u);  // the overwrite question only
            continue;
        }
        run.expectUntitled(e, stored, good);
        // For O8, the overwrite question comes first; the incomplete-program box is always the
        // last.
        ASSERT_EQ(boxes.calls().size(), existing ? 2u : 1u);
        const MsgBoxCall &box = boxes.calls().back();
        EXPECT_EQ(box.title, QStringLiteral("Programmet är inte komplett"));
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(c.why))) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains(QStringLiteral("mottagningen avslutades för hand")));
        // The count uses the raw sent size; "%\nN1 G0 X1\n" gives 11.
        EXPECT_TRUE(box.text.contains(QStringLiteral("%1 byte togs emot.").arg(c.sent.size())));
        // Only the O8 rounds name the existing file as not overwritten.
        EXPECT_EQ(box.text.contains(QStringLiteral("den befintliga filen O8.NC har inte skrivits över")), existing);
        EXPECT_FALSE(QFile::exists(e.recvFolder + "O9.NC"));
    }
}

TEST(RxdCommand, AnInterruptedReceptionCanBeOpened)
{
    RxdEnv e;
    e.machine("M", {});
    MsgBoxRecorder boxes;
    // Left by a run that ended in the middle of a reception.
    test::writeFile(e.env.tmpPath() + "/Rxd.Tmp", "%\r\nN1 G0 X1\r\nN2 G1 X");
    boxes.answer(MbYes);
    test::useMachineName("M");
    std::vector<std::unique_ptr<frmDocument>> made;
    QWidget owner;
    // The window is closed at once with nothing received, so the only document made comes from the
    // leftover work file.
    QTimer::singleShot(0, [&] { rxdFromCncWindow(test::testSession(), &owner)->btnRxdFromCncAbort_Click(); });
    RxdFromCncCommand(test::testSession(), &owner, nullptr, [&] { made.push_back(std::make_unique<frmDocument>()); return made.back().get(); },
                      {});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->txtText->TextAll(), "%\r\nN1 G0 X1\r\nN2 G1 X");
    EXPECT_FALSE(made[0]->bNamed);
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Mottaget program finns kvar"));
    // The leftover file is removed once it has been opened.
    EXPECT_TRUE(QDir(e.env.tmpPath()).entryList(QDir::Files).isEmpty());
}

// A name or a folder the program could not be saved under is told before
// anything is received, in words that say what is wrong.
TEST(RxdWindow, AMissingFolderOrABadNameIsToldBeforeTheStart)
{
    RxdEnv e;
    e.machine("M", {{"RecDelay", "0"}}, "*.NC");
    MsgBoxRecorder boxes;
    frmRxdFromCnc w(test::testSession());
    // With the folder removed before the start, the folder box comes before any name check, so no
    // name error is shown.
    QDir(e.recvFolder).removeRecursively();
    start(w, "M", "O1");
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Biblioteket finns inte"));
    EXPECT_TRUE(boxes.calls()[0].text.startsWith(QStringLiteral("Biblioteket %1 finns inte.").arg(e.recvFolder)))
        << boxes.calls()[0].text.toStdString();
    EXPECT_FALSE(boxes.saw(QStringLiteral("Felaktigt filnamn")));
    EXPECT_EQ(FakeSerialPort::last(), nullptr);
    EXPECT_TRUE(w.btnStartRxd->isEnabled());
    EXPECT_TRUE(w.txtFileName->isEnabled());

    // Without a name the reception goes to an untitled document: no folder is needed.
    boxes.clear();
    // An empty name goes to an untitled document and needs no folder, so a port opens.
    w.txtFileName->clear();
    w.btnStartRxd_Click();
    EXPECT_TRUE(boxes.calls().empty());
    ASSERT_NE(FakeSerialPort::last(), nullptr);
    w.btnRxdFromCncAbort_Click();

    // The folder is restored, so only the name is at fault in the loop below.
    QDir().mkpath(e.recvFolder);
    // A slash, a colon and ".." are each rejected with the name error before any port opens.
    for (const QString bad : {QStringLiteral("A/B"), QStringLiteral("O1:2"), QStringLiteral("..")}) {
        SCOPED_TRACE(bad.toStdString());
        boxes.clear();
        // Installing again resets last() to null, so the check below shows that no new port was
        // opened.
        FakeSerialPort::install();
        start(w, "M", bad);
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Fel i filnamn"));
        EXPECT_EQ(FakeSerialPort::last(), nullptr);
        EXPECT_TRUE(w.btnStartRxd->isEnabled());
    }
}

// The folder goes away while the program comes in: what came stays in an
// untitled document, and the user is told why it is not saved.
TEST(RxdCommand, AFolderGoneDuringTheReceptionLeavesTheProgramUntitled)
{
    RxdEnv e;
    e.machine("M", {{"RecDelay", "0"}}, "*.NC");
    MsgBoxRecorder boxes;
    test::useMachineName("M");
    // The folder goes after the whole program has arrived but before the reception is ended by
    // hand, so saving as O5.NC fails.
    CommandRun run("O5", [&](frmRxdFromCnc *w, FakeSerialPort *port) {
        port->receive("%\nN1 G0 X1\n%\n");
        QDir(e.recvFolder).removeRecursively();
        w->btnRxdFromCncAbort_Click();
    });
    ASSERT_NE(run.doc, nullptr);
    EXPECT_EQ(run.saves, 0);
    EXPECT_FALSE(run.doc->bNamed);
    EXPECT_EQ(run.doc->caption(), e.recvFolder + test::wordsNow().untitled);
    EXPECT_EQ(run.doc->txtText->TextAll(), "%\r\nN1 G0 X1\r\n%\r\n");
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].title, QStringLiteral("Biblioteket finns inte"));
    // The box names O5.NC, the name the program could not be saved under.
    EXPECT_TRUE(boxes.calls()[0].text.contains(QStringLiteral("kunde inte sparas som O5.NC")));
}

// A binary program that cannot be written under its name (here a folder has
// the name) is kept in an untitled document, and the user is told.
TEST(RxdCommand, ABinaryProgramThatCannotBeWrittenStaysUntitled)
{
    RxdEnv e;
    // BINÄR keeps the received bytes as they are.
    e.machine("M", {{"RecDelay", "0"}, {"Code", "BINÄR"}});
    // A folder named B2 in the receive folder makes the overwrite question appear and makes
    // writing under that name fail.
    QDir().mkpath(e.recvFolder + "B2");
    MsgBoxRecorder boxes;
    boxes.answer(MbYes);  // "B2 finns redan"
    test::useMachineName("M");
    // Control bytes around a CRLF, 7 bytes in all. They are expected back unchanged in
    // program()->fileBytes().
    const QByteArray sent("\x01\x02\x03\r\n\x04\x05", 7);
    CommandRun run("B2", [&](frmRxdFromCnc *w, FakeSerialPort *port) {
        port->receive(sent);
        w->btnRxdFromCncAbort_Click();
    });
    ASSERT_NE(run.doc, nullptr);
    EXPECT_FALSE(run.doc->bNamed);
    EXPECT_EQ(run.doc->caption(), e.recvFolder + test::wordsNow().untitled);
    EXPECT_EQ(run.doc->program()->fileBytes(), sent);
    // Box 0 is the overwrite question; box 1 reports the failed write under the folder plus B2.
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_TRUE(boxes.calls()[1].text.startsWith(
        QStringLiteral("Det mottagna programmet kunde inte sparas som %1B2").arg(e.recvFolder)))
        << boxes.calls()[1].text.toStdString();
    // The folder in the way is left as it was.
    EXPECT_TRUE(QFileInfo(e.recvFolder + "B2").isDir());
}
