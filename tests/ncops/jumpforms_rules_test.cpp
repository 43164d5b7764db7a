// Every form in which a program names its own blocks by number is found, in
// every dialect, and what only looks like one is not; the label of a jump is
// never renumbered as if it were its block's own number.
#include "ncops/blockreferences.h"
#include "ncops/omnum.h"

#include <gtest/gtest.h>

using namespace lumrik;

namespace {

bool refers(const std::vector<QByteArray> &lines)
{
    BlockReferenceScan scan;
    for (size_t i = 0; i < lines.size(); ++i)
        scan.addLine(lines[i], int(i + 1));
    return scan.first().has_value();
}

std::vector<QByteArray> renumbered(std::vector<QByteArray> lines, const OmnumOptions &o = {})
{
    RkOmnumLines(lines, o);
    return lines;
}

}

TEST(JumpForms, EveryDialectsJumpsAndRepeatsAreFound)
{
    for (const char *line : {
             // Sinumerik jumps to a block number, and its repeats.
             "N12 IF R1<5 GOTOB N10", "GOTOF N5", "gotof n5", "IF R1==2 GOTO N40", "GOTOC N7",
             "CASE(R1) OF 1 GOTOF N10 DEFAULT GOTOF N20", "REPEAT N10 N20 P=3", "REPEATB N10 P=2",
             "CALL \"SUB\" BLOCK N10 TO N20", "IF (R1>5) AND (R2<3) GOTOF N20",
             // ISG's jump to its label "N20:".
             "$GOTO N20", "N30 $GOTO  N20",
             // Fanuc and Haas: jumps, computed jumps, returns and local calls.
             "GOTO5", "IF [#1 LT 5] GOTO 10", "GOTO #5", "GOTO[#1+10]", "M99 P3", "M99P3", "N50 M99 P#1",
             "M97 P200", "M98 Q20", "M98 H20", "M98 P1000 H20 L2",
             // Okuma's conditional jump.
             "IF [V1 EQ 1] N100", "IF[VC1 LT 10]N20",
             // Fagor's statements in parentheses.
             "N10 (GOTO N30)", "(RPT N10,N20)", "( RPT N10, N20) N3", "(IF (P1 EQ 0) GOTO N30)",
             // Lathe cycles.
             "G71 P30 Q40 U1 W0.1 D2000", "G70 P30 Q40"})
        EXPECT_TRUE(refers({"%", line})) << line;
}

TEST(JumpForms, WhatOnlyLooksAlikeAsksNothing)
{
    for (const char *line : {
             // An "N" or a jump word inside a word or a name, or a label that is a name.
             "XGOTO5", "GOTOS", "GOTOF LOOP1", "GOTO NLOOP", "N10 G1 LEN5", "TURN N10", "MY_GOTO N10",
             "REPEAT START END P=2", "FOR R1=0 TO 10", "IF R1>5", "IF [#1 GT 2] THEN #2=1",
             // A P that is a dwell, a program number or an offset; a Q that is a peck.
             "G4 P500", "G04 P1000", "G43 H1 Z50", "M6 T1 H1", "G82 Z-5 R1 P500", "G65 P9010 A1", "G10 L2 P1 X0", "M99",
             "G73 X0 Y0 Z-10. R2. Q1. F100", "G73 G98 Z-20 R2 P500 Q2000 F100", "G71 U1 R0.5", "G71.1 P30 Q40",
             // Comments, quoted text and comment lines.
             "(GOTO5)", "(M99 P3)", "G1 X1 ; GOTOB N10", "MSG(\"GOTOF N10\")", "Msg \"M99 P3 REPEAT N10\"",
             "' GOTO 5", "(GOTO TOOL CHANGE N10 FIRST)X1", "CALL LBL 5", "FN 9: IF +Q1 EQU +0 GOTO LBL 1"})
        EXPECT_FALSE(refers({"%", line})) << line;
    // A comment that merely begins with the word is no statement of Fagor's
    // unless a label follows.
    EXPECT_FALSE(refers({"(GOTO THE END)"}));
}

// The question names the first reference, with the line it stands on.
TEST(JumpForms, TheFirstOfThemIsNamed)
{
    const auto ref = firstBlockReference("N10 R1=0\r\nN11 G1 X=R1*10\r\nN12 R1=R1+1\r\nN13 IF R1<5 GOTOB N11\r\nM30\r\n");
    ASSERT_TRUE(ref.has_value());
    EXPECT_EQ(ref->line, 4);
    EXPECT_EQ(ref->text, "N13 IF R1<5 GOTOB N11");
    EXPECT_EQ(firstBlockReference("N10 G1\nN20:\nX1\n$GOTO N20\n")->line, 4);
    EXPECT_EQ(firstBlockReference("G0 X1\r\nIF [V1 EQ 1] N100\r\n")->line, 2);
}

TEST(JumpForms, TheLabelOfAJumpIsNoBlockNumber)
{
    EXPECT_TRUE(isJumpLabel("$GOTO N20", 6));
    EXPECT_TRUE(isJumpLabel("IF R1<5 GOTOB N10", 14));
    EXPECT_TRUE(isJumpLabel("REPEAT N10 N20 P=3", 11));
    EXPECT_FALSE(isJumpLabel("N20 $GOTO N20", 0));
    EXPECT_FALSE(isJumpLabel("N12 IF R1<5 GOTOB N10", 0));
    // Renumbered and removed: a line whose first "N" is a jump's label keeps
    // it, and a block's own number goes on being renumbered.
    const std::vector<QByteArray> isg = {"N10 G0 X0", "N20: X100", "$GOTO N20", "N30 IF R1<5 GOTOB N10", "M30"};
    EXPECT_EQ(renumbered(isg), (std::vector<QByteArray>{"N10 G0 X0", "N20: X100", "$GOTO N20",
                                                        "N30 IF R1<5 GOTOB N10", "M30"}));
    OmnumOptions remove;
    remove.removeBlockNr = true;
    EXPECT_EQ(renumbered(isg, remove),
              (std::vector<QByteArray>{"G0 X0", ": X100", "$GOTO N20", "IF R1<5 GOTOB N10", "M30"}));
    OmnumOptions from100;
    from100.firstBlockNr = 100;
    EXPECT_EQ(renumbered({"IF [V1 EQ 1] N100", "N5 G1"}, from100),
              (std::vector<QByteArray>{"IF [V1 EQ 1] N100", "N100 G1"}));
}
