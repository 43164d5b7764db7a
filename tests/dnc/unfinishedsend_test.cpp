// A program whose save in place was killed in the middle, opened with
// "Avbryt" (the question left for later): the window holds new text followed
// by old. Sending the window asks first; "Nej" sends nothing.
#include "fakeserialport.h"
#include "dnc/frmtxd2cnc.h"
#include "mainwindow/sendcommand.h"

#include "core/globals.h"
#include "core/msgbox.h"
#include "documents/editor.h"
#include "documents/frmdocument.h"
#include "testsupport/sessionscope.h"
#include "testsupport/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace lumrik;
using lumrik::test::MsgBoxRecorder;
using lumrik::test::TempEnv;

TEST(UnfinishedSaveSend, TheWindowOfAMixedProgramIsSentOnlyAfterAYes)
{
    TempEnv env;
    MsgBoxRecorder boxes;
    FakeSerialPort::install();
    env.write("MILL1.cfg", "[Communication]\r\nDelayBeforeClose=-1\r\nProtokoll=INGEN\r\n");
    const QByteArray old = "%\r\nO1000 (GAMMAL)\r\nN10 G0 X0\r\nN20 G1 X100.\r\nM30\r\n%\r\n";
    const QString path = env.path("O1000.NC");
    const QByteArray mixed = test::programOfAKilledSave(path, old);
    ASSERT_FALSE(mixed.isEmpty());

    frmDocument doc;
    boxes.answer(MbCancel); // the question of the open: later
    doc.FileOpen(path);
    doc.setCaption(path);
    ASSERT_EQ(boxes.calls().size(), 1u);
    frmTxd2Cnc *win = txd2CncWindow(test::testSession());
    auto *port = static_cast<FakeSerialPort *>(win->Comm1);
    port->written.clear();

    // Asked by its name; "Nej", the default, sends nothing.
    sendActiveDocument(test::testSession(), &doc);
    ASSERT_EQ(boxes.calls().size(), 2u);
    const MsgBoxCall &q = boxes.calls()[1];
    EXPECT_EQ(q.title, "Avbruten sparning");
    EXPECT_EQ(q.buttons, MbButtons::YesNo);
    EXPECT_EQ(q.defaultButton, 1);
    EXPECT_TRUE(q.text.startsWith("Programmet \"" + path + "\" sparades inte färdigt")) << q.text.toStdString();
    EXPECT_TRUE(q.text.contains("Vill du ändå sända texten i fönstret?"));
    EXPECT_TRUE(port->written.isEmpty());
    EXPECT_FALSE(QFile::exists(tmpFile(kTxdTmp)));

    // "Ja": the window's text as it is.
    boxes.answer(MbYes);
    sendActiveDocument(test::testSession(), &doc);
    EXPECT_EQ(boxes.calls().size(), 3u);
    EXPECT_FALSE(port->written.isEmpty());
    EXPECT_EQ(test::readFile(path), mixed); // the file is left as it was
    FakeSerialPort::uninstall();
}
