/*
 * Starts other programs from the exact bytes of their arguments, then waits for them or reaps them
 * in the background. It also opens files and addresses through the desktop, shows folder and save
 * dialogs, trashes and renames entries through an opened folder, turns stored colours into Qt
 * colours, paints the menu bar and opens help pages. spawnChild is the one starter behind ExecCmd,
 * RkRunAndWait and RkStartProgram, and waitChild collects the end for all three. The program file
 * path and the test hooks are function-local statics shared by the whole process. Help uses the
 * owner widget that HelpInit sets and HelpQuit clears.
 */
#include "core/services.h"

#include "core/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/msgbox.h"
#include "core/openedfolder.h"
#include "core/paths.h"
#include "core/trash.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QSerialPortInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lumrik {

namespace {
// Built on first use. An empty string means nothing has been set.
QString &programFileRef()
{
    static QString path;
    return path;
}
}

// Falls back to this process's own program while nothing is set, so setting "" restores the
// fallback.
QString RkProgramFile()
{
    return programFileRef().isEmpty() ? QCoreApplication::applicationFilePath() : programFileRef();
}

void setRkProgramFile(const QString &path) { programFileRef() = path; }

TestHooks &testHooks()
{
    static TestHooks hooks;
    return hooks;
}

namespace {

// A child process started from byte strings: Qt's own starter turns every
// argument into the local encoding, which cannot carry a name that is not
// UTF-8.
pid_t spawnChild(const QString &program, const QStringList &arguments, const QString &folder, bool ownSession)
{
    // A name without a slash is looked up in PATH. When none is found the result is empty and
    // nothing is started.
    QString path = RkNativePath(program);
    if (!path.contains('/'))
        path = QStandardPaths::findExecutable(path);
    if (path.isEmpty())
        return -1;
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(arguments.size()) + 1);
    // argv[0] is the resolved path, not the name as given.
    bytes.push_back(RkNameBytes(path));
    for (const QString &a : arguments)
        bytes.push_back(RkNameBytes(a));
    for (const QByteArray &b : bytes)
        if (b.contains('\0'))
            return -1; // it would reach the program cut short
    // argv points into the buffers of `bytes`, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // An empty folder leaves the child in this process's working folder.
    const QByteArray dir = folder.isEmpty() ? QByteArray() : RkPathBytes(folder);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (!dir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    // The program starts with the signals as a fresh process has them.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Nothing blocked and every signal at its default, so the child inherits no blocked or ignored
    // signal from this process.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // The child gets a session of its own, apart from this process's session and process group.
    if (ownSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    // posix_spawn takes the path as it is, with no PATH search, which is why the path was resolved
    // above. rc is an error number, and pid holds a value only when rc is 0.
    const int rc = posix_spawn(&pid, bytes.front().constData(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for a child's end: its exit code, or -1 when it did not end normally.
int waitChild(pid_t pid)
{
    int status = 0;
    // Retried when a signal interrupts the wait. Any other failure, such as ECHILD, gives -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal gives -1, the same as a failed wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}

bool RkRunAndWait(const QString &program, const QStringList &arguments, const QString &folder, int &exitCode)
{
    // Set first, so that a child that never started leaves -1.
    exitCode = -1;
    const pid_t pid = spawnChild(program, arguments, folder, false);
    if (pid < 0)
        return false;
    exitCode = waitChild(pid);
    return exitCode >= 0;
}

int ExecCmd(const QString &program, const QStringList &arguments, const QString &folder, int *exitCode)
{
    // Returns 1 only when the start fails. A child killed by a signal still gives 0, with
    // *exitCode set to -1.
    return RkGuard("ExecCmd()", [&]() -> int {
        const pid_t pid = spawnChild(program, arguments, folder, false);
        if (pid < 0)
            return 1;
        const int code = waitChild(pid);
        if (exitCode)
            *exitCode = code;
        return 0;
    });
}

bool RkStartProgram(const QString &program, const QStringList &arguments, const QString &folder)
{
    const pid_t pid = spawnChild(program, arguments, folder, true);
    if (pid < 0)
        return false;
    // Left running; its end is collected so that it leaves no zombie behind.
    std::thread([pid] { waitChild(pid); }).detach();
    return true;
}

bool RkShellOpen(const QString &pathOrUrl)
{
    // Anything containing "://" is taken as an address; everything else is a local path.
    if (pathOrUrl.contains("://"))
        return QDesktopServices::openUrl(QUrl(pathOrUrl));
    return QDesktopServices::openUrl(QUrl::fromLocalFile(RkNativePath(pathOrUrl)));
}


QString EnumSerialPorts()
{
    QString out;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        out += info.systemLocation() + QStringLiteral("\r\n");
    return out;
}

QString BrowseForFolder(const QString &prompt, QWidget *owner, const QString &initialFolder)
{
    return QFileDialog::getExistingDirectory(owner, prompt, RkNativePath(RkAddBackslash(initialFolder)));
}

QString ShowSaveFileDialog(QWidget *owner, const QString &title, QString &initialFile,
                           const QString &initialFolder, const QString &defaultExtension,
                           const QString &filter, int filterIndex)
{
    initialFile = RkNativePath(initialFile);
    // When the folder part is not an existing folder, only the file name is kept. The caller sees
    // the change through the reference.
    if (!IsDirectory(GetPathPart(initialFile)))
        initialFile = GetFileNamePart(initialFile);
    QStringList pairs = filter.split('|');
    QStringList filters;
    // Pairs are read two at a time and an odd last element is ignored. "Text (*.txt)|*.txt;*.log"
    // gives "Text (*.txt *.log)".
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
        QString pattern = pairs[i + 1];
        pattern.replace(';', ' ');
        filters << (pairs[i].contains('(') ? pairs[i].left(pairs[i].indexOf('(')).trimmed() : pairs[i])
                       + " (" + pattern + ")";
    }
    QFileDialog dlg(owner, title);
    dlg.setObjectName("dlgSaveFile");
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::DontUseNativeDialog, testHooks().plainFileDialogs);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // filterIndex counts from 1, and 0 or below picks the first filter. An index past the end
        // makes value() return "", which selects no filter.
        dlg.selectNameFilter(filters.value(std::max(filterIndex, 1) - 1));
    }
    if (!defaultExtension.isEmpty())
        dlg.setDefaultSuffix(defaultExtension.startsWith('.') ? defaultExtension.mid(1) : defaultExtension);
    if (!initialFolder.isEmpty())
        dlg.setDirectory(RkNativePath(initialFolder));
    if (!initialFile.isEmpty())
        dlg.selectFile(initialFile);
    // A cancelled dialog, or one that returns no file, gives "".
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

int ShellDeleteFileIn(const OpenedFolder &folder, const QString &name, int flags)
{
    struct stat st;
    // The entry is looked up without following a link, so a link counts as an entry. When the
    // entry or the folder is missing the result is 2 and nothing is touched.
    if (!folder.isOpen() || ::fstatat(folder.fd(), RkPathBytes(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 2;
    // Flag 0x40 moves the entry to the trash; without it the entry is removed outright.
    if (flags & 0x40)
        return RkMoveToTrash(folder, name) == 0 ? 0 : 1;
    return folder.removeFile(name) == 0 ? 0 : 1;
}

int ShellDeleteFile(QWidget *, const QString &path, const QString &, int flags)
{
    const QString p = RkNativePath(path);
    const qsizetype slash = p.lastIndexOf('/');
    // "a.txt" gives folder ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x". The name is
    // whatever follows the last slash.
    const OpenedFolder folder(slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : p.left(slash));
    return ShellDeleteFileIn(folder, p.mid(slash + 1), flags);
}

int ShellRenameFileIn(const OpenedFolder &folder, const QString &from, const QString &to)
{
    struct stat st;
    if (!folder.isOpen() || !folder.lookup(from, st))
        return 2;
    const int e = folder.rename(from, to);
    // EEXIST is reported as 0xB7; every other failure is 1.
    return e == 0 ? 0 : e == EEXIST ? 0xB7 : 1;
}

int ShellRenameFile(QWidget *, const QString &oldPath, const QString &newPath, const QString &, int)
{
    const QString from = RkNativePath(oldPath), to = RkNativePath(newPath);
    const qsizetype a = from.lastIndexOf('/'), b = to.lastIndexOf('/');
    // Within one folder: through that folder, opened once.
    if (a > 0 && a == b && from.left(a) == to.left(b))
        return ShellRenameFileIn(OpenedFolder(from.left(a)), from.mid(a + 1), to.mid(b + 1));
    if (!RkFileExists(from))
        return 2;
    const int e = RkRenamePath(from, to);
    return e == 0 ? 0 : e == EEXIST ? 0xB7 : 1;
}

QColor rkColor(int colour)
{
    const int c = TranslateOleColor(colour);
    // Red comes from the low byte: 0x0000FF gives red 255.
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

int rkColorValue(const QColor &c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

int TranslateOleColor(int colour)
{
    const unsigned u = unsigned(colour);
    // With the high bit clear, the top byte is dropped: 0x12345678 gives 0x345678.
    if ((u & 0x80000000u) == 0)
        return int(u & 0xFFFFFF);
    const QPalette pal = QGuiApplication::palette();
    QColor c;
    // A system colour's index is its low byte. Indexes not listed give 0, which is black.
    switch (u & 0xFF) {
    case 4: c = pal.color(QPalette::Window); break;        // menu
    case 5: c = pal.color(QPalette::Base); break;          // window
    case 8: c = pal.color(QPalette::Text); break;          // window text
    case 12: c = pal.color(QPalette::Dark); break;         // MDI background
    case 13: c = pal.color(QPalette::Highlight); break;
    case 15: c = pal.color(QPalette::Button); break;
    case 18: c = pal.color(QPalette::ButtonText); break;
    default: return 0;
    }
    return rkColorValue(c);
}

int SetMenuBarColor(QMainWindow *window, int colour, bool includeSubmenus)
{
    if (!window || !window->menuBar())
        return 0;
    // Through the palette and not a style sheet: a sheet's background would
    // also replace the style's highlight of the chosen item, which then shows
    // its text unreadable on the new colour.
    const QColor c = rkColor(colour);
    auto paint = [&c](QWidget *w) {
        QPalette pal = w->palette();
        // Window, Button and Base all get the colour, because the bar and its menus paint
        // different parts from different roles.
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
            pal.setColor(role, c);
        w->setPalette(pal);
    };
    QMenuBar *bar = window->menuBar();
    paint(bar);
    // Without this the bar might not paint its Window colour behind itself.
    bar->setAutoFillBackground(true);
    if (includeSubmenus)
        for (QMenu *m : bar->findChildren<QMenu *>())
            paint(m);
    bar->update();
    return 0;
}

namespace {
QWidget *gHelpOwner = nullptr;
}

void HelpInit(QWidget *owner) { gHelpOwner = owner; }

void ShowHelpTopic(long contextId)
{
    // The page name is matched without regard to case: id 1234 looks for "1234.html". The manual
    // is the next choice, then a message box.
    const QString page = findFileNoCase(gsDataPath + "/help", QString::number(contextId) + ".html");
    if (QFileInfo::exists(page)) {
        RkShellOpen(page);
        return;
    }
    const QString manual = findFileNoCase(gsDataPath, "Lumrik32.pdf");
    if (QFileInfo::exists(manual)) {
        RkShellOpen(manual);
        return;
    }
    RkMsgBox(QStringLiteral("Hjälpavsnittet %1 finns inte installerat.").arg(contextId), MbButtons::Ok,
             MbIcon::Information, {}, 0, gHelpOwner);
}

void HelpQuit() { gHelpOwner = nullptr; }

void GetWheelScrollLines(bool &present, int &lines)
{
    // Without a QApplication, for example in a core-only process, there is no wheel setting to
    // read.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        present = false;
        lines = 0;
        return;
    }
    present = true;
    lines = QApplication::wheelScrollLines();
    // A setting of zero or below is replaced by 3.
    if (lines <= 0)
        lines = 3;
}

}
