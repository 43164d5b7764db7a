/*
 * Tests for readMachineKeys and selectMachine, which load a machine's settings file into a
 * MachineKeys value. Each test works in a scratch directory from test::TempEnv. The tests cover a
 * missing file, a named pipe and colour values that are not numbers, each of which leaves defaults
 * from the caller's arguments. They also check that file and key names are matched without regard
 * to case and that the ini file is read only once.
 */
#include "core/globals.h"
#include "core/inifile.h"
#include "core/paths.h"
#include "mainwindow/machinekeys.h"
#include "sessionscope.h"
#include "testsupport.h"
#include "sessionscope.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumrik;

TEST(MachineKeys, MissingFileGivesEveryDefault)
{
    test::TempEnv env;
    // The second argument is the colour each unset or unusable colour key takes, and the third is
    // the root folder kept when the file gives no DefaultPath.
    const MachineKeys k = readMachineKeys(env.path("NONE.cfg"), 4711, "/root/folder");
    EXPECT_EQ(k.fileExtension, "*.*");
    EXPECT_EQ(k.commentColor, 4711);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(k.codeText[i], "");
        EXPECT_EQ(k.codeColor[i], 4711);
    }
    EXPECT_EQ(k.rootFolder, "/root/folder");
    // An empty name never falls back to the main settings file.
    env.write("lumrik32.INI", "[Settings]\r\nFileExtension=*.WRONG\r\n");
    // The decoy main settings file holds a different extension, so reading it would show up as
    // *.WRONG instead of the default.
    EXPECT_EQ(readMachineKeys(QString(), 1, "/r").fileExtension, "*.*");
}

TEST(MachineKeys, AMachineFileThatIsANamedPipeGivesEveryDefaultWithoutWaiting)
{
    test::TempEnv env;
    test::MsgBoxRecorder boxes;
    const QString cfg = env.path("MILL.cfg");
    // Opening a FIFO for reading would block until a writer appears, so rescued() staying false
    // shows the call never waited on it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(cfg).constData(), 0666), 0);
    test::PipeWatch watch(cfg);
    const MachineKeys k = readMachineKeys(cfg, 4711, "/root/folder");
    watch.done();
    EXPECT_FALSE(watch.rescued());
    EXPECT_EQ(k.fileExtension, "*.*");
    EXPECT_EQ(k.commentColor, 4711);
    EXPECT_EQ(k.rootFolder, "/root/folder");
    ASSERT_EQ(boxes.calls().size(), 1u); // told once for all its keys
    // A single message box names the file and says it is not a regular file, instead of one box
    // for each key.
    EXPECT_TRUE(boxes.calls()[0].text.contains(QString::fromUtf8("MILL.cfg: Det är ingen vanlig fil")));
}

TEST(MachineKeys, ReadsSettingsAndKeepsDefaultsForBadColours)
{
    test::TempEnv env;
    // CodeTextN and CodeColorN are numbered 1 to 8 in the file but land at indexes 0 to 7 in the
    // arrays.
    const QString f = env.write("MILL.cfg", "[Settings]\r\nFileExtension=*.NC;*.H\r\nCommentColor=255\r\n"
                                            "CodeText1=G0\r\nCodeColor1=16711680\r\nCodeColor2=blue\r\n"
                                            "CodeText8=M30\r\nDefaultPath=[exedir]\\ncprog\\\r\n");
    const MachineKeys k = readMachineKeys(f, 7, "/old");
    EXPECT_EQ(k.fileExtension, "*.NC;*.H");
    EXPECT_EQ(k.commentColor, 255);
    EXPECT_EQ(k.codeText[0], "G0");
    EXPECT_EQ(k.codeColor[0], 16711680);
    EXPECT_EQ(k.codeColor[1], 7); // not a number: the text colour
    EXPECT_EQ(k.codeText[7], "M30");
    EXPECT_EQ(k.rootFolder, env.dataPath() + "/ncprog/");
}

TEST(MachineKeys, SelectingAMachineLoadsItsKeysWithoutRegardToFileCase)
{
    test::TempEnv env;
    env.write("lathe.CFG", "[settings]\r\nfileextension=*.MPF\r\n");
    // The session text colour becomes the default for colour keys, and the root folder set
    // beforehand survives because the new file has no DefaultPath.
    test::SessionScope::set(&SettingValues::textColor, 0x123456);
    test::changeMachineKeys([&](MachineKeys &k) { k.rootFolder = "/kept"; });
    // The file is lathe.CFG with a lowercase section and keys, yet LATHE finds it and its
    // FileExtension.
    selectMachine("LATHE");
    EXPECT_EQ(currentMachine().name(), "LATHE");
    EXPECT_EQ(currentMachine().file(), env.path("lathe.CFG"));
    EXPECT_EQ(currentMachine().keys().fileExtension, "*.MPF");
    EXPECT_EQ(currentMachine().keys().commentColor, 0x123456);
    EXPECT_EQ(currentMachine().keys().rootFolder, "/kept");
    // A machine with no file still gets a path built from its name plus .cfg, and default keys.
    selectMachine("GONE");
    EXPECT_EQ(currentMachine().keys().fileExtension, "*.*");
    EXPECT_EQ(currentMachine().file(), env.path("GONE.cfg"));
}

TEST(MachineKeys, TheMachinesFileIsReadOnceForAllItsKeys)
{
    test::TempEnv env;
    const QString f = env.write("MILL.cfg", "[Settings]\r\nFileExtension=*.NC\r\nCodeText1=G0\r\n");
    // Taking the difference from a snapshot keeps earlier reads out of the count, so a result of 1
    // means every key came from one read.
    const quint64 before = RkIniFileReads();
    const MachineKeys k = readMachineKeys(f, 0, "/r");
    EXPECT_EQ(k.fileExtension, "*.NC");
    EXPECT_EQ(k.codeText[0], "G0");
    EXPECT_EQ(RkIniFileReads() - before, 1u);
}
