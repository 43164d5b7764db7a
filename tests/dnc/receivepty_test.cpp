// End to end: the receive window on the real port implementation, reading one
// side of a pseudo-terminal pair while a peer thread plays the CNC control on
// the other side with scripted bytes and pauses.
#include "dnc/frmrxdfromcnc.h"
#include "dnc/headerlines.h"
#include "mainwindow/receivecommand.h"
#include "dnc/serialport.h"

#include "core/codepage.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"
#include "documents/saving.h"
#include "testsupport/sessionscope.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace lumrik;

namespace {

// A pseudo-terminal pair: the window opens the slave by its path, the peer
// writes and reads the master.
struct Pty {
    // Both descriptors stay -1 when openpty fails, and the destructor closes only those still >=
    // 0. A test that closes the master itself then sets master to -1, so the same descriptor
    // number is not closed twice.
    int master = -1, slave = -1;
    QString path;
    Pty()
    {
        // openpty writes the slave's device path into this buffer; it becomes `path`, which PtyEnv
        // registers as the port the window opens.
        char name[256] = {};
        // On failure path stays empty and ok() is false; every test asserts ok() before it touches
        // the pair.
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        path = QString::fromLocal8Bit(name);
        // The slave is put in raw mode so the terminal layer neither echoes nor rewrites CR and
        // LF. Without this the byte-for-byte checks would compare against bytes the line
        // discipline had already altered.
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ~Pty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
    // Only the master is checked, since openpty sets both descriptors or neither.
    bool ok() const { return master >= 0; }
};

// write may take fewer bytes than asked, so the loop goes on from `done` until all are out. An
// interrupted call is retried, and any other error returns false with part of the bytes already
// sent. An empty array returns true at once.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Reads from fd until `want` is seen or the time is up.
QByteArray readUntil(int fd, char want, int timeoutMs)
{
    // Each pass waits at most 20 ms in poll, so the deadline is checked about every 20 ms. For
    // 3000 ms that is roughly 150 passes at most. The result may hold bytes after `want`, or may
    // lack `want` altogether when time ran out.
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs && !got.contains(want)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                got.append(buf, n);
        }
    }
    return got;
}

struct Step {
    QByteArray bytes;
    int pauseMs = 0;   // after the bytes
};

// The CNC side: sends its steps from a thread; `lastSent` notes when the last
// byte left.
class Peer {
public:
    // The descriptor is borrowed: Peer never closes it. Tests that pull the cable close it inside
    // their script.
    explicit Peer(int fd) : fd_(fd) {}
    // Joining here keeps the script thread from outliving the Peer whose `this` it captured.
    // Destroying a still-joinable std::thread would terminate the program.
    ~Peer() { join(); }
    // One script per Peer: a second run() while the first thread is still joinable would assign
    // over a joinable std::thread.
    void run(std::function<void(Peer &)> script)
    {
        thread_ = std::thread([this, script] { script(*this); });
    }
    // The result of writeAll is not looked at; a failed write shows up later as a missing byte in
    // the test's checks.
    void send(const QByteArray &bytes, int pauseMs = 0)
    {
        writeAll(fd_, bytes);
        // The stamp is taken after the bytes are written and before the pause, so `lastSent` marks
        // when the last byte left, not when the script ended. The first test divides the tick
        // difference by 1e6 to get milliseconds, which holds for nanosecond steady_clock ticks.
        lastSent.store(std::chrono::steady_clock::now().time_since_epoch().count());
        if (pauseMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    // Safe to call more than once: the tests join explicitly, and the destructor joins again only
    // if still joinable.
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    int fd() const { return fd_; }
    // Atomic because the script thread writes it while the test thread reads it after waitClosed.
    std::atomic<long long> lastSent{0};

private:
    int fd_;
    std::thread thread_;
};

// Members are built in declaration order, so `env` and `pty` exist before the constructor body
// reads env.dataPath() and pty.path. `boxes` records every message box, and tests preset its
// answer to overwrite questions.
struct PtyEnv {
    test::TempEnv env;
    Pty pty;
    QString recvFolder;
    test::MsgBoxRecorder boxes;
    PtyEnv()
    {
        // The trailing slash lets tests append a file name directly, as in recvFolder + "O8.NC".
        recvFolder = env.dataPath() + "/recv/";
        QDir().mkpath(recvFolder);
        // The untitled caption is fixed here so tests can compare it with
        // test::wordsNow().untitled.
        test::SessionScope::words([](WordValues &w) { w.untitled = QStringLiteral("NAMNLÖS"); });
        test::changeMachineKeys([&](MachineKeys &k) { k.rootFolder = env.dataPath(); });
        test::useMachineFile(QString());
        setSerialPortFactory(nullptr);   // the real port
        // machine() sets ComPort to "7", which pairs with this COM7 entry. The hang-up test's
        // message "Porten COM7 (<path>)" shows that pairing.
        SaveIniSetting("ComPorts", "COM7", pty.path);
    }
    // The base settings are written first and `comm` is applied after, so an entry such as
    // {"RecDelay", "600"} replaces the default "1". Each call rewrites PTY.cfg and selects machine
    // "PTY", so a loop may call it again with other settings.
    void machine(const QList<QPair<QString, QString>> &comm, const QString &ext = "*.*")
    {
        IniFile ini;
        ini.setValue("Settings", "FileExtension", ext);
        ini.setValue("CNCProgPath", "DefaultRxdCncPath", recvFolder);
        ini.setValue("Communication", "ComPort", "7");
        ini.setValue("Communication", "BaudRate", "9600");
        ini.setValue("Communication", "Parity", "INGEN");
        ini.setValue("Communication", "DataBits", "8");
        ini.setValue("Communication", "StopBits", "1");
        // The default silence time; the first test's 900 ms lower bound rests on this "1", and
        // other tests pass "0.5", "0" or "600" through `comm`.
        ini.setValue("Communication", "RecDelay", "1");
        for (const auto &kv : comm)
            ini.setValue("Communication", kv.first, kv.second);
        ini.save(env.path("PTY.cfg"));
        test::useMachineName("PTY");
    }
    // Opens the window and starts the reception; true when the port is open.
    bool start(frmRxdFromCnc &w, const QString &name)
    {
        // The steps follow a user's order: load, show, type the name, click start. On false the
        // port did not open, and the first test prints the number of message boxes to show why.
        w.Form_Load();
        w.show();
        w.txtFileName->setText(name);
        w.btnStartRxd_Click();
        return w.Comm1 && w.Comm1->PortOpen();
    }
    // Reads the receive work file, which holds what was stored so far, whether or not the
    // reception finished.
    QByteArray received() const { return test::readFile(tmpFile(kRxdTmp)); }
};

// Runs the event loop (as the modal window's own loop would) until the window
// closed or the time is up.
bool waitClosed(frmRxdFromCnc &w, int ms)
{
    // A window that already closed returns at once, without running a loop that only the timer
    // could end.
    if (!w.isVisible())
        return true;
    QEventLoop loop;
    // Either the dialog finishing or the timer ends the loop. The result is read from visibility,
    // so a window still open when time runs out gives false.
    QObject::connect(&w, &QDialog::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return !w.isVisible();
}

// The main window's receive command into `name`: the machine's side starts
// `script` once the reception has started. The document opened (kept in
// `made`) or nullptr; `saves` counts the saves the command asked for.
// `save` (when given) is what the command's File > Save does.
// `started` (when given) runs on the window's side once the reception has started.
frmDocument *receiveCommand(Peer &peer, const QString &name, const std::function<void(Peer &)> &script,
                            std::unique_ptr<frmDocument> &made, int &saves, const std::function<void()> &save = {},
                            const std::function<void(frmRxdFromCnc *)> &started = {})
{
    // `owner` parents the window and combo for the length of this call. The combo's single item
    // "PTY" is the machine name that machine() selects.
    QWidget owner;
    QComboBox mainCombo(&owner);
    mainCombo.addItem("PTY");
    // A zero-time timer fires only when an event loop runs. Here the only loop is inside
    // RxdFromCncCommand, so the start click and the peer's script run after the command has begun.
    // `started` runs before the peer, so a by-hand poll is armed before any byte comes.
    QTimer::singleShot(0, [&] {
        frmRxdFromCnc *w = rxdFromCncWindow(test::testSession(), &owner);
        w->txtFileName->setText(name);
        w->btnStartRxd_Click();
        if (started)
            started(w);
        peer.run(script);
    });
    // The factory puts the new document into `made`, so the caller owns it and the returned
    // pointer stays valid only while `made` lives. Each save the command asks for bumps `saves`
    // before the optional `save` runs.
    frmDocument *doc = RxdFromCncCommand(test::testSession(), 
        &owner, &mainCombo, [&] { made = std::make_unique<frmDocument>(); return made.get(); },
        [&] {
            ++saves;
            if (save)
                save();
        });
    // Joining before returning makes sure the script's writes, and any close of the master, are
    // finished before the test checks results or resets e.pty.master.
    peer.join();
    return doc;
}

} // namespace

// The pauses of 300 and 600 ms are shorter than the one-second default silence, so only the quiet
// after the last "%\n" ends the reception.
TEST(RxdPty, SilenceTimerEndsTheReceptionAfterTheLastByte)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    e.machine({{"RxdFromChr", "25"}}, "*.NC");
    frmRxdFromCnc w(test::testSession());
    ASSERT_TRUE(e.start(w, "O100")) << e.boxes.calls().size();
    Peer peer(e.pty.master);
    // Pauses shorter than the silence time do not end the reception.
    peer.run([](Peer &p) {
        // The leading line ends and "NOISE" come before the first "%" and are absent from the
        // expected file, which starts at "%".
        p.send("\r\n\r\nNOISE", 300);
        p.send("%\nO100 (PART)\nN10 G0", 600);
        p.send(" X1\r\nN20 M30\r\n", 600);
        p.send("%\n");
    });
    // Up to 8 s of event loop stands in for the modal window's own loop while the peer sends.
    ASSERT_TRUE(waitClosed(w, 8000));
    const auto closedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    peer.join();
    // The gap between the last byte leaving and the window closing. With a one-second silence
    // time, the test accepts 900 to 4000 ms, which allows for scheduling and timer granularity.
    const double silenceMs = double(closedAt - peer.lastSent.load()) / 1e6;
    EXPECT_GE(silenceMs, 900.0);
    EXPECT_LT(silenceMs, 4000.0);
    EXPECT_TRUE(w.received());
    // "N10 G0" and " X1\r\n" arrived in separate writes yet form one line, so chunk boundaries do
    // not split blocks.
    EXPECT_EQ(e.received(), "%\r\nO100 (PART)\r\nN10 G0 X1\r\nN20 M30\r\n%\r\n");
    // The typed name "O100" gets the ".NC" taken from the "*.NC" extension setting.
    EXPECT_EQ(test::activeNow().file(), "O100.NC");
    EXPECT_TRUE(e.boxes.calls().empty());
}

// The script sends a leader, then a single byte, waits up to 3 s for the window's one-byte answer,
// and only then sends the program. Nothing of the leader appears in the file.
TEST(RxdPty, KearneyAnswersDc1ToDc2)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    e.machine({{"Protokoll", "KEARNEY"}});
    frmRxdFromCnc w(test::testSession());
    ASSERT_TRUE(e.start(w, "K1"));
    Peer peer(e.pty.master);
    QByteArray answer;
    peer.run([&](Peer &p) {
        p.send("LEADER\x14", 100);
        p.send("\x12");
        // readUntil returns whatever came within 3 s. The check at the end requires exactly one
        // byte, so any echo or extra reply fails it.
        answer = readUntil(p.fd(), '\x11', 3000);
        // The handshake bytes inside the program, "\x12" before "N2" and "\x14" after it, are left
        // out of the file: "N2\x14\n" is stored as "N2\r\n".
        p.send("%\nN1 G0\n\x12N2\x14\n%\n");
    });
    ASSERT_TRUE(waitClosed(w, 8000));
    peer.join();
    EXPECT_EQ(answer, "\x11");
    EXPECT_EQ(e.received(), "%\r\nN1 G0\r\nN2\r\n%\r\n");
}

// With the DC code protocol, "\x12" and "\x14" are dropped wherever they stand, even after the
// closing "%". The "\x01" in the first block is kept.
TEST(RxdPty, DcCodesNeverReachTheFile)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    e.machine({{"Protokoll", "DC-KODER"}});
    frmRxdFromCnc w(test::testSession());
    ASSERT_TRUE(e.start(w, "D1"));
    Peer peer(e.pty.master);
    peer.run([](Peer &p) {
        p.send("\x12%\n\x01N1 G0\r\n", 200);
        p.send("N2\x14\r\n%\r\n\x14");
    });
    ASSERT_TRUE(waitClosed(w, 8000));
    peer.join();
    // Other control codes are kept; CR is dropped and LF becomes CR LF.
    EXPECT_EQ(e.received(), "%\r\n\x01N1 G0\r\nN2\r\n%\r\n");
}

// 64 rounds of 256 give 16384 bytes. Because 7 is odd, i * 7 + r modulo 256 runs through all 256
// values in each round, so every byte value appears 64 times. The 200 ms pause after 5000 bytes is
// shorter than the one-second silence time.
TEST(RxdPty, BinaryArrivesByteForByte)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    e.machine({{"Code", "BINÄR"}, {"Protokoll", "RTS/CTS"}});
    frmRxdFromCnc w(test::testSession());
    ASSERT_TRUE(e.start(w, "B1"));
    QByteArray all;
    for (int r = 0; r < 64; ++r)
        for (int i = 0; i < 256; ++i)
            all.append(char((i * 7 + r) & 0xFF));
    Peer peer(e.pty.master);
    peer.run([&](Peer &p) {
        p.send(all.left(5000), 200);
        p.send(all.mid(5000));
    });
    ASSERT_TRUE(waitClosed(w, 8000));
    peer.join();
    const QByteArray got = e.received();
    EXPECT_EQ(got.size(), all.size());
    EXPECT_TRUE(got == all);
}

// The largest line, "N1000000 X999.5\n", is 16 bytes, so 18 per line reserves enough. The stored
// form adds one CR per line, hence 19.
TEST(RxdPty, MillionLineProgramArrivesComplete)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    e.machine({{"Protokoll", "RTS/CTS"}});
    frmRxdFromCnc w(test::testSession());
    ASSERT_TRUE(e.start(w, "BIG"));
    const int lines = 1000000;
    QByteArray sent, expected;
    sent.reserve(lines * 18);
    expected.reserve(lines * 19);
    for (int i = 1; i <= lines; ++i) {
        const QByteArray line = "N" + QByteArray::number(i) + " X" + QByteArray::number(i % 1000) + ".5";
        sent += line + '\n';
        expected += line + "\r\n";
    }
    Peer peer(e.pty.master);
    peer.run([&](Peer &p) {
        // The program goes out in 1 MiB writes (1 << 20 bytes); the last write takes whatever is
        // left.
        for (qsizetype pos = 0; pos < sent.size(); pos += 1 << 20)
            p.send(sent.mid(pos, 1 << 20));
    });
    ASSERT_TRUE(waitClosed(w, 60000));
    peer.join();
    // bytesReceived counts the bytes as they came, one LF per line, while the file holds one CR LF
    // per line. The two counts are compared against `sent` and `expected` respectively.
    EXPECT_EQ(w.bytesReceived(), sent.size());
    const QByteArray got = e.received();
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(e.boxes.calls().empty());
}

#include "dnc/txdsend.h"

namespace {
// Copies what the send side writes to the receive side, as a null-modem cable
// between two ports would.
class Forwarder {
public:
    // The thread starts in the initializer list. It only reads `stop_` and `forwarded`, which are
    // declared before `thread_` and so are built before the thread runs. Moving `thread_` above
    // them would let the thread see unbuilt members.
    Forwarder(int from, int to)
        : thread_([this, from, to] {
              char buf[4096];
              // Each poll waits at most 20 ms, so the destructor's stop takes effect within about
              // that time.
              while (!stop_) {
                  pollfd p{from, POLLIN, 0};
                  if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                      const ssize_t n = ::read(from, buf, sizeof buf);
                      if (n > 0) {
                          writeAll(to, QByteArray(buf, int(n)));
                          // Only a diagnostic: the byte count appears in the size check's failure
                          // text.
                          forwarded += n;
                      }
                  }
              }
          })
    {
    }
    // Setting the flag and then joining ends the thread; copying stops when the Forwarder leaves
    // scope at the end of each loop pass.
    ~Forwarder()
    {
        stop_ = true;
        thread_.join();
    }

    std::atomic<long long> forwarded{0};

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
}

// Two pairs act as two ports: the sender writes COM8's slave, and the Forwarder copies from COM8's
// master to COM7's master, which the window reads. The program is 2000 blocks with CR LF ends, so
// the expected file equals it byte for byte.
TEST(RxdPty, SendThenReceiveGivesBackTheProgram)
{
    PtyEnv e;
    Pty sendPty;
    ASSERT_TRUE(e.pty.ok() && sendPty.ok());
    // COM8 is mapped here, and SEND.cfg below selects it with ComPort "8".
    SaveIniSetting("ComPorts", "COM8", sendPty.path);
    QByteArray program = "%\r\nO1234\r\n";
    for (int i = 1; i <= 2000; ++i)
        program += "N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number(i) + ".5 Y-2. F300\r\n";
    program += "N99999 M30\r\n%\r\n";
    const QString txd = e.env.tmpPath() + "/Txd.Tmp";

    // ISO and EIA each run a full loop: the sender translates on the way out, the window
    // translates back, and both must give the original bytes.
    for (const QString &code : {QStringLiteral("ISO"), QStringLiteral("EIA")}) {
        SCOPED_TRACE(code.toStdString());
        e.machine({{"Code", code}, {"Protokoll", "RTS/CTS"}});
        frmRxdFromCnc w(test::testSession());
        ASSERT_TRUE(e.start(w, "LOOP"));
        // The cable is built only after the window is receiving, so nothing is copied before the
        // start.
        Forwarder cable(sendPty.master, e.pty.master);

        // The send settings copy the receive machine's file and change only the port, so code and
        // handshake match on both ends.
        IniFile sendCfg;
        sendCfg.load(e.env.path("PTY.cfg"));
        sendCfg.setValue("Communication", "ComPort", "8");
        sendCfg.save(e.env.path("SEND.cfg"));
        TxdSettings s;
        ASSERT_EQ(readTxdSettings(MachineConfig(e.env.path("SEND.cfg")), s), TxdSettingsStatus::Ok);
        // The sender waits 1 before closing its port; send() must report Done before the test
        // waits for the window.
        s.delayBeforeClose = 1;
        test::writeFile(txd, program);
        auto port = createSerialPort();
        TxdSender sender(port.get());
        EXPECT_EQ(sender.send(txd, s), TxdSender::Result::Done);
        ASSERT_TRUE(waitClosed(w, 8000));
        EXPECT_TRUE(w.received());
        const QByteArray got = e.received();
        // On a size mismatch this prints what the cable carried, what the window counted, and what
        // was still in the sender's output buffer, which shows where bytes went missing.
        EXPECT_EQ(got.size(), program.size()) << cable.forwarded << " " << w.bytesReceived() << " " << port->OutBufferCount();
        EXPECT_TRUE(got == program) << got.left(200).toStdString();
    }
}

// ---------------------------------------------------------------------------
// What came before the start, and the line going away in the middle

TEST(RxdPty, ALineSentBeforeTheStartIsNotPartOfTheProgram)
{
    // The window is loaded and shown but not started, so the bytes below arrive while no reception
    // runs.
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    e.machine({});
    frmRxdFromCnc w(test::testSession());
    w.Form_Load();
    w.show();
    // The control sends while the window is open but not yet receiving.
    const QByteArray before = "N999 OLD LINE\n%\nO9999\n";
    // These bytes are written straight to the master, with no Peer thread, before the start click.
    ASSERT_TRUE(writeAll(e.pty.master, before));
    // The line has passed them on: they wait at the port's end.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        int waiting = 0;
        return ::ioctl(e.pty.slave, FIONREAD, &waiting) == 0 && waiting == before.size();
    }, 10000));
    w.txtFileName->setText("P1");
    w.btnStartRxd_Click();
    ASSERT_TRUE(w.Comm1 && w.Comm1->PortOpen());
    Peer peer(e.pty.master);
    peer.run([](Peer &p) { p.send("%\nO1000\nN10 G0 X1\n%\n"); });
    ASSERT_TRUE(waitClosed(w, 8000));
    peer.join();
    // None of the earlier bytes appear, so starting the reception drops whatever was already
    // waiting at the port.
    EXPECT_EQ(e.received(), "%\r\nO1000\r\nN10 G0 X1\r\n%\r\n");
}

// With a 600 s silence time and a 60 s wait, only the closed master can end the reception within
// the test.
TEST(RxdPty, TheControlHangingUpEndsTheReceptionWithWhatCame)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    // A silence time far longer than any wait here: only the hang-up can end it.
    e.machine({{"RecDelay", "600"}}, "*.NC");
    // An existing O8.NC triggers the overwrite question, answered yes; it is the first of the two
    // expected boxes.
    test::writeFile(e.recvFolder + "O8.NC", "N1 GOOD PROGRAM\r\n");
    e.boxes.answer(MbYes);   // overwrite
    frmRxdFromCnc w(test::testSession());
    ASSERT_TRUE(e.start(w, "O8"));
    Peer peer(e.pty.master);
    peer.run([&](Peer &p) {
        p.send("%\nO8\nN10 G0 X1\n", 150);
        p.send("N20 G1 X2 F1", 300);
        ::close(e.pty.master);   // the cable is pulled
    });
    ASSERT_TRUE(waitClosed(w, 60000));
    peer.join();
    // The script closed the master; -1 keeps Pty's destructor from closing that descriptor number
    // a second time.
    e.pty.master = -1;
    // Two boxes: the overwrite question, then the port error.
    ASSERT_EQ(e.boxes.calls().size(), 2u);
    const MsgBoxCall &box = e.boxes.calls()[1];
    EXPECT_EQ(box.title, QStringLiteral("Överföringsfel # 57"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("Porten COM7 (") + e.pty.path + ") slutade fungera: "))
        << box.text.toStdString();
    // 27 = 15 bytes of "%\nO8\nN10 G0 X1\n" plus the 12 bytes of "N20 G1 X2 F1" counted as they
    // came, before any CR was added.
    EXPECT_TRUE(box.text.contains(QStringLiteral("27 byte togs emot.")));
    EXPECT_TRUE(box.text.contains(QStringLiteral("den befintliga filen O8.NC har inte skrivits över")));
    EXPECT_TRUE(w.received());
    EXPECT_TRUE(w.handedOverUntitled());
    // The unfinished last block is kept as it came, with no line end added.
    EXPECT_EQ(e.received(), "%\r\nO8\r\nN10 G0 X1\r\nN20 G1 X2 F1");
    // Though the overwrite was answered yes, the existing file keeps its old content.
    EXPECT_EQ(test::readFile(e.recvFolder + "O8.NC"), "N1 GOOD PROGRAM\r\n");
}

// A 5 s silence time is longer than the 300 ms before the close, so the hang-up, not silence, ends
// the reception.
TEST(RxdPty, AReceptionIntoAnExistingFileFailingHalfWayReplacesNothing)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    e.machine({{"RecDelay", "5"}}, "*.NC");
    const QByteArray old = "'FIXTURE 3\r\nN1 GOOD PROGRAM\r\nN2 M30\r\n";
    test::writeFile(e.recvFolder + "O8.NC", old);
    e.boxes.answer(MbYes);   // overwrite
    QByteArray half;
    // 300 blocks with LF ends; the document must end with the same blocks in CR LF form.
    for (int i = 1; i <= 300; ++i)
        half += "N" + QByteArray::number(i * 10) + " G01 X" + QByteArray::number(i) + ".5\n";
    Peer peer(e.pty.master);
    std::unique_ptr<frmDocument> made;
    int saves = 0;
    frmDocument *doc = receiveCommand(peer, "O8", [&](Peer &p) {
        p.send(half, 300);
        ::close(e.pty.master);
    }, made, saves);
    // The script closed the master inside receiveCommand, which joined the peer before returning.
    e.pty.master = -1;
    ASSERT_NE(doc, nullptr);
    // The good program stays; what came is in an untitled document.
    EXPECT_EQ(test::readFile(e.recvFolder + "O8.NC"), old);
    // No save was asked for: the command kept the reception out of O8.NC.
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(doc->bNamed);
    EXPECT_EQ(doc->caption(), e.recvFolder + test::wordsNow().untitled);
    // The old file's comment header goes on top of what came, untitled too.
    const QByteArray text = doc->txtText->TextAll();
    // The old file's comment line comes first, then the line given by headerRule(), then the
    // received text.
    EXPECT_TRUE(text.startsWith("'FIXTURE 3\r\n" + headerRule() + "\r\n")) << text.left(200).constData();
    EXPECT_TRUE(text.endsWith(QByteArray(half).replace("\n", "\r\n")));
    EXPECT_TRUE(e.boxes.saw(QStringLiteral("Det som togs emot öppnas som ett nytt namnlöst dokument")));
}

// A zero silence time with a bad code in the stream: the translation error, not silence, is what
// ends this reception.
TEST(RxdPty, AnEiaErrorKeepsWhatCameAsAnUntitledDocument)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    e.machine({{"RecDelay", "0"}, {"Code", "EIA"}}, "*.NC");
    const QByteArray old = "'FIXTURE 7\r\nN1 GOOD PROGRAM\r\n";
    test::writeFile(e.recvFolder + "O9.NC", old);
    e.boxes.answer(MbYes); // overwrite
    // "%", LF, "N10 X1", LF in EIA codes, then 81, which is no EIA code.
    const QByteArray eia("\x0B\x80\x45\x01\x20\x10\x37\x01\x80\x81", 10);
    Peer peer(e.pty.master);
    std::unique_ptr<frmDocument> made;
    int saves = 0;
    // All ten bytes go in one write; the message's "10 byte" count includes the byte that could
    // not be translated.
    frmDocument *doc = receiveCommand(peer, "O9", [&](Peer &p) { p.send(eia); }, made, saves);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(test::readFile(e.recvFolder + "O9.NC"), old);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(doc->bNamed);
    EXPECT_EQ(doc->caption(), e.recvFolder + test::wordsNow().untitled);
    const QByteArray text = doc->txtText->TextAll();
    EXPECT_TRUE(text.startsWith("'FIXTURE 7\r\n")) << text.constData();
    // The document ends with what was translated before the failing byte.
    EXPECT_TRUE(text.endsWith("%\r\nN10 X1\r\n")) << text.constData();
    ASSERT_TRUE(e.boxes.saw(QStringLiteral("EIA översättningsfel.")));
    EXPECT_TRUE(e.boxes.saw(QStringLiteral("10 byte togs emot.")));
    EXPECT_TRUE(e.boxes.saw(QStringLiteral("den befintliga filen O9.NC har inte skrivits över")));
}

// ---------------------------------------------------------------------------
// Every byte the machine sends is the one saved, or the user is told

namespace {
// The receive command into `name` with the real File > Save; the saved file's
// bytes, or empty when nothing was saved.
struct SavedReception {
    // `made` owns the document the command opened; `doc` points into it, or is nullptr if the
    // command opened none.
    std::unique_ptr<frmDocument> made;
    frmDocument *doc = nullptr;
    int saves = 0;
    // `byHandAfter` >= 0: the user ends the reception with "&Avsluta" once
    // that many bytes have come.
    SavedReception(PtyEnv &e, const QString &name, const std::function<void(Peer &)> &script,
                   qint64 byHandAfter = -1, const std::function<void()> &beforeSave = {})
    {
        // The whole reception runs inside this constructor. The Peer and poll timer are locals
        // that live only until receiveCommand returns, which is after the peer is joined.
        Peer peer(e.pty.master);
        QTimer poll;
        // Every 5 ms the byte count is checked against `byHandAfter`, once the `started` callback
        // has connected the timer.
        poll.setInterval(5);
        doc = receiveCommand(
            peer, name, script, made, saves,
            [this, beforeSave] {
                if (beforeSave)
                    beforeSave();
                bool saveAs = false;
                int result = 0;
                // A plain save, not save-as, of the document that `made` holds; `result` is not
                // looked at.
                RkSaveDocument(made.get(), saveAs, result);
            },
            [&](frmRxdFromCnc *w) {
                // With -1 no timer is connected, so only silence, the port or a translation error
                // can end the reception.
                if (byHandAfter < 0)
                    return;
                QObject::connect(&poll, &QTimer::timeout, w, [w, &poll, byHandAfter] {
                    // The timer stops before the click, so the abort button is pressed only once,
                    // even if more bytes arrive.
                    if (w->bytesReceived() >= byHandAfter) {
                        poll.stop();
                        QTest::mouseClick(w->btnRxdFromCncAbort, Qt::LeftButton);
                    }
                });
                poll.start();
            });
    }
};

// The line-end setting of the saves, put back afterwards.
struct SaveAsUnix {
    // The scope is built before the constructor body runs, so set() is made inside it and undone
    // when the scope is destroyed.
    test::SessionScope scope;
    explicit SaveAsUnix(int type) { test::SessionScope::set(&SettingValues::saveAsUnixType, type); }
};

// Six handshake names; the RxdExact tests repeat each reception once for every one of them.
const char *const kAllProtocols[] = {"RTS/CTS", "INGEN", "XON/XOFF", "DC-KODER", "OSP5000", "KEARNEY"};
} // namespace

TEST(RxdExact, EveryByteValueArrivesAndIsSavedWithEveryHandshake)
{
    // 256 values with lone LFs and CRs among them; the program ends as a
    // program does, so it is saved under its name.
    QByteArray all;
    // 256 values plus "\n%\n" make 259 bytes, or 260 for KEARNEY with its leading byte.
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    all += "\n%\n";
    for (const char *protocol : kAllProtocols) {
        SCOPED_TRACE(protocol);
        PtyEnv e;
        ASSERT_TRUE(e.pty.ok());
        const SaveAsUnix crLf(1);  // must not touch a binary reception
        e.machine({{"Code", "BINÄR"}, {"Protokoll", protocol}, {"RecDelay", "0.5"}});
        const bool kearney = QByteArray(protocol) == "KEARNEY";
        // KEARNEY starts at DC2, which is stored like any byte after it.
        const QByteArray sent = kearney ? "\x12" + all : all;
        // The extension setting is "*.*", so "B1" is saved with no extension added.
        SavedReception r(e, "B1", [&](Peer &p) { p.send(sent); });
        ASSERT_NE(r.doc, nullptr);
        // The file exists and the document is named and clean with no save through File > Save, so
        // the binary reception was stored directly under its name.
        EXPECT_EQ(r.saves, 0);  // not the save by the settings' line ends
        EXPECT_TRUE(r.doc->bNamed);
        EXPECT_FALSE(r.doc->txtText->IsDirty());
        const QByteArray saved = test::readFile(e.recvFolder + "B1");
        EXPECT_EQ(saved.size(), sent.size());
        EXPECT_TRUE(saved == sent) << saved.toHex().constData();
        EXPECT_TRUE(e.boxes.calls().empty());
    }
}

TEST(RxdExact, EveryEiaDigitArrivesWithEveryHandshake)
{
    const QByteArray program = "%\nO5003\nN10 G01 X10.5 Y-3.\nN1234567890\nN20 M30\n%\n";
    QByteArray tape;
    // The test requires a negative return from isoToEia before it uses `tape`.
    ASSERT_LT(isoToEia(program, tape), 0);
    for (const char *protocol : kAllProtocols) {
        SCOPED_TRACE(protocol);
        PtyEnv e;
        ASSERT_TRUE(e.pty.ok());
        const SaveAsUnix crLf(1);
        e.machine({{"Code", "EIA"}, {"Protokoll", protocol}, {"RecDelay", "0.5"}}, "*.NC");
        const bool kearney = QByteArray(protocol) == "KEARNEY";
        SavedReception r(e, "O5003", [&](Peer &p) { p.send(kearney ? "\x12" + tape : tape); });
        ASSERT_NE(r.doc, nullptr);
        // Unlike the binary test, the EIA reception is saved once through File > Save, and the
        // file holds the program with CR LF ends.
        EXPECT_EQ(r.saves, 1);
        EXPECT_EQ(test::readFile(e.recvFolder + "O5003.NC"),
                  "%\r\nO5003\r\nN10 G01 X10.5 Y-3.\r\nN1234567890\r\nN20 M30\r\n%\r\n");
    }
}

// The silence time of 0.5 ends a reception whose last block "N20 G1 Y" has no line end.
TEST(RxdExact, SilenceInTheMiddleOfABlockReplacesNothing)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    e.machine({{"RecDelay", "0.5"}}, "*.NC");
    const QByteArray old = "'KUND 4\r\n%\r\nO8000 (GAMMAL)\r\nN10 G0 X0\r\nN20 M30\r\n%\r\n";
    test::writeFile(e.recvFolder + "OLD.NC", old);
    e.boxes.answer(MbYes);  // overwrite OLD.NC
    SavedReception r(e, "OLD", [](Peer &p) { p.send("%\nO8000 (NY)\nN10 G0 X1.\nN20 G1 Y"); });
    ASSERT_NE(r.doc, nullptr);
    EXPECT_EQ(test::readFile(e.recvFolder + "OLD.NC"), old);
    EXPECT_EQ(r.saves, 0);
    EXPECT_FALSE(r.doc->bNamed);
    EXPECT_EQ(r.doc->caption(), e.recvFolder + test::wordsNow().untitled);
    EXPECT_TRUE(r.doc->txtText->IsDirty());
    EXPECT_TRUE(r.doc->txtText->TextAll().endsWith("%\r\nO8000 (NY)\r\nN10 G0 X1.\r\nN20 G1 Y"));
    ASSERT_EQ(e.boxes.calls().size(), 2u);
    const MsgBoxCall &box = e.boxes.calls()[1];
    EXPECT_TRUE(box.text.contains(QStringLiteral("mitt i ett block"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("den befintliga filen OLD.NC har inte skrivits över")));
    // 32 = 2 + 11 + 11 + 8 bytes: "%\n", "O8000 (NY)\n", "N10 G0 X1.\n" and the unfinished "N20 G1
    // Y".
    EXPECT_TRUE(box.text.contains(QStringLiteral("32 byte togs emot.")));

    // A new name gets no half program either.
    e.boxes.clear();
    // Trailing spaces and two "\x14" bytes after "Y" still leave the block unfinished.
    SavedReception fresh(e, "NEW", [](Peer &p) { p.send("%\nO8001\nN10 G0 X1.\nN20 G1 Y  \x14\x14"); });
    ASSERT_NE(fresh.doc, nullptr);
    EXPECT_FALSE(QFile::exists(e.recvFolder + "NEW.NC"));
    EXPECT_EQ(fresh.doc->caption(), e.recvFolder + test::wordsNow().untitled);
    EXPECT_TRUE(e.boxes.saw(QStringLiteral("mitt i ett block")));
}

TEST(RxdExact, AProgramEndingAtAnEndOfBlockOrPercentIsSaved)
{
    // A program that began with "%" ends at its closing "%"; one without it
    // at an end of block.
    for (const QByteArray &sent : {QByteArray("O9\nN10 G0 X1.\nN20 M30\n"), QByteArray("%\nO9\nN10 G0 X1.\nN20 M30\n%"),
                                   QByteArray("%\nO9\nN10 G0 X1.\nN20 M30\n%\x14\x14  ")}) {
        SCOPED_TRACE(sent.toHex().constData());
        PtyEnv e;
        ASSERT_TRUE(e.pty.ok());
        e.machine({{"RecDelay", "0.5"}}, "*.NC");
        test::writeFile(e.recvFolder + "O9.NC", "N1 OLD\r\n");
        e.boxes.answer(MbYes);
        SavedReception r(e, "O9", [&](Peer &p) { p.send(sent); });
        ASSERT_NE(r.doc, nullptr);
        EXPECT_EQ(r.saves, 1);
        EXPECT_TRUE(r.doc->bNamed);
        // contains() checks only the received blocks, whatever stands before or after them in the
        // saved file.
        EXPECT_TRUE(test::readFile(e.recvFolder + "O9.NC").contains("O9\r\nN10 G0 X1.\r\nN20 M30\r\n"));
        EXPECT_EQ(e.boxes.calls().size(), 1u);  // the overwrite question only
    }
}

TEST(RxdExact, HeaderAndReceptionEndUpInOneEncoding)
{
    const QString header = QStringLiteral("' KUND: ÅÄÖ");
    const QString comment = QStringLiteral("(FRÄS)");
    // The table follows one rule: when the received text has letters outside plain ASCII, its
    // encoding wins; when it has none, the old header's encoding is kept. In the first case, for
    // example, a UTF-8 header and a plain "N10 G0 X1." give UTF-8.
    struct Case {
        TextEncoding headerIn;
        bool receivedHasLetters;
        TextEncoding receivedIn;
        TextEncoding expected;
    } cases[] = {
        {TextEncoding::Utf8, false, TextEncoding::Windows1252, TextEncoding::Utf8},
        {TextEncoding::Utf8, true, TextEncoding::Windows1252, TextEncoding::Windows1252},
        {TextEncoding::Windows1252, true, TextEncoding::Utf8, TextEncoding::Utf8},
        {TextEncoding::Windows1252, false, TextEncoding::Windows1252, TextEncoding::Windows1252},
        {TextEncoding::Utf8, true, TextEncoding::Utf8, TextEncoding::Utf8},
    };
    for (const Case &c : cases) {
        // The three case fields are packed into one number so a failing pass can be told apart in
        // the output.
        SCOPED_TRACE(int(c.headerIn) * 100 + int(c.receivedHasLetters) * 10 + int(c.receivedIn));
        PtyEnv e;
        ASSERT_TRUE(e.pty.ok());
        const SaveAsUnix crLf(1);
        e.machine({{"RecDelay", "0.5"}}, "*.NC");
        // The old file's first line becomes the header of the saved reception; its second line is
        // not expected in the result.
        test::writeFile(e.recvFolder + "O3.NC", encodeText(header + "\r\nN1 G0 ÖVRIGT\r\n", c.headerIn));
        e.boxes.answer(MbYes);
        const QString body = c.receivedHasLetters ? "N10 G0 X1. " + comment : QStringLiteral("N10 G0 X1.");
        const QByteArray sent = "%\n" + encodeText(body, c.receivedIn) + "\n%\n";
        SavedReception r(e, "O3", [&](Peer &p) { p.send(sent); });
        ASSERT_NE(r.doc, nullptr);
        EXPECT_EQ(r.saves, 1);
        const QByteArray saved = test::readFile(e.recvFolder + "O3.NC");
        EXPECT_EQ(textEncodingOf(saved), c.expected);
        if (c.expected == TextEncoding::Utf8) {
            EXPECT_TRUE(isValidUtf8(saved));
        }
        const QString text = decodeText(saved, c.expected);
        EXPECT_TRUE(text.startsWith(header + "\r\n'---")) << text.toStdString();
        // The saved file carries a header line naming the machine, here "PTY", after the "'---"
        // rule.
        EXPECT_TRUE(text.contains(QStringLiteral("' FRÅN PTY ")));
        EXPECT_TRUE(text.endsWith("\r\n%\r\n" + body + "\r\n%\r\n")) << text.toStdString();
        // What the window shows is what was saved.
        EXPECT_EQ(r.doc->txtText->encoding(), c.expected);
    }
}

TEST(RxdExact, ABinaryReceptionIntoAFileWithAHeaderIsStillTheBytesThatCame)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    // The 14 bytes mix CR, LF and lone CRs; the saved file must be exactly them, with neither the
    // old header added nor line ends changed.
    const SaveAsUnix lf(2);  // must not touch the CR LF that came
    e.machine({{"Code", "BINÄR"}, {"RecDelay", "0.5"}});
    test::writeFile(e.recvFolder + "P1", "'KOMMENTAR\r\nDATA\r\n");
    e.boxes.answer(MbYes);
    const QByteArray sent("\x01\x02\r\n\n\rP1=5\r\n%", 14);
    SavedReception r(e, "P1", [&](Peer &p) { p.send(sent); });
    ASSERT_NE(r.doc, nullptr);
    EXPECT_EQ(test::readFile(e.recvFolder + "P1"), sent);
    // The header work file must not be left behind after a binary reception.
    EXPECT_FALSE(QFile::exists(tmpFile(kHeaderTmp)));
}

// ---------------------------------------------------------------------------
// "BINÄR": the bytes as they came, whatever they are

namespace {
const QByteArray kMarked("\xEF\xBB\xBF\x25\x0A\x4E\x31\x30\x20\x47\x31\x0D\x0A\x58\x00\x59\x0D\x5A\x0A", 19);
// All 256 byte values in ascending order, 0 to 255.
QByteArray allBytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}
}

TEST(RxdBinary, StoredUnderItsNameAsTheBytesThatCameHoweverTheyEnd)
{
    // Ten bytes ending with no line end or "%".
    const QByteArray cut("\x01\x02\x41\x42\x43\x0D\x0A\x58\x59\x5A", 10);
    struct Case {
        QByteArray sent;
        bool byHand;        // "&Avsluta" with no silence time, else the silence timer
        const char *typed;  // the name typed
        bool existing;      // "B1" is there already
    } cases[] = {
        {kMarked, false, "B1", false}, {allBytes(), false, "B1", true},  {cut, false, "b1", true},
        {kMarked, true, "b1", true},   {allBytes(), true, "B1", false},  {cut, true, "B1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.byHand ? " by hand " : " by silence ") + c.sent.left(4).toHex().constData());
        PtyEnv e;
        ASSERT_TRUE(e.pty.ok());
        const SaveAsUnix crLf(1);  // must not touch a binary reception
        // For the by-hand cases a zero silence time leaves the abort click, made once every byte
        // has come, as the only end.
        e.machine({{"Code", "BINÄR"}, {"RecDelay", c.byHand ? "0" : "0.5"}});
        if (c.existing) {
            test::writeFile(e.recvFolder + "B1", "'OLD HEADER\r\nOLD\r\n");
            e.boxes.answer(MbYes);
        }
        SavedReception r(e, c.typed, [&](Peer &p) { p.send(c.sent); }, c.byHand ? c.sent.size() : -1);
        ASSERT_NE(r.doc, nullptr);
        EXPECT_EQ(r.saves, 0);  // not the save by the settings' line ends
        // The one file of that name holds the bytes, and the window shows it as saved.
        EXPECT_EQ(QDir(e.recvFolder).entryList(QDir::Files), QStringList({"B1"}));
        EXPECT_EQ(test::readFile(e.recvFolder + "B1").toHex(' '), c.sent.toHex(' '));
        EXPECT_EQ(r.doc->caption(), e.recvFolder + "B1");
        EXPECT_TRUE(r.doc->bNamed);
        EXPECT_FALSE(r.doc->txtText->IsDirty());
        EXPECT_EQ(r.doc->program()->fileBytes().toHex(' '), c.sent.toHex(' '));
        ASSERT_EQ(e.boxes.calls().size(), c.existing ? 1u : 0u);
        if (c.existing)
            EXPECT_EQ(e.boxes.calls()[0].text, QStringLiteral("B1 finns redan !\r\nSkall den skrivas över ? "));
        // No work file is left in the temporary folder after the save.
        EXPECT_TRUE(QDir(e.env.tmpPath()).entryList(QDir::Files).isEmpty());
    }
}

TEST(RxdBinary, APortFailureKeepsTheOlderFileAndSaysSo)
{
    PtyEnv e;
    ASSERT_TRUE(e.pty.ok());
    // 600 s of silence time, so the close of the master is what ends the reception.
    e.machine({{"Code", "BINÄR"}, {"RecDelay", "600"}});
    const QByteArray old = "OLD BINARY\r\n";
    test::writeFile(e.recvFolder + "B1", old);
    e.boxes.answer(MbYes);
    SavedReception r(e, "B1", [&](Peer &p) {
        p.send(kMarked, 300);
        ::close(e.pty.master);  // the cable is pulled
    });
    // The script closed the master; -1 keeps Pty's destructor from closing it again.
    e.pty.master = -1;
    ASSERT_NE(r.doc, nullptr);
    EXPECT_EQ(test::readFile(e.recvFolder + "B1"), old);
    EXPECT_EQ(r.saves, 0);
    EXPECT_FALSE(r.doc->bNamed);
    EXPECT_EQ(r.doc->caption(), e.recvFolder + test::wordsNow().untitled);
    // The untitled document still holds the 19 bytes exactly as they came, counted in the message
    // below.
    EXPECT_EQ(r.doc->program()->fileBytes().toHex(' '), kMarked.toHex(' '));
    ASSERT_EQ(e.boxes.calls().size(), 2u);
    EXPECT_TRUE(e.boxes.calls()[1].text.contains(QStringLiteral("19 byte togs emot.")));
    EXPECT_TRUE(e.boxes.calls()[1].text.contains(QStringLiteral("den befintliga filen B1 har inte skrivits över")));
}

// ---------------------------------------------------------------------------
// ISO: every end of block the set-up offers

TEST(RxdIso, EveryEndOfBlockGivesOneBlockALine)
{
    const QByteArray program = "%\nO4000\nN10 G0 X1.\nN20 M30\n%\n";
    // Each form of line end, including "\n\r\r", is sent in place of every LF and must give the
    // same five lines.
    for (const QByteArray eob : {QByteArray("\r"), QByteArray("\n"), QByteArray("\r\n"), QByteArray("\n\r\r")}) {
        SCOPED_TRACE(eob.toHex().constData());
        PtyEnv e;
        ASSERT_TRUE(e.pty.ok());
        const SaveAsUnix crLf(1);
        e.machine({{"RecDelay", "0.5"}}, "*.NC");
        SavedReception r(e, "O4000", [&](Peer &p) { p.send(QByteArray(program).replace("\n", eob)); });
        ASSERT_NE(r.doc, nullptr);
        EXPECT_EQ(r.saves, 1);
        EXPECT_EQ(test::readFile(e.recvFolder + "O4000.NC"), "%\r\nO4000\r\nN10 G0 X1.\r\nN20 M30\r\n%\r\n");
        // Five blocks, each on its own line, and the empty line after the last end; "\n\r\r" makes
        // no extra empty lines.
        EXPECT_EQ(r.doc->txtText->Count(), 6);  // five blocks and the empty line after the last
        EXPECT_TRUE(e.boxes.calls().empty());
    }
}

// ---------------------------------------------------------------------------
// One rule however a reception ends

TEST(RxdEnds, AnUnfinishedReceptionReplacesNothingAndGoesUnderNoName)
{
    // Silence, the abort click and the closed port must all lead to the same result for an
    // unfinished program. The last case shows that a lost port counts as unfinished even after a
    // closing "%".
    enum class End { Silence, ByHand, PeerGone };
    const QByteArray old = "'KUND 4\r\n%\r\nO8000 (GAMMAL)\r\nN10 G0 X0\r\nN20 M30\r\n%\r\n";
    struct Case {
        End end;
        QByteArray sent;
        const char *told;
    } cases[] = {
        // Right after a block, the closing "%" never came.
        {End::Silence, "%\nO8000 (NY)\nN10 G0 X1.\n", "det avslutande \"%\" kom aldrig"},
        {End::ByHand, "%\nO8000 (NY)\nN10 G0 X1.\n", "det avslutande \"%\" kom aldrig"},
        // In the middle of a block.
        {End::Silence, "%\nO8000 (NY)\nN10 G0 X1.\nN20 G1", "mitt i ett block"},
        {End::ByHand, "%\nO8000 (NY)\nN10 G0 X1.\nN20 G1", "mitt i ett block"},
        // The port went away, though the program came whole.
        {End::PeerGone, "%\nO8000 (NY)\nN10 G0 X1.\n%\n", "Mottagningen avbröts."},
    };
    for (const Case &c : cases) {
        for (const char *typed : {"NEW", "OLD", "old"}) {
            SCOPED_TRACE(std::string(typed) + " " + c.told + " " + std::to_string(int(c.end)));
            PtyEnv e;
            ASSERT_TRUE(e.pty.ok());
            // Each way of ending gets a silence time that leaves it the only way: 0.5 s for
            // silence, 0 for by hand, 600 s for the closed port.
            e.machine({{"RecDelay", c.end == End::Silence ? "0.5" : c.end == End::ByHand ? "0" : "600"}}, "*.NC");
            test::writeFile(e.recvFolder + "OLD.NC", old);
            // "OLD" and "old" both name the existing OLD.NC and so both get the overwrite
            // question; "NEW" does not.
            const bool existing = QByteArray(typed) != "NEW";
            if (existing)
                e.boxes.answer(MbYes);
            SavedReception r(
                e, typed,
                [&](Peer &p) {
                    p.send(c.sent, 300);
                    if (c.end == End::PeerGone)
                        ::close(e.pty.master);
                },
                c.end == End::ByHand ? c.sent.size() : -1);
            if (c.end == End::PeerGone)
                e.pty.master = -1;
            ASSERT_NE(r.doc, nullptr);
            EXPECT_EQ(r.saves, 0);
            EXPECT_FALSE(r.doc->bNamed);
            EXPECT_EQ(r.doc->caption(), e.recvFolder + test::wordsNow().untitled);
            EXPECT_TRUE(r.doc->txtText->TextAll().endsWith(QByteArray(c.sent).replace("\n", "\r\n")));
            // The program of that name is as it was, and no other file was made.
            EXPECT_EQ(test::readFile(e.recvFolder + "OLD.NC"), old);
            EXPECT_EQ(QDir(e.recvFolder).entryList(QDir::Files), QStringList({"OLD.NC"}));
            // With an existing file the overwrite question comes first, so the report is always
            // the last box.
            ASSERT_EQ(e.boxes.calls().size(), existing ? 2u : 1u);
            const QString told = e.boxes.calls().back().text;
            EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
            // The count is the bytes sent, before any CR was added; for the first case that is 24.
            EXPECT_TRUE(told.contains(QStringLiteral("%1 byte togs emot.").arg(c.sent.size()))) << told.toStdString();
            EXPECT_TRUE(told.contains(QStringLiteral("öppnas som ett nytt namnlöst dokument")));
            EXPECT_EQ(told.contains(QStringLiteral("den befintliga filen OLD.NC har inte skrivits över")), existing);
        }
    }
}

// With the closing "%" present, ending by silence or by the abort click both save under the typed
// name; "old" lands on the existing OLD.NC.
TEST(RxdEnds, AWholeProgramGoesUnderItsNameHoweverItEnds)
{
    const QByteArray sent = "%\nO8000 (NY)\nN10 G0 X1.\n%\n";
    for (const bool byHand : {false, true}) {
        for (const char *typed : {"NEW", "old"}) {
            SCOPED_TRACE(std::string(typed) + (byHand ? " by hand" : " by silence"));
            PtyEnv e;
            ASSERT_TRUE(e.pty.ok());
            const SaveAsUnix crLf(1);
            e.machine({{"RecDelay", byHand ? "0" : "0.5"}}, "*.NC");
            test::writeFile(e.recvFolder + "OLD.NC", "N1 OLD\r\n");
            e.boxes.answer(MbYes);
            SavedReception r(e, typed, [&](Peer &p) { p.send(sent); }, byHand ? sent.size() : -1);
            ASSERT_NE(r.doc, nullptr);
            EXPECT_EQ(r.saves, 1);
            const QString file = QByteArray(typed) == "NEW" ? "NEW.NC" : "OLD.NC";
            EXPECT_EQ(r.doc->caption(), e.recvFolder + file);
            EXPECT_EQ(test::readFile(e.recvFolder + file), QByteArray(sent).replace("\n", "\r\n"));
            // "NEW" adds NEW.NC beside OLD.NC, giving two files; "old" replaces OLD.NC, leaving
            // one.
            EXPECT_EQ(QDir(e.recvFolder).entryList(QDir::Files).size(), QByteArray(typed) == "NEW" ? 2 : 1);
        }
    }
}

// ---------------------------------------------------------------------------
// A work file that cannot be written loses nothing

TEST(RxdFull, AFullTemporaryFolderKeepsWhatCameAndSaysWhere)
{
    QByteArray program = "%\nO1\n";
    // Blocks are added until the program reaches 1 MiB, well past the 64 KB limit on the work
    // file.
    for (int i = 1; program.size() < 1024 * 1024; ++i)
        program += "N" + QByteArray::number(i) + " G01 X" + QByteArray::number(i % 1000) + ".5 Y-2.25 F300\n";
    program += "M30\n%\n";
    const QByteArray stored = QByteArray(program).replace("\n", "\r\n");
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        PtyEnv e;
        ASSERT_TRUE(e.pty.ok());
        const SaveAsUnix crLf(1);
        // The whole program ends by a one-second silence. The cut one gets 600 s, so only the
        // close of the master ends it.
        e.machine({{"RecDelay", whole ? "1" : "600"}, {"Protokoll", "INGEN"}}, "*.NC");
        // The work file takes 64 KB and no more, as on a full disk.
        auto limit = std::make_unique<test::FileSizeLimit>(64 * 1024);
        ASSERT_TRUE(limit->active());
        SavedReception r(
            e, "BIG",
            [&](Peer &p) {
                // Dropping the last four bytes, "0\n%\n", leaves the reception inside the "M3"
                // block.
                p.send(whole ? program : program.left(program.size() - 4), 300);
                if (!whole)
                    ::close(e.pty.master);
            },
            -1, [&] { limit.reset(); });
        limit.reset();
        if (!whole)
            e.pty.master = -1;
        ASSERT_NE(r.doc, nullptr);
        const QByteArray expected = whole ? stored : QByteArray(program.left(program.size() - 4)).replace("\n", "\r\n");
        // The document holds every byte that came, in CR LF form, though the work file could take
        // only 64 KB of it.
        EXPECT_TRUE(r.doc->txtText->TextAll() == expected) << r.doc->txtText->TextAll().size() << " " << expected.size();
        const QString told = e.boxes.calls().empty() ? QString() : e.boxes.calls().back().text;
        EXPECT_TRUE(told.contains(QStringLiteral("Arbetsfilen %1 kunde inte skrivas").arg(tmpFile(kRxdTmp))))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("Ingenting av det som togs emot har gått förlorat")));
        if (whole) {
            EXPECT_TRUE(told.contains(QStringLiteral("programmet sparas som %1BIG.NC").arg(e.recvFolder)));
            EXPECT_EQ(r.saves, 1);
            EXPECT_TRUE(test::readFile(e.recvFolder + "BIG.NC") == stored);
        } else {
            EXPECT_TRUE(told.contains(QStringLiteral("öppnas som ett nytt namnlöst dokument")));
            EXPECT_EQ(r.saves, 0);
            EXPECT_FALSE(QFile::exists(e.recvFolder + "BIG.NC"));
        }
        // Nothing is left in the temporary folder in either case.
        EXPECT_TRUE(QDir(e.env.tmpPath()).entryList(QDir::Files).isEmpty());
    }
}
