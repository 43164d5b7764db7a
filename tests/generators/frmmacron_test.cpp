// The macro template window: the list of a folder, the fields and picture of
// the chosen template, OK onto the clipboard, errors, and the keys.
#include "core/globals.h"
#include "generators/frmmacron.h"
#include "generators/macrotemplate.h"
#include "sessionscope.h"
#include "testsupport.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumrik;

namespace {

// The template's header runs to the "//" line: two prompts, D with default 20 and Z with none, a
// leading comment line, and a commented-out prompt that gives no field. The body then uses field 2
// for the Z depth and field 1 both in a formula and as plain text.
const QByteArray kBore = "' Borrning\r\n"
                         "D >= Diameter [20]\r\n"
                         "Z >= Djup\r\n"
                         "' A >= Dold [1]\r\n"
                         "//\r\n"
                         "G81 X0 Y0 Z-[<2>] R[<1>/10]\r\n"
                         "(D<1>)\r\n";

class MacronTest : public ::testing::Test {
protected:
    test::TempEnv env;
    test::MsgBoxRecorder boxes;
    test::SessionScope session;

    // The clipboard starts as "kvar", so any test can tell whether an OK copied something or left
    // the clipboard as it was.
    void SetUp() override { QGuiApplication::clipboard()->setText("kvar"); }
    // The text now on the system clipboard, compared against "kvar" or the expected expansion.
    QString clipboard() { return QGuiApplication::clipboard()->text(); }
    // A window for the folder, loaded as the window does when it is shown.
    std::unique_ptr<frmMacron> open(const QString &ncmPath)
    {
        auto w = std::make_unique<frmMacron>();
        w->ncmPath = ncmPath;
        w->ncmMachine = "FANUC";
        w->Form_Load();
        return w;
    }
    // The names in the template combo box, in the order the window lists them.
    static QStringList entries(frmMacron &w)
    {
        QStringList l;
        for (int i = 0; i < w.cmbNcmFiler->count(); ++i)
            l << w.cmbNcmFiler->itemText(i);
        return l;
    }
    // A row counts only if both its field and its label are visible. isVisibleTo checks against
    // the window, so this works before the window is shown.
    static int visibleRows(frmMacron &w)
    {
        int n = 0;
        for (int i = 0; i < kMacroFields; ++i)
            n += w.Text1[size_t(i)]->isVisibleTo(&w) && w.lblText[size_t(i)]->isVisibleTo(&w);
        return n;
    }
};

}

TEST_F(MacronTest, MissingFolderSaysSoAndEmptyFolderListsNothing)
{
    // The backslash path is resolved under the data folder, and the error text shows it with
    // forward slashes.
    auto w = open("\\Macron\\NONE");
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Felaktig sökväg till macro " + env.dataPath() + "/Macron/NONE");
    EXPECT_EQ(boxes.calls()[0].title, "Macrofel !");
    EXPECT_EQ(boxes.calls()[0].icon, MbIcon::Critical);
    EXPECT_EQ(w->cmbNcmFiler->count(), 0);
    EXPECT_FALSE(w->cmdOk->isEnabled());

    boxes.clear();
    env.write("Macron/Tom/readme.txt", "x");
    // The folder exists as "Tom" but is asked for as "macron\TOM\". It is found without a message,
    // yet it holds no .NCM file, so the list stays empty and OK stays off.
    auto empty = open("\\macron\\TOM\\");
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(empty->cmbNcmFiler->count(), 0);
    EXPECT_FALSE(empty->cmdOk->isEnabled());
    // The "Standard" entry without a folder of its own lists the program folder.
    auto standard = open("\\");
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(standard->templateFolder(), env.dataPath());
}

TEST_F(MacronTest, ChoosingShowsTheFieldsOfThatTemplateOnly)
{
    env.write("Macron/Fanuc/bore.ncm", kBore);
    env.write("Macron/Fanuc/Fick.NCM", "X >= L\xE4ngd [5]\r\nY >= Bredd [3]\r\nR >= Radie [1]\r\n//\r\n");
    auto w = open("\\Macron\\Fanuc");
    // Names are upper-cased and lose their extension whatever their case on disk, and come out
    // sorted. OK waits for a choice.
    EXPECT_EQ(entries(*w), QStringList({"BORE", "FICK"}));
    EXPECT_FALSE(w->cmdOk->isEnabled());

    ASSERT_TRUE(w->chooseTemplate("FICK"));
    EXPECT_EQ(visibleRows(*w), 3);
    EXPECT_EQ(w->lblText[0]->text(), QStringLiteral("Längd"));
    // FICK's third prompt has default 1. The test then overwrites it to check what a later choice
    // does with that row.
    EXPECT_EQ(w->Text1[2]->text(), "1");
    w->Text1[2]->setText("7");

    ASSERT_TRUE(w->chooseTemplate("BORE"));
    EXPECT_TRUE(w->cmdOk->isEnabled());
    // BORE has four header lines before "//", but the commented prompt is not a field, so two rows
    // show.
    EXPECT_EQ(w->fieldCount(), 2);
    EXPECT_EQ(visibleRows(*w), 2);
    EXPECT_EQ(w->lblText[0]->text(), "Diameter");
    EXPECT_EQ(w->Text1[0]->text(), "20");
    EXPECT_EQ(w->lblText[1]->text(), "Djup");
    EXPECT_EQ(w->Text1[1]->text(), "");
    EXPECT_FALSE(w->Text1[2]->isVisibleTo(w.get()));
    EXPECT_EQ(w->Text1[2]->text(), "7"); // hidden rows keep their text
    // No picture line in BORE's header, so the window takes its narrow width.
    EXPECT_EQ(w->width(), frmMacron::kNarrowWidth);
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(MacronTest, OkPutsTheResultOnTheClipboardAndCloses)
{
    env.write("Macron/Fanuc/BORE.NCM", kBore);
    auto w = open("\\Macron\\Fanuc");
    w->show();
    EXPECT_EQ(w->windowTitle(), "FANUC");
    ASSERT_TRUE(w->chooseTemplate("BORE"));
    w->Text1[0]->setText("12");
    // The comma is read as a decimal point because the line holds a formula. R[<1>/10] gives 12/10
    // = 1.2, shown with zero decimals as 1.
    w->Text1[1]->setText("5,5");
    w->cmdOk->click();
    EXPECT_EQ(clipboard(), "G81 X0 Y0 Z-6 R1\r\n(D12)\r\n"); // 5.5 rounds to the even 6
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Resultatet är kopierat till klippbordet!");
    EXPECT_EQ(boxes.calls()[0].icon, MbIcon::None);
    // After the success message the dialog is accepted and hidden.
    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(MacronTest, TemplateErrorsKeepTheWindowOpenAndTheClipboardAsItWas)
{
    env.write("Macron/Fanuc/BORE.NCM", kBore);
    auto w = open("\\Macron\\Fanuc");
    w->show();
    ASSERT_TRUE(w->chooseTemplate("BORE"));
    w->Text1[1]->setText("abc"); // used in a formula
    w->cmdOk->click();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Fel i formel. (Rad: 6)");
    EXPECT_EQ(boxes.calls()[0].title, "Fel i macro");
    EXPECT_EQ(boxes.calls()[0].icon, MbIcon::Critical);
    EXPECT_EQ(clipboard(), "kvar");
    EXPECT_TRUE(w->isVisible());

    // The file gone between the choice and OK: said, nothing copied.
    boxes.clear();
    // OK reads the file again instead of using what it read at the choice, so deleting it now
    // makes OK fail.
    QFile::remove(env.path("Macron/Fanuc/BORE.NCM"));
    w->cmdOk->click();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_TRUE(boxes.calls()[0].text.startsWith("Kan inte läsa macro "));
    EXPECT_EQ(clipboard(), "kvar");
    EXPECT_TRUE(w->isVisible());

    w->cmdAbort->click();
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(clipboard(), "kvar");
}

TEST_F(MacronTest, PictureWidensTheWindow)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    QDir().mkpath(env.path("Macron/P"));
    ASSERT_TRUE(img.save(env.path("Macron/P/Bild.png")));
    // The header names bild.PNG but the file on disk is Bild.png, so the picture is found even
    // though the case differs.
    env.write("Macron/P/A.NCM", "' BILDFIL=bild.PNG\r\nX >= Djup [1]\r\n//\r\n");
    env.write("Macron/P/B.NCM", "' BILDFIL=saknas.bmp\r\n//\r\n");
    // BILDFIL here comes after the "//" line, so it is body text and no picture is looked for.
    env.write("Macron/P/C.NCM", "X >= Djup [1]\r\n//\r\nBILDFIL=bild.png\r\n");
    auto w = open("\\Macron\\P");
    ASSERT_TRUE(w->chooseTemplate("A"));
    EXPECT_EQ(w->width(), frmMacron::kWideWidth);
    EXPECT_TRUE(w->pic->isVisibleTo(w.get()));
    EXPECT_FALSE(w->pic->pixmap().isNull());

    ASSERT_TRUE(w->chooseTemplate("B")); // a missing picture: none shown, still wide
    EXPECT_EQ(w->width(), frmMacron::kWideWidth);
    EXPECT_TRUE(w->pic->pixmap().isNull());
    EXPECT_TRUE(w->cmdOk->isEnabled()); // no fields at all is fine

    ASSERT_TRUE(w->chooseTemplate("C")); // the body is not read for the window
    EXPECT_EQ(w->width(), frmMacron::kNarrowWidth);
    EXPECT_FALSE(w->pic->isVisibleTo(w.get()));
}

TEST_F(MacronTest, ATemplateOrPictureThatIsANamedPipeIsRefusedAndNothingWaits)
{
    QDir().mkpath(env.path("Macron/P"));
    env.write("Macron/P/A.NCM", "' BILDFIL=ror.png\r\nX >= Djup [1]\r\n//\r\n");
    const QString pipe = env.path("Macron/P/ror.png");
    const QString templ = env.path("Macron/P/B.NCM");
    // A named pipe is created under the picture's name, and B.NCM is made a hard link to the same
    // pipe. Opening either for reading could block if the code did not check the file type first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    ASSERT_EQ(::link(QFile::encodeName(pipe).constData(), QFile::encodeName(templ).constData()), 0);
    // The watch reports through rescued() whether it ever had to free a read left waiting on the
    // pipe.
    test::PipeWatch watch(pipe);
    auto w = open("\\Macron\\P");
    ASSERT_TRUE(w->chooseTemplate("A")); // its picture is a pipe: no picture
    EXPECT_TRUE(w->pic->pixmap().isNull());
    EXPECT_TRUE(w->cmdOk->isEnabled());
    ASSERT_TRUE(w->chooseTemplate("B")); // the template itself
    EXPECT_FALSE(w->cmdOk->isEnabled());
    // Refusing B shows a read error naming it as not a regular file, and OK stays disabled.
    EXPECT_TRUE(boxes.saw("Kan inte läsa macro"));
    EXPECT_TRUE(boxes.saw(QString::fromUtf8("ingen vanlig fil")));
    {
        // In turn with a real template, as the colleague's loop would.
        const QString real = env.write("riktig.NCM", "X >= Djup [1]\r\n//\r\nG0 Z<1>\r\n");
        QFile::remove(templ);
        // During the loop the name B.NCM keeps being switched between the real template and the
        // pipe. A read can therefore meet either one.
        test::NameSwapper colleague(templ, real, pipe);
        ASSERT_TRUE(colleague.waitForSwaps(10));
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            if (readMacroLines(templ, lines)) {
                EXPECT_EQ(lines.size(), 3);
            }
    }
    watch.done();
    EXPECT_FALSE(watch.rescued()) << "a read waited on the pipe";
}

TEST_F(MacronTest, KeysEnterUpperCaseAndNumpadDecimal)
{
    env.write("Macron/K/K.NCM", "A >= Första [abc]\r\nB >= Andra\r\n//\r\n");
    auto w = open("\\Macron\\K");
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ASSERT_TRUE(w->chooseTemplate("K"));
    (void)QTest::qWaitFor(
        [&] { return QApplication::focusWidget() == w->Text1[0] && w->Text1[0]->hasSelectedText(); }, 60000);
    EXPECT_EQ(QApplication::focusWidget(), w->Text1[0]);
    EXPECT_EQ(w->Text1[0]->selectedText(), "abc"); // focus selects the whole text

    // Return moves focus to the next field instead of triggering OK.
    QTest::keyClick(w->Text1[0], Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->Text1[1]);
    EXPECT_TRUE(w->isVisible()); // Enter does not press OK

    test::SessionScope::set(&SettingValues::upperCase, true);
    test::SessionScope::set(&SettingValues::numKbdDec, true);
    QTest::keyClicks(w->Text1[1], "x1");
    // With numKbdDec on, the keypad comma types a point. The ordinary comma two lines below is
    // still typed as a comma.
    QTest::keyClick(w->Text1[1], Qt::Key_Comma, Qt::KeypadModifier);
    QTest::keyClick(w->Text1[1], '5');
    QTest::keyClick(w->Text1[1], ',');
    EXPECT_EQ(w->Text1[1]->text(), "X1.5,");

    test::SessionScope::set(&SettingValues::upperCase, false);
    test::SessionScope::set(&SettingValues::numKbdDec, false);
    // With both settings off, letters keep their case and the keypad comma types a comma.
    QTest::keyClicks(w->Text1[1], "y");
    QTest::keyClick(w->Text1[1], Qt::Key_Comma, Qt::KeypadModifier);
    EXPECT_EQ(w->Text1[1]->text(), "X1.5,y,");
}

TEST_F(MacronTest, TwoThousandUnknownNamesGiveOneMessageNamingTheFirstLine)
{
    // The template of the report: 15 KB, a name that does not exist on each
    // line. One box, with the line; the window stays, the clipboard as it was.
    QByteArray bomb = "D >= Diameter [20]\r\n//\r\nG0 X0\r\n";
    for (int i = 0; i < 2000; ++i)
        bomb += "G1 X[OKAND" + QByteArray::number(i) + "]\r\n";
    ASSERT_GT(bomb.size(), 15000);
    env.write("Macron/Fanuc/BOMB.NCM", bomb);
    auto w = open("\\Macron\\Fanuc");
    w->show();
    ASSERT_TRUE(w->chooseTemplate("BOMB"));
    w->cmdOk->click();
    ASSERT_EQ(boxes.calls().size(), 1u);
    // A single message is shown, with the "Fel" title, even though 2,000 lines would each fail.
    EXPECT_EQ(boxes.calls()[0].text, "Räknefel: Constant name OKAND0 does not exist (Rad: 4)");
    EXPECT_EQ(boxes.calls()[0].title, "Fel");
    EXPECT_EQ(clipboard(), "kvar");
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MacronTest, ALineOfEightyThousandFormulasIsExpandedWithOneMessage)
{
    QByteArray line;
    // Each formula [i] is replaced by the number i, so the whole line expands to 0 through 79999
    // written one after another.
    for (int i = 0; i < 80000; ++i)
        line += '[' + QByteArray::number(i) + ']';
    env.write("Macron/Fanuc/LINE.NCM", "//\r\n" + line + "\r\n");
    auto w = open("\\Macron\\Fanuc");
    w->show();
    ASSERT_TRUE(w->chooseTemplate("LINE"));
    w->cmdOk->click();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].text, "Resultatet är kopierat till klippbordet!");
    // The start and end of the clipboard text show the full line was expanded in one piece, with a
    // CR LF added at the end.
    EXPECT_TRUE(clipboard().startsWith("0123456789101112"));
    EXPECT_TRUE(clipboard().endsWith("7999879999\r\n"));
}
