// Text between double quotes is a message or a name, never NC words: no
// command puts a point, a blank or a block number into it, takes one out, or
// reads a value or a tool from it; a quote in a comment is an inch mark.
#include "ncops/mdlmnfix.h"
#include "ncops/mdlrkfix.h"
#include "ncops/omnum.h"
#include "ncops/toollist.h"

#include <gtest/gtest.h>

using namespace lumrik;

namespace {

std::vector<std::pair<qsizetype, qsizetype>> spans(QByteArrayView line)
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    for (const QuotedSpan &s : quotedText(line))
        out.emplace_back(s.start, s.end);
    return out;
}

using Spans = std::vector<std::pair<qsizetype, qsizetype>>;

}

TEST(QuotedText, QuotesOutsideCommentsAndAfterTheOpeningParenthesis)
{
    EXPECT_EQ(spans("N10 G1 X5"), Spans{});
    EXPECT_EQ(spans("Msg \"SPINOGY X22\" X5"), (Spans{{4, 17}}));
    EXPECT_EQ(spans("MSG(\"A (B) X22\") X5"), (Spans{{4, 15}}));
    EXPECT_EQ(spans("MSG ( \"A\", 1) X\"5\""), (Spans{{6, 9}, {15, 18}}));
    EXPECT_EQ(spans("Msg \"NOT CLOSED X5"), (Spans{{4, 18}}));
    // Inch marks in comments, and a semicolon comment.
    EXPECT_EQ(spans("(1/2\" DRILL) X10 (3/4\" DEEP)"), Spans{});
    EXPECT_EQ(spans("G1 X5 ; 1/2\" DRILL"), Spans{});
    EXPECT_TRUE(isInQuotedText("Msg \"X22\"", 5));
    EXPECT_FALSE(isInQuotedText("Msg \"X22\" X5", 11));
    EXPECT_EQ(blankQuotedText("Msg \"X22\" X5"), QByteArray("Msg       X5"));
    // A letter in quoted text begins no word.
    EXPECT_EQ(findAtWordStart("Msg \"X22\" X5", 'X'), 10);
    EXPECT_FALSE(isWordStart("Msg \"X22\"", 5));
    EXPECT_EQ(addressWords("Msg \"M99 P3\" G1").size(), 1u);
}

TEST(QuotedText, DecimalPointsGoOnlyIntoTheCoordinatesOutsideTheQuotes)
{
    struct Case { const char *in, *out; int n; } cases[] = {
        {"N10 G0 X22 Msg \"SPINOGY X22 CG005\"", "N10 G0 X22. Msg \"SPINOGY X22 CG005\"", 1},
        {"Msg \"SPINOGY X22 CG005\"", "Msg \"SPINOGY X22 CG005\"", 0},
        {"Msg \"SPINOGY X22\" X5 Y2", "Msg \"SPINOGY X22\" X5. Y2.", 2},
        {"N20 G1 X10 MSG(\"TOOL X22 Y3\")", "N20 G1 X10. MSG(\"TOOL X22 Y3\")", 1},
        {"MSG(\"TOOL (D1) X22\")", "MSG(\"TOOL (D1) X22\")", 0},
        {"MSG(\"X22\") Y4", "MSG(\"X22\") Y4.", 1},
        // An inch mark in a comment quotes nothing.
        {"G1 X10 (1/2\" DRILL) Y5", "G1 X10. (1/2\" DRILL) Y5.", 2},
    };
    for (const auto &c : cases) {
        QByteArray line = c.in;
        EXPECT_EQ(addDecimalPoints(line, "XYZ"), c.n) << c.in;
        EXPECT_EQ(line, QByteArray(c.out)) << c.in;
    }
}

TEST(QuotedText, PackAndUnpackKeepTheBlanksOfAMessage)
{
    EXPECT_EQ(PackBlock("N10 G0 X5 Msg \"SPINOGY X22 CG005\" "), QByteArray("N10G0X5Msg\"SPINOGY X22 CG005\""));
    EXPECT_EQ(PackBlock("MSG(\"A (B) C D\")  X 1"), QByteArray("MSG(\"A (B) C D\")X1"));
    EXPECT_EQ(PackBlock("G1 X1 (1/2\" DRILL) Y 2"), QByteArray("G1X1(1/2\" DRILL)Y2"));
    QByteArray line = "N10G0X5Msg\"SPINOGY X22 CG005\"";
    EXPECT_EQ(UnpackBlock(line), QByteArray("N10 G0 X5 Msg\"SPINOGY X22 CG005\""));
    EXPECT_EQ(UnpackPackedBlock("MSG(\"AB(C)DE\")X1"), QByteArray("MSG(\"AB(C)DE\") X1"));
    // Unpack then pack gives the packed line back.
    for (const QByteArray &packed : {QByteArray("N10G0X5Msg\"SPINOGY X22 CG005\""), QByteArray("MSG(\"A (B) C\")X1")})
        EXPECT_EQ(PackBlock(UnpackPackedBlock(packed)), packed);
}

TEST(QuotedText, TheRangeAndTheToolListReadNoMessage)
{
    XyzRange r;
    r.addLine("Msg \"SPINOGY X22 CG005\"");
    r.addLine("MSG(\"TOOL (D1) X99 R7\")");
    r.addLine("G1 X5 Msg \"X-40\"");
    EXPECT_TRUE(r.seen[0]);
    EXPECT_EQ(r.min[0], 5.0f);
    EXPECT_EQ(r.max[0], 5.0f);
    EXPECT_FALSE(r.seen[3]); // R
    std::vector<QByteArray> entries;
    EXPECT_EQ(collectToolEntries("Msg \"CHANGE T1\"", {"T"}, entries), 0);
    EXPECT_EQ(collectToolEntries("T2 M6 Msg \"T1\"", {"T"}, entries), 1);
}

TEST(QuotedText, RenumberingTakesNoNumberFromAMessage)
{
    std::vector<QByteArray> lines = {"N5 G1", "Msg \"N5 FIRST PASS\"", "N6 Msg \"N1\""};
    RkOmnumLines(lines, {});
    EXPECT_EQ(lines, (std::vector<QByteArray>{"N10 G1", "Msg \"N5 FIRST PASS\"", "N20 Msg \"N1\""}));
}

// Lines of letters, digits, blanks, parentheses, quotes and semicolons:
// packing twice is packing once, and unpacking adds only blanks.
TEST(QuotedText, PackAndUnpackAgreeOnEveryMixOfQuotesAndComments)
{
    const char alphabet[] = "XG1 (\");.";
    quint32 seed = 11;
    for (int round = 0; round < 5000; ++round) {
        QByteArray line;
        seed = seed * 1103515245u + 12345u;
        const int length = int(seed >> 16) % 24;
        for (int i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            line += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        const QByteArray packed = PackBlock(line);
        ASSERT_EQ(PackBlock(packed), packed) << line.constData();
        const QByteArray unpacked = UnpackPackedBlock(packed);
        ASSERT_EQ(PackBlock(unpacked), packed) << line.constData();
        for (const QuotedSpan &s : quotedText(line))
            ASSERT_TRUE(s.start >= 0 && s.start < s.end && s.end <= line.size()) << line.constData();
    }
}
