// The View and NC menu commands and the transfer commands of the main window
// run their operations on the active document.
#include "core/errors.h"
#include "core/globals.h"
#include "core/sessionstate.h"
#include "core/settings.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"
#include "mainwindow/frmmain.h"
#include "mainwindow/mainlanguage.h"
#include "mainwindowfixture.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using namespace lumrik;

namespace {

class NcCommandsTest : public test::MainWindowFixture {
protected:
    // Writes the bytes to ncprog/P1.NC in the fixture's folder and opens that file for the "MILL"
    // machine. A later call in the same test overwrites the same file. The result can be null, so
    // each test checks it before use.
    frmDocument *open(frmMain &w, const QByteArray &text)
    {
        const QString path = env.write("ncprog/P1.NC", text);
        return w.openDocument(path, "MILL");
    }
};

}

TEST_F(NcCommandsTest, DisabledWithoutDocumentAndLinedPaperUnchanged)
{
    frmMain w;
    // These are the same twelve commands that OperationsChangeTheActiveProgram expects enabled
    // once a program is open.
    for (const char *n : {"mnuViewBoldComments", "mnuViewColorNC", "mnuNcOptionsOmnum", "mnuNcOptionsToolList",
                          "mnuViewXYZ", "mnuViewClearchars", "mnuViewUppercase", "mnuViewUnPack", "mnuViewPack",
                          "mnuOptionPunktKoll", "mnuViewLines", "mnuTxd2Cnc"})
        EXPECT_FALSE(enabled(w, n)) << n;
    // Running the disabled command by name must neither flip the setting nor check its menu item.
    w.runCommand("mnuViewLines");
    EXPECT_FALSE(test::settingsNow().kollegieBlock);
    EXPECT_FALSE(w.menuAction("mnuViewLines")->isChecked());
}

TEST_F(NcCommandsTest, LinedPaperIsASettingThatObserversSeeChange)
{
    frmMain w;
    ASSERT_NE(open(w, "N10\r\n"), nullptr);
    // The spy counts Settings::changed signals, and each toggle must emit exactly one.
    QSignalSpy spy(&programSession().settings(), &Settings::changed);
    // The starting value is read rather than assumed, so the test holds whichever way the settings
    // begin.
    const bool was = test::settingsNow().kollegieBlock;
    w.runCommand("mnuViewLines");
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(programSession().settings().values().kollegieBlock, !was);
    EXPECT_EQ(w.menuAction("mnuViewLines")->isChecked(), !was);
    w.runCommand("mnuViewLines");
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(test::settingsNow().kollegieBlock, was);
}

TEST_F(NcCommandsTest, OperationsChangeTheActiveProgram)
{
    frmMain w;
    frmDocument *doc = open(w, "n10 g0 x1 (kommentar)\r\nN20 G1 Y2.\r\n");
    ASSERT_NE(doc, nullptr);
    for (const char *n : {"mnuViewBoldComments", "mnuViewColorNC", "mnuNcOptionsOmnum", "mnuNcOptionsToolList",
                          "mnuViewXYZ", "mnuViewClearchars", "mnuViewUppercase", "mnuViewUnPack", "mnuViewPack",
                          "mnuOptionPunktKoll", "mnuViewLines", "mnuTxd2Cnc"})
        EXPECT_TRUE(enabled(w, n)) << n;

    // Uppercasing also reaches the text inside parentheses. setTextIndex picks the 1-based line
    // that Text() then reads.
    w.menuAction("mnuViewUppercase")->trigger();
    doc->txtText->setTextIndex(1);
    EXPECT_EQ(doc->txtText->Text(), "N10 G0 X1 (KOMMENTAR)");

    // Packing removes the blanks between words, so "N20 G1 Y2." becomes "N20G1Y2.".
    w.menuAction("mnuViewPack")->trigger();
    doc->txtText->setTextIndex(2);
    EXPECT_EQ(doc->txtText->Text(), "N20G1Y2.");

    // Unpacking puts a blank back before each address letter, which gives back the line as it was
    // typed. After three edits the document is dirty.
    w.menuAction("mnuViewUnPack")->trigger();
    doc->txtText->setTextIndex(2);
    EXPECT_EQ(doc->txtText->Text(), "N20 G1 Y2.");
    EXPECT_TRUE(doc->txtText->IsDirty());
}

TEST_F(NcCommandsTest, LinedPaperToggleFollowsTheMenu)
{
    frmMain w;
    ASSERT_NE(open(w, "N10\r\n"), nullptr);
    w.runCommand("mnuViewLines");
    EXPECT_TRUE(test::settingsNow().kollegieBlock);
    EXPECT_TRUE(w.menuAction("mnuViewLines")->isChecked());
    // The tbrShow toolbar's "Lined" button mirrors the same setting as the menu item.
    EXPECT_TRUE(w.toolButton("tbrShow", "Lined")->isChecked());
    w.runCommand("mnuViewLines");
    EXPECT_FALSE(test::settingsNow().kollegieBlock);
    EXPECT_FALSE(w.menuAction("mnuViewLines")->isChecked());
}

TEST_F(NcCommandsTest, ToolbarKeysRunTheSameCommands)
{
    frmMain w;
    frmDocument *doc = open(w, "N10X1\r\n");
    ASSERT_NE(doc, nullptr);
    // The toolbar dispatches by key name. "Mellanslag" runs the unpack command, so "N10X1" becomes
    // "N10 X1".
    w.tbToolBar_ButtonClick("Mellanslag"); // unpack
    doc->txtText->setTextIndex(1);
    EXPECT_EQ(doc->txtText->Text(), "N10 X1");
    // The value range window opens modally; close it as soon as it shows.
    bool shown = false;
    // The zero-delay timer fires inside the dialog's modal event loop, because the toolbar call
    // does not return until the dialog closes. The reject ends that loop.
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == "frmXYZ" && top->isVisible()) {
                shown = true;
                static_cast<QDialog *>(top)->reject();
            }
    });
    w.tbToolBar_ButtonClick("XYZ");
    EXPECT_TRUE(shown);
}

// The value range through the NC menu leaves the program as it was and the
// caret on its last line, as the status bar shows.
TEST_F(NcCommandsTest, TheRangeLeavesTheCaretOnTheLastLine)
{
    frmMain w;
    frmDocument *doc = open(w, "G0 X10 Y-5\r\nG1 X-2.5 F200\r\nM30");
    ASSERT_NE(doc, nullptr);
    // Line and column are 1-based, as the status text "Rad 3 : Kol 1" shows.
    doc->txtText->setCaret(3, 1);
    QTimer::singleShot(0, [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == "frmXYZ" && top->isVisible())
                static_cast<QDialog *>(top)->reject();
    });
    w.menuAction("mnuViewXYZ")->trigger();
    EXPECT_EQ(doc->txtText->CaretY(), 3);
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Rad 3 : Kol 1"));
    EXPECT_EQ(doc->txtText->TextAll(), "G0 X10 Y-5\r\nG1 X-2.5 F200\r\nM30");
    EXPECT_FALSE(doc->txtText->IsDirty());
}
