#pragma once
// Helpers shared by every test program.
#include "core/msgbox.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumrik::test {

// A fresh program folder and temporary folder for one test; the program-wide
// gsDataPath and gsTmpPath point into it while it lives.
class TempEnv {
public:
    TempEnv();
    ~TempEnv();
    QString dataPath() const { return data_.path(); }
    QString tmpPath() const { return tmp_.path(); }
    QString path(const QString &name) const { return data_.path() + '/' + name; }
    // Writes bytes to a file under the program folder (folders created).
    QString write(const QString &name, const QByteArray &bytes) const;

private:
    QTemporaryDir data_, tmp_;
    QString oldData_, oldTmp_;
};

QByteArray readFile(const QString &path);

// A folder for a test that works as other users too: the test's program
// folder when every folder above it lets other users through (the folders of
// the test run itself are opened to them for it), else a fresh folder of the
// test's own in the system's shared temporary folder, removed with it. When
// neither can be had, path() is empty and why() says so.
class FolderOthersReach {
public:
    explicit FolderOthersReach(const TempEnv &env);
    ~FolderOthersReach();
    QString path() const { return path_; }
    QString path(const QString &name) const { return path_ + '/' + name; }
    QString why() const { return why_; }

private:
    std::unique_ptr<QTemporaryDir> own_;
    QString path_, why_;
};

// A pseudo-terminal pair, raw from the start as a serial port is once opened:
// what one end sends before the other has set its port up is neither echoed
// back nor taken as flow control. The master is non-blocking; `path` names
// the slave. False when no pair could be had.
bool openRawPty(int &master, int &slave, QString &path);

// The environment of a start of the program that keeps everything under
// `root`: its folders "home", "data", "tmp" and "runtime".
QProcessEnvironment sessionEnvironment(const QString &root);
bool writeFile(const QString &path, const QByteArray &bytes);

// Runs `work` in a child process as another user (with only the given
// groups; needs root) and gives its result, 77 when the user could not be
// taken on, -1 when the child did not end normally.
int runAsUser(unsigned uid, unsigned gid, const std::vector<unsigned> &groups, const std::function<int()> &work);

// While it lives, the system refuses to let this process make a file larger
// than the given size, as a full disk would (the write comes back short).
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return active_; }

private:
    unsigned long long saved_ = 0;
    void (*oldHandler_)(int) = nullptr;
    bool handlerSet_ = false;
    bool active_ = false;
};

// Saves `bytes` in place into `path` (which must be written in place: a
// second name, or a folder that may not be written in) in a child process
// that is killed after `step` steps of the writer (3: the first piece of
// the new text is written, the file not yet cut). True when the child was
// killed; the file then holds what the writer had done.
bool killSaveInPlace(const QString &path, const QByteArray &bytes, int step = 3);
// A program whose save in place was killed in the middle: `old` is written
// to `path` with a second name beside it ("<path>-ARKIV", so that a save goes
// in place), then a save of the shorter text "%", "O1 (NY)", "%" is killed
// after its first piece. The file's bytes afterwards, new text followed by
// old; empty when that could not be made.
QByteArray programOfAKilledSave(const QString &path, const QByteArray &old);
// The user the tests take for a colleague who can write the shared folders.
inline constexpr unsigned kColleagueUid = 4343;
// A link to `target` at `at`, the colleague's when run as root; false when it
// could not be made so.
bool colleaguesLink(const QString &target, const QString &at);
// `folder` moved away (to `folder` & "-flyttad") and the colleague's link to
// `elsewhere` put in its place; false when that could not be done.
bool swapFolderForLink(const QString &folder, const QString &elsewhere);
// Every entry of a folder, hidden ones too, by name.
QStringList allEntries(const QString &folder);

// While it lives, a thread of its own puts the files `first` and `second` in
// turn at `name` (a fresh hard link of each, renamed over it), as another
// user's program could in a loop; a named pipe among them stays one pipe.
class NameSwapper {
public:
    NameSwapper(const QString &name, const QString &first, const QString &second);
    ~NameSwapper();
    NameSwapper(const NameSwapper &) = delete;
    NameSwapper &operator=(const NameSwapper &) = delete;
    int swaps() const { return swaps_; }
    // Waits until `n` more swaps were made (a generous ceiling); false when
    // they were not.
    bool waitForSwaps(int n) const;

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> swaps_{0};
    std::thread thread_;
};

// Watches work that must never wait on the named pipe `pipe`: when done() has
// not come within `seconds`, the pipe is opened for writing and closed again
// until it has, so that a read held by the pipe ends and the test fails
// instead of hanging. rescued() tells whether that was needed.
class PipeWatch {
public:
    explicit PipeWatch(const QString &pipe, int seconds = 120);
    ~PipeWatch();
    PipeWatch(const PipeWatch &) = delete;
    PipeWatch &operator=(const PipeWatch &) = delete;
    void done();
    bool rescued() const { return rescued_; }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> rescued_{false};
    std::thread thread_;
};

// Answers message boxes without a display and remembers what was asked.
// Without a queued answer the box's default button is taken.
class MsgBoxRecorder {
public:
    MsgBoxRecorder();
    ~MsgBoxRecorder();
    void answer(int result) { answers_.push_back(result); }
    const std::vector<MsgBoxCall> &calls() const { return calls_; }
    bool saw(const QString &textPart) const;
    void clear() { calls_.clear(); }

private:
    std::deque<int> answers_;
    std::vector<MsgBoxCall> calls_;
};

// Lets the event loop run until no long work is under way: a whole-program
// operation computed off the window ends from the event loop. Returns right
// at the end: what waits for it runs in a later round.
bool untilLongWorkIsOver();

// Every round of the event loop while it lives: `tick` is called.
class EveryRound {
public:
    explicit EveryRound(std::function<void()> tick)
    {
        QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
        timer_.start(0);
    }

private:
    QTimer timer_;
};

}
