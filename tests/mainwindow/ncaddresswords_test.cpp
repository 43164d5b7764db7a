// The NC commands through the main window on programs whose meaning a careless
// rule would change: references to block numbers, names that hold address
// letters, comments, the block-delete slash and conversational programs.
#include "../ncops/ncops_testutil.h"
#include "core/globals.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"
#include "mainwindow/frmmain.h"
#include "omnumfixture.h"
#include "ncops/frmomnum.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace lumrik;

namespace {

// The fixture supplies env, a scratch folder, and boxes, which records each message box and, after
// answer(), gives that reply.
class NcAddressWordsTest : public test::OmnumWindowFixture {
protected:
    frmDocument *open(frmMain &w, const QByteArray &text)
    {
        // The program is written under ncprog and opened for the MILL machine; the callers treat a
        // null result as a failed open.
        return w.openDocument(env.write("ncprog/P1.NC", text), "MILL");
    }
    // Renumbers through the NC menu; `set` fills in the dialog before Start.
    // True when the dialog was shown.
    static bool renumber(frmMain &w, const std::function<void(frmOmnum *)> &set = {})
    {
        return test::renumberThroughMenu(w, set).shown;
    }
};

// A lathe program whose G71 and G70 blocks name N30 and N40 through P and Q, so renumbering would
// leave those words pointing at old numbers.
const QByteArray kLathe = "%\r\nO1000\r\nN10 G0 X50 Z2\r\nN20 G71 U1 R0.5\r\nN25 G71 P30 Q40 U1 W0.1 D2000\r\n"
                          "N30 G1 X10\r\nN40 G1 Z-5\r\nN50 G70 P30 Q40\r\nN60 M30\r\n%\r\n";

}

TEST_F(NcAddressWordsTest, RenumberingAProgramThatRefersToItsBlockNumbersAsksFirst)
{
    frmMain w;
    frmDocument *doc = open(w, kLathe);
    ASSERT_NE(doc, nullptr);
    // "Nej" is the default: nothing changes.
    ASSERT_TRUE(renumber(w));
    ASSERT_EQ(boxes.calls().size(), 1u);
    const MsgBoxCall &q = boxes.calls().front();
    // The question quotes the first referring line by its 1-based number, counting the % and O
    // lines: % is 1, O1000 is 2, N10 is 3, N20 is 4 and N25 is 5.
    EXPECT_EQ(q.text, "Programmet hänvisar till blocknummer (rad 5: N25 G71 P30 Q40 U1 W0.1 D2000). "
                      "Hänvisningarna ändras inte. Omnumrera ändå?");
    EXPECT_EQ(q.buttons, MbButtons::YesNo);
    // Button index 1 is the "Nej" button, so a box left unanswered changes nothing and leaves the
    // document clean.
    EXPECT_EQ(q.defaultButton, 1);
    EXPECT_EQ(doc->txtText->TextAll(), kLathe);
    EXPECT_FALSE(doc->txtText->IsDirty());

    // "Ja" renumbers, and the references stay as they were.
    boxes.clear();
    boxes.answer(MbYes);
    ASSERT_TRUE(renumber(w));
    EXPECT_EQ(boxes.calls().size(), 1u);
    // Blocks are renumbered from 10 in steps of 10, so N25 becomes N30 and N60 becomes N70, while
    // P30 Q40 keep their old values.
    EXPECT_EQ(doc->txtText->TextAll(),
              "%\r\nO1000\r\nN10 G0 X50 Z2\r\nN20 G71 U1 R0.5\r\nN30 G71 P30 Q40 U1 W0.1 D2000\r\n"
              "N40 G1 X10\r\nN50 G1 Z-5\r\nN60 G70 P30 Q40\r\nN70 M30\r\n%\r\n");

    // Adding numbers changes none of those there are: nothing is asked.
    doc->txtText->setAction(6);
    boxes.clear();
    ASSERT_TRUE(renumber(w, [](frmOmnum *d) { d->chkAddBlockNr->setChecked(true); }));
    EXPECT_TRUE(boxes.calls().empty());
}

TEST_F(NcAddressWordsTest, RenumberingTouchesNoLetterInsideANameNorComments)
{
    frmMain w;
    // LEN, LT, NR, IDX and ATAN2 hold address letters inside names, and the text after ';' or
    // inside parentheses is comment.
    frmDocument *doc = open(w, "N5 G1 LEN5\r\nAPPR LT X+Q11 Y+Q12 LEN10 RR F300\r\nFN18: SYSREAD Q32 = ID210 NR4 IDX3\r\n"
                               "Q1 = ATAN2[Q2, Q3] ; N4 N5\r\nN7 G1 X1 (N99)\r\n");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(renumber(w));
    EXPECT_TRUE(boxes.calls().empty());
    // Only a leading N word counts: N5 becomes N10 and N7 becomes N20. Lines without one get no
    // number and use no step, and the N4, N5 and N99 in comments stay.
    EXPECT_EQ(doc->txtText->TextAll(), "N10 G1 LEN5\r\nAPPR LT X+Q11 Y+Q12 LEN10 RR F300\r\n"
                                       "FN18: SYSREAD Q32 = ID210 NR4 IDX3\r\nQ1 = ATAN2[Q2, Q3] ; N4 N5\r\n"
                                       "N20 G1 X1 (N99)\r\n");
}

TEST_F(NcAddressWordsTest, AddedBlockNumbersKeepTheBlockDeleteSlashFirst)
{
    frmMain w;
    // The cases are a slash before M words in either case, a slash followed by a digit, and a line
    // that already carries N20.
    frmDocument *doc = open(w, "/M00 (START OF PULL)\r\n/m1\r\n/2 G0 X5\r\nG0 X1\r\n/N20 G0\r\n");
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(renumber(w, [](frmOmnum *d) { d->chkAddBlockNr->setChecked(true); }));
    // The number goes after the slash, and after "/2" too. The line that already has N20 is left
    // unchanged and uses no step.
    EXPECT_EQ(doc->txtText->TextAll(), "/N10 M00 (START OF PULL)\r\n/N20 m1\r\n/2 N30 G0 X5\r\nN40 G0 X1\r\n/N20 G0\r\n");
}

TEST_F(NcAddressWordsTest, DecimalPointsGoIntoAddressWordsOnly)
{
    // Only X, Y and Z words get decimal points in this test.
    test::SessionScope::set(&SettingValues::decCheckBlockChars, "XYZ");
    frmMain w;
    frmDocument *doc = open(w, "BEGIN PGM WALLX20X20 MM\r\nG1 X1 (X2)\r\n;G38.2 Z-4\r\n"
                               "(PRINT,G92: Set current position to X1 Y2)\r\nG1 IDX3 X5\r\nG38.2 Z-4 ;Z-4\r\n"
                               "END PGM WALLX20X20 MM\r\n");
    ASSERT_NE(doc, nullptr);
    w.menuAction("mnuOptionPunktKoll")->trigger();
    // The three changes are X1, the X5 after IDX3 and the Z-4 before ';'. WALLX20X20, IDX3 and the
    // text in parentheses and after ';' stay as they were.
    EXPECT_EQ(doc->txtText->TextAll(), "BEGIN PGM WALLX20X20 MM\r\nG1 X1. (X2)\r\n;G38.2 Z-4\r\n"
                                       "(PRINT,G92: Set current position to X1 Y2)\r\nG1 IDX3 X5.\r\nG38.2 Z-4. ;Z-4\r\n"
                                       "END PGM WALLX20X20 MM\r\n");
    EXPECT_TRUE(boxes.saw("3 justeringar är gjorda."));
}

TEST_F(NcAddressWordsTest, PackAndUnpackRefuseAConversationalProgram)
{
    // A numbered BEGIN PGM line marks the program as conversational.
    const QByteArray tnc = "0  BEGIN PGM probe-40 MM\r\n1  L X+0 Y+0 R0 FMAX\r\n2  END PGM probe-40 MM\r\n";
    frmMain w;
    frmDocument *doc = open(w, tnc);
    ASSERT_NE(doc, nullptr);
    for (const char *command : {"mnuViewPack", "mnuViewUnPack"}) {
        boxes.clear();
        w.menuAction(command)->trigger();
        ASSERT_EQ(boxes.calls().size(), 1u) << command; // refused before the question
        EXPECT_EQ(boxes.calls().front().text, "Denna funktion är inte tillåten på ett TNC-program i klartext.");
        EXPECT_EQ(doc->txtText->TextAll(), tnc) << command;
        EXPECT_FALSE(doc->txtText->IsDirty()) << command;
    }
    // Blank lines first change nothing; an ISO program still packs.
    frmDocument *iso = w.openDocument(env.write("ncprog/P2.NC", "\r\n  \r\nN10 G1 X 5\r\n"), "MILL");
    ASSERT_NE(iso, nullptr);
    boxes.clear();
    boxes.answer(MbYes);
    w.menuAction("mnuViewPack")->trigger();
    // Packing strips the spaces in each block: the line of two spaces becomes empty and "N10 G1 X
    // 5" becomes "N10G1X5".
    EXPECT_EQ(iso->txtText->TextAll(), "\r\n\r\nN10G1X5\r\n");
}

// Each jump form of each control, renumbered through the window: the
// question names the jump, "Nej" keeps every byte, "Ja" renumbers the
// blocks' own numbers and leaves the jumps and their labels as they were.
TEST_F(NcAddressWordsTest, EveryJumpFormIsAskedAboutAndNejKeepsEveryByte)
{
    struct Form {
        const char *name;
        QByteArray program;
        QByteArray jump;        // the line the question names
        // The 1-based line number of jump within program, as the question reports it.
        int line;
        QByteArray renumbered;  // after "Ja"
    } forms[] = {
        {"GOTOB", "N10 R1=0\r\nN11 G1 X=R1*10\r\nN12 R1=R1+1\r\nN13 IF R1<5 GOTOB N11\r\nN14 M30\r\n",
         "N13 IF R1<5 GOTOB N11", 4,
         "N10 R1=0\r\nN20 G1 X=R1*10\r\nN30 R1=R1+1\r\nN40 IF R1<5 GOTOB N11\r\nN50 M30\r\n"},
        {"GOTOF", "N1 G0 X0\r\nN2 IF R1==0 GOTOF N5\r\nN3 G1 X5\r\nN5 M30\r\n", "N2 IF R1==0 GOTOF N5", 2,
         "N10 G0 X0\r\nN20 IF R1==0 GOTOF N5\r\nN30 G1 X5\r\nN40 M30\r\n"},
        {"M99 P", "N1 G0 X0\r\nN3 G1 X5\r\nN4 M99 P3\r\n", "N4 M99 P3", 3, "N10 G0 X0\r\nN20 G1 X5\r\nN30 M99 P3\r\n"},
        {"$GOTO", "N10 G0 X0 Y0\r\nN20: X100\r\n$GOTO N20\r\nN30 M30\r\n", "$GOTO N20", 3,
         "N10 G0 X0 Y0\r\nN20: X100\r\n$GOTO N20\r\nN30 M30\r\n"},
        {"IF [..] N", "N1 G0 X0\r\nN100 G1 X5\r\nIF [V1 EQ 1] N100\r\n", "IF [V1 EQ 1] N100", 3,
         "N10 G0 X0\r\nN20 G1 X5\r\nIF [V1 EQ 1] N100\r\n"},
        {"REPEAT", "N10 G1 X1\r\nN20 G1 X2\r\nN30 REPEAT N10 N20 P=2\r\n", "N30 REPEAT N10 N20 P=2", 3,
         "N10 G1 X1\r\nN20 G1 X2\r\nN30 REPEAT N10 N20 P=2\r\n"},
        {"(GOTO N)", "N1 G0 X0\r\nN2 (GOTO N4)\r\nN4 M30\r\n", "N2 (GOTO N4)", 2, "N10 G0 X0\r\nN20 (GOTO N4)\r\nN30 M30\r\n"},
    };
    frmMain w;
    for (const Form &f : forms) {
        SCOPED_TRACE(f.name);
        // The expression &f - forms is the case's index, so each program gets its own file, J0.NC
        // to J6.NC.
        frmDocument *doc = w.openDocument(env.write(QStringLiteral("ncprog/J%1.NC").arg(&f - forms), f.program), "MILL");
        ASSERT_NE(doc, nullptr);
        boxes.clear();
        ASSERT_TRUE(renumber(w));
        ASSERT_EQ(boxes.calls().size(), 1u);
        // referenceQuestion builds, from the line number and the quoted line, the same text that
        // the first test spells out.
        EXPECT_EQ(boxes.calls().front().text, frmOmnum::referenceQuestion(f.line, QString::fromLatin1(f.jump)));
        EXPECT_EQ(doc->txtText->TextAll(), f.program);
        EXPECT_FALSE(doc->txtText->IsDirty());

        boxes.clear();
        boxes.answer(MbYes);
        ASSERT_TRUE(renumber(w));
        EXPECT_EQ(boxes.calls().size(), 1u);
        // For $GOTO, REPEAT and IF [..] N, the numbered blocks already run 10, 20, 30, so "Ja"
        // leaves the text as it was, but the question still comes first.
        EXPECT_EQ(doc->txtText->TextAll(), f.renumbered);
        doc->txtText->setIsDirty(false);
    }
}

// Programs that only look as if they jumped: renumbered without a question.
TEST_F(NcAddressWordsTest, LookalikesAreRenumberedWithoutAQuestion)
{
    // None of these lines jumps to a block number. The P after G4, G65, M98 and G73 is not a block
    // number, GOTOF LOOP names a label, the quoted Msg text is data and M99 has no P.
    const QByteArray program = "%\r\nO1000\r\nN5 G1 LEN5 TURN\r\nN6 G4 P500\r\nN7 G65 P9010 A1\r\nN8 M98 P2000\r\n"
                               "N9 G73 X0 Y0 Z-10. R2. Q1. P500 F100\r\nN11 Msg \"GOTOF N10 M99 P3\"\r\nN12 GOTOF LOOP\r\n"
                               "N13 M30\r\nO2000\r\nN1 G0 X0\r\nM99\r\n%\r\n";
    frmMain w;
    frmDocument *doc = open(w, program);
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(renumber(w));
    EXPECT_TRUE(boxes.calls().empty());
    // Numbering runs on through the second program, so N1 in O2000 becomes N90, while the N10
    // inside the Msg string stays.
    EXPECT_EQ(doc->txtText->TextAll(),
              "%\r\nO1000\r\nN10 G1 LEN5 TURN\r\nN20 G4 P500\r\nN30 G65 P9010 A1\r\nN40 M98 P2000\r\n"
              "N50 G73 X0 Y0 Z-10. R2. Q1. P500 F100\r\nN60 Msg \"GOTOF N10 M99 P3\"\r\nN70 GOTOF LOOP\r\n"
              "N80 M30\r\nO2000\r\nN90 G0 X0\r\nM99\r\n%\r\n");
}

// Decimal points through the NC menu: the coordinates outside the quotes get
// theirs, the text of a message none.
TEST_F(NcAddressWordsTest, DecimalPointsStayOutOfQuotedText)
{
    test::SessionScope::set(&SettingValues::decCheckBlockChars, "XYZ");
    frmMain w;
    // Quoted text is skipped in both the Msg "..." and MSG("...") forms, even when an address word
    // follows the closing quote.
    frmDocument *doc = open(w, "N10 G0 X22 Msg \"SPINOGY X22 CG005\"\r\nMsg \"SPINOGY X22 CG005\"\r\n"
                               "N20 G1 Z5 MSG(\"TOOL (D1) X22 Y3\")\r\nMSG(\"X22\") Y4\r\n");
    ASSERT_NE(doc, nullptr);
    w.menuAction("mnuOptionPunktKoll")->trigger();
    // The three changes are the first X22, the Z5 before MSG( and the Y4 after the closing
    // parenthesis.
    EXPECT_EQ(doc->txtText->TextAll(), "N10 G0 X22. Msg \"SPINOGY X22 CG005\"\r\nMsg \"SPINOGY X22 CG005\"\r\n"
                                       "N20 G1 Z5. MSG(\"TOOL (D1) X22 Y3\")\r\nMSG(\"X22\") Y4.\r\n");
    EXPECT_TRUE(boxes.saw("3 justeringar är gjorda."));
}
