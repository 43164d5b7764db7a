#pragma once
// Blocks that name other blocks of the same program by their numbers, in
// every form the controls write:
//  - jumps: GOTO n and the computed GOTO #1, GOTO [#1+10] (Fanuc macros);
//    GOTO, GOTOB, GOTOF and GOTOC with an "N" label (GOTOB N10, Sinumerik);
//    $GOTO N20 to the label "N20:" (ISG); IF [V1 EQ 1] N100 (Okuma); and
//    after parentheses that are code to these controls: IF (R1>5) GOTOF N20,
//    CASE (R1) OF 1 GOTOF N10 (Sinumerik), (GOTO N10) (Fagor);
//  - repeats of numbered blocks: REPEAT N10 N20, REPEATB N10, CALL BLOCK N10
//    TO N20 (Sinumerik), (RPT N10,N20) (Fagor);
//  - the contour of a lathe cycle: G70 to G73 with P and Q (a drilling G73
//    on a mill, with its Z and R, names no block);
//  - a call by block number: M97 P (Haas), M98 Q (Fanuc), M98 H (Mitsubishi,
//    Mazak: the block of the program called, or of this one);
//  - a return to a block: M99 P (Fanuc, Haas);
//  - a call of a subprogram that the program does not hold as an "O" program
//    (M98 P).
// Renumbering does not change these references, so a program holding one is
// told about before it is renumbered, and the label of a jump is never taken
// for the number of the block it stands in. What only looks alike names no
// block: a letter inside a name (XGOTO5, GOTOS), a label that is a name
// (GOTOF LOOP), a P that is a dwell (G4 P500) or a program number (G65 P9010,
// M98 P1000 with O1000 in the program), text in comments and in quotes.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <set>
#include <vector>

namespace lumrik {

struct BlockReference {
    int line = 0;    // from 1
    QByteArray text; // the line, blanks trimmed
};

class BlockReferenceScan {
public:
    // Lines in program order, numbered from 1.
    void addLine(QByteArrayView line, int lineNo);
    // The first line that refers to a block number, if any.
    std::optional<BlockReference> first() const;

private:
    struct Call {
        BlockReference at;
        qint64 program;
    };
    std::optional<BlockReference> direct_; // the first reference that needs no look-up
    std::vector<Call> calls_;              // M98 P calls before it
    std::set<qint64> programs_;            // the "O" numbers of the program
};

// The first reference of a whole text, its lines ended by CR LF, LF or a lone
// CR (as the editor counts them).
std::optional<BlockReference> firstBlockReference(QByteArrayView text);

// True when the "N" at `pos` of a block's code (the line before its comment)
// is the label a jump or repeat names (the N10 of GOTOB N10), not the
// block's own number.
bool isJumpLabel(QByteArrayView code, qsizetype pos);

}
