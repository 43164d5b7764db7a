/*
 * Tests the path helpers. They check the "[exedir]" and "[exedrive]" tokens against local folders
 * in both directions, the splitting of Windows-style and native paths, list parsing, wildcard
 * matching and first-start window placement. They also cover config-file listings and default
 * paths, and rkCopyFiles. TempEnv makes gsDataPath its own folder, so files written through env
 * are the ones the helpers list and read. MsgBoxRecorder collects the message boxes a call shows,
 * so refusals can be counted without a dialog.
 */
#include "core/globals.h"
#include "core/paths.h"
#include "testsupport.h"
#include "sessionscope.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumrik;
using namespace lumrik::test;

TEST(PathTokens, ExpandIsCaseSensitiveAndReplacesEveryToken)
{
    TempEnv env;
    // "[exedir]" becomes gsDataPath, and each "\" after it becomes "/".
    EXPECT_EQ(ExpandExePath("[exedir]\\Macron"), gsDataPath + "/Macron");
    // "[exedrive]" becomes the home folder, and the trailing "\" is kept as "/".
    EXPECT_EQ(ExpandExePath("[exedrive]\\ncprog\\"), QDir::homePath() + "/ncprog/");
    // Text without a token stays exactly as stored.
    EXPECT_EQ(ExpandExePath("[EXEDIR]\\x"), "[EXEDIR]\\x");
    EXPECT_EQ(ExpandExePath("Fanuc\\6M"), "Fanuc\\6M");
    EXPECT_EQ(ExpandExePath("C:\\NC\\"), "C:\\NC\\");
    // Every occurrence is replaced, not just the first: "[exedir]|[exedir]" gives gsDataPath, "|",
    // gsDataPath.
    EXPECT_EQ(ExpandExePath("[exedir]|[exedir]"), gsDataPath + "|" + gsDataPath);
    // The reference overload rewrites its argument in place.
    QString byRef = "[exedir]";
    ExpandExePath(byRef);
    EXPECT_EQ(byRef, gsDataPath);
}

TEST(PathTokens, CollapseGivesTheStoredFormAndStopsAtSeparators)
{
    TempEnv env;
    QString byRef = gsDataPath;
    EXPECT_EQ(CollapseExePath(byRef), "[exedir]");
    EXPECT_EQ(byRef, "[exedir]");
    // Stored with "\" between folders, as every installation reads it.
    EXPECT_EQ(CollapseExePath(gsDataPath + "/NC/Prog1"), "[exedir]\\NC\\Prog1");
    EXPECT_EQ(CollapseExePath(gsDataPath + "/ncprog/"), "[exedir]\\ncprog\\");
    // The prefix must end at a separator, because gsDataPath + "X" is a sibling folder and not a
    // subfolder.
    EXPECT_FALSE(CollapseExePath(gsDataPath + "X/NC").startsWith("[exedir]"));
    EXPECT_EQ(CollapseExePath(QDir::homePath() + "/NcProg"), "[exedrive]\\NcProg");
    EXPECT_EQ(CollapseExePath("/opt/Other"), "/opt/Other");
    // Text already in stored form comes back unchanged, so collapsing twice is harmless.
    EXPECT_EQ(CollapseExePath("[exedir]\\x\\"), "[exedir]\\x\\");
    // The stored form expands to a folder of this computer, and back.
    EXPECT_EQ(ExpandExePath("[exedir]\\ncprog\\"), gsDataPath + "/ncprog/");
    EXPECT_EQ(ExpandExePath(CollapseExePath(gsDataPath + "/Sub/Dir")), gsDataPath + "/Sub/Dir");
    EXPECT_EQ(CollapseExePath(ExpandExePath("[exedir]\\ncprog\\")), "[exedir]\\ncprog\\");
    // Another letter case is another folder here: it stays as it is.
    gsDataPath = "/opt/Prog/Ed";
    // The comparison is case-sensitive, so "/OPT/prog/ED" does not match "/opt/Prog/Ed".
    EXPECT_EQ(CollapseExePath("/OPT/prog/ED/nc"), "/OPT/prog/ED/nc");
    EXPECT_EQ(CollapseExePath("/opt/Prog/Ed/NC"), "[exedir]\\NC");
    EXPECT_EQ(ExpandExePath(CollapseExePath("/opt/Prog/Ed/NC")), "/opt/Prog/Ed/NC");
}

TEST(PathParts, WindowsStyleAndNativePaths)
{
    EXPECT_EQ(GetDrivePart("C:\\Prog\\Ed"), "C:");
    // For a UNC path the drive part is "\\srv\share". With only a server named, it stops at the
    // server.
    EXPECT_EQ(GetDrivePart("\\\\srv\\share\\dir"), "\\\\srv\\share");
    EXPECT_EQ(GetDrivePart("\\\\srv\\share"), "\\\\srv\\share");
    EXPECT_EQ(GetDrivePart("\\\\srv\\"), "\\\\srv");
    EXPECT_EQ(GetFileNamePart("C:\\a\\b.nc"), "b.nc");
    EXPECT_EQ(GetFileNamePart("/home/u/b.nc"), "b.nc");
    // A trailing separator leaves no name, and the whole string is returned.
    EXPECT_EQ(GetFileNamePart("C:\\a\\"), "C:\\a\\");
    EXPECT_EQ(GetPathPart("C:\\a\\b.nc"), "C:\\a\\");
    EXPECT_EQ(GetPathPart("/a/b.nc"), "/a/");
    // A path of this computer is cut at "/" alone: ":" and "\\" belong to its names.
    EXPECT_EQ(GetFileNamePart("/x/O1:2.nc"), "O1:2.nc");
    EXPECT_EQ(GetPathPart("/x/O1:2.nc"), "/x/");
    EXPECT_EQ(GetFileNamePart("/x/a\\b.nc"), "a\\b.nc");
    EXPECT_EQ(GetFileExtension("/x/O1:2.nc"), "nc");
    // After a bare drive letter, the name starts right after the colon.
    EXPECT_EQ(GetFileNamePart("C:O1.NC"), "O1.NC");
    // A dot in a folder name is not an extension.
    EXPECT_EQ(GetFileExtension("/a.b/c"), "");
    EXPECT_EQ(GetFileExtension("/a/c.Nc"), "Nc");
    EXPECT_EQ(RkFileBaseName("C:\\a\\plug.dll"), "plug");
    EXPECT_EQ(RkAddBackslash("/a"), "/a/");
    EXPECT_EQ(RkAddBackslash("/a/"), "/a/");
    EXPECT_EQ(TrimAtNull(QString("ab") + QChar(0) + "cd"), "ab");
    EXPECT_EQ(TrimAtNull("abc"), "abc");
    EXPECT_EQ(ZeroPadLeft("7", 3), "007");
    // A value longer than the width is left as it is, never cut.
    EXPECT_EQ(ZeroPadLeft("1234", 3), "1234");
    // A quote and the empty name pass, while "|" is refused.
    EXPECT_TRUE(IsValidFileName("a\"b"));
    EXPECT_FALSE(IsValidFileName("a|b"));
    EXPECT_TRUE(IsValidFileName(""));
}

TEST(PathParts, ParseString)
{
    QStringList a;
    // Pieces start at index 1, and index 0 is left empty. The count of pieces is returned, so
    // "T,M" gives 2 and {"", "T", "M"}.
    EXPECT_EQ(RkParseString(a, "T,M", ","), 2);
    EXPECT_EQ(a, (QStringList{"", "T", "M"}));
    // An empty piece counts, so "a,,b" gives 3.
    EXPECT_EQ(RkParseString(a, "a,,b", ","), 3);
    EXPECT_EQ(RkParseString(a, "", ","), 1);
    // With no separator, the whole text becomes the single piece at index 1.
    EXPECT_EQ(RkParseString(a, "abc", ""), 1);
    EXPECT_EQ(a.value(1), "abc");
}

TEST(Wildcards, CaseInsensitiveAndStarDotStar)
{
    EXPECT_TRUE(RkMatchWildcard("O1000.nc", "*.NC"));
    // "*.*" also matches a name without a dot, and "prog.*" matches plain "prog".
    EXPECT_TRUE(RkMatchWildcard("README", "*.*"));
    EXPECT_TRUE(RkMatchWildcard("prog", "prog.*"));
    EXPECT_FALSE(RkMatchWildcard("a.ncx", "*.nc"));
    // ";" separates patterns, and "?" stands for exactly one character.
    EXPECT_TRUE(RkMatchWildcard("a.h", "*.c;*.h"));
    EXPECT_TRUE(RkMatchWildcard("P12.NC", "P??.nc"));
    EXPECT_FALSE(RkMatchWildcard("P123.NC", "P??.nc"));
}

TEST(PathParts, FirstStartPlacementRoundsToTheNearestPixel)
{
    // The window is 80 % of the area, offset by 10 %, rounded. Width 1280 gives x 128 and width
    // 1024. Height 1024 gives 102.4, rounded to 102, and 819.2, rounded to 819.
    EXPECT_EQ(RkFormFixRect(QRect(0, 0, 1280, 1024)), QRect(128, 102, 1024, 819));
    // Here 136.6 rounds up to 137, and 1092.8 rounds up to 1093.
    EXPECT_EQ(RkFormFixRect(QRect(0, 0, 1366, 768)), QRect(137, 77, 1093, 614));
    // A panel at the top: the window keeps clear of it.
    EXPECT_EQ(RkFormFixRect(QRect(0, 30, 1920, 1050)), QRect(192, 135, 1536, 840));
}

TEST(Folders, ListingsAndDefaultPaths)
{
    TempEnv env;
    env.write("FANUC.cfg", "[Settings]\r\nDefaultPath=[exedir]\\prog\\\r\n");
    env.write("mazak.CFG", "[CNCProgPath]\r\nDefaultRxdCncPath=/var/rx\r\n");
    env.write("notes.txt", "x");
    // The extension matches in any case, with or without "*.". Passing true returns full paths.
    EXPECT_EQ(GetFolderFiles(gsDataPath, "cfg", false), (QStringList{"FANUC.cfg", "mazak.CFG"}));
    EXPECT_EQ(GetFolderFiles(gsDataPath, "*.cfg", true).first(), gsDataPath + "/FANUC.cfg");
    EXPECT_TRUE(GetFolderFiles(env.path("missing"), "cfg", false).isEmpty());
    QComboBox combo;
    // Items show the name without its extension.
    FillComboWithFiles(gsDataPath, ".cfg", &combo);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(1), "mazak");
    // Selection matches case exactly, so "MAZAK" does not pick "mazak".
    SelectComboItem("MAZAK", &combo);
    EXPECT_EQ(combo.currentIndex(), 0);
    SelectComboItem("mazak", &combo);
    EXPECT_EQ(combo.currentIndex(), 1);

    // The machine name finds "FANUC.cfg" in another case. "root" reads DefaultPath and expands its
    // token.
    test::useMachineName("fanuc");
    EXPECT_EQ(GetDefaultPath("root"), gsDataPath + "/prog/");
    // "send" with no entry falls back to "ncprog" in the home folder.
    EXPECT_EQ(GetDefaultPath("send"), QDir::homePath() + "/ncprog/");
    test::useMachineName("MAZAK");
    EXPECT_EQ(GetDefaultPath("rec"), "/var/rx");
    // An unknown kind gives an empty path.
    EXPECT_EQ(GetDefaultPath("other"), "");
    // Clears the machine name so later tests do not inherit it.
    test::useMachineName(QString());
}

TEST(CopyFiles, AFolderCopiedOntoItselfKeepsEveryFile)
{
    test::TempEnv env;
    test::MsgBoxRecorder boxes;
    env.write("nc/O1.NC", "N1\r\n");
    env.write("nc/O2.NC", "N2\r\n");
    int count = -1;
    // The target differs only by a trailing "/". It is refused with one message box and nothing
    // copied.
    rkCopyFiles(env.path("nc"), env.path("nc/"), count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(test::readFile(env.path("nc/O1.NC")), "N1\r\n");
    EXPECT_EQ(test::readFile(env.path("nc/O2.NC")), "N2\r\n");
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.contains(QString::fromUtf8("till sig själv")));
    // The same folder by another way (a link) is refused too.
    ASSERT_TRUE(QFile::link(env.path("nc"), env.path("link")));
    rkCopyFiles(env.path("link"), env.path("nc"), count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(test::readFile(env.path("nc/O1.NC")), "N1\r\n");
}

TEST(CopyFiles, AnOldTargetGoesOnlyWhenItsReplacementIsWhole)
{
    test::TempEnv env;
    test::MsgBoxRecorder boxes;
    env.write("from/O1.NC", "NEW\r\n");
    env.write("to/O1.NC", "OLD\r\n");
    env.write("to/O9.NC", "OTHER\r\n");
    int count = 0;
    rkCopyFiles(env.path("from"), env.path("to"), count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(test::readFile(env.path("to/O1.NC")), "NEW\r\n");
    EXPECT_EQ(test::readFile(env.path("to/O9.NC")), "OTHER\r\n");
    // No temporary piece of the replacement is left beside the targets.
    EXPECT_EQ(QDir(env.path("to")).entryList(QDir::Files).size(), 2); // no piece left behind
    // A source that cannot be read: the old target stays.
    const QString locked = env.write("from/O9.NC", "X\r\n");
    // With every permission taken away, only root can still open the file. In that case the test
    // ends here.
    QFile::setPermissions(locked, {});
    if (QFile(locked).open(QIODevice::ReadOnly))
        return; // root reads everything
    rkCopyFiles(env.path("from"), env.path("to"), count);
    EXPECT_EQ(test::readFile(env.path("to/O9.NC")), "OTHER\r\n");
    EXPECT_FALSE(boxes.calls().empty());
}

TEST(CopyFiles, OnlyPlainFilesGoNeverAHiddenOneALinkOrAPipe)
{
    test::TempEnv env;
    test::MsgBoxRecorder boxes;
    env.write("from/O1.NC", "N1\r\n");
    env.write("from/.bashrc", "kollegans");
    env.write("home/hemligt.txt", "egen");
    // A link, a named pipe and a hidden file all sit in the source. Each is skipped without a
    // message, so the count is 1.
    ASSERT_TRUE(QFile::link(env.path("home/hemligt.txt"), env.path("from/NYCKEL.NC")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(env.path("from/ROR.NC")).constData(), 0666), 0);
    ASSERT_TRUE(QDir().mkpath(env.path("to")));
    int count = 0;
    rkCopyFiles(env.path("from"), env.path("to"), count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(QDir(env.path("to")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"O1.NC"});
    EXPECT_TRUE(boxes.calls().empty());
}
