// Links swapped in while a file is written, links of the folders on the way,
// and links planted at the hand-off files: the file a link leads to is never
// what gets written.
#include "core/atomicfile.h"
#include "core/errors.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/openedfolder.h"
#include "core/protectedlinks.h"
#include "core/session.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumrik;
using namespace lumrik::test;

namespace {
constexpr uid_t kColleague = 4343;
const QByteArray kProfile = "export PATH=/usr/bin\n";

// At the moment the write is about to go, the name is swapped for a link to
// `target` (the colleague's when run as root).
struct SwapAtWrite {
    explicit SwapAtWrite(const QString &target)
    {
        setBeforeWriteHook([target, this](const QByteArray &name) {
            if (done)
                return;
            done = true;
            ::unlink(name.constData());
            ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), name.constData()), 0);
            if (::geteuid() == 0)
                ::lchown(name.constData(), kColleague, kColleague);
        });
    }
    ~SwapAtWrite() { setBeforeWriteHook({}); }
    bool done = false;
};
}

TEST(LinkSwap, ASettingsFileSwappedForALinkWhileItIsWrittenLeavesTheTargetAndIsTold)
{
    TempEnv env;
    const QString profile = env.write("home/.profile", kProfile);
    const QString settings = env.path(gsExeName + ".INI");
    // By rename (a plain file) and in place (a file with a second name).
    for (const bool secondName : {false, true}) {
        writeFile(settings, "[Settings]\r\nLastCnc=MILL\r\n");
        const QString second = env.path("second.INI");
        QFile::remove(second);
        if (secondName) {
            ASSERT_EQ(::link(QFile::encodeName(settings).constData(), QFile::encodeName(second).constData()), 0);
        }
        MsgBoxRecorder boxes;
        {
            SwapAtWrite swap(profile);
            const bool written = SaveIniSetting("Settings", "LastCnc", "DEMO");
            EXPECT_TRUE(swap.done);
            EXPECT_EQ(readFile(profile), kProfile) << "second name: " << secondName;
            if (!written) {
                EXPECT_TRUE(boxes.saw("Fel vid skrivning till INI-fil..."));
            }
        }
        // The program goes on: the next write of a good file is made.
        QFile::remove(settings);
        EXPECT_TRUE(SaveIniSetting("Settings", "LastCnc", "LATHE"));
        EXPECT_TRUE(readFile(settings).contains("LastCnc=LATHE"));
        EXPECT_FALSE(QFileInfo(settings).isSymLink());
    }
}

TEST(LinkSwap, ARefusedSettingsWriteIsToldAndTheProgramGoesOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root";
    TempEnv env;
    MsgBoxRecorder boxes;
    const QString profile = env.write("home/.profile", kProfile);
    const QString machine = env.path("MILL.cfg");
    ASSERT_TRUE(QFile::link(profile, machine));
    ASSERT_EQ(::lchown(QFile::encodeName(machine).constData(), kColleague, kColleague), 0);
    EXPECT_FALSE(SaveIniSetting("Communication", "BaudRate", "9600", machine));
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.saw("Fel vid skrivning till INI-fil..."));
    EXPECT_TRUE(boxes.saw("MILL.cfg"));
    EXPECT_TRUE(boxes.saw(QStringLiteral("en annan användare")));
    EXPECT_EQ(readFile(profile), kProfile);
    // Still running, and the main settings file is written as ever.
    EXPECT_TRUE(SaveIniSetting("Settings", "LastCnc", "MILL"));
    EXPECT_TRUE(readFile(env.path(gsExeName + ".INI")).contains("LastCnc=MILL"));
}

TEST(LinkSwap, AColleaguesLinkAmongTheFoldersOnTheWayIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs root";
    TempEnv env;
    const QString own = env.path("home/work");
    ASSERT_TRUE(QDir().mkpath(own));
    const QString kept = env.write("home/work/O1.NC", "%\r\nO1 EGEN\r\n%\r\n");
    const QString shared = env.path("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 01777);
    const QString progs = shared + "/progs";
    ASSERT_TRUE(QFile::link(own, progs));
    ASSERT_EQ(::lchown(QFile::encodeName(progs).constData(), kColleague, kColleague), 0);

    EXPECT_FALSE(RkForeignLinkProblem(progs + "/O1.NC").isEmpty());
    EXPECT_FALSE(RkForeignLinkProblem(progs + "/NY.NC").isEmpty());
    EXPECT_THROW(writeFileAtomic(progs + "/O1.NC", "%\r\nO1\r\nM30\r\n%\r\n"), RkError);
    EXPECT_THROW(writeFileAtomic(progs + "/NY.NC", "%\r\n"), RkError);
    EXPECT_EQ(readFile(kept), "%\r\nO1 EGEN\r\n%\r\n");
    EXPECT_FALSE(QFileInfo::exists(own + "/NY.NC"));

    // Root's link there, or the user's own folder link, is followed.
    ASSERT_EQ(::lchown(QFile::encodeName(progs).constData(), 0, 0), 0);
    EXPECT_TRUE(RkForeignLinkProblem(progs + "/O1.NC").isEmpty());
    writeFileAtomic(progs + "/O1.NC", "%\r\nO1 NY\r\n%\r\n");
    EXPECT_EQ(readFile(kept), "%\r\nO1 NY\r\n%\r\n");
}

TEST(LinkSwap, HandOffFilesReplaceALinkAtTheirNameAndLeaveItsTarget)
{
    TempEnv env;
    const QString profile = env.write("home/.profile", kProfile);
    const QString txd = tmpFile(kTxdTmp);
    ASSERT_FALSE(txd.isEmpty());
    ASSERT_TRUE(QFile::link(profile, txd));
    writeHandOffFile(txd, "%\r\nO1\r\nM30\r\n%\r\n");
    EXPECT_EQ(readFile(profile), kProfile);
    EXPECT_FALSE(QFileInfo(txd).isSymLink());
    EXPECT_EQ(readFile(txd), "%\r\nO1\r\nM30\r\n%\r\n");

    // A second name of another file is replaced too, not written in place.
    QFile::remove(txd);
    ASSERT_EQ(::link(QFile::encodeName(profile).constData(), QFile::encodeName(txd).constData()), 0);
    writeHandOffFile(txd, "%\r\nO2\r\n%\r\n");
    EXPECT_EQ(readFile(profile), kProfile);
    EXPECT_EQ(readFile(txd), "%\r\nO2\r\n%\r\n");

    // Written piece by piece (reception, header lines): the same.
    const QString rxd = tmpFile(kRxdTmp);
    ASSERT_TRUE(QFile::link(profile, rxd));
    const int fd = openHandOffFile(rxd);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "O3\r\n", 4), 4);
    ::close(fd);
    EXPECT_EQ(readFile(profile), kProfile);
    EXPECT_FALSE(QFileInfo(rxd).isSymLink());
    EXPECT_EQ(readFile(rxd), "O3\r\n");

    // A link swapped in at the last moment is replaced as well.
    {
        SwapAtWrite swap(profile);
        writeHandOffFile(txd, "%\r\nO4\r\n%\r\n");
        EXPECT_TRUE(swap.done);
    }
    EXPECT_EQ(readFile(profile), kProfile);
    EXPECT_EQ(readFile(txd), "%\r\nO4\r\n%\r\n");
}

// ---- The folder of the file swapped while it is written ----

namespace {
const QByteArray kOwnText = "%\r\nO1 (OPERATORNS EGEN)\r\n%\r\n";
const QByteArray kOld = "%\r\nO1 (GAMMAL)\r\nG0 X0\r\n%\r\n";
const QByteArray kNew = "%\r\nO1 (NY OCH LAENGRE)\r\nG0 X0\r\nG1 X10\r\nM30\r\n%\r\n";

// How the colleague replaces the shared program folder: moved away and a
// link to the operator's own folder put in its place, or moved away and a
// fresh folder of the same name made.
enum class Swap { ForALink, ForAFreshFolder };

// The shop's folder that everyone may write in, its program folder, and the
// operator's own folder a colleague's link may lead to (holding a program
// of the same name).
struct Shop {
    TempEnv env;
    QString shop = env.path("shop"), progs = shop + "/ncprog", moved = progs + "-flyttad";
    QString own = env.path("home/work");
    Shop()
    {
        EXPECT_TRUE(QDir().mkpath(progs) && QDir().mkpath(own));
        ::chmod(QFile::encodeName(shop).constData(), 0777);
        ::chmod(QFile::encodeName(progs).constData(), 0777);
        writeFile(own + "/O1.NC", kOwnText);
    }
    void swap(Swap how) const
    {
        if (how == Swap::ForALink) {
            ASSERT_TRUE(swapFolderForLink(progs, own));
        } else {
            ASSERT_TRUE(QDir().rename(progs, moved));
            ASSERT_TRUE(QDir().mkdir(progs));
        }
    }
    // The operator's folder, and the fresh folder, are as they were.
    void expectNothingElseChanged(Swap how) const
    {
        EXPECT_EQ(allEntries(own), QStringList{"O1.NC"});
        EXPECT_EQ(readFile(own + "/O1.NC"), kOwnText);
        if (how == Swap::ForAFreshFolder) {
            EXPECT_TRUE(allEntries(progs).isEmpty()) << allEntries(progs).join(' ').toStdString();
        }
    }
};

QStringList notesLeft()
{
    return QDir(qEnvironmentVariable("XDG_STATE_HOME") + "/lumrik/kopior")
        .entryList({"*.lumrik-anteckning"}, QDir::Files | QDir::Hidden);
}

// What the file is like before the write: missing, a plain file (written by
// rename), or a file with a second name outside the folder (written in place).
enum class Kind { New, Renamed, InPlace };
const char *kindName(Kind k) { return k == Kind::New ? "new" : k == Kind::Renamed ? "by rename" : "in place"; }
}

// Just before the bytes go, the colleague swaps the program folder: the
// write lands in the folder whose links were judged (now moved away), never
// in the operator's folder or in the fresh one.
TEST(LinkSwap, AFolderSwappedJustBeforeTheWriteNeverSendsItElsewhere)
{
    for (const Swap how : {Swap::ForALink, Swap::ForAFreshFolder}) {
        for (const Kind kind : {Kind::New, Kind::Renamed, Kind::InPlace}) {
            SCOPED_TRACE(testing::Message() << (how == Swap::ForALink ? "link, " : "fresh folder, ") << kindName(kind));
            const Shop s;
            const QString second = s.env.path("O1-ARKIV.NC");
            if (kind != Kind::New)
                writeFile(s.progs + "/O1.NC", kOld);
            if (kind == Kind::InPlace) {
                ASSERT_EQ(::link(QFile::encodeName(s.progs + "/O1.NC").constData(), QFile::encodeName(second).constData()), 0);
            }
            int swaps = 0;
            setBeforeWriteHook([&](const QByteArray &name) {
                EXPECT_EQ(name, QFile::encodeName(s.progs + "/O1.NC"));
                if (swaps++ == 0)
                    s.swap(how);
            });
            try {
                writeFileAtomic(s.progs + "/O1.NC", kNew);
            } catch (const RkError &e) {
                ADD_FAILURE() << "refused: " << e.description().toStdString();
            }
            setBeforeWriteHook({});
            EXPECT_EQ(swaps, 1);
            s.expectNothingElseChanged(how);
            EXPECT_EQ(readFile(s.moved + "/O1.NC"), kNew);
            // No temporary file or copy is left in the folder, and no note.
            EXPECT_EQ(allEntries(s.moved), QStringList{"O1.NC"});
            EXPECT_TRUE(notesLeft().isEmpty());
            if (kind == Kind::InPlace) {
                EXPECT_EQ(readFile(second), kNew); // still one file
            }
        }
    }
}

// A save in place whose folder is swapped once the copy of the old bytes is
// made: the new bytes go into the file that was opened, and the copy goes
// from the folder it was made in.
TEST(LinkSwap, AFolderSwappedDuringASaveInPlaceKeepsTheCopyInItsFolder)
{
    for (const Swap how : {Swap::ForALink, Swap::ForAFreshFolder}) {
        for (const InPlaceStep at : {InPlaceStep::CopyKept, InPlaceStep::NewSynced}) {
            SCOPED_TRACE(testing::Message() << (how == Swap::ForALink ? "link" : "fresh folder") << " at step "
                                            << int(at));
            const Shop s;
            const QString second = s.env.path("O1-ARKIV.NC");
            writeFile(s.progs + "/O1.NC", kOld);
            ASSERT_EQ(::link(QFile::encodeName(s.progs + "/O1.NC").constData(), QFile::encodeName(second).constData()), 0);
            bool swapped = false;
            setInPlaceStepHook([&](InPlaceStep step) {
                if (step == at && !swapped) {
                    swapped = true;
                    s.swap(how);
                }
            });
            EXPECT_NO_THROW(writeFileAtomic(s.progs + "/O1.NC", kNew));
            setInPlaceStepHook({});
            EXPECT_TRUE(swapped);
            s.expectNothingElseChanged(how);
            EXPECT_EQ(readFile(second), kNew);
            EXPECT_EQ(allEntries(s.moved), QStringList{"O1.NC"});
            EXPECT_TRUE(notesLeft().isEmpty());
        }
    }
}

// A named pipe put at the name just before the write, the normal way and in
// place: the write is refused and says why, the pipe is left as it is, and
// nothing waits on it.
TEST(LinkSwap, APipeSwappedInJustBeforeTheWriteNeverBlocks)
{
    for (const Kind kind : {Kind::Renamed, Kind::InPlace}) {
        SCOPED_TRACE(kindName(kind));
        const Shop s;
        const QString file = s.progs + "/O1.NC", second = s.env.path("O1-ARKIV.NC");
        writeFile(file, kOld);
        if (kind == Kind::InPlace) {
            ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(second).constData()), 0);
        }
        setBeforeWriteHook([&](const QByteArray &name) {
            ASSERT_EQ(::unlink(name.constData()), 0);
            ASSERT_EQ(::mkfifo(name.constData(), 0666), 0);
        });
        PipeWatch watch(file);
        try {
            writeFileAtomic(file, kNew);
            ADD_FAILURE() << "written over a file swapped since it was looked at";
        } catch (const RkError &e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("har bytts ut"))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("Inget sparades.")));
        }
        watch.done();
        setBeforeWriteHook({});
        EXPECT_FALSE(watch.rescued());
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(allEntries(s.progs), QStringList{"O1.NC"}); // no temporary file, no copy
        if (kind == Kind::InPlace) {
            EXPECT_EQ(readFile(second), kOld);
        }
        s.expectNothingElseChanged(Swap::ForALink);
    }
}

// A program folder reached through a folder that may be passed but not read
// (a home folder 0711) is written as ever.
TEST(LinkSwap, AFolderThatMayOnlyBePassedIsWrittenThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to write as a user who may not read the folder";
    TempEnv env;
    const FolderOthersReach reach(env);
    if (reach.path().isEmpty())
        GTEST_SKIP() << reach.why().toStdString();
    const QString pass = reach.path("pass"), progs = pass + "/progs";
    ASSERT_TRUE(QDir().mkpath(progs));
    ::chmod(QFile::encodeName(pass).constData(), 0711);
    ASSERT_EQ(::chown(QFile::encodeName(progs).constData(), kColleague, kColleague), 0);
    const QString old = progs + "/O1.NC";
    writeFile(old, kOld);
    ASSERT_EQ(::chown(QFile::encodeName(old).constData(), kColleague, kColleague), 0);
    const int rc = runAsUser(kColleague, kColleague, {kColleague}, [&] {
        if (DIR *d = ::opendir(QFile::encodeName(pass).constData())) {
            ::closedir(d);
            return 78; // the folder can be read after all
        }
        int failed = 0;
        try {
            writeFileAtomic(old, kNew);
            writeFileAtomic(progs + "/NY.NC", kOld);
        } catch (const RkError &) {
            failed |= 1;
        }
        QByteArray text;
        if (!RkReadChecked(old, 1 << 20, text) || text != kNew)
            failed |= 2;
        return failed;
    });
    ::chmod(QFile::encodeName(pass).constData(), 0755);
    if (rc == 77 || rc == 78)
        GTEST_SKIP() << "the colleague could not be taken on " << rc;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(readFile(old), kNew);
    EXPECT_EQ(readFile(progs + "/NY.NC"), kOld);
}
