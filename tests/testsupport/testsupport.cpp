/*
 * Test helpers that set up folders, processes and threads around the code under test. TempEnv
 * points the program-wide data and temporary paths into fresh folders for one test. The
 * forked-child helpers kill a save in place at a chosen writer step or switch users, and report
 * how the child ended. FileSizeLimit, NameSwapper and PipeWatch stage a full disk, a file renamed
 * under the program and a reader stuck on a named pipe. MsgBoxRecorder and untilLongWorkIsOver
 * stand in for a user and an event loop.
 */
#include "testsupport.h"

#include "core/progress.h"
#include <QTest>

#include "core/atomicfile.h"
#include "core/globals.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumrik::test {

// The members data_ and tmp_ are declared before oldData_ and oldTmp_, so both folders exist
// before the body points the globals into them.
TempEnv::TempEnv() : oldData_(gsDataPath), oldTmp_(gsTmpPath)
{
    gsDataPath = data_.path();
    gsTmpPath = tmp_.path();
}

// The body runs before the members are destroyed, so the globals point back at their old values
// before the temporary folders are removed.
TempEnv::~TempEnv()
{
    gsDataPath = oldData_;
    gsTmpPath = oldTmp_;
}

bool killSaveInPlace(const QString &path, const QByteArray &bytes, int step)
{
    // In the child, the hook counts writer steps and kills the child at the step-th one; _exit
    // keeps the child from running the parent's exit handlers or the test framework.
    const pid_t pid = ::fork();
    if (pid == 0) {
        setInPlaceStepHook([step, n = 0](InPlaceStep) mutable {
            if (++n == step)
                ::raise(SIGKILL);
        });
        // A writer that throws or finishes still ends with a normal exit, so the caller gets false
        // whenever the kill never came.
        try {
            writeFileAtomic(path, bytes);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    // A failed fork (pid below zero) or any end other than SIGKILL gives false.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

QByteArray programOfAKilledSave(const QString &path, const QByteArray &old)
{
    const QByteArray fresh = "%\r\nO1 (NY)\r\n%\r\n";
    // The hard link gives the file a second name, so the save must go in place. Requiring old to
    // be longer than the 15 bytes of fresh leaves old bytes behind the new text.
    if (old.size() <= fresh.size() || !QDir().mkpath(QFileInfo(path).absolutePath()) || !writeFile(path, old)
        || ::link(QFile::encodeName(path).constData(), QFile::encodeName(path + "-ARKIV").constData()) != 0
        || !killSaveInPlace(path, fresh))
        return {};
    const QByteArray mixed = readFile(path);
    // For example, a 40-byte old text passes when the file starts with the 15 fresh bytes and is
    // neither those alone nor the untouched old text.
    return mixed.startsWith(fresh) && mixed != fresh && mixed != old ? mixed : QByteArray();
}

// When getrlimit fails, nothing is changed and active() stays false.
FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    saved_ = limit.rlim_cur;
    // Ignoring SIGXFSZ makes the kernel fail the write instead of ending the process. Only the
    // soft limit is lowered, so a size above the hard limit makes setrlimit fail.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN); // a short write, not a killed process
    handlerSet_ = oldHandler_ != SIG_ERR;
    limit.rlim_cur = rlim_t(bytes);
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// The soft limit goes back only if it was lowered. The signal handler goes back whenever it was
// replaced, even if setrlimit failed.
FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit;
    if (active_ && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = rlim_t(saved_);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (handlerSet_)
        std::signal(SIGXFSZ, oldHandler_);
}

QString TempEnv::write(const QString &name, const QByteArray &bytes) const
{
    const QString p = path(name);
    QDir().mkpath(QFileInfo(p).absolutePath());
    // A failed write is not reported; the path is returned either way.
    writeFile(p, bytes);
    return p;
}

QProcessEnvironment sessionEnvironment(const QString &root)
{
    // Starting from the current environment keeps variables such as LUMRIK_TEST and
    // QT_QPA_PLATFORM for the started program.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root + "/home");
    env.insert("XDG_DATA_HOME", root + "/home/.local/share");
    env.insert("XDG_CONFIG_HOME", root + "/home/.config");
    env.insert("XDG_CACHE_HOME", root + "/home/.cache");
    env.insert("XDG_STATE_HOME", root + "/home/.local/state");
    env.insert("XDG_RUNTIME_DIR", root + "/runtime");
    env.insert("TMPDIR", root + "/tmp");
    env.insert("LUMRIK_DATA", root + "/data");
    return env;
}

namespace {
// Every folder above `folder` lets other users pass through it.
bool othersPassAbove(const QString &folder)
{
    // The first cdUp skips `folder` itself; every ancestor up to and including the root must have
    // the others-execute bit.
    for (QDir d(folder); d.cdUp();) {
        struct stat st;
        if (::stat(QFile::encodeName(d.absolutePath()).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
        if (d.isRoot())
            break;
    }
    return true;
}
}

FolderOthersReach::FolderOthersReach(const TempEnv &env)
{
    // The test run's own folders, from the run's root down to the program folder.
    QStringList ours;
    // Walking upward and prepending leaves the list ordered from the run's lumrik-test- folder
    // down to the data folder. Without such a folder, the first entry fails the name check below.
    for (QDir d(env.dataPath()); !d.isRoot(); d.cdUp()) {
        ours.prepend(d.absolutePath());
        if (d.dirName().startsWith(QLatin1String("lumrik-test-")))
            break;
    }
    if (!ours.isEmpty() && QDir(ours.first()).dirName().startsWith(QLatin1String("lumrik-test-"))
        && othersPassAbove(ours.first())) {
        // Mode 0755 lets others enter and read, but only the owner may write.
        for (const QString &f : ours)
            ::chmod(QFile::encodeName(f).constData(), 0755);
        path_ = env.dataPath();
        return;
    }
    // The run lies in a folder closed to others (a private TMPDIR).
    own_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/lumrik-test-XXXXXX"));
    if (own_->isValid() && othersPassAbove(own_->path())) {
        ::chmod(QFile::encodeName(own_->path()).constData(), 0755);
        path_ = own_->path();
        return;
    }
    // path_ stays empty, which callers check.
    why_ = QStringLiteral("the test run's folder lies under a folder other users cannot enter, and /tmp is "
                          "no way out either");
}

FolderOthersReach::~FolderOthersReach() = default;

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file and an empty file both give empty bytes.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write, as under FileSizeLimit, gives false.
    return f.write(bytes) == bytes.size();
}

static int defaultAnswer(const MsgBoxCall &c)
{
    // The value of c.buttons picks the column and defaultButton picks the table. For example,
    // buttons 3 with defaultButton 2 gives MbCancel.
    static const int first[] = {MbOk, MbOk, MbYes, MbYes, MbRetry, MbAbort};
    static const int second[] = {MbOk, MbCancel, MbNo, MbNo, MbCancel, MbRetry};
    static const int third[] = {MbOk, MbCancel, MbNo, MbCancel, MbCancel, MbIgnore};
    const int b = int(c.buttons);
    switch (c.defaultButton) {
    case 1: return second[b];
    case 2: return third[b];
    default: return first[b];
    }
}

MsgBoxRecorder::MsgBoxRecorder()
{
    // Every call is recorded, and queued answers are used first in, first out.
    setMsgBoxHook([this](const MsgBoxCall &c) {
        calls_.push_back(c);
        if (!answers_.empty()) {
            int a = answers_.front();
            answers_.pop_front();
            return a;
        }
        return defaultAnswer(c);
    });
}

// Removing the hook keeps it from reaching a destroyed recorder.
MsgBoxRecorder::~MsgBoxRecorder() { setMsgBoxHook({}); }

bool MsgBoxRecorder::saw(const QString &textPart) const
{
    for (const auto &c : calls_)
        if (c.text.contains(textPart))
            return true;
    return false;
}

bool openRawPty(int &master, int &slave, QString &path)
{
    char name[256] = {};
    // cfmakeraw fills the zeroed termios, and openpty applies it to the slave before anything is
    // sent.
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0)
        return false;
    path = QString::fromLocal8Bit(name);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return true;
}

int runAsUser(unsigned uid, unsigned gid, const std::vector<unsigned> &groups, const std::function<int()> &work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::vector<gid_t> list(groups.begin(), groups.end());
        // setuid comes last, because once root is given up, setgroups and setgid would fail.
        if (::setgroups(list.size(), list.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(77);
        ::_exit(work());
    }
    int status = 0;
    // The exit status keeps only the low eight bits of the value work returns.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool untilLongWorkIsOver()
{
    // One round of the event loop at a time, so that what waits for the end
    // of the work (held keys, questions) has not come yet on return.
    QDeadlineTimer deadline(300000);
    while (LongWork::underWay()) {
        if (deadline.hasExpired())
            return false;
        // processEvents returns false when it handled nothing, and the 1 ms sleep keeps the loop
        // from spinning.
        if (!QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents))
            QThread::msleep(1);
    }
    return true;
}

NameSwapper::NameSwapper(const QString &name, const QString &first, const QString &second)
{
    const QByteArray target = QFile::encodeName(name);
    const QByteArray files[2] = {QFile::encodeName(first), QFile::encodeName(second)};
    const QByteArray temp = target + ".swap";
    // Each pass links the next file under the temporary name, then renames it over the target in
    // one step. A swap is counted only when both succeed.
    thread_ = std::thread([=, this] {
        for (int i = 0; !stop_; ++i) {
            ::unlink(temp.constData());
            if (::link(files[i % 2].constData(), temp.constData()) == 0
                && ::rename(temp.constData(), target.constData()) == 0)
                ++swaps_;
            std::this_thread::yield();
        }
        ::unlink(temp.constData());
    });
}

NameSwapper::~NameSwapper()
{
    // The thread finishes its pass and removes the temporary name before join returns.
    stop_ = true;
    thread_.join();
}

bool NameSwapper::waitForSwaps(int n) const
{
    // The count starts from the swaps already made.
    const int until = swaps_ + n;
    QDeadlineTimer deadline(60000);
    while (swaps_ < until && !deadline.hasExpired())
        QThread::msleep(1);
    return swaps_ >= until;
}

PipeWatch::PipeWatch(const QString &pipe, int seconds)
{
    const QByteArray p = QFile::encodeName(pipe);
    thread_ = std::thread([=, this] {
        std::unique_lock lock(mutex_);
        // When done comes in time, the thread ends without touching the pipe.
        if (wake_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; }))
            return;
        // Still not done: whatever waits on the pipe is let go, again and
        // again, until the work ends.
        while (!done_) {
            // A non-blocking open for writing succeeds only while a reader has the pipe open.
            // Closing it again releases a reader waiting in open or read.
            const int fd = ::open(p.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                rescued_ = true;
                ::close(fd);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; });
        }
    });
}

PipeWatch::~PipeWatch()
{
    done();
    thread_.join();
}

void PipeWatch::done()
{
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
}

bool colleaguesLink(const QString &target, const QString &at)
{
    if (!QFile::link(target, at))
        return false;
    // As root, the link itself gets the colleague's user and group; other users skip this and
    // succeed.
    return ::geteuid() != 0 || ::lchown(QFile::encodeName(at).constData(), kColleagueUid, kColleagueUid) == 0;
}

bool swapFolderForLink(const QString &folder, const QString &elsewhere)
{
    // If the link fails, the folder stays moved away.
    return QDir().rename(folder, folder + QStringLiteral("-flyttad")) && colleaguesLink(elsewhere, folder);
}

QStringList allEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}
