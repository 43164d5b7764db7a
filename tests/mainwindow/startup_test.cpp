/*
 * Startup helpers: the choice of data folder, the private temporary folder, the one-time install
 * of the sample machine and program, and the making of a program path from command-line arguments.
 * A last test fills the main window's title, recent files and macro menu from an INI file.
 * Sample-data tests use a TempEnv, whose folder is where installSampleData(gsDataPath) writes.
 */
#include "core/filenames.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/startup.h"
#include "sessionscope.h"
#include "testsupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumrik;
using namespace lumrik::test;

TEST(Startup, DataPathPrefersEnvironmentThenPortableFolder)
{
    QTemporaryDir exeDir, dataDir;
    qputenv("LUMRIK_DATA", dataDir.path().toLocal8Bit());
    // The LUMRIK_DATA environment variable wins over the executable's folder.
    EXPECT_EQ(resolveDataPath(exeDir.path()), dataDir.path());
    qunsetenv("LUMRIK_DATA");
    // Once the variable is unset, an executable folder holding LUMRIK32.ini is chosen as the data
    // folder.
    writeFile(exeDir.path() + "/LUMRIK32.ini", "[Settings]\r\n");
    EXPECT_EQ(resolveDataPath(exeDir.path()), exeDir.path());
}

TEST(Startup, TemporaryFolderIsPrivate)
{
    const QString tmp = resolveTmpPath();
    ASSERT_FALSE(tmp.isEmpty());
    // The returned folder has no trailing slash, so callers can append "/name".
    EXPECT_FALSE(tmp.endsWith('/'));
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(tmp).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masking with 0077 leaves the group and other permission bits, and all of them must be zero.
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(Startup, FirstStartGetsSampleMachineAndProgramOnce)
{
    TempEnv env;
    // A first start writes DEMO.cfg and ncprog/O1000.NC, and stores LastCnc=DEMO.
    installSampleData(gsDataPath);
    EXPECT_TRUE(QFileInfo::exists(env.path("DEMO.cfg")));
    EXPECT_TRUE(QFileInfo::exists(env.path("ncprog/O1000.NC")));
    EXPECT_EQ(GetIniSetting("Settings", "LastCnc"), "DEMO");
    // A folder in use is left as it is.
    QFile::remove(env.path("ncprog/O1000.NC"));
    // A second start does not put back the removed sample, because the folder already exists.
    installSampleData(gsDataPath);
    EXPECT_FALSE(QFileInfo::exists(env.path("ncprog/O1000.NC")));
}

TEST(Startup, ShippedFilesAreNeverMadeThroughALink)
{
    TempEnv env;
    // A dangling link where the syntax file goes: every start would otherwise
    // make a file where it points.
    const QString target = env.path("outside/.bashrc");
    QDir().mkpath(env.path("outside"));
    // QFile::link(target, name) makes fanuc.syn a link to a target that does not exist yet.
    ASSERT_TRUE(QFile::link(target, env.path("fanuc.syn")));
    installSampleData(gsDataPath);
    // Two starts in a row must both leave the target absent and the link in place.
    installSampleData(gsDataPath);
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(env.path("fanuc.syn")).isSymLink());
    // What has no name yet is put in place as before.
    EXPECT_TRUE(QFileInfo(env.path("ncprog/O1000.NC")).isFile());
}

TEST(Startup, TheSampleProgramIsNeverMadeInAFolderALinkLeadsTo)
{
    TempEnv env;
    // A shared program folder where a colleague put a link to the user's
    // own folder in place of "ncprog" before the first start.
    const QString own = env.path("home/work");
    ASSERT_TRUE(QDir().mkpath(own));
    // ncprog becomes a link to the user's own folder before installSampleData runs.
    ASSERT_TRUE(colleaguesLink(own, env.path("ncprog")));
    installSampleData(gsDataPath);
    // Nothing may be written into the folder the link points to.
    EXPECT_TRUE(QDir(own).isEmpty());
    EXPECT_TRUE(QFileInfo(env.path("ncprog")).isSymLink());
    // The rest of the first start is made as ever.
    EXPECT_TRUE(QFileInfo(env.path("DEMO.cfg")).isFile());
    EXPECT_TRUE(QFileInfo(env.path("fanuc.syn")).isFile());
}

TEST(Startup, CommandLineIsOnePathWithoutQuotes)
{
    // With no argument after the program name, the result is empty.
    EXPECT_EQ(commandLinePath({"lumrik32"}), "");
    EXPECT_EQ(commandLinePath({"lumrik32", "\"/nc/my prog.nc\""}), "/nc/my prog.nc");
    // Unquoted arguments are joined with one blank, so "/nc/my" and "prog.nc" become "/nc/my
    // prog.nc".
    EXPECT_EQ(commandLinePath({"lumrik32", "/nc/my", "prog.nc"}), "/nc/my prog.nc");
    // Relative to the folder the program was started in, never another one.
    EXPECT_EQ(commandLinePath({"lumrik32", "REL.NC"}, "/verkstad/fras"), "/verkstad/fras/REL.NC");
    // The second parameter is the start folder, and ".." is resolved against it:
    // /verkstad/fras/../svarv becomes /verkstad/svarv.
    EXPECT_EQ(commandLinePath({"lumrik32", "\"../svarv/O 1.NC\""}, "/verkstad/fras"), "/verkstad/svarv/O 1.NC");
    // Without a start folder, the current directory is used.
    EXPECT_EQ(commandLinePath({"lumrik32", "./x.nc"}), QDir::currentPath() + "/x.nc");
    // A file URL is percent-decoded, and %20 becomes a blank.
    EXPECT_EQ(commandLinePath({"lumrik32", "file:///nc/Fr%C3%A4s%20O1.NC"}), QString::fromUtf8("/nc/Fräs O1.NC"));
    // The name exactly as given: blanks at its ends, "\\" and bytes that are not UTF-8 belong to it.
    EXPECT_EQ(commandLinePath({"lumrik32", " lead.nc "}, "/nc"), "/nc/ lead.nc ");
    // An argument made only of blanks gives an empty path, while blanks around a real name are
    // kept.
    EXPECT_EQ(commandLinePath({"lumrik32", "  "}, "/nc"), "");
    // RkPathBytes gives the raw bytes, and the backslash stays part of the name rather than being
    // taken as a separator.
    EXPECT_EQ(RkPathBytes(commandLinePath({"lumrik32", RkDecodeName("a\\b.nc")}, "/nc")), QByteArray("/nc/a\\b.nc"));
    // A lone %D6 is not valid UTF-8, yet its byte is kept as it is.
    EXPECT_EQ(RkPathBytes(commandLinePath({"lumrik32", "file:///nc/X%D6.NC"})), QByteArray("/nc/X\xD6.NC"));
    // A localhost host is accepted, %5C becomes a backslash, and the incomplete "%2" stays
    // literal.
    EXPECT_EQ(RkPathBytes(commandLinePath({"lumrik32", "file://localhost/nc/a%5Cb%2"})), QByteArray("/nc/a\\b%2"));
}

TEST(Startup, RelativeNameFromAFolderThatIsNotUtf8)
{
    QTemporaryDir root;
    // The folder name holds a byte that is not valid UTF-8 on its own.
    const QByteArray folder = QFile::encodeName(root.path()) + "/D\xC5T";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray was = QFile::encodeName(QDir::currentPath());
    ASSERT_EQ(::chdir(folder.constData()), 0);
    const QString path = commandLinePath({"lumrik32", "p.nc"});
    // The old directory is restored before the check, so a failed expectation does not leave the
    // process in the temporary folder.
    ASSERT_EQ(::chdir(was.constData()), 0);
    EXPECT_EQ(RkPathBytes(path), folder + "/p.nc");
}

TEST(Startup, TitleRecentFilesAndMacroMenuFromSettings)
{
    TempEnv env;
    // There is no MRU1, the macro keys are out of order, and only macro 0 has a path.
    env.write("lumrik32.INI", "[Options]\r\nTitle=X\r\n[Recent Files]\r\nMRU0=/nc/a.nc\r\nMRU2=/nc/c.nc\r\n"
                              "[MACRO]\r\n4_NAMN=Gängor\r\n3_NAMN=Y\r\n0_NAMN=Egen\r\n0_PATH=\\Macron\\Egen\r\n");
    SessionScope scope;
    test::SessionScope::set(&SettingValues::title, "X");
    frmMain w;
    w.applyTitle();
    // A title of "X" leaves the window title bare, while another title is appended in brackets.
    EXPECT_EQ(w.windowTitle(), "Lumrik-32");
    test::SessionScope::set(&SettingValues::title, "Verkstad 2");
    w.applyTitle();
    EXPECT_EQ(w.windowTitle(), "Lumrik-32 [ Verkstad 2 ]");

    w.fillRecentFiles();
    EXPECT_TRUE(w.mnuFileMRU[0]->isVisible());
    // A missing MRU entry hides its slot, and later entries keep their own index.
    EXPECT_FALSE(w.mnuFileMRU[1]->isVisible());
    EXPECT_TRUE(w.mnuFileMRU[2]->isVisible());
    EXPECT_EQ(w.mnuFileMRU[2]->text(), "/nc/c.nc");

    // The macro folders are cleared so that fillMacroMenu has to read them from the INI file.
    test::SessionScope::macroFolders([](MacroFolderValues &f) { f = {}; });
    w.fillMacroMenu();
    EXPECT_EQ(w.mnuSubMacro[0]->text(), "Egen");
    EXPECT_EQ(test::macroFoldersNow()[0], "\\Macron\\Egen");
    EXPECT_FALSE(w.mnuSubMacro[3]->isVisible());
    EXPECT_TRUE(w.mnuSubMacro[4]->isVisible());
    EXPECT_EQ(w.mnuSubMacro[4]->text(), QString::fromUtf8("Gängor"));
    // Macro 4 has a name but no path, so its folder stays empty.
    EXPECT_EQ(test::macroFoldersNow()[4], "");
}
