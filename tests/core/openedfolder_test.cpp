// Files and folders that are checked and then used: what is done after the
// open goes to the object that was opened, whatever a colleague puts at its
// name meanwhile (a link, a named pipe, another folder), and nothing waits
// on a pipe.
#include "core/errors.h"
#include "core/folderwrites.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/openedfolder.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumrik;
using namespace lumrik::test;

namespace {
QByteArray bytes(const QString &path) { return QFile::encodeName(path); }
}

TEST(OpenedFolder, EverythingAfterTheOpenGoesToTheFolderThatWasOpened)
{
    TempEnv env;
    env.write("ncprog/T1.NC", "delad T1");
    env.write("ncprog/T2.NC", "delad T2");
    env.write("home/work/T1.NC", "egen T1");
    env.write("home/work/T2.NC", "egen T2");
    const QString prog = env.path("ncprog"), work = env.path("home/work");
    const OpenedFolder folder(prog);
    ASSERT_TRUE(folder.isOpen());
    EXPECT_TRUE(folder.stillAtPath());

    ASSERT_TRUE(swapFolderForLink(prog, work));
    EXPECT_FALSE(folder.stillAtPath());
    EXPECT_EQ(folder.removeFile("T1.NC"), 0);
    EXPECT_EQ(folder.rename("T2.NC", "T3.NC"), 0);
    EXPECT_EQ(folder.makeFolder("NY"), 0);
    Fd made(folder.createFile("NY.NC"));
    EXPECT_GE(made.fd, 0);
    const OpenedFile read = folder.openFile("T3.NC");
    QByteArray text;
    ASSERT_TRUE(read.isOpen());
    ASSERT_TRUE(read.readAll(1024, text));
    EXPECT_EQ(text, "delad T2");

    // The operator's own folder, where the link leads, is as it was.
    EXPECT_EQ(allEntries(work), (QStringList{"T1.NC", "T2.NC"}));
    EXPECT_EQ(readFile(work + "/T1.NC"), "egen T1");
    EXPECT_EQ(allEntries(prog + "-flyttad"), (QStringList{"NY", "NY.NC", "T3.NC"}));
    // A folder made in it is entered without following anything.
    EXPECT_TRUE(folder.openFolder("NY").isOpen());
    EXPECT_EQ(folder.openFolder("saknas").error(), ENOENT);
}

TEST(OpenedFolder, OnlyARegularFileIsOpenedAndNothingWaitsOnAPipe)
{
    TempEnv env;
    env.write("f/PROG.NC", "N10");
    ASSERT_TRUE(QDir().mkpath(env.path("f/MAPP")));
    const QString pipe = env.path("f/ROR.NC");
    ASSERT_EQ(::mkfifo(bytes(pipe).constData(), 0666), 0);
    ASSERT_TRUE(QFile::link(env.path("f/PROG.NC"), env.path("f/LANK.NC")));
    PipeWatch watch(pipe);

    // Nobody writes into the pipe: an open or a read that waited on it would never end.
    for (const int access : {O_RDONLY, O_RDWR | O_APPEND, O_WRONLY}) {
        const OpenedFile f = RkOpenChecked(pipe, LinkRule::OwnFiles, access);
        EXPECT_FALSE(f.isOpen());
        EXPECT_EQ(f.error, ENXIO);
        EXPECT_TRUE(f.problem.contains(QString::fromUtf8("ingen vanlig fil"))) << f.problem.toStdString();
    }
    EXPECT_EQ(RkOpenChecked(env.path("f/MAPP")).error, EISDIR);
    EXPECT_EQ(RkOpenChecked(env.path("f/SAKNAS.NC")).error, ENOENT);
    QByteArray read;
    QString why;
    int error = 0;
    EXPECT_FALSE(RkReadChecked(pipe, 1024, read, &why, &error));
    EXPECT_EQ(error, ENXIO);
    EXPECT_FALSE(RkReadChecked(env.path("f/PROG.NC"), 2, read, &why, &error));
    EXPECT_EQ(error, EFBIG);
    EXPECT_TRUE(RkReadChecked(env.path("f/PROG.NC"), 3, read));
    EXPECT_EQ(read, "N10");
    // The error report's own way in: a pipe is refused, not written into.
    EXPECT_EQ(RkOpenForAppend(pipe), -1);
    EXPECT_EQ(errno, ENXIO);
    watch.done();
    EXPECT_FALSE(watch.rescued());

    // The user's own link is followed to its file, and the file opened
    // without following anything further; a link where none may be is not.
    const OpenedFile linked = RkOpenChecked(env.path("f/LANK.NC"), LinkRule::OwnFiles);
    ASSERT_TRUE(linked.isOpen());
    EXPECT_TRUE(linked.identity().sameFile(RkFileIdentity(env.path("f/PROG.NC"))));
    EXPECT_EQ(RkOpenChecked(env.path("f/LANK.NC"), LinkRule::NoLinks).error, ELOOP);
    EXPECT_EQ(OpenedFolder(env.path("f")).openFile("LANK.NC").error, ELOOP);
}

TEST(OpenedFolder, AColleaguesLinkInASharedFolderIsNeverFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root";
    TempEnv env;
    env.write("home/work/T1.NC", "egen");
    env.write("home/.profile", "egen profil");
    const QString shared = env.path("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(bytes(shared).constData(), 01777), 0);
    ASSERT_TRUE(colleaguesLink(env.path("home/work"), shared + "/ncprog"));
    ASSERT_TRUE(colleaguesLink(env.path("home/.profile"), shared + "/lumrik32.INI"));

    const OpenedFolder folder(shared + "/ncprog");
    EXPECT_FALSE(folder.isOpen());
    EXPECT_EQ(folder.error(), EPERM);
    EXPECT_TRUE(folder.problem().contains(QString::fromUtf8("tillhör användaren 4343"))) << folder.problem().toStdString();
    EXPECT_EQ(RkOpenChecked(shared + "/ncprog/T1.NC", LinkRule::SharedFolders).error, EPERM);
    EXPECT_EQ(RkOpenChecked(shared + "/lumrik32.INI", LinkRule::OwnFiles).error, EPERM);
    EXPECT_EQ(RkOpenForAppend(shared + "/lumrik32.INI"), -1);
    EXPECT_EQ(readFile(env.path("home/.profile")), "egen profil");

    // Root's own link there is followed.
    ASSERT_EQ(::lchown(bytes(shared + "/ncprog").constData(), 0, 0), 0);
    EXPECT_TRUE(OpenedFolder(shared + "/ncprog").isOpen());
    EXPECT_TRUE(RkOpenChecked(shared + "/ncprog/T1.NC", LinkRule::SharedFolders).isOpen());
}

TEST(OpenedFolder, AFolderSwappedForALinkInALoopIsNeverEnteredThroughTheLink)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root";
    TempEnv env;
    env.write("home/work/T1.NC", "egen");
    const QString shared = env.path("shared");
    env.write("shared/ncprog/T1.NC", "delad");
    ASSERT_EQ(::chmod(bytes(shared).constData(), 01777), 0);
    const FileIdentity own = RkFileIdentity(env.path("home/work/T1.NC"));
    const FileIdentity theirs = RkFileIdentity(env.path("shared/ncprog/T1.NC"));
    // The colleague's program: the shared folder and a link to the
    // operator's work take turns at its name.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    const QByteArray name = bytes(shared + "/ncprog"), aside = bytes(shared + "/ncprog-ute"),
                     link = bytes(shared + "/lank"), target = bytes(env.path("home/work"));
    std::thread colleague([&] {
        while (!stop) {
            // The link is the colleague's from the start, and put in place whole.
            ::unlink(link.constData());
            if (::symlink(target.constData(), link.constData()) == 0
                && ::lchown(link.constData(), kColleagueUid, kColleagueUid) == 0
                && ::rename(name.constData(), aside.constData()) == 0)
                ::rename(link.constData(), name.constData());
            std::this_thread::yield();
            ::unlink(name.constData());
            ::rename(aside.constData(), name.constData());
            ++rounds;
        }
    });
    int opened = 0;
    for (int i = 0; i < 3000 || rounds < 100; ++i) {
        const OpenedFile f = RkOpenChecked(shared + "/ncprog/T1.NC", LinkRule::SharedFolders);
        if (f.isOpen()) {
            ++opened;
            EXPECT_TRUE(f.identity().sameFile(theirs));
            EXPECT_FALSE(f.identity().sameFile(own));
        }
        const OpenedFolder folder(shared + "/ncprog");
        if (folder.isOpen()) {
            EXPECT_EQ(folder.fileNames(), QStringList{"T1.NC"});
        }
        if (i > 100000)
            break;
    }
    stop = true;
    colleague.join();
    EXPECT_GT(opened, 0);
    EXPECT_EQ(readFile(env.path("home/work/T1.NC")), "egen");
}

TEST(OpenedFolder, ASettingsFileSwappedForANamedPipeInALoopNeverHoldsAReadOrAWrite)
{
    TempEnv env;
    MsgBoxRecorder boxes;
    const QString settings = env.path(gsExeName + ".INI");
    const QString regular = env.write("vanlig.INI", "[Settings]\r\nLastCnc=MILL\r\n");
    const QString pipe = env.path("ror");
    ASSERT_EQ(::mkfifo(bytes(pipe).constData(), 0666), 0);
    writeFile(settings, "[Settings]\r\nLastCnc=MILL\r\n");
    int read = 0, refused = 0;
    {
        PipeWatch watch(pipe);
        NameSwapper colleague(settings, regular, pipe);
        ASSERT_TRUE(colleague.waitForSwaps(10));
        for (int i = 0; i < 400; ++i) {
            IniFile ini;
            if (ini.load(settings))
                ++read;
            else if (ini.loadError() == ENXIO)
                ++refused;
            // A write goes through, or is refused and told; never held.
            SaveIniSetting("Settings", "FileLeft", QString::number(i));
        }
        watch.done();
        EXPECT_FALSE(watch.rescued()) << "a read or a write waited on the pipe";
    }
    EXPECT_GT(read + refused, 0);
    // What was told is plain Swedish.
    for (const MsgBoxCall &c : boxes.calls())
        EXPECT_TRUE(c.text.contains(QString::fromUtf8("ingen vanlig fil")) || c.text.contains("INI-fil"))
            << c.text.toStdString();
    EXPECT_TRUE(QFileInfo(pipe).exists());
}
