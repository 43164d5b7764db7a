// The renumbering dialog through the main window refuses what would make
// its result meaningless, and leaves the program as it was: a box whose
// value makes no sense (named in the message), and N words for a
// conversational (BEGIN PGM) program on a machine whose TNC option is off.
#include "core/inifile.h"
#include "core/msgbox.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"
#include "mainwindow/frmmain.h"
#include "omnumfixture.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace lumrik;

namespace {

// OmnumWindowFixture unloads the renumbering dialog before and after each test. Within one test
// the same dialog instance keeps its boxes and ticks between runs.
class OmnumRefusalsTest : public test::OmnumWindowFixture {
protected:
    // The name parameter lets a second program be opened next to the first one.
    frmDocument *open(frmMain &w, const QByteArray &text, const char *name = "P1.NC")
    {
        return w.openDocument(env.write(QStringLiteral("ncprog/") + name, text), "MILL");
    }
    // The machine file holds no renumbering options yet (a refused Start writes none).
    QString storedIncr() { return GetIniSetting("OmNum", "Incr", "<inget>", env.path("MILL.cfg")); }
};

// A conversational program whose line numbers 0, 3, 5, 7, 9 are followed by two blanks. The TNC
// rule renumbers them 0 to 4.
const QByteArray kTnc = "0  BEGIN PGM probe-40 MM\r\n3  ;---\r\n5  CYCL DEF 7.0 NULLPUNKT\r\n"
                        "7  L X+0 Y+0 R0 FMAX\r\n9  END PGM probe-40 MM\r\n";

}

TEST_F(OmnumRefusalsTest, AConversationalProgramGetsNoNWordsWithTheTncOptionOff)
{
    frmMain w;
    frmDocument *doc = open(w, kTnc);
    ASSERT_NE(doc, nullptr);
    // Each choice carries a trace name, extra ticks to set and the expected message.
    // conversationalRefusal takes whether "Lägg till blocknr" is ticked and whether "TNC" is
    // ticked.
    struct Choice {
        const char *name;
        std::function<void(frmOmnum *)> set;
        QString refusal;
    } choices[] = {
        {"renumber", {}, frmOmnum::conversationalRefusal(false, false)},
        {"remove", [](frmOmnum *d) { d->chkRemoveBlockNr->setChecked(true); }, frmOmnum::conversationalRefusal(false, false)},
        {"add", [](frmOmnum *d) { d->chkAddBlockNr->setChecked(true); }, frmOmnum::conversationalRefusal(true, false)},
        {"add with TNC",
         [](frmOmnum *d) {
             // With TNC ticked, adding block numbers is still refused, with the (true, true)
             // message.
             d->chkTncType->setChecked(true);
             d->chkAddBlockNr->setChecked(true);
         },
         frmOmnum::conversationalRefusal(true, true)},
    };
    for (const Choice &c : choices) {
        SCOPED_TRACE(c.name);
        // Clearing the recorded boxes lets each choice expect exactly one message.
        boxes.clear();
        const test::OmnumOutcome outcome = test::renumberThroughMenu(w, [&](frmOmnum *d) {
            // TNC is unticked first because the dialog keeps its ticks from the previous run; the
            // choice may then tick it again.
            d->chkTncType->setChecked(false);
            if (c.set) c.set(d);
        });
        ASSERT_TRUE(outcome.shown);
        // The outcome is "stayed" when Start left the dialog open and Avbryt had to close it.
        EXPECT_TRUE(outcome.stayed);
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls().front().text, c.refusal);
        EXPECT_EQ(boxes.calls().front().icon, MbIcon::Exclamation);
        EXPECT_EQ(doc->txtText->TextAll(), kTnc);
        EXPECT_FALSE(doc->txtText->IsDirty());
        // "<inget>" is the default that comes back when MILL.cfg has no OmNum Incr key. A refused
        // Start must store no options.
        EXPECT_EQ(storedIncr(), "<inget>");
    }
    EXPECT_TRUE(frmOmnum::conversationalRefusal(false, true).isEmpty());
    EXPECT_TRUE(frmOmnum::conversationalRefusal(true, false).contains("\"Lägg till blocknr\""));
    EXPECT_TRUE(frmOmnum::conversationalRefusal(false, false).contains("\"TNC\""));

    // With "TNC" ticked (its own step 1 from 0) the lines are numbered by the
    // TNC rule, "Ta bort blocknr" or not.
    for (bool remove : {false, true}) {
        // With TNC ticked, no refusal is shown and the lines become 0 to 4 in steps of 1, whether
        // or not removal is ticked.
        boxes.clear();
        const test::OmnumOutcome outcome = test::renumberThroughMenu(w, [&](frmOmnum *d) {
            d->chkTncType->setChecked(true);
            d->chkRemoveBlockNr->setChecked(remove);
        });
        EXPECT_FALSE(outcome.stayed);
        EXPECT_TRUE(boxes.calls().empty());
        EXPECT_EQ(doc->txtText->TextAll(), "0  BEGIN PGM probe-40 MM\r\n1  ;---\r\n2  CYCL DEF 7.0 NULLPUNKT\r\n"
                                           "3  L X+0 Y+0 R0 FMAX\r\n4  END PGM probe-40 MM\r\n");
    }
    // An ISO program on the same machine is numbered as ever.
    frmDocument *iso = open(w, "G0 X0\r\nG1 X5\r\n", "P2.NC");
    ASSERT_NE(iso, nullptr);
    boxes.clear();
    ASSERT_TRUE(test::renumberThroughMenu(w, [](frmOmnum *d) {
                    d->chkTncType->setChecked(false);
                    // Adding block numbers to an ISO program uses the dialog's default step and
                    // first number, which gives N10 and N20.
                    d->chkAddBlockNr->setChecked(true);
                }).shown);
    EXPECT_TRUE(boxes.calls().empty());
    EXPECT_EQ(iso->txtText->TextAll(), "N10 G0 X0\r\nN20 G1 X5\r\n");
}

TEST_F(OmnumRefusalsTest, ABoxThatMakesTheResultMeaninglessIsNamedAndNothingChanges)
{
    // The % lines are not numbered, and the N5, N7, N9 words show whether the program changed.
    const QByteArray program = "%\r\nN5 G1 X1\r\nN7 G1 X2\r\nN9 M30\r\n%\r\n";
    frmMain w;
    frmDocument *doc = open(w, program);
    ASSERT_NE(doc, nullptr);
    // A pointer to a frmOmnum member lets one lambda fill whichever box the case names.
    struct Case {
        QLineEdit *frmOmnum::*box;
        const char *text;
        const char *message;
    } cases[] = {
        {&frmOmnum::txtOmNumIncr, "abc", "\"Stegning\" måste vara ett heltal större än 0."},
        {&frmOmnum::txtOmNumIncr, "0", "\"Stegning\" måste vara ett heltal större än 0."},
        {&frmOmnum::txtOmNumIncr, "-10", "\"Stegning\" måste vara ett heltal större än 0."},
        {&frmOmnum::txtOmNumIncr, "", "\"Stegning\" måste vara ett heltal större än 0."},
        {&frmOmnum::txtOmNumIncr, "99999999999", "\"Stegning\" måste vara ett heltal större än 0."},
        {&frmOmnum::txtFirstBlockNr, "x", "\"Första blocknr\" måste vara ett heltal, 0 eller större."},
        {&frmOmnum::txtFirstBlockNr, "-5", "\"Första blocknr\" måste vara ett heltal, 0 eller större."},
        {&frmOmnum::txtOmNumFrom, "", "\"Fr.o.m\" måste vara ett heltal."},
        {&frmOmnum::txtOmNumTom, "slut", "\"T.o.m\" måste vara ett heltal."},
        {&frmOmnum::txtOmNumTom, "0", "\"T.o.m\" får inte vara mindre än \"Fr.o.m\"."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        boxes.clear();
        const test::OmnumOutcome outcome =
            test::renumberThroughMenu(w, [&](frmOmnum *d) { (d->*c.box)->setText(QString::fromUtf8(c.text)); });
        ASSERT_TRUE(outcome.shown);
        EXPECT_TRUE(outcome.stayed);
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls().front().text.toStdString(), c.message);
        EXPECT_EQ(doc->txtText->TextAll(), program);
        EXPECT_FALSE(doc->txtText->IsDirty());
        EXPECT_EQ(storedIncr(), "<inget>");
        // Mended, the next Start goes through.
        frmOmnum *dlg = frmOmnum::instance();
        dlg->txtOmNumIncr->setText("10");
        dlg->txtFirstBlockNr->setText("10");
        dlg->txtOmNumFrom->setText("1");
        dlg->txtOmNumTom->setText("9999");
    }
    // A step the run does not use ("Ta bort blocknr") is no reason to refuse;
    // "12abc" reads 12 as ever.
    boxes.clear();
    // With "Ta bort blocknr" ticked, a step of 0 is not checked, and the N words are removed with
    // their following blank.
    EXPECT_FALSE(test::renumberThroughMenu(w, [](frmOmnum *d) {
                     d->txtOmNumIncr->setText("0");
                     d->chkRemoveBlockNr->setChecked(true);
                 }).stayed);
    EXPECT_EQ(doc->txtText->TextAll(), "%\r\nG1 X1\r\nG1 X2\r\nM30\r\n%\r\n");
    doc->txtText->setAction(6);
    // "12abc" is read as a step of 12 from first number 10, giving N10, N22, N34. The % lines are
    // left without numbers.
    EXPECT_FALSE(test::renumberThroughMenu(w, [](frmOmnum *d) { d->txtOmNumIncr->setText("12abc"); }).stayed);
    EXPECT_EQ(doc->txtText->TextAll(), "%\r\nN10 G1 X1\r\nN22 G1 X2\r\nN34 M30\r\n%\r\n");
    EXPECT_TRUE(boxes.calls().empty());
}
