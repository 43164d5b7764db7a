// Macro packages: reading "MACRO.INI", copying the templates as one change and
// registering the package in the Macro menu.
#include "core/globals.h"
#include "core/inifile.h"
#include "documents/macropackage.h"
#include "sessionscope.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumrik;

namespace {

class MacroPackageTest : public ::testing::Test {
protected:
    // Files the tests expect as copies are looked up through env.path, and a MACROPATH of
    // "[exedir]\\Macron\\Tok" lands at env.path("Macron/Tok"). Relative target folders therefore
    // resolve below the folder env.path names, while packages are built beside it under tmpPath.
    test::TempEnv env;
    // Records every message box the import shows. answer() sets the reply to the next question,
    // and clear() forgets earlier calls so counts start from zero within a test.
    test::MsgBoxRecorder boxes;
    // Stands in for the ten Macro menu captions, indexed by entry number. The import reads them
    // through menu.caption, and the tests read them back to see which entry was renamed.
    std::array<QString, 10> captions;
    // Value-initialised, so every entry starts hidden. An entry becomes true only when the import
    // calls menu.showEntry for it, which lets a test prove that a refused or failed import showed
    // nothing.
    std::array<bool, 10> visible{};
    // Both callbacks capture this and write into captions and visible, so the fixture must outlive
    // every import call that is given the menu.
    MacroMenuAccess menu;

    void SetUp() override
    {
        // The expected box texts in these tests are the ones shown while this flag is false.
        gbNotSwedish = false;
        // The session's macro folder list is cleared here and again in TearDown, so folders
        // registered by one test never make an entry look taken in the next.
        test::SessionScope::macroFolders([](MacroFolderValues &f) { f = {}; });
        captions = {};
        captions[0] = "Standard";
        menu.caption = [this](int n) { return captions[size_t(n)]; };
        menu.showEntry = [this](int n, const QString &c) {
            captions[size_t(n)] = c;
            visible[size_t(n)] = true;
        };
        // The settings file starts with no [MACRO] section, so no entry has a registered name or
        // path and entry 0 is free. Tests that need registrations overwrite this file.
        env.write("lumrik32.INI", "[Settings]\r\nLastCnc=MILL\r\n");
    }
    void TearDown() override
    {
        test::SessionScope::macroFolders([](MacroFolderValues &f) { f = {}; });
    }

    // A package below the temporary folder: "MACRO.INI" and the given files.
    QString package(const QString &name, const QByteArray &ini, const QStringList &files = {"BORR.NCM", "FICKA.NCM", "BILD.BMP"})
    {
        // Packages live under tmpPath, apart from the folders the import writes into, so copying
        // into a target never touches the package itself.
        const QString dir = env.tmpPath() + "/" + name;
        QDir().mkpath(dir);
        // Only a null array (QByteArray()) skips MACRO.INI, which is how tests build a package
        // without a description. An empty but non-null array would still write an empty file.
        if (!ini.isNull())
            test::writeFile(dir + "/MACRO.INI", ini);
        for (const QString &f : files)
            test::writeFile(dir + "/" + f, "innehåll " + f.toUtf8());
        return dir;
    }
    static QByteArray ini(const QByteArray &path, const QByteArray &name)
    {
        // Gives a [MACRO] section whose two CRLF lines hold the target folder and the menu name.
        // For example, ini("Macron\\X", "NAMN") yields MACROPATH=Macron\X and MACROCNC=NAMN. Tests
        // append further sections, such as [FILES], to the result.
        return "[MACRO]\r\nMACROPATH=" + path + "\r\nMACROCNC=" + name + "\r\n";
    }
    // Raw bytes of the settings file. Tests compare them before and after an import to prove that
    // a refused, declined or failed run wrote nothing, not even a reordering.
    QByteArray settings() const { return test::readFile(env.path("lumrik32.INI")); }
    // The placeholder default lets a missing key be told apart from a key stored with an empty
    // value.
    QString setting(const QString &key) const { return GetIniSetting("MACRO", key, "<saknas>"); }
};

}

TEST_F(MacroPackageTest, GoodPackageIsCopiedAndRegistered)
{
    const QString dir = package("pkg", ini("Macron\\Fanuc", "FANUC 0M"));
    // Collects the MACROPATH and MACROCNC values the import hands to its callback, in that order,
    // so the test can check what was read from MACRO.INI.
    QStringList shown;
    // Typed with blanks around it and without a trailing separator.
    const auto r = RkImportMacroPackage("  " + dir + "  ", menu, nullptr,
                                        [&](const QString &p, const QString &n) { shown << p << n; });
    EXPECT_EQ(r.outcome, MacroImportResult::Imported);
    EXPECT_EQ(r.entry, 0);
    EXPECT_EQ(r.count, 4); // the templates, the picture and MACRO.INI
    // The callback receives the path exactly as written in MACRO.INI, with backslashes. The files
    // themselves land under the slash-separated Macron/Fanuc.
    EXPECT_EQ(shown, (QStringList{"Macron\\Fanuc", "FANUC 0M"}));
    EXPECT_EQ(test::readFile(env.path("Macron/Fanuc/BORR.NCM")), "innehåll BORR.NCM");
    EXPECT_TRUE(QFileInfo::exists(env.path("Macron/Fanuc/BILD.BMP")));
    EXPECT_EQ(setting("0_NAMN"), "FANUC 0M");
    // The stored path keeps the backslash form. The test compares both the INI value and the
    // session folder list against it.
    EXPECT_EQ(setting("0_PATH"), "Macron\\Fanuc");
    EXPECT_EQ(captions[0], "FANUC 0M");
    EXPECT_TRUE(visible[0]);
    EXPECT_EQ(test::macroFoldersNow()[0], "Macron\\Fanuc");
    ASSERT_EQ(boxes.calls().size(), 1u);
    // The completion text carries the same count as r.count: three package files plus MACRO.INI
    // give 4.
    EXPECT_EQ(boxes.calls()[0].text, "Import av macro genomförd. 4 filer.");
    EXPECT_EQ(boxes.calls()[0].title, "Klar");
    EXPECT_EQ(boxes.calls()[0].icon, MbIcon::Information);
    // No temporary file is left in the target folder.
    EXPECT_EQ(QDir(env.path("Macron/Fanuc")).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

TEST_F(MacroPackageTest, NewPackageTakesTheFirstFreeEntry)
{
    // Entries 0, 1 and 3 have a name and a path, and entry 4 has a name only. Entry 2 is the first
    // with neither, so it must be chosen.
    env.write("lumrik32.INI", "[MACRO]\r\n0_NAMN=A1\r\n0_PATH=M\\A\r\n1_NAMN=B1\r\n1_PATH=M\\B\r\n"
                              "3_NAMN=D1\r\n3_PATH=M\\D\r\n4_NAMN=UTAN SÖKVÄG\r\n");
    test::SessionScope::macroFolders([](MacroFolderValues &f) {
        f[0] = "M\\A";
        f[1] = "M\\B";
        f[3] = "M\\D";
    });
    // The captions mirror the INI names. Entry 2's blank caption matches its missing registration.
    captions = {"A1", "B1", "", "D1", "UTAN SÖKVÄG"};
    // The package path ends in a separator and MACROPATH begins with one. The stored 2_PATH below
    // shows that the leading backslash is dropped.
    const auto r = RkImportMacroPackage(package("p", ini("\\Macron\\Okuma", "OKUMA")) + "/", menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Imported);
    EXPECT_EQ(r.entry, 2);
    EXPECT_EQ(setting("2_NAMN"), "OKUMA");
    EXPECT_EQ(setting("2_PATH"), "Macron\\Okuma");
    EXPECT_TRUE(visible[2]);
    EXPECT_EQ(captions[2], "OKUMA");
    // The other registrations stay as they were.
    EXPECT_EQ(setting("3_PATH"), "M\\D");

    // A registered name without a folder is not free either.
    EXPECT_EQ(freeMacroEntry(test::macroFoldersNow(), registeredMacroNames()), 5);
}

TEST_F(MacroPackageTest, MissingDescriptionFileChangesNothing)
{
    // Captured before the import so the final comparison proves the refusal left the settings file
    // byte for byte as it was.
    const QByteArray before = settings();
    const auto r = RkImportMacroPackage(package("tom", QByteArray()), menu);
    EXPECT_EQ(r.outcome, MacroImportResult::NoIniFile);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Installations fil saknas! [MACRO.INI]");
    EXPECT_EQ(boxes.calls()[0].icon, MbIcon::Critical);
    EXPECT_EQ(settings(), before);
    // The refusal comes before any folder is made, so not even the top Macron folder appears.
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron")));

    // An empty box and a missing folder say the same.
    boxes.clear();
    // Input that is only blanks and a folder that does not exist both end as NoIniFile, each with
    // one box, for two boxes in all.
    EXPECT_EQ(RkImportMacroPackage("   ", menu).outcome, MacroImportResult::NoIniFile);
    EXPECT_EQ(RkImportMacroPackage(env.tmpPath() + "/finns-inte", menu).outcome, MacroImportResult::NoIniFile);
    EXPECT_EQ(boxes.calls().size(), 2u);
}

TEST_F(MacroPackageTest, DescriptionFileNameIgnoresCase)
{
    const QString dir = package("gemener", QByteArray());
    // Only the lower-case macro.ini exists, so the import must match the description file's name
    // without regard to case.
    test::writeFile(dir + "/macro.ini", ini("Macron\\Gemen", "GEMEN"));
    EXPECT_EQ(RkImportMacroPackage(dir, menu).outcome, MacroImportResult::Imported);
    EXPECT_TRUE(QFileInfo::exists(env.path("Macron/Gemen/FICKA.NCM")));
}

TEST_F(MacroPackageTest, BrokenPackagesAreRefusedBeforeAnythingIsCopied)
{
    // Each case breaks a good package in one way. reason is a word the refusal text must contain,
    // checked with contains rather than equality.
    struct Case {
        const char *name;
        QByteArray ini;
        QStringList files;
        const char *reason;
    };
    const QStringList good{"A.NCM"};
    // The shortname case shows that a one-letter MACROCNC is refused just like an empty one. The
    // twins case has two package files whose names differ only in letter case.
    const Case cases[] = {
        {"noname", ini("Macron\\X", ""), good, "MACROCNC"},
        {"shortname", ini("Macron\\X", "X"), good, "MACROCNC"},
        {"nopath", ini("", "NAMN"), good, "MACROPATH"},
        {"rootpath", ini("\\", "NAMN"), good, "MACROPATH"},
        {"escape", ini("Macron\\..\\..\\etc", "NAMN"), good, "programmappen"},
        {"drive", ini("C:\\Macron", "NAMN"), good, "enhetsbokstav"},
        {"outside", ini("[exedrive]\\Macron", "NAMN"), good, "programmappen"},
        {"twins", ini("Macron\\X", "NAMN"), {"A.NCM", "a.ncm"}, "flera filer"},
    };
    const QByteArray before = settings();
    for (const Case &c : cases) {
        boxes.clear();
        // Each case gets its own package folder name, so files from earlier cases never mix into a
        // later one.
        const auto r = RkImportMacroPackage(package(c.name, c.ini, c.files), menu);
        EXPECT_EQ(r.outcome, MacroImportResult::Invalid) << c.name;
        ASSERT_EQ(boxes.calls().size(), 1u) << c.name;
        EXPECT_TRUE(boxes.calls()[0].text.startsWith("Ogiltigt macro")) << c.name;
        EXPECT_TRUE(boxes.calls()[0].text.contains(c.reason)) << c.name << " " << boxes.calls()[0].text.toStdString();
        // These refusals use a box with no icon, unlike the critical box shown for a missing
        // MACRO.INI.
        EXPECT_EQ(boxes.calls()[0].icon, MbIcon::None);
    }
    // Checked once after all cases: no case wrote settings, made the Macron folder or showed entry
    // 0.
    EXPECT_EQ(settings(), before);
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron")));
    EXPECT_FALSE(visible[0]);
}

TEST_F(MacroPackageTest, OnlyTheDescriptionTemplatesPicturesAndListedFilesAreCopiedNeverAHiddenOne)
{
    // A package without templates is imported as it stands: its description.
    auto r = RkImportMacroPackage(package("bare", ini("Macron\\Bar", "BAR"), {"LASMIG.TXT"}), menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Imported);
    EXPECT_EQ(r.entry, 0);
    // Only MACRO.INI counts here. LASMIG.TXT is neither a template nor a picture nor listed, so it
    // stays behind.
    EXPECT_EQ(r.count, 1);
    EXPECT_TRUE(QFileInfo::exists(env.path("Macron/Bar/MACRO.INI")));
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron/Bar/LASMIG.TXT")));
    EXPECT_EQ(setting("0_NAMN"), "BAR");
    EXPECT_TRUE(visible[0]);

    // What else goes is named in section "FILES"; a hidden file (a shell's
    // start file among them) never goes, listed or not.
    const QString dir = package("lista", ini("Macron\\Lista", "LISTA") + "[FILES]\r\n1=lasmig.txt\r\n2=VERKTYG.DAT\r\n",
                                {"BORR.NCM", "BILD.PNG", "LASMIG.TXT", "VERKTYG.DAT", "ANNAT.TXT", ".bashrc", ".ssh.NCM"});
    // Expected count 5: the BORR.NCM template, the BILD.PNG picture, LASMIG.TXT and VERKTYG.DAT
    // from [FILES], plus MACRO.INI. ANNAT.TXT is unlisted, and .bashrc and .ssh.NCM are hidden,
    // even though the latter ends like a template.
    r = RkImportMacroPackage(dir, menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Imported);
    EXPECT_EQ(r.count, 5);
    // Hidden files are included in the listing, so a hidden copy would make the list differ.
    const QStringList copied = QDir(env.path("Macron/Lista")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    // [FILES] names lasmig.txt in lower case, yet the copy keeps the package's spelling
    // LASMIG.TXT.
    EXPECT_EQ(copied, (QStringList{"BILD.PNG", "BORR.NCM", "LASMIG.TXT", "MACRO.INI", "VERKTYG.DAT"}));

    // A listed hidden file, a listed path leading out of the package and a listed file that does
    // not exist each make the whole package invalid.
    for (const QByteArray &listed : {QByteArray(".bashrc"), QByteArray("../X.NCM"), QByteArray("SAKNAS.TXT")}) {
        boxes.clear();
        // The folder name is derived from the listed value's hash, so the three rounds use
        // distinct package folders.
        const QString bad = package("dold" + QString::number(qHash(listed)),
                                    ini("Macron\\Dold", "DOLD") + "[FILES]\r\n1=" + listed + "\r\n", {"A.NCM", ".bashrc"});
        EXPECT_EQ(RkImportMacroPackage(bad, menu).outcome, MacroImportResult::Invalid) << listed.constData();
        EXPECT_TRUE(boxes.saw("MACRO.INI nämner")) << listed.constData();
        // The refusal comes before the target exists, so Macron/Dold is never created in any
        // round.
        EXPECT_FALSE(QFileInfo::exists(env.path("Macron/Dold")));
    }
}

TEST_F(MacroPackageTest, ProgramFolderTokenInsideIsAccepted)
{
    // The program-folder token is accepted when the path stays inside that folder, and it is not
    // kept in the stored path.
    const auto r = RkImportMacroPackage(package("tok", ini("[exedir]\\Macron\\Tok", "TOKEN")), menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Imported);
    EXPECT_EQ(setting("0_PATH"), "Macron\\Tok");
    EXPECT_TRUE(QFileInfo::exists(env.path("Macron/Tok/BORR.NCM")));
}

TEST_F(MacroPackageTest, UpgradeAsksAndCopiesIntoThePackagesOwnFolder)
{
    // Entry 0 already carries the package's name but points at another folder. The clash is on the
    // name, and the files go to the package's own MACROPATH.
    env.write("lumrik32.INI", "[MACRO]\r\n0_NAMN=FANUC\r\n0_PATH=Macron\\Gammal\r\n");
    test::SessionScope::macroFolders([](MacroFolderValues &f) { f[0] = "Macron\\Gammal"; });
    captions[0] = "FANUC";
    // An existing target file with known content shows whether a Yes overwrites it and a No leaves
    // it.
    env.write("Macron/Ny/BORR.NCM", "gammal");
    const QByteArray before = settings();
    const QString dir = package("upp", ini("Macron\\Ny", "FANUC"), {"BORR.NCM", "NY.NCM"});

    boxes.answer(MbNo);
    auto r = RkImportMacroPackage(dir, menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Declined);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "FANUC finns redan, uppgradera??");
    EXPECT_EQ(boxes.calls()[0].title, "Namn upptaget");
    EXPECT_EQ(boxes.calls()[0].buttons, MbButtons::YesNo);
    // On No, the existing file keeps its content and no new file is added.
    EXPECT_EQ(test::readFile(env.path("Macron/Ny/BORR.NCM")), "gammal");
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron/Ny/NY.NCM")));

    boxes.clear();
    boxes.answer(MbYes);
    r = RkImportMacroPackage(dir, menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Upgraded);
    // Three files: BORR.NCM, NY.NCM and MACRO.INI. The single upgrade question also covers
    // overwriting the existing BORR.NCM, because only one more box follows it.
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(test::readFile(env.path("Macron/Ny/BORR.NCM")), "innehåll BORR.NCM");
    EXPECT_TRUE(QFileInfo::exists(env.path("Macron/Ny/NY.NCM")));
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron/Gammal")));
    // An upgrade leaves the registration untouched, so the INI still names the old folder. No
    // second menu entry is shown either.
    EXPECT_EQ(settings(), before);
    EXPECT_FALSE(visible[1]);
    ASSERT_EQ(boxes.calls().size(), 2u);
    EXPECT_EQ(boxes.calls()[1].text, "Uppgradering genomförd. 3 filer");
    EXPECT_EQ(boxes.calls()[1].title, "Klar");
}

TEST_F(MacroPackageTest, ExistingFolderIsNotOverwrittenWithoutAsking)
{
    // ficka.ncm differs from the package's FICKA.NCM only in case, yet it counts as a clash.
    // EGEN.NCM is not in the package and must survive.
    env.write("Macron/Fanuc/BORR.NCM", "egen");
    env.write("Macron/Fanuc/ficka.ncm", "egen ficka");
    env.write("Macron/Fanuc/EGEN.NCM", "behålls");
    const QByteArray before = settings();
    const QString dir = package("pkg", ini("Macron\\Fanuc", "FANUC"));

    boxes.answer(MbNo);
    auto r = RkImportMacroPackage(dir, menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Declined);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].title, "Mappen finns redan");
    EXPECT_TRUE(boxes.calls()[0].text.contains("BORR.NCM"));
    EXPECT_TRUE(boxes.calls()[0].text.contains("FICKA.NCM"));
    // The default button is No, so accepting the box without choosing keeps the user's files.
    EXPECT_EQ(boxes.calls()[0].defaultButton, 1); // No
    EXPECT_EQ(test::readFile(env.path("Macron/Fanuc/BORR.NCM")), "egen");
    EXPECT_EQ(settings(), before);

    boxes.clear();
    boxes.answer(MbYes);
    r = RkImportMacroPackage(dir, menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Imported);
    EXPECT_EQ(test::readFile(env.path("Macron/Fanuc/BORR.NCM")), "innehåll BORR.NCM");
    // A file of the same name in other letter case is replaced, not doubled.
    EXPECT_EQ(test::readFile(env.path("Macron/Fanuc/FICKA.NCM")), "innehåll FICKA.NCM");
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron/Fanuc/ficka.ncm")));
    // Files of the folder that the package does not name stay as they were after an overwrite.
    EXPECT_EQ(test::readFile(env.path("Macron/Fanuc/EGEN.NCM")), "behålls");
    EXPECT_EQ(setting("0_NAMN"), "FANUC");
}

TEST_F(MacroPackageTest, ExistingFolderWithoutClashesIsUsedWithoutAQuestion)
{
    env.write("Macron/Fanuc/EGEN.NCM", "behålls");
    const auto r = RkImportMacroPackage(package("pkg", ini("Macron\\Fanuc", "FANUC")), menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Imported);
    // With no name shared with the package, the existing folder is written into without a
    // question.
    EXPECT_EQ(boxes.calls().size(), 1u); // only the completion message
}

TEST_F(MacroPackageTest, AFolderInTheWayMakesThePackageInvalid)
{
    // A folder stands where a package file must go. That makes the package invalid before any
    // copy, rather than a copy that fails halfway.
    QDir().mkpath(env.path("Macron/Fanuc/BORR.NCM"));
    const auto r = RkImportMacroPackage(package("pkg", ini("Macron\\Fanuc", "FANUC")), menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Invalid);
    EXPECT_TRUE(QFileInfo(env.path("Macron/Fanuc/BORR.NCM")).isDir());
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron/Fanuc/FICKA.NCM")));
}

TEST_F(MacroPackageTest, FailedCopyRegistersNothingAndLeavesNoFolder)
{
    // "Macron" is a file, so the folder below it cannot be made.
    env.write("Macron", "ingen mapp");
    // Making Macron/Fanuc fails because Macron is a plain file. The result is Failed rather than
    // Invalid, and the file itself must be left as it was.
    const QByteArray before = settings();
    const auto r = RkImportMacroPackage(package("pkg", ini("Macron\\Fanuc", "FANUC")), menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Failed);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.startsWith("Importen av macro misslyckades"));
    EXPECT_EQ(settings(), before);
    EXPECT_FALSE(visible[0]);
    // The session folder list is not updated when the copy fails.
    EXPECT_TRUE(test::macroFoldersNow()[0].isEmpty());
    EXPECT_EQ(test::readFile(env.path("Macron")), "ingen mapp");
}

TEST_F(MacroPackageTest, UnwritableSettingsFileUndoesTheCopy)
{
    // A settings "file" that is a folder cannot be written.
    QFile::remove(env.path("lumrik32.INI"));
    // The copy succeeds, but writing the registration then fails. The Macron folder the import
    // made is removed again, so files and settings never disagree.
    QDir().mkpath(env.path("lumrik32.INI"));
    const auto r = RkImportMacroPackage(package("pkg", ini("Macron\\Fanuc", "FANUC")), menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Failed);
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron")));
    EXPECT_FALSE(visible[0]);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.startsWith("Fel vid skrivning till INI-fil..."));
}

TEST_F(MacroPackageTest, AllEntriesInUseChangesNothingAndSaysNothing)
{
    // Each entry's folder is set through its own macroFolders call, and all ten captions are
    // filled, so no entry is free.
    for (int d = 0; d < 10; ++d) {
        test::SessionScope::macroFolders([&](MacroFolderValues &f) { f[size_t(d)] = QString("M%1").arg(d); });
        captions[size_t(d)] = QString("NAMN%1").arg(d);
    }
    const QByteArray before = settings();
    const auto r = RkImportMacroPackage(package("pkg", ini("Macron\\Fanuc", "FANUC")), menu);
    EXPECT_EQ(r.outcome, MacroImportResult::NoFreeEntry);
    // With no free entry the import stops before any box, copy or write.
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(settings(), before);
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron")));
}

TEST_F(MacroPackageTest, CopyRollsBackEverythingOnAFailureHalfWay)
{
    const QString src = package("src", QByteArray(), {"A.NCM", "B.NCM", "C.NCM"});
    env.write("Macron/X/A.NCM", "gammal A");
    env.write("Macron/X/b.ncm", "gammal b");

    // MacroFileCopy is driven directly here: existingInTarget, then stage, then commit.
    MacroFileCopy copy(src, env.path("Macron/X"), {"A.NCM", "B.NCM", "C.NCM"});
    // b.ncm in the target is reported under the package's spelling B.NCM, so the clash check
    // ignores case.
    EXPECT_EQ(copy.existingInTarget(), (QStringList{"A.NCM", "B.NCM"}));
    int renames = 0;
    // A, then B set aside and B placed; C fails.
    copy.mayRename = [&](const QString &, const QString &) { return ++renames != 5; };
    // Staging copies everything beside the target before any rename, so it succeeds here. Only
    // commit sees the injected failure.
    ASSERT_TRUE(copy.stage());
    EXPECT_FALSE(copy.commit());
    EXPECT_FALSE(copy.error().isEmpty());
    // The rollback returns both set-aside originals under their old names, including the
    // lower-case b.ncm.
    EXPECT_EQ(test::readFile(env.path("Macron/X/A.NCM")), "gammal A");
    EXPECT_EQ(test::readFile(env.path("Macron/X/b.ncm")), "gammal b");
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron/X/B.NCM")));
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron/X/C.NCM")));
    // Only the two originals remain, so no staged copy or set-aside file is left behind.
    EXPECT_EQ(QDir(env.path("Macron/X")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(MacroPackageTest, FailedStageRemovesTheFoldersItMade)
{
    const QString src = package("src", QByteArray(), {"A.NCM", "B.NCM"});
    MacroFileCopy copy(src, env.path("Macron/Ny/Djup"), {"A.NCM", "B.NCM"});
    int copies = 0;
    // The first copy is allowed and the second refused, so stage fails after it has already made
    // Macron/Ny/Djup and written one file.
    copy.mayCopy = [&](const QString &) { return ++copies < 2; };
    EXPECT_FALSE(copy.stage());
    // Every folder level that stage created is removed, up to the top Macron, which did not exist
    // before.
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron")));
}

TEST_F(MacroPackageTest, APackageWritesOnlyIntoAFolderOfItsOwn)
{
    // The program's own folders, folders of the programs it starts, and ways
    // out of the program folder are refused before anything is copied.
    test::SessionScope scope;
    // LMK is an absolute folder of started programs. Dalvinger is given relative, so it resolves
    // below the program folder and must be refused there too.
    test::SessionScope::set(&SettingValues::kalmeroPath, env.path("LMK"));
    test::SessionScope::set(&SettingValues::programInfoPath, "Dalvinger"); // relative: below the program folder
    QDir().mkpath(env.path("plugins"));
    QDir().mkpath(env.path("Macron"));
    QDir().mkpath(env.tmpPath() + "/utanfor");
    // Macron/Lank is a symbolic link to a folder outside the program folder. A target reached
    // through it must be refused even though its path looks inside.
    ASSERT_TRUE(QFile::link(env.tmpPath() + "/utanfor", env.path("Macron/Lank")));
    struct Case {
        const char *name;
        QByteArray path;
        const char *reason;
    };
    // plugins-case expects the reason to echo the package's own spelling. kalmero-above is refused
    // because the target is the program folder itself, which holds LMK.
    const Case cases[] = {
        {"plugins", "plugins", "programmets egen mapp plugins"},
        {"plugins-case", "PlugIns\\Nya", "programmets egen mapp PlugIns"},
        {"plugins-dot", ".\\plugins", "programmets egen mapp plugins"},
        {"help", "help", "programmets egen mapp help"},
        {"up", "..", "programmappen"},
        {"up-deep", "Macron\\..\\..\\plugins", "programmappen"},
        {"absolute", "/usr/lib", "programmappen"},
        {"kalmero", "LMK", "där Lumrik32 startar program"},
        {"kalmero-inside", "LMK\\bin", "där Lumrik32 startar program"},
        {"kalmero-above", "[exedir]", "MACROPATH"},
        {"database", "Dalvinger", "där Lumrik32 startar program"},
        {"link", "Macron\\Lank\\Fanuc", "länken"},
    };
    const QByteArray before = settings();
    for (const Case &c : cases) {
        boxes.clear();
        // Every case carries only Ond.so, which is unlisted and not a template. The refusal rests
        // on the target folder alone.
        const auto r = RkImportMacroPackage(package(c.name, ini(c.path, "NAMN"), {"Ond.so"}), menu);
        EXPECT_EQ(r.outcome, MacroImportResult::Invalid) << c.name;
        ASSERT_EQ(boxes.calls().size(), 1u) << c.name;
        EXPECT_TRUE(boxes.calls()[0].text.contains(QString::fromUtf8(c.reason)))
            << c.name << ": " << boxes.calls()[0].text.toStdString();
    }
    EXPECT_EQ(settings(), before);
    // No case wrote into plugins or through the link, and neither help nor LMK was created by an
    // attempt.
    EXPECT_TRUE(QDir(env.path("plugins")).isEmpty());
    EXPECT_TRUE(QDir(env.tmpPath() + "/utanfor").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(env.path("help")));
    EXPECT_FALSE(QFileInfo::exists(env.path("LMK")));

    // A folder that merely starts like one of them is the package's own.
    const auto r = RkImportMacroPackage(package("egen", ini("pluginsamling\\Haas", "HAAS")), menu);
    EXPECT_EQ(r.outcome, MacroImportResult::Imported);
    EXPECT_TRUE(QFileInfo::exists(env.path("pluginsamling/Haas/BORR.NCM")));
}

TEST_F(MacroPackageTest, CopiesAreNeverExecutableAndLinksInAPackageAreRefused)
{
    const QString dir = package("x", ini("Macron\\Exe", "EXE") + "[FILES]\r\n1=Skript.sh\r\n", {"BORR.NCM", "Skript.sh"});
    // 04755 gives the script setuid plus execute bits, and 0777 gives the template every execute
    // bit. The copies below must carry none of them.
    ASSERT_EQ(::chmod(QFile::encodeName(dir + "/Skript.sh").constData(), 04755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir + "/BORR.NCM").constData(), 0777), 0);
    const auto r = RkImportMacroPackage(dir, menu);
    ASSERT_EQ(r.outcome, MacroImportResult::Imported);
    for (const char *name : {"Skript.sh", "BORR.NCM", "MACRO.INI"}) {
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(env.path(QString("Macron/Exe/") + name)).constData(), &st), 0) << name;
        // Execute, setuid and setgid bits must all be clear on each copy, MACRO.INI included.
        EXPECT_EQ(st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH | S_ISUID | S_ISGID), 0u) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
    EXPECT_EQ(test::readFile(env.path("Macron/Exe/Skript.sh")), "innehåll Skript.sh");

    // A file of the package that is a link (here to a private file of the
    // user's) is neither copied nor followed.
    const QString secret = env.write("hemligt.txt", "lösenord");
    const QString linked = package("lank", ini("Macron\\Lank", "LANK"));
    ASSERT_TRUE(QFile::link(secret, linked + "/NYCKEL.NCM"));
    boxes.clear();
    const auto l = RkImportMacroPackage(linked, menu);
    EXPECT_EQ(l.outcome, MacroImportResult::Invalid);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.contains(QString::fromUtf8("NYCKEL.NCM är en länk")));
    EXPECT_FALSE(QFileInfo::exists(env.path("Macron/Lank")));
}

namespace {
// Answers every box ("Ja" to a question) and keeps its text; at the box whose
// text holds `at`, first does `swap`, as a colleague could while the
// question is open.
struct AtTheQuestion {
    // Installs a message-box hook that records every text. The first box whose text holds at runs
    // swap once, then every box is answered: Yes for a Yes/No question, Ok otherwise.
    AtTheQuestion(const QString &at, std::function<void()> swap)
    {
        // The hook captures this, so the object must stay alive and in place while the import
        // runs. The destructor removes the hook.
        setMsgBoxHook([=, this](const MsgBoxCall &call) {
            texts << call.text;
            // done limits swap to the first matching box, so a later box with the same words does
            // not swap again.
            if (call.text.contains(at) && !done) {
                done = true;
                swap();
            }
            return int(call.buttons == MbButtons::YesNo ? MbYes : MbOk);
        });
    }
    // Clears the hook so later boxes go to whatever the test installs next.
    ~AtTheQuestion() { setMsgBoxHook({}); }
    bool saw(const QString &part) const { return texts.join('\n').contains(part); }
    bool done = false;
    QStringList texts;
};

}

TEST_F(MacroPackageTest, AFolderSwappedForALinkWhileTheQuestionIsOpenGetsNothingAndNeitherDoesTheLinksTarget)
{
    // The operator's home, where the colleague's link will lead.
    const QString home = env.path("hem");
    env.write("hem/.bashrc", "egen");
    // The upgrade's question, and the question of an import into a folder
    // that holds files of the package's names.
    for (const bool upgrade : {true, false}) {
        // In the upgrade round, the registered name PKG raises the upgrade question. In the other
        // round the name is free, and the existing BORR.NCM raises the overwrite question instead.
        env.write("lumrik32.INI", upgrade ? "[MACRO]\r\n0_NAMN=PKG\r\n0_PATH=Macron\\Pkg\r\n" : "[Settings]\r\n");
        captions[0] = upgrade ? "PKG" : "Standard";
        // The link left by the previous round is removed first, so the next round starts from a
        // real Macron/Pkg folder.
        QFile::remove(env.path("Macron/Pkg"));
        QDir(env.path("Macron")).removeRecursively();
        env.write("Macron/Pkg/BORR.NCM", "gammal");
        const QString dir = package(upgrade ? "upp" : "ny", ini("Macron\\Pkg", "PKG"), {"BORR.NCM"});
        // The package also holds a hidden .bashrc with the same name as the file in home. It must
        // reach neither place.
        test::writeFile(dir + "/.bashrc", "kollegans");
        const QByteArray before = settings();
        // At the question, Macron/Pkg is moved aside and replaced by a link to home, after the
        // import has already looked at the folder.
        AtTheQuestion question(upgrade ? "uppgradera??" : "Vill du skriva över dem?",
                               [&] { ASSERT_TRUE(test::swapFolderForLink(env.path("Macron/Pkg"), home)); });
        const auto r = RkImportMacroPackage(dir, menu);
        EXPECT_TRUE(question.done) << upgrade;
        // The import notices the swap after the answer and fails. The expected text names the
        // folder as moved, removed or replaced.
        EXPECT_EQ(r.outcome, MacroImportResult::Failed) << upgrade;
        EXPECT_TRUE(question.saw("har flyttats, tagits bort eller bytts ut")) << question.texts.join('\n').toStdString();
        EXPECT_EQ(test::readFile(home + "/.bashrc"), "egen");
        EXPECT_EQ(test::allEntries(home), QStringList{".bashrc"});
        // Nor is anything copied into the folder that was moved away.
        EXPECT_EQ(test::allEntries(env.path("Macron/Pkg-flyttad")), QStringList{"BORR.NCM"});
        EXPECT_EQ(test::readFile(env.path("Macron/Pkg-flyttad/BORR.NCM")), "gammal");
        EXPECT_EQ(settings(), before);
    }
}

TEST_F(MacroPackageTest, APackageFileSwappedWhileTheQuestionIsOpenIsNotCopiedAndNothingWaitsOnAPipe)
{
    const QString secret = env.write("hem/hemligt.txt", "lösenord");
    // Round one replaces FICKA.NCM with a link to a private file, and round two replaces it with a
    // named pipe. Both happen while the upgrade question is open, after the package was checked.
    for (const bool pipe : {false, true}) {
        env.write("lumrik32.INI", "[MACRO]\r\n0_NAMN=PKG\r\n0_PATH=Macron\\Pkg\r\n");
        captions[0] = "PKG";
        QDir(env.path("Macron")).removeRecursively();
        env.write("Macron/Pkg/BORR.NCM", "gammal");
        const QString dir = package(pipe ? "ror" : "lank", ini("Macron\\Pkg", "PKG"), {"BORR.NCM", "FICKA.NCM"});
        const QString swapped = dir + "/FICKA.NCM";
        // Created only in the pipe round, inside the swap, so it watches the fifo only once it
        // exists.
        std::unique_ptr<test::PipeWatch> watch;
        AtTheQuestion question("uppgradera??", [&] {
            QFile::remove(swapped);
            if (pipe) {
                ASSERT_EQ(::mkfifo(QFile::encodeName(swapped).constData(), 0666), 0);
                watch = std::make_unique<test::PipeWatch>(swapped);
            } else {
                ASSERT_TRUE(QFile::link(secret, swapped));
            }
        });
        const auto r = RkImportMacroPackage(dir, menu);
        if (watch) {
            watch->done();
            // rescued() would report a read that waited on the pipe. It must stay false, because
            // the import may not block on the swapped file.
            EXPECT_FALSE(watch->rescued());
        }
        EXPECT_EQ(r.outcome, MacroImportResult::Failed);
        EXPECT_TRUE(question.saw("FICKA.NCM i paketet har bytts ut")) << question.texts.join('\n').toStdString();
        // The target keeps only its old BORR.NCM. FICKA.NCM is not copied, and BORR.NCM is not
        // replaced either.
        EXPECT_EQ(test::allEntries(env.path("Macron/Pkg")), QStringList{"BORR.NCM"});
        EXPECT_EQ(test::readFile(env.path("Macron/Pkg/BORR.NCM")), "gammal");
    }
    // A pipe there from the start makes the package invalid, without a wait.
    const QString dir = package("ror2", ini("Macron\\Ror", "ROR"), {"BORR.NCM"});
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/FICKA.NCM").constData(), 0666), 0);
    // The fifo exists before the import starts, so it is caught by the first check and the package
    // is invalid. The watch confirms that nothing blocked on it.
    test::PipeWatch watch(dir + "/FICKA.NCM");
    test::MsgBoxRecorder told; // the questions' answerer is gone
    EXPECT_EQ(RkImportMacroPackage(dir, menu).outcome, MacroImportResult::Invalid);
    watch.done();
    EXPECT_FALSE(watch.rescued());
    EXPECT_TRUE(told.saw("FICKA.NCM är ingen vanlig fil"));
}
